/*
 * Lets a handler change how one cell looks, or draw it entirely, before the widget's style paints
 * it. The arguments are filled from the style option, passed to the handler and copied back into
 * the option.
 */
#include "QzDrawCell.h"

#include <QApplication>
#include <QStyle>

void DrawCellThroughArgs(QPainter* painter, QStyleOptionViewItem option, const QModelIndex& index,
                         TQzDrawCellArgs args, const std::function<void(TQzDrawCellArgs&)>& handler) {
    args.Canvas = painter;
    args.Rect = option.rect;
    args.Selected = option.state.testFlag(QStyle::State_Selected);
    args.Focused = option.state.testFlag(QStyle::State_HasFocus);
    args.LeftEdge = index.column() == 0;
    args.RightEdge = index.column() == index.model()->columnCount(index.parent()) - 1;
    const QColor background = option.backgroundBrush.style() != Qt::NoBrush
                                  ? option.backgroundBrush.color()
                                  : option.palette.color(QPalette::Base);
    // The same palette role is read here and written back below, so a changed font colour also
    // shows on selected cells.
    const QPalette::ColorRole text = args.Selected ? QPalette::HighlightedText : QPalette::Text;
    args.Color = background;
    args.FontColor = option.palette.color(text);
    args.Font = option.font;
    args.Text = option.text;
    args.Alignment = option.displayAlignment;
    handler(args);
    if (args.Done) return;
    option.font = args.Font;
    option.fontMetrics = QFontMetrics(args.Font);
    option.text = args.Text;
    option.displayAlignment = args.Alignment;
    // Only a changed colour becomes a brush; otherwise the option keeps its own background,
    // including none at all.
    if (args.Color != background) option.backgroundBrush = args.Color;
    option.palette.setColor(text, args.FontColor);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}
