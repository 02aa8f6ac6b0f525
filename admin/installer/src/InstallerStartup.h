#pragma once
// How the setup wizard runs: no single-instance guard and no command line; the application
// title "Установка и обновление приложений"; the wizard's window until it is closed. A
// termination request (SIGTERM, SIGINT) closes the window without a question: a running analysis
// is cancelled and joined, an installation stops after its current package. Exit code 0.

int RunInstaller();
