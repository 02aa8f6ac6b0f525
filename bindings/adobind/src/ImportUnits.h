#pragma once
// The import units of AdoBind, each named after the library unit it exposes, registered in the
// package's order by qzado_imp.cpp (after the platform's data classes under them,
// PlatformDataClasses.h); and the conversions the units share.

#include <bindings/HeldObjects.h>
#include <bindings/ScriptBinding.h>
#include <bindings/ScriptLines.h>

#include <variant/TObject.h>

#include <QStringList>
#include <memory>

void Register_QzADOConnection_imp(TBindingUnit& unit);
void Register_QzADOProvider_imp(TBindingUnit& unit);
void Register_QzADODataSet_imp(TBindingUnit& unit);

inline Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}
