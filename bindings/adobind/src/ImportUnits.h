#pragma once
// The import units of AdoBind, each named after the library unit it exposes, registered in the
// package's order by qzado_imp.cpp; the platform's dataset classes under them; and the
// conversions the units share.

#include <bindings/ScriptBinding.h>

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

// Objects the package's routines make for scripts (connections, datasets, providers without an
// owner). The package keeps them and frees them, newest first, when it is withdrawn, so that a
// dataset goes before the connection it runs on.
Variant KeepObject(std::unique_ptr<TObject> object);
void ReleaseKeptObjects();

// A list argument: a string-list object, an array of texts, or a text of lines.
QStringList LinesArg(const TScriptArgs& args, int index);
// Hands a list back: into a string-list object, else into the variable as an array of texts.
void SetLinesArg(TScriptArgs& args, int index, const QStringList& lines);

inline Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}
