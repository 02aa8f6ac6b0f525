#pragma once
// The server program from start to end, in this order:
//   1. the log file "ServerHost.log" of the site's folder "Log" (besides the standard error);
//   2. REGSERVER or UNREGSERVER: only the settings are read, nothing is loaded, the program ends
//      (the server's classes are registered in the process at every start; nothing is written
//      into the system);
//   3. service mode (MAIN Start=Service, in any case) or the switches INSTALL/UNINSTALL: the
//      switches install or remove the system service (QuarvoService.h); without them the server
//      runs headless in the foreground (below);
//   4. application mode: the windowed program needs the server's windows, which this build does
//      not have: the program says so and ends with ecNoWindows.
//
// The headless server: SIGTERM and SIGINT are watched from the first moment; a second server
// finds the single-instance lock held and ends at once, before it loads anything; the shared
// object loads the settings, packages, stores and modules (the administrator of a new site is
// made, with the password of VORNA_ADMIN_PASSWORD or a generated one shown once on the standard
// output, never in the log); the session class is registered; the listeners open on the
// configured ports with TLS (a port that cannot be opened ends start-up with ecStartFailed);
// the service manager is told the server is ready. On a stop request the listeners close first
// (every client's call finishes and its session ends), then the shared object goes (process
// threads stopped, modules, stores, settings), then the libraries of business modules.

#include <QStringList>

enum TServerExitCode { ecNormal = 0, ecStartFailed = 1, ecNoWindows = 2 };

// Runs the program in the process's application object; `arguments` as the system passed them
// (element 0 is the program). The exit code.
int RunServerHost(const QStringList& arguments);
