// The package's entry points: the console loads the library from its Plugins list and calls
// them (corelib/PackageEntry.h). Everything the package registers is undone, in reverse order,
// before it is unloaded.

#include "messenger/MessengerClasses.h"
#include "messenger/frmMsgSetupPageUnit.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    InitializeMessengerClasses();
    RegisterMsgSetupPage();
}

void VornaPackageUnregister() {
    UnRegisterMsgSetupPage();
    FinalizeMessengerClasses();
}

const char* VornaPackageDescription() {
    return "Обмен сообщениями";
}
