// The package entry of DocTempl. Its senders and templates are made by application code; loading
// the package also gives scripts and the form designer the mail program's sender (MailDesign.h).

#include "doctempl/MailDesign.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    RegisterMailDesign();
}

void VornaPackageUnregister() {
    UnregisterMailDesign();
}

const char* VornaPackageDescription() {
    return "Почта и шаблоны документов";
}
