#pragma once
// The name of the application server's single-instance lock (InstanceLock.h): one server per
// machine holds it while it runs, so the administration programs learn from it whether a server
// is running here.

#include <QString>

inline const QString ServerInstanceName = QStringLiteral("{72949217-7B91-4DD4-ACC8-97D8A3D74C2A}");
