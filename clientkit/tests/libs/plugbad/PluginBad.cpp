// A plug-in that cannot be loaded: it needs a function that no library defines.
#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>

extern "C" void VornaTestFunctionNobodyDefines();
void VornaPackageRegister() {
    AppendPackageLog("Bad+");
    VornaTestFunctionNobodyDefines();
}
void VornaPackageUnregister() {
    AppendPackageLog("Bad-");
}
