/*
 * Defines the logging category that report code writes to.
 */
#include "ReportLog.h"

Q_LOGGING_CATEGORY(lcReports, "vorna.reports")
