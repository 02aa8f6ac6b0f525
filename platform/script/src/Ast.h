#pragma once
// The parsed form of a script unit. It is built once by the parser, with every name already bound
// to a slot, a routine, a built-in or a run-time look-up, and never changes afterwards: engine
// instances on several threads run the same unit at once, each with frames of its own.

#include "script/ScriptHost.h"

#include <variant/Variant.h>

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace script {

class Runtime;
struct Builtin;
struct CompiledUnit;

struct SourceFile {
    QString unitName;
    QString fileName;
};

struct Node {
    int line = 0;
    int col = 0;
    const SourceFile* file = nullptr;
};

struct Expr : Node {
    virtual ~Expr() = default;
    virtual Variant Eval(Runtime& rt) const = 0;
    // Whether the expression names something that can be assigned to (and passed as var).
    virtual bool IsAssignable() const { return false; }
    virtual void Store(Runtime& rt, Variant value) const;
    // What the node is when it can be read in place (a plain variable or a literal), so that
    // operators and assignments reach the value without a call; None for anything that computes.
    // Element: an indexed value (A[i]), which assignments store into without a call.
    enum class Place : unsigned char { None, Local, Global, Literal, Element };
    Place place = Place::None;
    // The storage of a plain variable, changed in place by element assignments; null otherwise.
    virtual Variant* Slot(Runtime&) const { return nullptr; }
    // Whether the expression, written as a statement, does something (a call).
    virtual bool IsCall() const { return false; }
    // The value as a condition: Eval(rt).ToBool(), with errors placed at this node. Comparisons
    // and variables answer without making a value first.
    virtual bool Test(Runtime& rt) const;
    // Set by the parser when evaluating the expression calls nothing (variables, literals and
    // operators over them): no variable can change while it runs.
    bool callsNothing = false;
    int depth = 1;  // height of the expression tree, bounded by the parser
};
using ExprPtr = std::shared_ptr<const Expr>;
using ExprList = std::vector<ExprPtr>;

enum class Flow : unsigned char { Normal, Break, Continue, Exit };

struct Stmt : Node {
    virtual ~Stmt() = default;
    virtual Flow Exec(Runtime& rt) const = 0;
};
using StmtPtr = std::shared_ptr<const Stmt>;

enum class ParamMode : unsigned char { Value, Var, Const };

struct Param {
    QString name;
    ParamMode mode = ParamMode::Value;
};

struct Routine {
    QString name;
    QString key;
    bool isFunction = false;
    bool hasHeader = false;
    bool hasBody = false;
    int line = 0;
    int col = 0;
    std::vector<Param> params;  // slots 0 .. params.size()-1
    int resultSlot = -1;
    int frameSize = 0;
    std::vector<Variant> slotInit;  // start values of the slots after the parameters
    std::vector<std::pair<int, ExprPtr>> constInits;  // local constants computed on entry
    StmtPtr body;
};

enum class SymbolKind : unsigned char { Var, Const, Routine };

struct Symbol {
    SymbolKind kind = SymbolKind::Var;
    int index = 0;  // global slot or routine index
    bool exported = false;
};

struct CompiledUnit {
    std::shared_ptr<SourceFile> file;
    QString key;  // unit name in lower case
    bool isUnit = false;
    std::vector<std::shared_ptr<const CompiledUnit>> uses;  // dependency i+1 of the unit's code
    std::vector<QString> usesKeys;
    QHash<QString, Symbol> symbols;
    std::vector<std::unique_ptr<Routine>> routines;
    std::vector<Variant> globalInit;
    std::vector<std::pair<int, ExprPtr>> globalInits;  // constants and initialised variables, in order
    StmtPtr initBlock;  // main block or initialization section
    int initFrameSize = 0;
    StmtPtr finalBlock;
    int finalFrameSize = 0;

    const Routine* FindRoutine(const QString& key) const;
};

// A parsed expression for Evaluate, bound to the globals of a unit (or to none).
struct CompiledExpr {
    std::shared_ptr<const CompiledUnit> unit;
    std::shared_ptr<SourceFile> file;
    ExprPtr expr;
    int frameSize = 0;
};

}  // namespace script
