// The console program: its heap policy (ConsoleHeap.h), the user's folders, the splash, the
// console ini (its packages load once the main window is up, their failures offered when they are
// all loaded), the main window, the event loop.

#include "Cockpit.h"
#include "ConsoleApplication.h"
#include "ConsoleHeap.h"
#include "StartAside.h"

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/WindowPlacement.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzLoginProfileDlg.h>
#include <dataclient/ServerConnections.h>
#include <modkit/fmIniForm.h>
#include <variant/HeapKeeping.h>

int main(int argc, char* argv[]) {
    PrepareConsoleHeap();
    // Packages may show web pages (the Flash viewer's player): the web engine they load after
    // the application exists shares its graphics contexts only when asked before.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TConsoleApplication app(argc, argv);
    HandFreedHeapBackWhenQuiet(app);
    KeepStartPoolSmall();
    PrepareServerConnectionAside();
    OpenImageFormatsAside();
    DeliverShowingErrors([] {
        DeskClientSettings().CheckUserAppDataFiles();
        return true;
    });
    auto splash = std::make_unique<TfrmSplash>();
    auto ini =
        std::make_unique<TDeskClientIni>(splash->LoadingHandler(), splash->ErrorHandler(), false, true);
    const QString title =
        ini->ApplicationTitle().isEmpty() ? DefaultApplicationTitle : ini->ApplicationTitle();
    QApplication::setApplicationDisplayName(title);
    // Forms of the system keep their placement in the placement ini, dialogs their size.
    DefaultIniFileName() = DeskClientSettings().GetCommonFullPath(int(TDeskValue::PlacementIniFile));
    SetWindowSizeFile(DefaultIniFileName());
    SetLoginService(std::make_shared<TLoginDialogs>());
    splash->show();
    QCoreApplication::processEvents();
    TCockpit cockpit(std::move(ini), QApplication::arguments(), std::move(splash));
    return QApplication::exec();
}
