/*
 * Creates the wizard window, ties it to termination requests and runs the event loop until the
 * window closes.
 */
#include "InstallerStartup.h"

#include "InstallerLog.h"
#include "fmSetupWizard.h"

#include <service/TerminationWatcher.h>

#include <QApplication>
#include <cstdio>

int RunInstaller() {
    QApplication::setApplicationDisplayName(SetupWizardTitle);
    TTerminationWatcher termination;
    TfmSetupWizard window;
    QObject::connect(&termination, &TTerminationWatcher::TerminationRequested, &window,
                     [&window] { window.CloseWithoutQuestions(); });
    QApplication::setQuitOnLastWindowClosed(true);
    window.show();
    std::fputs(qUtf8Printable(QStringLiteral("Installer: окно мастера открыто, папка дистрибутивов ") +
                              window.PackageFolder() + u'\n'),
               stderr);
    std::fflush(stderr);
    // Closing the window before exec() starts cannot end that loop, so a request already made
    // leaves here.
    if (termination.Requested()) return 0;
    QApplication::exec();
    return 0;
}
