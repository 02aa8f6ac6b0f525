#pragma once
// Unit ExecScriptIntf: how run-script steps of a scenario reach the script engine. The scenario
// runner fills ActionScriptingServices at its start-up and clears it at its end; it is empty in
// every process that has not loaded the runner, and a step that needs it then fails.

#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>

// An argument passed by value, or by reference so that the routine's changes come back.
enum TScriptParamType { sptConst, sptVar };

class IScriptExecutor;

class IScriptParam : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{80DBDCEE-2463-436A-91E8-C8A668B09E00}");

    virtual void SetName(const QString& name) = 0;
    virtual QString GetName() = 0;
    virtual void SetParamType(TScriptParamType paramType) = 0;
    virtual TScriptParamType GetParamType() = 0;
    virtual Variant GetValue() = 0;
    virtual void SetValue(const Variant& value) = 0;
};

class IScriptParams : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{80DBDCEE-2463-436A-91E8-C8A668B09E01}");

    virtual int GetCount() = 0;
    virtual std::shared_ptr<IScriptParam> GetParam(int index) = 0;
    // The first parameter of that name, ignoring case; nullptr when none.
    virtual std::shared_ptr<IScriptParam> GetParamByName(const QString& name) = 0;
    // Appends a parameter with a Null value.
    virtual std::shared_ptr<IScriptParam> CreateParam() = 0;
    virtual std::shared_ptr<IScriptParam> CreateParam(const QString& name, TScriptParamType paramType,
                                                      const Variant& value) = 0;
    virtual void Remove(int index) = 0;
};

// A routine to run: its name, the script that holds it, the language, the arguments in order.
class IScriptContainer : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{80DBDCEE-2463-436A-91E8-C8A668B09E03}");

    virtual QString GetName() = 0;
    virtual void SetName(const QString& name) = 0;
    virtual QString GetScript() = 0;
    virtual void SetScript(const QString& script) = 0;
    virtual QString GetScriptLanguage() = 0;
    virtual void SetScriptLanguage(const QString& language) = 0;
    virtual void AddBreakPoint(int line) = 0;
    virtual void DeleteBreakPoint(int line) = 0;
    virtual int GetBreakPointCount() = 0;
    virtual int GetBreakPoint(int index) = 0;
    virtual std::shared_ptr<IScriptParams> GetParams() = 0;
    virtual void ClearBreakPoints() = 0;
    virtual void BeforeExecuteEvent(const std::shared_ptr<IScriptExecutor>& executor) = 0;
    virtual void AfterExecuteEvent(const std::shared_ptr<IScriptExecutor>& executor) = 0;
};

class IScriptHolder : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{80DBDCEE-2463-436A-91E8-C8A668B09E04}");

    virtual int Add(const std::shared_ptr<IScriptContainer>& container) = 0;
    virtual void Remove(const std::shared_ptr<IScriptContainer>& container) = 0;
    virtual std::shared_ptr<IScriptContainer> GetScript(int index) = 0;
    virtual std::shared_ptr<IScriptContainer> GetScriptByName(const QString& name) = 0;
    virtual int GetCount() = 0;
};

class IScriptExecutor : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{80DBDCEE-2463-436A-91E8-C8A668B09E05}");

    // Makes `object` known to every script this executor runs, under `name`.
    virtual void AddObjectToScript(TObject* object, const QString& name, bool flag) = 0;
    virtual void RemoveItem(const QString& name) = 0;
    // Runs the holder's container `name`; answers the routine's result.
    virtual Variant ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name) = 0;
    // Raises "Undefined script." for a container without a routine name; otherwise calls the
    // routine with the container's arguments (sptVar ones by reference, written back after the
    // call) and answers its result.
    virtual Variant ExecuteScript(const std::shared_ptr<IScriptContainer>& container) = 0;
};

class IActionScriptingServices : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{80DBDCEE-2463-436A-91E8-C8A668B09E12}");

    virtual QString ExpandExpression(const QString& expression) = 0;
    virtual void SetVariable(const QString& name, const Variant& value) = 0;
    virtual void AddNewVariable(const QString& name, const Variant& value) = 0;
    virtual std::shared_ptr<IScriptExecutor> CreateExecutor() = 0;
    // A container without routine name, in the language "DelphiScript".
    virtual std::shared_ptr<IScriptContainer> CreateScriptContainer() = 0;
    virtual std::shared_ptr<IScriptHolder> CreateScriptHolder() = 0;
    virtual void GetVariablesList(QStringList& strings) = 0;
    virtual bool IsVariableDefined(const QString& name) = 0;
    // A script value that carries `object`.
    virtual Variant VarFromObject(TObject* object) = 0;
};

extern std::shared_ptr<IActionScriptingServices> ActionScriptingServices;

// The services for a caller that cannot go on without them; raises "Модуль выполнения
// сценариев не загружен" when the scenario runner has not filled them.
std::shared_ptr<IActionScriptingServices> RequireActionScriptingServices();
