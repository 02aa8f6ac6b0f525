#pragma once
// Tells the service manager how the service is doing (systemd's notification protocol), when
// the program was built with libsystemd and the manager asked for it; otherwise nothing happens.

#include <QString>

// Whether this build can tell the manager anything (a unit then waits for READY).
bool ServiceNotifySupported();
// Start-up is done: the service is ready, with a one-line status.
void NotifyServiceReady(const QString& status);
// The service has begun its shutdown.
void NotifyServiceStopping();
