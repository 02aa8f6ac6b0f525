/*
 * Shows a tree of nodes in a QTreeView through a model that reads the source tree on demand and
 * keeps no copy of its structure. Model indexes carry the node pointer itself, so changes to the
 * source tree have to go through the model or be followed by ResyncTree. The view adds expansion
 * helpers, single-folder browsing, incremental search and drag and drop, and reports to its owner
 * through callbacks. Rows, parents and searches all rest on the same idea of a shown node: one
 * below the current folder with no hidden node on the way.
 */
#include "catalogui/QzVirtualTree.h"

#include "CentredCheckDelegate.h"

#include <catalog/QzContentNodes.h>
#include <coreui/ImgList.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTimerEvent>
#include <algorithm>

namespace {

const QString BackItemText = QStringLiteral("..");
// Hidden nodes, where they show, are drawn in grey.
const QColor HiddenNodeColor(0x80, 0x80, 0x80);
// The share of a row's height, at its top and at its bottom, that drops above or below it.
constexpr int DropEdgeDivisor = 4;

// A node without the visibility interface counts as visible.
bool Hidden(const TCustomQzNode* node) {
    auto* visibility = dynamic_cast<IContentsVisibility*>(const_cast<TCustomQzNode*>(node));
    return visibility && !visibility->GetVisible();
}

} // namespace

// ---------------------------------------------------------------- model

TQzTreeModel::TQzTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TQzTreeModel::SetSourceTree(TCustomQzTree* tree) {
    beginResetModel();
    m_tree = tree;
    // A null current folder stands for the root, so the new tree starts at its top level.
    m_curFolder = nullptr;
    endResetModel();
}

TCustomQzNode* TQzTreeModel::GetCurFolderNode() const {
    if (!m_tree) return nullptr;
    return m_curFolder ? m_curFolder : m_tree->GetRootNode();
}

void TQzTreeModel::SetCurFolderNode(TCustomQzNode* node) {
    beginResetModel();
    // A node from another tree, or the root itself, falls back to null, which means the root.
    m_curFolder = node && m_tree && node->GetParentTree() == m_tree && !node->IsRoot() ? node : nullptr;
    endResetModel();
}

void TQzTreeModel::SetShowHidden(bool value) {
    if (value == m_showHidden) return;
    beginResetModel();
    m_showHidden = value;
    endResetModel();
}

void TQzTreeModel::SetSingleFolderMode(bool value) {
    if (value == m_singleFolder) return;
    beginResetModel();
    m_singleFolder = value;
    endResetModel();
}

void TQzTreeModel::SetImages(TCustomImageList* images) {
    m_images = images;
    if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// Check marks are dropped along with the reset, so a caller that needs them has to save them
// beforehand.
void TQzTreeModel::ResyncTree() {
    beginResetModel();
    m_checked.clear();
    endResetModel();
}

void TQzTreeModel::SetCheckBoxes(bool value) {
    if (value == m_checkBoxes) return;
    beginResetModel();
    m_checkBoxes = value;
    endResetModel();
}

// The mark is kept even for a node that isn't shown; only the signal to the views is left out.
// NodeCheckChanged isn't emitted here but in setData, so listeners hear of changes made through
// the view and not of calls from code.
void TQzTreeModel::SetChecked(const TCustomQzNode* node, bool checked) {
    if (!node || checked == m_checked.contains(node)) return;
    if (checked)
        m_checked.insert(node);
    else
        m_checked.remove(node);
    const QModelIndex index = NodeIndex(node);
    if (index.isValid()) Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
}

// Call this once the node is already in the source tree as the last shown child of its parent. A
// node that isn't shown needs no notice.
void TQzTreeModel::NodeAppended(TCustomQzNode* node) {
    if (!node || !IsShown(node)) return;
    // An append at the end moves no row that a view or a persistent index holds, so the views
    // are told after the fact.
    const QModelIndex index = NodeIndex(node);
    beginInsertRows(index.parent(), index.row(), index.row());
    endInsertRows();
}

// Deletes a node from the source tree and keeps the views informed. A shown node is announced as a
// removed row, one that isn't shown goes silently. If the current folder is the node or lies below
// it, the whole model is reset and returns to the root.
void TQzTreeModel::DeleteNode(TCustomQzNode* node) {
    if (!m_tree || !node || node->GetParentTree() != m_tree || node->IsRoot()) return;
    const bool current = node == m_curFolder || TCustomQzTree::HasAsParent(m_curFolder, node);
    // Looked up before the deletion, while the node can still be followed. Afterwards only its
    // validity is checked.
    const QModelIndex index = NodeIndex(node);
    if (current) beginResetModel();
    if (!current && index.isValid()) beginRemoveRows(index.parent(), index.row(), index.row());
    m_tree->DeleteNode(node);
    if (current) {
        // Cleared before the reset ends, because views query the model again at that point and
        // would reach the deleted folder.
        m_curFolder = nullptr;
        endResetModel();
    } else if (index.isValid()) {
        endRemoveRows();
    }
}

bool TQzTreeModel::HasBackItem() const {
    return m_singleFolder && m_curFolder;
}

bool TQzTreeModel::Shows(const TCustomQzNode* node) const {
    return m_showHidden || !Hidden(node);
}

// A node without a parent is treated as a child of the root node, so climbing from any node of the
// tree ends at the root.
TCustomQzNode* TQzTreeModel::ParentOf(const TCustomQzNode* node) const {
    TCustomQzNode* parent = node->GetParent();
    return parent ? parent : m_tree->GetRootNode();
}

// Checks that the node belongs to this tree, lies below the current folder and has no hidden node
// between itself and that folder. In single-folder mode only direct children qualify. The folder
// itself isn't tested, so a hidden folder can still be browsed.
bool TQzTreeModel::IsShown(const TCustomQzNode* node) const {
    if (!m_tree || !node || node->GetParentTree() != m_tree || node->IsRoot()) return false;
    const TCustomQzNode* folder = GetCurFolderNode();
    // Also guards the loop below, which climbs until it meets the folder and would never end for a
    // node outside it.
    if (!TCustomQzTree::HasAsParent(node, folder)) return false;
    if (m_singleFolder && ParentOf(node) != folder) return false;
    for (const TCustomQzNode* n = node; n != folder; n = ParentOf(n))
        if (!Shows(n)) return false;
    return true;
}

// A null node stands for the current folder. In single-folder mode every other node has no
// children here, which makes the view a flat list.
std::vector<TCustomQzNode*> TQzTreeModel::ShownChildren(const TCustomQzNode* node) const {
    std::vector<TCustomQzNode*> children;
    if (!m_tree) return children;
    if (!node) node = GetCurFolderNode();
    if (m_singleFolder && node != GetCurFolderNode()) return children;
    for (TCustomQzNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (Shows(child)) children.push_back(child);
    return children;
}

// Counts the shown siblings before the node, plus one for the back item at the top level: with a
// back item and two shown siblings ahead, the row is 3. The cost grows with the number of
// siblings.
int TQzTreeModel::RowOf(const TCustomQzNode* node) const {
    int row = HasBackItem() && ParentOf(node) == GetCurFolderNode() ? 1 : 0;
    for (TCustomQzNode* n = ParentOf(node)->GetFirstChild(); n && n != node; n = n->GetNextSibling())
        if (Shows(n)) ++row;
    return row;
}

QModelIndex TQzTreeModel::NodeIndex(const TCustomQzNode* node) const {
    if (!IsShown(node)) return {};
    return createIndex(RowOf(node), 0, const_cast<TCustomQzNode*>(node));
}

// Returns nullptr for an invalid index, for one of another model and for the back item; IsBackItem
// tells the last case apart.
TCustomQzNode* TQzTreeModel::GetQzNode(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<TCustomQzNode*>(index.internalPointer())
                                                    : nullptr;
}

bool TQzTreeModel::IsBackItem(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && !index.internalPointer();
}

// An invalid parent means the current folder. With a back item, top-level row 0 is that item and
// the others are shifted: row 3 looks up child 2 and gets an index with row 3 again, which agrees
// with RowOf.
QModelIndex TQzTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!m_tree || column < 0 || column >= columnCount() || row < 0) return {};
    TCustomQzNode* node = parent.isValid() ? GetQzNode(parent) : GetCurFolderNode();
    if (!node) return {};
    if (!parent.isValid() && HasBackItem()) {
        if (row == 0) return createIndex(0, column, nullptr);
        --row;
    }
    const std::vector<TCustomQzNode*> children = ShownChildren(node);
    if (row >= int(children.size())) return {};
    return createIndex(parent.isValid() || !HasBackItem() ? row : row + 1, column, children[size_t(row)]);
}

QModelIndex TQzTreeModel::parent(const QModelIndex& child) const {
    TCustomQzNode* node = GetQzNode(child);
    if (!node) return {};
    TCustomQzNode* parent = ParentOf(node);
    // Children of the current folder are top-level rows, so the folder itself never appears as a
    // parent index.
    if (parent == GetCurFolderNode()) return {};
    return createIndex(RowOf(parent), 0, parent);
}

int TQzTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt convention only column 0 has children.
    if (!m_tree || parent.column() > 0) return 0;
    if (parent.isValid()) {
        TCustomQzNode* node = GetQzNode(parent);
        return node ? int(ShownChildren(node).size()) : 0;
    }
    return int(ShownChildren(nullptr).size()) + (HasBackItem() ? 1 : 0);
}

// Column 0 holds the nodes, and column c uses entry c - 1 of the check columns.
int TQzTreeModel::columnCount(const QModelIndex&) const {
    return 1 + int(m_checkColumns.size());
}

void TQzTreeModel::SetFirstColumnCaption(const QString& caption) {
    m_firstColumnCaption = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

void TQzTreeModel::SetCheckColumns(std::vector<TQzCheckColumn> columns) {
    beginResetModel();
    m_checkColumns = std::move(columns);
    endResetModel();
}

// The callback returns an optional value, and an empty one means that this node has no box in the
// column. Code that reads the value relies on this check having passed.
bool TQzTreeModel::HasColumnCheck(const TCustomQzNode* node, int column) const {
    if (!node || column < 1 || column > int(m_checkColumns.size())) return false;
    const TQzCheckColumn& check = m_checkColumns[size_t(column - 1)];
    return check.OnGetCheck && check.OnGetCheck(node).has_value();
}

QVariant TQzTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractItemModel::headerData(section, orientation, role);
    return section == 0 ? m_firstColumnCaption : m_checkColumns[size_t(section - 1)].Caption;
}

QVariant TQzTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) return {};
    TCustomQzNode* node = GetQzNode(index);
    if (index.column() > 0) {
        if (role != Qt::CheckStateRole || !HasColumnCheck(node, index.column())) return {};
        return *m_checkColumns[size_t(index.column() - 1)].OnGetCheck(node) ? Qt::Checked : Qt::Unchecked;
    }
    if (!node) { // the back item
        if (role == Qt::DisplayRole) return BackItemText;
        // Picture 2 follows the folder pictures for closed and opened, so an image list used with
        // single-folder mode has to hold at least three.
        if (role == Qt::DecorationRole && m_images) return QIcon(QPixmap::fromImage(m_images->Image(2)));
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        // The callback changes only what is displayed. An editor asks for EditRole and so starts
        // from the node's own text.
        if (OnGetText) return OnGetText(node);
        [[fallthrough]];
    case Qt::EditRole: {
        auto* text = dynamic_cast<TQzTextNode*>(node);
        return text ? text->GetText() : QString();
    }
    case Qt::FontRole: {
        if (!OnIsBold || !OnIsBold(node)) return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    case Qt::CheckStateRole:
        if (!m_checkBoxes) return {};
        return m_checked.contains(node) ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole: {
        if (!m_images || !OnGetImageIndex) return {};
        const int image = OnGetImageIndex(node, OnIsExpanded && OnIsExpanded(node));
        // Covers both the -1 for no picture and a document type beyond the end of the list.
        if (image < 0 || image >= m_images->Count()) return {};
        return QIcon(QPixmap::fromImage(m_images->Image(image)));
    }
    case Qt::ForegroundRole:
        return Hidden(node) || (OnIsGreyed && OnIsGreyed(node)) ? QVariant(HiddenNodeColor) : QVariant();
    case Qt::ToolTipRole:
        return m_showHints && OnGetHint ? QVariant(OnGetHint(node)) : QVariant();
    default:
        return {};
    }
}

// Handles three kinds of change: a box in a check column, the node's own check mark and an edited
// text. Values of check columns and texts aren't stored here; the callback or the signal passes
// them to the owner.
bool TQzTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TCustomQzNode* node = GetQzNode(index);
    if (index.column() > 0) {
        if (role != Qt::CheckStateRole || !HasColumnCheck(node, index.column())) return false;
        const TQzCheckColumn& check = m_checkColumns[size_t(index.column() - 1)];
        if (check.OnSetCheck) check.OnSetCheck(node, value.toInt() == Qt::Checked);
        // The flag may touch the other columns of the row (and the row's own look).
        Q_EMIT dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
        return true;
    }
    if (role == Qt::CheckStateRole && node && m_checkBoxes) {
        const bool checked = value.toInt() == Qt::Checked;
        SetChecked(node, checked);
        Q_EMIT NodeCheckChanged(node, checked);
        return true;
    }
    if (role != Qt::EditRole || !node || !m_editingAllowed) return false;
    // Permission to edit lasts for one committed edit; EditFocusedNode grants it again.
    m_editingAllowed = false;
    Q_EMIT NodeTextEdited(node, value.toString());
    // Sent after NodeTextEdited, so that views read the text once a directly connected handler has
    // stored it.
    Q_EMIT dataChanged(index, index);
    return true;
}

// The back item can be selected but neither dragged, checked nor edited. Text nodes become
// editable only while editing is allowed.
Qt::ItemFlags TQzTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (GetQzNode(index)) flags |= Qt::ItemIsDragEnabled;
    if (index.column() > 0)
        return HasColumnCheck(GetQzNode(index), index.column()) ? flags | Qt::ItemIsUserCheckable : flags;
    if (m_checkBoxes && GetQzNode(index)) flags |= Qt::ItemIsUserCheckable;
    if (m_editingAllowed && dynamic_cast<TQzTextNode*>(GetQzNode(index))) flags |= Qt::ItemIsEditable;
    return flags;
}

// ---------------------------------------------------------------- view

TQzVirtualTree::TQzVirtualTree(QWidget* parent) : QTreeView(parent), m_model(this) {
    // Comes first because setModel creates the selection model that is connected further down.
    setModel(&m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // Editing starts only through EditFocusedNode, never from a click or key in the view.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The model knows nothing about expansion and asks the view for it when choosing between
    // folder pictures.
    m_model.OnIsExpanded = [this](const TCustomQzNode* node) { return IsExpandedNode(node); };
    connect(this, &QTreeView::activated, this, [this](const QModelIndex& index) { RunItem(index); });
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // A style that activates on a single click runs the row through `activated` already.
        if (HasOptionEx(voRunOnClick) &&
            !style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
            RunItem(index);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        TCustomQzNode* node = GetQzNode(current);
        if (m_autoExpand && node) expand(current);
        // The node is null when the focus is on the back item or nowhere.
        if (OnFocusChanged) OnFocusChanged(node);
    });
    // Builds the handler for both signals, which differ only in the state they report.
    auto told = [this](bool expanded) {
        return [this, expanded](const QModelIndex& index) {
            // The picture of a folder shows it opened or closed.
            Q_EMIT m_model.dataChanged(index, index, {Qt::DecorationRole});
            if (OnExpandedCollapsed) OnExpandedCollapsed(GetQzNode(index), expanded);
        };
    };
    connect(this, &QTreeView::expanded, this, told(true));
    connect(this, &QTreeView::collapsed, this, told(false));
}

void TQzVirtualTree::SetSourceTree(TCustomQzTree* tree) {
    EndIncrementalSearch();
    m_model.SetSourceTree(tree);
}

void TQzVirtualTree::SetCurFolderNode(TCustomQzNode* node) {
    EndIncrementalSearch();
    m_model.SetCurFolderNode(node);
}

void TQzVirtualTree::SetCheckColumns(std::vector<TQzCheckColumn> columns) {
    // The old columns give up their delegate while the model still has their count; the new ones
    // get it after the change.
    for (int column = 1; column < m_model.columnCount(); ++column) setItemDelegateForColumn(column, nullptr);
    m_model.SetCheckColumns(std::move(columns));
    if (!m_checkDelegate) m_checkDelegate = new TCentredCheckDelegate(this);
    for (int column = 1; column < m_model.columnCount(); ++column) setItemDelegateForColumn(column, m_checkDelegate);
}

// Resets the model without losing the user's place. Expanded nodes and the focus are remembered as
// pointers, then looked for in the tree as it is after the reset, and those that are gone are
// dropped.
void TQzVirtualTree::ResyncTree() {
    std::vector<const TCustomQzNode*> expandedNodes;
    Walk(nullptr, [&](const TCustomQzNode* node) {
        if (IsExpandedNode(node)) expandedNodes.push_back(node);
        return true;
    });
    TCustomQzNode* focused = GetFocusedQzNode();
    m_model.ResyncTree();
    // Only nodes still in the tree are looked at: a remembered pointer is compared, never followed.
    const QSet<const TCustomQzNode*> wanted(expandedNodes.begin(), expandedNodes.end());
    bool focusedLives = false;
    Walk(nullptr, [&](const TCustomQzNode* node) {
        if (wanted.contains(node)) setExpanded(NodeByQzNode(node), true);
        if (node == focused) focusedLives = true;
        return true;
    });
    if (focusedLives) SetFocusedQzNode(focused);
}

// Visits the shown nodes below start in display order, whether expanded or not, and stops as soon
// as visit returns false. The start node isn't visited. The callback may change expansion but must
// not delete nodes, since pointers to later ones are waiting in the list.
void TQzVirtualTree::Walk(const TCustomQzNode* start,
                          const std::function<bool(const TCustomQzNode*)>& visit) const {
    std::vector<TCustomQzNode*> pending = m_model.ShownChildren(start);
    // The list is used as a stack, so children go in backwards. With A (children B and C) followed
    // by D, it holds D, A, then D, C, B, and the visits run A, B, C, D.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        TCustomQzNode* node = pending.back();
        pending.pop_back();
        if (!visit(node)) return;
        std::vector<TCustomQzNode*> children = m_model.ShownChildren(node);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

TCustomQzNode* TQzVirtualTree::GetFocusedQzNode() const {
    return GetQzNode(currentIndex());
}

void TQzVirtualTree::SetFocusedQzNode(TCustomQzNode* node) {
    const QModelIndex index = NodeByQzNode(node);
    // A node that isn't shown leaves the focus where it is, while nullptr clears it.
    if (node && !index.isValid()) return;
    setCurrentIndex(index);
}

void TQzVirtualTree::FocusByQzNode(TCustomQzNode* node) {
    const QModelIndex index = NodeByQzNode(node);
    if (!index.isValid()) return;
    // Opens the ancestors so that the row can be seen; the node itself stays as it was.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    setCurrentIndex(index);
    scrollTo(index);
}

bool TQzVirtualTree::IsExpandedNode(const TCustomQzNode* node) const {
    const QModelIndex index = NodeByQzNode(node);
    return index.isValid() && isExpanded(index);
}

void TQzVirtualTree::SetExpandedNode(const TCustomQzNode* node, bool expanded) {
    const QModelIndex index = NodeByQzNode(node);
    if (index.isValid()) setExpanded(index, expanded);
}

// Stops at the first shown node that has shown children but isn't expanded. Leaves don't count, so
// an empty tree is fully expanded, and by IsFullCollapsed also fully collapsed.
bool TQzVirtualTree::IsFullExpanded() const {
    bool full = true;
    Walk(nullptr, [&](const TCustomQzNode* node) {
        full = m_model.ShownChildren(node).empty() || IsExpandedNode(node);
        return full;
    });
    return full;
}

bool TQzVirtualTree::IsFullCollapsed() const {
    bool none = true;
    Walk(nullptr, [&](const TCustomQzNode* node) {
        none = !IsExpandedNode(node);
        return none;
    });
    return none;
}

// With nullptr the whole shown tree is expanded; otherwise the node and everything shown below it.
void TQzVirtualTree::FullExpand(const TCustomQzNode* node) {
    if (node) SetExpandedNode(node, true);
    Walk(node, [this](const TCustomQzNode* n) {
        if (!m_model.ShownChildren(n).empty()) SetExpandedNode(n, true);
        return true;
    });
}

void TQzVirtualTree::FullCollapse(const TCustomQzNode* node) {
    Walk(node, [this](const TCustomQzNode* n) {
        SetExpandedNode(n, false);
        return true;
    });
    if (node) SetExpandedNode(node, false);
}

// Calls can be nested: painting stops at the first and resumes when the last is matched. A surplus
// EndUpdate is ignored.
void TQzVirtualTree::BeginUpdate() {
    if (m_updateCount++ == 0) setUpdatesEnabled(false);
}

void TQzVirtualTree::EndUpdate() {
    if (m_updateCount > 0 && --m_updateCount == 0) setUpdatesEnabled(true);
}

// The model resets only for a setting that really changes, so setting the same options again keeps
// the expansion.
void TQzVirtualTree::SetOptionsEx(TQzVirtualTreeOptions options) {
    m_options = options;
    m_model.SetSingleFolderMode(HasOptionEx(voSingleFolderMode));
    m_model.SetShowHidden(HasOptionEx(voShowHidden));
}

void TQzVirtualTree::SetHotTrack(bool value) {
    m_hotTrack = value;
    // Without tracking, move events arrive only while a button is held down.
    setMouseTracking(value);
    if (!value) viewport()->unsetCursor();
}

void TQzVirtualTree::EditFocusedNode() {
    const QModelIndex index = currentIndex();
    if (!GetQzNode(index)) return;
    // Has to come before edit, which opens an editor only if the model's flags call the item
    // editable.
    m_model.SetEditingAllowed(true);
    edit(index);
}

// In single-folder mode the back item goes up one level and a node with children is opened instead
// of run. What remains goes to OnRunNode. The children are counted in the source tree, so a node
// whose children are all hidden is opened too.
void TQzVirtualTree::RunItem(const QModelIndex& index) {
    if (!index.isValid()) return;
    if (m_model.SingleFolderMode()) {
        TCustomQzNode* folder = GetCurFolderNode();
        if (m_model.IsBackItem(index)) {
            TCustomQzNode* up = folder->GetParent();
            // A top-level folder has either the root or no parent, and SetCurFolderNode takes both
            // as the root.
            SetCurFolderNode(up);
            // Puts the focus on the folder just left, which is now a row in its parent's list.
            SetFocusedQzNode(folder);
            return;
        }
        TCustomQzNode* node = GetQzNode(index);
        if (node && node->GetFirstChild()) {
            SetCurFolderNode(node);
            return;
        }
    }
    if (TCustomQzNode* node = GetQzNode(index); node && OnRunNode) OnRunNode(node);
}

// Adds the typed text to the search and focuses the first shown match, from the focused node to
// the end of the tree and then from its start. If nothing matches, the focus stays. Each key
// restarts the timer, so a pause longer than the keyboard input interval ends the search.
void TQzVirtualTree::keyboardSearch(const QString& search) {
    if (search.isEmpty() || !GetSourceTree()) return;
    if (!m_searching) {
        m_searching = true;
        m_searchText.clear();
        if (OnSearchStateChange) OnSearchStateChange(true);
    }
    m_searchText += search;
    if (m_searchTimer) killTimer(m_searchTimer);
    m_searchTimer = startTimer(QApplication::keyboardInputInterval());
    auto matches = [this](TCustomQzNode* node) {
        if (!node || !m_model.IsShown(node)) return false;
        // The callback works like a comparison: 0 means a match. Without it, the text has to begin
        // with the typed characters, in either case.
        if (OnIncrementalSearch) return OnIncrementalSearch(node, m_searchText) == 0;
        auto* text = dynamic_cast<TQzTextNode*>(node);
        return text && text->GetText().startsWith(m_searchText, Qt::CaseInsensitive);
    };
    TCustomQzTree* tree = GetSourceTree();
    TCustomQzNode* start = GetFocusedQzNode();
    // The focused node is tested as well, so typing another letter stays on it as long as it still
    // matches.
    for (TCustomQzNode* node = start ? start : tree->GetFirst(); node; node = tree->GetNext(node))
        if (matches(node)) return FocusByQzNode(node);
    for (TCustomQzNode* node = tree->GetFirst(); node && node != start; node = tree->GetNext(node))
        if (matches(node)) return FocusByQzNode(node);
}

// Also called when the source tree or the folder changes, since the typed text belongs to the old
// rows. The state callback fires only if a search was running.
void TQzVirtualTree::EndIncrementalSearch() {
    if (m_searchTimer) killTimer(m_searchTimer);
    m_searchTimer = 0;
    if (!m_searching) return;
    m_searching = false;
    m_searchText.clear();
    if (OnSearchStateChange) OnSearchStateChange(false);
}

// Timers other than the search one belong to the base class and have to reach it.
void TQzVirtualTree::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_searchTimer)
        EndIncrementalSearch();
    else
        QTreeView::timerEvent(event);
}

void TQzVirtualTree::keyPressEvent(QKeyEvent* event) {
    // This Escape is used up by the search and doesn't reach a parent, such as a dialog that would
    // close on it.
    if (event->key() == Qt::Key_Escape && m_searching) return EndIncrementalSearch();
    QTreeView::keyPressEvent(event);
}

void TQzVirtualTree::mouseMoveEvent(QMouseEvent* event) {
    if (m_hotTrack) {
        if (indexAt(event->position().toPoint()).isValid())
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }
    QTreeView::mouseMoveEvent(event);
}

// ---------------------------------------------------------------- drops

TQzDropMode TQzVirtualTree::DropModeAt(const QPoint& pos, TCustomQzNode** target) const {
    const QModelIndex index = indexAt(pos);
    *target = GetQzNode(index);
    if (!*target) return dmNowhere;
    const QRect row = visualRect(index);
    const int edge = row.height() / DropEdgeDivisor;
    if (pos.y() < row.top() + edge) return dmAbove;
    if (pos.y() >= row.bottom() - edge) return dmBelow;
    return dmOnNode;
}

// Asks OnDragOver whether a drop is welcome, updates the mark and sets the event's answer. Callers
// check beforehand that the callback is set. The target may be null, so the callback has to cope
// with empty space.
bool TQzVirtualTree::DragOverAt(QDropEvent* event) {
    TCustomQzNode* target = nullptr;
    const TQzDropMode mode = DropModeAt(event->position().toPoint(), &target);
    const bool accepted = OnDragOver(event->source(), target, mode);
    const QRect mark = accepted && target ? visualRect(NodeByQzNode(target)) : QRect();
    // Repaints only when the mark changes, since move events come in quick succession.
    if (mark != m_dropMark || mode != m_dropMarkMode) {
        m_dropMark = mark;
        m_dropMarkMode = mode;
        viewport()->update();
    }
    if (!accepted) {
        event->ignore();
        return false;
    }
    const Qt::DropAction action = event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
    // Ctrl asks for a copy, anything else for a move. If the drag source doesn't offer that
    // action, the one it proposed is used.
    event->setDropAction(event->possibleActions() & action ? action : event->proposedAction());
    event->accept();
    return true;
}

void TQzVirtualTree::dragEnterEvent(QDragEnterEvent* event) {
    // With a callback set, the base class is passed over, because it would judge the drop by the
    // model's flags and data formats.
    if (!OnDragOver) return QTreeView::dragEnterEvent(event);
    DragOverAt(event);
}

void TQzVirtualTree::dragMoveEvent(QDragMoveEvent* event) {
    if (!OnDragOver) return QTreeView::dragMoveEvent(event);
    DragOverAt(event);
}

void TQzVirtualTree::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropMark = QRect();
    viewport()->update();
    QTreeView::dragLeaveEvent(event);
}

// The callback is asked once more at the moment of the drop, and the mark is removed before
// OnDragDrop runs, since that handler may change the tree. The view itself moves nothing.
void TQzVirtualTree::dropEvent(QDropEvent* event) {
    if (!OnDragOver) return QTreeView::dropEvent(event);
    const bool accepted = DragOverAt(event);
    m_dropMark = QRect();
    viewport()->update();
    if (!accepted) return;
    TCustomQzNode* target = nullptr;
    const TQzDropMode mode = DropModeAt(event->position().toPoint(), &target);
    if (OnDragDrop)
        OnDragDrop(event->source(), target, mode, (event->modifiers() & Qt::ControlModifier) != 0);
}

void TQzVirtualTree::paintEvent(QPaintEvent* event) {
    // The rows are painted first so that the mark lies on top of them.
    QTreeView::paintEvent(event);
    if (m_dropMark.isNull()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    switch (m_dropMarkMode) {
    case dmAbove:
        painter.drawLine(m_dropMark.topLeft(), m_dropMark.topRight());
        break;
    case dmBelow:
        painter.drawLine(m_dropMark.bottomLeft(), m_dropMark.bottomRight());
        break;
    case dmOnNode:
        // A one-pixel outline reaches one pixel beyond the width and height given, so the
        // rectangle is made smaller to stay within the row.
        painter.drawRect(m_dropMark.adjusted(0, 0, -1, -1));
        break;
    case dmNowhere:
        break;
    }
}

// Above and below become a sibling position; a drop on a node or in empty space adds a child.
TQzNodeAttachMode DropAttachMode(TQzDropMode mode) {
    switch (mode) {
    case dmAbove:
        return naInsertBefore;
    case dmBelow:
        return naInsertAfter;
    case dmOnNode:
    case dmNowhere:
        break;
    }
    return naAddChild;
}

// Drops nodes that have an ancestor in the same list, since they travel with it: A, its child B
// and an unrelated C leave A and C, in their old order.
std::vector<TCustomQzNode*> OutermostQzNodes(std::vector<TCustomQzNode*> nodes) {
    // The test needs the full list, while erase_if shifts the elements of the one it is working
    // on.
    const std::vector<TCustomQzNode*> dragged = nodes;
    std::erase_if(nodes, [&dragged](const TCustomQzNode* node) {
        return std::any_of(dragged.begin(), dragged.end(),
                           [node](const TCustomQzNode* other) { return TCustomQzTree::HasAsParent(node, other); });
    });
    return nodes;
}
