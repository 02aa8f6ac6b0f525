/*
 * Defines the logging category for the warnings of the views code.
 */
#include "ViewRunLog.h"

Q_LOGGING_CATEGORY(lcViewRun, "vorna.viewrun")
