#pragma once
// The glass over the form under design: it takes the mouse from the live controls, paints the
// selection with its handles and turns clicks and drags into the designer's operations.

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
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The edges a handle of the one selected object moves at `point` (none: not on a handle).
    Qt::Edges HandleAt(QPoint point) const;

    TFormDesigner& m_designer;
    bool m_dragging = false;
    Qt::Edges m_edges;
    QPoint m_start;
    QPoint m_applied; // the part of the drag already applied (on the grid)
};
