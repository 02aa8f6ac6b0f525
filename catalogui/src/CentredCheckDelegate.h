#pragma once
// Draws a cell's check state as a box centred in the cell (no text, no picture) and flips it on a
// left click anywhere in the cell or on Space, through the model's CheckStateRole.

#include <QStyledItemDelegate>

class TCentredCheckDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
