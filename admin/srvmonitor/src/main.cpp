// SrvMonitor: the remote server control of the application server that runs as the service of
// the site in VORNA_INSTALL_ROOT (MonitorStartup.h says how it runs and ends).

#include "MonitorStartup.h"
#include "ServerService.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QtTranslations.h>
#include <coreui/QzUserManagerLoginDialog.h>
#include <coreui/ScreenlessBoxes.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InstallQtTranslations();
    QApplication::setApplicationName(QStringLiteral("SrvMonitor"));
    AnswerBoxesWithoutScreen(QStringLiteral("SrvMonitor"));
    TSystemdServerService service(DeskClientSettings().GetInstallRoot());
    return RunSrvMonitor(ShowLoginDialog, service);
}
