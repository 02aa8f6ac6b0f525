#include "CatalogEditTree.h"

#include <QStyledItemDelegate>

namespace {

class TRowLook : public QStyledItemDelegate {
public:
    explicit TRowLook(TCatalogEditTree& tree) : QStyledItemDelegate(&tree), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (TCustomQzNode* node = m_tree.GetQzNode(index); node && m_tree.OnPaintText)
            m_tree.OnPaintText(node, *option);
    }

private:
    TCatalogEditTree& m_tree;
};

} // namespace

TCatalogEditTree::TCatalogEditTree(QWidget* parent) : TQzVirtualTree(parent) {
    setItemDelegate(new TRowLook(*this));
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

bool TCatalogEditTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    TCustomQzNode* node = GetQzNode(index);
    // Only the triggers that ask for an editor are checked; the view also calls here on every
    // click to learn whether one is due.
    if (!node || ((trigger & editTriggers()) == 0 && trigger != AllEditTriggers))
        return TQzVirtualTree::edit(index, trigger, event);
    if (OnEditing && !OnEditing(node)) {
        Model().SetEditingAllowed(false); // EditFocusedNode allowed it before asking here
        return false;
    }
    Model().SetEditingAllowed(true);
    const bool editing = TQzVirtualTree::edit(index, trigger, event);
    if (!editing) Model().SetEditingAllowed(false);
    return editing;
}
