/*
 * Tells the class of a stored picture from its first bytes and loads it as an image. GraphicBytes
 * turns a value into bytes, GraphicClassOfBytes names the class, and LoadGraphicOfClass decodes by
 * it, giving a drawn placeholder for metafiles instead of decoding them.
 */
#include "ctrlkit/QzGraphicClasses.h"

#include <QPainter>
#include <QPolygon>
#include <QtEndian>

namespace {

constexpr quint32 PlaceableMetafileKey = 0x9AC6CDD7u;

} // namespace

QByteArray GraphicBytes(const Variant& value) {
    if (value.IsByteArray()) return value.Bytes();
    // Latin-1 gives one byte per character, so binary data held in a string comes back byte for
    // byte.
    if (value.IsString()) return value.ToString().toLatin1();
    return QByteArray();
}

QString GraphicClassOfBytes(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return gcJpeg;
    // The bytes 00 00 01 00 01 00 hold the word 1 at offset 2 and count as an icon. A metafile's
    // key has 0x9AC6 there, so it passes on to the next test.
    if (size >= 6 && qFromLittleEndian<quint16>(data + 2) < 2) return gcIcon;
    if (size >= 4 && qFromLittleEndian<quint32>(data) == PlaceableMetafileKey) return gcMetafile;
    return QString();
}

// graphicClass keeps its old value when the bytes are not recognised.
void GetGraphicClassByValue(const Variant& value, QString& graphicClass) {
    const QString found = GraphicClassOfBytes(GraphicBytes(value));
    if (!found.isEmpty()) graphicClass = found;
}

QImage LoadGraphicOfClass(const QByteArray& bytes, const QString& graphicClass) {
    if (bytes.isEmpty()) return QImage();
    if (graphicClass == gcMetafile) return MetafilePlaceholder();
    QImage image;
    // With a null format Qt works it out from the data itself.
    const char* format = graphicClass == gcJpeg ? "JPG" : graphicClass == gcIcon ? "ICO" : nullptr;
    if (!image.loadFromData(bytes, format)) return QImage();
    return image;
}

QImage MetafilePlaceholder() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A page with a folded corner, a circle and a line on it.
    const QPolygon page({QPoint(5, 2), QPoint(21, 2), QPoint(27, 8), QPoint(27, 29), QPoint(5, 29)});
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(Qt::white);
    painter.drawPolygon(page);
    painter.drawPolyline(QPolygon({QPoint(21, 2), QPoint(21, 8), QPoint(27, 8)}));
    painter.setPen(QPen(QColor(0, 90, 180), 2));
    painter.setBrush(QColor(120, 180, 240));
    painter.drawEllipse(QRect(9, 12, 10, 10));
    painter.setPen(QPen(QColor(200, 60, 30), 2));
    painter.drawLine(QPoint(9, 26), QPoint(23, 14));
    return image;
}
