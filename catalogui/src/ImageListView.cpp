/*
 * Shows an image list as draggable icons and turns an internal drop into a signal with the two row
 * numbers. After the owner has changed the images it must call Fill again, which renumbers the
 * captions.
 */
#include "ImageListView.h"

#include <coreui/ImgList.h>

#include <QDropEvent>
#include <QPixmap>

TImageListView::TImageListView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
}

void TImageListView::Fill(const TCustomImageList& images) {
    clear();
    setIconSize(QSize(images.Width(), images.Height()));
    for (int i = 0; i < images.Count(); ++i)
        addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(images.Image(i))), QString::number(i)));
}

void TImageListView::dragMoveEvent(QDragMoveEvent* event) {
    const QListWidgetItem* target = itemAt(event->position().toPoint());
    // A drop is offered only for a drag from this list over an item other than the current one.
    if (event->source() == this && target && row(target) != currentRow())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TImageListView::dropEvent(QDropEvent* event) {
    // Ignoring the event and not calling the base class keeps Qt from moving or removing items
    // itself.
    event->ignore();
    if (event->source() != this) return;
    const QListWidgetItem* target = itemAt(event->position().toPoint());
    Q_EMIT ImageDropped(currentRow(), target ? row(target) : -1);
}
