// Running the parsed form: every node's Eval and Exec, frames, calls and exceptions.

#include "Builtins.h"
#include "Nodes.h"
#include "Runtime.h"
#include "Values.h"

#include "script/ScriptValues.h"

#include <variant/SysUtils.h>

#include <QScopeGuard>
#include <QVarLengthArray>

#include <pthread.h>

#include <optional>
#include <span>
#include <utility>

namespace script {

// ---- runtime -----------------------------------------------------------------------------------

namespace {

// The lowest stack address a script call may reach on this thread: what is left below it is
// kept for the engine, the host routines and the error path.
std::uintptr_t ThreadStackLimit() {
    // The limit is worked out once per thread and kept. When the thread's attributes can't be read
    // it is 0, so the address test in Runtime::Enter can't trip and the depth counter alone bounds
    // recursion.
    thread_local const std::uintptr_t limit = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t(0);
        void* base = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attr, &base, &size);
        pthread_attr_destroy(&attr);
        // Half the stack is held back, but at most 1 MiB: an 8 MiB stack keeps 1 MiB, a 512 KiB
        // one keeps 256 KiB. The base is the lowest address and the stack grows down towards it,
        // so the reserve is added to the base.
        const size_t reserve = std::min<size_t>(size / 2, 1024 * 1024);
        return reinterpret_cast<std::uintptr_t>(base) + reserve;
    }();
    return limit;
}

// The error class that Fail(text) gives; script handlers match on this name through
// ExceptionInherits.
const QString kEngineError = QStringLiteral("EScriptError");

// Runs code in another frame and unit: the caller's are put back when it ends, also when the code
// raises.
class ContextScope {
public:
    // std::exchange installs the new pointer and returns the old one in a single step, so the
    // saved pair is the caller's. Nothing is owned here: the frame and the unit state must outlive
    // the scope.
    ContextScope(Runtime& rt, Variant* locals, UnitState* unit)
        : m_rt(rt), m_locals(std::exchange(rt.locals, locals)), m_unit(std::exchange(rt.unit, unit)) {}
    ~ContextScope() {
        m_rt.locals = m_locals;
        m_rt.unit = m_unit;
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    Runtime& m_rt;
    Variant* m_locals;
    UnitState* m_unit;
};

}  // namespace

// The stack limit is taken from the thread that constructs the runtime. Scripts have to run on
// that same thread, or Enter compares addresses of one stack with the bounds of another.
Runtime::Runtime(TScriptHost& host, const QHash<QString, Variant>& objects, const UserVarIdHook& userVarId,
                 const UserVarHook& userVar, int maxDepth)
    : host(host),
      objects(objects),
      userVarId(userVarId),
      userVar(userVar),
      maxDepth(maxDepth),
      m_stackLimit(ThreadStackLimit()) {}

// Builds the error without throwing it, placed at the node last written to `pos`. Without a node
// the place is an empty unit name at 0:0; a node without a file still gives its line and column.
// This is why the nodes set `pos` right before a step that may fail.
EScriptError Runtime::Error(EScriptError::TKind kind, const QString& text, const QString& errorClass) const {
    if (!pos) return EScriptError(kind, text, errorClass, QString(), 0, 0);
    return EScriptError(kind, text, errorClass, pos->file ? pos->file->unitName : QString(), pos->line, pos->col);
}

void Runtime::Fail(const QString& text) const { throw Error(EScriptError::TKind::Runtime, text, kEngineError); }

void Runtime::Fail(const QString& text, const QString& errorClass) const {
    throw Error(EScriptError::TKind::Runtime, text, errorClass);
}

// Turns whatever a node caught into the one error type scripts handle. An error that already has a
// place keeps it, so passing through several try statements does not move it outwards; a foreign
// exception is placed at `pos` and keeps its class name for the handlers to match.
EScriptError Runtime::Convert(const Exception& error) const {
    if (auto* scriptError = dynamic_cast<const EScriptError*>(&error)) {
        // An error of the engine raised outside a script (a host routine's call) gets the place
        // of the call.
        if (scriptError->Line() > 0 || !scriptError->UnitName().isEmpty() || !pos) return *scriptError;
        return Error(scriptError->Kind(), scriptError->ErrorText(), scriptError->ErrorClass());
    }
    return Error(EScriptError::TKind::Runtime, error.Message(), error.ClassName());
}

// Both tests come before the count is raised, so a refused call leaves `depth` as it was and needs
// no Leave. With maxDepth 3, calls entered at depth 0, 1 and 2 pass and one at depth 3 fails.
void Runtime::Enter() {
    // The address of this C++ frame stands for how deep the native stack is. It catches scripts
    // whose calls go through deeply nested expressions and use up the stack before the depth count
    // does.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (depth >= maxDepth || here < m_stackLimit) Fail(QStringLiteral("Переполнение стека"));
    ++depth;
}

// Expects the arguments already in the first slots of `frame`, which must have room for the slots
// of slotInit after them. The remaining slots get their starting values, then the constants are
// computed, then the body runs. Var parameters are left in the frame for the caller to read back.
Variant Invoke(Runtime& rt, const Routine& routine, UnitState& state, Variant* frame) {
    rt.Enter();
    // Set up after Enter has succeeded, so that Leave pairs with a count that was really raised,
    // also when the body throws.
    const auto leave = qScopeGuard([&rt] { rt.Leave(); });
    const size_t first = routine.params.size();
    for (size_t i = 0; i < routine.slotInit.size(); ++i) frame[first + i] = routine.slotInit[i];
    // From here on expressions see the routine's own frame and unit; the arguments had to be
    // evaluated before this, in the caller's.
    const ContextScope context(rt, frame, &state);
    // These need evaluation on each call, in listed order and in the new frame, so one can read
    // the parameters and the slots filled before it.
    for (const auto& [slot, expr] : routine.constInits) frame[slot] = expr->Eval(rt);
    // The returned flow is dropped: an Exit that reached the top of the body has done its work by
    // ending it.
    routine.body->Exec(rt);
    // The frame ends with the call: its result is taken, not copied.
    return routine.resultSlot >= 0 ? std::move(frame[routine.resultSlot]) : Variant();
}

// Runs a block in a frame of its own that lasts as long as the block. It does not go through
// Enter, so it takes no part in the depth count; the flow the block ends with is dropped.
void RunBlock(Runtime& rt, const Stmt& block, int frameSize, UnitState& state) {
    Frame frame(frameSize);
    const ContextScope context(rt, frame.data(), &state);
    block.Exec(rt);
}

// The plain starting values are copied first, which gives the list its full size, and the computed
// ones are then stored over them by index. Each expression can read the globals set before it.
// There is no frame at this point, so none of them may refer to a local slot.
void InitGlobals(Runtime& rt, UnitState& state) {
    state.globals = state.unit->globalInit;
    const ContextScope context(rt, nullptr, &state);
    for (const auto& [slot, expr] : state.unit->globalInits) state.globals[static_cast<size_t>(slot)] = expr->Eval(rt);
}

// ---- objects, members, indices -----------------------------------------------------------------

namespace {

// Copies back what the host wrote into its argument list. An argument that can't be assigned, such
// as a literal, is skipped without an error. `exprs` must be the list the arguments were evaluated
// from, since the two are matched by position. Storing evaluates the target's own parts again, for
// example the index of an element.
void WriteBack(Runtime& rt, const ExprList& exprs, const TScriptArgs& args) {
    if (!args.AnyWritten()) return;
    for (int i = 0; i < args.Count(); ++i)
        if (args.Written(i) && exprs[static_cast<size_t>(i)]->IsAssignable())
            exprs[static_cast<size_t>(i)]->Store(rt, args[i]);
}

// The arguments of a call into the host, evaluated in order. Their list is one a finished call
// left in the runtime, and goes back there after this call: calling the host does not allocate.
class EvalArgs {
public:
    // The spare list is taken before any argument is evaluated, so a host call nested in an
    // argument finds it gone from the pool and uses another. If an argument raises, the destructor
    // does not run and the list is freed instead of going back.
    EvalArgs(Runtime& rt, const ExprList& exprs) : m_rt(rt), m_args(Spare(rt)) {
        for (const ExprPtr& e : exprs) m_args.Append(e->Eval(rt));
    }
    ~EvalArgs() {
        // A list without storage is not worth keeping, and a full pool lets this one go. Clearing
        // destroys the values but keeps the capacity, which is what the next call reuses.
        std::vector<Variant> values = m_args.TakeValues();
        if (values.capacity() == 0 || m_rt.spareArgs.size() >= kSpareLists) return;
        values.clear();
        m_rt.spareArgs.push_back(std::move(values));
    }
    EvalArgs(const EvalArgs&) = delete;
    EvalArgs& operator=(const EvalArgs&) = delete;
    operator TScriptArgs&() noexcept { return m_args; }
    operator const TScriptArgs&() const noexcept { return m_args; }

private:
    static std::vector<Variant> Spare(Runtime& rt) {
        if (rt.spareArgs.empty()) return {};
        // The list is moved out and its entry removed, so no two calls in progress share one.
        std::vector<Variant> values = std::move(rt.spareArgs.back());
        rt.spareArgs.pop_back();
        return values;
    }

    static constexpr size_t kSpareLists = 16;  // as many as calls nest, within reason
    Runtime& m_rt;
    TScriptArgs m_args;
};

// Several indices at once, as in a[1, 2], are passed to the array as one list of ints.
std::vector<int> IndexList(const TScriptArgs& args) {
    std::vector<int> indices;
    indices.reserve(static_cast<size_t>(args.Count()));
    for (const Variant& v : args.Values()) indices.push_back(v.ToInt());
    return indices;
}

// Reads value[args]. A destroyed object is refused first; then come arrays with one or more
// indices, objects through their default property (asked of the host under an empty name), and
// strings with a single index. Anything else, nil included, ends in the last error.
Variant IndexValue(Runtime& rt, const Variant& value, TScriptArgs& args) {
    if (ScriptObjectDestroyed(value)) rt.Fail(QStringLiteral("Объект уже уничтожен"));
    if (value.IsArray()) {
        if (args.Count() == 1) return value.GetElement(args[0].ToInt());
        return value.GetElement(IndexList(args));
    }
    if (IsReference(value) && !IsNilValue(value)) {
        Variant result;
        if (rt.host.GetMember(value, QString(), TScriptAccess::Index, args, result)) return result;
        rt.Fail(QStringLiteral("У объекта нет свойства по умолчанию"));
    }
    if (value.IsString() && args.Count() == 1) {
        const QString text = value.ToString();
        // String positions count from 1: in 'abc' index 1 gives 'a' and 3 gives 'c', while 0 and 4
        // fail. The index is taken as 64 bits so that a large one is compared with the length as
        // it is.
        const qint64 i = args[0].ToInt64();
        if (i < 1 || i > text.size()) rt.Fail(QStringLiteral("Индекс %1 вне границ строки").arg(i));
        return Variant(QString(text.at(i - 1)));
    }
    rt.Fail(QStringLiteral("Значение не является массивом"));
}

// The counterpart of IndexValue for writing. Arrays and strings are changed in `target` itself, so
// a caller that passed a copy has to store it back; an object is changed through the host and
// `target` stays as it is.
void SetIndexed(Runtime& rt, Variant& target, const TScriptArgs& args, const Variant& value) {
    if (ScriptObjectDestroyed(target)) rt.Fail(QStringLiteral("Объект уже уничтожен"));
    if (target.IsArray()) {
        if (args.Count() == 1) target.SetElement(args[0].ToInt(), value);
        else target.SetElement(IndexList(args), value);
        return;
    }
    if (IsReference(target) && !IsNilValue(target)) {
        if (rt.host.SetMember(target, QString(), args, value)) return;
        rt.Fail(QStringLiteral("У объекта нет свойства по умолчанию"));
    }
    if (target.IsString() && args.Count() == 1) {
        QString text = target.ToString();
        const qint64 i = args[0].ToInt64();
        if (i < 1 || i > text.size()) rt.Fail(QStringLiteral("Индекс %1 вне границ строки").arg(i));
        const QString c = value.ToString();
        // Replacing a character keeps the length of the string, so an empty or longer value is
        // refused.
        if (c.size() != 1) rt.Fail(QStringLiteral("Ожидается один символ"));
        text[i - 1] = c.at(0);
        // The changed text is a separate QString and takes effect once it is put back into the
        // target.
        target = Variant(text);
        return;
    }
    rt.Fail(QStringLiteral("Значение не является массивом"));
}

// Tells a destroyed object from a plain nil in the message. Both reach this point as nil values,
// so the check for destruction has to come first.
[[noreturn]] void FailNil(Runtime& rt, const Variant& object, const QString& name) {
    if (ScriptObjectDestroyed(object)) rt.Fail(QStringLiteral("Объект уже уничтожен: %1").arg(name));
    rt.Fail(QStringLiteral("Обращение к несуществующему объекту (nil): %1").arg(name));
}

// Used by WithName to decide which object a name belongs to. Exception objects are answered here,
// with the two names GetMemberValue can read; nil and plain values have no members, so the search
// moves on instead of failing.
bool HasMemberOf(Runtime& rt, const Variant& object, const QString& name) {
    if (AsExceptionObject(object))
        return name.compare(QLatin1String("Message"), Qt::CaseInsensitive) == 0 ||
               name.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0;
    if (!IsReference(object) || IsNilValue(object)) return false;
    return rt.host.HasMember(object, name);
}

bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Exception objects and exception classes are served by the engine, nil fails, and the rest goes
// to the host. A known exception object with an unknown name, or the wrong number of arguments,
// drops through to the error at the end. `args` is not const because the host may write to it,
// which WriteBack then picks up.
Variant GetMemberValue(Runtime& rt, const Variant& object, const QString& name, TScriptAccess access,
                       TScriptArgs& args) {
    if (auto e = AsExceptionObject(object)) {
        if (Is(name, "Message") && args.Count() == 0) return Variant(e->message);
        if (Is(name, "ClassName") && args.Count() == 0) return Variant(e->className);
    } else if (auto c = AsExceptionClass(object)) {
        if (Is(name, "Create") && args.Count() == 1) return MakeExceptionObject(c->name, args[0].ToString());
        if (Is(name, "CreateFmt") && args.Count() == 2) {
            // The second argument may be a list of values or a single value; a single one is
            // wrapped in a list of one, so both forms reach Format alike.
            const Variant& list = args[1];
            return MakeExceptionObject(c->name, Format(args[0].ToString(), list.IsArray() ? list.ToVector()
                                                                                           : std::vector<Variant>{list}));
        }
        if (Is(name, "ClassName") && args.Count() == 0) return Variant(c->name);
    } else if (IsNilValue(object)) {
        FailNil(rt, object, name);
    } else {
        Variant result;
        if (rt.host.GetMember(object, name, access, args, result)) return result;
        // The host knows no indexed member of this name, but may have a plain one whose value can
        // be indexed. Then Obj.Items[2] reads Items with an empty argument list and takes element
        // 2 of the result.
        if (access == TScriptAccess::Index) {
            TScriptArgs none;
            if (rt.host.GetMember(object, name, TScriptAccess::Read, none, result)) return IndexValue(rt, result, args);
        }
    }
    rt.Fail(QStringLiteral("Неизвестный метод или свойство: %1").arg(name));
}

// Sets a member, with `args` holding the indices if there are any. On an exception object Message
// can be changed and any other name fails.
void SetMemberValue(Runtime& rt, const Variant& object, const QString& name, TScriptAccess access,
                    const TScriptArgs& args, const Variant& value) {
    if (auto e = AsExceptionObject(object)) {
        if (Is(name, "Message") && args.Count() == 0) {
            e->message = value.ToString();
            return;
        }
    } else if (IsNilValue(object)) {
        FailNil(rt, object, name);
    } else {
        if (rt.host.SetMember(object, name, args, value)) return;
        // When the host does not take the indexed form, the member is read whole, one element is
        // changed in that copy, and the whole value is set again. Without the last step the change
        // would stay in `current` and be lost.
        if (access == TScriptAccess::Index) {
            TScriptArgs none;
            Variant current;
            if (rt.host.GetMember(object, name, TScriptAccess::Read, none, current)) {
                SetIndexed(rt, current, args, value);
                if (rt.host.SetMember(object, name, none, current)) return;
            }
        }
    }
    rt.Fail(QStringLiteral("Свойство %1 нельзя изменить").arg(name));
}

// A name the script does not declare.
bool LookupName(Runtime& rt, const QString& name, const QString& key, TScriptAccess access, TScriptArgs& args,
                Variant& result) {
    // Names are tried in a fixed order: the objects given to the runtime, the host, the user
    // variables, and last a host value that is then indexed. The first match wins, so an object
    // hides a host name. `objects` is searched by `key`, the others by `name`; false means not
    // found and leaves the error to the caller.
    const auto object = rt.objects.constFind(key);
    if (object != rt.objects.cend()) {
        if (access == TScriptAccess::Read) {
            result = *object;
            return true;
        }
        if (access == TScriptAccess::Index) {
            result = IndexValue(rt, *object, args);
            return true;
        }
        // An object was found but is being used in some way other than reading or indexing. The
        // search ends here and the host is not asked about the same name.
        return false;
    }
    if (rt.host.GetName(name, access, args, result)) return true;
    if (access == TScriptAccess::Read && rt.userVarId) {
        // The hook reports a known variable by setting a non-negative id; -1 left in place means
        // unknown. With an id but no value hook the name counts as found and reads as an empty
        // value.
        int id = -1;
        rt.userVarId(name, id);
        if (id >= 0) {
            result = Variant();
            if (rt.userVar) rt.userVar(id, result);
            return true;
        }
    }
    // The name may stand for an array, a string or an object the host gives as a whole; it is read
    // without arguments and indexed here.
    if (access == TScriptAccess::Index) {
        TScriptArgs none;
        Variant value;
        if (rt.host.GetName(name, TScriptAccess::Read, none, value)) {
            result = IndexValue(rt, value, args);
            return true;
        }
    }
    return false;
}

// The value of a plain variable or a literal, read in place; null for anything that computes.
[[gnu::always_inline]] inline const Variant* Peek(const Expr& e, Runtime& rt) {
    // The casts rely on `place` telling the true type of the node. The pointer leads to the live
    // slot, not to a snapshot: script code that runs between peeking and reading can change what
    // is found there.
    switch (e.place) {
    case Expr::Place::Local:
        return &rt.locals[static_cast<const LocalRef&>(e).slot];
    case Expr::Place::Literal:
        return &static_cast<const Literal&>(e).value;
    case Expr::Place::Global: {
        const auto& g = static_cast<const GlobalRef&>(e);
        // Globals are reached through the running unit's table of dependencies, so `dep` has
        // meaning while rt.unit is the unit the node belongs to.
        return &rt.unit->deps[static_cast<size_t>(g.dep)]->globals[static_cast<size_t>(g.slot)];
    }
    default:
        return nullptr;
    }
}

// An element of a value that is not an array variable: strings, default properties, errors.
[[gnu::noinline]] Variant ElementOf(Runtime& rt, const Variant& value, const Variant& index) {
    // IndexValue takes an argument list, so the single index is wrapped in one.
    TScriptArgs values(std::vector<Variant>{index});
    return IndexValue(rt, value, values);
}

// An element of an array value: one of an array of variants is copied from where it stands,
// without the general path's look-ups; other arrays and indices outside the bounds take that path
// (and its errors).
[[gnu::always_inline]] inline Variant ElementValue(const Variant& array, int index) {
    if (const Variant* element = array.VariantElement(index)) return *element;
    return array.GetElement(index);
}

// `value` should not be an element of the same array: the callers pass a literal or a value they
// hold themselves. A null pointer sends the store to SetElement, as ElementValue does for reading.
[[gnu::always_inline]] inline void StoreElement(Variant& array, int index, const Variant& value) {
    if (Variant* element = array.MutableVariantElement(index)) *element = value;
    else array.SetElement(index, value);
}

[[noreturn]] void FailUnknown(Runtime& rt, const QString& name) {
    rt.Fail(QStringLiteral("Неизвестный идентификатор: %1").arg(name));
}

}  // namespace

// ---- expressions -------------------------------------------------------------------------------

bool Expr::Test(Runtime& rt) const {
    // Evaluation leaves `pos` on some inner node, so it is set afterwards; a value that can't be
    // read as a Boolean is then reported at this condition.
    const Variant v = Eval(rt);
    rt.pos = this;
    return v.ToBool();
}

// The default for nodes that are not variables, elements or members; those that can be assigned
// override it.
void Expr::Store(Runtime& rt, Variant) const {
    rt.pos = this;
    rt.Fail(QStringLiteral("Левой части нельзя присвоить значение"));
}

Variant LocalRef::Eval(Runtime& rt) const { return rt.locals[slot]; }
// Tests the variable where it stands, without the copy that Eval would make.
bool LocalRef::Test(Runtime& rt) const {
    rt.pos = this;
    return rt.locals[slot].ToBool();
}
void LocalRef::Store(Runtime& rt, Variant value) const { rt.locals[slot] = std::move(value); }
// Null for a read-only variable, so its value can't be changed through a pointer; Index::Assign
// then goes on to its path through a copy.
Variant* LocalRef::Slot(Runtime& rt) const { return readOnly ? nullptr : &rt.locals[slot]; }

Variant GlobalRef::Eval(Runtime& rt) const { return rt.unit->deps[static_cast<size_t>(dep)]->globals[static_cast<size_t>(slot)]; }
void GlobalRef::Store(Runtime& rt, Variant value) const {
    rt.unit->deps[static_cast<size_t>(dep)]->globals[static_cast<size_t>(slot)] = std::move(value);
}
Variant* GlobalRef::Slot(Runtime& rt) const {
    return readOnly ? nullptr : &rt.unit->deps[static_cast<size_t>(dep)]->globals[static_cast<size_t>(slot)];
}

// Arguments are evaluated left to right in the caller's frame and placed in the first slots of the
// new one. Var parameters work by copying in and out: during the call the caller's variable keeps
// its old value, and it is stored after a normal return. If the routine raises, nothing is stored
// back.
Variant RoutineCall::Eval(Runtime& rt) const {
    const Routine& r = *routine;
    Frame frame(r.frameSize);
    const size_t n = args.size();
    for (size_t i = 0; i < n; ++i) frame[static_cast<int>(i)] = args[i]->Eval(rt);
    // Set after the arguments, which move it, so that a stack overflow reported by Invoke points
    // at this call.
    rt.pos = this;
    Variant result = Invoke(rt, r, *rt.unit->deps[static_cast<size_t>(dep)], frame.data());
    // Runs after Invoke has restored the caller's frame and unit, which the targets need. They are
    // stored in order, so when one variable is passed to two var parameters the later one wins.
    for (size_t i = 0; i < n; ++i)
        if (r.params[i].mode == ParamMode::Var) args[i]->Store(rt, frame[static_cast<int>(i)]);
    return result;
}

// A built-in runs in the caller's context, with no change of frame and no depth count. It may
// overwrite its arguments in `values`.
Variant BuiltinCall::Eval(Runtime& rt) const {
    const int n = static_cast<int>(args.size());
    Frame values(n);
    for (int i = 0; i < n; ++i) values[i] = args[static_cast<size_t>(i)]->Eval(rt);
    rt.pos = this;
    Variant result = fn->fn(rt, values.data(), n);
    // Bit i of the mask marks argument i as a var argument. A mask of 5 (binary 101) stores
    // arguments 0 and 2 back and leaves 1 alone.
    if (fn->varArgs)
        for (int i = 0; i < n; ++i)
            if (fn->varArgs & (1u << i)) args[static_cast<size_t>(i)]->Store(rt, values[i]);
    return result;
}

// Looks the name up at each evaluation, since the script has no declaration to bind it to. The
// result is held while written arguments are stored back, because a store can itself evaluate
// script code.
Variant DynamicName::Eval(Runtime& rt) const {
    EvalArgs values(rt, args);
    rt.pos = this;
    Variant result;
    if (!LookupName(rt, name, key, access, values, result)) FailUnknown(rt, name);
    WriteBack(rt, args, values);
    return result;
}

void DynamicName::Store(Runtime& rt, Variant value) const {
    // Element assignment to an undeclared name: the whole value is read, the element is changed in
    // that copy, and the whole is set again.
    if (access == TScriptAccess::Index) {
        const EvalArgs indices(rt, args);
        rt.pos = this;
        TScriptArgs none;
        Variant current;
        if (!LookupName(rt, name, key, TScriptAccess::Read, none, current)) FailUnknown(rt, name);
        SetIndexed(rt, current, indices, value);
        // An object has already been changed through the host by SetIndexed, so the name itself is
        // not assigned. Arrays and strings were changed in a copy and must be written back.
        if (IsReference(current)) return;
        if (!rt.host.SetName(name, current)) rt.Fail(QStringLiteral("%1 нельзя изменить").arg(name));
        return;
    }
    rt.pos = this;
    if (!rt.host.SetName(name, value)) FailUnknown(rt, name);
}

// Tries the objects of the surrounding with statements in the order of withSlots, which With::Exec
// has filled, and uses the first that has the name. Arguments are evaluated after the object is
// chosen, so they are evaluated once and not for each candidate. If no object matches, `outer`
// gives the name its meaning outside the with.
Variant WithName::Eval(Runtime& rt) const {
    for (int slot : withSlots) {
        // A copy, so the chosen object stays the same even if evaluating the arguments changes the
        // slot.
        const Variant object = rt.locals[slot];
        rt.pos = this;
        if (!HasMemberOf(rt, object, name)) continue;
        EvalArgs values(rt, args);
        rt.pos = this;
        Variant result = GetMemberValue(rt, object, name, access, values);
        WriteBack(rt, args, values);
        return result;
    }
    return outer->Eval(rt);
}

// Searches in the same order as Eval, so that reading and assigning a name reach the same object.
void WithName::Store(Runtime& rt, Variant value) const {
    for (int slot : withSlots) {
        const Variant object = rt.locals[slot];
        rt.pos = this;
        if (!HasMemberOf(rt, object, name)) continue;
        const EvalArgs indices(rt, args);
        rt.pos = this;
        return SetMemberValue(rt, object, name, access, indices, value);
    }
    outer->Store(rt, value);
}

// The object is evaluated before the arguments, and `pos` is set after both so that a failed
// access is reported at this member.
Variant Member::Eval(Runtime& rt) const {
    const Variant target = object->Eval(rt);
    EvalArgs values(rt, args);
    rt.pos = this;
    Variant result = GetMemberValue(rt, target, name, access, values);
    WriteBack(rt, args, values);
    return result;
}

// The new value was computed before this call, so in an assignment the right side runs before the
// object and the indices on the left.
void Member::Store(Runtime& rt, Variant value) const {
    const Variant target = object->Eval(rt);
    const EvalArgs values(rt, args);
    rt.pos = this;
    SetMemberValue(rt, target, name, access, values, value);
}

Variant Index::Eval(Runtime& rt) const {
    // An element of an array variable is read in place: neither the array nor the index is
    // copied into a list, nor the index copied at all when it is a variable or a literal.
    if (indices.size() == 1) {
        if (const Variant* slot = Peek(*base, rt)) {
            if (const Variant* index = Peek(*indices[0], rt)) {
                rt.pos = this;
                if (slot->IsArray()) return ElementValue(*slot, index->ToInt());
                return ElementOf(rt, *slot, *index);
            }
            // `slot` points at the variable itself. If computing the index changes the array, the
            // element is read from the array as changed.
            const Variant index = indices[0]->Eval(rt);
            rt.pos = this;
            if (slot->IsArray()) return ElementValue(*slot, index.ToInt());
            return ElementOf(rt, *slot, index);
        }
    }
    // The general path, for several indices or for a base that has to be computed, such as a call
    // or a member.
    const Variant value = base->Eval(rt);
    EvalArgs values(rt, indices);
    rt.pos = this;
    return IndexValue(rt, value, values);
}

void Index::Store(Runtime& rt, Variant value) const { Assign(rt, value); }

// Takes the value by reference so that a literal can be stored without a copy. It first tries one
// index on a variable, then any indices on a base that gives a slot, and last a base that has to
// be read, changed and stored back.
void Index::Assign(Runtime& rt, const Variant& value) const {
    if (indices.size() == 1) {
        // For a local the qualified name calls LocalRef's own Slot directly, without virtual
        // dispatch. A null slot leads on to the general path below.
        if (Variant* slot = base->place == Place::Local ? static_cast<const LocalRef&>(*base).LocalRef::Slot(rt)
                                                        : base->Slot(rt)) {
            if (const Variant* index = Peek(*indices[0], rt)) {
                rt.pos = this;
                if (slot->IsArray()) return StoreElement(*slot, index->ToInt(), value);
                // Not an array: a string is changed in the variable's slot, an object through the
                // host, and anything else fails in SetIndexed.
                return SetIndexed(rt, *slot, TScriptArgs(std::vector<Variant>{*index}), value);
            }
            const Variant index = indices[0]->Eval(rt);
            rt.pos = this;
            if (slot->IsArray()) return StoreElement(*slot, index.ToInt(), value);
            return SetIndexed(rt, *slot, TScriptArgs(std::vector<Variant>{index}), value);
        }
    }
    const EvalArgs values(rt, indices);
    if (Variant* slot = base->Slot(rt)) {
        rt.pos = this;
        return SetIndexed(rt, *slot, values, value);
    }
    // The base has no slot, so its value is read into a copy. For a[1][2] := x where a[1] gives
    // none, a[1] is read, its element 2 is set, and the result is stored into a[1], which
    // evaluates the base's own index a second time.
    Variant current = base->Eval(rt);
    rt.pos = this;
    // An object is shared, not copied: the change has reached it through the host and the base
    // need not be assigned.
    if (IsReference(current)) return SetIndexed(rt, current, values, value);
    SetIndexed(rt, current, values, value);
    base->Store(rt, current);
}

Variant Unary::Eval(Runtime& rt) const {
    const Variant v = operand->Eval(rt);
    // Set after the operand, so that a type the operator can't take is reported at the operator.
    rt.pos = this;
    switch (op) {
    case UnOp::Neg: return -v;
    case UnOp::Plus: return v;
    case UnOp::Not: return VarNot(v);
    }
    return v;
}

namespace {

bool IntegerType(TVarType t) { return t == varInteger || t == varInt64; }

// An integer result of the operators: Int64 once an operand was Int64, else the smallest type.
[[gnu::always_inline]] inline Variant IntegerNumber(qint64 value, bool wide) {
    return wide ? Variant(static_cast<long long>(value)) : IntValue(value);
}

// The general form of the operators, for all kinds of values and for the cases Compute gives up
// on. Two arrays are treated as sets, where +, - and * mean union, difference and intersection;
// with one array and one other value the ordinary operators decide.
[[gnu::noinline]] Variant Apply(BinOp op, const Variant& a, const Variant& b) {
    const bool sets = a.IsArray() && b.IsArray();
    switch (op) {
    case BinOp::Add: return sets ? SetUnion(a, b) : a + b;
    case BinOp::Sub: return sets ? SetDifference(a, b) : a - b;
    case BinOp::Mul: return sets ? SetIntersection(a, b) : a * b;
    case BinOp::Div: return a / b;
    case BinOp::IntDiv: return VarIntDiv(a, b);
    case BinOp::Mod: return VarMod(a, b);
    case BinOp::Shl: return VarShl(a, b);
    case BinOp::Shr: return VarShr(a, b);
    case BinOp::Xor: return VarXor(a, b);
    case BinOp::Eq:
    case BinOp::Ne: {
        bool equal;
        // Sets are equal when each includes the other. If either operand is a reference, identity
        // is compared, not content.
        if (sets) equal = SetIncludes(a, b) && SetIncludes(b, a);
        else if (IsReference(a) || IsReference(b)) equal = SameReference(a, b);
        else equal = a == b;
        return Variant(op == BinOp::Eq ? equal : !equal);
    }
    case BinOp::Le:
        // a <= b asks whether a is a subset of b, hence the swapped operands; >= is the same
        // question the other way round. < and > have no set form here.
        if (sets) return Variant(SetIncludes(b, a));
        return Variant(a <= b);
    case BinOp::Ge:
        if (sets) return Variant(SetIncludes(a, b));
        return Variant(a >= b);
    case BinOp::Lt: return Variant(a < b);
    case BinOp::Gt: return Variant(a > b);
    }
    return Variant();
}

// Depends on the order of the enum: the comparisons have to stand from Eq to the end. An
// arithmetic operator added after Eq would be taken for a comparison, and Decide would treat it as
// >=.
constexpr bool IsComparison(BinOp op) {
    return op >= BinOp::Eq;
}

// Both operands Integer or Int64: the result the platform's operators give, without going
// through them (the tests hold the two to the same answers). The operators keep a 64-bit type
// once an operand has it; an overflow, a division by zero and the like take the general path.
// Every return hands back a new value, so none of them copies or moves a variant.
template <BinOp kOp> [[gnu::always_inline]] inline Variant Compute(const Variant& a, const Variant& b) {
    // Integer operands need no overflow checks in 64 bits: even -2147483648 * -2147483648 is 2 to
    // the power 62. IntValue then picks the type of the result. Comparisons leave this switch by
    // the default and are handled below.
    if (a.VarType() == varInteger && b.VarType() == varInteger) {
        // Two Integer operands: sums, differences, products and quotients fit in 64 bits.
        const qint64 x = a.ToInt64();
        const qint64 y = b.ToInt64();
        switch (kOp) {
        case BinOp::Add:
            return IntValue(x + y);
        case BinOp::Sub:
            return IntValue(x - y);
        case BinOp::Mul:
            return IntValue(x * y);
        case BinOp::IntDiv:
            // A zero divisor leaves the switch, meets the same test in the second one and ends in
            // Apply, which deals with it as the platform does. Mod goes the same way.
            if (y != 0) return IntValue(x / y);
            break;
        case BinOp::Mod:
            if (y != 0) return IntValue(x % y);
            break;
        default:
            break;
        }
    }
    if (!IntegerType(a.VarType()) || !IntegerType(b.VarType())) return Apply(kOp, a, b);
    const bool wide = a.VarType() == varInt64 || b.VarType() == varInt64;
    const qint64 x = a.ToInt64();
    const qint64 y = b.ToInt64();
    qint64 r = 0;
    switch (kOp) {
    case BinOp::Add:
        // On overflow `r` is not used: the break leads to Apply with the original operands, as for
        // the largest Int64 plus 1.
        if (__builtin_add_overflow(x, y, &r)) break;
        return IntegerNumber(r, wide);
    case BinOp::Sub:
        if (__builtin_sub_overflow(x, y, &r)) break;
        return IntegerNumber(r, wide);
    case BinOp::Mul:
        if (__builtin_mul_overflow(x, y, &r)) break;
        return IntegerNumber(r, wide);
    case BinOp::IntDiv:
        // The smallest Int64 divided by -1 would be 2 to the power 63, one more than Int64 holds,
        // and the C++ division is undefined there.
        if (y == 0 || (y == -1 && x == INT64_MIN)) break;
        return IntegerNumber(x / y, wide);
    case BinOp::Mod:
        if (y == 0) break;
        // The remainder by -1 is 0 for any x. It is given directly because x % -1 with the
        // smallest Int64 is undefined in C++.
        return IntegerNumber(y == -1 ? 0 : x % y, wide);
    case BinOp::Eq:
        return Variant(x == y);
    case BinOp::Ne:
        return Variant(x != y);
    case BinOp::Lt:
        return Variant(x < y);
    case BinOp::Le:
        return Variant(x <= y);
    case BinOp::Gt:
        return Variant(x > y);
    case BinOp::Ge:
        return Variant(x >= y);
    // Div, the shifts and Xor have no integer shortcut and go to Apply.
    default:
        break;
    }
    return Apply(kOp, a, b);
}

// A comparison as a condition: Integer and Int64 operands are compared without making a value.
template <BinOp kOp> [[gnu::always_inline]] inline bool Decide(const Variant& a, const Variant& b) {
    // Must be used with comparisons alone: the last case of the switch below takes any other
    // operator for >=. Operands of other kinds are compared by Apply and the result is read as a
    // Boolean.
    if (!IntegerType(a.VarType()) || !IntegerType(b.VarType())) return Apply(kOp, a, b).ToBool();
    const qint64 x = a.ToInt64();
    const qint64 y = b.ToInt64();
    switch (kOp) {
    case BinOp::Eq:
        return x == y;
    case BinOp::Ne:
        return x != y;
    case BinOp::Lt:
        return x < y;
    case BinOp::Le:
        return x <= y;
    case BinOp::Gt:
        return x > y;
    default:
        return x >= y;
    }
}

// Hands the operands of a binary node to `f`, evaluated left to right. Plain variables and
// literals are read in place; a left one is read after the right operand only when that one
// cannot change it.
template <class F> [[gnu::always_inline]] inline auto WithOperands(const Binary& n, Runtime& rt, F&& f) {
    // With the right operand in place, the left can be computed first and the right read
    // afterwards, which is still left to right. `pos` is set once both operands are ready, since
    // evaluating them moves it.
    if (const Variant* b = Peek(*n.right, rt)) {
        if (const Variant* a = Peek(*n.left, rt)) {
            rt.pos = &n;
            return f(*a, *b);
        }
        const Variant a = n.left->Eval(rt);
        rt.pos = &n;
        return f(a, *b);
    }
    // The flag promises that Peek finds the left operand, so the pointer is used unchecked.
    // Setting it for a left operand that has to be computed would dereference null.
    if (n.leftInPlace) {
        const Variant b = n.right->Eval(rt);
        rt.pos = &n;
        return f(*Peek(*n.left, rt), b);
    }
    // Here the left value is copied before the right operand runs. In x + F() where F changes x,
    // the sum uses x as it was.
    const Variant a = n.left->Eval(rt);
    const Variant b = n.right->Eval(rt);
    rt.pos = &n;
    return f(a, b);
}

// Where the operands stand, known when the node is made: two local variables, or a local
// variable and a literal, are read without asking the operand nodes.
enum class Operands : unsigned char { Any, Locals, LocalAndLiteral };

// One class per operator and operand layout. The operator is a template argument, so the switches
// in Compute and Decide are settled at compile time, and `op` is set to the same value for code
// that looks at the node.
template <BinOp kOp, Operands kOperands> struct BinaryOf final : Binary {
    BinaryOf() { op = kOp; }
    [[gnu::flatten]] Variant Eval(Runtime& rt) const override {
        if constexpr (kOperands == Operands::Any) {
            return WithOperands(*this, rt, [](const Variant& a, const Variant& b) __attribute__((always_inline)) { return Compute<kOp>(a, b); });
        } else {
            rt.pos = this;
            return Compute<kOp>(LeftOperand(rt), RightOperand(rt));
        }
    }
    [[gnu::flatten]] bool Test(Runtime& rt) const override {
        // Arithmetic used as a condition goes the ordinary way: evaluate, then convert to Boolean.
        if constexpr (!IsComparison(kOp)) {
            return Expr::Test(rt);
        } else if constexpr (kOperands == Operands::Any) {
            return WithOperands(*this, rt,
                                [](const Variant& a, const Variant& b) __attribute__((always_inline)) { return Decide<kOp>(a, b); });
        } else {
            rt.pos = this;
            return Decide<kOp>(LeftOperand(rt), RightOperand(rt));
        }
    }

private:
    // The casts are unchecked. The children attached to the node must have the places that were
    // given to NewBinary, and must not be replaced later by nodes of another kind.
    const Variant& LeftOperand(Runtime& rt) const { return rt.locals[static_cast<const LocalRef&>(*left).slot]; }
    const Variant& RightOperand(Runtime& rt) const {
        if constexpr (kOperands == Operands::Locals) return rt.locals[static_cast<const LocalRef&>(*right).slot];
        else return static_cast<const Literal&>(*right).value;
    }
};

// A literal on the left gets the general class: x + 1 is LocalAndLiteral, while 1 + x is Any,
// which still reads both in place through Peek.
template <BinOp kOp> std::shared_ptr<Binary> NewBinaryOf(Expr::Place left, Expr::Place right) {
    if (left == Expr::Place::Local && right == Expr::Place::Local)
        return std::make_shared<BinaryOf<kOp, Operands::Locals>>();
    if (left == Expr::Place::Local && right == Expr::Place::Literal)
        return std::make_shared<BinaryOf<kOp, Operands::LocalAndLiteral>>();
    return std::make_shared<BinaryOf<kOp, Operands::Any>>();
}

} // namespace

// Turns the operator known at run time into the matching class. The node returned has its operator
// set but not its operands; the caller attaches them, and they have to agree with `left` and
// `right`.
std::shared_ptr<Binary> NewBinary(BinOp op, Expr::Place left, Expr::Place right) {
    switch (op) {
    case BinOp::Add: return NewBinaryOf<BinOp::Add>(left, right);
    case BinOp::Sub: return NewBinaryOf<BinOp::Sub>(left, right);
    case BinOp::Mul: return NewBinaryOf<BinOp::Mul>(left, right);
    // Compute has no shortcut for this operator, nor for the shifts and Xor, so they are made in
    // the general layout alone.
    case BinOp::Div: return std::make_shared<BinaryOf<BinOp::Div, Operands::Any>>();
    case BinOp::IntDiv: return NewBinaryOf<BinOp::IntDiv>(left, right);
    case BinOp::Mod: return NewBinaryOf<BinOp::Mod>(left, right);
    case BinOp::Shl: return std::make_shared<BinaryOf<BinOp::Shl, Operands::Any>>();
    case BinOp::Shr: return std::make_shared<BinaryOf<BinOp::Shr, Operands::Any>>();
    case BinOp::Xor: return std::make_shared<BinaryOf<BinOp::Xor, Operands::Any>>();
    case BinOp::Eq: return NewBinaryOf<BinOp::Eq>(left, right);
    case BinOp::Ne: return NewBinaryOf<BinOp::Ne>(left, right);
    case BinOp::Lt: return NewBinaryOf<BinOp::Lt>(left, right);
    case BinOp::Le: return NewBinaryOf<BinOp::Le>(left, right);
    case BinOp::Gt: return NewBinaryOf<BinOp::Gt>(left, right);
    case BinOp::Ge: return NewBinaryOf<BinOp::Ge>(left, right);
    }
    return nullptr;
}

// Short-circuits when the left value is a Boolean. For other kinds, such as integers, both sides
// are evaluated and VarOr or VarAnd combines them, since the left alone can't settle the result.
Variant Logical::Eval(Runtime& rt) const {
    const Variant a = left->Eval(rt);
    if (a.VarType() == varBoolean) {
        rt.pos = this;
        const bool value = a.ToBool();
        // One test serves both operators: true decides an or and false decides an and. In those
        // cases the right side is not evaluated.
        if (value == isOr) return Variant(value);
        const Variant b = right->Eval(rt);
        rt.pos = this;
        // The left side has not decided the result, so it equals the right one: true and b is b,
        // false or b is b.
        if (b.VarType() == varBoolean) return Variant(b.ToBool());
        return isOr ? VarOr(a, b) : VarAnd(a, b);
    }
    const Variant b = right->Eval(rt);
    rt.pos = this;
    return isOr ? VarOr(a, b) : VarAnd(a, b);
}

namespace {

// The most values one integer range may add to a set: 0..65535 is accepted, 0..65536 is refused.
constexpr qint64 kMaxSetRange = 65536;

// The size counts UTF-16 units, so a character outside the basic plane has size 2 and is not a
// single character here.
bool SingleChar(const Variant& v) { return v.IsString() && v.ToString().size() == 1; }

// low <= v <= high; values of kinds that do not compare are outside.
bool InRange(Runtime&, const Variant& v, const Variant& low, const Variant& high) {
    // References, arrays and null are sorted out before comparing. A comparison that raises a
    // variant error also means outside, so a case statement goes on to its next label instead of
    // failing.
    if (IsReference(v) || v.IsArray() || v.IsNull()) return false;
    try {
        return v >= low && v <= high;
    } catch (const EVariantError&) {
        return false;
    }
}

}  // namespace

// Builds the set as a flat array in the order written, with ranges expanded. Nothing here removes
// duplicates, and a range that runs backwards, such as 5..1, adds nothing.
Variant SetCtor::Eval(Runtime& rt) const {
    std::vector<Variant> items;
    for (const Element& e : elements) {
        Variant low = e.low->Eval(rt);
        if (!e.high) {
            items.push_back(std::move(low));
            continue;
        }
        const Variant high = e.high->Eval(rt);
        rt.pos = this;
        if (SingleChar(low) && SingleChar(high)) {
            // 'a'..'c' adds the strings 'a', 'b' and 'c'. The counter is an int, so a range that
            // ends at the last 16-bit code still comes to an end.
            for (int c = low.ToString().at(0).unicode(); c <= high.ToString().at(0).unicode(); ++c)
                items.push_back(Variant(QString(QChar(static_cast<char16_t>(c)))));
            continue;
        }
        const qint64 from = low.ToInt64();
        const qint64 to = high.ToInt64();
        // The size is checked before the loop, so an oversized range fails before any of its items
        // are made.
        if (to >= from && to - from >= kMaxSetRange) rt.Fail(QStringLiteral("Слишком большой диапазон множества"));
        for (qint64 i = from; i <= to; ++i) items.push_back(IntValue(i));
    }
    return Variant::ArrayOf(items);
}

// For a set written in place the elements are tested one by one without building an array, so a
// wide range costs two comparisons and the limit of SetCtor does not apply. Testing stops at the
// first match, and the elements after it are not evaluated.
Variant InSet::Eval(Runtime& rt) const {
    const Variant v = value->Eval(rt);
    if (!literal) {
        const Variant s = set->Eval(rt);
        rt.pos = this;
        if (!s.IsArray()) rt.Fail(QStringLiteral("Справа от in ожидается множество"));
        return Variant(SetContains(s, v));
    }
    for (const SetCtor::Element& e : literal->elements) {
        const Variant low = e.low->Eval(rt);
        if (!e.high) {
            if (SameValue(v, low)) return Variant(true);
            continue;
        }
        if (InRange(rt, v, low, e.high->Eval(rt))) return Variant(true);
    }
    return Variant(false);
}

// Comparing with `negate` flips the answer when it is set, so one node serves both the test for
// nil and the test for not nil.
Variant IsNil::Eval(Runtime& rt) const { return Variant(IsNilValue(operand->Eval(rt)) != negate); }

// Serves both the type test and the cast. Nil is not an instance of anything, so the test gives
// false, yet a cast lets nil through unchanged. A host that can't answer counts as a no.
Variant IsClass::Eval(Runtime& rt) const {
    const Variant v = operand->Eval(rt);
    rt.pos = this;
    bool result = false;
    if (auto e = AsExceptionObject(v)) result = ExceptionInherits(rt, e->className, className);
    else if (!IsNilValue(v) && !rt.host.IsInstanceOf(v, className, result)) result = false;
    if (!cast) return Variant(result);
    // Raised under its own error class, so that a script can catch a failed cast by name.
    if (!result && !IsNilValue(v)) rt.Fail(QStringLiteral("Неверное приведение типа к %1").arg(className), QStringLiteral("EInvalidCast"));
    return v;
}

// ---- statements --------------------------------------------------------------------------------

Flow Block::Exec(Runtime& rt) const {
    for (const StmtPtr& s : body) {
        // The first statement that ends in something other than Normal stops the block, and its
        // flow is passed up to the loop or routine it is meant for.
        const Flow f = s->Exec(rt);
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

namespace {

// Stores into a plain local variable without a call; anything else stores itself.
[[gnu::always_inline]] inline void Put(const Expr& target, Runtime& rt, Variant&& value) {
    if (target.place == Expr::Place::Local) rt.locals[static_cast<const LocalRef&>(target).slot] = std::move(value);
    else target.Store(rt, std::move(value));
}

}  // namespace

Flow Assign::Exec(Runtime& rt) const {
    // The right side is evaluated first, and Index::Assign then works out the base and the
    // indices.
    if (target->place == Expr::Place::Element) {
        const auto& element = static_cast<const Index&>(*target);
        // A literal cannot be the array it is stored into: it is stored without a copy.
        if (value->place == Expr::Place::Literal) element.Assign(rt, static_cast<const Literal&>(*value).value);
        else element.Assign(rt, value->Eval(rt));
        return Flow::Normal;
    }
    // A variable or a literal is copied without a call.
    if (const Variant* v = Peek(*value, rt)) Put(*target, rt, Variant(*v));
    else Put(*target, rt, value->Eval(rt));
    return Flow::Normal;
}

// A step of a local variable by a variable or a literal. `general` is the same statement in its
// ordinary form and takes over for other types, so the shortcut does not alter the result.
[[gnu::flatten]] Flow StepLocal::Exec(Runtime& rt) const {
    Variant& value = rt.locals[slot];
    // Used without a null check: the node must be made with a step that Peek can read in place.
    const Variant& by = *Peek(*step, rt);
    // Two Integer values: the sum or difference fits in 64 bits, and is what the operator gives.
    if (value.VarType() != varInteger || by.VarType() != varInteger) return general->Exec(rt);
    // 2147483647 stepped by 1 is computed in 64 bits as 2147483648, and IntValue picks a type that
    // holds it.
    value = IntValue(subtract ? value.ToInt64() - by.ToInt64() : value.ToInt64() + by.ToInt64());
    return Flow::Normal;
}

namespace {

// The text of `first` and `parts` one after the other, as their additions make it.
Variant Joined(const Variant& first, std::span<const Variant> parts) {
    // Every part must be a string, because its text is read without a check; AppendLocal collects
    // no others.
    QString text = first.ToString();
    for (const Variant& part : parts)
        text.append(*part.Text());
    return Variant(text);
}

} // namespace

// Carries out V := V + t1 + t2 and so on, where the right operand of sums[i] is the i-th term.
// Strings are collected and appended in one go instead of building a new string for each addition.
// V is written at the end, so a term that raises leaves no partial result behind.
Flow AppendLocal::Exec(Runtime& rt) const {
    if (!rt.locals[slot].IsString()) return general->Exec(rt);
    // V as it was before its terms were computed, which may change it.
    Variant first = rt.locals[slot];
    // Up to eight terms are held without a heap allocation; more still work.
    QVarLengthArray<Variant, 8> parts;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        Variant term = sums[i]->right->Eval(rt);
        if (term.IsString()) {
            parts.push_back(std::move(term));
            continue;
        }
        // A term of another kind: the additions from here on as the operators make them.
        Variant sum = Joined(first, parts);
        rt.pos = sums[i];
        // Additions group from the left. In V + 'a' + 1 + 'b' the text of V and 'a' is joined
        // first, then 1 is added by the operator, then 'b', each with its own position for errors.
        sum = Compute<BinOp::Add>(sum, term);
        for (std::size_t k = i + 1; k < sums.size(); ++k) {
            term = sums[k]->right->Eval(rt);
            rt.pos = sums[k];
            sum = Compute<BinOp::Add>(sum, term);
        }
        rt.locals[slot] = std::move(sum);
        return Flow::Normal;
    }
    Variant& target = rt.locals[slot];
    // While `first` holds the old text its buffer can't be freed and reused, so the same address
    // and length mean that no term has changed V. A false negative costs no more than the copy
    // made by the branch below.
    const bool unchanged = target.IsString() && target.Text()->constData() == first.Text()->constData() &&
                           target.Text()->size() == first.Text()->size();
    if (!unchanged) {
        // A term has assigned to V. The sum starts from the value V had before the terms ran, as
        // left-to-right evaluation requires.
        target = Joined(first, parts);
        return Flow::Normal;
    }
    // The text is taken out of V, so that where V was its only holder, appending needs no copy.
    QString text = *target.Text();
    // Both variants let go of the text before the loop. QString shares its data, and appending to
    // a shared string copies it all, which would make a loop of appends slower with each pass.
    first = Variant();
    target = Variant();
    for (const Variant& part : parts)
        text.append(*part.Text());
    // V was empty since the text was taken out. No script code runs in between, so this is not
    // seen from outside.
    target = Variant(text);
    return Flow::Normal;
}

// Evaluated for its effects; the value is dropped.
Flow ExprStmt::Exec(Runtime& rt) const {
    expr->Eval(rt);
    return Flow::Normal;
}

// A missing branch is a null pointer and counts as an empty statement. Test avoids making a value
// for the common comparisons.
Flow If::Exec(Runtime& rt) const {
    if (cond->Test(rt)) return then ? then->Exec(rt) : Flow::Normal;
    return otherwise ? otherwise->Exec(rt) : Flow::Normal;
}

// The selector is evaluated once. Labels are then evaluated in order up to the first match, whose
// body runs alone; there is no falling through to the next branch.
Flow Case::Exec(Runtime& rt) const {
    const Variant v = selector->Eval(rt);
    for (const Branch& b : branches) {
        for (const Label& l : b.labels) {
            const Variant low = l.low->Eval(rt);
            rt.pos = l.low.get();
            if (!(l.high ? InRange(rt, v, low, l.high->Eval(rt)) : SameValue(v, low))) continue;
            return b.body ? b.body->Exec(rt) : Flow::Normal;
        }
    }
    return otherwise ? otherwise->Exec(rt) : Flow::Normal;
}

// Both bounds are evaluated once, before the loop, so changing them in the body has no effect on
// the number of passes.
Flow For::Exec(Runtime& rt) const {
    const Variant a = from->Eval(rt);
    const Variant b = to->Eval(rt);
    rt.pos = this;
    // Two one-character strings make a loop over characters: from '1' to '3' runs over codes 49 to
    // 51 and gives '1', '2', '3' as strings. In any other case both bounds are taken as integers.
    const bool chars = SingleChar(a) && SingleChar(b);
    const qint64 first = chars ? a.ToString().at(0).unicode() : a.ToInt64();
    const qint64 last = chars ? b.ToString().at(0).unicode() : b.ToInt64();
    // With nothing to run over, the loop variable is not touched.
    if (down ? first < last : first > last) return Flow::Normal;
    // The count is kept apart from the script's variable, which is written anew at the start of
    // each pass. Assigning to the variable in the body therefore does not change the course of the
    // loop.
    for (qint64 i = first;; down ? --i : ++i) {
        if (chars) Put(*var, rt, Variant(QString(QChar(static_cast<char16_t>(i)))));
        else Put(*var, rt, IntValue(i));
        const Flow f = body ? body->Exec(rt) : Flow::Normal;
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
        // Checked before stepping, so `i` does not go past the last value; a loop up to the
        // largest Int64 ends without overflow.
        if (i == last) break;
    }
    return Flow::Normal;
}

Flow While::Exec(Runtime& rt) const {
    while (cond->Test(rt)) {
        // Break ends here and is not passed on, while Exit has to travel up to the routine. Any
        // other flow leads back to the condition.
        const Flow f = body ? body->Exec(rt) : Flow::Normal;
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
    }
    return Flow::Normal;
}

// The body runs before the first test and is used without a null check. The loop ends when the
// condition becomes true, the reverse of While.
Flow Repeat::Exec(Runtime& rt) const {
    do {
        const Flow f = body->Exec(rt);
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
    } while (!cond->Test(rt));
    return Flow::Normal;
}

// Puts each object into its slot, where WithName looks for it, before the next expression is
// evaluated, so a later object can be named through an earlier one. Nil is refused at the start
// and not at the first use in the body.
Flow With::Exec(Runtime& rt) const {
    for (const auto& [slot, expr] : objects) {
        Variant v = expr->Eval(rt);
        rt.pos = expr.get();
        if (IsNilValue(v)) {
            if (ScriptObjectDestroyed(v)) rt.Fail(QStringLiteral("Объект уже уничтожен (with)"));
            rt.Fail(QStringLiteral("Обращение к несуществующему объекту (nil) в with"));
        }
        rt.locals[slot] = std::move(v);
    }
    const Flow f = body ? body->Exec(rt) : Flow::Normal;
    // Clearing the slots lets go of the objects as soon as the statement ends, also when the body
    // ended by Break or Exit, rather than holding them until the frame goes.
    for (const auto& [slot, expr] : objects) rt.locals[slot] = Variant();
    return f;
}

namespace {

// Keeps the errors being handled as a stack, so that a raise without an object finds the innermost
// one. The destructor pops it also when the handler itself raises, which brings back the error of
// an outer handler.
struct Handling {
    Runtime& rt;
    Handling(Runtime& rt, const EScriptError& error) : rt(rt) { rt.handling.push_back(error); }
    ~Handling() { rt.handling.pop_back(); }
};

}  // namespace

// The error is copied out of the catch block and handled after it. Handlers are tried in order and
// the first class that fits wins; then comes the else part. With neither handlers nor an else
// part, the error is swallowed.
Flow TryExcept::Exec(Runtime& rt) const {
    std::optional<EScriptError> error;
    try {
        return body ? body->Exec(rt) : Flow::Normal;
    } catch (const Exception& e) {
        // Convert must run before any handler does: `pos` still stands where the error arose and
        // supplies the place of an exception that has none.
        error.emplace(rt.Convert(e));
    }
    for (const Handler& h : handlers) {
        if (!ExceptionInherits(rt, error->ErrorClass(), h.className)) continue;
        // A negative slot means the handler names no variable for the exception.
        if (h.slot >= 0) rt.locals[h.slot] = MakeExceptionObject(error->ErrorClass(), error->ErrorText());
        Handling handling(rt, *error);
        return h.body ? h.body->Exec(rt) : Flow::Normal;
    }
    // No handler matched and there is no else part: the error goes on with the place it was given
    // first.
    if (!handlers.empty() && !otherwise) throw *error;
    Handling handling(rt, *error);
    return otherwise ? otherwise->Exec(rt) : Flow::Normal;
}

// The final part runs after a normal end, after Break or Exit, and after an exception.
Flow TryFinally::Exec(Runtime& rt) const {
    Flow f = Flow::Normal;
    try {
        if (body) f = body->Exec(rt);
    } catch (const Exception& e) {
        // Converted before the final part runs, because its statements move `pos` and the error
        // would get their place.
        const EScriptError error = rt.Convert(e);
        // The flow of the final part is ignored here, so the error goes on even if that part ends
        // with Exit. An error raised inside it takes the place of the first.
        if (final) final->Exec(rt);
        throw error;
    }
    const Flow g = final ? final->Exec(rt) : Flow::Normal;
    // A Break or Exit in the final part overrides the flow of the body; otherwise the body's own
    // flow goes on.
    return g != Flow::Normal ? g : f;
}

Flow Raise::Exec(Runtime& rt) const {
    rt.pos = this;
    if (!exception) {
        if (rt.handling.empty()) rt.Fail(QStringLiteral("raise без объекта допустим только в обработчике исключения"));
        // Throws a copy of the error on top of the stack, with its original class, text and place,
        // not those of this statement.
        throw rt.handling.back();
    }
    const Variant v = exception->Eval(rt);
    // Evaluating the expression moved `pos`; the error is to carry the place of the raise.
    rt.pos = this;
    if (auto e = AsExceptionObject(v)) throw rt.Error(EScriptError::TKind::Raised, e->message, e->className);
    // A class raised without creating an object has no message, so its name serves as the text
    // too.
    if (auto c = AsExceptionClass(v)) throw rt.Error(EScriptError::TKind::Raised, c->name, c->name);
    rt.Fail(QStringLiteral("raise ожидает объект исключения"));
}

}  // namespace script
