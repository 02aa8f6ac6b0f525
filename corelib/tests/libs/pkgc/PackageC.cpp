/*
 * Logs "C+" when the package registers and "C-" when it unregisters.
 */
#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    AppendPackageLog("C+");
}
void VornaPackageUnregister() {
    AppendPackageLog("C-");
}
