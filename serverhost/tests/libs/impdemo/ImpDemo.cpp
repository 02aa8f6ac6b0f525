// A package the running server can be given from its list of loaded packages.

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {}
void VornaPackageUnregister() {}
const char* VornaPackageDescription() {
    return "Демонстрационный пакет импорта";
}
