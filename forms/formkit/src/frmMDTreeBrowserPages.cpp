// The tree browser beside its tree: the record form view of the focused row with the pages of
// the linked items, and the service items. The pages, the listened console actions and the runs
// of the items are the browser's; the tree adds where the form stands and which rows a service
// item of its own node needs.

#include "formkit/frmMDTreeBrowser.h"

#include "MDTreeFormView.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <coreui/ActnList.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBTreeList.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <formrun/DocFormView.h>
#include <widgets/DataSetModel.h>
#include <widgets/DataSetTreeModel.h>

#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace {

// The tree's starting width; the record form takes the rest.
constexpr int TreeWidth = 257;

bool OwnedBy(const TMDLinkedItem& item, const TMDTableNode& node) {
    const auto* owner = item.Collection()
                            ? dynamic_cast<const TCustomQzContentNode*>(item.Collection()->GetOwner())
                            : nullptr;
    return owner && owner->ID() == node.ID();
}

} // namespace

TDocFormView* TfrmMDTreeBrowser::NewFormView(QWidget* parent) {
    return new TMDTreeFormView(*GetTableNode(), this, parent, &dsrMDBrowser());
}

void TfrmMDTreeBrowser::PlaceFormView() {
    // The browser shows its grid by the view style; the tree has taken the grid's place.
    if (TQzDBGrid* grid = dgrMDBrowser()) grid->hide();
    // Grid-only: no record form, but the linked pages stand beside the tree (HideSingleTabs
    // puts the panel away when they are none).
    if (ViewStyle == tvsGridOnly && FormView() && FormView()->parentWidget())
        FormView()->parentWidget()->setVisible(true);
    auto* splitter = qobject_cast<QSplitter*>(m_tree->parentWidget());
    if (!splitter) return;
    splitter->setOrientation(Qt::Horizontal);
    const int tree = splitter->indexOf(m_tree);
    for (int i = 0; i < splitter->count(); ++i)
        splitter->setStretchFactor(i, i == tree ? 0 : 1);
    QList<int> sizes;
    for (int i = 0; i < splitter->count(); ++i)
        sizes << (i == tree ? TreeWidth : std::max(TreeWidth, width() - TreeWidth));
    splitter->setSizes(sizes);
    // The service items follow the focused row.
    connect(m_tree->Model(), &TDataSetTreeModel::CurrentIndexChanged, this, [this] { UpdateServiceItems(); });
}

void TfrmMDTreeBrowser::HideSingleTabs() {
    TDocFormView* view = FormView();
    QWidget* panel = view ? view->parentWidget() : nullptr;
    if (!panel) return;
    if (ViewStyle == tvsGridOnly) {
        // Without a linked page the tree fills the work area.
        const auto all = panel->findChildren<QTabWidget*>();
        panel->setVisible(
            std::any_of(all.begin(), all.end(), [](QTabWidget* pages) { return pages->count() > 0; }));
    }
    for (QTabWidget* pages : panel->findChildren<QTabWidget*>()) {
        const bool formPages = pages == view->PgControl();
        if (!formPages && !pages->objectName().startsWith(QStringLiteral("pgc"))) continue;
        pages->tabBar()->setVisible(pages->count() > 1);
    }
}

TField* TfrmMDTreeBrowser::FocusedField() const {
    // The browser's grid stays hidden behind the tree: its field would stand for the tree's row,
    // which the service items read themselves (their availability conditions included).
    TQzDBGrid* grid = GetCurrentGrid();
    if (!grid || grid == dgrMDBrowser()) return nullptr;
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    const QModelIndex current = grid->currentIndex();
    return dataSet && dataSet->Active() && current.isValid() ? grid->Model()->ColumnField(current.column())
                                                             : nullptr;
}

void TfrmMDTreeBrowser::UpdateServiceItems() {
    TfrmMDBrowser::UpdateServiceItems();
    TMDTableNode* node = GetTableNode();
    auto* actions = findChild<TActionList*>(QStringLiteral("ServiceActions"));
    if (!node || !actions || !m_controller) return;
    TQzADOClientDataSet& rows = cdsMDBrowser();
    const bool inserting = rows.State() == TDataSetState::dsInsert;
    int row = -1;
    if (rows.Active() && !inserting) {
        // The tree is read again only from saved rows; an edit keeps the row where it was.
        if (rows.State() == TDataSetState::dsBrowse) m_controller->RebuildIfChanged();
        row = m_controller->CurrentRow();
    }
    const bool focused = row >= 0 || inserting;
    const bool folder = row >= 0 && m_controller->HasChildren(row);
    for (int i = 0; i < actions->ActionCount(); ++i) {
        TCustomAction* action = actions->Actions(i);
        const TMDLinkedItem* item = node->GetAllServiceItems(action->data().toInt());
        if (!item || item->Standalone() || !OwnedBy(*item, *node)) continue;
        if (!focused || (m_checkHasChildren && folder)) action->setEnabled(false);
    }
}
