#pragma once
// The server program from start to end, in this order:
//   1. the log file "ServerHost.log" of the site's folder "Log" (besides the standard error);
//   2. REGSERVER or UNREGSERVER: only the settings are read, nothing is loaded, the program ends
//      (the server's classes are registered in the process at every start; nothing is written
//      into the system);
//   3. service mode (MAIN Start=Service, in any case) or the switches INSTALL/UNINSTALL: the
//      switches install or remove the system service (QuarvoService.h); without them the server
//      runs headless in the foreground (below);
//   4. application mode (the default): the windowed server of ServerWindowed.h; without a
//      window system the program says why and ends with ecNoWindows.
//
// The headless server: SIGTERM and SIGINT are watched from the first moment; a second server
// finds the single-instance lock held and ends at once, before it loads anything; then the
// server starts as ServerInstance.h says (a port that cannot be opened ends start-up with
// ecStartFailed) and the service manager is told it is ready; a stop request stops it in order.

enum TServerExitCode { ecNormal = 0, ecStartFailed = 1, ecNoWindows = 2 };

// Runs the program with the arguments the system passed to main (element 0 is the program), in
// an application object of its own that fits the mode. The exit code.
int RunServerHost(int& argc, char** argv);
