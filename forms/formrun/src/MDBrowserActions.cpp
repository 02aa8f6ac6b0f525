// The browser form: its menus, the console actions it takes itself and the visibility of its
// actions.

#include "formrun/MDBrowserActions.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "FormulaScope.h"
#include "formrun/DocFormView.h"
#include "formrun/GridExport.h"
#include "formrun/GridPreparation.h"
#include "formrun/QzDBItemGrid.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/ActnList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <widgets/BarManager.h>
#include <widgets/DataSetModel.h>

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds the browser form's menus from tables of entries, decides which commands are shown,
// enabled or checked, and steps in before and after the console's actions. BuildMenus must run
// first: it files the menu actions under their lower-cased names, and BrowserAction and
// UpdatePopupMenu rely on finding them there. A console action goes through BeforeActionExecute,
// which carries it out and leaves allow false, or sets allow true for the usual handling.
// UpdatePopupMenu works out the states from the current dataset, grid and rights when a menu
// opens, the master's state changes or an action ends.
struct TMenuEntry {
    const char* Name; // the action's name; the button is "Menu_" + the name without "act"
    const char* Caption;
    bool BeginGroup = false;
    bool Checkable = false;
};

// The position is the command: BuildMenus casts the index to TMDJournalCommand, so the order must
// follow that enumeration. A list with fewer entries than MDJournalCommandCount would still
// compile and leave null names at its end.
const TMenuEntry JournalEntries[MDJournalCommandCount] = {
    {"actJournalNewRecords", "Новые записи"},
    {"actJournalPost", "Учет", true},
    {"actJournalPostAll", "Учесть все Журналы"},
    {"actJournalUnpostAll", "Отменить учет всех Журналов"},
    {"actJournalRepostAll", "Обновить все учтенные Журналы"},
    {"actJournalSetOwner", "Назначить владельца", true},
    {"actJournalOpen", "Открыть Журнал...", true},
    {"actJournalAdd", "Добавить в Журнал..."},
    {"actJournalCreate", "Создать журнал..."},
    {"actJournalProps", "Свойства Журнала..."},
    {"actJournalDelete", "Удалить журнал...", true},
    {"actJournalClose", "Отменить Журнал"}};

const TMenuEntry EditEntries[] = {
    {"actFindReplace", "Найти и Заменить..."}, {"actRecalcFormulas", "Пересчитать формулы..."},
    {"actImportRecords", "Импорт записей..."}, {"actSQLScript", "SQL скрипт..."},
    {"actNewRecord", "Новая запись", true},    {"actCopyRecord", "Копировать запись"},
    {"actDelRecord", "Удалить запись"},        {"actClearData", "Удалить все записи"}};

// The first flag begins a group, the second makes the entry checkable: "false, true" is a switch
// with no separator before it. GridMenuCommands offers the same entries to the grid's menu.
const TMenuEntry ViewEntries[] = {{"actAutofilter", "Фильтр таблицы", false, true},
                                  {"actGroupPanel", "Панель группировки", false, true},
                                  {"actSummary", "Итоги", false, true},
                                  {"actColumnsCustomize", "Настроить колонки...", true},
                                  {"actFullExp", "Развернуть все"},
                                  {"actFullColps", "Свернуть все"},
                                  {"actSaveAs", "Сохранить таблицу как...", true},
                                  {"actPrintPreview", "Предварительный просмотр"},
                                  {"actPrint", "Печать..."}};

// The console actions behind the record actions of "Правка".
const struct {
    // Must also stand in EditEntries, because BuildMenus connects the action that BrowserAction
    // finds under this name.
    const char* Name;
    TConsoleAction Action;
} RecordActions[] = {{"actNewRecord", actNewRecord},
                     {"actCopyRecord", actCopyRecord},
                     {"actDelRecord", actDelRecord},
                     {"actClearData", actClearData}};

} // namespace

TMDBrowserActions::TMDBrowserActions(TfrmMDBrowser& browser) : m_browser(browser) {}

TMDBrowserActions::~TMDBrowserActions() = default;

// Names are stored in lower case to match the search in BrowserAction; a name given twice keeps
// the later action.
void TMDBrowserActions::NameAction(const QString& name, QAction* action) {
    m_namedActions[name.toLower()] = action;
}

QAction* TMDBrowserActions::AddMenuCommand(TBarSubItem* menu, const char* name, const char* caption,
                                          bool checkable, bool beginGroup) {
    auto* action = new TAction(&m_browser);
    const QString actionName = QString::fromLatin1(name);
    action->setObjectName(actionName);
    action->setText(QString::fromUtf8(caption));
    action->setCheckable(checkable);
    action->SetActionList(m_browser.m_actions);
    auto* button = new TBarButton(m_browser.m_barManager, &m_browser);
    // Drops the three letters "act": actPrint gives Menu_Print, so names need a prefix of that
    // length.
    button->SetName(QStringLiteral("Menu_") + actionName.mid(3));
    button->SetAction(action);
    // The separator belongs to the link in this menu, not to the button, and there may be no link
    // to set it on.
    if (TBarItemLink* link = menu->ItemLinks().Add(button); link && beginGroup)
        link->SetBeginGroup(true);
    NameAction(actionName, action);
    return action;
}

void TMDBrowserActions::BuildMenus() {
    m_browser.m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    TBar* bar = m_browser.m_barManager->AddMainMenuBar(m_browser.m_menuBar);
    bar->SetCaption(QStringLiteral("Меню"));
    const auto subMenu = [this, bar](const char* name, const char* caption) {
        auto* item = new TBarSubItem(m_browser.m_barManager, &m_browser);
        item->SetName(QString::fromLatin1(name));
        item->SetCaption(QString::fromUtf8(caption));
        bar->ItemLinks().Add(item);
        // The states are worked out just before the menu shows, so changes made since the last
        // time are seen without a signal for each.
        QObject::connect(item->Menu(), &QMenu::aboutToShow, &m_browser, [this] { UpdatePopupMenu(); });
        return item;
    };
    m_journalMenu = subMenu("SubMenu_Journals", "Журналы");
    m_editMenu = subMenu("SubMenu_Edit", "Правка");
    m_viewMenu = subMenu("SubMenu_View", "Вид");
    m_serviceMenu = subMenu("SubMenu_Advanced", "Сервис");

    // Returns the actions in the order of the entries, which the journal loop below needs to match
    // index and command.
    const auto addEntries = [this](TBarSubItem* menu, const TMenuEntry* entries, int count) {
        std::vector<QAction*> made;
        for (int i = 0; i < count; ++i) {
            const TMenuEntry& entry = entries[i];
            QAction* action = AddMenuCommand(menu, entry.Name, entry.Caption, entry.Checkable, entry.BeginGroup);
            made.push_back(action);
        }
        return made;
    };
    const std::vector<QAction*> journals = addEntries(m_journalMenu, JournalEntries, MDJournalCommandCount);
    for (int i = 0; i < MDJournalCommandCount; ++i) {
        m_journalActions[i] = journals[size_t(i)];
        // The index is captured by value, so each action keeps its own command after the loop
        // ends.
        QObject::connect(m_journalActions[i], &QAction::triggered, &m_browser,
                         [this, i] { m_browser.Journals().RunJournalCommand(TMDJournalCommand(i)); });
    }
    addEntries(m_editMenu, EditEntries, int(std::size(EditEntries)));
    addEntries(m_viewMenu, ViewEntries, int(std::size(ViewEntries)));

    for (const auto& entry : RecordActions)
        QObject::connect(BrowserAction(QString::fromLatin1(entry.Name)), &QAction::triggered, &m_browser,
                         [this, entry] {
                             // Qt does not support exceptions leaving a slot, so they end here:
                             // EAbort is a quiet cancel, other errors are shown.
                             try {
                                 Variant none;
                                 m_browser.DoGetHandler()->DoActionExecute(entry.Action, none);
                             } catch (const EAbort&) {
                             } catch (const Exception& e) {
                                 ErrorMsg(e.Message());
                             }
                         });
    QObject::connect(BrowserAction(QStringLiteral("actAutofilter")), &QAction::triggered, &m_browser,
                     [this](bool on) {
                         m_browser.ViewCommands().SetGridFilter(*m_browser.ViewCommands().CommandGrid(), on);
                     });
    QObject::connect(BrowserAction(QStringLiteral("actGroupPanel")), &QAction::triggered, &m_browser,
                     [this](bool on) {
                         if (TQzDBGrid* grid = m_browser.GetCurrentGrid() ? m_browser.GetCurrentGrid()
                                                                          : m_browser.dgrMDBrowser())
                             grid->SetShowGroupPanel(on);
                     });
    QObject::connect(BrowserAction(QStringLiteral("actSummary")), &QAction::triggered, &m_browser,
                     [this](bool on) {
                         m_browser.ViewCommands().SetGridSummary(*m_browser.ViewCommands().CommandGrid(), on);
                     });
    QObject::connect(BrowserAction(QStringLiteral("actColumnsCustomize")), &QAction::triggered, &m_browser,
                     [this] {
                         (m_browser.GetCurrentGrid() ? m_browser.GetCurrentGrid() : m_browser.dgrMDBrowser())
                             ->CustomizeColumns();
                     });
    QObject::connect(BrowserAction(QStringLiteral("actFullExp")), &QAction::triggered, &m_browser, [this] {
        (m_browser.GetCurrentGrid() ? m_browser.GetCurrentGrid() : m_browser.dgrMDBrowser())->FullExpand();
    });
    QObject::connect(BrowserAction(QStringLiteral("actFullColps")), &QAction::triggered, &m_browser, [this] {
        (m_browser.GetCurrentGrid() ? m_browser.GetCurrentGrid() : m_browser.dgrMDBrowser())->FullCollapse();
    });
    QObject::connect(BrowserAction(QStringLiteral("actSaveAs")), &QAction::triggered, &m_browser,
                     [this] { PromptSaveAs(); });
    QObject::connect(BrowserAction(QStringLiteral("actPrintPreview")), &QAction::triggered, &m_browser,
                     [this] { PrintGrid(true); });
    QObject::connect(BrowserAction(QStringLiteral("actPrint")), &QAction::triggered, &m_browser,
                     [this] { PrintGrid(false); });

    // A change of the master source's state refreshes the menus too, for example when its rows
    // open or editing begins.
    m_browser.m_sourceHooks.Bind(&m_browser.dsrMDBrowser());
    m_browser.m_sourceHooks.Set(&TDataSource::OnStateChange, [this](TDataSource&) { UpdatePopupMenu(); });
    m_browser.ViewCommands().BuildGridCommands();
}

// Hands the grid menus callbacks instead of finished values, so they ask the form at the moment of
// use. The callbacks hold this object, which has to outlive them.
TMDGridMenuCommands TMDBrowserActions::GridMenuCommands() {
    TMDGridMenuCommands commands;
    commands.records = {actNewRecord, actDelRecord, actRefresh, actFind};
    // actRefresh and actFind have no entry in RecordActions, so for them the answer is null.
    commands.modalCommand = [this](TConsoleAction action) -> QAction* {
        for (const auto& entry : RecordActions)
            if (entry.Action == action) return BrowserAction(QString::fromLatin1(entry.Name));
        return nullptr;
    };
    commands.handler = [this] { return m_browser.DoGetHandler(); };
    commands.rowsOpen = [this] { return m_browser.cdsMDBrowser().Active(); };
    commands.update = [this] { UpdatePopupMenu(); };
    commands.viewCommands = [this] {
        QList<QAction*> view;
        for (const TMenuEntry& entry : ViewEntries)
            if (QAction* action = BrowserAction(QString::fromLatin1(entry.Name))) view << action;
        return view;
    };
    return commands;
}

QAction* TMDBrowserActions::BrowserAction(const QString& name) const {
    const auto found = m_namedActions.find(name.toLower());
    return found == m_namedActions.end() ? nullptr : found->second;
}

// Order matters here: the journal part chains its conditions, and the record part uses the item
// and rights worked out for the editing part. Without a table node nothing is touched.
void TMDBrowserActions::UpdatePopupMenu() {
    if (!m_browser.GetTableNode()) return;
    const bool postings = (m_browser.GetTableNode()->UseOptions() & usePostings) != 0;
    const bool masterOpen = m_browser.cdsMDBrowser().Active();
    const bool journalOpen =
        m_browser.Items().PostIDStr() != GUIDToString(GUID_NULL) && !m_browser.Items().PostIDStr().isEmpty();
    m_journalMenu->SetVisible(postings ? ivAlways : ivNever);
    // Gives back what it was told, so a result can serve as a condition of the commands after it.
    const auto show = [this](TMDJournalCommand command, bool visible) {
        m_journalActions[command]->setVisible(visible);
        return visible;
    };
    // Without postings or with the master closed this is false, and it hides all the other journal
    // commands with it.
    const bool newRecords = show(jcNewRecords, masterOpen && postings);
    const bool post = show(jcPost, newRecords && m_browser.IsAllowed(urtPost));
    show(jcPostAll, post);
    const bool unpostAll = show(jcUnpostAll, newRecords && m_browser.IsAllowed(urtUndoPost));
    // Needs both rights: with urtPost but not urtUndoPost, the two posting commands show while
    // this one stays hidden.
    show(jcRepostAll, post && unpostAll);
    show(jcSetOwner, newRecords);
    show(jcOpenJournal, newRecords);
    const bool add = show(jcAddToJournal, newRecords && !m_browser.cdsMDBrowser().ReadOnly());
    show(jcNewJournal, add);
    show(jcJournalProps, newRecords && journalOpen);
    // The strictest one: besides an open journal and writable rows it needs the delete right and a
    // table not marked tnoReadOnly.
    show(jcDeleteJournal, add && journalOpen && m_browser.IsAllowed(urtDelete) &&
                              !(m_browser.GetTableNode()->TableOptions() & tnoReadOnly));
    show(jcCloseJournal, add && journalOpen);

    TDataSet* current = m_browser.GetCurrentDataSet();
    auto* ado = dynamic_cast<TQzADOClientDataSet*>(current);
    TMDBrowserItem* item = m_browser.Items().ItemByDataSet(current);
    const bool tableItem = item && item->TableNode();
    // tableItem stands before the call on item because it proves that item is not null.
    const bool editable = ado && ado->Active() && !ado->ReadOnly() && tableItem && item->IsAllowed(urtEdit);
    // The found actions are used without a null test, so these names must match the tables above.
    for (const char* name : {"actFindReplace", "actRecalcFormulas", "actImportRecords", "actSQLScript"})
        BrowserAction(QString::fromLatin1(name))->setEnabled(editable);

    // With no current grid the commands fall back to the master's grid, but only while its rows
    // are open.
    TQzDBGrid* grid = m_browser.GetCurrentGrid();
    if (!grid && masterOpen) grid = m_browser.dgrMDBrowser();
    for (const char* name : {"actAutofilter", "actGroupPanel", "actSummary", "actColumnsCustomize",
                             "actSaveAs", "actPrintPreview", "actPrint"})
        BrowserAction(QString::fromLatin1(name))->setEnabled(grid != nullptr);
    if (grid) {
        // setChecked does not emit triggered, so showing the grid's state here does not run the
        // commands connected in BuildMenus.
        BrowserAction(QStringLiteral("actAutofilter"))->setChecked(grid->AutoFilter());
        BrowserAction(QStringLiteral("actGroupPanel"))->setChecked(grid->ShowGroupPanel());
        BrowserAction(QStringLiteral("actSummary"))->setChecked(grid->ShowFooter());
    }
    m_browser.ViewCommands().UpdateGridCommands(grid);
    // Expanding and collapsing mean something only with group columns, so without them the two
    // commands are hidden, not greyed.
    const bool grouped = grid && grid->GroupColumnCount() > 0;
    BrowserAction(QStringLiteral("actFullExp"))->setVisible(grouped);
    BrowserAction(QStringLiteral("actFullColps"))->setVisible(grouped);

    // The record actions are the modal window's: elsewhere the console's own actions serve.
    const bool records = m_browser.DocumentRunMode() == drmModal && editable && item->Grid() != nullptr;
    // records is true only when editable is, which proves that current is not null before it is
    // asked for its rows.
    const bool rows = records && !current->IsEmpty();
    BrowserAction(QStringLiteral("actNewRecord"))->setEnabled(records);
    BrowserAction(QStringLiteral("actCopyRecord"))->setEnabled(rows);
    BrowserAction(QStringLiteral("actDelRecord"))->setEnabled(rows);
    BrowserAction(QStringLiteral("actClearData"))->setEnabled(rows);
    m_browser.UpdateServiceActions();
}

// ---- console actions ---------------------------------------------------------------------------

void TMDBrowserActions::CheckEditTab() {
    // Acts only when the master's grid is current, in the normal view, on the first page and set
    // not to edit. With TopGrid the focus goes to the pages as they are; otherwise the second page
    // opens, if there is one.
    QTabWidget* pages = m_browser.FormView() ? m_browser.FormView()->PgControl() : nullptr;
    if (m_browser.GetCurrentGrid() != m_browser.dgrMDBrowser() || !pages ||
        m_browser.ViewStyle != tvsNormal || pages->currentIndex() != 0 || !m_browser.DisableGridEdit)
        return;
    // The grid does not edit: the record form takes the user there (the page after the overview).
    if (m_browser.TopGrid)
        pages->setFocus();
    else if (pages->count() > 1)
        pages->setCurrentIndex(1);
}

// Runs the scripts first, then the linked pages, and either may refuse the action. On return allow
// is true only when the usual handling should follow.
void TMDBrowserActions::BeforeActionExecute(TConsoleAction action, bool& allow) {
    m_browser.Items().ScriptHandler().DoBeforeActionExecute(m_browser.DoGetHandler(), action, allow);
    // The listeners of a save run before its apply starts (their runs may save on their own).
    if (allow) m_browser.LinkedPages().CheckLinkedActions(action, allow);
    if (allow && (action == actNewRecord || action == actEditRecord) &&
        m_browser.GetCurrentDataSet() == &m_browser.cdsMDBrowser())
        CheckEditTab();
    if (!allow) return;
    // From here false means done or cancelled, so a case that wants the usual handling must set
    // allow itself.
    allow = false;
    switch (action) {
    case actLoadData:
        m_browser.OpenView();
        break;
    case actDelRecord:
        // Only a grid with multiple selection deletes its marked rows here; otherwise the deletion
        // is left to the usual handling.
        if (TQzDBGrid* grid = m_browser.GetCurrentGrid(); grid && grid->MultiSelect())
            DeleteMarkedRows(*grid);
        else
            allow = true;
        break;
    case actPostData:
        // Relies on UpdatePopupMenu: the visible entry stands for open rows, postings and the
        // urtPost right, so the console action obeys the same conditions as the menu. While it is
        // hidden the action is dropped.
        if (m_journalActions[jcPost]->isVisible()) m_browser.Journals().RunJournalCommand(jcPost);
        break;
    case actApplyFilter:
        if (TMDBrowserItem* item = m_browser.GetCurrentItem())
            DoSetItemFilter(item);
        else
            allow = true;
        break;
    case actAutoFilter:
        FilterByFocusedValue();
        break;
    case actFind:
        // The filter dialog of the current rows searches them with its conditions ("Найти
        // первую запись" and the others) and may keep them as the filter.
        if (m_browser.DoGetHandler()) m_browser.DoGetHandler()->DoSetFilter();
        break;
    case actDelFilter:
        if (m_browser.GetCurrentItem())
            ClearCurrentFilter();
        else
            allow = true;
        break;
    case actRefresh: {
        // A record being typed is asked about with the other pending changes (the handler's
        // question), not posted here: one the dataset refuses could then never be dropped.
        TQzADOClientDataSet& master = m_browser.cdsMDBrowser();
        const bool typed =
            (master.State() == TDataSetState::dsEdit || master.State() == TDataSetState::dsInsert) &&
            master.Modified();
        // Rows of the details set aside under other master records are pending changes too: they
        // are saved or dropped before the rows are read again.
        if (m_browser.Items().CheckDetailsScriptChanged() && master.GetChangeCount() == 0 && !typed) {
            // The form asks only when the changed details are all that is pending; with changes in
            // the master or a record being typed, the question is left to the handler.
            const int answer = YesNoCancelMsg(RSMDBrowserSaveChanges);
            // Leaving by break keeps allow false, so a cancel here, or a failed save on the next
            // line, stops the refresh.
            if (answer == mrCancel) break;
            if (answer == mrYes && !m_browser.Saving().SaveData()) break;
            if (answer == mrNo) m_browser.Items().CloseData();
        }
        allow = true;
        break;
    }
    case actLoadFromFile:
        AskLoadOptions();
        break;
    case actPrint:
        PrintGrid(false);
        break;
    case actPrintPreview:
        PrintGrid(true);
        break;
    case actSaveData:
    case actSaveAllData:
        // An edit the form cannot commit stops the save before anything is applied.
        if (m_browser.FormView() && !m_browser.FormView()->CommitEdits()) break;
        // The record being edited is posted to the dataset first, so it is among the changes
        // ApplyMaster sends.
        if (m_browser.cdsMDBrowser().State() == TDataSetState::dsEdit ||
            m_browser.cdsMDBrowser().State() == TDataSetState::dsInsert)
            m_browser.cdsMDBrowser().Post();
        {
            // CheckLinkedActions has already run the listeners of this save; the flag is up only
            // during the apply.
            const TFlagScope listened(m_browser.LinkedPages().SaveListened, true);
            ApplyMaster();
        }
        // The save ends here and not in the usual handling, so its after-scripts and the menu
        // update are started here.
        AfterActionExecute(action);
        break;
    case actCopyRecord:
        m_browser.Import().DoCopyRecord(m_browser.GetCurrentADODataSet());
        break;
    case actAutoFill:
        // Without an import source of its node the dataset fills itself as usual.
        if (TQzADOClientDataSet* dataSet = m_browser.GetCurrentADODataSet();
            !dataSet || !m_browser.Import().AutoFillFromImportSource(*dataSet))
            allow = true;
        break;
    default:
        allow = true;
        break;
    }
}

// Does nothing with the master closed or without a connection, and the changes then stay pending.
void TMDBrowserActions::ApplyMaster() {
    if (!m_browser.cdsMDBrowser().Active() || !TQzFormEventHandler::IsConnected()) return;
    // All or nothing: the rows of the master and of its details go in one apply, and a row the
    // server refuses keeps every other one from being saved.
    m_browser.cdsMDBrowser().ApplyUpdates(0);
}

// The scripts run before the menus are updated, so what they change is already counted.
void TMDBrowserActions::AfterActionExecute(TConsoleAction action) {
    m_browser.Items().ScriptHandler().DoAfterActionExecute(m_browser.DoGetHandler(), action);
    if (action == actRefresh) m_browser.Dicts().DictNodeID = GUID_NULL;
    UpdatePopupMenu();
}

void TMDBrowserActions::DeleteMarkedRows(TQzDBGrid& grid) {
    TMDBrowserItem* item =
        m_browser.Items().ItemByDataSet(grid.DataSource() ? grid.DataSource()->DataSet() : nullptr);
    TMDItemGrid* itemGrid = item ? item->Grid() : nullptr;
    TDataSet* dataSet = item ? item->DataSet() : nullptr;
    if (!itemGrid || !dataSet) return;
    // Taken as a list of its own, so the deletions below do not disturb what is being walked.
    const std::vector<TBookmark> marked = itemGrid->SelectedRows();
    if (marked.empty() || !YesNoMsg(RSMDBrowserDeleteMarked, btNo)) return;
    dataSet->DisableControls();
    // The guard turns the controls on again even when Delete throws.
    const auto enable = qScopeGuard([dataSet] { dataSet->EnableControls(); });
    for (const TBookmark& bookmark : marked) {
        // A bookmark may have stopped being valid since the row was marked, and is then passed
        // over.
        if (!dataSet->BookmarkValid(bookmark)) continue;
        dataSet->GotoBookmark(bookmark);
        dataSet->Delete();
    }
    itemGrid->ClearSelection();
}

void TMDBrowserActions::FilterByFocusedValue() {
    TMDBrowserItem* item = m_browser.GetCurrentItem();
    TField* field = m_browser.FocusedField();
    if (!item || !field) return;
    item->FilterByValue(*field);
    if (TDataSet* dataSet = item->DataSet()) dataSet->First();
}

void TMDBrowserActions::ClearCurrentFilter() {
    TMDBrowserItem* item = m_browser.GetCurrentItem();
    if (!item) return;
    item->SetFilter(QString());
    item->SetFiltered(false);
    // The grid keeps filters of its own per column, apart from the item's filter, and each one set
    // is emptied with an empty value. A grid of another type is left alone.
    auto* itemGrid = dynamic_cast<TQzDBItemGrid*>(item->Grid());
    if (TQzDBGrid* grid = itemGrid ? itemGrid->Grid() : nullptr)
        for (int column = 0; column < grid->ColumnCount(); ++column)
            if (grid->ColumnFiltered(column)) grid->SetColumnFilter(column, Variant());
    if (item->Index() == 0) m_browser.ViewCommands().ClearQuickFilterText();
}

void TMDBrowserActions::AskLoadOptions() {
    TDataSet* dataSet = m_browser.GetCurrentDataSet();
    if (!dataSet) return;
    // Lives on the stack and owns the controls made below, so they go with it on each return.
    QDialog dialog(&m_browser);
    dialog.setObjectName(QStringLiteral("frmLoadOptions"));
    dialog.setWindowTitle(m_browser.DoGetHandler()->GetDataSetDisplayName(dataSet) + RSMDBrowserLoadData);
    auto* layout = new QVBoxLayout(&dialog);
    auto* append = new QRadioButton(QStringLiteral("Добавить новые записи"), &dialog);
    auto* replace = new QRadioButton(QStringLiteral("Добавить новые и обновить существующие"), &dialog);
    append->setChecked(true);
    layout->addWidget(append);
    layout->addWidget(replace);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Продолжить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Closing the window counts as a cancel, and the load mode is then left as it was.
    if (dialog.exec() != QDialog::Accepted) return;
    // The mode has to be set first, as DoLoadFromFile takes no argument for it.
    m_browser.DoGetHandler()->SetFileLoadMode(replace->isChecked() ? flmAppendOrReplace : flmAppendFromFile);
    m_browser.DoGetHandler()->DoLoadFromFile();
}

// Saves the grid in use, or the master's when there is none, with the rows of its dataset; without
// open rows nothing happens.
void TMDBrowserActions::PromptSaveAs() {
    TQzDBGrid* grid = m_browser.GetCurrentGrid() ? m_browser.GetCurrentGrid() : m_browser.dgrMDBrowser();
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active()) return;
    PromptSaveGridRows(&m_browser, *grid, *dataSet, m_browser.windowTitle(),
                       BrowserAction(QStringLiteral("actSaveAs"))->text());
}

// Serves both the menu entries and the console actions; preview is only passed through to
// PrintGridRows.
void TMDBrowserActions::PrintGrid(bool preview) {
    TQzDBGrid* grid = m_browser.GetCurrentGrid() ? m_browser.GetCurrentGrid() : m_browser.dgrMDBrowser();
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active()) return;
    PrintGridRows(&m_browser, *grid, *dataSet, m_browser.windowTitle(), preview);
}
