#pragma once
// The import units of AdoBind, each named after the library unit it exposes, registered in the
// package's order by qzado_imp.cpp; the platform's dataset classes under them; and the
// conversions the units share.

#include <bindings/HeldObjects.h>
#include <bindings/ScriptBinding.h>
#include <bindings/ScriptLines.h>

#include <variant/TObject.h>

#include <QStringList>
#include <memory>

void Register_QzADOConnection_imp(TBindingUnit& unit);
void Register_QzADOProvider_imp(TBindingUnit& unit);
void Register_QzADODataSet_imp(TBindingUnit& unit);

// The platform's dataset, field, parameter and ADO dataset members that scripts need to use the
// package's datasets at all (opening, moving, reading fields, binding parameters). The engine's
// own packages would bring them; they are registered straight into the package, outside the
// counted import units.
void RegisterPlatformDataClasses(TScriptPackage& package);

inline Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}
