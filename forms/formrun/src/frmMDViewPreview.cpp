/*
 * Shows the rows of one view node in a read-only grid window, with a view menu, a service menu and
 * hooks for the node's script. SetupNodeForm must come first: it copies the node and the run
 * parameters and runs the script file. Actions then arrive through the event handler at
 * BeforeActionExecute, where actLoadData asks for parameters or a query and reopens the data set.
 * Its AfterOpen hook prepares fields, browser item and grid, while the first DoShow builds the
 * service menu. m_node, m_prepared and m_menusPrepared record how far this has got, and DoClose
 * saves only what was set up.
 */
#include "formrun/frmMDViewPreview.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "formrun/GridPreparation.h"
#include "formrun/MDSettings.h"
#include "formrun/QzDBItemGrid.h"
#include "formrun/QueryDialogs.h"

#include <catalog/MDTrees.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/IniFiles.h>
#include <corelib/StringLists.h>
#include <coreui/ActnList.h>
#include <coreui/ImgList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <widgets/BarManager.h>
#include <widgets/DataSetModel.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

// Both sections are used with the file named by GetSettingsFileName: this one by the parameter
// dialog, the next one for pane widths, whose keys are the pane's object name plus the suffix.
const QString ParamsSection = QStringLiteral("MDNode_Params");
const QString SettingsSection = QStringLiteral("MDNode_Settings");
const QString WidthKeySuffix = QStringLiteral("_Width");
// The narrowest and widest a kept pane width is taken.
constexpr int MinNavBarWidth = 40;
constexpr int MaxNavBarWidth = 4000;
const QString BusinessModule = QStringLiteral("MDBROWSER");

// A value that refers to an object of this process (an object or an interface).
bool IsReference(const Variant& value) {
    return value.IsObject() || value.VarType() == varDispatch || value.VarType() == varUnknown;
}

// The list without the parameters that hold objects: they never travel to the server.
void CopyPlainParams(const TQzParams& source, TQzParams& target) {
    // The target is emptied before the source is read, so the two must be different lists; passing
    // one list twice would lose its parameters.
    target.Clear();
    for (int i = 0; i < source.Count(); ++i) {
        const TQzParam* param = source.Items(i);
        if (IsReference(param->Value())) continue;
        auto* copy = static_cast<TQzParam*>(target.Add());
        copy->Assign(*param);
    }
}

// Reads the text an availability expression yields. " True ", "1" and "-1" count as true, -1 being
// the way a COM boolean stores true; an empty text, "0" or "yes" counts as false.
bool IsTrueText(const QString& text) {
    const QString value = text.trimmed();
    return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || value == u"1" || value == u"-1";
}

// The form becomes the action's parent and deletes it, so callers may keep plain pointers for as
// long as the form lives.
QAction* MenuAction(QWidget* form, const char* name, const QString& caption, bool checkable = false) {
    auto* action = new QAction(caption, form);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

} // namespace

// Wires the parts together without opening any data. m_node stays null until SetupNodeForm, which
// is why the methods reached from these hooks and menus test it or the data set's state first.
TfrmMDViewPreview::TfrmMDViewPreview(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_broker(std::make_unique<TQzConnectionBroker>()),
      m_dataSet(std::make_unique<TQzADOClientDataSet>()), m_dataSource(std::make_unique<TDataSource>(m_dataSet.get())),
      m_grid(new TQzDBGrid(this)), m_itemGrid(std::make_unique<TQzDBItemGrid>(m_grid)),
      m_items(std::make_unique<TMDBrowserItems>(this)), m_eventHandler(new TQzFormEventHandler(this)),
      m_menuBar(new QMenuBar(this)), m_docView(new QWidget(this)), m_barManager(new TBarManager(this)),
      m_serviceActions(new TActionList(this)), m_serviceImages(new TCustomImageList(this)),
      m_enteredParams(std::make_unique<TQzParams>()) {
    setObjectName(QStringLiteral("frmMDViewPreview"));
    resize(640, 420);
    m_broker->SetBusinessModule(BusinessModule);
    m_dataSet->SetName(QStringLiteral("cdsMDBrowser"));
    m_dataSet->SetRemoteServer(m_broker.get());
    m_dataSet->SetReadOnly(true);
    m_dataSet->SetEnableBCD(false);
    m_dataSetHooks.Bind(m_dataSet.get());
    // Hooked to the data set rather than called from OpenView, so a reopening started elsewhere,
    // such as by the event handler, prepares the fields too.
    m_dataSetHooks.Set(&TDataSet::AfterOpen, [this](TDataSet&) { AfterOpen(); });

    m_grid->setObjectName(QStringLiteral("dgrView"));
    m_grid->SetDataSource(m_dataSource.get());
    m_grid->SetHeaderLines(2);
    m_grid->SetAutoSearch(true);
    m_grid->SetAutoSort(true);
    m_grid->SetInvertSelect(true);
    m_grid->SetEditingEnabled(false);
    // A double click is sent as an ordinary action, so it passes through BeforeActionExecute: the
    // script may refuse it, and service items bound to actEditRecord run before the handler's own
    // processing.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        Variant none;
        m_eventHandler->DoActionExecute(actEditRecord, none);
    });

    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    // The event handler keeps a reference to the data set from here on; the destructor takes it
    // out again with ClearDataSet.
    m_eventHandler->DataSetsOrder().AddEx(
        m_dataSet.get(), DSOOption(dsoRefresh) | DSOOption(dsoConsoleHandled),
        HandledAction(haNavigation) | HandledAction(haFilter) | HandledAction(haSaveToFile) |
            HandledAction(haLoadData) | HandledAction(haAutoFilter) | HandledAction(haExportToTable) |
            HandledAction(haSendAsAttachment),
        QString());
    m_eventHandler->SetMasterDataSet(m_dataSet.get());
    // The allow flag is passed on by reference: leaving it false tells the event handler not to
    // carry out the action itself.
    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&, bool& allow) {
        BeforeActionExecute(action, allow);
    };
    m_eventHandler->OnAfterActionExecute = [this](TQzFormEventHandler& handler, TConsoleAction action, Variant&) {
        m_items->ScriptHandler().DoAfterActionExecute(&handler, action);
    };

    m_serviceActions->setObjectName(QStringLiteral("ServiceActions"));
    m_serviceActions->SetImages(m_serviceImages);
    m_items->SetConnectionBroker(m_broker.get());
    m_sourceHooks.Bind(m_dataSource.get());
    // Moving to another row or opening and closing the data set can change whether there are rows
    // to act on, so both events recompute the service actions.
    m_sourceHooks.Set(&TDataSource::OnDataChange, [this](TDataSource&, TField*) { UpdateServiceActions(); })
        .Set(&TDataSource::OnStateChange, [this](TDataSource&) { UpdateServiceActions(); });

    m_docView->setObjectName(QStringLiteral("pDocView"));
    auto* docLayout = new QHBoxLayout(m_docView);
    docLayout->setContentsMargins(0, 0, 0, 0);
    docLayout->setSpacing(0);
    docLayout->addWidget(m_grid, 1);

    BuildMenus();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_docView, 1);
}

TfrmMDViewPreview::~TfrmMDViewPreview() {
    // The script hears of the end first, while the data set, grid and browser items it may use
    // still exist. Without a node no script was ever set up.
    if (m_node) m_items->ScriptHandler().DoDestroy();
    // The hooks capture this form, so they are released before the teardown below can fire them on
    // a half-destroyed object.
    m_dataSetHooks.Release();
    m_sourceHooks.Release();
    // The grid is a child widget, deleted by the base class after this class's members are gone.
    // Detaching it now keeps it from reaching a data source that no longer exists; the event
    // handler is detached from the data set for the same reason.
    m_grid->SetDataSource(nullptr);
    m_eventHandler->DataSetsOrder().ClearDataSet(m_dataSet.get());
    m_eventHandler->SetMasterDataSet(nullptr);
    // The browser items hold plain pointers to the data set, data source, item grid and node, so
    // they go explicitly while all of these are still alive.
    m_items.reset();
}

// Creates the two submenus, then the view actions, then one button per action, and last the grid's
// own context menu. The service submenu stays empty here, as its items depend on the node and are
// added in DoShow.
void TfrmMDViewPreview::BuildMenus() {
    m_menuBar->setObjectName(QStringLiteral("Menu"));
    TBar* bar = m_barManager->AddMainMenuBar(m_menuBar);
    bar->SetCaption(QStringLiteral("Меню"));
    m_viewMenu = new TBarSubItem(m_barManager, this);
    m_viewMenu->SetName(QStringLiteral("SubMenu_View"));
    m_viewMenu->SetCaption(QStringLiteral("Вид"));
    m_serviceMenu = new TBarSubItem(m_barManager, this);
    m_serviceMenu->SetName(QStringLiteral("SubMenu_Advanced"));
    m_serviceMenu->SetCaption(QStringLiteral("Сервис"));
    m_serviceMenu->SetEnabled(false);
    bar->ItemLinks().Add(m_viewMenu);
    bar->ItemLinks().Add(m_serviceMenu);

    m_autoFilter = MenuAction(this, "actAutofilter", QStringLiteral("Фильтр таблицы"), true);
    // The triggered signal comes from the user's choice and not from setChecked, so SetAutoFilter
    // can update the check mark without being called again.
    connect(m_autoFilter, &QAction::triggered, this, [this](bool on) { SetAutoFilter(on); });
    m_groupPanel = MenuAction(this, "actGroupPanel", QStringLiteral("Панель группировки"), true);
    connect(m_groupPanel, &QAction::triggered, this, [this](bool on) { m_grid->SetShowGroupPanel(on); });
    QAction* adjust = MenuAction(this, "actAdjustColsWidth", QStringLiteral("Выровнять колонки по размеру окна"));
    connect(adjust, &QAction::triggered, this, [this] {
        // Stretch mode fits the columns to the window but keeps the user from resizing them; going
        // back to Interactive makes them draggable again.
        m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    });
    QAction* fit = MenuAction(this, "actFitColsWidth", QStringLiteral("Подобрать ширину колонок"));
    connect(fit, &QAction::triggered, this, [this] { m_itemGrid->FitColumnWidths(); });
    QAction* rowHeight = MenuAction(this, "actRowAutoHeight", QStringLiteral("Подобрать высоту строк"), true);
    connect(rowHeight, &QAction::triggered, this, [this](bool on) { m_grid->SetAutoHeight(on); });
    m_summary = MenuAction(this, "actSummary", QStringLiteral("Итоги"), true);
    // The checked state is not passed on, because RefreshSummary reads it from the action itself.
    // That lets Prepare and DoShow call the same method without a click.
    connect(m_summary, &QAction::triggered, this, [this] { RefreshSummary(); });
    m_saveAs = MenuAction(this, "actSaveAs", QStringLiteral("Сохранить таблицу как..."));
    connect(m_saveAs, &QAction::triggered, this, [this] { PromptSaveAs(); });
    QAction* customize = MenuAction(this, "actCustomizeColumns", QStringLiteral("Настройка колонок..."));
    connect(customize, &QAction::triggered, this, [this] { m_grid->CustomizeColumns(); });
    QAction* expand = MenuAction(this, "actFullExp", QStringLiteral("Развернуть все"));
    connect(expand, &QAction::triggered, this, [this] { m_grid->FullExpand(); });
    QAction* collapse = MenuAction(this, "actFullColps", QStringLiteral("Свернуть все"));
    connect(collapse, &QAction::triggered, this, [this] { m_grid->FullCollapse(); });
    QAction* preview = MenuAction(this, "actPrintPreview", QStringLiteral("Предварительный просмотр"));
    connect(preview, &QAction::triggered, this, [this] { PrintRows(true); });
    QAction* print = MenuAction(this, "actPrint", QStringLiteral("Печать..."));
    connect(print, &QAction::triggered, this, [this] { PrintRows(false); });

    // The order of the entries is the order in the menu, and BeginGroup puts a separator before an
    // entry. The same order goes into m_viewActions, which the grid's context menu offers.
    const struct {
        const char* Name;
        QAction* Action;
        bool BeginGroup;
    } buttons[] = {{"Menu_Autofilter", m_autoFilter, false}, {"Menu_GroupPanel", m_groupPanel, false},
                   {"Menu_AdjustColsWidth", adjust, true},   {"Menu_FitColsWidth", fit, false},
                   {"Menu_RowAutoHeight", rowHeight, false}, {"Menu_Summary", m_summary, true},
                   {"Menu_SaveAs", m_saveAs, true},          {"Menu_PrintPreview", preview, false},
                   {"Menu_Print", print, false},             {"Menu_CustomizeColumns", customize, true},
                   {"Menu_FullExp", expand, false},          {"Menu_FullColps", collapse, false}};
    for (const auto& entry : buttons) {
        auto* button = new TBarButton(m_barManager, this);
        button->SetName(QString::fromLatin1(entry.Name));
        button->SetAction(entry.Action);
        TBarItemLink* link = m_viewMenu->ItemLinks().Add(button);
        if (link && entry.BeginGroup) link->SetBeginGroup(true);
        m_viewActions << entry.Action;
    }

    // A view's rows are read only: its grid's menu refreshes and finds them, and offers "Вид".
    TMDGridMenuCommands gridCommands;
    gridCommands.records = {actRefresh, actFind};
    // These are functions rather than values, so the context menu gets the current state whenever
    // it asks, for example whether the rows are open at that moment.
    gridCommands.handler = [this] { return m_eventHandler; };
    gridCommands.rowsOpen = [this] { return m_dataSet->Active(); };
    gridCommands.viewCommands = [this] { return m_viewActions; };
    m_gridMenu = std::make_unique<TMDGridMenu>(*this, std::move(gridCommands));
    m_gridMenu->Attach(m_grid);
}

// An empty name means that no node is set yet; the methods that load and save pane widths then do
// nothing.
QString TfrmMDViewPreview::GetSettingsFileName() const {
    return m_node ? GetMDBrowserFileName(m_node->ID()) : QString();
}

// Must be given a view node; another kind throws before anything in the form has changed. The
// title is set before PrepareBrowserItems, which passes it to the browser item, and the item
// exists before the script runs.
void TfrmMDViewPreview::SetupNodeForm(TCustomMDDocumentNode& node, const TQzParams& runParams,
                                      const TMDNodeFormSetup& setup) {
    auto* view = dynamic_cast<TMDViewNode*>(&node);
    if (!view) throw EQzModuleError(QStringLiteral("Узел \"%1\" не является представлением").arg(node.GetText()));
    // The form works on its own copy, so later changes to the caller's node do not reach an open
    // window. The ID is set explicitly because it selects the settings file and becomes RunNodeID.
    m_node = std::make_unique<TMDViewNode>();
    m_node->Assign(*view);
    m_node->SetID(view->ID());
    setWindowTitle(setup.Caption.isEmpty() ? node.GetText() : setup.Caption);
    m_queryMode = setup.QueryMode;
    m_dataSet->SetProviderName(m_node->GetValidProviderName());
    // m_enteredParams remains the form's working list: OpenView lets the user change it and hands
    // it to the data set again at each opening.
    CopyPlainParams(runParams, *m_enteredParams);
    m_dataSet->SetParams(*m_enteredParams);
    m_items->RunNodeID = m_node->ID();
    PrepareBrowserItems();
    if (!m_node->ScriptFile().isEmpty()) {
        TMDScriptHandler& script = m_items->ScriptHandler();
        script.SetNodeScript(*m_node, TMDScriptHandler::TMissingTold::StatusLine);
        script.Run();
    }
}

void TfrmMDViewPreview::PrepareBrowserItems() {
    // Called from SetupNodeForm and after every opening, but there must be just one browser item,
    // so a master data set already in place ends the call. The node is attached in the first call
    // only, so it has to be set by then.
    if (m_items->MasterDataSet()) return;
    m_items->SetMasterDataSet(m_dataSet.get());
    TMDBrowserItem* item = m_items->Add(m_dataSet.get(), m_dataSource.get(), m_itemGrid.get(), windowTitle());
    // A view has no field reactions: the source's changes only refresh the service actions.
    m_sourceHooks.Set(&TDataSource::OnDataChange, [this](TDataSource&, TField*) { UpdateServiceActions(); });
    if (m_node) item->SetNode(m_node.get());
}

// Lets the user fill in the parameters, with the script given a chance to initialize the dialog.
// The entered values are copied back only on OK; false means the user gave up and the view should
// not be opened.
bool TfrmMDViewPreview::AskParams(TQzParams& params) {
    TDCEnterParamsDlg dialog;
    dialog.SetCaption(RSViewEnterParams);
    dialog.SetIniFileName(GetSettingsFileName());
    dialog.SetSectionName(ParamsSection);
    dialog.OnInitialized = ParamsInitializedByScript(m_node.get(), m_items->ScriptHandler());
    dialog.SetParams(params);
    if (dialog.Execute(this) != mrOk) return false;
    params.AssignValues(dialog.Params());
    return true;
}

// Edits the query text in place and returns false on refusal or without a node. m_queryState is
// handed over by pointer each time, so the dialog's state can outlast a single call.
bool TfrmMDViewPreview::AskQuery(QString& queryText) {
    if (!m_node) return false;
    // Before the first reading the server tells the columns' types.
    std::unique_ptr<TDataSet> structure;
    // An open data set describes its own columns. Otherwise the description is fetched into a
    // temporary data set, which must live until the dialog returns, as it is passed as a plain
    // pointer.
    if (!m_dataSet->Active()) structure = MDQueryFieldsOf(*m_dataSet);
    return TfrmQueryParamsDialog::Execute(*m_node, queryText, &m_queryState,
                                          m_dataSet->Active() ? m_dataSet.get() : structure.get());
}

// Asks first, then closes and reopens the data set. Query mode replaces the parameter dialog with
// the query dialog. False covers both a refusal and a failed opening; a refusal happens before
// Close, so rows already shown stay.
bool TfrmMDViewPreview::OpenView() {
    if (m_queryMode) {
        TParam* query = m_enteredParams->FindParam(MDForceQueryParam);
        QString text = query ? query->AsString() : QString();
        if (!AskQuery(text)) return false;
        // The parameter is created only once the query is accepted, so a cancelled dialog leaves
        // the list as it was. On later calls it is found again and its text is the starting point
        // for editing.
        if (!query) query = m_enteredParams->CreateParam(TFieldType::ftWideString, MDForceQueryParam, TParamType::ptInput);
        query->SetAsString(text);
    } else if (!AskParams(*m_enteredParams)) {
        return false;
    }
    // Set after the dialogs, so the user does not answer them under a busy cursor.
    const TBusyCursor cursor(Qt::BusyCursor);
    try {
        m_dataSet->Close();
        m_dataSet->SetParams(*m_enteredParams);
        m_dataSet->Open();
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "view" << windowTitle() << "did not open:" << e.Message();
        ErrorMsg(RSViewOpenError + e.Message());
        return false;
    }
    UpdateServiceActions();
    return true;
}

// Runs on each opening. The fields are prepared before the grid is set up over them, and the
// browser item must exist before Prepare loads its settings.
void TfrmMDViewPreview::AfterOpen() {
    if (m_node) PrepareViewFields(*m_node, *m_dataSet);
    PrepareBrowserItems();
    Prepare();
    m_grid->viewport()->update();
}

// Sets up the grid once. AfterOpen and DoShow both call it, because the data may be opened before
// or after the window appears. While the data set is closed or PrepareViewGrid fails, m_prepared
// stays false and a later call tries again.
void TfrmMDViewPreview::Prepare() {
    if (m_prepared || !m_dataSet->Active()) return;
    if (!PrepareViewGrid(m_node.get(), m_grid, m_dataSet.get())) return;
    // Kept settings are loaded after the grid has been prepared for the view, so that they apply
    // on top of that setup.
    if (m_items->Count() > 0) m_items->GetItem(0)->CheckLoadSettings();
    RefreshSummary();
    // Set before the script is told, so a script that causes another Prepare call does not start
    // the setup again.
    m_prepared = true;
    m_items->ScriptHandler().DoGridInitialized(Variant::FromObject(m_itemGrid.get()));
}

bool TfrmMDViewPreview::AutoFilter() const {
    return m_grid->AutoFilter();
}

void TfrmMDViewPreview::SetAutoFilter(bool value) {
    if (value && m_dataSet->Active() && !m_grid->LoadAllRecords()) {
        // Filtering wants all records in the grid. Up to and including AutoFilterAskRecords they
        // are loaded without a question; above that the user decides, with "No" as the default.
        // Refusing does not stop the filter from being switched on below.
        const bool many = m_dataSet->RecordCount() > AutoFilterAskRecords;
        m_grid->SetLoadAllRecords(!many || YesNoMsg(RSViewLoadAllRecords, btNo));
    }
    m_grid->SetAutoFilter(value);
    m_autoFilter->setChecked(value);
}

// Totals need every record, so switching them on loads all. Switching them off ends the full
// loading only if the table filter is off too: with both on, unchecking the totals hides the
// footer and leaves the loading as it is.
void TfrmMDViewPreview::RefreshSummary() {
    const bool totals = m_summary->isChecked();
    if (totals)
        m_grid->SetLoadAllRecords(true);
    else if (!m_autoFilter->isChecked())
        m_grid->SetLoadAllRecords(false);
    m_grid->SetShowFooter(totals);
}

bool TfrmMDViewPreview::SaveAs(const QString& fileName, TGridExportFormat format) {
    return SaveGridRows(*m_grid, *m_dataSet, format, fileName, windowTitle());
}

void TfrmMDViewPreview::PromptSaveAs() {
    if (!m_dataSet->Active()) return;
    PromptSaveGridRows(this, *m_grid, *m_dataSet, windowTitle(), m_saveAs->text());
}

void TfrmMDViewPreview::PrintRows(bool preview) {
    if (!m_dataSet->Active()) return;
    PrintGridRows(this, *m_grid, *m_dataSet, windowTitle(), preview);
}

// Each action's data holds the index of its service item in the node. With no rows, an ordinary
// item is disabled and a standalone one stays enabled, as it does not depend on a record; an index
// without an item counts as not standalone.
void TfrmMDViewPreview::UpdateServiceActions() {
    if (!m_node) return;
    const bool rows = m_dataSet->Active() && !m_dataSet->IsEmpty();
    for (int i = 0; i < m_serviceActions->ActionCount(); ++i) {
        TCustomAction* action = m_serviceActions->Actions(i);
        const TMDLinkedItem* item = m_node->GetAllServiceItems(action->data().toInt());
        action->setEnabled(rows || (item && item->Standalone()));
    }
}

void TfrmMDViewPreview::DoShow() {
    TfmConsoleFormBase::DoShow();
    // Covers data opened before the window was shown. In that case the script may hear
    // DoGridInitialized earlier than DoCreate.
    Prepare();
    if (!m_menusPrepared && m_node) {
        // Set before the work starts, so showing the window again, even from within these calls,
        // does not add the service items twice.
        m_menusPrepared = true;
        TServiceMenuTarget target{this, m_docView, m_serviceImages, m_serviceActions, m_barManager,
                                  [this](QObject* sender) { DoLnkDocItemClick(sender); }};
        PrepareServiceMenu(target, *m_node, DocumentRunMode(), m_serviceButtons);
        AddServiceMenuItemLinks(*m_serviceMenu, m_serviceButtons);
        // Needs the actions that PrepareServiceMenu has just put into m_serviceActions. The
        // script's DoCreate comes last, so it finds the menus filled and the pane widths restored.
        UpdateServiceActions();
        LoadNavBarWidths();
        m_items->ScriptHandler().DoCreate(Variant::FromObject(static_cast<TObject*>(this)));
    }
    RefreshSummary();
}

void TfrmMDViewPreview::DoClose(TCloseAction& action) {
    // A grid that was never prepared has no loaded settings, and saving it would replace the
    // user's kept ones with defaults. The pane widths are guarded likewise by m_menusPrepared.
    if (m_prepared) m_items->SaveSettings();
    if (m_menusPrepared) SaveNavBarWidths();
    TfmConsoleFormBase::DoClose(action);
}

void TfrmMDViewPreview::LoadNavBarWidths() {
    const QString file = GetSettingsFileName();
    if (file.isEmpty()) return;
    TMemIniFile ini(file);
    for (TLinksNavBar* bar : findChildren<TLinksNavBar*>()) {
        // The default of 0 lies outside the accepted range, so a missing key leaves the pane at
        // its own width. A kept 40 or 4000 is applied, while 39 or 4001 is ignored.
        const int width = ini.ReadInteger(SettingsSection, bar->objectName() + WidthKeySuffix, 0);
        if (width >= MinNavBarWidth && width <= MaxNavBarWidth) bar->setFixedWidth(width);
    }
}

void TfrmMDViewPreview::SaveNavBarWidths() {
    const QString file = GetSettingsFileName();
    const QList<TLinksNavBar*> bars = findChildren<TLinksNavBar*>();
    if (file.isEmpty() || bars.isEmpty()) return;
    try {
        TMemIniFile ini(file);
        for (TLinksNavBar* bar : bars)
            ini.WriteInteger(SettingsSection, bar->objectName() + WidthKeySuffix, bar->width());
        // TMemIniFile collects the writes in memory; without this call none of the widths would
        // reach the file.
        ini.UpdateFile();
    } catch (const Exception& e) {
        // The window closes all the same; the widths stay as they were kept.
        qCWarning(lcFormRun) << "pane widths of" << windowTitle() << "not saved to" << file << ':' << e.Message();
    }
}

// Returns null when the data set is closed or no cell is current, so callers must test the result.
TField* TfrmMDViewPreview::FocusedField() const {
    const QModelIndex current = m_grid->currentIndex();
    return m_dataSet->Active() && current.isValid() ? m_grid->Model()->ColumnField(current.column()) : nullptr;
}

// The sender must be an action whose data is the service item's index, the same link
// UpdateServiceActions uses; anything else is ignored.
void TfrmMDViewPreview::DoLnkDocItemClick(QObject* sender) {
    auto* action = qobject_cast<QAction*>(sender);
    if (!action || !m_node) return;
    const TMDLinkedItem* item = m_node->GetAllServiceItems(action->data().toInt());
    if (!item) return;
    DoCallLinkedItem(*item, FocusedField());
}

// Common path for menu clicks and for items bound to an action. The field may be null.
void TfrmMDViewPreview::DoCallLinkedItem(const TMDLinkedItem& item, TField* field) {
    // An item with a blank expression is always available. Otherwise the expression is evaluated
    // on the master data set, and a result such as "0" or an empty text shows the item's own
    // message, or the general one, and ends the call.
    if (!item.AvlExpr().trimmed().isEmpty() && !IsTrueText(m_items->EvaluateMasterDataSetExpr(item.AvlExpr()))) {
        InfoMsg(item.AvlMsg().isEmpty() ? RSServiceDenied : item.AvlMsg());
        return;
    }
    FormRunUtils::CallLinkedItem(this, m_dataSet.get(), m_items.get(), item, field);
    if (item.AutoClose()) close();
}

// Runs the node's service items bound to this action, in node order and without a focused field.
// The first one with ActionStop clears the flag, which also ends the loop, so later items are not
// run. The flag is cleared even if the item was refused as unavailable.
void TfrmMDViewPreview::CheckLinkedActions(TConsoleAction action, bool& allow) {
    if (!m_node) return;
    for (int i = 0, count = m_node->GetAllServiceItemCount(); i < count && allow; ++i) {
        const TMDLinkedItem* item = m_node->GetAllServiceItems(i);
        if (!item || item->Action() != action) continue;
        DoCallLinkedItem(*item, nullptr);
        if (item->ActionStop()) allow = false;
    }
}

void TfrmMDViewPreview::FilterByFocusedValue() {
    TMDBrowserItem* item = m_items->Count() > 0 ? m_items->GetItem(0) : nullptr;
    TField* field = FocusedField();
    if (!item || !field) return;
    item->FilterByValue(*field);
    // Goes to the first row that passes the new filter.
    m_dataSet->First();
}

// Filters live in two places, the browser item and the grid's columns, and both have to be cleared
// to show all rows again. An empty Variant removes a column's filter.
void TfrmMDViewPreview::ClearFilter() {
    if (TMDBrowserItem* item = m_items->Count() > 0 ? m_items->GetItem(0) : nullptr) {
        item->SetFilter(QString());
        item->SetFiltered(false);
    }
    for (int column = 0; column < m_grid->ColumnCount(); ++column)
        if (m_grid->ColumnFiltered(column)) m_grid->SetColumnFilter(column, Variant());
}

// Decides who carries out an action: the script may refuse it first, then the linked service items
// may stop it, and only then does the form act.
void TfrmMDViewPreview::BeforeActionExecute(TConsoleAction action, bool& allow) {
    m_items->ScriptHandler().DoBeforeActionExecute(m_eventHandler, action, allow);
    if (allow) CheckLinkedActions(action, allow);
    if (!allow) return;
    // From here false means that the form has dealt with the action itself. The navigation cases
    // and the default set it back to true and leave the work to the event handler, as with
    // actRefresh.
    allow = false;
    switch (action) {
    case actLoadData:
        // A reload keeps the prepared grid, so the columns as the user arranged them are not set
        // up again. The mark is dropped only if the data set is not active after a successful
        // OpenView; a cancelled one leaves it alone.
        if (OpenView()) m_prepared = m_prepared && m_dataSet->Active();
        break;
    case actGotoFirst:
    case actGotoPrev:
    case actGotoNext:
    case actGotoLast:
        allow = true;
        break;
    case actApplyFilter:
        if (m_items->Count() > 0) DoSetItemFilter(m_items->GetItem(0));
        break;
    case actAutoFilter:
        FilterByFocusedValue();
        break;
    case actDelFilter:
        ClearFilter();
        break;
    case actPrint:
        PrintRows(false);
        break;
    case actPrintPreview:
        PrintRows(true);
        break;
    default:
        allow = true;
        break;
    }
}
