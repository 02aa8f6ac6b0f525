/*
 * Shows an icon in a fixed square label and reports left-button clicks. Both ways of setting the
 * icon end in ShowPicture, which scales the picture or clears the label.
 */
#include "IconView.h"

#include <variant/Exceptions.h>

#include <QMouseEvent>
#include <QPixmap>

TIconView::TIconView(int side, QWidget* parent) : QLabel(parent), m_side(side) {
    // Two pixels are left on each side for the frame: a side of 32 makes a label of 36.
    setFixedSize(side + 4, side + 4);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
}

void TIconView::SetBytes(const QByteArray& bytes) {
    m_bytes = bytes;
    QImage picture;
    if (!bytes.isEmpty()) {
        try {
            THiResIcon icon;
            icon.LoadFromBytes(bytes);
            picture = icon.Picture();
        } catch (const Exception& e) {
            qWarning("Icon of the catalog not shown: %s", qUtf8Printable(e.Message()));
        }
    }
    // After a failed read the picture is still null, so the icon shown before is cleared.
    ShowPicture(picture);
}

void TIconView::LoadFromIcon(const THiResIcon& icon) {
    m_bytes = icon.Bytes();
    ShowPicture(icon.Picture());
}

void TIconView::ShowPicture(const QImage& picture) {
    if (picture.isNull()) {
        clear();
        return;
    }
    setPixmap(
        QPixmap::fromImage(picture.scaled(m_side, m_side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TIconView::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing the button outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT Clicked();
}

void TIconView::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    // Qt delivers a release before and after this event, so a double click normally emits Clicked
    // twice as well.
    if (event->button() == Qt::LeftButton) Q_EMIT DoubleClicked();
}
