#include "PaneSplitter.h"

#include <QBoxLayout>
#include <QMouseEvent>

namespace {

bool Horizontal(Qt::Edge side) {
    return side == Qt::LeftEdge || side == Qt::RightEdge;
}

// The pane grows when the splitter moves away from the parent's side it stands at.
int Growth(Qt::Edge side, int delta) {
    return side == Qt::LeftEdge || side == Qt::TopEdge ? delta : -delta;
}

} // namespace

TPaneSplitter::TPaneSplitter(QWidget* pane, Qt::Edge side, int thickness, QWidget* parent)
    : QWidget(parent), m_pane(pane), m_side(side) {
    if (Horizontal(side)) {
        setFixedWidth(thickness);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(thickness);
        setCursor(Qt::SplitVCursor);
    }
}

void TPaneSplitter::mousePressEvent(QMouseEvent* event) {
    if (!m_pane) return;
    const QPoint global = event->globalPosition().toPoint();
    m_pressPos = Horizontal(m_side) ? global.x() : global.y();
    m_pressSize = Horizontal(m_side) ? m_pane->width() : m_pane->height();
}

void TPaneSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pane || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint global = event->globalPosition().toPoint();
    const int size = std::max(0, m_pressSize + Growth(m_side, (Horizontal(m_side) ? global.x() : global.y()) - m_pressPos));
    if (Horizontal(m_side))
        m_pane->setFixedWidth(size);
    else
        m_pane->setFixedHeight(size);
}

void PlaceSidePane(QWidget* parent, QWidget* anchor, QWidget* pane, TPaneSplitter* splitter, Qt::Edge side) {
    auto* layout = qobject_cast<QBoxLayout*>(parent->layout());
    if (!layout && !parent->layout()) {
        layout = new QBoxLayout(Horizontal(side) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (!layout) return; // a layout of another kind: the caller's parent arranges its own children
    const bool before = side == Qt::LeftEdge || side == Qt::TopEdge;
    const int at = anchor ? layout->indexOf(anchor) : -1;
    if (before) {
        const int index = at < 0 ? 0 : at;
        layout->insertWidget(index, pane);
        layout->insertWidget(index + 1, splitter);
    } else {
        const int index = at < 0 ? layout->count() : at + 1;
        layout->insertWidget(index, splitter);
        layout->insertWidget(index + 1, pane);
    }
}
