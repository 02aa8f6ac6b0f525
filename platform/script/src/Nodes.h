#pragma once
// The node kinds of the parsed form. The parser builds them; Interpreter.cpp runs them.

#include "Ast.h"

namespace script {

// ---- expressions -------------------------------------------------------------------------------

struct Literal : Expr {
    Literal() {
        place = Place::Literal;
        callsNothing = true;
    }
    Variant value;
    Variant Eval(Runtime&) const override { return value; }
};

struct NilLiteral : Expr {
    Variant Eval(Runtime&) const override { return Variant(); }
};

struct LocalRef : Expr {
    LocalRef() {
        place = Place::Local;
        callsNothing = true;
    }
    int slot = 0;
    bool readOnly = false;
    Variant Eval(Runtime& rt) const override;
    bool Test(Runtime& rt) const override;
    bool IsAssignable() const override { return !readOnly; }
    void Store(Runtime& rt, Variant value) const override;
    Variant* Slot(Runtime& rt) const override;
};

struct GlobalRef : Expr {
    GlobalRef() {
        place = Place::Global;
        callsNothing = true;
    }
    int dep = 0;
    int slot = 0;
    bool readOnly = false;
    Variant Eval(Runtime& rt) const override;
    bool IsAssignable() const override { return !readOnly; }
    void Store(Runtime& rt, Variant value) const override;
    Variant* Slot(Runtime& rt) const override;
};

struct RoutineCall : Expr {
    const Routine* routine = nullptr;
    int dep = 0;
    ExprList args;
    Variant Eval(Runtime& rt) const override;
    bool IsCall() const override { return true; }
};

struct BuiltinCall : Expr {
    const Builtin* fn = nullptr;
    ExprList args;
    Variant Eval(Runtime& rt) const override;
    bool IsCall() const override { return true; }
};

// A name the script does not declare: objects added to the engine, the host, the engine's
// user variables, in this order.
struct DynamicName : Expr {
    QString name;
    QString key;  // lower case, for the objects added to the engine
    TScriptAccess access = TScriptAccess::Read;
    ExprList args;
    Variant Eval(Runtime& rt) const override;
    bool IsAssignable() const override { return access != TScriptAccess::Call; }
    void Store(Runtime& rt, Variant value) const override;
    bool IsCall() const override { return true; }
};

// A name inside `with` statements: a member of the innermost object that has it, else whatever
// the name means outside.
struct WithName : Expr {
    QString name;
    TScriptAccess access = TScriptAccess::Read;
    ExprList args;
    std::vector<int> withSlots;  // innermost first
    ExprPtr outer;
    Variant Eval(Runtime& rt) const override;
    bool IsAssignable() const override { return access != TScriptAccess::Call; }
    void Store(Runtime& rt, Variant value) const override;
    bool IsCall() const override { return true; }
};

struct Member : Expr {
    ExprPtr object;
    QString name;
    TScriptAccess access = TScriptAccess::Read;
    ExprList args;
    Variant Eval(Runtime& rt) const override;
    bool IsAssignable() const override { return access != TScriptAccess::Call; }
    void Store(Runtime& rt, Variant value) const override;
    bool IsCall() const override { return true; }
};

struct Index : Expr {
    Index() { place = Place::Element; }
    ExprPtr base;
    ExprList indices;
    Variant Eval(Runtime& rt) const override;
    bool IsAssignable() const override { return true; }
    void Store(Runtime& rt, Variant value) const override;
    void Assign(Runtime& rt, const Variant& value) const;
};

enum class UnOp : unsigned char { Neg, Plus, Not };

struct Unary : Expr {
    UnOp op = UnOp::Neg;
    ExprPtr operand;
    Variant Eval(Runtime& rt) const override;
};

enum class BinOp : unsigned char {
    Add, Sub, Mul, Div, IntDiv, Mod, Shl, Shr, Xor, Eq, Ne, Lt, Le, Gt, Ge,
};

// Made by NewBinary as a node type of its operator, so that evaluating it does not dispatch on
// the operator again.
struct Binary : Expr {
    BinOp op = BinOp::Add;
    ExprPtr left;
    ExprPtr right;
    // The left operand is a variable or a literal and the right one calls nothing: the left one
    // can be read in place after the right one is computed.
    bool leftInPlace = false;
};

// `left` and `right`: where the operands will stand (their nodes' places).
std::shared_ptr<Binary> NewBinary(BinOp op, Expr::Place left, Expr::Place right);

// and / or: the right operand is skipped when a Boolean left operand decides.
struct Logical : Expr {
    bool isOr = false;
    ExprPtr left;
    ExprPtr right;
    Variant Eval(Runtime& rt) const override;
};

// [a, b, c..d]: an array of the elements in order; ranges are expanded.
struct SetCtor : Expr {
    struct Element {
        ExprPtr low;
        ExprPtr high;  // null unless a range
    };
    std::vector<Element> elements;
    Variant Eval(Runtime& rt) const override;
};

struct InSet : Expr {
    ExprPtr value;
    ExprPtr set;
    const SetCtor* literal = nullptr;  // the set when written in place: tested without building it
    Variant Eval(Runtime& rt) const override;
};

struct IsNil : Expr {
    ExprPtr operand;
    bool negate = false;
    Variant Eval(Runtime& rt) const override;
};

struct IsClass : Expr {
    ExprPtr operand;
    QString className;
    bool cast = false;  // `as`: the value itself, or an error
    Variant Eval(Runtime& rt) const override;
};

// ---- statements --------------------------------------------------------------------------------

struct Block : Stmt {
    std::vector<StmtPtr> body;
    Flow Exec(Runtime& rt) const override;
};

struct Assign : Stmt {
    ExprPtr target;
    ExprPtr value;
    Flow Exec(Runtime& rt) const override;
};

// `V := V + W` or `V := V - W` for a local V and a local or literal W: an Integer V and W are added
// where V stands; other values take the assignment it was made from.
struct StepLocal : Stmt {
    int slot = 0;
    bool subtract = false;
    const Expr* step = nullptr;  // W, a local or a literal inside `general`
    StmtPtr general;
    Flow Exec(Runtime& rt) const override;
};

// `V := V + W1 + ... + Wn` for a local V: while V and every W are texts, the Ws are appended to V
// where it stands, its memory growing as a string builder's does, rather than each statement
// copying the whole text; other values take the additions one by one, as `general` does.
struct AppendLocal : Stmt {
    int slot = 0;
    std::vector<const Binary*> sums; // (V + W1) first: their right operands are the Ws
    StmtPtr general;
    Flow Exec(Runtime& rt) const override;
};

struct ExprStmt : Stmt {
    ExprPtr expr;
    Flow Exec(Runtime& rt) const override;
};

struct If : Stmt {
    ExprPtr cond;
    StmtPtr then;
    StmtPtr otherwise;
    Flow Exec(Runtime& rt) const override;
};

struct Case : Stmt {
    struct Label {
        ExprPtr low;
        ExprPtr high;
    };
    struct Branch {
        std::vector<Label> labels;
        StmtPtr body;
    };
    ExprPtr selector;
    std::vector<Branch> branches;
    StmtPtr otherwise;
    Flow Exec(Runtime& rt) const override;
};

struct For : Stmt {
    ExprPtr var;
    ExprPtr from;
    ExprPtr to;
    bool down = false;
    StmtPtr body;
    Flow Exec(Runtime& rt) const override;
};

struct While : Stmt {
    ExprPtr cond;
    StmtPtr body;
    Flow Exec(Runtime& rt) const override;
};

struct Repeat : Stmt {
    StmtPtr body;
    ExprPtr cond;
    Flow Exec(Runtime& rt) const override;
};

struct With : Stmt {
    std::vector<std::pair<int, ExprPtr>> objects;
    StmtPtr body;
    Flow Exec(Runtime& rt) const override;
};

struct TryExcept : Stmt {
    struct Handler {
        QString className;
        int slot = -1;  // the exception variable, when named
        StmtPtr body;
    };
    StmtPtr body;
    std::vector<Handler> handlers;
    StmtPtr otherwise;  // `else` part, or the whole handler part when it has no `on`
    Flow Exec(Runtime& rt) const override;
};

struct TryFinally : Stmt {
    StmtPtr body;
    StmtPtr final;
    Flow Exec(Runtime& rt) const override;
};

struct Raise : Stmt {
    ExprPtr exception;  // null: raise the exception being handled again
    Flow Exec(Runtime& rt) const override;
};

struct Jump : Stmt {
    Flow flow = Flow::Exit;
    Flow Exec(Runtime&) const override { return flow; }
};

}  // namespace script
