// The CoreBind package: the base library's import units, registered with the script registry of
// the process when the package loader registers the package, and withdrawn whole when it
// unregisters it.

#include "ImportUnits.h"
#include "Records.h"

#include <bindings/BindingPackage.h>
#include <corelib/PackageEntry.h>

namespace {

const QString kPackage = QStringLiteral("CoreBind");

// The import units in the package's order.
const TBindingUnitEntry kUnits[] = {
    {"systems_imp", Register_systems_imp},
    {"QzBaseDialog_imp", Register_QzBaseDialog_imp},
    {"QzDialog_imp", Register_QzDialog_imp},
    {"QzDialogs_imp", Register_QzDialogs_imp},
    {"QzRecErrHandler_imp", Register_QzRecErrHandler_imp},
    {"ConsoleActions_imp", Register_ConsoleActions_imp},
    {"QzPanel_imp", Register_QzPanel_imp},
    {"QzParams_imp", Register_QzParams_imp},
    {"QzBtnsPnl_imp", Register_QzBtnsPnl_imp},
    {"QzImageList_imp", Register_QzImageList_imp},
    {"ConsoleIntf_imp", Register_ConsoleIntf_imp},
    {"QzProgressFrm_imp", Register_QzProgressFrm_imp},
    {"QzBrowseFolder_imp", Register_QzBrowseFolder_imp},
    {"QzPvdCol_imp", Register_QzPvdCol_imp},
    {"QzClassesEx_imp", Register_QzClassesEx_imp},
    {"ContentsIntf_imp", Register_ContentsIntf_imp},
    {"Strings_imp", Register_Strings_imp},
    {"QzLinkLabel_imp", Register_QzLinkLabel_imp},
};

} // namespace

void VornaPackageRegister() {
    RegisterBindingUnits(kPackage, kUnits, RegisterCoreBindDesign);
}

void VornaPackageUnregister() {
    UnregisterBindingUnits(kPackage);
}

const char* VornaPackageDescription() {
    return "CoreBind: базовая библиотека для сценариев";
}

// What the package registered, by kind (empty while it is not registered).
VORNA_PACKAGE_EXPORT const TBindingTally* CoreBindTally() {
    return &PackageTally();
}
