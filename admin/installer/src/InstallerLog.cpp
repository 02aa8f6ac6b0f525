/*
 * Defines the log category the installer's qCInfo and qCWarning calls use.
 */
#include "InstallerLog.h"

Q_LOGGING_CATEGORY(lcInstaller, "vorna.installer")
