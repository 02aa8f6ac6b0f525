// The console program: the splash, the console ini (its packages shown on the splash while they
// load), the main window, the event loop.

#include "Cockpit.h"

#include <clientkit/ClientIni.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzLoginProfileDlg.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    auto splash = std::make_unique<TfrmSplash>();
    auto ini =
        std::make_unique<TDeskClientIni>(splash->LoadingHandler(), splash->ErrorHandler(), false, true);
    const QString title =
        ini->ApplicationTitle().isEmpty() ? DefaultApplicationTitle : ini->ApplicationTitle();
    QApplication::setApplicationDisplayName(title);
    SetLoginService(std::make_shared<TLoginDialogs>());
    splash->show();
    QCoreApplication::processEvents();
    TCockpit cockpit(std::move(ini), QApplication::arguments(), std::move(splash));
    return QApplication::exec();
}
