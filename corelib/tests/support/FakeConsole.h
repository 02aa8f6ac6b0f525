/*
 * Declares listeners, documents and service objects that write to one string list by reference, so
 * the order of steps across them can be read from a single log. They are driven by public fields:
 * a test sets flags, fills containers or supplies a handler, then calls the service and compares
 * the log and the results. Many of the remaining interface methods just answer null, false or
 * nothing. FakeContents extends FakeConsole, and ConsoleScope owns one of it together with a
 * FakeModules and the log.
 */
#pragma once
// A console for tests: the console services, window history and catalog services as the base
// library sees them, doing what the console program does behind them in the order it does it,
// and writing each step to a shared log. ConsoleScope puts them into the global service
// variables for the length of a test and empties them again. The tests of the folders above
// link it through corelib_test_support.

#include <corelib/ConsoleIntf.h>
#include <corelib/ContentsIntf.h>

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A running document: answers console actions and user events when told to.
class FakeModule : public TObject,
                   public virtual IConsoleModule,
                   public virtual IActionsEvents,
                   public virtual IConsoleEvents {
public:
    // Keeps a reference to the log, which must outlive the module. The name prefixes the log
    // entries and doubles as module name and caption.
    FakeModule(QStringList& log, const QString& name) : m_log(log), m_name(name) {}

    // ActionExecute copies this into `handled`, and so decides what ExecuteAction returns when the
    // action gets as far as this module.
    bool handlesActions = false;
    // True makes this module the last one that a user event reaches; false lets the event go on to
    // the next module.
    bool handlesEvents = false;

    TObject* GetObjectInstance() override { return this; }
    QWidget* GetForm() override { return nullptr; }
    QString GetModuleName() override { return m_name; }
    QString GetModuleCaption() override { return m_name; }
    TQzParams* GetRunParams() override { return nullptr; }
    TCustomQzNode* GetRunNode() override { return nullptr; }
    TGUID GetNodeID() override { return GUID_NULL; }
    TDocumentRunMode GetRunMode() override { return drmMDIChild; }

    void UpdateActionsState(TConsoleActions&, TConsoleActions&) override {}
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;
    void AfterActionExecute(TConsoleAction, const Variant&) override {}

    void UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) override;
    void NotifyCustomizingForm(TObject*, bool) override {}

private:
    QStringList& m_log;
    QString m_name;
};

// A listener of the console: handles actions or user events when told to.
class FakeHooker : public TObject,
                   public virtual IActionsEvents,
                   public virtual IConsoleEvents,
                   public virtual ICommonEvents {
public:
    FakeHooker(QStringList& log, const QString& name) : m_log(log), m_name(name) {}

    // True stops the action here: later hookers, the console's own handler and the active module
    // don't get it, though the after-call still goes to the hookers.
    bool handlesActions = false;
    // True keeps a user event from later hookers and from the open modules.
    bool handlesEvents = false;

    void UpdateActionsState(TConsoleActions&, TConsoleActions&) override {}
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;
    void AfterActionExecute(TConsoleAction action, const Variant& params) override;

    void UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) override;
    void NotifyCustomizingForm(TObject*, bool) override {}

    void BeforeLoadSettings() override {}
    void AfterLoadSettings() override {}
    void BeforeSaveSettings() override {}
    void AfterSaveSettings() override {}
    void NotifySettingsChanged(int kind, const Variant& value) override;

private:
    QStringList& m_log;
    QString m_name;
};

// The window history.
class FakeModules : public TObject, public virtual IConsoleModules {
public:
    std::vector<std::shared_ptr<IConsoleModule>> modules;
    // Position in `modules`; -1, or a position past the end, means that no document is active.
    int active = -1;

    int GetCount() override { return static_cast<int>(modules.size()); }
    // Raises std::out_of_range for a bad index, where GetActiveModule gives null.
    std::shared_ptr<IConsoleModule> GetModule(int index) override { return modules.at(index); }
    std::shared_ptr<IConsoleModule> GetActiveModule() override;
    void EnumModules(const TEnumModulesProc& callback) override;
    int AddForm(QWidget*) override { return -1; }
    void RemoveForm(QWidget*) override {}
    void RemoveModule(const std::shared_ptr<IConsoleModule>& module) override;
};

// The console services.
class FakeConsole : public TObject, public virtual IConsoleIntf {
public:
    explicit FakeConsole(QStringList& log);

    // Actions the console handles itself; `onOwnAction` runs them (and may raise).
    TConsoleActions ownActions;
    // Called only for an action set in `ownActions` that no hooker handled. It may be left empty:
    // the action then counts as handled all the same.
    std::function<void(TConsoleAction, Variant&)> onOwnAction;
    int updates = 0;
    // Borrowed pointer from the latest UpdateActionsState call; this field doesn't keep the sender
    // alive.
    TObject* lastUpdateSender = nullptr;

    int RegisterAction(const QString& name, const QString& caption, const QString& hint,
                       const QString& category, int shortCut, const QImage& bitmap,
                       const QString& menuName) override;
    int IndexOfActionName(const QString& name) override;
    QString GetActionName(TConsoleAction action) override;
    QAction* GetAction(TConsoleAction) override { return nullptr; }
    QAction* FindActionByName(const QString&) override { return nullptr; }
    bool ExecuteAction(TConsoleAction action, Variant& params) override;
    QObject* AddActionToBar(const QString&, const QString&, const QString&, bool) override { return nullptr; }
    void AddHooker(const IInterfacePtr& listener) override;
    void RemoveHooker(const IInterfacePtr& listener) override { m_hookers.Remove(listener); }
    void UpdateActionsState(TObject* sender) override;
    void NotifySettingsChanged(int kind, const Variant& value) override;
    bool IsBusy() override { return m_busy > 0; }
    // Calls nest and must be paired: two calls with true and one with false leave the counter at
    // 1, so IsBusy still answers true.
    void SetBusy(bool busy) override { m_busy += busy ? 1 : -1; }

    void BeginProgress(int, const QString&) override {}
    void SetProgress(int) override {}
    void SetStatusText(const QString&) override {}
    void EndProgress() override {}
    void ApplyBarStyle(QWidget*) override {}
    void UpdateWindowCaption(QWidget*) override {}
    quint32 RegisterUserEvent(const QString& name) override;
    bool SendUserEvent(TObject* sender, quint32 event, Variant& params) override;
    bool ShowSettings(const std::shared_ptr<IConsoleSetupItem>&, int) override { return false; }

    // The component names the console gave a registered action and its menu button.
    QHash<QString, QString> actionObjectNames;
    // Both tables are keyed by the name as it was first registered, and their lookups mind letter
    // case, unlike IndexOfActionName.
    QHash<QString, QString> menuItemNames;

protected:
    QStringList& m_log;

private:
    // The position of a name is its action number, so names may only be appended; removing or
    // reordering them would renumber actions.
    QStringList m_actionNames;
    // A name's position plus one is its event number, so the same append-only rule holds.
    QStringList m_eventNames;
    // Listeners of different kinds share this list; each call goes only to those that support the
    // interface it needs.
    TInterfaceList m_hookers;
    int m_busy = 0;
};

// The catalog services: documents by node GUID and module runners by module name; nodes found
// in a table, and the nodes it was asked to run.
class FakeContents : public FakeConsole, public virtual ContentsIntf::IContents {
public:
    explicit FakeContents(QStringList& log) : FakeConsole(log) {}

    // RunNodeByID looks up the exact text that GUIDToString gives, so a key must match it in
    // letter case too.
    QHash<QString, std::shared_ptr<IConsoleModule>> documents; // braced node GUID -> module
    // A missing or null entry makes RunModule raise.
    QHash<QString, std::shared_ptr<IConsoleModule>> runners;   // module name -> module
    std::vector<std::shared_ptr<IContentsGroup>> groups;
    QHash<TGUID, TCustomQzNode*> nodes; // what FindNode answers
    std::vector<TCustomQzNode*> runs;   // the nodes RunNode was given

    void RebuildGroups() override {}
    void Clear() override { groups.clear(); }
    void AddGroup(const std::shared_ptr<IContentsGroup>& group) override { groups.push_back(group); }
    void InsertGroup(int index, const std::shared_ptr<IContentsGroup>& group) override;
    void RemoveGroup(const std::shared_ptr<IContentsGroup>& group) override;
    int IndexOfGroup(const std::shared_ptr<IContentsGroup>& group) override;
    int GroupCount() override { return static_cast<int>(groups.size()); }
    std::shared_ptr<IContentsGroup> GetGroup(int index) override { return groups.at(index); }
    std::shared_ptr<IContentsGroup> GroupByID(const QString& id) override;
    std::shared_ptr<IContentsPage> GetActivePage() override { return nullptr; }
    void SetActivePage(const std::shared_ptr<IContentsPage>&) override {}
    void BuildContents(TCustomQzContents*&) override {}
    QWidget* GetContentsForm() override { return nullptr; }
    void NotifyHookers(const IInterfacePtr&, TNotifyContentsServiceKind) override {}
    // Goes by the node GUID alone and ignores the contents GUID. An unknown node gives null.
    TCustomQzNode* FindNode(const TGUID& nodeID, const TGUID&) override {
        return nodes.value(nodeID, nullptr);
    }
    // Records the node in `runs` but writes nothing to the log, unlike RunNodeByID, and answers
    // null whatever the node.
    std::shared_ptr<IConsoleModule> RunNode(TCustomQzNode* node, TQzParams*, TQzRunModuleFormStyle,
                                            TQzRunParamsMode) override {
        runs.push_back(node);
        return nullptr;
    }
    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override;
    std::shared_ptr<IConsoleModule> RunModule(const QString& moduleName, const QString& caption,
                                              TDocumentRunMode mode, TQzParams* params) override;
    bool FindDocument(const QString&, const QString&, std::shared_ptr<IContentsDocument>&) override {
        return false;
    }
    std::shared_ptr<IConsoleModule> RunDocumentByIDs(const QString&, const QString&) override {
        return nullptr;
    }
    void RestoreLastState() override {}
    void SaveLastState() override {}
};

// A group or page of the catalog pane, known by its caption.
class FakeDocument : public TObject, public virtual ICommonDocument {
public:
    explicit FakeDocument(const QString& caption) : m_caption(caption) {}

    TObject* GetObjectInstance() override { return this; }
    QString GetCaption() override { return m_caption; }
    QString GetHint() override { return {}; }
    // The caption doubles as the ID, so GroupByID finds a group by its caption, and the first of
    // two groups with equal captions wins.
    QString GetID() override { return m_caption; }
    bool GetReadOnly() override { return false; }
    QImage GetLargeImage() override { return {}; }
    QImage GetSmallImage() override { return {}; }

private:
    QString m_caption;
};

// A page that points to its group only weakly. The group owns its pages through shared pointers,
// and a strong pointer back would form a cycle that is never freed.
class FakePage : public FakeDocument, public virtual IContentsPage {
public:
    using FakeDocument::FakeDocument;

    std::shared_ptr<IContentsDocument> GetActiveDocument() override { return nullptr; }
    QWidget* GetDisplayControl() override { return nullptr; }
    std::shared_ptr<IContentsDocument> GetDocumentByID(const QString&) override { return nullptr; }
    void GetPageTree(TCustomQzNode*) override {}
    // Null when no parent was set or when the group is already gone.
    std::shared_ptr<IContentsGroup> GetParentGroup() override { return m_group.lock(); }
    void OnPageActivate() override {}
    void OnPageDeactivate() override {}
    void SetActiveDocument(const std::shared_ptr<IContentsDocument>&) override {}
    void SetParentGroup(const std::shared_ptr<IContentsGroup>& group) override { m_group = group; }
    void SaveChanges() override {}

private:
    std::weak_ptr<IContentsGroup> m_group;
};

// A group that owns its pages in the order they were added. Adding a page doesn't set the page's
// parent, so a test that needs GetParentGroup has to call SetParentGroup as well.
class FakeGroup : public FakeDocument, public virtual IContentsGroup {
public:
    using FakeDocument::FakeDocument;

    void AddPage(const std::shared_ptr<IContentsPage>& page, bool) override { m_pages.push_back(page); }
    void GetGroupNode(TCustomQzNode*, TCustomQzNode*& groupNode) override { groupNode = nullptr; }
    int GetPageCount() override { return static_cast<int>(m_pages.size()); }
    std::shared_ptr<IContentsPage> GetPages(int index) override { return m_pages.at(index); }
    int IndexOfPage(const std::shared_ptr<IContentsPage>& page) override;
    void RemovePage(const std::shared_ptr<IContentsPage>& page) override;

private:
    std::vector<std::shared_ptr<IContentsPage>> m_pages;
};

// Fills ConsoleInterface, ConsoleModulesInterface and ContentsInterface with one fake console
// for its lifetime.
class ConsoleScope {
public:
    // Sets the three variables without saving their old values, and the destructor leaves them
    // empty, so scopes must not be nested.
    ConsoleScope();
    ~ConsoleScope();
    // A copy's destructor would empty the global variables while the first scope is still in use.
    ConsoleScope(const ConsoleScope&) = delete;
    ConsoleScope& operator=(const ConsoleScope&) = delete;

    // Must stay declared before `console`, which is built with a reference to it. Members are
    // destroyed in reverse order, so the list also outlives this scope's hold on the console.
    QStringList log;
    std::shared_ptr<FakeContents> console;
    std::shared_ptr<FakeModules> modules;
};
