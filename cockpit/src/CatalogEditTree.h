#pragma once
// The catalog tree of the console's catalog editing dialogs: a TQzVirtualTree whose node texts
// the user edits in place (F2, a click on the selected row, or EditFocusedNode) where OnEditing
// allows it, and whose rows can take a font and colour of their own. The dialog sets the text of
// the node itself (the model's NodeTextEdited).

#include <catalogui/QzVirtualTree.h>

#include <QStyleOptionViewItem>
#include <functional>

class TCatalogEditTree : public TQzVirtualTree {
    Q_OBJECT
public:
    explicit TCatalogEditTree(QWidget* parent = nullptr);

    // Whether the text of `node` may be edited now; without it every node may be.
    std::function<bool(TCustomQzNode* node)> OnEditing;
    // Adjusts the look of the row of `node` (font, text colour) before it is drawn.
    std::function<void(TCustomQzNode* node, QStyleOptionViewItem& option)> OnPaintText;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
};
