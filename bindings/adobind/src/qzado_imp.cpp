// The AdoBind package: the ADO layer's import units, registered with the script registry of the
// process when the package loader registers the package, and withdrawn whole when it
// unregisters it.

#include "ImportUnits.h"

#include <bindings/BindingPackage.h>
#include <bindings/PlatformDataClasses.h>
#include <corelib/PackageEntry.h>

namespace {

const QString kPackage = QStringLiteral("AdoBind");

// The import units in the package's order.
const TBindingUnitEntry kUnits[] = {
    {"QzADOConnection_imp", Register_QzADOConnection_imp},
    {"QzADOProvider_imp", Register_QzADOProvider_imp},
    {"QzADODataSet_imp", Register_QzADODataSet_imp},
};

} // namespace

void VornaPackageRegister() {
    RegisterBindingUnits(kPackage, kUnits, RegisterPlatformDataClasses);
}

void VornaPackageUnregister() {
    // The datasets and connections scripts still hold go first, newest first, while the
    // registry still knows them; then the names.
    ReleaseHeldObjects();
    UnregisterBindingUnits(kPackage);
}

const char* VornaPackageDescription() {
    return "AdoBind: доступ к базам данных через ADO для сценариев";
}

// What the package registered, by kind (empty while it is not registered).
VORNA_PACKAGE_EXPORT const TBindingTally* AdoBindTally() {
    return &PackageTally();
}
