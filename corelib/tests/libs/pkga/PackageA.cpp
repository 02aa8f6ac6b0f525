/*
 * Logs "A+" on registration and "A-" on unregistration, and supplies a description.
 */
#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    AppendPackageLog("A+");
}
void VornaPackageUnregister() {
    AppendPackageLog("A-");
}
const char* VornaPackageDescription() {
    return "Пакет A";
}
