// A plug-in package with an object of its own on the console's desktop: when it registers it
// opens a window of a class whose code lives in this library and lists it in the window history.
// The window's destructor and the unregister entry write to the test package log, so the test
// reads in which order the console freed the object and unloaded the library.
#include "libs/PackageLog.h"

#include <corelib/ConsoleIntf.h>
#include <corelib/PackageEntry.h>
#include <modkit/FormHost.h>

#include <QWidget>

namespace {

class TPluginWindow : public QWidget {
public:
    TPluginWindow() { setWindowTitle(QStringLiteral("Окно модуля")); }
    ~TPluginWindow() override { AppendPackageLog("window-freed"); }
};

} // namespace

void VornaPackageRegister() {
    AppendPackageLog("register");
    auto* window = new TPluginWindow;
    FormHost().SetFormStyle(window, fsMDIChild);
    FormHost().ShowForm(window);
    if (const auto modules = ConsoleModulesInterface) modules->AddForm(window);
}

void VornaPackageUnregister() {
    AppendPackageLog("unregister");
}
