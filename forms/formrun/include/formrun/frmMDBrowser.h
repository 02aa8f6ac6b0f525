#pragma once
// Unit frmMDBrowserUnit: the window of a table node. A grid of the node's rows (the master,
// "cdsMDBrowser" on the node's provider of the business module "MDBROWSER"), the record form view
// of the current row beside it (TDocFormView, by the node's view style), the menus "Журналы",
// "Правка", "Вид" and "Сервис", and the buttons "OK", "Отмена", "Применить" when the node runs
// modally. The forms runner's module makes it for every table node (MDNodeRunner.h), sets its run
// options, and opens it (SetupNodeForm, OpenView).
//
// Opening: the node's parameters are asked first ("Введите параметры", their last values kept in
// the node's settings file, section "MDNode_Params"), or in query mode its condition; cancelled,
// nothing opens. Parameters that hold objects never reach the server.
//
// Saving, and pending changes asked about before reopening or closing: MDBrowserSaving.h.
//
// Run parameters the window reads (names ignoring case):
//   _PostNotify_ with _NotifyUser_   PostNotify            _TopGrid_        TopGrid
//   _AppendMode_ = 1                 a new row at opening  _SmartRefresh_ = 1  SmartRefresh
//   _CheckEdit_ (a provider)         an edit or delete of a row that provider does not return for
//                                    the row's ID is dropped silently
//   _HideTabs_ = 1                   HideTabs              _UsersProvider_  the journal users
//   _DisableStringTrim_              the master keeps trailing blanks of texts
//   _Cols_ (name=caption,...)        the form view's columns; _Pages_ its pages

#include "formrun/DocFormOwner.h"
#include "formrun/FormRunUtils.h"
#include "formrun/MDBrowserDicts.h"
#include "formrun/MDBrowserImport.h"
#include "formrun/MDBrowserJournals.h"
#include "formrun/MDBrowserLinkedPages.h"
#include "formrun/MDBrowserNavigator.h"
#include "formrun/MDBrowserRecordForm.h"
#include "formrun/MDBrowserSaving.h"
#include "formrun/MDBrowserViewCommands.h"
#include "formrun/MDJournalDialogs.h"
#include "formrun/MDNodeRunner.h"
#include "formrun/MDReplaceValues.h"
#include "formrun/ServiceMenu.h"

#include <catalog/MDTrees.h>
#include <dataset/HookBinding.h>
#include <modkit/fmFormBase.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <bitset>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QToolBar;
class QLabel;
class QMenuBar;
class QSplitter;
class QTabWidget;
class TActionList;
class TBarManager;
class TBarSubItem;
class TCustomImageList;
class TDataSource;
class TDocFormView;
class TQzADOClientDataSet;
class TQzButtonsPanel;
class TQzConnectionBroker;
class TQzDBGrid;
class TQzDBItemGrid;
class TQzFormEventHandler;
class TClientDataSet;
class TMDJournalPanel;
class TParams;
class TQzDBTreeList;
class TQzEnterTab;
class TScriptPackage;
class QComboBox;
class QModelIndex;
class QTreeView;

inline const QString MDBrowserBusinessModule = QStringLiteral("MDBROWSER");
inline const QString RSMDBrowserEnterParams = QStringLiteral("Введите параметры");
inline const QString RSMDBrowserSaveChanges = QStringLiteral("Сохранить произведенные изменения?");
inline const QString RSMDBrowserDeleteMarked =
    QStringLiteral("Вы действительно хотите удалить отмеченные записи?");
inline const QString RSMDBrowserLoadData = QStringLiteral(": Загрузка данных");
inline const QString RSMDBrowserOpenError = QStringLiteral("Ошибка открытия документа.\n\r");
inline const QString RSMDBrowserSaveRefused = QStringLiteral("Изменения не сохранены.\n\r");
inline const QString RSMDBrowserNoNode = QStringLiteral("Узел \"%1\" не является таблицей");
inline const QString RSMDBrowserLoadAllRecords =
    QStringLiteral("Эта операция потребует загрузки всех записей. Продолжить?");

inline const QString RSMDBrowserNoDictionary =
    QStringLiteral("Справочник \"%1\" не найден.\r\nПроверьте правильность настройки полей формы.");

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
    // Asks the parameters (or the condition) and opens the master; false when the user cancelled.
    // An error while opening is shown and the answer stays true (the window stays, maybe empty).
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
    // Flags of the run parameters (see top).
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

    // ---- saving and the master's events (MDBrowserSaving.h) ----
    TMDBrowserSaving& Saving() const noexcept { return *m_saving; }

    // ---- console actions and visibility (frmMDBrowserActions.cpp) ----
    void BeforeActionExecute(TConsoleAction action, bool& allow);
    void AfterActionExecute(TConsoleAction action);
    // The visibility and enabled state of the browser's actions.
    void UpdatePopupMenu();
    QAction* JournalAction(TMDJournalCommand command) const { return m_journalActions[command]; }
    TBarSubItem* JournalMenu() const noexcept { return m_journalMenu; }
    // The actions of the menus by name ("actFindReplace", "actNewRecord", ...); nullptr for none.
    QAction* BrowserAction(const QString& name) const;

    // ---- the connection (frmMDBrowserConnection.cpp) ----
    // The database connection of the node: its own, else the catalog's "pQzDB", else the server
    // description's "QzDB" in "appserver.ini", else "QzDB".
    QString DbConnectionName() const;
    TSQLSyntaxParams& SyntaxParams() noexcept { return m_syntaxParams; }
    bool DialectLoaded() const noexcept { return m_dialectLoaded; }
    void ConnectionBrokerConnect();
    void ConnectionBrokerDisconnect();

    // ---- the record form view (MDBrowserRecordForm.h) and IDocFormOwner (frmMDBrowserFormOwner.cpp) ----
    TMDBrowserRecordForm& RecordForm() const noexcept { return *m_recordForm; }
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

    // ---- journals (MDBrowserJournals.h) ----
    TMDBrowserJournals& Journals() const noexcept { return *m_journals; }
    // ---- view and settings commands (MDBrowserViewCommands.h) ----
    TMDBrowserViewCommands& ViewCommands() const noexcept { return *m_viewCommands; }
    // ---- import and replace (MDBrowserImport.h) ----
    TMDBrowserImport& Import() const noexcept { return *m_import; }
    // ---- dictionaries and custom editors (MDBrowserDicts.h) ----
    TMDBrowserDicts& Dicts() const noexcept { return *m_dicts; }
    // Registers the browser's script methods ("CallLookupDict"); the forms' script package does.
    static void RegisterBrowserScripts(TScriptPackage& package);

    // ---- linked pages and service items (MDBrowserLinkedPages.h; hooks in frmMDBrowserLinks.cpp) ----
    TMDBrowserLinkedPages& LinkedPages() const noexcept { return *m_linkedPages; }
    // The service items' actions enabled by the rows of their owners (a descendant narrows them
    // by its own rows).
    virtual void UpdateServiceItems();

    // ---- navigator (MDBrowserNavigator.h) ----
    TMDBrowserNavigator& Navigator() const noexcept { return *m_navigator; }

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
    // frmMDBrowserActions.cpp
    void BuildMenus();
    // The save of the console's actSaveData: the master's one apply with its details' rows.
    void ApplyMaster();
    void CheckEditTab();
    void DeleteMarkedRows(TQzDBGrid& grid);
    void FilterByFocusedValue();
    void ClearCurrentFilter();
    void AskLoadOptions();
    void PrintGrid(bool preview);
    void PromptSaveAs();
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
    TSQLSyntaxParams m_syntaxParams;

    QMenuBar* m_menuBar;
    TBarManager* m_barManager;
    TBarSubItem* m_journalMenu = nullptr;
    TBarSubItem* m_editMenu = nullptr;
    TBarSubItem* m_viewMenu = nullptr;
    TBarSubItem* m_serviceMenu = nullptr;
    TActionList* m_actions;
    TActionList* m_serviceActions;
    TCustomImageList* m_serviceImages;
    TBarButtonsArray m_serviceButtons;
    QAction* m_journalActions[MDJournalCommandCount] = {};
    std::map<QString, QAction*> m_namedActions;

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
    bool m_dialectLoaded = false;
    bool m_menusPrepared = false;
    bool m_scriptRan = false;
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
    friend class TMDBrowserNavigator;
    std::unique_ptr<TMDBrowserNavigator> m_navigator;
};
