// The browser form: its menus, the console actions it takes itself and the visibility of its
// actions.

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

// Builds the browser's menu bar from static tables and keeps the resulting actions in a map by
// lower-case name, through which the rest of the code reaches them. UpdatePopupMenu derives their
// state from the node, the master, the current item and the current grid. BeforeActionExecute
// sorts the console actions: scripts and linked pages may refuse first, then the form either does
// the work itself and leaves allow false, or sets allow true and passes the action on. Saves go
// through ApplyMaster to a single apply, followed by AfterActionExecute. Deleting, filtering,
// loading and printing have helpers of their own.
struct TMenuEntry {
    const char* Name; // the action's name; the button is "Menu_" + the name without "act"
    const char* Caption;
    bool BeginGroup = false;
    bool Checkable = false;
};

// The position of a row is its command: BuildMenus casts the index to TMDJournalCommand, so row 1,
// "actJournalPost", runs as TMDJournalCommand(1). Reordering rows here without the enum would bind
// captions to other commands.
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

// UpdatePopupMenu enables the first four entries whenever the current table can be edited; the
// last four also need a modal window, and three of those need at least one row.
const TMenuEntry EditEntries[] = {
    {"actFindReplace", "Найти и Заменить..."}, {"actRecalcFormulas", "Пересчитать формулы..."},
    {"actImportRecords", "Импорт записей..."}, {"actSQLScript", "SQL скрипт..."},
    {"actNewRecord", "Новая запись", true},    {"actCopyRecord", "Копировать запись"},
    {"actDelRecord", "Удалить запись"},        {"actClearData", "Удалить все записи"}};

// The three checkable entries mirror a property of the grid, so their check marks are read back
// from it on each menu update.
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
    const char* Name;
    TConsoleAction Action;
} RecordActions[] = {{"actNewRecord", actNewRecord},
                     {"actCopyRecord", actCopyRecord},
                     {"actDelRecord", actDelRecord},
                     {"actClearData", actClearData}};

} // namespace

// The actions are created before any of the lookups below, because BrowserAction finds only names
// that addEntries has already put in the map. A name connected here but absent from the tables
// would give a null sender.
void TfrmMDBrowser::BuildMenus() {
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    TBar* bar = m_barManager->AddMainMenuBar(m_menuBar);
    bar->SetCaption(QStringLiteral("Меню"));
    const auto subMenu = [this, bar](const char* name, const char* caption) {
        auto* item = new TBarSubItem(m_barManager, this);
        item->SetName(QString::fromLatin1(name));
        item->SetCaption(QString::fromUtf8(caption));
        bar->ItemLinks().Add(item);
        // The state is worked out again just before a menu opens, so it fits the grid and the item
        // that are current at that moment.
        connect(item->Menu(), &QMenu::aboutToShow, this, [this] { UpdatePopupMenu(); });
        return item;
    };
    m_journalMenu = subMenu("SubMenu_Journals", "Журналы");
    m_editMenu = subMenu("SubMenu_Edit", "Правка");
    m_viewMenu = subMenu("SubMenu_View", "Вид");
    m_serviceMenu = subMenu("SubMenu_Advanced", "Сервис");

    // Makes one action and one button for each table row and returns the actions in table order,
    // which the journal loop relies on when it indexes them.
    const auto addEntries = [this](TBarSubItem* menu, const TMenuEntry* entries, int count) {
        std::vector<QAction*> made;
        for (int i = 0; i < count; ++i) {
            const TMenuEntry& entry = entries[i];
            auto* action = new TAction(this);
            const QString name = QString::fromLatin1(entry.Name);
            action->setObjectName(name);
            action->setText(QString::fromUtf8(entry.Caption));
            action->setCheckable(entry.Checkable);
            action->SetActionList(m_actions);
            auto* button = new TBarButton(m_barManager, this);
            button->SetName(QStringLiteral("Menu_") + name.mid(3));
            button->SetAction(action);
            // The separator belongs to the link, the button's place in this menu, and not to the
            // button itself; hence the check that Add returned one.
            if (TBarItemLink* link = menu->ItemLinks().Add(button); link && entry.BeginGroup)
                link->SetBeginGroup(true);
            // Keys are stored in lower case, as BrowserAction lowers the name it is asked for:
            // "actSaveAs" is kept as "actsaveas" and is found in whatever case it is written.
            m_namedActions[name.toLower()] = action;
            made.push_back(action);
        }
        return made;
    };
    const std::vector<QAction*> journals = addEntries(m_journalMenu, JournalEntries, MDJournalCommandCount);
    for (int i = 0; i < MDJournalCommandCount; ++i) {
        // The index is captured by value, so each action keeps its own command after the loop has
        // ended.
        m_journalActions[i] = journals[size_t(i)];
        connect(m_journalActions[i], &QAction::triggered, this,
                [this, i] { m_journals->RunJournalCommand(TMDJournalCommand(i)); });
    }
    addEntries(m_editMenu, EditEntries, int(std::size(EditEntries)));
    addEntries(m_viewMenu, ViewEntries, int(std::size(ViewEntries)));

    // Each handler copies its table entry. Exceptions end inside the handler, since Qt does not
    // support throwing through a signal; an EAbort ends the action silently, any other Exception
    // shows its message.
    for (const auto& entry : RecordActions)
        connect(BrowserAction(QString::fromLatin1(entry.Name)), &QAction::triggered, this, [this, entry] {
            try {
                Variant none;
                m_eventHandler->DoActionExecute(entry.Action, none);
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ErrorMsg(e.Message());
            }
        });
    // The checkable actions listen to triggered and not to toggled: triggered comes from the user,
    // while the setChecked calls in UpdatePopupMenu do not emit it and so cannot write back to the
    // grid.
    connect(BrowserAction(QStringLiteral("actAutofilter")), &QAction::triggered, this,
            [this](bool on) { m_viewCommands->SetGridFilter(*m_viewCommands->CommandGrid(), on); });
    connect(BrowserAction(QStringLiteral("actGroupPanel")), &QAction::triggered, this, [this](bool on) {
        if (TQzDBGrid* grid = GetCurrentGrid() ? GetCurrentGrid() : m_grid) grid->SetShowGroupPanel(on);
    });
    connect(BrowserAction(QStringLiteral("actSummary")), &QAction::triggered, this,
            [this](bool on) { m_viewCommands->SetGridSummary(*m_viewCommands->CommandGrid(), on); });
    connect(BrowserAction(QStringLiteral("actColumnsCustomize")), &QAction::triggered, this,
            [this] { (GetCurrentGrid() ? GetCurrentGrid() : m_grid)->CustomizeColumns(); });
    connect(BrowserAction(QStringLiteral("actFullExp")), &QAction::triggered, this,
            [this] { (GetCurrentGrid() ? GetCurrentGrid() : m_grid)->FullExpand(); });
    connect(BrowserAction(QStringLiteral("actFullColps")), &QAction::triggered, this,
            [this] { (GetCurrentGrid() ? GetCurrentGrid() : m_grid)->FullCollapse(); });
    connect(BrowserAction(QStringLiteral("actSaveAs")), &QAction::triggered, this,
            [this] { PromptSaveAs(); });
    connect(BrowserAction(QStringLiteral("actPrintPreview")), &QAction::triggered, this,
            [this] { PrintGrid(true); });
    connect(BrowserAction(QStringLiteral("actPrint")), &QAction::triggered, this,
            [this] { PrintGrid(false); });

    m_sourceHooks.Bind(m_source.get());
    // A state change of the main source, such as opening or starting an edit, refreshes the
    // actions without waiting for a menu to open.
    m_sourceHooks.Set(&TDataSource::OnStateChange, [this](TDataSource&) { UpdatePopupMenu(); });
    m_viewCommands->BuildGridCommands();
}

// Gives null for a name that was never registered.
QAction* TfrmMDBrowser::BrowserAction(const QString& name) const {
    const auto found = m_namedActions.find(name.toLower());
    return found == m_namedActions.end() ? nullptr : found->second;
}

// Runs from the menus, from state changes of the source and after console actions, so it only
// reads the data and sets the state of actions. Without a node there is nothing to judge by and
// the actions stay as they were.
void TfrmMDBrowser::UpdatePopupMenu() {
    if (!m_node) return;
    const bool postings = (m_node->UseOptions() & usePostings) != 0;
    const bool masterOpen = m_master->Active();
    // A journal counts as open when the post id is neither empty nor the text of the null GUID.
    const bool journalOpen =
        m_items->PostIDStr() != GUIDToString(GUID_NULL) && !m_items->PostIDStr().isEmpty();
    m_journalMenu->SetVisible(postings ? ivAlways : ivNever);
    // Returns the visibility it was given, so that each result can serve as a condition for the
    // commands after it.
    const auto show = [this](TMDJournalCommand command, bool visible) {
        m_journalActions[command]->setVisible(visible);
        return visible;
    };
    // The journal commands all hang on this one: with the master closed or a node without
    // postings, every one of them is hidden.
    const bool newRecords = show(jcNewRecords, masterOpen && postings);
    const bool post = show(jcPost, newRecords && IsAllowed(urtPost));
    show(jcPostAll, post);
    const bool unpostAll = show(jcUnpostAll, newRecords && IsAllowed(urtUndoPost));
    // Reposting needs both rights: a user who may post but not undo sees jcPost and jcPostAll,
    // while jcUnpostAll and jcRepostAll stay hidden.
    show(jcRepostAll, post && unpostAll);
    show(jcSetOwner, newRecords);
    show(jcOpenJournal, newRecords);
    const bool add = show(jcAddToJournal, newRecords && !m_master->ReadOnly());
    show(jcNewJournal, add);
    show(jcJournalProps, newRecords && journalOpen);
    show(jcDeleteJournal,
         add && journalOpen && IsAllowed(urtDelete) && !(m_node->TableOptions() & tnoReadOnly));
    show(jcCloseJournal, add && journalOpen);

    TDataSet* current = GetCurrentDataSet();
    auto* ado = dynamic_cast<TQzADOClientDataSet*>(current);
    TMDBrowserItem* item = m_items->ItemByDataSet(current);
    const bool tableItem = item && item->TableNode();
    // The order of the tests matters: ado is null when there is no current dataset or it is of
    // another class, and tableItem guards the use of item.
    const bool editable = ado && ado->Active() && !ado->ReadOnly() && tableItem && item->IsAllowed(urtEdit);
    for (const char* name : {"actFindReplace", "actRecalcFormulas", "actImportRecords", "actSQLScript"})
        BrowserAction(QString::fromLatin1(name))->setEnabled(editable);

    // With no current grid the master's grid stands in, but only while the master is open;
    // otherwise the grid actions are disabled.
    TQzDBGrid* grid = GetCurrentGrid();
    if (!grid && masterOpen) grid = m_grid;
    for (const char* name : {"actAutofilter", "actGroupPanel", "actSummary", "actColumnsCustomize",
                             "actSaveAs", "actPrintPreview", "actPrint"})
        BrowserAction(QString::fromLatin1(name))->setEnabled(grid != nullptr);
    if (grid) {
        BrowserAction(QStringLiteral("actAutofilter"))->setChecked(grid->AutoFilter());
        BrowserAction(QStringLiteral("actGroupPanel"))->setChecked(grid->ShowGroupPanel());
        BrowserAction(QStringLiteral("actSummary"))->setChecked(grid->ShowFooter());
    }
    m_viewCommands->UpdateGridCommands(grid);
    // Expanding and collapsing are offered only when the grid is grouped by at least one column.
    const bool grouped = grid && grid->GroupColumnCount() > 0;
    BrowserAction(QStringLiteral("actFullExp"))->setVisible(grouped);
    BrowserAction(QStringLiteral("actFullColps"))->setVisible(grouped);

    // The record actions are the modal window's: elsewhere the console's own actions serve.
    const bool records = DocumentRunMode() == drmModal && editable && item->Grid() != nullptr;
    // records implies editable, which implies a current dataset, so the short circuit keeps
    // IsEmpty from being called on null. On an empty table a new record can be added, but there is
    // nothing to copy, delete or clear.
    const bool rows = records && !current->IsEmpty();
    BrowserAction(QStringLiteral("actNewRecord"))->setEnabled(records);
    BrowserAction(QStringLiteral("actCopyRecord"))->setEnabled(rows);
    BrowserAction(QStringLiteral("actDelRecord"))->setEnabled(rows);
    BrowserAction(QStringLiteral("actClearData"))->setEnabled(rows);
    UpdateServiceActions();
}

// ---- console actions ---------------------------------------------------------------------------

TField* TfrmMDBrowser::FocusedField() const {
    // The field is that of the focused column; null comes back when the grid has no open dataset
    // or no current cell.
    TQzDBGrid* grid = GetCurrentGrid() ? GetCurrentGrid() : m_grid;
    const QModelIndex current = grid->currentIndex();
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    return dataSet && dataSet->Active() && current.isValid() ? grid->Model()->ColumnField(current.column())
                                                             : nullptr;
}

// Acts only when the master's grid is current on the first page of the normal view and grid
// editing is disabled. With TopGrid the grid lies outside the pages, so focusing them is enough;
// otherwise the second page is opened, if there is one.
void TfrmMDBrowser::CheckEditTab() {
    QTabWidget* pages = FormView() ? FormView()->PgControl() : nullptr;
    if (GetCurrentGrid() != m_grid || !pages || ViewStyle != tvsNormal || pages->currentIndex() != 0 ||
        !DisableGridEdit)
        return;
    // The grid does not edit: the record form takes the user there (the page after the overview).
    if (TopGrid)
        pages->setFocus();
    else if (pages->count() > 1)
        pages->setCurrentIndex(1);
}

// On return, allow tells whether the action is still to be run by the caller. The script is asked
// first and the linked pages only if it agreed; a refusal from either ends the method before the
// switch.
void TfrmMDBrowser::BeforeActionExecute(TConsoleAction action, bool& allow) {
    m_items->ScriptHandler().DoBeforeActionExecute(m_eventHandler, action, allow);
    // The listeners of a save run before its apply starts (their runs may save on their own).
    if (allow) m_linkedPages->CheckLinkedActions(action, allow);
    if (allow && (action == actNewRecord || action == actEditRecord) && GetCurrentDataSet() == m_master.get())
        CheckEditTab();
    if (!allow) return;
    // From here the default is reversed: a branch that handles the action just breaks, and one
    // that wants the usual handling must set allow back to true.
    allow = false;
    switch (action) {
    case actLoadData:
        OpenView();
        break;
    // Only a multi-select grid deletes its marked rows here; in any other case the usual deletion
    // of the current record goes ahead.
    case actDelRecord:
        if (TQzDBGrid* grid = GetCurrentGrid(); grid && grid->MultiSelect())
            DeleteMarkedRows(*grid);
        else
            allow = true;
        break;
    case actPostData:
        // Visibility of the menu action stands for the permission: UpdatePopupMenu shows it only
        // with an open master, a node with postings and the posting right. Otherwise the action
        // does nothing.
        if (m_journalActions[jcPost]->isVisible()) m_journals->RunJournalCommand(jcPost);
        break;
    case actApplyFilter:
        if (TMDBrowserItem* item = GetCurrentItem())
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
        if (m_eventHandler) m_eventHandler->DoSetFilter();
        break;
    case actDelFilter:
        if (GetCurrentItem())
            ClearCurrentFilter();
        else
            allow = true;
        break;
    case actRefresh:
        // An edit still in progress is posted first, so that it counts among the changes tested
        // below.
        if (m_master->State() == TDataSetState::dsEdit || m_master->State() == TDataSetState::dsInsert)
            m_master->Post();
        // Rows of the details set aside under other master records are pending changes too: they
        // are saved or dropped before the rows are read again.
        if (m_items->CheckDetailsScriptChanged() && m_master->GetChangeCount() == 0) {
            // Cancel, or Yes followed by a failed save, leaves allow false and the refresh does
            // not happen. No drops the pending details through CloseData and then refreshes. The
            // question is skipped when the master itself has pending changes.
            const int answer = YesNoCancelMsg(RSMDBrowserSaveChanges);
            if (answer == mrCancel) break;
            if (answer == mrYes && !m_saving->SaveData()) break;
            if (answer == mrNo) m_items->CloseData();
        }
        allow = true;
        break;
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
        // A value still being typed in the record form has to reach the dataset before the post
        // below; if it cannot be committed, nothing is saved.
        if (FormView() && !FormView()->CommitEdits()) break;
        if (m_master->State() == TDataSetState::dsEdit || m_master->State() == TDataSetState::dsInsert)
            m_master->Post();
        {
            // The inner braces limit the flag to the apply itself, so it no longer covers
            // AfterActionExecute.
            const TFlagScope listened(m_linkedPages->SaveListened, true);
            ApplyMaster();
        }
        // allow stays false for a save, so the after-step is called from here.
        AfterActionExecute(action);
        break;
    case actCopyRecord:
        m_import->DoCopyRecord(GetCurrentADODataSet());
        break;
    case actAutoFill:
        // Without an import source of its node the dataset fills itself as usual.
        if (TQzADOClientDataSet* dataSet = GetCurrentADODataSet();
            !dataSet || !m_import->AutoFillFromImportSource(*dataSet))
            allow = true;
        break;
    default:
        allow = true;
        break;
    }
}

// Does nothing while the master is closed or there is no connection.
void TfrmMDBrowser::ApplyMaster() {
    if (!m_master->Active() || !TQzFormEventHandler::IsConnected()) return;
    // All or nothing: the rows of the master and of its details go in one apply, and a row the
    // server refuses keeps every other one from being saved.
    m_master->ApplyUpdates(0);
}

// The script hears of the action first; the menus are updated last, so they reflect whatever the
// script changed.
void TfrmMDBrowser::AfterActionExecute(TConsoleAction action) {
    m_items->ScriptHandler().DoAfterActionExecute(m_eventHandler, action);
    if (action == actRefresh) m_dicts->DictNodeID = GUID_NULL;
    UpdatePopupMenu();
}

// Asks once for all the marked rows, with No as the default button. Nothing is deleted when the
// grid belongs to no item or no row is marked.
void TfrmMDBrowser::DeleteMarkedRows(TQzDBGrid& grid) {
    TMDBrowserItem* item = m_items->ItemByDataSet(grid.DataSource() ? grid.DataSource()->DataSet() : nullptr);
    TMDItemGrid* itemGrid = item ? item->Grid() : nullptr;
    TDataSet* dataSet = item ? item->DataSet() : nullptr;
    if (!itemGrid || !dataSet) return;
    // The marks are held in a local copy, so the loop does not depend on the grid's selection
    // while rows disappear.
    const std::vector<TBookmark> marked = itemGrid->SelectedRows();
    if (marked.empty() || !YesNoMsg(RSMDBrowserDeleteMarked, btNo)) return;
    dataSet->DisableControls();
    // The guard turns the controls on again even if a Delete throws halfway through the list.
    const auto enable = qScopeGuard([dataSet] { dataSet->EnableControls(); });
    for (const TBookmark& bookmark : marked) {
        // A marked row may no longer exist by the time its turn comes; it is skipped and the
        // others are still deleted.
        if (!dataSet->BookmarkValid(bookmark)) continue;
        dataSet->GotoBookmark(bookmark);
        dataSet->Delete();
    }
    itemGrid->ClearSelection();
}

// Filters the current item by the value in the focused cell, then goes to the first of the
// remaining rows.
void TfrmMDBrowser::FilterByFocusedValue() {
    TMDBrowserItem* item = GetCurrentItem();
    TField* field = FocusedField();
    if (!item || !field) return;
    item->FilterByValue(*field);
    if (TDataSet* dataSet = item->DataSet()) dataSet->First();
}

void TfrmMDBrowser::ClearCurrentFilter() {
    TMDBrowserItem* item = GetCurrentItem();
    if (!item) return;
    item->SetFilter(QString());
    item->SetFiltered(false);
    // Column filters live in the grid and not in the item, so they are emptied separately. The
    // cast gives null for an item without a grid of this class, and the loop is then skipped.
    auto* itemGrid = dynamic_cast<TQzDBItemGrid*>(item->Grid());
    if (TQzDBGrid* grid = itemGrid ? itemGrid->Grid() : nullptr)
        for (int column = 0; column < grid->ColumnCount(); ++column)
            if (grid->ColumnFiltered(column)) grid->SetColumnFilter(column, Variant());
    // The quick filter text is cleared only along with the item at index 0.
    if (item->Index() == 0) m_viewCommands->ClearQuickFilterText();
}

void TfrmMDBrowser::AskLoadOptions() {
    TDataSet* dataSet = GetCurrentDataSet();
    if (!dataSet) return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("frmLoadOptions"));
    dialog.setWindowTitle(m_eventHandler->GetDataSetDisplayName(dataSet) + RSMDBrowserLoadData);
    auto* layout = new QVBoxLayout(&dialog);
    auto* append = new QRadioButton(QStringLiteral("Добавить новые записи"), &dialog);
    auto* replace = new QRadioButton(QStringLiteral("Добавить новые и обновить существующие"), &dialog);
    // Radio buttons with the same parent exclude each other, so exactly one mode is chosen;
    // appending without updating existing rows is the default.
    append->setChecked(true);
    layout->addWidget(append);
    layout->addWidget(replace);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Продолжить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    // The mode is set before the load starts, and only after the dialog was accepted, so
    // cancelling leaves the earlier mode in place.
    m_eventHandler->SetFileLoadMode(replace->isChecked() ? flmAppendOrReplace : flmAppendFromFile);
    m_eventHandler->DoLoadFromFile();
}

// Takes the current grid or else the master's, and does nothing unless its dataset is open.
void TfrmMDBrowser::PromptSaveAs() {
    TQzDBGrid* grid = GetCurrentGrid() ? GetCurrentGrid() : m_grid;
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active()) return;
    PromptSaveGridRows(this, *grid, *dataSet, windowTitle(),
                       BrowserAction(QStringLiteral("actSaveAs"))->text());
}

// Serves both print actions of the menu and those of the console; preview alone tells them apart.
void TfrmMDBrowser::PrintGrid(bool preview) {
    TQzDBGrid* grid = GetCurrentGrid() ? GetCurrentGrid() : m_grid;
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active()) return;
    PrintGridRows(this, *grid, *dataSet, windowTitle(), preview);
}
