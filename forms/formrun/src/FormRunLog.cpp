/*
 * Defines the logging category object that other sources reach through the header.
 */
#include "FormRunLog.h"

Q_LOGGING_CATEGORY(lcFormRun, "vorna.formrun")
