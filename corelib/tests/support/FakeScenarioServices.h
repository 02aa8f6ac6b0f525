/*
 * Stands in for message boxes, parameter lists, script containers and the executor, keeping
 * everything in memory. A test fills the answers and routines first, then runs the code under test
 * and looks at the log, the parameters and the objects. A container carries its name and
 * parameters to the executor, which uses the name to pick the routine and never reads the script
 * text. The scripting services hand out one shared executor, so what a test registers there is
 * what the code under test runs.
 */
#pragma once
// The scenario runner's services for tests: message boxes that write to a log and answer from a
// list, and a script executor whose "scripts" are C++ routines known by name.

#include <corelib/ExecScriptIntf.h>
#include <corelib/QzActTreeIntf.h>

#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Registrations are ignored, so the category list comes back empty and an item list passed in is
// left as it was.
class FakeActionNodeServices : public TObject, public virtual IActionNodeServices {
public:
    QStringList log;
    std::deque<bool> answers; // for YesNoMsg and OkCancelMsg, in order; false when used up

    TObject* GetObjectInstance() override { return this; }
    void RegisterActionNode(const QString&, const QString&, void*, const QString&) override {}
    void UnRegisterAction(const QString&) override {}
    void RegisterPropertyPages(const QString&, const TActionPropertyPageClasses&) override {}
    void GetCategoriesList(QStringList& strings) override { strings.clear(); }
    void GetItemsByCategory(const QString&, QList<TObject*>&) override {}
    TCustomImageList* GetImageList() override { return nullptr; }
    // Both kinds of question take from the same queue, so answers must be listed in the order the
    // questions come. With answers {true, false}, a YesNoMsg followed by an OkCancelMsg gives
    // true, then false, and logs a "yesno: " and an "okcancel: " entry.
    bool YesNoMsg(const QString& msg) override { return Answer(QStringLiteral("yesno: ") + msg); }
    bool OkCancelMsg(const QString& msg) override { return Answer(QStringLiteral("okcancel: ") + msg); }
    void ErrorMsg(const QString& msg, int) override { log << QStringLiteral("error: ") + msg; }
    void ErrorMsgFmt(const QString& format, const std::vector<Variant>& args, int helpContext) override;
    void InfoMsg(const QString& msg) override { log << QStringLiteral("info: ") + msg; }
    void WarningMsg(const QString& msg) override { log << QStringLiteral("warning: ") + msg; }

private:
    bool Answer(const QString& entry);
};

class FakeScriptParam : public TObject, public virtual IScriptParam {
public:
    FakeScriptParam(const QString& name, TScriptParamType type, const Variant& value)
        : m_name(name), m_type(type), m_value(value) {}

    void SetName(const QString& name) override { m_name = name; }
    QString GetName() override { return m_name; }
    void SetParamType(TScriptParamType type) override { m_type = type; }
    TScriptParamType GetParamType() override { return m_type; }
    Variant GetValue() override { return m_value; }
    void SetValue(const Variant& value) override { m_value = value; }

private:
    QString m_name;
    TScriptParamType m_type;
    Variant m_value;
};

// Keeps parameters in the order they were created, which is also the order of a routine's
// arguments. Names are not checked for duplicates; a lookup by name ignores case and finds the
// earliest.
class FakeScriptParams : public TObject, public virtual IScriptParams {
public:
    int GetCount() override { return static_cast<int>(m_params.size()); }
    // Hands out the stored parameter itself, so SetValue on it changes the list; this is how var
    // results reach the caller. An index out of range throws std::out_of_range.
    std::shared_ptr<IScriptParam> GetParam(int index) override { return m_params.at(index); }
    std::shared_ptr<IScriptParam> GetParamByName(const QString& name) override;
    // The new parameter is already in the list, as a nameless constant with a Null value; the
    // caller fills it in through the returned pointer.
    std::shared_ptr<IScriptParam> CreateParam() override {
        return CreateParam({}, sptConst, Variant::Null());
    }
    std::shared_ptr<IScriptParam> CreateParam(const QString& name, TScriptParamType type,
                                              const Variant& value) override;
    // The index must be that of an existing parameter, as erase does no check. Later parameters
    // move down by one.
    void Remove(int index) override { m_params.erase(m_params.begin() + index); }

private:
    std::vector<std::shared_ptr<IScriptParam>> m_params;
};

// The script text and language are only stored and given back. Break points are dropped, so their
// count stays 0.
class FakeScriptContainer : public TObject, public virtual IScriptContainer {
public:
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
    void BeforeExecuteEvent(const std::shared_ptr<IScriptExecutor>&) override {}
    void AfterExecuteEvent(const std::shared_ptr<IScriptExecutor>&) override {}

private:
    QString m_name;
    QString m_script;
    QString m_language = QStringLiteral("DelphiScript");
    // Created with the container and shared with callers of GetParams, so parameters added through
    // that pointer are seen by the executor.
    std::shared_ptr<IScriptParams> m_params = std::make_shared<FakeScriptParams>();
};

// A routine gets the arguments in order; changes to sptVar arguments come back.
using FakeRoutine = std::function<Variant(std::vector<Variant>& args)>;

class FakeScriptExecutor : public TObject, public virtual IScriptExecutor {
public:
    // Keys match the container's name exactly, including case, unlike parameter names.
    QHash<QString, FakeRoutine> routines;
    // Plain pointers, not owned here. Adding under a name already present replaces the former
    // object, and running a script does not consult this table.
    QHash<QString, TObject*> objects;

    void AddObjectToScript(TObject* object, const QString& name, bool) override {
        objects.insert(name, object);
    }
    void RemoveItem(const QString& name) override { objects.remove(name); }
    Variant ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name) override;
    Variant ExecuteScript(const std::shared_ptr<IScriptContainer>& container) override;
};

class FakeActionScriptingServices : public TObject, public virtual IActionScriptingServices {
public:
    // Public so that a test can register routines before the code under test asks for an executor.
    std::shared_ptr<FakeScriptExecutor> executor = std::make_shared<FakeScriptExecutor>();

    QString ExpandExpression(const QString& expression) override { return expression; }
    void SetVariable(const QString&, const Variant&) override {}
    void AddNewVariable(const QString&, const Variant&) override {}
    // Gives the same executor at each call, so routines and objects carry over from one script run
    // to the next.
    std::shared_ptr<IScriptExecutor> CreateExecutor() override { return executor; }
    std::shared_ptr<IScriptContainer> CreateScriptContainer() override {
        return std::make_shared<FakeScriptContainer>();
    }
    // With no holder to give, a run by holder and name ends in the executor's exception for an
    // undefined script.
    std::shared_ptr<IScriptHolder> CreateScriptHolder() override { return nullptr; }
    void GetVariablesList(QStringList& strings) override { strings.clear(); }
    bool IsVariableDefined(const QString&) override { return false; }
    Variant VarFromObject(TObject* object) override { return Variant::FromObject(object); }
};
