// The views runner package: what it adds to the system when loaded, and takes away again.

#include "viewrun/CDSSourceSetup.h"
#include "viewrun/RepNodeModuleRunner.h"
#include "viewrun/ReportFunctionLibrary.h"
#include "viewrun/UserRepClasses.h"
#include "viewrun/frmEndUserRepBase.h"

#include <corelib/PackageEntry.h>

// The base comes first: wrapper classes, settings and the provider tree are in place before the
// parts registered after them.
void VornaPackageRegister() {
    InitializeUserRepClasses();
    RegisterCDSSourceSetup();
    InitializeViewRun();
    RegisterViewWindow();
    frRegisterFunctionLibrary(QString::fromLatin1(VORNAFunctionLibraryName),
                              [] { return std::make_unique<TVORNAFunctionLibrary>(); });
}

// Undoes the registration in exactly the reverse order, so each part goes while those registered
// before it still exist. A new step belongs in both functions.
void VornaPackageUnregister() {
    frUnRegisterFunctionLibrary(QString::fromLatin1(VORNAFunctionLibraryName));
    UnregisterViewWindow();
    FinalizeViewRun();
    UnregisterCDSSourceSetup();
    FinalizeUserRepClasses();
}

const char* VornaPackageDescription() {
    return "Модуль запуска представлений";
}
