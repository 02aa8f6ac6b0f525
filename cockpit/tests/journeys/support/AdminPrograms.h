#pragma once
// The administration programs of a journey's site as its administrator starts them: in this
// process, as their main()s start them, each blocking in its own event loop until the user
// leaves it; its windows are driven from a step armed before it starts.

#include "support/JourneySite.h"

#include <QString>
#include <functional>

class QWidget;

// The top-level window titled `title` (its start) that is not a modal dialog over it (the login
// dialogs carry the programs' titles too).
QWidget* MainWindowTitled(const QString& title);

// Runs a program's start `run`, which returns once its main window is left: its login dialog is
// answered as the site's administrator, and `work` is done in the main window titled `title` once
// it shows. `work` leaves the window as its user does; a step that fails leaves it to the
// program's end, so that `run` returns and the failure is reported, not waited on.
int RunAsAdministrator(const QString& title, const std::function<void(QWidget*)>& work,
                       const std::function<int()>& run);

// The site's server made the service of this site as its administrator does it ("ServerHost
// -install", as root). A test has no systemd: the unit goes to a folder of the site and a stand-in
// answers for the service manager, for the server and for this process (SrvMonitor); it says the
// service runs, as the site's server does. A failure is a fatal assertion of the test.
void InstallServerService(TJourneySite& site);
