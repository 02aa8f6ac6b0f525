// The baseline of the console's start: a bare Qt main window, shown and painted, then "ready".

#include <QApplication>
#include <QMainWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("VORNA Консоль"));
    window.show();
    QCoreApplication::processEvents();
    std::printf("ready\n");
    std::fflush(stdout);
    return 0;
}
