#pragma once
// A thin bar between a side pane and the rest of its parent: dragging it changes the pane's width
// (left and right panes) or height (top and bottom panes).

#include <QPointer>
#include <QWidget>

class QBoxLayout;

class TPaneSplitter : public QWidget {
    Q_OBJECT
public:
    TPaneSplitter(QWidget* pane, Qt::Edge side, int thickness, QWidget* parent);
    Qt::Edge Side() const noexcept { return m_side; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_pane;
    Qt::Edge m_side;
    int m_pressPos = 0;
    int m_pressSize = 0;
};

// Places `pane` and its splitter at the `side` of `parent`'s box layout, around `anchor` (the
// widget they stand beside; the layout's ends when it is not in the layout). A parent without a
// layout gets one along the side's axis; a box layout across that axis takes them in order.
void PlaceSidePane(QWidget* parent, QWidget* anchor, QWidget* pane, TPaneSplitter* splitter, Qt::Edge side);
