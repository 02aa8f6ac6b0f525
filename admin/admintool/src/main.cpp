// AdminTool: the administration manager of the application server's stores on this machine
// (AdminStartup.h says how it runs). The site is the one of VORNA_INSTALL_ROOT.

#include "AdminStartup.h"

#include <coreui/QtTranslations.h>
#include <coreui/QzUserManagerLoginDialog.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InstallQtTranslations();
    QApplication::setApplicationName(QStringLiteral("AdminTool"));
    return RunAdminTool(ShowLoginDialog);
}
