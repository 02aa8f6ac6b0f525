// The ClientBind package: the client components' import units, registered with the script
// registry of the process when the package loader registers the package, with the published
// members of their classes after them, and withdrawn whole when it unregisters it.

#include "ImportUnits.h"

#include <bindings/BindingPackage.h>
#include <corelib/PackageEntry.h>

namespace {

const QString kPackage = QStringLiteral("ClientBind");

// The import units in the package's order.
const TBindingUnitEntry kUnits[] = {
    {"QzFormEventHandler_imp", Register_QzFormEventHandler_imp},
    {"QzGroupBox_imp", Register_QzGroupBox_imp},
    {"SpeedForm_imp", Register_SpeedForm_imp},
    {"QzScheme_imp", Register_QzScheme_imp},
    {"QzChartEx_imp", Register_QzChartEx_imp},
};

} // namespace

void VornaPackageRegister() {
    try {
        RegisterBindingPackage(kPackage, PackageTally(), [](TScriptPackage& p, TBindingTally& t) {
            for (const auto& [name, registerUnit] : kUnits) {
                TBindingUnit unit(p, t, QString::fromLatin1(name));
                registerUnit(unit);
            }
            RegisterPublishedMembers(p);
            RegisterClientDesign(p);
        });
    } catch (...) {
        ReleaseEventHooks();
        throw;
    }
}

void VornaPackageUnregister() {
    // The script routines bound to the events of forms that outlive the package go first: they
    // are the package's code.
    ReleaseEventHooks();
    UnregisterBindingUnits(kPackage);
}

const char* VornaPackageDescription() {
    return "ClientBind: клиентские компоненты для сценариев форм";
}

// What the package registered, by kind (empty while it is not registered).
VORNA_PACKAGE_EXPORT const TBindingTally* ClientBindTally() {
    return &PackageTally();
}
