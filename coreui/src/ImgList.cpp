/*
 * Keeps a list of pictures of one common size and emits Changed when they change, which lets users
 * of the list refresh. The adding methods all end in Insert, which brings a picture to the list's
 * size; the masked ones first make one colour transparent.
 */
#include "coreui/ImgList.h"

#include <corelib/Persistent.h>

#include <QPainter>

namespace {

QImage Masked(const QImage& image, const QColor& maskColor) {
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    // The comparison includes alpha: an opaque mask colour matches only fully opaque pixels.
    const QRgb mask = maskColor.rgba();
    for (int y = 0; y < masked.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if (line[x] == mask) line[x] = qRgba(0, 0, 0, 0);
    }
    return masked;
}

} // namespace

TCustomImageList::TCustomImageList(QObject* owner, int width, int height)
    : QObject(owner), m_width(width), m_height(height) {}

int TCustomImageList::Add(const QImage& image) {
    return Insert(Count(), image);
}

int TCustomImageList::Insert(int index, const QImage& image) {
    // A larger image is cropped at the right and bottom, a smaller one leaves transparent space
    // there; nothing is scaled.
    QImage picture(m_width, m_height, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // Source mode copies the pixels with their alpha instead of blending them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
    }
    // An index out of range, negative ones included, appends; the return value tells where the
    // picture went.
    if (index < 0 || index >= Count()) index = Count();
    m_images.insert(m_images.begin() + index, picture);
    Q_EMIT Changed();
    return index;
}

int TCustomImageList::AddMasked(const QImage& image, const QColor& maskColor) {
    return Add(Masked(image, maskColor));
}

int TCustomImageList::InsertMasked(int index, const QImage& image, const QColor& maskColor) {
    return Insert(index, Masked(image, maskColor));
}

void TCustomImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // Later pictures move down by one, so indexes held elsewhere then mean another picture.
    m_images.erase(m_images.begin() + index);
    Q_EMIT Changed();
}

void TCustomImageList::Clear() {
    m_images.clear();
    Q_EMIT Changed();
}

void TCustomImageList::SetSize(int width, int height) {
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    // Stored pictures have the old size, so a real change of size empties the list; setting the
    // same size keeps it.
    Clear();
}

QImage TCustomImageList::Image(int index) const {
    // Unlike Delete, reading out of range does not throw: it gives a null image, and Draw paints
    // nothing.
    if (index < 0 || index >= Count()) return {};
    return m_images[static_cast<size_t>(index)];
}

void TCustomImageList::Draw(QPainter& painter, int x, int y, int index) const {
    if (index < 0 || index >= Count()) return;
    painter.drawImage(x, y, m_images[index]);
}
