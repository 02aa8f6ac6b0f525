#pragma once
// The platform's data classes as scripts use them under the packages' own datasets: a dataset
// opened, moved, searched and edited, its fields read and written, its parameters, and an ADO
// dataset's command and bound parameters. The engine's own packages would bring them; a binding
// package whose classes stand on them registers them straight into the package, outside its
// counted import units (a name registered by two packages means what the latest one gave it).

#include <dataset/FieldTypes.h>
#include <script/ScriptRegistry.h>

void RegisterPlatformDataClasses(TScriptPackage& package);

// Locate options as scripts give them: a set of ordinals (0 loCaseInsensitive, 1 loPartialKey),
// the empty set when left out; another member raises EConvertError.
TLocateOptions LocateOptionsArg(const TScriptArgs& args, int index);
