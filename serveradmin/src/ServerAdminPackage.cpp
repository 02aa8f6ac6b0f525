// The package's entry points: the console loads the library from its Runners list and calls
// them (corelib/PackageEntry.h).

#include "serveradmin/ServerAdminPackage.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    RegisterServerAdminPackage();
}

void VornaPackageUnregister() {
    UnRegisterServerAdminPackage();
}

const char* VornaPackageDescription() {
    return "Администрирование сервера";
}
