#pragma once
// The console's main window as a plug-in finds it: the top-level main window that holds a bar
// manager of its own (nullptr outside the console).

class QMainWindow;
class TBarManager;

QMainWindow* ConsoleMainWindow();
TBarManager* ConsoleBarManager();
