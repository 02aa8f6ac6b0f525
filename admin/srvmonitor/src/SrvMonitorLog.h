#pragma once
// The remote server control's log: Qt's logging category "vorna.srvmonitor". The service
// manager's answers and the failed calls of the control object are written here; passwords
// never are.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSrvMonitor)
