// The package the console loads from the "Runners" section of its ini file.

#include "formrun/FormRunUtils.h"
#include "formrun/MDNodeRunner.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    RegisterFormRunScripts();
    RegisterMDNodeRunner();
}

void VornaPackageUnregister() {
    UnRegisterMDNodeRunner();
    UnregisterFormRunScripts();
}

const char* VornaPackageDescription() {
    return "Формы и запросы";
}
