/*
 * Implements the script engine object that a host creates, giving it source as text or as a file
 * and then running it, calling its routines or evaluating expressions. Work is done on demand:
 * Compile parses the source, Prepare creates the state of each unit, and WithRuntime supplies the
 * environment for one call. Changing the source or the search path goes through Forget, which
 * drops all that was derived from them. Run, Stop, MethodExists and DispatchMethod report errors
 * through Guard, while Compile, Evaluate and BindEvent throw them to the caller.
 */
#include "script/DCScripter.h"

#include "Parser.h"
#include "RegistryHost.h"
#include "Runtime.h"
#include "UnitFiles.h"
#include "script/ScriptRegistry.h"

#include <QFileInfo>
#include <variant/PackageDemand.h>

using namespace script;

namespace {

const QString kLanguage = QStringLiteral("DelphiScript");
constexpr int kDefaultMaxCallDepth = 1000;
constexpr int kExprCacheSize = 256;

// For errors that have no place in a script, hence the empty unit name and line and column 0.
EScriptError EngineError(const QString& text) {
    return EScriptError(EScriptError::TKind::Runtime, text, QStringLiteral("EScriptError"), QString(), 0, 0);
}

// Finds the units of `uses` clauses: in the folder of the file that names them, then in the
// engine's search path; a unit that is being read already is a circular reference.
class FileUnitLoader : public UnitLoader {
public:
    explicit FileUnitLoader(QStringList searchPath) : m_searchPath(std::move(searchPath)) {}

    // Returns null when no file is found and leaves that error to the caller. A script given as
    // text has no file on the reading stack, so its units come from the search path alone.
    std::shared_ptr<const CompiledUnit> Load(const QString& name, const QString& fromUnit, int line,
                                             int col) override {
        QStringList folders;
        if (!m_reading.empty()) folders << QFileInfo(m_reading.back()).absolutePath();
        folders << m_searchPath;
        const QString found = FindUnitFile(name, folders);
        if (found.isEmpty()) return nullptr;
        // The canonical form makes one file reached by different routes compare equal. If A uses B
        // and B uses A, the stack holds A and B when A is asked for again, and the search below
        // finds it.
        const QString path = QFileInfo(found).canonicalFilePath();
        if (std::find(m_reading.begin(), m_reading.end(), path) != m_reading.end())
            throw EScriptError(EScriptError::TKind::Syntax, QStringLiteral("Циклическая ссылка на модуль %1").arg(name),
                               QStringLiteral("EScriptError"), fromUnit, line, col);
        return LoadFile(path);
    }

    std::shared_ptr<const CompiledUnit> LoadFile(const QString& path) {
        // The search path is passed along with the file, because the same source can bind to other
        // units when its uses clause is resolved in other folders.
        return CachedUnit(path, m_searchPath.join(QChar(0)), [&] {
            m_reading.push_back(path);
            // Takes the file off the stack even when parsing throws; otherwise later loads would
            // look in the wrong folder or report a circle that is not there.
            struct Pop {
                std::vector<QString>& v;
                ~Pop() { v.pop_back(); }
            } pop{m_reading};
            return ParseUnit(ReadScriptFile(path), QFileInfo(path).completeBaseName(), path, this);
        });
    }

private:
    QStringList m_searchPath;
    std::vector<QString> m_reading;
};

}  // namespace

class TDCScripter::Impl {
public:
    QString language = kLanguage;
    QString script;
    QString fileName;
    QStringList searchPath;
    std::shared_ptr<const CompiledUnit> unit;
    std::vector<std::unique_ptr<UnitState>> states;  // in initialization order; the script's own last
    UnitState* main = nullptr;
    bool ran = false;
    QHash<QString, Variant> objects;
    QHash<QString, CompiledExpr> expressions;
    bool useExceptions = false;
    std::optional<EScriptError> lastError;
    int maxCallDepth = kDefaultMaxCallDepth;
    std::shared_ptr<TScriptHost> host;

    // Unit, states and cached expressions must go together, since the states and expressions refer
    // to slots of that unit. No finalization section runs here; a host that wants them run calls
    // Stop first.
    void Forget() {
        unit.reset();
        states.clear();
        main = nullptr;
        ran = false;
        expressions.clear();
    }

    // Does nothing once a unit is held. The member is assigned only after a successful parse, so
    // after an error the next call tries again.
    void Compile() {
        if (unit) return;
        FileUnitLoader loader(searchPath);
        if (!fileName.isEmpty()) {
            const QFileInfo info(fileName);
            if (!info.isFile()) throw EngineError(QStringLiteral("Файл скрипта %1 не найден").arg(fileName));
            // LoadFile compares paths as they are, so the main file must be canonical too for a
            // circle back to it to be noticed.
            unit = loader.LoadFile(info.canonicalFilePath());
        } else {
            unit = ParseUnit(script, QString(), QString(), &loader);
        }
    }

    std::shared_ptr<TScriptHost> Host() const { return host ? host : ScriptHost(); }

    // Runs `body` with a runtime of this instance; errors of the platform become script errors
    // at the place where they happened.
    template <class F>
    auto WithRuntime(F&& body) {
        // This copy keeps the host alive until the call ends, even if SetHost replaces it
        // meanwhile.
        const std::shared_ptr<TScriptHost> h = Host();
        ChainHost chain(*h);
        const EngineScope running(owner);
        // Declared outside the try block because the handler needs it to find the place of the
        // error.
        Runtime rt(chain, objects, owner->OnGetUserVarID, owner->OnGetUserVar, maxCallDepth);
        try {
            return body(rt);
        } catch (const Exception& e) {
            throw rt.Convert(e);
        }
    }

    // The states of the script's units (each once, used units first) with their globals set and
    // the initialization of the used units run.
    void Prepare(Runtime& rt) {
        // The main block is not run here; that is Run's task. DispatchMethod and Evaluate
        // therefore work with globals that have their start values, in units whose initialization
        // is done.
        if (main) return;
        QHash<const CompiledUnit*, UnitState*> made;
        std::vector<std::unique_ptr<UnitState>> order;
        std::function<UnitState*(const std::shared_ptr<const CompiledUnit>&)> make =
            [&](const std::shared_ptr<const CompiledUnit>& u) -> UnitState* {
            if (UnitState* s = made.value(u.get())) return s;
            auto state = std::make_unique<UnitState>();
            state->unit = u;
            made.insert(u.get(), state.get());
            // The unit itself is dependency 0, so the unit at position i of its uses clause
            // becomes dependency i + 1, the numbering the parsed code relies on.
            state->deps.push_back(state.get());
            for (const auto& used : u->uses) state->deps.push_back(make(used));
            // A unit is appended after the units it uses. If A uses B and C, and B uses C, the
            // order is C, B, A, and C has one state shared by both.
            order.push_back(std::move(state));
            return order.back().get();
        };
        UnitState* top = make(unit);
        // A failing initialization leaves the instance unprepared: the next call starts over.
        for (const auto& state : order) {
            InitGlobals(rt, *state);
            if (state.get() != top && state->unit->initBlock)
                RunBlock(rt, *state->unit->initBlock, state->unit->initFrameSize, *state);
            state->initialized = true;
        }
        states = std::move(order);
        main = top;
    }

    void Finalize(Runtime& rt) {
        // The states are taken out of the instance before any block runs, so an error in a
        // finalization section leaves the engine unprepared and the sections are not run a second
        // time.
        std::vector<std::unique_ptr<UnitState>> finishing = std::move(states);
        const bool mainRan = ran;
        states.clear();
        main = nullptr;
        ran = false;
        // Goes backwards, so a unit is finalized before the units it uses. The main unit is last
        // in the list and comes first here.
        for (auto it = finishing.rbegin(); it != finishing.rend(); ++it) {
            UnitState& state = **it;
            const bool isMain = it == finishing.rbegin();
            // When the states were made for DispatchMethod or Evaluate alone, the main block never
            // ran, so the main unit's finalization is skipped; that of the used units still runs.
            if (!state.initialized || !state.unit->finalBlock || (isMain && !mainRan)) continue;
            RunBlock(rt, *state.unit->finalBlock, state.unit->finalFrameSize, state);
        }
    }

    // Errors of Run, Stop, MethodExists and DispatchMethod, as the exceptions switch says.
    template <class F>
    bool Guard(F&& body) {
        // Cleared first, so that after a false result the host can tell an error from a plain
        // "no", such as DispatchMethod not finding the routine.
        lastError.reset();
        try {
            return body();
        } catch (const EScriptError& e) {
            lastError = e;
        } catch (const Exception& e) {
            lastError = EngineError(e.Message());
        }
        // Outside the handlers, so both kinds of error end the same way: thrown as EScriptError,
        // or given to OnError and answered with false.
        if (useExceptions) throw *lastError;
        if (owner->OnError) owner->OnError(*lastError);
        return false;
    }

    TDCScripter* owner = nullptr;
    std::shared_ptr<EngineAnchor> anchor;  // what bound event handlers hold
};

TDCScripter::TDCScripter() : d(std::make_unique<Impl>()) {
    // The script packages a program has not loaded yet are registered before an engine binds.
    EnsurePackagesLoaded(plkPackages);
    d->owner = this;
    d->anchor = std::make_shared<EngineAnchor>(EngineAnchor{this});
}
TDCScripter::~TDCScripter() = default;

QString TDCScripter::GetLanguage() const { return d->language; }

// An empty name or any spelling in upper or lower case is accepted and stored in the standard
// form; another language throws directly, whatever the exceptions switch says.
void TDCScripter::SetLanguage(const QString& language) {
    const QString name = language.trimmed();
    if (!name.isEmpty() && name.compare(kLanguage, Qt::CaseInsensitive) != 0)
        throw EngineError(QStringLiteral("Язык скриптов \"%1\" не поддерживается").arg(language));
    d->language = kLanguage;
}

QString TDCScripter::GetScript() const { return d->script; }

// Text and file exclude each other: setting one clears the other, and Compile looks at the file
// name first.
void TDCScripter::SetScript(const QString& text) {
    d->script = text;
    d->fileName.clear();
    d->Forget();
}

QString TDCScripter::GetFileName() const { return d->fileName; }

void TDCScripter::SetFileName(const QString& fileName) {
    d->fileName = fileName;
    d->script.clear();
    d->Forget();
}

bool TDCScripter::FileCanBeExecuted(const QString& fileName) const {
    const QFileInfo info(fileName);
    return info.isFile() && info.isReadable();
}

QStringList TDCScripter::GetUnitSearchPath() const { return d->searchPath; }

void TDCScripter::SetUnitSearchPath(const QStringList& folders) {
    d->searchPath = folders;
    d->Forget();
}

void TDCScripter::Compile() { d->Compile(); }

bool TDCScripter::Run() {
    return d->Guard([&] {
        d->Compile();
        return d->WithRuntime([&](Runtime& rt) {
            // A repeated run first finalizes the previous one, then prepares new states, so
            // globals start from their initial values again.
            if (d->main) d->Finalize(rt);
            d->Prepare(rt);
            // Set before the main block runs, so its finalization section is still due if the
            // block fails halfway.
            d->ran = true;
            const CompiledUnit& u = *d->main->unit;
            if (u.initBlock) RunBlock(rt, *u.initBlock, u.initFrameSize, *d->main);
            return true;
        });
    });
}

void TDCScripter::Stop() {
    d->Guard([&] {
        if (!d->main) return true;
        return d->WithRuntime([&](Runtime& rt) {
            d->Finalize(rt);
            return true;
        });
    });
}

bool TDCScripter::MethodExists(const QString& name) {
    return d->Guard([&] {
        d->Compile();
        return d->unit->FindRoutine(name.toLower()) != nullptr;
    });
}

bool TDCScripter::DispatchMethod(const QString& name, std::vector<Variant>& args, Variant& result) {
    return d->Guard([&] {
        d->Compile();
        const Routine* r = d->unit->FindRoutine(name.toLower());
        if (!r) return false;
        // The count must match exactly, and it is checked before Prepare, so a wrong call does not
        // start any initialization.
        if (args.size() != r->params.size())
            throw EScriptError(EScriptError::TKind::Runtime,
                               QStringLiteral("Неверное число параметров при вызове %1").arg(r->name),
                               QStringLiteral("EScriptError"), d->unit->file->unitName, r->line, r->col);
        return d->WithRuntime([&](Runtime& rt) {
            d->Prepare(rt);
            Frame frame(r->frameSize);
            for (size_t i = 0; i < args.size(); ++i) frame[static_cast<int>(i)] = args[i];
            result = Invoke(rt, *r, *d->main, frame.data());
            // Only var parameters are copied back, and only after the routine returned normally;
            // if it fails, the caller's arguments keep their values.
            for (size_t i = 0; i < args.size(); ++i)
                if (r->params[i].mode == ParamMode::Var) args[i] = frame[static_cast<int>(i)];
            return true;
        });
    });
}

bool TDCScripter::CallNoParamsMethod(const QString& name) {
    std::vector<Variant> none;
    Variant result;
    return DispatchMethod(name, none, result);
}

Variant TDCScripter::Evaluate(const QString& expression) {
    const bool hasSource = !d->fileName.isEmpty() || !d->script.trimmed().isEmpty();
    if (hasSource) d->Compile();
    auto cached = d->expressions.constFind(expression);
    if (cached == d->expressions.cend()) {
        // The cache is emptied as a whole when it reaches 256 entries, which bounds memory for
        // hosts that build expression texts on the fly.
        if (d->expressions.size() >= kExprCacheSize) d->expressions.clear();
        cached = d->expressions.insert(expression, ParseExpression(expression, hasSource ? d->unit : nullptr));
    }
    // A copy, not a reference: evaluation can lead back into this engine, where another Evaluate
    // may insert into or clear the cache. The copy also keeps the parsed expression and its unit
    // alive.
    const CompiledExpr compiled = *cached;
    return d->WithRuntime([&](Runtime& rt) {
        if (hasSource) d->Prepare(rt);
        Frame frame(compiled.frameSize);
        rt.locals = frame.data();
        rt.unit = d->main;
        return compiled.expr->Eval(rt);
    });
}

// Compiles but runs nothing. A negative paramCount skips the check of the parameters. The event
// gets the routine's name rather than a pointer, since Forget may drop the routine while the event
// still exists.
TScriptEvent TDCScripter::BindEvent(const QString& routine, int paramCount) {
    d->Compile();
    const Routine* r = d->unit->FindRoutine(routine.trimmed().toLower());
    if (!r) throw EngineError(QStringLiteral("Процедура %1 не найдена в скрипте").arg(routine));
    if (paramCount >= 0 && static_cast<int>(r->params.size()) != paramCount)
        throw EngineError(QStringLiteral("Обработчик события %1 должен иметь параметров: %2").arg(r->name).arg(paramCount));
    return TScriptEvent(d->anchor, r->name, std::this_thread::get_id());
}

// An object added under an existing name, ignoring case, replaces the earlier one. The compiled
// unit is kept, since objects are handed to the runtime with each call.
void TDCScripter::AddObjectToScript(const Variant& object, const QString& name, bool) {
    d->objects.insert(name.toLower(), object);
}

void TDCScripter::RemoveItem(const QString& name) { d->objects.remove(name.toLower()); }

bool TDCScripter::GetUseExceptions() const { return d->useExceptions; }
void TDCScripter::SetUseExceptions(bool value) { d->useExceptions = value; }
const std::optional<EScriptError>& TDCScripter::LastError() const { return d->lastError; }

int TDCScripter::GetMaxCallDepth() const { return d->maxCallDepth; }
void TDCScripter::SetMaxCallDepth(int depth) { d->maxCallDepth = std::max(1, depth); }

// A null pointer brings back the common host that ScriptHost returns.
void TDCScripter::SetHost(std::shared_ptr<TScriptHost> host) { d->host = std::move(host); }
