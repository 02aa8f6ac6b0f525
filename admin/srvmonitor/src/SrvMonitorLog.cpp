/*
 * Defines the category once; the header only declares it.
 */
#include "SrvMonitorLog.h"

Q_LOGGING_CATEGORY(lcSrvMonitor, "vorna.srvmonitor")
