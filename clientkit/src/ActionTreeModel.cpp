/*
 * Presents a tree of categories and actions to Qt views as an item model with two columns. Cache
 * walks the source tree on a reset and fills two maps, the ordered children of a parent and the
 * row of a node; index, parent and rowCount rely on these maps, while data reads texts, shortcuts
 * and icons from the nodes at the moment of the call. An index carries its node pointer, so a
 * change in the structure of the tree calls for Reset, whereas a changed shortcut needs just
 * Repaint.
 */
#include "ActionTreeModel.h"

#include "clientkit/QzActionShortcuts.h"
#include "clientkit/fmActionShortcuts.h"

#include <coreui/ActnList.h>

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <algorithm>

namespace {

enum TActionColumn { colName, colShortCut, ActionColumnCount };

QString TextOf(const TCustomQzNode* node) {
    const auto* text = dynamic_cast<const TQzTextNode*>(node);
    return text ? text->GetText() : QString();
}

} // namespace

TActionTreeModel::TActionTreeModel(const TCustomQzTree& tree, TConflictTest isConflict, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree), m_isConflict(std::move(isConflict)) {
    Reset();
}

void TActionTreeModel::SetSorted(bool sorted) {
    if (m_sorted == sorted) return;
    m_sorted = sorted;
    Reset();
}

void TActionTreeModel::Reset() {
    beginResetModel();
    m_children.clear();
    m_rows.clear();
    Cache(nullptr);
    endResetModel();
}

void TActionTreeModel::Cache(const TCustomQzNode* parent) {
    // The reference stays valid while the recursion below adds entries: an unordered_map may
    // rehash, but its elements do not move.
    std::vector<TCustomQzNode*>& rows = m_children[parent];
    for (TCustomQzNode* child = m_tree.GetFirstChild(parent); child; child = child->GetNextSibling())
        rows.push_back(child);
    // Stable, so texts that differ only in case, such as "Copy" and "copy", keep their tree order.
    if (m_sorted)
        std::stable_sort(rows.begin(), rows.end(), [](const TCustomQzNode* a, const TCustomQzNode* b) {
            return TextOf(a).compare(TextOf(b), Qt::CaseInsensitive) < 0;
        });
    for (int row = 0; row < int(rows.size()); ++row) {
        m_rows[rows[size_t(row)]] = row;
        Cache(rows[size_t(row)]);
    }
}

// Cache makes an entry even for a leaf, so the empty fallback serves nodes that the last Reset did
// not see.
const std::vector<TCustomQzNode*>& TActionTreeModel::Children(const TCustomQzNode* parent) const {
    static const std::vector<TCustomQzNode*> none;
    const auto found = m_children.find(parent);
    return found == m_children.end() ? none : found->second;
}

void TActionTreeModel::Repaint() {
    // Every level: a parent's change does not reach its children's rows.
    for (const auto& [parent, rows] : m_children)
        if (!rows.empty())
            Q_EMIT dataChanged(createIndex(0, colName, rows.front()),
                               createIndex(int(rows.size()) - 1, colShortCut, rows.back()));
}

TCustomQzNode* TActionTreeModel::Node(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<TCustomQzNode*>(index.internalPointer())
                                                    : nullptr;
}

// A node that is not in m_rows, null included, gives the invalid index, which Qt takes for the
// root; parent() relies on this for top-level nodes.
QModelIndex TActionTreeModel::IndexOf(const TCustomQzNode* node) const {
    const auto found = m_rows.find(node);
    return found == m_rows.end() ? QModelIndex()
                                 : createIndex(found->second, colName, const_cast<TCustomQzNode*>(node));
}

QModelIndex TActionTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // An invalid parent becomes nullptr in Node, which is the key of the top level.
    const std::vector<TCustomQzNode*>& rows = Children(Node(parent));
    if (row < 0 || row >= int(rows.size()) || column < 0 || column >= ActionColumnCount) return {};
    return createIndex(row, column, rows[size_t(row)]);
}

QModelIndex TActionTreeModel::parent(const QModelIndex& child) const {
    const TCustomQzNode* node = Node(child);
    return node ? IndexOf(node->GetParent()) : QModelIndex();
}

int TActionTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention children hang on column 0, so a shortcut cell reports none.
    if (parent.isValid() && parent.column() != colName) return 0;
    return int(Children(Node(parent)).size());
}

int TActionTreeModel::columnCount(const QModelIndex&) const {
    return ActionColumnCount;
}

QVariant TActionTreeModel::data(const QModelIndex& index, int role) const {
    const TCustomQzNode* node = Node(index);
    if (!node) return {};
    // A node that is not a TQzActionNode counts as a category: folder icon, bold text and an empty
    // shortcut cell.
    const auto* action = dynamic_cast<const ActionShortcuts::TQzActionNode*>(node);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == colName) return TextOf(node);
        return action ? action->ShortCut().toString(QKeySequence::NativeText) : QString();
    case Qt::DecorationRole:
        if (index.column() != colName) return {};
        if (!action) return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        return action->Action() ? action->Action()->icon() : QVariant();
    case Qt::FontRole:
        if (!action) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        // The test runs when a view asks for the colour, so no conflict state is kept here; an
        // empty test means no conflict colouring.
        if (action && m_isConflict && m_isConflict(action->ShortCut())) return ConflictShortCutColor;
        return {};
    default:
        return {};
    }
}

QVariant TActionTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == colName ? QStringLiteral("Название") : QStringLiteral("Сочетание");
}
