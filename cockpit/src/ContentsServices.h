#pragma once
// The catalog services of the console (ContentsIntf::IContents), published as ContentsInterface:
// the navigation groups of the catalog pane and their pages, the active page, one catalog built
// from every page's tree, finding a node, and the road from a catalog node (or a module name) to
// a window:
//
//   folder      the folder question (DropConfirmDialog.h); on Yes every document below it runs,
//               depth first in child order
//   favourite   replaced by the node it points to; a favourite whose node is gone runs nothing
//   document    a listener's RunFromNode may take it; else the first registered runner that
//               supports it, the file check, and the runner's run, whose window joins the window
//               history; a single-instance document whose window is open is refreshed (console
//               action 19) and brought to the front instead
//
// After each rebuild the files of the allowed catalogs (ApplicationFiles) are brought up to date
// from the server when a session is open, and the user parameters of every page's catalog are
// gathered into GlobalUserParams. It is also the actions service of the pane's catalog actions
// (codes 0 to 15 of cInternalContentsActions).
//
// The catalog pane makes it (and owns the pane widget, the bars and the actions); the window
// history outlives it. Main thread only.

#include "ActionsService.h"
#include "HistoryList.h"

#include <catalog/QzFileList.h>
#include <corelib/ContentsIntf.h>

#include <QPointer>
#include <QString>
#include <memory>

class TCustomTreeContentsPage;

class TContentsServices : public TCustomActionsService, public virtual ContentsIntf::IContents {
public:
    // Made with the catalog action names and published as ContentsInterface.
    static std::shared_ptr<TContentsServices> Create(THistoryList* history, TBarManager* barManager,
                                                     TActionExecuteHandler executeHandler, QWidget* pane,
                                                     TActionList* actionList);

    TContentsServices(THistoryList* history, TBarManager* barManager, TActionExecuteHandler executeHandler,
                      QWidget* pane, TActionList* actionList);
    // Clears ContentsInterface when it is this service.
    ~TContentsServices() override;

    // IContents
    // Under a busy bracket: Clear, then (the listener list locked) nfInitGroups and nfInitPages
    // per group; then the application files, the global user parameters, and ContentsInitialized
    // for every IContentsEvents listener.
    void RebuildGroups() override;
    // Empties the application files, then removes the groups, the first first.
    void Clear() override;
    void AddGroup(const std::shared_ptr<IContentsGroup>& group) override;
    // Nothing for a group listed already; nfGroupAdded after inserting.
    void InsertGroup(int index, const std::shared_ptr<IContentsGroup>& group) override;
    // The group's pages leave it, the last first; nfGroupRemoving; then the group leaves.
    void RemoveGroup(const std::shared_ptr<IContentsGroup>& group) override;
    int IndexOfGroup(const std::shared_ptr<IContentsGroup>& group) override;
    int GroupCount() override { return m_groups.GetCount(); }
    std::shared_ptr<IContentsGroup> GetGroup(int index) override;
    std::shared_ptr<IContentsGroup> GroupByID(const QString& id) override;
    std::shared_ptr<IContentsPage> GetActivePage() override { return m_activePage; }
    // Under a busy bracket: the old page's OnPageDeactivate, the new one's OnPageActivate and
    // nfPageActivated; nothing when the page is active already.
    void SetActivePage(const std::shared_ptr<IContentsPage>& page) override;
    // The catalog is typed: no other object can arrive here.
    void BuildContents(TCustomQzContents*& catalog) override;
    QWidget* GetContentsForm() override { return m_pane; }
    void NotifyHookers(const IInterfacePtr& subject, TNotifyContentsServiceKind kind) override;
    TCustomQzNode* FindNode(const TGUID& nodeID, const TGUID& contentsID) override;
    // Failures of the run (no runner, no file) reach the caller, after the busy mark and the
    // cursor are put back.
    std::shared_ptr<IConsoleModule> RunNode(TCustomQzNode* node, TQzParams* params,
                                            TQzRunModuleFormStyle formStyle,
                                            TQzRunParamsMode paramsMode) override;
    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override;
    // Always a new window.
    std::shared_ptr<IConsoleModule> RunModule(const QString& moduleName, const QString& caption,
                                              TDocumentRunMode mode, TQzParams* params) override;
    bool FindDocument(const QString& nodeID, const QString& contentsID,
                      std::shared_ptr<IContentsDocument>& document) override;
    std::shared_ptr<IConsoleModule> RunDocumentByIDs(const QString& nodeID,
                                                     const QString& contentsID) override;
    void RestoreLastState() override;
    void SaveLastState() override;

    // The page at `position`, counting the pages of all groups in order, becomes active.
    void SetActivePageIndex(int position);
    // After a connection: the auto-run documents of every tree page that no listener takes, then
    // the home node when the pane's settings ask for it.
    void AutoRunContents();
    // The pane's "О приложении...": the text file of the active tree page, or its caption.
    void ShowPageDescription();
    // The help file of the application the user works in: that of the active tree page's
    // catalog, else of the first tree page whose catalog names one; empty when none does.
    QString ApplicationHelpFile();

    // Files of the allowed catalogs kept up to date from the server (filled by the applications
    // producer). A name is a plain file name of its folder; others are refused and left alone.
    TQzFileList& ApplicationFiles() noexcept { return m_applicationFiles; }
    void UpdateApplicationFiles();
    // Empties GlobalUserParams and gathers the user parameters of every page's catalog, the
    // first of each name winning.
    void CollectGlobalUserParams();

protected:
    void InitActionNames() override;
    // The active page first, then the service's own commands.
    void DoExecuteAction(TConsoleAction action, Variant& params, bool& handled) override;
    void DoUpdateActionsState() override;

private:
    std::shared_ptr<IConsoleModule> RunDocumentNode(TCustomQzNode* node, TQzParams* params,
                                                    TQzRunModuleFormStyle formStyle,
                                                    TQzRunParamsMode paramsMode);
    std::shared_ptr<IConsoleModule> RunDocument(TCustomQzNode* node, TQzParams* params,
                                                TQzRunModuleFormStyle formStyle, TQzRunParamsMode paramsMode);
    // Lists the module's window in the history; a console form created for it starts telling
    // its caption changes.
    void AddToHistory(const std::shared_ptr<IConsoleModule>& module);
    void HidePaneWhenAutoClose();
    // The organize dialog over the active tree page's catalog; then the page shows it afresh from
    // its root and every tree page of that catalog saves it.
    void OrganizeActivePage();
    void UpdateApplicationFile(TQzFileDir kind, const QString& name);
    bool ListenerTakes(const std::function<void(IContentsEvents&, bool&)>& ask);
    std::vector<std::shared_ptr<IContentsPage>> AllPages();
    std::shared_ptr<IContentsDocument> ActiveDocument();

    QPointer<THistoryList> m_history;
    QPointer<QWidget> m_pane;
    TInterfaceList m_groups;
    std::shared_ptr<IContentsPage> m_activePage;
    TQzFileList m_applicationFiles;
};

// The error of a run without runner: what the user asked to open (a document's caption) and
// what no runner of the console's packages opens (`missing`, such as the kind of document).
QString NoRunnerMessage(const QString& caption, const QString& missing);
// Raises the file check's errors: "Не указано имя файла!" for an empty name, and with
// `mustExist` "Файл %s не найден!" when the file is missing (the name itself when it holds a
// folder, else `defaultPath` followed by it).
void CheckModuleFile(const QString& moduleName, const QString& defaultPath, bool mustExist);
