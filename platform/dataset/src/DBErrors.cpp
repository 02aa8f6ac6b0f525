/*
 * Throws EDatabaseError, putting a non-empty component name before the message.
 */
#include "dataset/DBErrors.h"

void DatabaseError(const QString& message, const QString& componentName) {
    if (componentName.isEmpty()) throw EDatabaseError(message);
    throw EDatabaseError(componentName + QStringLiteral(": ") + message);
}
