#pragma once
// The glass over the form under design: it takes the mouse and the keys from the live controls,
// paints the selection with its handles and turns clicks, drags and keys into the designer's
// operations:
//   a click with a class chosen          places it there; a drag places it in that rectangle
//   a click on an object                 selects it (Shift: adds or removes it)
//   a drag of an object or a handle      moves or resizes, on the grid, as one step to undo
//   a drag on the form's free ground     selects what the rectangle touches (the rubber band)
//   arrows                               move by a grid step; Ctrl: by a pixel; Shift: resize

#include <QWidget>

class TFormDesigner;

class TDesignOverlay : public QWidget {
public:
    TDesignOverlay(TFormDesigner& designer, QWidget* parent);

    static constexpr int kHandle = 6; // the side of a handle, in pixels

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class TDrag { None, Move, Resize, Insert, Band };
    // The edges a handle of the one selected object moves at `point` (none: not on a handle).
    Qt::Edges HandleAt(QPoint point) const;
    // The container a new object goes on at `point`, and the point within it.
    QString ContainerAt(QPoint point) const;
    void Insert(const QRect& area);
    void EditTabOrder(const QString& container);

    TFormDesigner& m_designer;
    TDrag m_drag = TDrag::None;
    Qt::Edges m_edges;
    QPoint m_start;
    QPoint m_current;
    QPoint m_applied; // the part of the drag already applied (on the grid)
    bool m_addToSelection = false;
};
