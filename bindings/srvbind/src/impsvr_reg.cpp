// The SrvBind package: the server library's import units, registered with the script registry
// of the process when the package loader registers the package, and withdrawn whole when it
// unregisters it. What it offers the form designer (the provider on the palette, the classes that
// designed data modules stream) is registered only when a designer asks.

#include "ImportUnits.h"

#include <bindings/BindingPackage.h>
#include <bindings/DesignClasses.h>
#include <corelib/PackageEntry.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/QzProvider.h>

namespace {

const QString kPackage = QStringLiteral("SrvBind");

// The import units in the package's order.
const TBindingUnitEntry kUnits[] = {
    {"QzProvider_imp", Register_QzProvider_imp},
    {"DataLinkPersistent_imp", Register_DataLinkPersistent_imp},
    {"QzAppServerContents_imp", Register_QzAppServerContents_imp},
    {"QzAppServerSecurity_imp", Register_QzAppServerSecurity_imp},
    {"QzAppServerProc_imp", Register_QzAppServerProc_imp},
    {"QzDataModules_imp", Register_QzDataModules_imp},
    {"ServerIntf_imp", Register_ServerIntf_imp},
    {"MetaDataUtils_imp", Register_MetaDataUtils_imp},
    {"XMLUtils_imp", Register_XMLUtils_imp},
};

void RegisterDesign(TScriptPackage& package) {
    package.RegisterForInstant([] {
        RegisterComponents(QStringLiteral("designdesk"), {ObjectDesignClass<TQzProvider>(QStringLiteral("TQzProvider"))});
        RegisterClasses({ObjectDesignClass<TQzAppServerSecurity>(QStringLiteral("TQzAppServerSecurity")),
                         ObjectDesignClass<TQzAppServerContents>(QStringLiteral("TQzAppServerContents")),
                         ObjectDesignClass<TQzDataModule>(QStringLiteral("TQzDataModule"))});
    });
}

} // namespace

void VornaPackageRegister() {
    RegisterBindingUnits(kPackage, kUnits, RegisterDesign);
}

void VornaPackageUnregister() {
    UnregisterBindingUnits(kPackage);
}

const char* VornaPackageDescription() {
    return "SrvBind: серверная библиотека для сценариев";
}

// What the package registered, by kind (empty while it is not registered).
VORNA_PACKAGE_EXPORT const TBindingTally* SrvBindTally() {
    return &PackageTally();
}
