// The package entry of DocTempl. Its senders and templates are made by application code and
// scripts; loading the package makes them available and registers nothing.

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {}

void VornaPackageUnregister() {}

const char* VornaPackageDescription() {
    return "Почта и шаблоны документов";
}
