// The AdoBind package: the ADO layer's import units, registered with the script registry of the
// process when the package loader registers the package, and withdrawn whole when it
// unregisters it.

#include "ImportUnits.h"

#include <adobind/ADOProps.h>
#include <adokit/QzADOConnection.h>
#include <adokit/QzADODataSet.h>
#include <adokit/QzADOProvider.h>
#include <bindings/BindingPackage.h>
#include <bindings/DesignClasses.h>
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

// The platform's data classes, and what the package gives the form designer once one asks: the
// ADO components on its palette and the editors of their command text and ini section. The
// platform's own ADO page is not offered: the SQL layer's dataset stands in for its datasets.
void RegisterPrelude(TScriptPackage& package) {
    RegisterPlatformDataClasses(package);
    package.RegisterForInstant([] {
        TDesignClass connection = ObjectDesignClass<TQzADOConnection>(QStringLiteral("TQzADOConnection"));
        connection.propertyTypes = {{QStringLiteral("IniSection"), QStringLiteral("String")}};
        TDesignClass dataSet = ObjectDesignClass<TQzADODataSet>(QStringLiteral("TQzADODataSet"));
        dataSet.propertyTypes = {{QStringLiteral("CommandText"), QStringLiteral("WideString")}};
        RegisterComponents(QStringLiteral("designdesk"),
                           {connection, ObjectDesignClass<TQzADOProvider>(QStringLiteral("TQzADOProvider")), dataSet});
        RegisterADOPropertyEditors();
    });
}

} // namespace

void VornaPackageRegister() {
    RegisterBindingUnits(kPackage, kUnits, RegisterPrelude);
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
