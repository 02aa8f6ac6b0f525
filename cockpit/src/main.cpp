// The console program: the console ini, the main window, the event loop.

#include "Cockpit.h"

#include <clientkit/ClientIni.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    auto ini = std::make_unique<TDeskClientIni>();
    const QString title =
        ini->ApplicationTitle().isEmpty() ? DefaultApplicationTitle : ini->ApplicationTitle();
    QApplication::setApplicationDisplayName(title);
    TCockpit cockpit(std::move(ini), QApplication::arguments());
    return QApplication::exec();
}
