// The package's entry points: the console loads the library from its Plugins list and calls
// them (corelib/PackageEntry.h).

#include "messenger/MessengerPackage.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    RegisterMessengerPackage();
}

void VornaPackageUnregister() {
    UnRegisterMessengerPackage();
}

const char* VornaPackageDescription() {
    return "Обмен сообщениями";
}
