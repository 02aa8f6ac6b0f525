// A package of the "Packages" list.
#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    AppendPackageLog("P+");
}
void VornaPackageUnregister() {
    AppendPackageLog("P-");
}
const char* VornaPackageDescription() {
    return "Базовый пакет";
}
