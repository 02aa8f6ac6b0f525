#pragma once
// The shortcut editor's trees as item models: column 0 the node's text (categories bold, the
// action's picture), column 1 an action's shortcut (teal when it is in conflict), children in tree
// order or, when sorted, by text ignoring case.

#include <corelib/QzTree.h>

#include <QAbstractItemModel>
#include <QKeySequence>
#include <functional>
#include <unordered_map>
#include <vector>

class TActionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using TConflictTest = std::function<bool(const QKeySequence& shortCut)>;

    TActionTreeModel(const TCustomQzTree& tree, TConflictTest isConflict, QObject* parent);

    void SetSorted(bool sorted);
    // The rows again from the tree.
    void Reset();
    // Texts and colours again (a shortcut changed).
    void Repaint();
    TCustomQzNode* Node(const QModelIndex& index) const;
    QModelIndex IndexOf(const TCustomQzNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Cache(const TCustomQzNode* parent);
    const std::vector<TCustomQzNode*>& Children(const TCustomQzNode* parent) const;

    const TCustomQzTree& m_tree;
    TConflictTest m_isConflict;
    bool m_sorted = false;
    // Rows per parent (nullptr: the top level) and each node's row.
    std::unordered_map<const TCustomQzNode*, std::vector<TCustomQzNode*>> m_children;
    std::unordered_map<const TCustomQzNode*, int> m_rows;
};
