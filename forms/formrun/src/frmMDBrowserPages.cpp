// The browser form: the pages of the linked nodes shown on the form (a tab with a grid each, in
// the record form view or its page panels), the form view's pages in a links pane, and the
// service items: their actions, the console actions they listen to, and running them.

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

// RecreateFormLinkedItems adds the item's index to this prefix, and DropLinkedSheets finds the
// sheets by it, so no other widget of the form view may have a name that starts this way.
const QString LinkedSheetPrefix = QStringLiteral("tshLinkedItem");
// The watcher class has no Q_OBJECT macro, so its objects are looked up by this name and not by
// type.
const QString SheetWatcherName = QStringLiteral("LinkedSheetWatcher");
const QString RSRecordDeleted = QStringLiteral("Данная запись уже удалена из '%1'!");
const QString RSServiceForbidden = QStringLiteral("Запуск сервиса запрещен");

// The node whose collection holds the linked item.
const TCustomQzContentNode* OwnerNode(const TCustomMDLinkedItem& item) {
    // Null when the item is in no collection or the collection's owner is not a content node;
    // SameNode then matches nothing.
    return item.Collection() ? dynamic_cast<const TCustomQzContentNode*>(item.Collection()->GetOwner())
                             : nullptr;
}

// Compares identifiers and not pointers, so two objects for the same node match. Null matches
// nothing, not even another null.
bool SameNode(const TCustomQzContentNode* a, const TCustomQzContentNode* b) {
    return a && b && a->ID() == b->ID();
}

// Reads the text of an evaluated expression. Surrounding blanks and case do not matter: " True ",
// "1" and "-1" pass, while "yes", "2" and an empty text do not.
bool IsTrueText(const QString& text) {
    const QString value = text.trimmed();
    return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || value == u"1" || value == u"-1";
}

// A record being inserted counts even if the dataset has no rows yet. Null and closed datasets
// give false.
bool HasRowsOrInserts(const TDataSet* dataSet) {
    return dataSet && dataSet->Active() &&
           (!dataSet->IsEmpty() || dataSet->State() == TDataSetState::dsInsert);
}

bool IsSaveAction(TConsoleAction action) {
    return action == actSaveData || action == actSaveAllData;
}

// Shows and hides of a linked sheet, as the sheet's own show and hide events.
class TLinkedSheetWatcher : public QObject {
public:
    // The sheet is both the watched object and the owner, so the watcher goes when the sheet is
    // deleted.
    TLinkedSheetWatcher(QWidget* sheet, std::function<void(bool shown)> onChange)
        : QObject(sheet), m_onChange(std::move(onChange)) {
        setObjectName(SheetWatcherName);
        sheet->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) m_onChange(true);
        if (event->type() == QEvent::Hide) m_onChange(false);
        // The event is only observed, never consumed, so the sheet still handles its own show and
        // hide.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> m_onChange;
};

} // namespace

// ---- linked pages -----------------------------------------------------------------------------

void TfrmMDBrowser::ProcessLinkedItems() {
    // Adds a browser item for each link that is shown on the form and leads to a provider node.
    // This has to come before RecreateFormLinkedItems, which makes the sheets from these items.
    for (int i = 0; i < m_node->LinkedItems()->Count(); ++i) {
        const TMDLinkedItem& link = *m_node->LinkedItems()->Item(i);
        if (!link.ShowOnForm() || !dynamic_cast<TMDSimpleProviderNode*>(link.GetLinkNode())) continue;
        TMDBrowserItem* item = m_items->AddLinkedItem(link);
        if (!item) continue;
        auto* table = dynamic_cast<TMDTableNode*>(link.GetLinkNode());
        // The presence of the parameter is enough; its value is not read.
        if (table && table->Params()->FindParam(QStringLiteral("_DisableStringTrim_")))
            item->DataSet()->SetDisableStringTrim(true);
        item->DataSet()->SetReadOnly(item->GetReadOnlyValue());
        // A node with a second field is keyed by a GUID in its key field. The settings are read
        // into a local variable, changed and handed back, and it is SetSysFields that puts them
        // into effect.
        if (table && !table->GetStrProp(tsSecondField).isEmpty()) {
            TQzCDSFields fields = item->DataSet()->SysFields();
            fields.SetIDFieldName(table->GetStrProp(tsKeyField));
            fields.SetGUIDKey(true);
            item->DataSet()->SetSysFields(fields);
        }
    }
}

void TfrmMDBrowser::ProcessListenActions() {
    // Collects the actions that service items listen to, so that CheckLinkedActions can dismiss an
    // action with a single test. The set is rebuilt from nothing, so a repeated call leaves no
    // stale entries. Action 255 is left out, and the mask keeps the index within 0 to 255.
    m_listenActions.reset();
    for (int i = 0, count = m_node->GetAllServiceItemCount(); i < count; ++i)
        if (const TMDLinkedItem* item = m_node->GetAllServiceItems(i); item && item->Action() != 255)
            m_listenActions.set(size_t(item->Action()) & 0xFF);
}

void TfrmMDBrowser::DropLinkedSheets() {
    if (!m_formView) return;
    // The sheets of an earlier build go with their grids; the items forget those grids and wait
    // for their new sheets to show.
    for (QWidget* sheet : m_formView->parentWidget()->findChildren<QWidget*>()) {
        if (!sheet->objectName().startsWith(LinkedSheetPrefix)) continue;
        // The watchers go first: taking a sheet out of its tabs hides it, and a live watcher would
        // answer that with LinkTabHide in the middle of the clean-up.
        qDeleteAll(sheet->findChildren<QObject*>(SheetWatcherName, Qt::FindDirectChildrenOnly));
        // The sheet is deleted later, from the event loop, so its grids are cut off from the data
        // now.
        for (TQzDBGrid* grid : sheet->findChildren<TQzDBGrid*>())
            grid->SetDataSource(nullptr);
        // A page's direct parent is the stacked widget inside the tab widget, hence the two steps
        // up.
        if (auto* pages = qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget()))
            pages->removeTab(pages->indexOf(sheet));
        // Until the event loop deletes it, the sheet can still be found as a child of the form
        // view. Without its name, another call does not take it for a current sheet.
        sheet->setObjectName(QString());
        sheet->deleteLater();
    }
    // Item 0 is skipped, as it stands for the form's own node and has no linked sheet.
    for (int i = 1; i < m_items->Count(); ++i)
        if (TMDBrowserItem* item = m_items->GetItem(i); item->OwnsDataSet()) {
            // The items hold plain pointers to the grid wrappers, so they must forget them before
            // m_linkedItemGrids is cleared below and destroys them.
            item->SetGrid(nullptr);
            item->CanReopen = false;
        }
    m_linkedItemGrids.clear();
    m_linkedPageControls.clear();
}

// Builds one sheet with a grid for each linked item that has its own dataset. It can be called
// repeatedly, because the former sheets are dropped first. Without a form view there is nowhere to
// put the sheets and nothing is done.
void TfrmMDBrowser::RecreateFormLinkedItems() {
    if (!m_formView) return;
    DropLinkedSheets();

    std::set<QString> gridNames;
    for (int i = 1; i < m_items->Count(); ++i) {
        TMDBrowserItem* item = m_items->GetItem(i);
        if (!item->OwnsDataSet() || !item->Node()) continue;
        // A form view layout uses the view's own page control if there is one; any other case asks
        // the view for a page control suited to the layout. If none is given, the item gets no
        // sheet.
        QTabWidget* pages = item->PageLayout == lplFormView && m_formView->PgControl()
                                ? m_formView->PgControl()
                                : m_formView->GetCheckPageControls(item->PageLayout);
        if (!pages) continue;
        auto* sheet = new QWidget(pages);
        sheet->setObjectName(LinkedSheetPrefix + QString::number(i));
        sheet->setProperty("Tag", i);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(3, 3, 3, 3);
        // Installed before addTab, because the first page added to a visible tab widget may be
        // shown at once. LinkTabShow then runs before the item has its grid, and copes with that.
        // The index is captured, so it must stay valid for as long as the sheet lives.
        new TLinkedSheetWatcher(sheet, [this, i](bool shown) {
            if (shown)
                LinkTabShow(i);
            else
                LinkTabHide(i);
        });
        const int tab = pages->addTab(sheet, item->Caption());
        // A hidden item still gets its sheet and tab; the tab is just not visible.
        pages->setTabVisible(tab, !item->Hidden);
        // Several items may share a page control, which is listed once.
        if (std::find(m_linkedPageControls.begin(), m_linkedPageControls.end(), pages) ==
            m_linkedPageControls.end())
            m_linkedPageControls.emplace_back(pages);

        auto* grid = new TQzDBGrid(sheet);
        QString name = QStringLiteral("Grid_") + item->DataSet()->Name();
        // A taken name gets a growing number: Grid_Orders, then Grid_Orders1, then Grid_Orders2.
        // Names given in this build are compared without regard to case.
        for (int n = 1; gridNames.count(name.toLower()) || m_formView->findChild<QWidget*>(name); ++n)
            name = QStringLiteral("Grid_") + item->DataSet()->Name() + QString::number(n);
        gridNames.insert(name.toLower());
        grid->setObjectName(name);
        grid->SetDataSource(item->DataSource());
        grid->SetAutoSort(true);
        grid->SetAutoFilter(!m_items->AutoDataSetFilterDisabled());
        grid->SetEditingEnabled(!item->GetReadOnlyValue());
        grid->SetHeaderLines(item->GridHeaderLines);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        layout->addWidget(grid);
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
            Variant none;
            try {
                // The double click goes through the same console action as the edit command.
                // Exceptions are stopped here because they must not pass through Qt's event
                // handling; an abort ends silently and other errors are shown.
                m_eventHandler->DoActionExecute(actEditRecord, none);
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ErrorMsg(e.Message());
            }
        });
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& at) { DoLinkedGridMouseUp(grid, at); });
        // The list owns the wrapper and the item gets a plain pointer. The wrapper is allocated
        // separately, so the pointer survives growth of the list.
        m_linkedItemGrids.push_back(std::make_unique<TQzDBItemGrid>(grid));
        item->SetGrid(m_linkedItemGrids.back().get());
        // View nodes set up their grid themselves, and the script hears of it only if that
        // succeeds. For other nodes the columns come from the node's fields and the script is
        // always told.
        if (auto* view = dynamic_cast<TMDViewNode*>(item->Node())) {
            if (PrepareViewGrid(view, grid, item->DataSet()))
                m_items->ScriptHandler().DoGridInitialized(Variant::FromObject(item->Grid()));
        } else {
            UpdateFields(item->Node()->ID(), item->DataSet(), grid, false);
            m_items->ScriptHandler().DoGridInitialized(Variant::FromObject(item->Grid()));
        }
        // A dataset that is already open can get its default columns and saved settings now. For
        // one that opens later, LinkTabShow creates the missing columns.
        if (item->DataSet()->Active()) {
            if (grid->ColumnCount() == 0) grid->CreateDefaultColumns();
            item->CheckLoadSettings();
        }
    }
    // With HideTabs, a page control with a single page shows no tab bar, as there is nothing to
    // switch to.
    if (!HideTabs) return;
    std::vector<QTabWidget*> pageControls;
    // The list holds guarded pointers, and page controls deleted in the meantime are passed over.
    for (const QPointer<QTabWidget>& pages : m_linkedPageControls)
        if (pages) pageControls.push_back(pages);
    if (m_formView->PgControl()) pageControls.push_back(m_formView->PgControl());
    for (QTabWidget* pages : pageControls)
        if (pages->count() == 1) pages->tabBar()->setVisible(false);
}

// Called by the sheet's watcher. Index 0 is refused, since the form's own item has no linked
// sheet.
void TfrmMDBrowser::LinkTabShow(int itemIndex) {
    if (itemIndex <= 0 || itemIndex >= m_items->Count()) return;
    TMDBrowserItem* item = m_items->GetItem(itemIndex);
    // Set before the check of the master, so a page shown too early stays marked as wanted and can
    // be opened when the master is ready.
    item->CanReopen = true;
    if (!m_master->Active() || m_master->ControlsDisabled()) return;
    try {
        m_items->SetLinkedItemsActive(true);
        // A node without columns of its own shows the fields its rows bring.
        auto* itemGrid = dynamic_cast<TQzDBItemGrid*>(item->Grid());
        if (TQzDBGrid* grid = itemGrid ? itemGrid->Grid() : nullptr;
            grid && grid->ColumnCount() == 0 && item->DataSet() && item->DataSet()->Active())
            grid->CreateDefaultColumns();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "linked page of" << windowTitle() << "did not open:" << e.Message();
        ErrorMsg(e.Message());
    }
}

// Only withdraws the permission to reopen. The dataset is not closed here, so rows already loaded
// remain.
void TfrmMDBrowser::LinkTabHide(int itemIndex) {
    if (itemIndex > 0 && itemIndex < m_items->Count()) m_items->GetItem(itemIndex)->CanReopen = false;
}

void TfrmMDBrowser::DoLinkedGridMouseUp(TQzDBGrid* grid, const QPoint& at) {
    if (!grid || !m_viewMenu) return;
    // For a scrolling widget such as the grid, the position arrives in the coordinates of its
    // viewport, so the viewport has to do the mapping.
    m_viewMenu->Menu()->popup(grid->viewport()->mapToGlobal(at));
}

// ---- service items --------------------------------------------------------------------------

void TfrmMDBrowser::UpdateServiceActions() {
    UpdateServiceItems();
}

void TfrmMDBrowser::UpdateServiceItems() {
    if (!m_node) return;
    TMDBrowserItem* current = GetCurrentItem();
    // A current item whose node is not a visual one counts as none, and then every service action
    // ends up disabled.
    if (current && !dynamic_cast<TCustomMDVisualNode*>(current->Node())) current = nullptr;
    const bool currentOpen = current && current->DataSet() && current->DataSet()->Active();
    for (int i = 0; i < m_serviceActions->ActionCount(); ++i) {
        TCustomAction* action = m_serviceActions->Actions(i);
        // Each action carries the index of its service item as data, the same index
        // DoLnkDocItemClick uses.
        const TMDLinkedItem* item = m_node->GetAllServiceItems(action->data().toInt());
        bool enabled = false;
        if (item && currentOpen) {
            const TCustomQzContentNode* owner = OwnerNode(*item);
            // An item of the form's node needs rows in the master, and an item of the current node
            // needs rows in the current dataset. A standalone item needs no rows, but the current
            // dataset still has to be open. Items of other nodes stay disabled.
            if (SameNode(owner, m_node.get()))
                enabled = HasRowsOrInserts(m_master.get()) || item->Standalone();
            else if (SameNode(owner, current->Node()))
                enabled = HasRowsOrInserts(current->DataSet()) || item->Standalone();
        }
        action->setEnabled(enabled);
    }
}

// Runs the service items that listen to a console action. It can only turn allow to false and
// leaves it untouched otherwise, so the caller has to set it beforehand.
void TfrmMDBrowser::CheckLinkedActions(TConsoleAction action, bool& allow) {
    // The range is tested before the set, because the set throws for an index beyond its size.
    if (!m_node || m_runningListeners || int(action) < 0 || int(action) > 255 ||
        !m_listenActions.test(size_t(action)))
        return;
    // A listener's run that saves or refreshes the window does not call the listeners again.
    const TFlagScope running(m_runningListeners, true);
    // A modal window runs its listeners only for its save.
    if (DocumentRunMode() == drmModal && !IsSaveAction(action)) return;
    TMDBrowserItem* current = GetCurrentItem();
    const TCustomQzContentNode* currentNode =
        current && dynamic_cast<TCustomMDVisualNode*>(current->Node()) ? current->Node() : nullptr;
    // The open edit is posted first, so that the listeners find the record's new values in the
    // dataset and not a half-finished edit.
    if (IsSaveAction(action))
        if (TDataSet* dataSet = GetCurrentDataSet(); dataSet && (dataSet->State() == TDataSetState::dsEdit ||
                                                                 dataSet->State() == TDataSetState::dsInsert))
            dataSet->Post();
    for (int i = 0, count = m_node->GetAllServiceItemCount(); i < count; ++i) {
        const TMDLinkedItem* item = m_node->GetAllServiceItems(i);
        // Items shown on the form are pages and not listeners. Without a visual current node no
        // listener runs at all.
        if (!item || item->ShowOnForm() || item->Action() != action || !currentNode) continue;
        const TCustomQzContentNode* owner = OwnerNode(*item);
        // A linked node's listener hears its own grid; the table node's hears every save.
        if (!SameNode(owner, currentNode) && !(IsSaveAction(action) && SameNode(owner, m_node.get())))
            continue;
        DoCallLinkedItem(*item, nullptr);
        // The item's own setting decides, whatever became of its run, since DoCallLinkedItem
        // reports no result. The listeners after it are not called.
        if (item->ActionStop()) {
            allow = false;
            break;
        }
    }
}

// Starts a service from its menu or button. It runs once for the focused field, or once per row
// when several rows are selected.
void TfrmMDBrowser::DoLnkDocItemClick(QObject* sender) {
    auto* action = qobject_cast<QAction*>(sender);
    if (!action || !m_node) return;
    TMDLinkedItem* item = m_node->GetAllServiceItems(action->data().toInt());
    if (!item) return;
    TMDBrowserItem* current = GetCurrentItem();
    TQzDBGrid* grid = GetCurrentGrid();
    TMDItemGrid* itemGrid = current ? current->Grid() : nullptr;
    TDataSet* dataSet = current ? current->DataSet() : nullptr;
    const std::vector<TBookmark> selected =
        grid && itemGrid ? itemGrid->SelectedRows() : std::vector<TBookmark>{};
    // The run over rows needs an item of the current node, a service that is not modal and at
    // least two selected rows. With three rows selected, a modal service still runs just once.
    if (current && SameNode(OwnerNode(*item), current->Node()) && item->FormStyle() != mfsModal && dataSet &&
        selected.size() > 1) {
        RunOverSelectedRows(*item, *dataSet, *itemGrid, selected);
        return;
    }
    DoCallLinkedItem(*item, FocusedField());
}

void TfrmMDBrowser::RunOverSelectedRows(TMDLinkedItem& item, TDataSet& dataSet, TMDItemGrid& itemGrid,
                                        const std::vector<TBookmark>& rows) {
    // A service may close and destroy this form while it runs. The pointer turns null then, which
    // ends the loop and keeps the clean-up from touching the dataset and grid.
    const QPointer<TfrmMDBrowser> alive(this);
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
    // For selected rows 1, 2 and 3 the runs go 3, 2, 1, and only the run for row 1 gets the item's
    // own refresh and close settings.
    for (auto row = rows.rbegin(); row != rows.rend() && alive; ++row) {
        if (!dataSet.BookmarkValid(*row)) {
            qCWarning(lcFormRun) << "a selected row of" << windowTitle() << "is gone; the service"
                                 << item.Caption() << "skips it";
            continue;
        }
        dataSet.GotoBookmark(*row);
        const bool last = std::next(row) == rows.rend();
        // The settings are changed on the shared item itself, so the guard below puts them back
        // after each run, also when the run throws.
        item.SetAutoRefresh(last && autoRefresh);
        item.SetAutoClose(last && autoClose);
        const auto restore = qScopeGuard([&] {
            item.SetAutoRefresh(autoRefresh);
            item.SetAutoClose(autoClose);
        });
        // No field is passed, so the call works on the current dataset, where the cursor now
        // stands on this row, and checks the item's availability for each row anew.
        DoCallLinkedItem(item, nullptr);
    }
}

// A given field settles the dataset by itself. Without one, the block below chooses the dataset,
// posts an open edit, may check that the record still exists and evaluates the item's
// availability; each of these steps can end the call before the service starts.
void TfrmMDBrowser::DoCallLinkedItem(const TCustomMDLinkedItem& item, TField* field) {
    TDataSet* dataSet = field ? field->DataSet() : nullptr;
    if (!field) {
        TMDBrowserItem* current = GetCurrentItem();
        const bool currentVisual = current && dynamic_cast<TCustomMDVisualNode*>(current->Node());
        // Items of the form's node work on item 0, and so does everything when the current item is
        // not visual. Other items work on the current one. If there are no browser items at all,
        // the master is used.
        TMDBrowserItem* target = !currentVisual || SameNode(OwnerNode(item), m_node.get())
                                     ? (m_items->Count() > 0 ? m_items->GetItem(0) : nullptr)
                                     : current;
        dataSet = target ? target->DataSet() : m_master.get();
        if (!dataSet) return;
        if (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)
            dataSet->Post();
        auto* rows = dynamic_cast<TQzADOClientDataSet*>(dataSet);
        if (SmartRefresh && rows && rows->Active() && !rows->IsEmpty()) {
            // Unsaved changes go to the server before the record is read from it again; if saving
            // fails, the service does not start.
            if (HasPendingChanges() && !SaveData()) return;
            const QString idName = rows->IDFieldName();
            const TField* id = idName.isEmpty() ? nullptr : rows->FindField(idName);
            // The value is copied and the field looked up again after the refresh, because the old
            // field pointer may not survive it.
            const Variant before = id ? id->Value() : Variant();
            rows->RefreshFromServer();
            id = idName.isEmpty() ? nullptr : rows->FindField(idName);
            // After the refresh the cursor must stand on the same record. If the ID was 17 and is
            // now 18, record 17 is gone and the service would run on the wrong one.
            if (!id || id->Value() != before) {
                InfoMsg(RSRecordDeleted.arg(target ? target->Caption() : windowTitle()));
                return;
            }
        }
        if (!item.AvlExpr().trimmed().isEmpty()) {
            QString available;
            // For the master the items evaluate the expression themselves. For another dataset,
            // the scope object ties the formula scripter to that dataset while the expression is
            // evaluated.
            if (dataSet == m_master.get()) {
                available = m_items->EvaluateMasterDataSetExpr(item.AvlExpr());
            } else {
                const TFormulaScope scope(*m_items, dataSet);
                available = m_items->FormulaScripter().Evaluate(item.AvlExpr()).ToString();
            }
            // Anything that doesn't read as true refuses the service, an empty result included.
            // The item's own message is shown if it has one.
            if (!IsTrueText(available)) {
                ErrorMsg(item.AvlMsg().isEmpty() ? RSServiceForbidden : item.AvlMsg());
                return;
            }
        }
    }
    const QPointer<TfrmMDBrowser> alive(this);
    FormRunUtils::CallLinkedItem(this, dataSet, m_items.get(), item, field);
    // The service may have destroyed the form, and then none of its members may be used.
    if (!alive) return;
    if (item.AutoRefresh()) m_dicts->DictNodeID = GUID_NULL;
    if (item.AutoClose()) close();
}

// ---- the form view's pages in the links pane --------------------------------------------------

void TfrmMDBrowser::PrepareNavPages() {
    // Acts only if the node asks for navigation pages and the form view has some. The pane then
    // takes over the choice of page from the tab bar.
    QTabWidget* pages = m_formView ? m_formView->PgControl() : nullptr;
    if (!m_node || !(m_node->TableOptions() & tnoNavPages) || !pages || pages->count() == 0) return;
    TLinksNavBar* pane = CreateLinksNavBarLeft(this, m_workArea);
    if (!pane) return;
    const QString paneName = pane->objectName();
    const QString groupName = paneName + QStringLiteral("_PagesGroup");
    // An earlier call may have left its group, which is removed so that the pages are not listed
    // twice. Counting down keeps the remaining indexes right while groups are taken out.
    for (int i = pane->GroupCount() - 1; i >= 0; --i)
        if (TLinksNavBar::NameOf(pane->Group(i)) == groupName) delete pane->takeTopLevelItem(i);
    QTreeWidgetItem* group = pane->AddGroup(groupName, QStringLiteral("Навигация"));
    // The new group is taken out and put back as the first one of the pane.
    pane->insertTopLevelItem(0, pane->takeTopLevelItem(pane->indexOfTopLevelItem(group)));
    pages->tabBar()->setVisible(false);
    m_header->setVisible(true);
    // Has to come before the loop, which reads the visibility of each tab.
    CheckTabVisible(pages);
    for (int i = 0; i < pages->count(); ++i) {
        // Hidden pages get no entry, yet the numbers stay those of the tabs: with tab 1 of three
        // hidden, the entries are Page0 and Page2.
        if (!pages->isTabVisible(i)) continue;
        auto* action = new QAction(pages->tabText(i), pane);
        action->setObjectName(paneName + QStringLiteral("_Page") + QString::number(i));
        action->setData(i);
        // The tab widget is the connection's context, so the connection ends when the widget is
        // deleted, even if the action in the pane lives on. The index is fixed here, so a change
        // in the order of the tabs calls for building the group again.
        connect(action, &QAction::triggered, pages, [pages, i] { pages->setCurrentIndex(i); });
        pane->AddItem(group, action->objectName(), action);
    }
    group->setExpanded(true);
}
