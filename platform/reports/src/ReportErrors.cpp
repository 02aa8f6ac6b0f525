/*
 * Renders a report error as one line: object, bracketed expression, message.
 */
#include "reports/ReportErrors.h"

QString TfrReportError::Text() const {
    return QStringLiteral("%1: [%2]: %3").arg(Object, Expression, Message);
}
