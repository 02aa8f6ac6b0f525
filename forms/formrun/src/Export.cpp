// The package the console loads from the "Runners" section of its ini file.

#include "formrun/FormRunUtils.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    RegisterFormRunScripts();
}

void VornaPackageUnregister() {
    UnregisterFormRunScripts();
}

const char* VornaPackageDescription() {
    return "Формы и запросы";
}
