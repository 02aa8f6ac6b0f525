// A runner package without a description.
#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    AppendPackageLog("Rb+");
}
void VornaPackageUnregister() {
    AppendPackageLog("Rb-");
}
