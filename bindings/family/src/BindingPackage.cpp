/*
 * Runs a package's table of units through RegisterBindingPackage, the optional prelude first and
 * the units in table order; registration and withdrawal must name the same package and share the
 * one tally PackageTally keeps.
 */
#include <bindings/BindingPackage.h>

TBindingTally& PackageTally() {
    static TBindingTally tally;
    return tally;
}

void RegisterBindingUnits(const QString& package, std::span<const TBindingUnitEntry> units,
                          void (*prelude)(TScriptPackage&)) {
    RegisterBindingPackage(package, PackageTally(), [&](TScriptPackage& p, TBindingTally& t) {
        if (prelude) prelude(p);
        for (const auto& [name, registerUnit] : units) {
            TBindingUnit unit(p, t, QString::fromLatin1(name));
            registerUnit(unit);
        }
    });
}

void UnregisterBindingUnits(const QString& package) {
    UnregisterBindingPackage(package, PackageTally());
}
