// The browser form: construction and the opening road.

#include "formrun/frmMDBrowser.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "formrun/DocFormView.h"
#include "formrun/GridPreparation.h"
#include "formrun/MDGridColumns.h"
#include "formrun/MDSettings.h"
#include "formrun/QueryDialogs.h"
#include "formrun/QzDBItemGrid.h"
#include "formrun/frmMDBrowserLookup.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/StringLists.h>
#include <coreui/ActnList.h>
#include <coreui/ImgList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBTreeList.h>
#include <ctrlkit/QzEnterTab.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <widgets/BarManager.h>

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const QString ParamsSection = QStringLiteral("MDNode_Params");
const QString ColsParam = QStringLiteral("_Cols_");
const QString PagesParam = QStringLiteral("_Pages_");
const QString AutoFilterDisabledParam = QStringLiteral("_AutoDataSetFilterDisabled_");

// A value that refers to an object of this process (an object or an interface).
bool IsReference(const Variant& value) {
    return value.IsObject() || value.VarType() == varDispatch || value.VarType() == varUnknown;
}

bool HasParam(const TQzParams& params, const char* name) {
    return params.FindParam(QString::fromLatin1(name)) != nullptr;
}

// A missing, empty or null parameter reads as an empty string alike; where mere presence counts,
// HasParam is the one to ask.
QString ParamText(const TQzParams& params, const char* name) {
    const TQzParam* param = params.FindParam(QString::fromLatin1(name));
    return param && !param->Value().IsEmptyOrNull() ? param->AsString() : QString();
}

// The catalog root's parameters of a node in a catalog; nullptr outside one.
TQzParams* RootParams(TCustomQzNode& node) {
    auto* contents = dynamic_cast<TCustomQzContents*>(TCustomQzTree::TreeFromNode(&node));
    return contents && contents->GetRootNode() ? contents->GetRootNode()->Params() : nullptr;
}

// `name` when no widget of the application has it, else name1, name2 ...
QString UniqueFormName(const QString& name, const QWidget* self) {
    // Looks at top-level widgets and at browser forms nested in them, ignoring case. With Orders
    // and ORDERS1 open, a third window asking for Orders becomes Orders2.
    const auto taken = [self](const QString& candidate) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != self && widget->objectName().compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
            for (QWidget* child : widget->findChildren<TfrmMDBrowser*>())
                if (child != self && child->objectName().compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
        }
        return false;
    };
    if (!taken(name)) return name;
    for (int i = 1;; ++i)
        if (const QString candidate = name + QString::number(i); !taken(candidate)) return candidate;
}

} // namespace

// Builds the window without a node: connection, datasets, grid, event handler and helper parts are
// wired here, and SetupNodeForm later gives them something to show. The three datasets go through
// the one broker, so its connect and disconnect hooks serve them together.
TfrmMDBrowser::TfrmMDBrowser(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_broker(std::make_unique<TQzConnectionBroker>()),
      m_master(std::make_unique<TQzADOClientDataSet>()),
      m_source(std::make_unique<TDataSource>(m_master.get())),
      m_checkEdit(std::make_unique<TQzADOClientDataSet>()),
      m_ownUsers(std::make_unique<TQzADOClientDataSet>()), m_enterParams(std::make_unique<TQzParams>()),
      m_grid(new TQzDBGrid(this)), m_itemGrid(std::make_unique<TQzDBItemGrid>(m_grid)),
      m_items(std::make_unique<TMDBrowserItems>(this)), m_eventHandler(new TQzFormEventHandler(this)),
      m_menuBar(new QMenuBar(this)), m_barManager(new TBarManager(this)), m_actions(new TActionList(this)),
      m_serviceActions(new TActionList(this)), m_serviceImages(new TCustomImageList(this)),
      m_workArea(new QWidget(this)), m_splitter(new QSplitter(Qt::Vertical, m_workArea)),
      m_pnlFormView(new QWidget(this)),
      m_recordForm(std::make_unique<TMDBrowserRecordForm>(*this, m_pnlFormView)),
      m_modalButtons(new TQzButtonsPanel(this)), m_connection(std::make_unique<TMDBrowserConnection>(*this)),
      m_journals(std::make_unique<TMDBrowserJournals>(*this)),
      m_viewCommands(std::make_unique<TMDBrowserViewCommands>(*this)),
      m_import(std::make_unique<TMDBrowserImport>(*this)), m_dicts(std::make_unique<TMDBrowserDicts>(*this)),
      m_saving(std::make_unique<TMDBrowserSaving>(*this)),
      m_linkedPages(std::make_unique<TMDBrowserLinkedPages>(*this)),
      m_actionsPart(std::make_unique<TMDBrowserActions>(*this)),
      m_navigator(std::make_unique<TMDBrowserNavigator>(*this)) {
    setObjectName(QStringLiteral("frmMDBrowser"));
    resize(720, 480);
    m_broker->SetName(QStringLiteral("ConnectionBroker"));
    m_broker->SetBusinessModule(MDBrowserBusinessModule);
    m_brokerHooks.Bind(m_broker.get());
    m_brokerHooks
        .Set(&TQzConnectionBroker::OnConnect, [this](TObject*) { m_connection->ConnectionBrokerConnect(); })
        .Set(&TQzConnectionBroker::OnDisconnect,
             [this](TObject*) { m_connection->ConnectionBrokerDisconnect(); });
    m_master->SetName(QStringLiteral("cdsMDBrowser"));
    m_master->SetRemoteServer(m_broker.get());
    m_master->SetEnableBCD(false);
    m_checkEdit->SetName(QStringLiteral("cdsCheckEdit"));
    m_checkEdit->SetRemoteServer(m_broker.get());
    m_checkEdit->SetReadOnly(true);
    m_ownUsers->SetName(QStringLiteral("cdsOwnUsers"));
    m_ownUsers->SetRemoteServer(m_broker.get());
    m_ownUsers->SetReadOnly(true);

    m_grid->setObjectName(QStringLiteral("dgrMDBrowser"));
    m_grid->SetDataSource(m_source.get());
    m_grid->SetAutoSort(true);
    m_grid->SetAutoSearch(true);
    // A double click goes through the event handler rather than straight to the dataset, so the
    // before and after hooks set below apply to it too. EAbort is a quiet cancel; other exceptions
    // of this family are shown, as they must not escape into Qt's event loop.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        Variant none;
        try {
            m_eventHandler->DoActionExecute(actEditRecord, none);
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    });

    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    m_eventHandler->DataSetsOrder().AddEx(
        m_master.get(), DefaultDSOItemOptions,
        HandledAction(haInsert) | HandledAction(haEdit) | HandledAction(haDelete) |
            HandledAction(haNavigation) | HandledAction(haFilter) | HandledAction(haAutoFill) |
            HandledAction(haClear) | HandledAction(haSort) | HandledAction(haPostData) |
            HandledAction(haCopyRecord) | HandledAction(haLoadFromFile) | HandledAction(haSaveToFile) |
            HandledAction(haLoadData) | HandledAction(haAutoFilter),
        QStringLiteral("Главный набор"));
    m_eventHandler->SetMasterDataSet(m_master.get());
    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&,
                                                   bool& allow) {
        m_actionsPart->BeforeActionExecute(action, allow);
    };
    m_eventHandler->OnAfterActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&) {
        m_actionsPart->AfterActionExecute(action);
    };
    m_eventHandler->OnUpdateActions = [this](TObject*, TConsoleActions&, TConsoleActions&) {
        UpdateServiceActions();
    };

    m_serviceActions->setObjectName(QStringLiteral("ServiceActions"));
    m_serviceActions->SetImages(m_serviceImages);
    m_actions->setObjectName(QStringLiteral("ActionList"));

    m_modalButtons->setObjectName(QStringLiteral("ModalButtons"));
    m_modalButtons->CreateButtons({btOk, btCancel, btApply}, btOk);
    m_modalButtons->setVisible(false);

    // From here on the order counts: BuildMenus comes before GridMenuCommands is read for the grid
    // menu, and the grid already exists when that menu is attached.
    BuildLayout();
    m_actionsPart->BuildMenus();
    m_gridMenu = std::make_unique<TMDGridMenu>(*this, m_actionsPart->GridMenuCommands());
    m_gridMenu->Attach(m_grid);
    m_saving->BindMasterEvents();
    m_recordForm->PrepareEnterTab();
}

// Takes the window apart from its users down to its data: the script's destroy handler needs the
// items and datasets intact, then the form view, event hooks and grid let go of the master, and
// m_items is freed once nothing shows its datasets.
TfrmMDBrowser::~TfrmMDBrowser() {
    if (m_scriptRan) {
        // A destructor is noexcept, so an Exception leaving it would end the program; a failing
        // script handler is logged instead.
        try {
            m_items->ScriptHandler().DoDestroy();
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << "OnDestroy of" << windowTitle() << "failed:" << e.Message();
        }
    }
    m_recordForm->FreeFormView();
    m_saving->ReleaseMasterEvents();
    m_sourceHooks.Release();
    // The grid is a Qt child of the form and dies in the QWidget destructor, after the members;
    // without this it would still point to a deleted m_source.
    m_grid->SetDataSource(nullptr);
    m_eventHandler->DataSetsOrder().ClearDataSet(m_master.get());
    m_eventHandler->SetMasterDataSet(nullptr);
    // The grids and windows that show the items' datasets let go of them first.
    m_dicts->ReleaseLookupRows();
    m_linkedPages->ReleaseGrids();
    m_items.reset();
    m_brokerHooks.Release();
}

void TfrmMDBrowser::BuildLayout() {
    m_workArea->setObjectName(QStringLiteral("pDocView"));
    m_splitter->setObjectName(QStringLiteral("splFormView"));
    m_splitter->setChildrenCollapsible(false);
    m_pnlFormView->setObjectName(QStringLiteral("pnlFormView"));
    auto* formViewLayout = new QVBoxLayout(m_pnlFormView);
    formViewLayout->setContentsMargins(0, 0, 0, 0);
    formViewLayout->setSpacing(0);
    formViewLayout->addWidget(m_recordForm->HeaderPanel());

    m_splitter->addWidget(m_grid);
    m_splitter->addWidget(m_pnlFormView);
    // A horizontal row, because PrepareServiceMenu puts the links bar into this same work area, at
    // its left or right edge.
    auto* workLayout = new QHBoxLayout(m_workArea);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->setSpacing(0);
    workLayout->addWidget(m_splitter, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_workArea, 1);
    layout->addWidget(m_modalButtons);
}

// Run parameters the window reads (names ignoring case):
//   _PostNotify_ with _NotifyUser_   PostNotify            _TopGrid_        TopGrid
//   _AppendMode_ = 1                 a new row at opening  _SmartRefresh_ = 1  SmartRefresh
//   _CheckEdit_ (a provider)         an edit or delete of a row that provider does not return for
//                                    the row's ID is dropped silently
//   _HideTabs_ = 1                   HideTabs              _UsersProvider_  the journal users
//   _DisableStringTrim_              the master keeps trailing blanks of texts
//   _Cols_ (name=caption,...)        the form view's columns; _Pages_ its pages
void TfrmMDBrowser::ReadRunParamFlags(const TQzParams& params) {
    PostNotify = HasParam(params, "_PostNotify_") && HasParam(params, "_NotifyUser_");
    TopGrid = HasParam(params, "_TopGrid_");
    // Switches compared with 1 need exactly that text: true or 01 leaves them off. _TopGrid_ and
    // _DisableStringTrim_ count by presence, even with no value.
    AppendMode = ParamText(params, "_AppendMode_") == u"1";
    SmartRefresh = ParamText(params, "_SmartRefresh_") == u"1";
    m_checkEditProvider = ParamText(params, "_CheckEdit_").trimmed();
    CheckEditMode = !m_checkEditProvider.isEmpty();
    HideTabs = ParamText(params, "_HideTabs_") == u"1";
    OwnUsers = HasParam(params, "_UsersProvider_");
    if (HasParam(params, "_DisableStringTrim_")) m_master->SetDisableStringTrim(true);
    if (CheckEditMode) m_checkEdit->SetProviderName(m_checkEditProvider);
    if (OwnUsers) m_ownUsers->SetProviderName(ParamText(params, "_UsersProvider_"));
}

// Ties the empty window to a node, in an order that matters: the node copy and the run parameters
// come first, the script and the items follow, then form view, navigator and service menu, and at
// the end the script's create handler and Prepare. A node that is no table node raises
// EQzModuleError before the form has changed.
void TfrmMDBrowser::SetupNodeForm(TCustomMDDocumentNode& node, const TQzParams& runParams,
                                  const TMDNodeFormSetup& setup) {
    auto* table = dynamic_cast<TMDTableNode*>(&node);
    if (!table) throw EQzModuleError(RSMDBrowserNoNode.arg(node.GetText()));
    // A second node object, owned by the form. The master's item, the syntax parameters and the
    // grid context get plain pointers to it, so it has to outlive their use.
    m_node = std::make_unique<TMDTableNode>();
    m_node->Assign(*table);
    // The ID is set by hand after Assign because it names the settings file and serves as
    // RunNodeID; both must match the catalog's node.
    m_node->SetID(table->ID());
    ModuleCaption = setup.Caption.isEmpty() ? node.GetText() : setup.Caption;
    setWindowTitle(ModuleCaption);
    BrowserReadOnly = setup.ReadOnly;
    DisableGridEdit = setup.DisableGridEdit;
    ViewStyle = TMDTableNodeViewStyle(setup.ViewStyle);
    QueryMode = setup.QueryMode;
    ShowQueryDialog = setup.ShowQueryDialog;
    // A node in a catalog takes two things from the root's parameters: the switch that disables
    // the automatic dataset filter, and a non-empty pQzDB, which is passed on as a hidden input
    // parameter. Outside a catalog RootParams gives null and this is skipped.
    if (const TQzParams* root = RootParams(node)) {
        m_items->SetAutoDataSetFilterDisabled(root->FindParam(AutoFilterDisabledParam) != nullptr);
        if (const TQzParam* db = root->FindParam(QStringLiteral("pQzDB")); db && !db->AsString().isEmpty())
            m_node->Params()
                ->CreateParamEx(TFieldType::ftString, QStringLiteral("pQzDB"), QString(), QString(), poHidden,
                                TParamType::ptInput)
                ->SetAsString(db->AsString());
    }

    // The header of the form view names the node.
    if (m_node->TableOptions() & tnoShowHeader) {
        m_recordForm->HeaderPanel()->setVisible(true);
        m_recordForm->HeaderTitle()->setText(m_node->GetText());
    }
    m_master->SetProviderName(m_node->GetValidProviderName());
    m_master->SetParams(runParams);
    ReadRunParamFlags(runParams);
    m_items->RunNodeID = m_node->ID();
    // The callback has to be in place before GetTableNode asks for the node. It lends a plain
    // pointer; m_node keeps ownership.
    m_items->OnGetTableNode = [this](TMDTableNode*& found) { found = m_node.get(); };
    m_items->GetTableNode();
    m_items->SetPostID(GUIDToString(GUID_NULL));
    m_items->SetPostStatus(dpsNotPosted);
    m_connection->SyntaxParams() = TSQLSyntaxParams(m_node.get());
    // The script is loaded and run before the master's item and the form view are made; its create
    // handler waits until the end of this method.
    RunNodeScript();
    PrepareBrowserItems();
    m_import->ApplyFieldsMode = afmNone;
    setObjectName(UniqueFormName(m_node->GetValidProviderName(), this));

    m_recordForm->CreateFormView();
    m_recordForm->PlaceFormView();
    m_navigator->Setup();
    // The values are positional, in the order TServiceMenuTarget declares them: form, parent,
    // images, actions, bar manager, click handler.
    TServiceMenuTarget target{
        this, m_workArea, m_serviceImages, m_serviceActions, m_barManager, [this](QObject* sender) {
            m_linkedPages->DoLnkDocItemClick(sender);
        }};
    PrepareServiceMenu(target, *m_node, DocumentRunMode(), m_serviceButtons);
    AddServiceMenuItemLinks(*m_actionsPart->ServiceMenu(), m_serviceButtons);
    m_menusPrepared = true;

    m_modalButtons->setVisible(DocumentRunMode() == drmModal);
    ModalButtonsVisible = m_modalButtons->isVisible();
    if (!m_node->ScriptFile().isEmpty()) {
        // By now grid, form view and menus exist, so the create handler can reach them.
        // m_scriptRan is set after DoCreate returns; if DoCreate throws, the destructor does not
        // call DoDestroy.
        m_items->ScriptHandler().AddItem(static_cast<TObject*>(this), MainFormName);
        m_items->ScriptHandler().DoCreate(Variant::FromObject(static_cast<TObject*>(this)));
        m_scriptRan = true;
    }
    Prepare();
    m_actionsPart->UpdatePopupMenu();
}

void TfrmMDBrowser::RunNodeScript() {
    if (m_node->ScriptFile().isEmpty()) return;
    TMDScriptHandler& script = m_items->ScriptHandler();
    script.SetNodeScript(*m_node, TMDScriptHandler::TMissingTold::StatusLine);
    script.Run();
}

void TfrmMDBrowser::PrepareBrowserItems() {
    m_items->SetConnectionBroker(m_broker.get());
    m_items->SetMasterDataSet(m_master.get());
    // The items' apply of the details rides on the master's: the browser's own steps come first.
    m_saving->ChainApplyEvents();
    // The master's item is added here; AppendOnOpen and DoShow expect it at index 0, so nothing
    // may be added before it.
    TMDBrowserItem* item = m_items->Add(m_master.get(), m_source.get(), m_itemGrid.get(), windowTitle());
    item->SetNode(m_node.get());
}

void TfrmMDBrowser::Prepare() {
    TQzParams& params = m_master->Params();
    // Counting down keeps the indexes still to come valid while parameters are removed.
    for (int i = params.Count() - 1; i >= 0; --i)
        if (IsReference(params.Items(i)->Value())) params.RemoveParam(params.Items(i));
    // m_enterParams is the working copy that the dialogs fill. The master gets its values back in
    // OpenView, so a cancelled dialog leaves the dataset's parameters as they were.
    m_enterParams->Clear();
    for (int i = 0; i < params.Count(); ++i) {
        auto* copy = static_cast<TQzParam*>(m_enterParams->Add());
        copy->Assign(*params.Items(i));
    }
    if (TQzDataSetsOrderItem* item = m_eventHandler->DataSetsOrder().Find(m_master.get()))
        item->SetDisplayName(windowTitle());
}

QString TfrmMDBrowser::GetSettingsFileName() const {
    return m_node ? GetMDBrowserFileName(m_node->ID()) : QString();
}

// Without a node nothing is allowed; a node that does not use permissions allows everything. With
// several rights in one mask, a single granted one is enough.
bool TfrmMDBrowser::IsAllowed(TUserRight right) const {
    if (!m_node) return false;
    if (!(m_node->UseOptions() & usePermissions)) return true;
    return (m_node->UserRights() & right) != 0;
}

// Climbs from the focused widget to its parents, so focus in an editor inside a grid still finds
// that grid. The isAncestorOf test rejects grids of other windows, and the climb ends at this form
// with null.
TQzDBGrid* TfrmMDBrowser::GetCurrentGrid() const {
    for (QWidget* focus = QApplication::focusWidget(); focus; focus = focus->parentWidget()) {
        if (auto* grid = qobject_cast<TQzDBGrid*>(focus); grid && isAncestorOf(grid)) return grid;
        if (focus == this) break;
    }
    return nullptr;
}

// Falls back to the main grid when no grid has the focus. Null comes back for a closed dataset or
// when no cell is current.
TField* TfrmMDBrowser::FocusedField() const {
    TQzDBGrid* grid = GetCurrentGrid() ? GetCurrentGrid() : m_grid;
    const QModelIndex current = grid->currentIndex();
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    return dataSet && dataSet->Active() && current.isValid() ? grid->Model()->ColumnField(current.column())
                                                             : nullptr;
}

// With no focused grid, or one without a dataset, the master answers, so callers get a dataset in
// either case.
TDataSet* TfrmMDBrowser::GetCurrentDataSet() {
    if (TQzDBGrid* grid = GetCurrentGrid())
        if (TDataSource* source = grid->DataSource(); source && source->DataSet()) return source->DataSet();
    return m_master.get();
}

TQzADOClientDataSet* TfrmMDBrowser::GetCurrentADODataSet() {
    return dynamic_cast<TQzADOClientDataSet*>(GetCurrentDataSet());
}

TMDBrowserItem* TfrmMDBrowser::GetCurrentItem() {
    return m_items->ItemByDataSet(GetCurrentDataSet());
}

// Runs once per window; the flag is set first, so an exception further down does not bring a
// second run. It needs m_node, which OpenView checks before the call.
void TfrmMDBrowser::InitBrowser() {
    if (m_browserInitialized) return;
    m_browserInitialized = true;
    if (const QString key = m_node->GetStrProp(tsKeyField); !key.isEmpty()) {
        // The system fields are read, changed and handed back as a whole. A non-empty
        // tsSecondField property turns the GUID key on.
        TQzCDSFields fields = m_master->SysFields();
        fields.SetIDFieldName(key);
        fields.SetGUIDKey(!m_node->GetStrProp(tsSecondField).isEmpty());
        m_master->SetSysFields(fields);
    }
    // Without journals the submenu and the journal parameters stay out.
    if (TBarSubItem* journals = m_actionsPart->JournalMenu())
        journals->SetVisible((m_node->UseOptions() & usePostings) ? ivAlways : ivNever);
    m_journals->InitJournals();
}

bool TfrmMDBrowser::AskParams() {
    TDCEnterParamsDlg dialog;
    dialog.SetCaption(RSMDBrowserEnterParams);
    dialog.SetIniFileName(GetSettingsFileName());
    dialog.SetSectionName(ParamsSection);
    dialog.OnInitialized = ParamsInitializedByScript(m_node.get(), m_items->ScriptHandler());
    dialog.SetParams(*m_enterParams);
    if (dialog.Execute(this) != mrOk) return false;
    m_enterParams->AssignValues(dialog.Params());
    return true;
}

bool TfrmMDBrowser::AskQuery(QString& queryText) {
    return m_node && TfrmQueryDialog::Execute(*m_node, m_items.get(), &QueryState, queryText);
}

// False means there is no node or the user left a dialog without confirming. A missing session,
// refused saving and a failed opening still return true, so the caller cannot read success from
// it.
bool TfrmMDBrowser::OpenView() {
    if (!m_node) return false;
    const TIntrConnectionBroker* session = GetBrokerEntry();
    if (!session || !session->GetConnected()) return true;
    InitBrowser();
    // The broker's OnConnect hook makes this same call; here it is made directly if no dialect has
    // been loaded yet.
    if (!m_connection->DialectLoaded()) m_connection->ConnectionBrokerConnect();
    if (QueryMode) {
        TParam* query = m_enterParams->FindParam(MDForceQueryParam);
        QString text = query ? query->AsString() : QString();
        // With ShowQueryDialog off, the query text already in the parameters is used as it stands,
        // for this opening; the flag set below makes the next one ask.
        if (ShowQueryDialog && !AskQuery(text)) return false;
        if (!query)
            query =
                m_enterParams->CreateParam(TFieldType::ftWideString, MDForceQueryParam, TParamType::ptInput);
        query->SetAsString(text);
        ShowQueryDialog = true;
    } else if (!AskParams()) {
        return false;
    }

    bool opened = false;
    {
        // Controls stay off while rows are exchanged. The guard also covers the early return and
        // the exceptions, and the inner block ends it before AppendOnOpen runs.
        m_items->DisableControls(false);
        const auto enable = qScopeGuard([this] {
            m_items->EnableControls(false);
            m_saving->CheckGridColumns();
        });
        ApplyEnteredParams();
        try {
            // If CheckSaveChanges says no, the method leaves with the old rows still open; new
            // values reach the master after it is closed.
            if (m_master->Active()) {
                // The rows waiting for an apply are saved or dropped first (the user chooses).
                if (!m_saving->CheckSaveChanges(false)) return true;
                m_saving->DropChanges();
                m_master->Close();
            }
            m_master->Params().AssignValues(*m_enterParams);
            // With a navigator the chosen node of its tree opens the master.
            if (m_navigator->NavPresent())
                m_navigator->Open();
            else
                OpenMaster();
            opened = true;
        } catch (const EAbort&) {
            // A deliberate stop gets a log entry but no message; opened stays false, so no row is
            // appended.
            qCInfo(lcFormRun) << "opening of" << windowTitle() << "stopped";
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << windowTitle() << "did not open:" << e.Message();
            ErrorMsg(RSMDBrowserOpenError + e.Message());
        }
    }
    // The new row of "_AppendMode_" comes once the opening has settled: the details and the
    // grids follow the master when its controls come back, and a navigator opens the master
    // rows itself.
    if (opened) AppendOnOpen();
    return true;
}

void TfrmMDBrowser::AppendOnOpen() {
    // A state other than browsing means an insert or edit is already under way, so no second row
    // is started.
    if (!AppendMode || !m_master->Active() || m_master->ReadOnly() ||
        m_master->State() != TDataSetState::dsBrowse)
        return;
    // A user who may not add rows gets the window browsing, not a refusal at its opening.
    if (m_items->Count() > 0 && !m_items->GetItem(0)->IsAllowed(urtInsert)) {
        qCInfo(lcFormRun) << "no new row of" << windowTitle() << "for a user who may not add rows";
        return;
    }
    try {
        m_master->Append();
    } catch (const EAbort&) {
        qCInfo(lcFormRun) << "new row of" << windowTitle() << "stopped";
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

// The run parameters get the entered values too. Column entries are kept as name=caption texts:
// "Name=Title, Sum" gives "Name=Title" and "Sum", blanks trimmed and empty parts skipped.
void TfrmMDBrowser::ApplyEnteredParams() {
    if (TQzParams* run = RunParams()) run->AssignValues(*m_enterParams);
    m_visibleColumns.clear();
    if (const TQzParam* cols = m_enterParams->FindParam(ColsParam))
        for (const QString& entry : cols->AsString().split(u',', Qt::SkipEmptyParts))
            m_visibleColumns << entry.trimmed();
    if (const TQzParam* pages = m_enterParams->FindParam(PagesParam)) m_visiblePages = pages->AsString();
}

void TfrmMDBrowser::OpenMaster() {
    {
        const TBusyCursor cursor(Qt::BusyCursor);
        m_master->Open();
    }
}

// Loads the rows again with the parameters the master has, without a dialog. CheckSaveChanges
// deals with pending rows first; if it says no, the present rows stay.
void TfrmMDBrowser::ReOpen() {
    if (m_master->Active() && !m_saving->CheckSaveChanges(true)) return;
    m_items->DisableControls(false);
    const auto enable = qScopeGuard([this] {
        m_items->EnableControls(false);
        m_saving->CheckGridColumns();
    });
    const TBusyCursor cursor(Qt::BusyCursor);
    try {
        m_saving->DropChanges();
        m_master->Close();
        m_master->Open();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << windowTitle() << "did not reopen:" << e.Message();
        ErrorMsg(RSMDBrowserOpenError + e.Message());
    }
}

void TfrmMDBrowser::UpdateFields(const TGUID& nodeID, TQzADOClientDataSet* dataSet, TQzDBGrid* grid,
                                 bool lookupMode) {
    if (!grid || !dataSet) return;
    TMDGridFieldsContext context;
    context.FromNode = m_node.get();
    context.MasterDataSet = m_master.get();
    context.Items = m_items.get();
    // Quick filter entries belong to the main grid. They are cleared first, because the callback
    // adds them afresh and they would pile up otherwise.
    if (grid == m_grid) {
        m_viewCommands->ClearQuickFilterFields();
        context.AddQuickFilterField = [this](const QString& caption, const QString& fieldName) {
            m_viewCommands->AddQuickFilterField(caption, fieldName);
        };
    }
    UpdateMDGridFields(*this, nodeID, dataSet, grid, lookupMode, context);
}

void TfrmMDBrowser::DoShow() {
    TfmConsoleFormBase::DoShow();
    // While m_linksProcessed is off, no settings are loaded here, and DoClose saves none.
    if (!m_linksProcessed) return;
    m_recordForm->ReCreateFormView();
    if (TMDBrowserItem* master = m_items->Count() > 0 ? m_items->GetItem(0) : nullptr)
        master->CheckLoadSettings();
    // Asked first, as a window can be shown more than once and a second load would undo what the
    // user has changed since.
    if (!m_viewCommands->SettingsLoaded()) m_viewCommands->LoadSettings();
    m_items->EvaluateAdditionalCaption();
}

void TfrmMDBrowser::DoClose(TCloseAction& action) {
    // Saving follows the same flag as the loading in DoShow; a window closed before its settings
    // were read could otherwise write over the stored ones.
    if (m_linksProcessed) m_viewCommands->SaveSettings();
    TfmConsoleFormBase::DoClose(action);
}

// A modal window drops pending changes without calling CheckSaveChanges, closes the master and
// skips the base class. Otherwise the base is asked after CheckSaveChanges has agreed.
bool TfrmMDBrowser::DoCloseQuery() {
    if (DocumentRunMode() == drmModal) {
        m_saving->DropChanges();
        m_master->Close();
        return true;
    }
    return m_saving->CheckSaveChanges(true) && TfmConsoleFormBase::DoCloseQuery();
}

bool TfrmMDBrowser::event(QEvent* event) {
    // Activated with the session connected, the form's broker joins it.
    if (event->type() == QEvent::WindowActivate) {
        const TIntrConnectionBroker* session = GetBrokerEntry();
        if (session && session->GetConnected() && !m_broker->GetConnected()) {
            // A failed connection is logged without a message box, which would take the focus and
            // bring another activation on closing. The next activation tries again.
            try {
                m_broker->SetConnected(true);
            } catch (const Exception& e) {
                qCWarning(lcFormRun) << "broker of" << windowTitle() << "not connected:" << e.Message();
            }
        }
    }
    return TfmConsoleFormBase::event(event);
}
