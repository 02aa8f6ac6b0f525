#pragma once
// Script files: reading their text, finding units by name in folders, and the process-wide store
// of parsed units, so that a file is parsed once however many engines load it (it is parsed again
// when it, or a unit it uses, changes on disk).

#include "Parser.h"

#include <QStringList>
#include <functional>

namespace script {

// The text of a script file: UTF-8 (with or without a byte-order mark), else code page 1251.
// Raises EScriptError when the file cannot be read or is unreasonably large.
QString ReadScriptFile(const QString& fileName);

// The script file of a unit in one of the folders (name.pas or name.bas, letter case ignored),
// or an empty text.
QString FindUnitFile(const QString& unitName, const QStringList& folders);

// The parsed unit of a file from the store, or parsed now with `parse` and kept. `context`
// tells apart parses that depend on more than the file (the folders its uses clauses search).
std::shared_ptr<const CompiledUnit> CachedUnit(const QString& fileName, const QString& context,
                                               const std::function<std::shared_ptr<const CompiledUnit>()>& parse);

}  // namespace script
