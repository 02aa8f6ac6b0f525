#pragma once
// The entry of a binding package: its import units in order, registered under the package's
// name when the loader calls the register entry, withdrawn by the unregister entry. Each package
// keeps its own tally (the family is compiled into each package).
//
//   const TBindingUnitEntry kUnits[] = {{"systems_imp", Register_systems_imp}, ...};
//   void VornaPackageRegister() { RegisterBindingUnits(kPackage, kUnits); }
//   void VornaPackageUnregister() { UnregisterBindingUnits(kPackage); }
//   VORNA_PACKAGE_EXPORT const TBindingTally* CoreBindTally() { return &PackageTally(); }

#include <bindings/ScriptBinding.h>

#include <span>

using TUnitRegister = void (*)(TBindingUnit&);

// One import unit: its name (counted in the tally) and its register routine.
struct TBindingUnitEntry {
    const char* name;
    TUnitRegister registerUnit;
};

// What the package registered, by kind (empty while it is not registered).
TBindingTally& PackageTally();

// Registers the units in order; `prelude`, when given, registers first what sits outside the
// counted units. A failure withdraws what was registered and passes on to the loader.
void RegisterBindingUnits(const QString& package, std::span<const TBindingUnitEntry> units,
                          void (*prelude)(TScriptPackage&) = nullptr);
void UnregisterBindingUnits(const QString& package);
