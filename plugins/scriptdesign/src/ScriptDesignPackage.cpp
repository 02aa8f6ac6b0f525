// The script designer package: the runner of script forms with what their scripts call, and the
// designer's console plug-in, while it is loaded.

#include "scriptdesign/QzDesignerPlug.h"
#include "scriptdesign/ScriptRun.h"

#include <corelib/PackageEntry.h>

namespace {

TConsolePluginPtr<TQzDesignerPlugin> ConsolePlugin;

} // namespace

void VornaPackageRegister() {
    RegisterScriptRun();
    ConsolePlugin = CreateConsolePlugin<TQzDesignerPlugin>();
}

void VornaPackageUnregister() {
    ConsolePlugin.reset();
    UnregisterScriptRun();
}

const char* VornaPackageDescription() {
    return "Дизайнер форм сценариев";
}
