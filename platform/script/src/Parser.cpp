/*
 * Turns the text of a unit, a plain script or a single expression into a tree of nodes, by
 * recursive descent over a token list made beforehand. For a unit or script, routine names are
 * first collected from the tokens, then declarations and blocks are read, and calls met before the
 * callee's header are checked at the end. Names are bound while parsing to a frame slot, a unit's
 * slot, a routine or a builtin; a name that none of these knows becomes a node that carries just
 * its name. A syntax error throws an EScriptError with a token's position and ends the parse.
 */
#include "Parser.h"

#include "Builtins.h"
#include "Lexer.h"
#include "Nodes.h"

#include "script/ScriptError.h"

#include <initializer_list>
#include <optional>

namespace script {

// A constant or variable of that name gives null, as an unknown name does, because its index
// counts entries of globalInit and not of routines. The returned Routine stays owned by the unit.
const Routine* CompiledUnit::FindRoutine(const QString& key) const {
    const auto it = symbols.constFind(key);
    if (it == symbols.cend() || it->kind != SymbolKind::Routine) return nullptr;
    return routines[static_cast<size_t>(it->index)].get();
}

namespace {

// This limit bounds the recursion of the parser itself. The height limit below is needed as well:
// a chain such as `a + b + c + d` is read in a loop at one nesting level, yet each operator makes
// the tree one level higher.
constexpr int kMaxNesting = 200;     // statements and parenthesised expressions inside each other
constexpr int kMaxExprDepth = 400;   // height of one expression tree

// The table is built once, on the first call, and its keys are lowercase, so callers must pass the
// token's key and not its text. Character types start as an empty string. A type that is not
// listed, a class for instance, gives a default-constructed Variant.
Variant DefaultValue(const QString& typeKey) {
    static const QHash<QString, Variant> defaults = [] {
        QHash<QString, Variant> d;
        for (const char* t : {"integer", "longint", "cardinal", "smallint", "shortint", "byte", "word", "longword"})
            d.insert(QString::fromLatin1(t), Variant(0));
        d.insert(QStringLiteral("int64"), Variant(0LL));
        for (const char* t : {"boolean", "bytebool", "wordbool", "longbool"}) d.insert(QString::fromLatin1(t), Variant(false));
        for (const char* t : {"string", "ansistring", "widestring", "unicodestring", "shortstring", "char", "ansichar", "widechar"})
            d.insert(QString::fromLatin1(t), Variant(QString()));
        for (const char* t : {"double", "extended", "real", "single"}) d.insert(QString::fromLatin1(t), Variant(0.0));
        d.insert(QStringLiteral("currency"), Variant::FromCurrencyScaled(0));
        for (const char* t : {"tdatetime", "tdate", "ttime"}) d.insert(QString::fromLatin1(t), Variant::FromDate(0));
        return d;
    }();
    return defaults.value(typeKey);
}

// The value side of m_locals: where the name lives in the current frame, and a flag that BindName
// copies into each LocalRef so that constants and `const` parameters can be told from variables.
struct LocalSym {
    int slot = 0;
    bool readOnly = false;
};

// A call met before the header of its routine was read. The arguments are already parsed by then,
// so one flag for each of them, whether it can be assigned to, is enough to check the call later.
// The routine pointer is owned by the unit being read.
struct PendingCall {
    const Routine* routine;
    std::vector<bool> assignable;
    int line;
    int col;
};

// One instance reads one text, because m_pos moves forward and nothing sets it back. Methods keep
// references to tokens across calls of Next, so m_toks must not grow, shrink or be replaced while
// parsing runs.
class Parser {
public:
    Parser(std::vector<Token> tokens, std::shared_ptr<SourceFile> file, UnitLoader* loader)
        : m_toks(std::move(tokens)), m_file(std::move(file)), m_loader(loader) {}

    // PreScanRoutines has to run first so that a call can be bound to a routine written further
    // down, and CheckRoutines last, when the headers and bodies have been read. m_unit and m_scope
    // are plain pointers into the unit that the local shared pointer owns.
    std::shared_ptr<const CompiledUnit> ParseUnitSource() {
        auto unit = std::make_shared<CompiledUnit>();
        unit->file = m_file;
        m_unit = unit.get();
        m_scope = unit.get();
        PreScanRoutines();
        if (Cur().kind == Tok::kwUnit) ParseUnitBody();
        else ParsePlainBody();
        CheckRoutines();
        return unit;
    }

    // Reads one expression that sees the names of an already parsed unit, including those it does
    // not export. The plain pointer must be taken before scope is moved into the result. The
    // result holds both unit and file because nodes point into them without owning them. m_unit
    // stays null on this path, so nothing reachable from ParseExpr may use it. With a null scope,
    // names go straight to the builtins.
    CompiledExpr ParseExpressionSource(std::shared_ptr<const CompiledUnit> scope) {
        m_scope = scope.get();
        CompiledExpr result;
        result.expr = ParseExpr();
        // ParseExpr stops at the first token it cannot use. Without this test `a b` would pass as
        // `a` and the rest would be dropped silently.
        if (Cur().kind != Tok::End) FailExpected(QStringLiteral("конец выражения"));
        result.unit = std::move(scope);
        result.file = m_file;
        result.frameSize = m_frameSize;
        return result;
    }

private:
    // ---- tokens --------------------------------------------------------------------------------

    const Token& Cur() const { return m_toks[m_pos]; }
    // Looking past the end yields the last token again instead of reading outside the vector.
    const Token& Peek(size_t ahead = 1) const { return m_toks[std::min(m_pos + ahead, m_toks.size() - 1)]; }
    // Returns the token just consumed. The position stops at the last token, so Cur stays valid
    // however often this is called, and loops waiting for a terminator see End there. This needs a
    // token list that is not empty and finishes with End.
    const Token& Next() {
        const Token& t = m_toks[m_pos];
        if (m_pos + 1 < m_toks.size()) ++m_pos;
        return t;
    }
    bool Accept(Tok kind) {
        if (Cur().kind != kind) return false;
        Next();
        return true;
    }
    // For words such as `on`, which arrive as ordinary identifiers and have a meaning only in one
    // place.
    bool IsIdent(const char* key) const { return Cur().kind == Tok::Ident && Cur().key == QLatin1String(key); }

    // The unit name is read at the moment of the error, so after a `unit` header the message
    // carries the declared name and not the one passed to ParseUnit. Since this does not return,
    // code after a failed check may rely on the condition it tested.
    [[noreturn]] void Fail(const QString& text, const Token& at) const {
        throw EScriptError(EScriptError::TKind::Syntax, text, QStringLiteral("EScriptError"), m_file->unitName,
                           at.line, at.col);
    }
    [[noreturn]] void Fail(const QString& text) const { Fail(text, Cur()); }
    QString Found() const {
        const Token& t = Cur();
        if (t.kind == Tok::Ident) return QLatin1Char('\'') + t.text + QLatin1Char('\'');
        if (t.kind == Tok::String) return QStringLiteral("строка");
        return TokenText(t.kind);
    }
    [[noreturn]] void FailExpected(const QString& what) const {
        Fail(QStringLiteral("Ожидается %1, найдено %2").arg(what, Found()));
    }
    const Token& Expect(Tok kind) {
        if (Cur().kind != kind) FailExpected(TokenText(kind));
        return Next();
    }
    const Token& ExpectIdent() {
        if (Cur().kind != Tok::Ident) FailExpected(TokenText(Tok::Ident));
        return Next();
    }

    template <class T>
    std::shared_ptr<T> Make(const Token& at) {
        return Placed(std::make_shared<T>(), at);
    }

    // The node gets a plain pointer to the source file. It stays valid because the finished
    // CompiledUnit or CompiledExpr holds the same file through a shared pointer.
    template <class T>
    std::shared_ptr<T> Placed(std::shared_ptr<T> node, const Token& at) {
        node->line = at.line;
        node->col = at.col;
        node->file = m_file.get();
        return node;
    }

    // An expression node whose children are set: checks the height of the tree.
    template <class T>
    std::shared_ptr<T> Grown(std::shared_ptr<T> node, std::initializer_list<const Expr*> children) {
        // Null children are skipped. Children of height 1 and 3 give a node of height 4. The check
        // runs at each node as it is built, so a tree that is too high is refused at the first
        // node over the limit and not after the whole expression is read.
        int depth = 0;
        for (const Expr* c : children)
            if (c) depth = std::max(depth, c->depth);
        node->depth = depth + 1;
        if (node->depth > kMaxExprDepth) Fail(QStringLiteral("Слишком сложное выражение"));
        return node;
    }
    int ListDepth(const ExprList& list) const {
        int depth = 0;
        for (const ExprPtr& e : list) depth = std::max(depth, e->depth);
        return depth;
    }

    // Holds one level for as long as the local variable lives, so each return path of
    // ParseStatement and ParseFactor gives the level back. Level 200 is accepted and 201 fails.
    // When the constructor throws, the destructor does not run and the count stays raised, which
    // does no harm as long as the error ends the parse.
    struct NestingGuard {
        Parser& p;
        explicit NestingGuard(Parser& p) : p(p) {
            if (++p.m_nesting > kMaxNesting) p.Fail(QStringLiteral("Слишком глубокая вложенность"));
        }
        ~NestingGuard() { --p.m_nesting; }
    };

    // ---- declarations --------------------------------------------------------------------------

    // Routines may be called before the place where they are written.
    void PreScanRoutines() {
        // The condition is written as i + 1 < size, not i < size - 1, so that an empty list does
        // not wrap around to a huge unsigned number.
        for (size_t i = 0; i + 1 < m_toks.size(); ++i) {
            const Token& t = m_toks[i];
            if ((t.kind != Tok::kwProcedure && t.kind != Tok::kwFunction) || m_toks[i + 1].kind != Tok::Ident) continue;
            const Token& name = m_toks[i + 1];
            // A unit names a routine twice, in the interface and again at its body. The first
            // occurrence creates the Routine, and ParseRoutine later finds the same object for
            // both places. It also reports real duplicates, which are let through here.
            if (m_unit->symbols.contains(name.key)) continue;
            auto r = std::make_unique<Routine>();
            r->name = name.text;
            r->key = name.key;
            r->isFunction = t.kind == Tok::kwFunction;
            r->line = name.line;
            r->col = name.col;
            // The index is the current length of routines, so the symbol must be inserted before
            // the push_back that follows.
            m_unit->symbols.insert(name.key, {SymbolKind::Routine, static_cast<int>(m_unit->routines.size()), false});
            m_unit->routines.push_back(std::move(r));
        }
    }

    void ParseUnitBody() {
        Expect(Tok::kwUnit);
        const Token& name = ExpectIdent();
        // The SourceFile is shared with the unit and its nodes, so this renames it for them too.
        // Units loaded by ParseUses are also requested under this name.
        m_file->unitName = name.text;
        m_unit->key = name.key;
        m_unit->isUnit = true;
        Expect(Tok::Semicolon);
        Expect(Tok::kwInterface);
        // While this flag is set, DeclareGlobal marks names as exported and ParseRoutine reads
        // headers without bodies. It has to be cleared before the implementation part, or the
        // first routine body there would be taken for something else.
        m_inInterface = true;
        if (Cur().kind == Tok::kwUses) ParseUses();
        ParseDeclarations();
        Expect(Tok::kwImplementation);
        m_inInterface = false;
        if (Cur().kind == Tok::kwUses) ParseUses();
        ParseDeclarations();
        // The first block may end at `finalization` or `end` and leaves that word unread, so the
        // code below can tell which one it was. A unit that uses `begin` instead has no
        // finalization part.
        if (Accept(Tok::kwInitialization)) {
            m_unit->initBlock = ParseUnitBlock({Tok::kwFinalization, Tok::kwEnd}, m_unit->initFrameSize);
            if (Accept(Tok::kwFinalization))
                m_unit->finalBlock = ParseUnitBlock({Tok::kwEnd}, m_unit->finalFrameSize);
        } else if (Accept(Tok::kwBegin)) {
            m_unit->initBlock = ParseUnitBlock({Tok::kwEnd}, m_unit->initFrameSize);
        }
        Expect(Tok::kwEnd);
        Expect(Tok::Dot);
    }

    // Reads a script without a `unit` header, where `uses` and declaration sections may come in
    // any order and number before `begin`. The main block is optional: a script with nothing but
    // declarations ends at End. isUnit is not set on this path, so the names declared here are
    // exported.
    void ParsePlainBody() {
        m_unit->key = m_file->unitName.toLower();
        for (;;) {
            switch (Cur().kind) {
            case Tok::kwUses: ParseUses(); continue;
            case Tok::kwConst:
            case Tok::kwVar:
            case Tok::kwProcedure:
            case Tok::kwFunction: ParseDeclarations(); continue;
            case Tok::kwBegin:
                Next();
                m_unit->initBlock = ParseUnitBlock({Tok::kwEnd}, m_unit->initFrameSize);
                Expect(Tok::kwEnd);
                // The dot may be left out when `end` is the last word of the text.
                if (Cur().kind != Tok::End) Expect(Tok::Dot);
                return;
            case Tok::End: return;
            default: FailExpected(QStringLiteral("объявление или 'begin'"));
            }
        }
    }

    // The block gets a frame of its own. Just `with` and `on E: ...` take slots in it, and these
    // start empty, so the size is passed back but no list of start values.
    StmtPtr ParseUnitBlock(std::initializer_list<Tok> terminators, int& frameSize) {
        BeginFrame(nullptr);
        StmtPtr block = ParseStatementList(terminators);
        frameSize = m_frameSize;
        return block;
    }

    void ParseUses() {
        Expect(Tok::kwUses);
        do {
            const Token& name = ExpectIdent();
            std::shared_ptr<const CompiledUnit> used;
            // A unit that names itself is not loaded, which would otherwise ask the loader for the
            // unit being read. Without a loader the names are read for syntax and ignored.
            if (m_loader && name.key != m_unit->key) used = m_loader->Load(name.text, m_file->unitName, name.line, name.col);
            // uses and usesKeys must stay parallel: ParseDesignator finds a unit by its key and
            // takes uses at the same position. A repeated name is therefore added to neither list,
            // and a null result of Load is skipped in the same way.
            if (used && std::find(m_unit->usesKeys.begin(), m_unit->usesKeys.end(), name.key) == m_unit->usesKeys.end()) {
                m_unit->uses.push_back(std::move(used));
                m_unit->usesKeys.push_back(name.key);
            }
        } while (Accept(Tok::Comma));
        Expect(Tok::Semicolon);
    }

    // Stops at the first token that opens no section and leaves it unread. Whether that token is
    // legal there is for the caller to decide.
    void ParseDeclarations() {
        for (;;) {
            switch (Cur().kind) {
            case Tok::kwConst: ParseConstSection(); break;
            case Tok::kwVar: ParseVarSection(); break;
            case Tok::kwProcedure:
            case Tok::kwFunction: ParseRoutine(); break;
            default: return;
            }
        }
    }

    struct TypeSpec {
        Variant init;
    };

    // Types leave no node in the tree. What remains of one is the value a variable of that type
    // starts with, so an array type is turned into a ready array. The call for the element type is
    // recursive and handles arrays of arrays.
    TypeSpec ParseType() {
        TypeSpec declared;
        if (Accept(Tok::kwArray)) {
            std::vector<TVarArrayBound> dims;
            if (Accept(Tok::LBracket)) {
                do {
                    const Token& at = Cur();
                    const qint64 low = ConstInt();
                    Expect(Tok::DotDot);
                    const qint64 high = ConstInt();
                    // An upper bound one below the lower is allowed and gives an empty dimension:
                    // 0..-1 has 0 elements. A dimension may hold up to 16777216 elements, and both
                    // bounds must fit an int because they are narrowed just below. For 1..3 the
                    // pair stored is 1 and 3, the low bound and the count.
                    if (high < low - 1 || high - low >= 16 * 1024 * 1024 || low < INT32_MIN || high > INT32_MAX)
                        Fail(QStringLiteral("Недопустимые границы массива"), at);
                    dims.push_back({static_cast<int>(low), static_cast<int>(high - low + 1)});
                } while (Accept(Tok::Comma));
                Expect(Tok::RBracket);
            }
            Expect(Tok::kwOf);
            const TypeSpec element = ParseType();
            if (!dims.empty()) {
                declared.init = Variant::CreateArray(dims, varVariant);
                // Gives the elements of a one-dimensional array their own default, so `array[1..3]
                // of integer` starts as three zeros at indices 1, 2 and 3. Arrays of several
                // dimensions keep what CreateArray puts there.
                if (dims.size() == 1 && !element.init.IsEmpty())
                    for (int i = 0; i < dims[0].ElementCount; ++i) declared.init.SetElement(dims[0].LowBound + i, element.init);
            } else {
                // A dynamic array starts empty, from 0; SetLength gives it elements that start as
                // the default of their type.
                const Variant& e = element.init;
                // For `array of integer` the default 0 is ordinal, so its type becomes the element
                // type. An element type without a simple default, such as a class or a nested
                // array, falls back to varVariant.
                const bool typed = e.IsOrdinal() || e.IsFloatType() || e.IsString();
                declared.init = Variant::CreateArray(0, -1, typed ? e.VarType() : varVariant);
            }
            return declared;
        }
        const Token& name = ExpectIdent();
        // Of a qualified type name just the last part counts: `Sys.Integer` is looked up as
        // `integer`.
        QString key = name.key;
        while (Accept(Tok::Dot)) key = ExpectIdent().key;
        declared.init = DefaultValue(key);
        return declared;
    }

    // Accepts what ParseExpr returns as a single literal. `-5` passes because ParseFactor folds
    // the sign into the number, and so does a builtin constant with an ordinal value, but `2 + 3`
    // and a constant declared in the script are refused, since both are nodes to be evaluated
    // later.
    qint64 ConstInt() {
        const Token& at = Cur();
        const ExprPtr e = ParseExpr();
        auto* literal = dynamic_cast<const Literal*>(e.get());
        if (!literal || !literal->value.IsOrdinal()) Fail(QStringLiteral("Ожидается целая константа"), at);
        return literal->value.ToInt64();
    }

    // Declares a name at unit level (routine == nullptr) or in the routine being read.
    int DeclareGlobal(const Token& name, SymbolKind kind, const Variant& init) {
        if (m_unit->symbols.contains(name.key)) Fail(QStringLiteral("Идентификатор %1 уже объявлен").arg(name.text), name);
        // Constants and variables share one numbering, the position in globalInit. Routine names
        // are in symbols since the pre-scan, so a variable named like a routine fails in the check
        // above even when the routine is written further down.
        const int slot = static_cast<int>(m_unit->globalInit.size());
        m_unit->globalInit.push_back(init);
        m_unit->symbols.insert(name.key, {kind, slot, m_inInterface || !m_unit->isUnit});
        return slot;
    }

    // The one place where slots are handed out, which keeps m_frameInit exactly m_frameSize long.
    // Slots are not reused when a `with` or a handler ends, so a number stored in a node means the
    // same thing throughout its frame.
    int NewSlot(const Variant& init) {
        m_frameInit.push_back(init);
        return m_frameSize++;
    }

    int DeclareLocal(const Token& name, const Variant& init, bool readOnly) {
        if (m_locals.contains(name.key)) Fail(QStringLiteral("Идентификатор %1 уже объявлен").arg(name.text), name);
        const int slot = NewSlot(init);
        m_locals.insert(name.key, {slot, readOnly});
        return slot;
    }

    void ParseConstSection() {
        Expect(Tok::kwConst);
        do {
            const Token& name = ExpectIdent();
            // The type is read for its syntax and its start value dropped; a constant takes its
            // type from the value.
            if (Accept(Tok::Colon)) ParseType();
            Expect(Tok::Eq);
            const ExprPtr value = ParseExpr();
            Expect(Tok::Semicolon);
            auto* literal = dynamic_cast<const Literal*>(value.get());
            // A literal goes straight into the slot's start value. For `const N = 5; M = N + 1;` N
            // starts as 5 with no further work, while M starts empty and its expression is queued
            // with its slot. The queue keeps source order, so M can rely on N. The name is
            // declared after its value is parsed, so a constant cannot refer to itself.
            const Variant init = literal ? literal->value : Variant();
            if (m_routine) {
                const int slot = DeclareLocal(name, init, true);
                if (!literal) m_routine->constInits.emplace_back(slot, value);
            } else {
                const int slot = DeclareGlobal(name, SymbolKind::Const, init);
                if (!literal) m_unit->globalInits.emplace_back(slot, value);
            }
        } while (Cur().kind == Tok::Ident);
    }

    void ParseVarSection() {
        Expect(Tok::kwVar);
        do {
            std::vector<Token> names{ExpectIdent()};
            while (Accept(Tok::Comma)) names.push_back(ExpectIdent());
            TypeSpec type;
            if (Accept(Tok::Colon)) type = ParseType();
            ExprPtr value;
            if (Accept(Tok::Eq)) {
                // The expression would otherwise be queued for several slots and evaluated once
                // for each.
                if (names.size() != 1) Fail(QStringLiteral("Начальное значение задаётся только одной переменной"));
                value = ParseExpr();
            }
            Expect(Tok::Semicolon);
            // Without an initial value the pointer is null, and dynamic_cast of null gives null,
            // so both cases without a literal end up with the default of the type. `x: integer =
            // 5` starts as 5; `x: integer = F(1)` starts as 0 and gets its value from the queued
            // expression.
            auto* literal = dynamic_cast<const Literal*>(value.get());
            const Variant init = literal ? literal->value : type.init;
            for (const Token& name : names) {
                if (m_routine) {
                    const int slot = DeclareLocal(name, init, false);
                    if (value && !literal) m_routine->constInits.emplace_back(slot, value);
                } else {
                    const int slot = DeclareGlobal(name, SymbolKind::Var, init);
                    if (value && !literal) m_unit->globalInits.emplace_back(slot, value);
                }
            }
        } while (Cur().kind == Tok::Ident);
    }

    // Clears what belongs to one frame. It runs before a routine or unit block, and again after a
    // routine. The loop and handler depths must go back to 0 because `break` and a bare `raise`
    // are judged by them. m_pending belongs to the whole parse and is left alone.
    void BeginFrame(Routine* routine) {
        m_routine = routine;
        m_locals.clear();
        m_frameSize = 0;
        m_frameInit.clear();
        m_withSlots.clear();
        m_loopDepth = 0;
        m_handlerDepth = 0;
    }

    // A mode word applies to its whole group: in `(var a, b: Integer; const c)` both a and b are
    // Var and c is Const. Parameter types are read and dropped. No list and an empty `()` give the
    // same result.
    std::vector<Param> ParseParams() {
        std::vector<Param> params;
        std::vector<const Token*> names;
        if (!Accept(Tok::LParen)) return params;
        if (Accept(Tok::RParen)) return params;
        do {
            ParamMode mode = ParamMode::Value;
            if (Accept(Tok::kwVar)) mode = ParamMode::Var;
            else if (Accept(Tok::kwConst)) mode = ParamMode::Const;
            do {
                const Token& name = ExpectIdent();
                // A Param keeps the name as written and no lowercase key, so the comparison has to
                // ignore case itself. This also guarantees that DeclareLocal does not meet the
                // same parameter twice in ParseRoutine.
                for (const Param& p : params)
                    if (p.name.compare(name.text, Qt::CaseInsensitive) == 0)
                        Fail(QStringLiteral("Идентификатор %1 уже объявлен").arg(name.text), name);
                params.push_back({name.text, mode});
            } while (Accept(Tok::Comma));
            if (Accept(Tok::Colon)) ParseType();
        } while (Accept(Tok::Semicolon));
        Expect(Tok::RParen);
        return params;
    }

    // Reads either a header in the interface or a full routine elsewhere, and fills the Routine
    // that PreScanRoutines created. hasHeader and hasBody record how far it has come and serve to
    // detect repeats.
    void ParseRoutine() {
        const Token& kind = Next();
        const Token& name = ExpectIdent();
        // FindRoutine is const for users of a finished unit. This unit is still being built here,
        // so the cast merely gives back the access the parser already has through m_unit.
        Routine* r = const_cast<Routine*>(m_unit->FindRoutine(name.key));
        if (!r || r->isFunction != (kind.kind == Tok::kwFunction))
            Fail(QStringLiteral("Идентификатор %1 уже объявлен").arg(name.text), name);
        const bool hasList = Cur().kind == Tok::LParen;
        std::vector<Param> params = ParseParams();
        Variant resultInit;
        if (r->isFunction && Accept(Tok::Colon)) resultInit = ParseType().init;
        Expect(Tok::Semicolon);
        if (m_inInterface) {
            if (r->hasHeader) Fail(QStringLiteral("Идентификатор %1 уже объявлен").arg(name.text), name);
            r->params = std::move(params);
            r->hasHeader = true;
            m_unit->symbols[r->key].exported = true;
            return;
        }
        if (r->hasBody) Fail(QStringLiteral("Подпрограмма %1 уже определена").arg(name.text), name);
        // After an interface header the body may leave out its parameter list and then takes over
        // the declared one. If it does give a list, the number of parameters must match, and the
        // new names replace the old ones because the body refers to them.
        if (!r->hasHeader || hasList) {
            if (r->hasHeader && params.size() != r->params.size())
                Fail(QStringLiteral("Заголовок %1 отличается от объявления").arg(name.text), name);
            r->params = std::move(params);
        }
        // Both flags are set before the body is read, so a recursive call is checked at once and
        // does not have to wait in m_pending.
        r->hasHeader = true;
        r->hasBody = true;
        if (!m_unit->isUnit) m_unit->symbols[r->key].exported = true;

        BeginFrame(r);
        // Parameters must be declared first because slotInit below assumes they hold the lowest
        // slots. A function with two parameters has them in slots 0 and 1, its result in 2 and its
        // own variables from 3 on.
        for (const Param& p : r->params) {
            Token t;
            t.text = p.name;
            t.key = p.name.toLower();
            t.line = name.line;
            t.col = name.col;
            DeclareLocal(t, Variant(), p.mode == ParamMode::Const);
        }
        if (r->isFunction) {
            r->resultSlot = NewSlot(resultInit);
            // Inserted directly and not through DeclareLocal, because there is no token for this
            // name in the source. A `var Result` afterwards fails as already declared.
            m_locals.insert(QStringLiteral("result"), {r->resultSlot, false});
        }
        while (Cur().kind == Tok::kwVar || Cur().kind == Tok::kwConst) {
            if (Cur().kind == Tok::kwVar) ParseVarSection();
            else ParseConstSection();
        }
        Expect(Tok::kwBegin);
        r->body = ParseStatementList({Tok::kwEnd});
        Expect(Tok::kwEnd);
        Expect(Tok::Semicolon);
        r->frameSize = m_frameSize;
        // The slots of the parameters are left out, so entry 0 belongs to the first slot after
        // them: the result in a function, otherwise the first local.
        r->slotInit.assign(m_frameInit.begin() + static_cast<std::ptrdiff_t>(r->params.size()), m_frameInit.end());
        // Drops the routine's names, so that the initial value of a global declared after it
        // cannot bind to one of its locals.
        BeginFrame(nullptr);
    }

    // Bodies are checked first. A routine with a body also has its final parameter list, which is
    // what the postponed calls are then compared with.
    void CheckRoutines() {
        for (const auto& r : m_unit->routines)
            if (!r->hasBody) Fail(QStringLiteral("Подпрограмма %1 не реализована").arg(r->name), At(r->line, r->col));
        for (const PendingCall& call : m_pending) CheckCall(*call.routine, call.assignable, At(call.line, call.col));
    }

    // A token that carries nothing but a position, for errors about a place the parser has already
    // passed.
    static Token At(int line, int col) {
        Token t;
        t.line = line;
        t.col = col;
        return t;
    }

    // Used both at the call itself and later for postponed calls, which is why it takes flags and
    // not the argument nodes. The counts are compared first, so the loop can index params with the
    // argument number.
    void CheckCall(const Routine& r, const std::vector<bool>& assignable, const Token& at) const {
        if (assignable.size() != r.params.size())
            Fail(QStringLiteral("Неверное число параметров при вызове %1").arg(r.name), at);
        for (size_t i = 0; i < assignable.size(); ++i)
            if (r.params[i].mode == ParamMode::Var && !assignable[i])
                Fail(QStringLiteral("Параметр %1 подпрограммы %2 требует переменную").arg(r.params[i].name, r.name), at);
    }

    // ---- statements ----------------------------------------------------------------------------

    static bool OneOf(Tok kind, std::initializer_list<Tok> kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }

    // Leaves the terminator unread, because a caller with several of them has to see which one
    // ended the list. Empty statements give null and are not stored, so `;;` adds nothing.
    std::shared_ptr<Block> ParseStatementList(std::initializer_list<Tok> terminators) {
        auto block = Make<Block>(Cur());
        for (;;) {
            if (OneOf(Cur().kind, terminators)) break;
            if (StmtPtr s = ParseStatement()) block->body.push_back(std::move(s));
            if (Accept(Tok::Semicolon)) continue;
            if (!OneOf(Cur().kind, terminators)) {
                // At the end of the text the missing word is more useful than a missing semicolon,
                // so the first terminator is the one named; callers with several should list the
                // one to report first.
                if (Cur().kind == Tok::End) FailExpected(TokenText(*terminators.begin()));
                FailExpected(TokenText(Tok::Semicolon));
            }
            break;
        }
        return block;
    }

    // Returns null for an empty statement, so a body such as that of `if a then;` is null and
    // users of the tree must allow for that.
    StmtPtr ParseStatement() {
        NestingGuard guard(*this);
        const Token& at = Cur();
        switch (at.kind) {
        case Tok::kwBegin: {
            Next();
            auto block = ParseStatementList({Tok::kwEnd});
            Expect(Tok::kwEnd);
            return block;
        }
        case Tok::kwIf: return ParseIf();
        case Tok::kwCase: return ParseCase();
        case Tok::kwFor: return ParseFor();
        case Tok::kwWhile: return ParseWhile();
        case Tok::kwRepeat: return ParseRepeat();
        case Tok::kwWith: return ParseWith();
        case Tok::kwTry: return ParseTry();
        case Tok::kwRaise: return ParseRaise();
        case Tok::Ident: return ParseSimpleStatement();
        // These tokens end a statement and belong to the caller, so they are not consumed. The
        // caller fails if the token does not fit there.
        case Tok::Semicolon:
        case Tok::End:
        case Tok::kwEnd:
        case Tok::kwElse:
        case Tok::kwUntil:
        case Tok::kwExcept:
        case Tok::kwFinally:
        case Tok::kwFinalization: return nullptr;
        default: FailExpected(QStringLiteral("оператор"));
        }
    }

    StmtPtr ParseSimpleStatement() {
        const Token& at = Cur();
        const Tok after = Peek().kind;
        // `exit`, `break` and `continue` are ordinary identifiers. They count as jumps unless the
        // next token shows another use: `Break := 1`, `Exit.Name` and `Exit(1)` are read as
        // designators.
        const bool plain = after != Tok::Assign && after != Tok::Dot && after != Tok::LBracket && after != Tok::LParen;
        if (plain && (at.key == QLatin1String("exit") || at.key == QLatin1String("break") ||
                      at.key == QLatin1String("continue"))) {
            Next();
            auto jump = Make<Jump>(at);
            if (at.key == QLatin1String("exit")) {
                jump->flow = Flow::Exit;
            } else {
                if (m_loopDepth == 0) Fail(QStringLiteral("%1 вне цикла").arg(at.text), at);
                jump->flow = at.key == QLatin1String("break") ? Flow::Break : Flow::Continue;
            }
            return jump;
        }
        ExprPtr target;
        // Inside function F, `F := 1` sets the result slot. It has to be caught before
        // ParseDesignator, which would bind F to a call of the function. Without `:=` behind it
        // the name remains a recursive call.
        if (m_routine && m_routine->isFunction && at.key == m_routine->key && after == Tok::Assign) {
            Next();
            auto result = Make<LocalRef>(at);
            result->slot = m_routine->resultSlot;
            target = WrapWith(at, result, TScriptAccess::Read, {});
        } else {
            target = ParseDesignator();
        }
        if (Cur().kind == Tok::Assign) {
            Next();
            auto assign = Make<Assign>(at);
            assign->value = ParseExpr();
            if (!target->IsAssignable()) Fail(QStringLiteral("Левой части нельзя присвоить значение"), at);
            assign->target = std::move(target);
            // StepOf looks at the target and the value through the node, so both must be set
            // before this call.
            return StepOf(at, assign);
        }
        // An expression may stand alone just when it is a call. Anything else, such as `a + 1` or
        // a lone variable, is taken for an assignment that lacks its operator.
        if (!target->IsCall()) FailExpected(QStringLiteral("':='"));
        auto stmt = Make<ExprStmt>(at);
        stmt->expr = std::move(target);
        return stmt;
    }

    StmtPtr ParseIf() {
        auto node = Make<If>(Next());
        node->cond = ParseExpr();
        Expect(Tok::kwThen);
        node->then = ParseStatement();
        // The inner `if` is read first and takes the `else`, so in `if a then if b then X else Y`
        // the last part belongs to b.
        if (Accept(Tok::kwElse)) node->otherwise = ParseStatement();
        return node;
    }

    StmtPtr ParseCase() {
        auto node = Make<Case>(Next());
        node->selector = ParseExpr();
        Expect(Tok::kwOf);
        // Testing for `else` and `end` here lets the last branch end with a semicolon. A branch
        // without one leaves the loop below, and what follows must then be one of the two words.
        while (Cur().kind != Tok::kwElse && Cur().kind != Tok::kwEnd) {
            Case::Branch branch;
            do {
                Case::Label label;
                label.low = ParseExpr();
                if (Accept(Tok::DotDot)) label.high = ParseExpr();
                branch.labels.push_back(std::move(label));
            } while (Accept(Tok::Comma));
            Expect(Tok::Colon);
            branch.body = ParseStatement();
            node->branches.push_back(std::move(branch));
            if (!Accept(Tok::Semicolon)) break;
        }
        if (Accept(Tok::kwElse)) node->otherwise = ParseStatementList({Tok::kwEnd});
        Expect(Tok::kwEnd);
        return node;
    }

    StmtPtr ParseFor() {
        auto node = Make<For>(Next());
        const Token& var = Cur();
        node->var = ParseDesignator();
        if (!node->var->IsAssignable()) Fail(QStringLiteral("Переменная цикла должна быть переменной"), var);
        Expect(Tok::Assign);
        node->from = ParseExpr();
        if (Accept(Tok::kwDownto)) node->down = true;
        else Expect(Tok::kwTo);
        node->to = ParseExpr();
        Expect(Tok::kwDo);
        // Counts loops around the body so that ParseSimpleStatement can refuse `break` and
        // `continue` elsewhere. The bounds are read before the increment and are not part of the
        // loop.
        ++m_loopDepth;
        node->body = ParseStatement();
        --m_loopDepth;
        return node;
    }

    StmtPtr ParseWhile() {
        auto node = Make<While>(Next());
        node->cond = ParseExpr();
        Expect(Tok::kwDo);
        ++m_loopDepth;
        node->body = ParseStatement();
        --m_loopDepth;
        return node;
    }

    StmtPtr ParseRepeat() {
        auto node = Make<Repeat>(Next());
        ++m_loopDepth;
        node->body = ParseStatementList({Tok::kwUntil});
        --m_loopDepth;
        Expect(Tok::kwUntil);
        node->cond = ParseExpr();
        return node;
    }

    StmtPtr ParseWith() {
        auto node = Make<With>(Next());
        const size_t outer = m_withSlots.size();
        do {
            ExprPtr object = ParseExpr();
            const int slot = NewSlot(Variant());
            node->objects.emplace_back(slot, std::move(object));
            // Pushed before the next object is read, so in `with A, B do` the name B may already
            // be a member of A. The slot is taken after the object is parsed, which keeps the
            // object itself out of its own scope.
            m_withSlots.push_back(slot);
        } while (Accept(Tok::Comma));
        Expect(Tok::kwDo);
        node->body = ParseStatement();
        // Cuts back to the outer length and not to empty, as this `with` may stand inside another
        // one.
        m_withSlots.resize(outer);
        return node;
    }

    StmtPtr ParseTry() {
        const Token& at = Next();
        StmtPtr body = ParseStatementList({Tok::kwExcept, Tok::kwFinally});
        if (Accept(Tok::kwFinally)) {
            auto node = Make<TryFinally>(at);
            node->body = std::move(body);
            node->final = ParseStatementList({Tok::kwEnd});
            Expect(Tok::kwEnd);
            return node;
        }
        Expect(Tok::kwExcept);
        auto node = Make<TryExcept>(at);
        node->body = std::move(body);
        // A bare `raise` is legal from here to the closing `end`, including the `else` part and
        // nested statements.
        ++m_handlerDepth;
        // The first word decides the form: with `on` the block is a list of handlers and an
        // optional `else`, otherwise it is one plain statement list stored in the same field as
        // the `else` part.
        if (IsIdent("on")) {
            while (IsIdent("on")) {
                Next();
                TryExcept::Handler handler;
                QString varKey;
                std::optional<LocalSym> hidden;
                // `on E: EError do` names a variable and `on EError do` does not; the colon after
                // the first identifier tells them apart.
                if (Peek().kind == Tok::Colon) {
                    const Token& var = ExpectIdent();
                    Next();
                    varKey = var.key;
                    // The handler's variable may have the name of a local. The old entry is kept
                    // and put back after the body, so `E` means the caught exception inside the
                    // handler and the local again behind it.
                    if (m_locals.contains(varKey)) hidden = m_locals.value(varKey);
                    handler.slot = NewSlot(Variant());
                    m_locals.insert(varKey, {handler.slot, false});
                }
                const Token& cls = ExpectIdent();
                handler.className = cls.text;
                Expect(Tok::kwDo);
                handler.body = ParseStatement();
                if (!varKey.isEmpty()) {
                    if (hidden) m_locals.insert(varKey, *hidden);
                    else m_locals.remove(varKey);
                }
                node->handlers.push_back(std::move(handler));
                if (!Accept(Tok::Semicolon)) break;
            }
            if (Accept(Tok::kwElse)) node->otherwise = ParseStatementList({Tok::kwEnd});
        } else {
            node->otherwise = ParseStatementList({Tok::kwEnd});
        }
        --m_handlerDepth;
        Expect(Tok::kwEnd);
        return node;
    }

    StmtPtr ParseRaise() {
        const Token& at = Next();
        auto node = Make<Raise>(at);
        // One of these tokens directly after `raise` means there is no object. That form is
        // accepted just inside a handler, where there is a caught exception to raise again.
        if (OneOf(Cur().kind, {Tok::Semicolon, Tok::kwEnd, Tok::kwElse, Tok::kwUntil, Tok::kwExcept, Tok::kwFinally})) {
            if (m_handlerDepth == 0) Fail(QStringLiteral("raise без объекта допустим только в обработчике исключения"), at);
            return node;
        }
        node->exception = ParseExpr();
        return node;
    }

    // ---- expressions ---------------------------------------------------------------------------

    ExprPtr ParseExpr() {
        // Comparisons bind weakest and do not chain. `a > 0 and b > 0` is read as `a > (0 and b)`,
        // after which the second `>` is left over and the caller fails, so the parentheses are
        // required as in Pascal.
        ExprPtr left = ParseSimple();
        const Token& at = Cur();
        switch (at.kind) {
        case Tok::Eq:
        case Tok::Ne: {
            Next();
            ExprPtr right = ParseSimple();
            const bool leftNil = dynamic_cast<const NilLiteral*>(left.get()) != nullptr;
            // Comparing with `nil` on either side becomes a test of the other operand, so `nil =
            // x` and `x = nil` give the same node. The operator token decides whether the test is
            // negated.
            if (leftNil || dynamic_cast<const NilLiteral*>(right.get())) {
                auto node = Make<IsNil>(at);
                node->negate = at.kind == Tok::Ne;
                node->operand = leftNil ? right : left;
                return Grown(node, {node->operand.get()});
            }
            return MakeBinary(at, at.kind == Tok::Eq ? BinOp::Eq : BinOp::Ne, left, right);
        }
        case Tok::Lt: Next(); return MakeBinary(at, BinOp::Lt, left, ParseSimple());
        case Tok::Le: Next(); return MakeBinary(at, BinOp::Le, left, ParseSimple());
        case Tok::Gt: Next(); return MakeBinary(at, BinOp::Gt, left, ParseSimple());
        case Tok::Ge: Next(); return MakeBinary(at, BinOp::Ge, left, ParseSimple());
        case Tok::kwIn: {
            Next();
            auto node = Make<InSet>(at);
            node->value = left;
            node->set = ParseSimple();
            // A plain pointer to the set when it is written out in brackets, null for any other
            // expression. It stays valid because node->set owns the same object.
            node->literal = dynamic_cast<const SetCtor*>(node->set.get());
            return Grown(node, {left.get(), node->set.get()});
        }
        case Tok::kwIs: {
            Next();
            auto node = Make<IsClass>(at);
            node->operand = left;
            node->className = ExpectIdent().text;
            return Grown(node, {left.get()});
        }
        default: return left;
        }
    }

    // An assignment that adds to or subtracts from a local variable, as a StepLocal.
    StmtPtr StepOf(const Token& at, const std::shared_ptr<Assign>& assign) {
        // The specialised nodes wrap the general one, in layers. `i := i + 1` becomes a StepLocal
        // whose general is an AppendLocal whose general is the Assign. `i := i - 1` goes from
        // StepLocal straight to the Assign, since AppendOf takes additions only.
        const StmtPtr general = AppendOf(at, assign);
        const auto* sum = dynamic_cast<const Binary*>(assign->value.get());
        if (assign->target->place != Expr::Place::Local || !sum || (sum->op != BinOp::Add && sum->op != BinOp::Sub))
            return general;
        // A place of Local promises that the node is a LocalRef, and the static casts here and in
        // AppendOf depend on that.
        const int slot = static_cast<const LocalRef&>(*assign->target).slot;
        if (sum->left->place != Expr::Place::Local || static_cast<const LocalRef&>(*sum->left).slot != slot)
            return general;
        if (sum->right->place != Expr::Place::Local && sum->right->place != Expr::Place::Literal) return general;
        auto step = Make<StepLocal>(at);
        step->slot = slot;
        step->subtract = sum->op == BinOp::Sub;
        // A plain pointer into the expression of the original assignment, which step->general
        // keeps alive. Dropping general would leave it dangling.
        step->step = sum->right.get();
        step->general = general;
        return step;
    }

    // An assignment that adds terms to a local variable, as an AppendLocal; else the assignment.
    StmtPtr AppendOf(const Token& at, const std::shared_ptr<Assign>& assign) {
        if (assign->target->place != Expr::Place::Local) return assign;
        const int slot = static_cast<const LocalRef&>(*assign->target).slot;
        std::vector<const Binary*> sums;
        const Expr* first = assign->value.get();
        // Walks down the left side of the sum. `s := s + a + b` is the tree `(s + a) + b`, so the
        // outer sum is collected first, then `s + a`, and first ends at s. A subtraction stops the
        // walk: `s - a + b` leaves first at `s - a`, and the plain assignment is returned.
        for (const auto* sum = dynamic_cast<const Binary*>(first); sum && sum->op == BinOp::Add;
             sum = dynamic_cast<const Binary*>(first)) {
            sums.push_back(sum);
            first = sum->left.get();
        }
        if (sums.empty() || first->place != Expr::Place::Local || static_cast<const LocalRef&>(*first).slot != slot)
            return assign;
        auto append = Make<AppendLocal>(at);
        append->slot = slot;
        // Reversed, so the terms come in the order written, a before b in the example. The sums
        // are plain pointers into the assignment held by general.
        append->sums.assign(sums.rbegin(), sums.rend());
        append->general = assign;
        return append;
    }

    ExprPtr MakeBinary(const Token& at, BinOp op, ExprPtr left, ExprPtr right) {
        // The places of the operands are read before the two moves below, which leave left and
        // right empty.
        auto node = Placed(NewBinary(op, left->place, right->place), at);
        node->left = std::move(left);
        node->right = std::move(right);
        node->callsNothing = node->left->callsNothing && node->right->callsNothing;
        const Expr::Place place = node->left->place;
        // The left operand may be read where it lies, without a copy, when it is a variable or
        // literal and nothing on the right makes a call that could change it first.
        node->leftInPlace = (place == Expr::Place::Local || place == Expr::Place::Global ||
                             place == Expr::Place::Literal) &&
                            node->right->callsNothing;
        return Grown(node, {node->left.get(), node->right.get()});
    }

    ExprPtr MakeLogical(const Token& at, bool isOr, ExprPtr left, ExprPtr right) {
        auto node = Make<Logical>(at);
        node->isOr = isOr;
        node->left = std::move(left);
        node->right = std::move(right);
        return Grown(node, {node->left.get(), node->right.get()});
    }

    // Reads additive operators in a loop, which makes them group to the left: `a - b - c` is `(a -
    // b) - c`. The references to operator tokens stay valid across Next because tokens do not
    // move.
    ExprPtr ParseSimple() {
        ExprPtr left = ParseTerm();
        for (;;) {
            const Token& at = Cur();
            switch (at.kind) {
            case Tok::Plus: Next(); left = MakeBinary(at, BinOp::Add, left, ParseTerm()); break;
            case Tok::Minus: Next(); left = MakeBinary(at, BinOp::Sub, left, ParseTerm()); break;
            case Tok::kwOr: Next(); left = MakeLogical(at, true, left, ParseTerm()); break;
            case Tok::kwXor: Next(); left = MakeBinary(at, BinOp::Xor, left, ParseTerm()); break;
            default: return left;
            }
        }
    }

    ExprPtr ParseTerm() {
        ExprPtr left = ParseFactor();
        for (;;) {
            const Token& at = Cur();
            switch (at.kind) {
            case Tok::Star: Next(); left = MakeBinary(at, BinOp::Mul, left, ParseFactor()); break;
            case Tok::Slash: Next(); left = MakeBinary(at, BinOp::Div, left, ParseFactor()); break;
            case Tok::kwDiv: Next(); left = MakeBinary(at, BinOp::IntDiv, left, ParseFactor()); break;
            case Tok::kwMod: Next(); left = MakeBinary(at, BinOp::Mod, left, ParseFactor()); break;
            case Tok::kwShl: Next(); left = MakeBinary(at, BinOp::Shl, left, ParseFactor()); break;
            case Tok::kwShr: Next(); left = MakeBinary(at, BinOp::Shr, left, ParseFactor()); break;
            case Tok::kwAnd: Next(); left = MakeLogical(at, false, left, ParseFactor()); break;
            // A cast uses the same node as `is`, with cast set. It binds like `*`, whereas `is`
            // binds like a comparison.
            case Tok::kwAs: {
                Next();
                auto node = Make<IsClass>(at);
                node->operand = left;
                node->cast = true;
                node->className = ExpectIdent().text;
                left = Grown(node, {node->operand.get()});
                break;
            }
            default: return left;
            }
        }
    }

    ExprPtr MakeLiteral(const Token& at, Variant value) {
        auto node = Make<Literal>(at);
        node->value = std::move(value);
        return node;
    }

    // Signs and `not` apply to a factor, so `-a * b` is `(-a) * b` and `not a and b` is `(not a)
    // and b`. The guard here covers the depth of parentheses, brackets, arguments and repeated
    // prefix operators, since they all come back through this method.
    ExprPtr ParseFactor() {
        NestingGuard guard(*this);
        const Token& at = Cur();
        switch (at.kind) {
        case Tok::Int: Next(); return MakeLiteral(at, IntLiteral(at.intValue));
        case Tok::Real: Next(); return MakeLiteral(at, Variant(at.realValue));
        case Tok::String: Next(); return MakeLiteral(at, Variant(at.text));
        case Tok::kwNil: Next(); return Make<NilLiteral>(at);
        case Tok::LParen: {
            Next();
            ExprPtr inner = ParseExpr();
            Expect(Tok::RParen);
            // Lets a member or index follow the parentheses, as in `(Sender as TButton).Caption`.
            return ParsePostfix(std::move(inner));
        }
        case Tok::kwNot:
        case Tok::Minus:
        case Tok::Plus: {
            Next();
            ExprPtr operand = ParseFactor();
            // Folds the sign into a number at once, so `-5` is one literal. ConstInt and the
            // constant sections depend on this to treat negative numbers as constants.
            if (auto* literal = dynamic_cast<const Literal*>(operand.get());
                literal && at.kind == Tok::Minus && literal->value.IsNumeric())
                return MakeLiteral(at, -literal->value);
            auto node = Make<Unary>(at);
            node->op = at.kind == Tok::kwNot ? UnOp::Not : at.kind == Tok::Minus ? UnOp::Neg : UnOp::Plus;
            node->operand = std::move(operand);
            node->callsNothing = node->operand->callsNothing;
            return Grown(node, {node->operand.get()});
        }
        case Tok::LBracket: return ParseSetCtor();
        case Tok::Ident: return ParseDesignator();
        default: FailExpected(QStringLiteral("выражение"));
        }
    }

    // 2147483647 still gives an int, 2147483648 a 64-bit value. The choice is made by size alone.
    static Variant IntLiteral(qint64 v) {
        if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
        return Variant(static_cast<long long>(v));
    }

    ExprPtr ParseSetCtor() {
        auto node = Make<SetCtor>(Next());
        // The height is collected while reading, because the elements are pairs with an optional
        // upper end and not a plain list that ListDepth could take.
        int depth = 0;
        if (!Accept(Tok::RBracket)) {
            do {
                SetCtor::Element e;
                e.low = ParseExpr();
                depth = std::max(depth, e.low->depth);
                if (Accept(Tok::DotDot)) {
                    e.high = ParseExpr();
                    depth = std::max(depth, e.high->depth);
                }
                node->elements.push_back(std::move(e));
            } while (Accept(Tok::Comma));
            Expect(Tok::RBracket);
        }
        node->depth = depth + 1;
        return node;
    }

    // Reads up to and including the closing token, with the opening one already consumed. An empty
    // list is valid here; callers that need an index check for it themselves.
    ExprList ParseList(Tok close) {
        ExprList list;
        if (Accept(close)) return list;
        do list.push_back(ParseExpr());
        while (Accept(Tok::Comma));
        Expect(close);
        return list;
    }

    ExprPtr ParsePostfix(ExprPtr node) {
        for (;;) {
            const Token& at = Cur();
            if (Accept(Tok::Dot)) {
                // A member may be named like a reserved word (`Query.Close`, `Items.Delete`, `X.End`).
                if (Cur().kind >= Tok::kwAnd && Cur().kind <= Tok::kwXor) m_toks[m_pos].kind = Tok::Ident;
                // The test above relies on the reserved words forming one unbroken range of Tok
                // from kwAnd to kwXor. It changes the token in place, which is what lets
                // ExpectIdent accept it here.
                const Token& name = ExpectIdent();
                auto member = Make<Member>(name);
                member->object = std::move(node);
                member->name = name.text;
                if (Accept(Tok::LParen)) {
                    member->access = TScriptAccess::Call;
                    member->args = ParseList(Tok::RParen);
                } else if (Accept(Tok::LBracket)) {
                    member->access = TScriptAccess::Index;
                    member->args = ParseList(Tok::RBracket);
                }
                // Object and arguments both count towards the height. A long chain `a.b.c` grows
                // in this loop and not by recursion, so this check is what limits it.
                member->depth = std::max(member->object->depth, ListDepth(member->args)) + 1;
                if (member->depth > kMaxExprDepth) Fail(QStringLiteral("Слишком сложное выражение"), at);
                node = std::move(member);
            } else if (Accept(Tok::LBracket)) {
                auto index = Make<Index>(at);
                index->base = std::move(node);
                index->indices = ParseList(Tok::RBracket);
                if (index->indices.empty()) Fail(QStringLiteral("Ожидается индекс"), at);
                index->depth = std::max(index->base->depth, ListDepth(index->indices)) + 1;
                if (index->depth > kMaxExprDepth) Fail(QStringLiteral("Слишком сложное выражение"), at);
                node = std::move(index);
            } else {
                return node;
            }
        }
    }

    // A name and what directly follows it (arguments, indices, members).
    ExprPtr ParseDesignator() {
        // The prefix is taken for a unit only if no local and no name of the scope itself has it,
        // so a variable named like a used unit wins. When no unit matches either, the name is
        // bound normally and the dot is left to ParsePostfix.
        const Token& name = ExpectIdent();
        // Unit.Name: a name of one used unit.
        if (m_scope && Cur().kind == Tok::Dot && !m_locals.contains(name.key) && !m_scope->symbols.contains(name.key)) {
            for (size_t i = 0; i < m_scope->usesKeys.size(); ++i) {
                if (m_scope->usesKeys[i] != name.key) continue;
                Next();
                const Token& inner = ExpectIdent();
                const auto& used = *m_scope->uses[i];
                const auto it = used.symbols.constFind(inner.key);
                if (it == used.symbols.cend() || !it->exported)
                    Fail(QStringLiteral("Неизвестный идентификатор: %1.%2").arg(name.text, inner.text), inner);
                // dep is 0 for the scope itself and i + 1 for uses[i], so the first used unit has
                // number 1. BindName counts in the same way.
                return ParsePostfix(BindSymbol(inner, used, *it, static_cast<int>(i) + 1));
            }
        }
        return ParsePostfix(BindName(name));
    }

    // The order of the steps is the rule for which name hides which: locals, the scope's own
    // names, used units, builtin routines, builtin constants. Variables declared further down are
    // not in symbols yet and are passed over; routines are, thanks to the pre-scan.
    ExprPtr BindName(const Token& name) {
        const auto local = m_locals.constFind(name.key);
        if (local != m_locals.cend()) {
            auto ref = Make<LocalRef>(name);
            ref->slot = local->slot;
            ref->readOnly = local->readOnly;
            return WrapVariable(name, ref);
        }
        if (m_scope) {
            const auto it = m_scope->symbols.constFind(name.key);
            if (it != m_scope->symbols.cend()) return BindSymbol(name, *m_scope, *it, 0);
            // Goes backwards, so when two used units export the same name, the one listed last
            // wins. The form i-- > 0 lets the unsigned counter end at 0 without wrapping.
            for (size_t i = m_scope->uses.size(); i-- > 0;) {
                const auto& used = *m_scope->uses[i];
                const auto u = used.symbols.constFind(name.key);
                if (u != used.symbols.cend() && u->exported) return BindSymbol(name, used, *u, static_cast<int>(i) + 1);
            }
        }
        if (const Builtin* fn = FindBuiltin(name.key)) return BindBuiltin(name, fn);
        Variant constant;
        if (FindBuiltinConstant(name.key, constant)) return WrapVariable(name, MakeLiteral(name, constant));
        // Nothing known has this name, which is not an error here. The node keeps the name, its
        // key and the arguments so that it can be resolved later.
        auto dynamic = Make<DynamicName>(name);
        dynamic->name = name.text;
        dynamic->key = name.key;
        ReadAccess(*dynamic);
        return WrapWith(name, dynamic, dynamic->access, dynamic->args);
    }

    // Reads the parentheses or brackets that directly follow a name and sets the height. Brackets
    // need at least one index, while `()` may be empty. Further members and indices are left to
    // ParsePostfix.
    template <class T>
    void ReadAccess(T& node) {
        if (Accept(Tok::LParen)) {
            node.access = TScriptAccess::Call;
            node.args = ParseList(Tok::RParen);
        } else if (Cur().kind == Tok::LBracket) {
            Next();
            node.access = TScriptAccess::Index;
            node.args = ParseList(Tok::RBracket);
            if (node.args.empty()) Fail(QStringLiteral("Ожидается индекс"));
        }
        node.depth = ListDepth(node.args) + 1;
        if (node.depth > kMaxExprDepth) Fail(QStringLiteral("Слишком сложное выражение"));
    }

    // A variable or constant inside `with`: `Name[...]` may be an indexed property of the object.
    ExprPtr WrapVariable(const Token& name, ExprPtr ref) {
        // Outside `with` the brackets are left to ParsePostfix. Inside, they have to be read here,
        // as the WithName needs the indices as arguments for a possible property, and the outer
        // node needs the same indices for the ordinary variable.
        if (m_withSlots.empty()) return ref;
        if (Cur().kind == Tok::LBracket) {
            const Token& at = Next();
            auto index = Make<Index>(at);
            index->base = ref;
            index->indices = ParseList(Tok::RBracket);
            if (index->indices.empty()) Fail(QStringLiteral("Ожидается индекс"), at);
            index->depth = ListDepth(index->indices) + 2;
            return WrapWith(name, index, TScriptAccess::Index, index->indices);
        }
        return WrapWith(name, ref, TScriptAccess::Read, {});
    }

    // Joins the two meanings a name can have inside `with`: a member of one of the objects, or
    // what it is bound to outside, kept in outer. Outside `with` the node comes back unchanged, so
    // callers can pass their result through here in either case.
    ExprPtr WrapWith(const Token& name, ExprPtr outer, TScriptAccess access, const ExprList& args) {
        if (m_withSlots.empty()) return outer;
        auto node = Make<WithName>(name);
        node->name = name.text;
        node->access = access;
        // Copies the list but not the expressions: the argument nodes are shared between this node
        // and outer.
        node->args = args;
        // Reversed so that the innermost object comes first: `with A, B do` lists the slot of B
        // and then that of A.
        node->withSlots.assign(m_withSlots.rbegin(), m_withSlots.rend());
        // Must be read before outer is moved away in the next line.
        node->depth = outer->depth + 1;
        node->outer = std::move(outer);
        return node;
    }

    ExprPtr BindSymbol(const Token& name, const CompiledUnit& owner, const Symbol& symbol, int dep) {
        if (symbol.kind == SymbolKind::Routine) {
            const Routine* r = owner.routines[static_cast<size_t>(symbol.index)].get();
            auto call = Make<RoutineCall>(name);
            call->routine = r;
            call->dep = dep;
            // A routine name without parentheses is still a call, with no arguments. The access
            // value records how it was written, for the case that the name turns out to be a
            // member of a `with` object.
            TScriptAccess access = TScriptAccess::Read;
            if (Accept(Tok::LParen)) {
                access = TScriptAccess::Call;
                call->args = ParseList(Tok::RParen);
            }
            call->depth = ListDepth(call->args) + 1;
            std::vector<bool> assignable;
            for (const ExprPtr& a : call->args) assignable.push_back(a->IsAssignable());
            // Without a header the parameters are unknown, since the pre-scan records just the
            // name and kind. Such calls wait for CheckRoutines. In a parsed unit each routine has
            // its header, so an expression compiled against it is checked right here.
            if (r->hasHeader) CheckCall(*r, assignable, name);
            else m_pending.push_back({r, std::move(assignable), name.line, name.col});
            return WrapWith(name, call, access, call->args);
        }
        auto ref = Make<GlobalRef>(name);
        ref->dep = dep;
        ref->slot = symbol.index;
        // Constants occupy slots like variables, and this flag is what keeps them apart
        // afterwards.
        ref->readOnly = symbol.kind == SymbolKind::Const;
        return WrapVariable(name, ref);
    }

    ExprPtr BindBuiltin(const Token& name, const Builtin* fn) {
        auto call = Make<BuiltinCall>(name);
        call->fn = fn;
        TScriptAccess access = TScriptAccess::Read;
        if (Accept(Tok::LParen)) {
            access = TScriptAccess::Call;
            call->args = ParseList(Tok::RParen);
        }
        call->depth = ListDepth(call->args) + 1;
        const int n = static_cast<int>(call->args.size());
        // The limits of a builtin are known at once, so unlike script routines nothing is
        // postponed. The loop below can rely on n being within maxArgs.
        if (n < fn->minArgs || n > fn->maxArgs)
            Fail(QStringLiteral("Неверное число параметров при вызове %1").arg(name.text), name);
        // Bit i of varArgs stands for argument i, counted from 0: a mask of 2 demands a variable
        // for the second argument. The message counts from 1.
        for (int i = 0; i < n; ++i)
            if ((fn->varArgs & (1u << i)) && !call->args[static_cast<size_t>(i)]->IsAssignable())
                Fail(QStringLiteral("Параметр %1 подпрограммы %2 требует переменную").arg(i + 1).arg(name.text), name);
        return WrapWith(name, call, access, call->args);
    }

    std::vector<Token> m_toks;
    // Stays below the size of m_toks; see Next.
    size_t m_pos = 0;
    std::shared_ptr<SourceFile> m_file;
    // Not owned. May be null, in which case ParseUses loads nothing.
    UnitLoader* m_loader;
    CompiledUnit* m_unit = nullptr;        // the unit being read (null for an expression)
    const CompiledUnit* m_scope = nullptr; // where names are looked up
    bool m_inInterface = false;

    Routine* m_routine = nullptr;
    // Names visible in the current frame, by lowercase key. Handler variables come and go within a
    // routine.
    QHash<QString, LocalSym> m_locals;
    int m_frameSize = 0;
    // One start value for each slot, parameters included.
    std::vector<Variant> m_frameInit;
    // Slots of the `with` objects around the current position, outermost first. While it is not
    // empty, names are wrapped in WithName.
    std::vector<int> m_withSlots;
    int m_loopDepth = 0;
    int m_handlerDepth = 0;
    int m_nesting = 0;
    // Filled by BindSymbol and worked off once by CheckRoutines.
    std::vector<PendingCall> m_pending;
};

}  // namespace

// The loader is used during this call and the result does not refer to it. unitName serves as the
// key of a plain script; a `unit` header replaces it.
std::shared_ptr<const CompiledUnit> ParseUnit(const QString& source, const QString& unitName,
                                              const QString& fileName, UnitLoader* loader) {
    auto file = std::make_shared<SourceFile>();
    file->unitName = unitName;
    file->fileName = fileName;
    Parser parser(Tokenize(source, unitName), file, loader);
    return parser.ParseUnitSource();
}

// The file has no name, so errors carry an empty unit name. No loader is passed because an
// expression has no `uses`; units already loaded by the scope remain reachable through it.
CompiledExpr ParseExpression(const QString& text, std::shared_ptr<const CompiledUnit> scope) {
    auto file = std::make_shared<SourceFile>();
    Parser parser(Tokenize(text, QString()), file, nullptr);
    return parser.ParseExpressionSource(std::move(scope));
}

}  // namespace script
