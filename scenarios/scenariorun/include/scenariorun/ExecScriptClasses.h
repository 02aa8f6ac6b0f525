#pragma once
// Unit ExecScriptClasses: the script side of scenarios. Run-script steps ask the global
// ActionScriptingServices (ExecScriptIntf.h) for a container, fill it with a routine name, the
// script text and the arguments, and hand it to an executor, which runs the routine in one
// instance of the script engine. The scenario runner makes one executor per run, so the objects
// it was given ("RunParams", "ActionsTree") and the engine's state are shared by every script of
// that run, also after a later step changed the script text.
//
// Arguments reach the routine in the reverse of the order the container holds them: a run-script
// step adds "Action" and then "ActionResult", and the skeleton of its script is
// "function Execute(var ActionResult; Action);". Var arguments come back into the container after
// a call that returned; after a script error nothing comes back and the error passes on.
//
// Objects cross into scripts as guarded references: a script that keeps one after the object
// was destroyed gets an error, never a dangling pointer. Main thread only.

#include <corelib/ExecScriptIntf.h>

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDCScripter;

// The text of the error for a container without a routine name.
inline const QString UndefinedScriptText = QStringLiteral("Undefined script.");
// The text of the error for a script without the routine asked for; %1 is its name.
inline const QString RoutineNotFoundText = QStringLiteral("В скрипте нет процедуры \"%1\"");
// The language of every container unless told otherwise.
inline const QString DelphiScriptLanguage = QStringLiteral("DelphiScript");

class TScriptParam : public TObject, public virtual IScriptParam {
public:
    TScriptParam() = default;
    TScriptParam(const QString& name, TScriptParamType paramType, const Variant& value)
        : m_name(name), m_paramType(paramType), m_value(value) {}

    void SetName(const QString& name) override { m_name = name; }
    QString GetName() override { return m_name; }
    void SetParamType(TScriptParamType paramType) override { m_paramType = paramType; }
    TScriptParamType GetParamType() override { return m_paramType; }
    Variant GetValue() override { return m_value; }
    void SetValue(const Variant& value) override { m_value = value; }

private:
    QString m_name;
    TScriptParamType m_paramType = sptConst;
    Variant m_value = Variant::Null();
};

class TScriptParams : public TObject, public virtual IScriptParams {
public:
    int GetCount() override { return static_cast<int>(m_items.size()); }
    // EListError outside the list.
    std::shared_ptr<IScriptParam> GetParam(int index) override;
    std::shared_ptr<IScriptParam> GetParamByName(const QString& name) override;
    std::shared_ptr<IScriptParam> CreateParam() override;
    std::shared_ptr<IScriptParam> CreateParam(const QString& name, TScriptParamType paramType,
                                              const Variant& value) override;
    // EListError outside the list.
    void Remove(int index) override;

private:
    std::vector<std::shared_ptr<IScriptParam>> m_items;
};

class TScriptContainer;
// Called before and after the routine runs, with the container and the executor.
using TScriptExecuteEvent =
    std::function<void(TScriptContainer& sender, const std::shared_ptr<IScriptExecutor>& executor)>;

// Break points are not kept: adding, deleting and clearing do nothing, and every read is 0.
class TScriptContainer : public TObject, public virtual IScriptContainer {
public:
    explicit TScriptContainer(const QString& name = QString()) : m_name(name) {}

    QString GetName() override { return m_name; }
    void SetName(const QString& name) override { m_name = name; }
    QString GetScript() override { return m_script; }
    void SetScript(const QString& script) override { m_script = script; }
    QString GetScriptLanguage() override { return m_language; }
    void SetScriptLanguage(const QString& language) override { m_language = language; }
    void AddBreakPoint(int) override {}
    void DeleteBreakPoint(int) override {}
    int GetBreakPointCount() override { return 0; }
    int GetBreakPoint(int) override { return 0; }
    std::shared_ptr<IScriptParams> GetParams() override { return m_params; }
    void ClearBreakPoints() override {}
    void BeforeExecuteEvent(const std::shared_ptr<IScriptExecutor>& executor) override;
    void AfterExecuteEvent(const std::shared_ptr<IScriptExecutor>& executor) override;

    TScriptExecuteEvent OnBeforeExecute;
    TScriptExecuteEvent OnAfterExecute;

private:
    QString m_name;
    QString m_script;
    QString m_language = DelphiScriptLanguage;
    std::shared_ptr<IScriptParams> m_params = std::make_shared<TScriptParams>();
};

class TScriptHolder : public TObject, public virtual IScriptHolder {
public:
    int Add(const std::shared_ptr<IScriptContainer>& container) override;
    void Remove(const std::shared_ptr<IScriptContainer>& container) override;
    // EListError outside the list.
    std::shared_ptr<IScriptContainer> GetScript(int index) override;
    std::shared_ptr<IScriptContainer> GetScriptByName(const QString& name) override;
    int GetCount() override { return static_cast<int>(m_items.size()); }

private:
    std::vector<std::shared_ptr<IScriptContainer>> m_items;
};

class TScriptExecutor : public TObject,
                        public virtual IScriptExecutor,
                        public std::enable_shared_from_this<TScriptExecutor> {
public:
    TScriptExecutor();
    ~TScriptExecutor() override;
    TScriptExecutor(const TScriptExecutor&) = delete;
    TScriptExecutor& operator=(const TScriptExecutor&) = delete;

    // The object is handed on as a guarded reference; nullptr as nil.
    void AddObjectToScript(TObject* object, const QString& name, bool flag) override;
    void RemoveItem(const QString& name) override;
    // The holder's container of that name; "В скрипте нет процедуры ..." when the holder has
    // none (and for a missing holder).
    Variant ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name) override;
    // "Undefined script." for a container without a routine name, before the engine is touched;
    // the routine's error (a script without it included) passes on as it is.
    Variant ExecuteScript(const std::shared_ptr<IScriptContainer>& container) override;

    TDCScripter& Scripter() noexcept { return *m_scripter; }

private:
    std::unique_ptr<TDCScripter> m_scripter;
};

class TActionScriptingServices : public TObject, public virtual IActionScriptingServices {
public:
    // Scenario variables are not kept: these do nothing, and no name is defined.
    QString ExpandExpression(const QString&) override { return QString(); }
    void SetVariable(const QString&, const Variant&) override {}
    void AddNewVariable(const QString&, const Variant&) override {}
    void GetVariablesList(QStringList&) override {}
    bool IsVariableDefined(const QString&) override { return false; }

    std::shared_ptr<IScriptExecutor> CreateExecutor() override;
    std::shared_ptr<IScriptContainer> CreateScriptContainer() override;
    std::shared_ptr<IScriptHolder> CreateScriptHolder() override;
    // A guarded reference to the object.
    Variant VarFromObject(TObject* object) override;
};
