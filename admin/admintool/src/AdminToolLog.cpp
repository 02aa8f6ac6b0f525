/*
 * Defines the one logging category that the program's sources write to.
 */
#include "AdminToolLog.h"

Q_LOGGING_CATEGORY(lcAdminTool, "vorna.admintool")
