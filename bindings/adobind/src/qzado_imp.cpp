// The AdoBind package: the ADO layer's import units, registered with the script registry of the
// process when the package loader registers the package, and withdrawn whole when it
// unregisters it.

#include "ImportUnits.h"

#include <corelib/PackageEntry.h>

namespace {

const QString kPackage = QStringLiteral("AdoBind");

TBindingTally& Tally() {
    static TBindingTally tally;
    return tally;
}

using TUnitRegister = void (*)(TBindingUnit&);

// The import units in the package's order.
const std::pair<const char*, TUnitRegister> kUnits[] = {
    {"QzADOConnection_imp", Register_QzADOConnection_imp},
    {"QzADOProvider_imp", Register_QzADOProvider_imp},
    {"QzADODataSet_imp", Register_QzADODataSet_imp},
};

void Release() {
    ReleaseKeptObjects();
    ReleaseBindingState();
}

} // namespace

void VornaPackageRegister() {
    try {
        RegisterBindingPackage(kPackage, Tally(), [](TScriptPackage& p, TBindingTally& t) {
            RegisterPlatformDataClasses(p);
            for (const auto& [name, registerUnit] : kUnits) {
                TBindingUnit unit(p, t, QString::fromLatin1(name));
                registerUnit(unit);
            }
        });
    } catch (...) {
        Release();
        throw;
    }
}

void VornaPackageUnregister() {
    // The datasets and connections scripts still hold go first, newest first, while the
    // registry still knows them; then the names.
    ReleaseKeptObjects();
    UnregisterBindingPackage(kPackage, Tally());
}

const char* VornaPackageDescription() {
    return "AdoBind: доступ к базам данных через ADO для сценариев";
}

// What the package registered, by kind (empty while it is not registered).
VORNA_PACKAGE_EXPORT const TBindingTally* AdoBindTally() {
    return &Tally();
}
