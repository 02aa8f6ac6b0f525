#pragma once
// Reading a source into its parsed form: units and plain routine files, and single expressions.
// Names are bound while reading; syntax errors raise EScriptError with their line and column.

#include "Ast.h"

namespace script {

// Finds the units a source names in its uses clauses.
class UnitLoader {
public:
    virtual ~UnitLoader() = default;
    // The parsed unit of that name, or null when no script unit has that name (the name then
    // belongs to the host, whose names are found at run time).
    virtual std::shared_ptr<const CompiledUnit> Load(const QString& name, const QString& fromUnit, int line,
                                                     int col) = 0;
};

// `unitName` names a source that does not declare its unit name itself (a plain routine file).
std::shared_ptr<const CompiledUnit> ParseUnit(const QString& source, const QString& unitName,
                                              const QString& fileName, UnitLoader* loader);

// An expression alone, able to use the globals and routines of `scope` (which may be null).
CompiledExpr ParseExpression(const QString& text, std::shared_ptr<const CompiledUnit> scope);

}  // namespace script
