// A runner package with a description.
#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    AppendPackageLog("Ra+");
}
void VornaPackageUnregister() {
    AppendPackageLog("Ra-");
}
const char* VornaPackageDescription() {
    return "Модуль запуска A";
}
