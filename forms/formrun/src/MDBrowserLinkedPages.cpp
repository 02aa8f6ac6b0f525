// The browser form: the pages of the linked nodes shown on the form (a tab with a grid each, in
// the record form view or its page panels), the form view's pages in a links pane, and the
// service items: their actions, the console actions they listen to, and running them.

#include "formrun/MDBrowserLinkedPages.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "FormulaScope.h"
#include "formrun/DocFormView.h"
#include "formrun/GridPreparation.h"
#include "formrun/QzDBItemGrid.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/ActnList.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <script/DCScripter.h>
#include <widgets/BarManager.h>

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <set>

namespace {

// Builds a tab with a grid for each linked item that has its own dataset, and runs the service
// items attached to the nodes. ProcessLinkedItems fills the browser's item list, and
// RecreateFormLinkedItems then makes the sheets, whose watchers report show and hide through the
// item's index in that list. ProcessListenActions must run before CheckLinkedActions, which looks
// up its action set to leave early. Clicks and listeners both end in DoCallLinkedItem, which
// checks the row and the item's availability when no field is given. Since a service may close the
// window, the run paths hold a QPointer to the browser.
const QString LinkedSheetPrefix = QStringLiteral("tshLinkedItem");
const QString SheetWatcherName = QStringLiteral("LinkedSheetWatcher");
const QString RSRecordDeleted = QStringLiteral("Данная запись уже удалена из '%1'!");
const QString RSServiceForbidden = QStringLiteral("Запуск сервиса запрещен");

// The node whose collection holds the linked item.
const TCustomQzContentNode* OwnerNode(const TCustomMDLinkedItem& item) {
    // Gives null when the item is in no collection or the collection's owner is not a content
    // node; SameNode then answers false.
    return item.Collection() ? dynamic_cast<const TCustomQzContentNode*>(item.Collection()->GetOwner())
                             : nullptr;
}

// Nodes are compared by ID, so two objects for one node match; a null on either side, even on
// both, does not.
bool SameNode(const TCustomQzContentNode* a, const TCustomQzContentNode* b) {
    return a && b && a->ID() == b->ID();
}

// Reads the text an availability expression yields: " True ", "1" and "-1" pass, while an empty
// text, "0" or "yes" do not.
bool IsTrueText(const QString& text) {
    const QString value = text.trimmed();
    return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || value == u"1" || value == u"-1";
}

bool IsSaveAction(TConsoleAction action) {
    return action == actSaveData || action == actSaveAllData;
}

// Shows and hides of a linked sheet, as the sheet's own show and hide events.
class TLinkedSheetWatcher : public QObject {
public:
    // The sheet is the parent, so the watcher goes with it; the object name lets the cleanup code
    // find and delete watchers earlier than that.
    TLinkedSheetWatcher(QWidget* sheet, std::function<void(bool shown)> onChange)
        : QObject(sheet), m_onChange(std::move(onChange)) {
        setObjectName(SheetWatcherName);
        sheet->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) m_onChange(true);
        if (event->type() == QEvent::Hide) m_onChange(false);
        // The event is only observed: the base call lets it travel on to the sheet.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> m_onChange;
};

} // namespace

TMDBrowserLinkedPages::TMDBrowserLinkedPages(TfrmMDBrowser& browser) : m_browser(browser) {}

// The watchers' callbacks hold this object, so a hide event arriving after its destruction would
// call into freed memory. The QPointer entries turn null for tab widgets that are already gone.
TMDBrowserLinkedPages::~TMDBrowserLinkedPages() {
    // Sheets on the page panels outlive the part while the window goes: their watchers go first.
    for (const QPointer<QTabWidget>& pages : m_linkedPageControls)
        if (pages) qDeleteAll(pages->findChildren<QObject*>(SheetWatcherName));
}

// Cuts the grids loose from their data sources while leaving the grids and the items in place.
void TMDBrowserLinkedPages::ReleaseGrids() {
    for (const auto& linked : m_linkedItemGrids)
        if (TQzDBGrid* grid = linked->Grid()) grid->SetDataSource(nullptr);
}

// ---- linked pages -----------------------------------------------------------------------------

void TMDBrowserLinkedPages::ProcessLinkedItems() {
    for (int i = 0; i < m_browser.GetTableNode()->LinkedItems()->Count(); ++i) {
        const TMDLinkedItem& link = *m_browser.GetTableNode()->LinkedItems()->Item(i);
        // Only items meant for the form whose node is a simple provider node get a dataset here;
        // service items not shown on the form are handled by CheckLinkedActions and the click
        // handler.
        if (!link.ShowOnForm() || !dynamic_cast<TMDSimpleProviderNode*>(link.GetLinkNode())) continue;
        TMDBrowserItem* item = m_browser.Items().AddLinkedItem(link);
        if (!item) continue;
        auto* table = dynamic_cast<TMDTableNode*>(link.GetLinkNode());
        if (table && table->Params()->FindParam(QStringLiteral("_DisableStringTrim_")))
            item->DataSet()->SetDisableStringTrim(true);
        item->DataSet()->SetReadOnly(item->GetReadOnlyValue());
        // A table with a second field is keyed by GUID, with the table's key field as the ID. The
        // field set is read as a whole, changed and written back, which keeps its other names.
        if (table && !table->GetStrProp(tsSecondField).isEmpty()) {
            TQzCDSFields fields = item->DataSet()->SysFields();
            fields.SetIDFieldName(table->GetStrProp(tsKeyField));
            fields.SetGUIDKey(true);
            item->DataSet()->SetSysFields(fields);
        }
    }
}

void TMDBrowserLinkedPages::ProcessListenActions() {
    // Rebuilt from nothing, so actions of items that are gone do not linger.
    m_listenActions.reset();
    for (int i = 0, count = m_browser.GetTableNode()->GetAllServiceItemCount(); i < count; ++i)
        if (const TMDLinkedItem* item = m_browser.GetTableNode()->GetAllServiceItems(i);
            item && item->Action() != 255)
            m_listenActions.set(size_t(item->Action()) & 0xFF);
}

void TMDBrowserLinkedPages::DropLinkedSheets() {
    if (!m_browser.FormView()) return;
    // The sheets of an earlier build go with their grids; the items forget those grids and wait
    // for their new sheets to show.
    for (QWidget* sheet : m_browser.FormView()->parentWidget()->findChildren<QWidget*>()) {
        if (!sheet->objectName().startsWith(LinkedSheetPrefix)) continue;
        // Watchers go first, because removing the tab below hides the sheet and would otherwise
        // call LinkTabHide in the middle of the rebuild.
        qDeleteAll(sheet->findChildren<QObject*>(SheetWatcherName, Qt::FindDirectChildrenOnly));
        // The grids live on until the deferred delete runs, while their datasets stay in use;
        // without this they would go on following them.
        for (TQzDBGrid* grid : sheet->findChildren<TQzDBGrid*>())
            grid->SetDataSource(nullptr);
        // A page's parent is the stacked widget inside the QTabWidget, so the tab widget is two
        // levels up.
        if (auto* pages = qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget()))
            pages->removeTab(pages->indexOf(sheet));
        // The sheet still exists until the event loop deletes it; without its name a second build
        // before then does not take it for a live sheet.
        sheet->setObjectName(QString());
        sheet->deleteLater();
    }
    // Item 0 is left alone here and in the rebuild: it stands for the table node's own rows, as
    // DoCallLinkedItem uses it.
    for (int i = 1; i < m_browser.Items().Count(); ++i)
        if (TMDBrowserItem* item = m_browser.Items().GetItem(i); item->OwnsDataSet()) {
            // Items hold plain pointers into m_linkedItemGrids, so they must let go before the
            // clear below destroys the wrappers.
            item->SetGrid(nullptr);
            item->CanReopen = false;
        }
    m_linkedItemGrids.clear();
    m_linkedPageControls.clear();
}

// Rebuilds the linked sheets from the current item list. The old ones are dropped first, so the
// call can be repeated; without a form view it does nothing.
void TMDBrowserLinkedPages::RecreateFormLinkedItems() {
    if (!m_browser.FormView()) return;
    DropLinkedSheets();

    std::set<QString> gridNames;
    for (int i = 1; i < m_browser.Items().Count(); ++i) {
        TMDBrowserItem* item = m_browser.Items().GetItem(i);
        if (!item->OwnsDataSet() || !item->Node()) continue;
        // Items laid out in the form view go to its page control if it has one; otherwise the page
        // panel for the layout is asked for, and an item that gets neither has no sheet.
        QTabWidget* pages = item->PageLayout == lplFormView && m_browser.FormView()->PgControl()
                                ? m_browser.FormView()->PgControl()
                                : m_browser.FormView()->GetCheckPageControls(item->PageLayout);
        if (!pages) continue;
        auto* sheet = new QWidget(pages);
        sheet->setObjectName(LinkedSheetPrefix + QString::number(i));
        sheet->setProperty("Tag", i);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(3, 3, 3, 3);
        // Installed before addTab, so a show event sent while the tab is being added is heard. The
        // callback keeps the index and not the item, so the item list must keep its order while
        // the sheets live.
        new TLinkedSheetWatcher(sheet, [this, i](bool shown) {
            if (shown)
                LinkTabShow(i);
            else
                LinkTabHide(i);
        });
        const int tab = pages->addTab(sheet, item->Caption());
        pages->setTabVisible(tab, !item->Hidden);
        // Each tab widget is kept once, however many sheets it holds.
        if (std::find(m_linkedPageControls.begin(), m_linkedPageControls.end(), pages) ==
            m_linkedPageControls.end())
            m_linkedPageControls.emplace_back(pages);

        auto* grid = new TQzDBGrid(sheet);
        QString name = QStringLiteral("Grid_") + item->DataSet()->Name();
        // Grid names must differ, without regard to case among the new grids. If Grid_Orders is
        // taken the next tries are Grid_Orders1 and Grid_Orders2.
        for (int n = 1; gridNames.count(name.toLower()) || m_browser.FormView()->findChild<QWidget*>(name);
             ++n)
            name = QStringLiteral("Grid_") + item->DataSet()->Name() + QString::number(n);
        gridNames.insert(name.toLower());
        grid->setObjectName(name);
        grid->SetDataSource(item->DataSource());
        grid->SetAutoSort(true);
        grid->SetAutoFilter(!m_browser.Items().AutoDataSetFilterDisabled());
        grid->SetEditingEnabled(!item->GetReadOnlyValue());
        grid->SetHeaderLines(item->GridHeaderLines);
        m_browser.GridMenu().Attach(grid);
        layout->addWidget(grid);
        // Qt does not support exceptions leaving a slot, so all of the Exception family end here:
        // EAbort silently, as a deliberate stop, the others with a message.
        QObject::connect(grid, &QAbstractItemView::doubleClicked, &m_browser, [this] {
            Variant none;
            try {
                m_browser.DoGetHandler()->DoActionExecute(actEditRecord, none);
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ErrorMsg(e.Message());
            }
        });
        m_linkedItemGrids.push_back(std::make_unique<TQzDBItemGrid>(grid));
        // The wrapper is owned by m_linkedItemGrids and the item only borrows it; DropLinkedSheets
        // undoes both in the right order.
        item->SetGrid(m_linkedItemGrids.back().get());
        if (auto* view = dynamic_cast<TMDViewNode*>(item->Node())) {
            // For a view node the script hears of the grid only if its preparation succeeded; for
            // other nodes the columns are filled from the node's fields and the script is told
            // each time.
            if (PrepareViewGrid(view, grid, item->DataSet()))
                m_browser.Items().ScriptHandler().DoGridInitialized(Variant::FromObject(item->Grid()));
        } else {
            m_browser.UpdateFields(item->Node()->ID(), item->DataSet(), grid, false);
            m_browser.Items().ScriptHandler().DoGridInitialized(Variant::FromObject(item->Grid()));
        }
        // The dataset may already be open, for instance after a show event that came before the
        // grid existed, so the columns LinkTabShow would have made are made here.
        if (item->DataSet()->Active()) {
            if (grid->ColumnCount() == 0) grid->CreateDefaultColumns();
            item->CheckLoadSettings();
        }
    }
    if (!m_browser.HideTabs) return;
    std::vector<QTabWidget*> pageControls;
    for (const QPointer<QTabWidget>& pages : m_linkedPageControls)
        if (pages) pageControls.push_back(pages);
    // The form view's own control may already be in the list; hiding its bar twice does no harm.
    if (m_browser.FormView()->PgControl()) pageControls.push_back(m_browser.FormView()->PgControl());
    for (QTabWidget* pages : pageControls)
        if (pages->count() == 1) pages->tabBar()->setVisible(false);
}

// The index comes from the sheet's watcher and is checked against the current list; 0 is refused
// because the master item has no linked sheet.
void TMDBrowserLinkedPages::LinkTabShow(int itemIndex) {
    if (itemIndex <= 0 || itemIndex >= m_browser.Items().Count()) return;
    TMDBrowserItem* item = m_browser.Items().GetItem(itemIndex);
    // Set before the early return, so a sheet shown while the master is closed or its controls are
    // disabled is still marked for opening later.
    item->CanReopen = true;
    if (!m_browser.cdsMDBrowser().Active() || m_browser.cdsMDBrowser().ControlsDisabled()) return;
    try {
        m_browser.Items().SetLinkedItemsActive(true);
        // A node without columns of its own shows the fields its rows bring.
        auto* itemGrid = dynamic_cast<TQzDBItemGrid*>(item->Grid());
        if (TQzDBGrid* grid = itemGrid ? itemGrid->Grid() : nullptr;
            grid && grid->ColumnCount() == 0 && item->DataSet() && item->DataSet()->Active())
            grid->CreateDefaultColumns();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "linked page of" << m_browser.windowTitle() << "did not open:" << e.Message();
        ErrorMsg(e.Message());
    }
}

void TMDBrowserLinkedPages::LinkTabHide(int itemIndex) {
    if (itemIndex > 0 && itemIndex < m_browser.Items().Count())
        m_browser.Items().GetItem(itemIndex)->CanReopen = false;
}

// ---- service items --------------------------------------------------------------------------

void TMDBrowserLinkedPages::CheckLinkedActions(TConsoleAction action, bool& allow) {
    if (!m_browser.GetTableNode() || m_runningListeners || int(action) < 0 || int(action) > 255 ||
        !m_listenActions.test(size_t(action)))
        return;
    // A listener's run that saves or refreshes the window does not call the listeners again.
    const TFlagScope running(m_runningListeners, true);
    // A modal window runs its listeners only for its save.
    if (m_browser.DocumentRunMode() == drmModal && !IsSaveAction(action)) return;
    TMDBrowserItem* current = m_browser.GetCurrentItem();
    const TCustomQzContentNode* currentNode =
        current && dynamic_cast<TCustomMDVisualNode*>(current->Node()) ? current->Node() : nullptr;
    // A row still being edited is posted first, so listeners to a save work with the values just
    // typed.
    if (IsSaveAction(action))
        if (TDataSet* dataSet = m_browser.GetCurrentDataSet();
            dataSet &&
            (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert))
            dataSet->Post();
    for (int i = 0, count = m_browser.GetTableNode()->GetAllServiceItemCount(); i < count; ++i) {
        const TMDLinkedItem* item = m_browser.GetTableNode()->GetAllServiceItems(i);
        // Without a current visual node no listener runs, although the pending row above has been
        // posted.
        if (!item || item->ShowOnForm() || item->Action() != action || !currentNode) continue;
        const TCustomQzContentNode* owner = OwnerNode(*item);
        // A linked node's listener hears its own grid; the table node's hears every save.
        if (!SameNode(owner, currentNode) &&
            !(IsSaveAction(action) && SameNode(owner, m_browser.GetTableNode())))
            continue;
        DoCallLinkedItem(*item, nullptr);
        // The stop takes effect after the listener has run: it forbids the action itself and keeps
        // the later listeners from running.
        if (item->ActionStop()) {
            allow = false;
            break;
        }
    }
}

// The action's data is the index into the table node's service items, so the menu must have been
// built from the same list.
void TMDBrowserLinkedPages::DoLnkDocItemClick(QObject* sender) {
    auto* action = qobject_cast<QAction*>(sender);
    if (!action || !m_browser.GetTableNode()) return;
    TMDLinkedItem* item = m_browser.GetTableNode()->GetAllServiceItems(action->data().toInt());
    if (!item) return;
    TMDBrowserItem* current = m_browser.GetCurrentItem();
    TQzDBGrid* grid = m_browser.GetCurrentGrid();
    TMDItemGrid* itemGrid = current ? current->Grid() : nullptr;
    TDataSet* dataSet = current ? current->DataSet() : nullptr;
    const std::vector<TBookmark> selected =
        grid && itemGrid ? itemGrid->SelectedRows() : std::vector<TBookmark>{};
    // The run over rows is for an item of the current node itself, not opened modally, with at
    // least two rows selected; in the other cases the item runs once with the focused field.
    if (current && SameNode(OwnerNode(*item), current->Node()) && item->FormStyle() != mfsModal && dataSet &&
        selected.size() > 1) {
        RunOverSelectedRows(*item, *dataSet, *itemGrid, selected);
        return;
    }
    DoCallLinkedItem(*item, m_browser.FocusedField());
}

void TMDBrowserLinkedPages::RunOverSelectedRows(TMDLinkedItem& item, TDataSet& dataSet, TMDItemGrid& itemGrid,
                                                const std::vector<TBookmark>& rows) {
    // Any run may close and destroy the window, and the dataset and grid with it, so both the
    // guard and the loop look at this pointer before using them.
    const QPointer<TfrmMDBrowser> alive(&m_browser);
    dataSet.DisableControls();
    const auto enable = qScopeGuard([&] {
        if (!alive) return;
        // The grid follows the cursor when the controls come back: the marks go after that.
        dataSet.EnableControls();
        itemGrid.ClearSelection();
    });
    // One run per selected row, from the last to the first. Only the run of the first selected
    // row may refresh the window's datasets or close it: a refresh between runs would lose the
    // places of the rows still to come.
    const bool autoRefresh = item.AutoRefresh();
    const bool autoClose = item.AutoClose();
    // For selected rows 3, 5 and 9 the runs go 9, 5, 3, and the item's own refresh and close
    // settings are in force only for row 3.
    for (auto row = rows.rbegin(); row != rows.rend() && alive; ++row) {
        // An earlier run may have removed the row, so the bookmark is tested before the cursor is
        // moved to it.
        if (!dataSet.BookmarkValid(*row)) {
            qCWarning(lcFormRun) << "a selected row of" << m_browser.windowTitle() << "is gone; the service"
                                 << item.Caption() << "skips it";
            continue;
        }
        dataSet.GotoBookmark(*row);
        const bool last = std::next(row) == rows.rend();
        item.SetAutoRefresh(last && autoRefresh);
        item.SetAutoClose(last && autoClose);
        // The item belongs to the node and not to this run, so its settings are put back after
        // each row, also when the service throws.
        const auto restore = qScopeGuard([&] {
            item.SetAutoRefresh(autoRefresh);
            item.SetAutoClose(autoClose);
        });
        DoCallLinkedItem(item, nullptr);
    }
}

// A given field names the dataset and goes straight to the call. Without one, the dataset is
// chosen here and the row is posted, refreshed and tested for availability, and any of these steps
// may end the method before the service runs.
void TMDBrowserLinkedPages::DoCallLinkedItem(const TCustomMDLinkedItem& item, TField* field) {
    TDataSet* dataSet = field ? field->DataSet() : nullptr;
    if (!field) {
        TMDBrowserItem* current = m_browser.GetCurrentItem();
        const bool currentVisual = current && dynamic_cast<TCustomMDVisualNode*>(current->Node());
        // Items owned by the table node work on item 0 even while a linked grid is current; other
        // items work on the current item when its node is visual.
        TMDBrowserItem* target =
            !currentVisual || SameNode(OwnerNode(item), m_browser.GetTableNode())
                ? (m_browser.Items().Count() > 0 ? m_browser.Items().GetItem(0) : nullptr)
                : current;
        dataSet = target ? target->DataSet() : &m_browser.cdsMDBrowser();
        if (!dataSet) return;
        if (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)
            dataSet->Post();
        auto* rows = dynamic_cast<TQzADOClientDataSet*>(dataSet);
        if (m_browser.SmartRefresh && rows && rows->Active() && !rows->IsEmpty()) {
            // Pending changes are saved before the refresh, so the server's rows cannot replace
            // them; if saving fails the service does not run.
            if (m_browser.Saving().HasPendingChanges() && !m_browser.Saving().SaveData()) return;
            const QString idName = rows->IDFieldName();
            const TField* id = idName.isEmpty() ? nullptr : rows->FindField(idName);
            const Variant before = id ? id->Value() : Variant();
            rows->RefreshFromServer();
            id = idName.isEmpty() ? nullptr : rows->FindField(idName);
            // If the current row had ID 12 and the cursor stands on 13 after the refresh, row 12
            // is gone; the user is told and the service does not run on the neighbouring row.
            if (!id || id->Value() != before) {
                InfoMsg(RSRecordDeleted.arg(target ? target->Caption() : m_browser.windowTitle()));
                return;
            }
        }
        if (!item.AvlExpr().trimmed().isEmpty()) {
            QString available;
            // The master dataset has its own evaluator; for a linked dataset the scope makes its
            // fields the ones the formula sees until the block ends.
            if (dataSet == &m_browser.cdsMDBrowser()) {
                available = m_browser.Items().EvaluateMasterDataSetExpr(item.AvlExpr());
            } else {
                const TFormulaScope scope(m_browser.Items(), dataSet);
                available = m_browser.Items().FormulaScripter().Evaluate(item.AvlExpr()).ToString();
            }
            if (!IsTrueText(available)) {
                ErrorMsg(item.AvlMsg().isEmpty() ? RSServiceForbidden : item.AvlMsg());
                return;
            }
        }
    }
    const QPointer<TfrmMDBrowser> alive(&m_browser);
    FormRunUtils::CallLinkedItem(&m_browser, dataSet, &m_browser.Items(), item, field);
    // The service may have destroyed the window; the lines below use it, so they must come after
    // this test.
    if (!alive) return;
    if (item.AutoRefresh()) m_browser.Dicts().DictNodeID = GUID_NULL;
    if (item.AutoClose()) m_browser.close();
}

// ---- the form view's pages in the links pane --------------------------------------------------

void TMDBrowserLinkedPages::PrepareNavPages() {
    // Needs the table option, a page control and at least one page; otherwise the form keeps its
    // ordinary tab bar.
    QTabWidget* pages = m_browser.FormView() ? m_browser.FormView()->PgControl() : nullptr;
    if (!m_browser.GetTableNode() || !(m_browser.GetTableNode()->TableOptions() & tnoNavPages) || !pages ||
        pages->count() == 0)
        return;
    TLinksNavBar* pane = CreateLinksNavBarLeft(&m_browser, m_browser.m_workArea);
    if (!pane) return;
    const QString paneName = pane->objectName();
    const QString groupName = paneName + QStringLiteral("_PagesGroup");
    // Groups left by an earlier call are removed from the end, because taking an item shifts the
    // indexes after it. A taken item belongs to the caller, hence the delete.
    for (int i = pane->GroupCount() - 1; i >= 0; --i)
        if (TLinksNavBar::NameOf(pane->Group(i)) == groupName) delete pane->takeTopLevelItem(i);
    QTreeWidgetItem* group = pane->AddGroup(groupName, QStringLiteral("Навигация"));
    // AddGroup does not promise a place, so the group is taken out and put back at the top of the
    // pane.
    pane->insertTopLevelItem(0, pane->takeTopLevelItem(pane->indexOfTopLevelItem(group)));
    // The pane's entries now switch the pages, so the tab bar would only repeat them.
    pages->tabBar()->setVisible(false);
    m_browser.RecordForm().HeaderPanel()->setVisible(true);
    m_browser.RecordForm().CheckTabVisible(pages);
    for (int i = 0; i < pages->count(); ++i) {
        // Hidden tabs get no entry, yet the index stays that of the tab: with tab 1 hidden, the
        // entries end in _Page0 and _Page2 and open pages 0 and 2.
        if (!pages->isTabVisible(i)) continue;
        auto* action = new QAction(pages->tabText(i), pane);
        action->setObjectName(paneName + QStringLiteral("_Page") + QString::number(i));
        action->setData(i);
        // With pages as the context object the connection ends when the tab widget is destroyed,
        // so the captured pointer is not used after that.
        QObject::connect(action, &QAction::triggered, pages, [pages, i] { pages->setCurrentIndex(i); });
        pane->AddItem(group, action->objectName(), action);
    }
    group->setExpanded(true);
}
