// A plug-in package.
#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>

// G+ here and G- on unregistering are this package's log marks.
void VornaPackageRegister() {
    AppendPackageLog("G+");
}
void VornaPackageUnregister() {
    AppendPackageLog("G-");
}
