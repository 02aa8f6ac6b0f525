#pragma once
// The server library's log: Qt's logging category "vorna.srvcore", which the server program routes
// into its log file with the time and the thread. A failure the library goes on after (a scheduled
// procedure, a process thread, a provider's set-up, a module's freeing) is written here once,
// with its reason; secrets are never written.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSrvCore)

// The message of the exception being handled, for a catch (...) block: the system's own text,
// else what the library said.
QString CaughtErrorText();
