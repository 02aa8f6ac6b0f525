/*
 * Stands in for the console while a test runs catalog code. A test creates a ConsoleScope, fills
 * `nodes` and, if it needs one, `module` through the scope's `console`, then calls catalog code
 * that reaches the same object through either interface pointer. Lookups read `nodes`, runs are
 * appended to `runs`, and the test inspects that list afterwards. The other overrides keep no
 * state and answer with a neutral value such as null, false, 0 or -1.
 */
#pragma once
// The console as catalog nodes see it: console services that do nothing, and catalog services
// that find nodes in a table and record the nodes they were asked to run. ConsoleScope puts them
// into ConsoleInterface and ContentsInterface for its lifetime.

#include <corelib/ContentsIntf.h>

#include <QHash>
#include <memory>
#include <vector>

class FakeCatalogConsole : public TObject,
                           public virtual ContentsIntf::IContents,
                           public virtual IConsoleIntf {
public:
    // The pointers here and in `runs` are borrowed: nothing in this class deletes a node, so the
    // catalog that owns the nodes has to outlive their use.
    QHash<TGUID, TCustomQzNode*> nodes; // what FindNode answers
    std::vector<TCustomQzNode*> runs;   // the nodes RunNode was given
    // Handed back by RunNode whichever node is run; null until a test sets it.
    std::shared_ptr<IConsoleModule> module;

    // The second GUID is ignored, so a node is found by its own ID alone. An ID that is not in the
    // table gives null.
    TCustomQzNode* FindNode(const TGUID& nodeID, const TGUID&) override {
        return nodes.value(nodeID, nullptr);
    }
    // Keeps call order and repeats: running A, B, A leaves three entries. The parameters, form
    // style and mode are dropped, so a test cannot check them here.
    std::shared_ptr<IConsoleModule> RunNode(TCustomQzNode* node, TQzParams*, TQzRunModuleFormStyle,
                                            TQzRunParamsMode) override {
        runs.push_back(node);
        return module;
    }

    int RegisterAction(const QString&, const QString&, const QString&, const QString&, int, const QImage&,
                       const QString&) override {
        return 0;
    }
    int IndexOfActionName(const QString&) override { return -1; }
    QString GetActionName(TConsoleAction) override { return {}; }
    QAction* GetAction(TConsoleAction) override { return nullptr; }
    QAction* FindActionByName(const QString&) override { return nullptr; }
    bool ExecuteAction(TConsoleAction, Variant&) override { return false; }
    QObject* AddActionToBar(const QString&, const QString&, const QString&, bool) override { return nullptr; }
    void AddHooker(const IInterfacePtr&) override {}
    void RemoveHooker(const IInterfacePtr&) override {}
    void UpdateActionsState(TObject*) override {}
    void NotifySettingsChanged(int, const Variant&) override {}
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    void BeginProgress(int, const QString&) override {}
    void SetProgress(int) override {}
    void SetStatusText(const QString&) override {}
    void EndProgress() override {}
    void ApplyBarStyle(QWidget*) override {}
    void UpdateWindowCaption(QWidget*) override {}
    quint32 RegisterUserEvent(const QString&) override { return 0; }
    bool SendUserEvent(TObject*, quint32, Variant&) override { return false; }
    bool ShowSettings(const std::shared_ptr<IConsoleSetupItem>&, int) override { return false; }
    void RebuildGroups() override {}
    void Clear() override {}
    void AddGroup(const std::shared_ptr<IContentsGroup>&) override {}
    void InsertGroup(int, const std::shared_ptr<IContentsGroup>&) override {}
    void RemoveGroup(const std::shared_ptr<IContentsGroup>&) override {}
    int IndexOfGroup(const std::shared_ptr<IContentsGroup>&) override { return -1; }
    int GroupCount() override { return 0; }
    std::shared_ptr<IContentsGroup> GetGroup(int) override { return nullptr; }
    std::shared_ptr<IContentsGroup> GroupByID(const QString&) override { return nullptr; }
    std::shared_ptr<IContentsPage> GetActivePage() override { return nullptr; }
    void SetActivePage(const std::shared_ptr<IContentsPage>&) override {}
    void BuildContents(TCustomQzContents*&) override {}
    QWidget* GetContentsForm() override { return nullptr; }
    void NotifyHookers(const IInterfacePtr&, TNotifyContentsServiceKind) override {}
    // Does not go through FindNode and RunNode: even an ID present in `nodes` gives null and
    // leaves no entry in `runs`.
    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID&, const TGUID&, TQzParams*, TQzRunModuleFormStyle,
                                                TQzRunParamsMode) override {
        return nullptr;
    }
    std::shared_ptr<IConsoleModule> RunModule(const QString&, const QString&, TDocumentRunMode,
                                              TQzParams*) override {
        return nullptr;
    }
    bool FindDocument(const QString&, const QString&, std::shared_ptr<IContentsDocument>&) override {
        return false;
    }
    std::shared_ptr<IConsoleModule> RunDocumentByIDs(const QString&, const QString&) override {
        return nullptr;
    }
    void RestoreLastState() override {}
    void SaveLastState() override {}
};

class ConsoleScope {
public:
    ConsoleScope() : console(std::make_shared<FakeCatalogConsole>()) {
        ConsoleInterface = console;
        ContentsInterface = console;
    }
    // Clears the pointers instead of restoring earlier values, so scopes must not be nested: the
    // end of an inner one would leave the outer one without a console.
    ~ConsoleScope() {
        ConsoleInterface.reset();
        ContentsInterface.reset();
    }
    // A copy would clear both pointers when it died, while the first scope was still in use.
    ConsoleScope(const ConsoleScope&) = delete;
    ConsoleScope& operator=(const ConsoleScope&) = delete;

    std::shared_ptr<FakeCatalogConsole> console;
};
