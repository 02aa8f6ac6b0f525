/*
 * Defines the logging category that the header declares, once for the program.
 */
#include "ConfigToolLog.h"

Q_LOGGING_CATEGORY(lcConfigTool, "vorna.configtool")
