/*
 * Turns a drop on a list or a tree into a call of OnDropped, with Qt's own moving of items kept
 * out of it. Enter and move events are accepted only for a drag from a widget of the same
 * top-level window. The drop then passes on the source and the row or item under the point, and
 * the callback's result decides whether the event is accepted; without a callback it is refused.
 */
#include "DropTargets.h"

#include <QDragEnterEvent>
#include <QDropEvent>

namespace {
template <class E> void AcceptFromOwnWindow(QWidget* self, E* event) {
    // Only drags from the editor's own widgets mean anything here.
    auto* source = qobject_cast<QWidget*>(event->source());
    // The source is null for a drag that started in another application, so such a drag is refused
    // as well.
    if (source && source->window() == self->window()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}
} // namespace

TDropList::TDropList(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TDropList::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFromOwnWindow(this, event);
}

void TDropList::dragMoveEvent(QDragMoveEvent* event) {
    AcceptFromOwnWindow(this, event);
}

void TDropList::dropEvent(QDropEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool taken = OnDropped && OnDropped(event->source(), index.isValid() ? index.row() : -1);
    // Ignored, so that the view does not remove the dragged row itself.
    event->setDropAction(Qt::IgnoreAction);
    if (taken)
        event->accept();
    else
        event->ignore();
}

TDropTree::TDropTree(QWidget* parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TDropTree::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFromOwnWindow(this, event);
}

void TDropTree::dragMoveEvent(QDragMoveEvent* event) {
    AcceptFromOwnWindow(this, event);
}

void TDropTree::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const bool taken = OnDropped && OnDropped(event->source(), target);
    event->setDropAction(Qt::IgnoreAction);
    if (taken)
        event->accept();
    else
        event->ignore();
}
