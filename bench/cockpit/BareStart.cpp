// The baseline of the console's start: a bare Qt main window, shown and painted, then "ready".

#include "BareWindow.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    ShowBareMainWindow(window);
    std::printf("ready\n");
    std::fflush(stdout);
    return 0;
}
