// A script-binding package as the server's settings file lists it: it only has to load and
// register.
#include <corelib/PackageEntry.h>

void VornaPackageRegister() {}
void VornaPackageUnregister() {}
