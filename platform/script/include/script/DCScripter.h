#pragma once
// One instance of the script engine for the language "DelphiScript".
//
// The engine reads a source (a text or a file, ".pas" and ".bas" alike) once into its parsed form
// and runs it as often as asked: the main block or initialization (Run), single routines by name
// (DispatchMethod), expressions (Evaluate). Files, and the units their `uses` clauses name, are
// parsed once per process and shared by every instance that loads them; each instance keeps its
// own globals and every call its own frame.
//
// An instance belongs to the thread that uses it; any number of instances may run at once on
// different threads. Names a script does not declare are looked up, in this order, among the
// objects added with AddObjectToScript, in the host (ScriptHost.h), in the registry of the
// process (ScriptRegistry.h), and through the events OnGetUserVarID / OnGetUserVar.

#include "script/ScriptError.h"
#include "script/ScriptEvent.h"
#include "script/ScriptHost.h"

#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDCScripter {
public:
    TDCScripter();
    ~TDCScripter();
    TDCScripter(const TDCScripter&) = delete;
    TDCScripter& operator=(const TDCScripter&) = delete;

    // "DelphiScript", the one language of the engine (any letter case; empty means it too).
    // Another name raises EScriptError.
    QString GetLanguage() const;
    void SetLanguage(const QString& language);

    // The source as text; setting it forgets a file name, the parsed form and the globals.
    QString GetScript() const;
    void SetScript(const QString& text);
    // The source as a file, read when first needed; setting it forgets a text.
    QString GetFileName() const;
    void SetFileName(const QString& fileName);
    // Whether the file exists and can be read as a script.
    bool FileCanBeExecuted(const QString& fileName) const;
    // Folders searched for the units of `uses` clauses, after the folder of the script file.
    QStringList GetUnitSearchPath() const;
    void SetUnitSearchPath(const QStringList& folders);

    // Parses the source now (a parse happens anyway on first use); raises EScriptError with the
    // unit, line and column of a syntax error.
    void Compile();

    // Runs the script from fresh globals: the initialization of the units it uses, then its own
    // main block or initialization section. The globals stay for later calls.
    bool Run();
    // Runs the finalization sections of an initialized script and drops its globals.
    void Stop();

    bool MethodExists(const QString& name);
    // Calls a routine of the script with `args` in the order of its parameters (the first
    // parameter first). After a call that returned, `args` holds the final values of the var
    // parameters; after one that raised, `args` is unchanged. False when the script has no
    // routine of that name (nothing runs) or when the call failed.
    bool DispatchMethod(const QString& name, std::vector<Variant>& args, Variant& result);
    bool CallNoParamsMethod(const QString& name);

    // A handler for an event of the host that calls the routine of this script (a routine name
    // stored with a form, or assigned by a script to an event property). The handler calls on
    // the thread that bound it and does nothing once this instance is destroyed. Raises
    // EScriptError when the script has no such routine, or when paramCount >= 0 and the routine
    // takes another number of parameters.
    TScriptEvent BindEvent(const QString& routine, int paramCount = -1);

    // The value of an expression, which may use the script's globals and routines. Always raises
    // EScriptError on failure.
    Variant Evaluate(const QString& expression);

    // Makes a value (usually an object) known to the scripts of this instance under a name.
    void AddObjectToScript(const Variant& object, const QString& name, bool flag = false);
    void RemoveItem(const QString& name);

    // Names nobody else knows: OnGetUserVarID gives the name an identifier (>= 0; -1 leaves it
    // unknown), OnGetUserVar gives the value of an identifier.
    std::function<void(const QString& name, int& id)> OnGetUserVarID;
    std::function<void(int id, Variant& value)> OnGetUserVar;

    // With exceptions on, Run, Stop, MethodExists and DispatchMethod raise EScriptError; with
    // them off (the default) they keep the error (LastError), report it to OnError and answer
    // false.
    bool GetUseExceptions() const;
    void SetUseExceptions(bool value);
    std::function<void(const EScriptError& error)> OnError;
    const std::optional<EScriptError>& LastError() const;

    // Depth of nested script calls before "stack overflow" (the thread's stack limits it too).
    int GetMaxCallDepth() const;
    void SetMaxCallDepth(int depth);

    // The host this instance asks (the process host by default).
    void SetHost(std::shared_ptr<TScriptHost> host);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
