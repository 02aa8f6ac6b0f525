#pragma once
// Unit ScriptExIntf: the engine services of the scripter extension, and the engine operations
// that the form scripts rely on.
//
// ScripterEngine is a process-wide service that may be absent (nullptr, the default here). Asked
// about a script file name it may answer another file to load instead, with a text the scripter
// keeps beside the file name; an absent service, or an answer of false, keeps the name given.
//
// IQzScripter is what a form script needs of its engine: the file, whether it can run, one run
// of its main block, its routines by name (arguments first parameter first; var parameters come
// back in the argument list), expressions with a resolver of bare names, and objects known to the
// script by name. TQzScripterEx (QzScripterEx.h) is the engine; tests stand a fake in its place.

#include <script/ScriptError.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IScripterEngine {
public:
    virtual ~IScripterEngine() = default;
    // True: load `mappedName` instead of `fileName` and keep `fileData` with the scripter.
    virtual bool MapScriptFile(const QString& fileName, QString& mappedName, QString& fileData) = 0;
};

// The service of the process; nullptr while none is installed.
std::shared_ptr<IScripterEngine> ScripterEngine();
void SetScripterEngine(std::shared_ptr<IScripterEngine> engine);

// A bare name of an expression: its value, or nothing when the name is not the resolver's.
using TScriptNameResolver = std::function<std::optional<Variant>(const QString& name)>;

class IQzScripter {
public:
    virtual ~IQzScripter() = default;

    virtual QString GetFileName() const = 0;
    virtual void SetFileName(const QString& fileName) = 0;
    // The text the engine service gave with a mapped file name (empty otherwise).
    virtual QString GetFileData() const = 0;
    virtual void SetFileData(const QString& data) = 0;
    virtual bool FileCanBeExecuted(const QString& fileName) const = 0;

    // Runs the script's main block from fresh globals; false after an error, which LastError
    // then holds (with its unit, line and column).
    virtual bool Run() = 0;
    virtual const std::optional<EScriptError>& LastError() const = 0;

    virtual bool MethodExists(const QString& name) = 0;
    // False when the routine failed (LastError holds why) or does not exist.
    virtual bool DispatchMethod(const QString& name, std::vector<Variant>& args, Variant& result) = 0;
    virtual bool CallNoParamsMethod(const QString& name) = 0;
    // Raises EScriptError when the expression fails.
    virtual Variant Evaluate(const QString& expression, const TScriptNameResolver& resolver) = 0;

    virtual void AddObjectToScript(const Variant& object, const QString& name, bool flag) = 0;
    virtual void RemoveItem(const QString& name) = 0;
};
