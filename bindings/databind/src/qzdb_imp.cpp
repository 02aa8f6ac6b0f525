// The DataBind package: the client data access library's import units, registered with the
// script registry of the process when the package loader registers the package, and withdrawn
// whole when it unregisters it. Before the units it registers what the engine brings of itself
// under their classes (the platform's datasets, the bare parent classes), the late binding of
// the server object and the deferred design-time side (qzdb_imp_reg.cpp).

#include "ImportUnits.h"
#include "PartRefs.h"
#include "ScriptEvents.h"

#include <bindings/BindingPackage.h>
#include <corelib/PackageEntry.h>

namespace {

const QString kPackage = QStringLiteral("DataBind");

// The import units in the package's order.
const TBindingUnitEntry kUnits[] = {
    {"QzDBClient_imp", Register_QzDBClient_imp},
    {"QzADOClient_imp", Register_QzADOClient_imp},
    {"QzProviders_imp", Register_QzProviders_imp},
};

void RegisterInherent(TScriptPackage& p) {
    RegisterInherentClasses(p);
    RegisterDispatchConnectionClass(p);
    RegisterAppServerBinding(p);
    RegisterDataBindDesign(p);
}

} // namespace

void VornaPackageRegister() {
    RegisterBindingUnits(kPackage, kUnits, RegisterInherent);
}

void VornaPackageUnregister() {
    // The names first (the objects scripts made go with them), then what the package gave or kept
    // beyond the registry: handlers in objects that outlive it, part references, session copies.
    UnregisterBindingUnits(kPackage);
    ReleaseScriptEvents();
    ReleasePartRefs();
    ReleaseBrokerState();
}

const char* VornaPackageDescription() {
    return "DataBind: доступ к данным сервера приложений для сценариев";
}

// What the package registered, by kind (empty while it is not registered).
VORNA_PACKAGE_EXPORT const TBindingTally* DataBindTally() {
    return &PackageTally();
}
