// Installer: the setup wizard of application packages (InstallerStartup.h says how it runs). The
// site is the one of VORNA_INSTALL_ROOT; installed applications are recorded in the machine hive.

#include "InstallerStartup.h"

#include <coreui/QtTranslations.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InstallQtTranslations();
    QApplication::setApplicationName(QStringLiteral("Installer"));
    return RunInstaller();
}
