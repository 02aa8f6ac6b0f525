#pragma once
// Unit frmMDBrowserUnit: the window of a table node. A grid of the node's rows (the master,
// "cdsMDBrowser" on the node's provider of the business module "MDBROWSER"), the record form view
// of the current row beside it (TDocFormView, by the node's view style), the menus "Журналы",
// "Правка", "Вид" and "Сервис", and the buttons "OK", "Отмена", "Применить" when the node runs
// modally. The forms runner's module makes it for every table node (MDNodeRunner.h), sets its run
// options, and opens it (SetupNodeForm, OpenView).
//
// The run parameters it reads ("_TopGrid_", "_CheckEdit_", ...): ReadRunParamFlags, frmMDBrowser.cpp.

#include "formrun/DocFormOwner.h"
#include "formrun/FormRunUtils.h"
#include "formrun/MDBrowserActions.h"
#include "formrun/MDBrowserConnection.h"
#include "formrun/MDBrowserDicts.h"
#include "formrun/MDBrowserImport.h"
#include "formrun/MDBrowserJournals.h"
#include "formrun/MDBrowserLinkedPages.h"
#include "formrun/MDBrowserNavigator.h"
#include "formrun/MDBrowserRecordForm.h"
#include "formrun/MDBrowserSaving.h"
#include "formrun/MDBrowserTexts.h"
#include "formrun/MDBrowserViewCommands.h"
#include "formrun/MDGridMenu.h"
#include "formrun/MDJournalDialogs.h"
#include "formrun/MDNodeRunner.h"
#include "formrun/MDReplaceValues.h"
#include "formrun/ServiceMenu.h"

#include <catalog/MDTrees.h>
#include <dataset/HookBinding.h>
#include <modkit/fmFormBase.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QMenuBar;
class QSplitter;
class TActionList;
class TBarManager;
class TCustomImageList;
class TDataSource;
class TDocFormView;
class TQzADOClientDataSet;
class TQzButtonsPanel;
class TQzConnectionBroker;
class TQzDBGrid;
class TQzDBItemGrid;
class TQzFormEventHandler;
class TScriptPackage;

class TfrmMDBrowser : public TfmConsoleFormBase, public IMDNodeForm, public IDocFormOwner {
    Q_OBJECT
public:
    explicit TfrmMDBrowser(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMDBrowser() override;

    // ---- construction and opening (frmMDBrowser.cpp) ----
    // IMDNodeForm: a copy of the table node, the run options, the run parameters (objects stay
    // out), the script, the items and the form view; then Prepare.
    void SetupNodeForm(TCustomMDDocumentNode& node, const TQzParams& runParams,
                       const TMDNodeFormSetup& setup) override;
    // The run parameters into the master and the parameter dialog (objects removed).
    void Prepare();
    // Asks the parameters ("Введите параметры", their last values kept in the node's settings file,
    // section "MDNode_Params") or in query mode the condition, and opens the master; false when the
    // user cancelled. An error while opening is shown and the answer stays true (the window stays,
    // maybe empty). Parameters that hold objects never reach the server.
    bool OpenView() override;
    // The entered parameters become the run parameters; "_Cols_" and "_Pages_" choose the record
    // form's columns and pages.
    void ApplyEnteredParams();
    // Closes and opens the master again (asking first about pending changes).
    void ReOpen();
    // Whether the node lets the user do `right` (true when it does not use permissions).
    bool IsAllowed(TUserRight right) const;
    TMDTableNode* GetTableNode() const noexcept { return m_node.get(); }
    QString GetSettingsFileName() const;
    // The grid of the active control, else nullptr; its dataset (else the master), as an ADO
    // client dataset, and its item.
    TQzDBGrid* GetCurrentGrid() const;
    TDataSet* GetCurrentDataSet() override;
    TQzADOClientDataSet* GetCurrentADODataSet();
    TMDBrowserItem* GetCurrentItem();
    TQzFormEventHandler* DoGetHandler() const noexcept { return m_eventHandler; }

    // Components.
    TQzADOClientDataSet& cdsMDBrowser() const noexcept { return *m_master; }
    TDataSource& dsrMDBrowser() const noexcept { return *m_source; }
    TQzADOClientDataSet& cdsCheckEdit() const noexcept { return *m_checkEdit; }
    TQzConnectionBroker& ConnectionBroker() const noexcept { return *m_broker; }
    TQzDBGrid* dgrMDBrowser() const noexcept { return m_grid; }
    TMDBrowserItems& Items() const noexcept { return *m_items; }
    TQzButtonsPanel* ModalButtons() const noexcept { return m_modalButtons; }
    // The parameters the dialog asks (and keeps between openings).
    TQzParams& EnterParams() const noexcept { return *m_enterParams; }

    // Run options, set by the module before opening.
    bool BrowserReadOnly = false;
    bool DisableGridEdit = false;
    TMDTableNodeViewStyle ViewStyle = tvsNormal;
    bool QueryMode = false;
    bool ShowQueryDialog = false;
    QByteArray QueryState;
    QString ModuleCaption;
    // Flags of the run parameters (ReadRunParamFlags).
    bool PostNotify = false;
    bool TopGrid = false;
    bool AppendMode = false;
    bool SmartRefresh = false;
    bool CheckEditMode = false;
    bool HideTabs = false;
    bool OwnUsers = false;
    bool ModalButtonsVisible = false;
    // Non-zero while a journal command saves: the service items listening to the save stay out.
    int MasterTag = 0;
    bool BrowserInitialized() const noexcept { return m_browserInitialized; }
    bool LinksProcessed() const noexcept { return m_linksProcessed; }
    const QStringList& VisibleColumns() const noexcept { return m_visibleColumns; }
    const QString& VisiblePages() const noexcept { return m_visiblePages; }

    // ---- the window's parts, one concern each, each in its own header ----
    TMDBrowserConnection& Connection() const noexcept { return *m_connection; }
    TMDBrowserSaving& Saving() const noexcept { return *m_saving; }
    TMDBrowserActions& Actions() const noexcept { return *m_actionsPart; }
    TMDBrowserRecordForm& RecordForm() const noexcept { return *m_recordForm; }
    TMDBrowserLinkedPages& LinkedPages() const noexcept { return *m_linkedPages; }
    TMDBrowserJournals& Journals() const noexcept { return *m_journals; }
    TMDBrowserViewCommands& ViewCommands() const noexcept { return *m_viewCommands; }
    TMDBrowserImport& Import() const noexcept { return *m_import; }
    TMDBrowserDicts& Dicts() const noexcept { return *m_dicts; }
    TMDBrowserNavigator& Navigator() const noexcept { return *m_navigator; }
    TMDGridMenu& GridMenu() const noexcept { return *m_gridMenu; }

    // ---- the record form view's owner (IDocFormOwner, frmMDBrowserFormOwner.cpp) ----
    TDocFormView* FormView() const noexcept { return m_recordForm->View(); }
    void DoDictLookup(TObject* sender, int index) override;
    void DoCustomEditor(TObject* sender, int index) override;
    // The picture sniffer's answer (until the sniffer is built: the caller's class stays).
    void GetGraphicClassByValue(const Variant& value, QString& graphicClass) override;
    void SetAdditionalCaption(const QString& caption) override;
    void AddColumnEditorItem(TDataSet* dataSet, TMDColumnItem* column) override;
    bool CanSetAdditionalCaption() override { return m_recordForm->Recreated(); }
    bool CheckVisCond(TMDColumnItem* column) override;
    QString GetColCaption(TMDColumnItem* column) override;
    QString GetVisPages() override { return m_visiblePages; }

    // The catalog's node of that GUID (the node's own catalog first, else the console's
    // catalogs) when it is a table node, resp. a view node; nullptr otherwise.
    TMDTableNode* FindTableNode(const TGUID& id) const;
    TMDViewNode* FindViewNode(const TGUID& id) const;
    // The columns of the grid of `nodeID` over `dataSet` (the one column builder of the forms).
    void UpdateFields(const TGUID& nodeID, TQzADOClientDataSet* dataSet, TQzDBGrid* grid, bool lookupMode);

    // Registers the browser's script methods ("CallLookupDict"); the forms' script package does.
    static void RegisterBrowserScripts(TScriptPackage& package);

    // The service items' actions enabled by the rows of their owners (a descendant narrows them
    // by its own rows; frmMDBrowserLinks.cpp).
    virtual void UpdateServiceItems();

protected:
    // The parameter dialog; true on OK with the values in EnterParams.
    virtual bool AskParams();
    // The query dialog of query mode; true on OK with the condition in `queryText`.
    virtual bool AskQuery(QString& queryText);
    // The server's dialect of the connection (MD_SYSTEM's GetSQLDialect).
    virtual int ReadSQLDialect(const QString& connection);
    // Sets up the linked items at the first open (their datasets follow the master).
    virtual void SetupLinkedItems();
    // The record form view over the master, made once in `parent`.
    virtual TDocFormView* NewFormView(QWidget* parent);
    // Whether the master's grid joins the record form as its overview page; a window that shows
    // its rows otherwise (the tree in the grid's place) keeps the grid out.
    virtual bool HasOverviewPage() const { return true; }

    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    bool DoCloseQuery() override;
    bool event(QEvent* event) override;

private:
    // frmMDBrowser.cpp
    void BuildLayout();
    void ReadRunParamFlags(const TQzParams& params);
    void PrepareBrowserItems();
    void RunNodeScript();
    void InitBrowser();
    void OpenMaster();
    // With AppendMode: a new row in the opened master (unless read-only or already editing).
    void AppendOnOpen();
    // The focused column's field of the focused grid (else of the master's grid).
    virtual TField* FocusedField() const;
    void UpdateServiceActions();
    std::unique_ptr<TMDTableNode> m_node;
    std::unique_ptr<TQzConnectionBroker> m_broker;
    std::unique_ptr<TQzADOClientDataSet> m_master;
    std::unique_ptr<TDataSource> m_source;
    // The window's handlers on its source and the broker, cleared when it closes.
    THookBinding<TDataSource> m_sourceHooks;
    THookBinding<TQzConnectionBroker> m_brokerHooks;
    std::unique_ptr<TQzADOClientDataSet> m_checkEdit;
    std::unique_ptr<TQzADOClientDataSet> m_ownUsers;
    std::unique_ptr<TQzParams> m_enterParams;
    TQzDBGrid* m_grid;
    std::unique_ptr<TQzDBItemGrid> m_itemGrid;
    std::unique_ptr<TMDBrowserItems> m_items;
    TQzFormEventHandler* m_eventHandler;
    QMenuBar* m_menuBar;
    TBarManager* m_barManager;
    TActionList* m_actions;
    TActionList* m_serviceActions;
    TCustomImageList* m_serviceImages;
    TBarButtonsArray m_serviceButtons;

    QWidget* m_workArea;
    QSplitter* m_splitter;
    QWidget* m_pnlFormView;
    friend class TMDBrowserRecordForm;
    std::unique_ptr<TMDBrowserRecordForm> m_recordForm;
    TQzButtonsPanel* m_modalButtons;

    QStringList m_visibleColumns;
    QString m_visiblePages;
    QString m_checkEditProvider;
    bool m_browserInitialized = false;
    bool m_linksProcessed = false;
    bool m_menusPrepared = false;
    bool m_scriptRan = false;
    friend class TMDBrowserConnection;
    std::unique_ptr<TMDBrowserConnection> m_connection;
    friend class TMDBrowserJournals;
    std::unique_ptr<TMDBrowserJournals> m_journals;
    friend class TMDBrowserViewCommands;
    std::unique_ptr<TMDBrowserViewCommands> m_viewCommands;
    friend class TMDBrowserImport;
    std::unique_ptr<TMDBrowserImport> m_import;
    friend class TMDBrowserDicts;
    std::unique_ptr<TMDBrowserDicts> m_dicts;
    friend class TMDBrowserSaving;
    std::unique_ptr<TMDBrowserSaving> m_saving;
    friend class TMDBrowserLinkedPages;
    std::unique_ptr<TMDBrowserLinkedPages> m_linkedPages;
    friend class TMDBrowserActions;
    std::unique_ptr<TMDBrowserActions> m_actionsPart;
    friend class TMDBrowserNavigator;
    std::unique_ptr<TMDBrowserNavigator> m_navigator;
    std::unique_ptr<TMDGridMenu> m_gridMenu;
};
