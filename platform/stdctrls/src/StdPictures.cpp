// The palette pictures of the standard controls.

#include "StdPictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace stdctrls {

namespace {

// The canvas side in pixels. The shapes in Draw use fixed coordinates meant for 24, so changing
// this number alone resizes the canvas and recentres the TLabel letter, but does not scale the
// other drawings.
constexpr int kSide = 24;

// Leaves its pen and brush set on the painter, so a caller that draws something else next must set
// its own. Qt traces the outline at left + width: QRect(2, 2, 19, 19) has its right edge at 21.
void Box(QPainter& p, const QRect& r, const QColor& fill) {
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(fill);
    p.drawRect(r);
}

// Draws count horizontal lines, step pixels apart. TMemo passes top 6, count 4 and step 4, which
// gives lines at y = 6, 10, 14 and 18. With count 1 the step has no effect, hence the 0 in some
// calls.
void Lines(QPainter& p, int left, int right, int top, int count, int step) {
    p.setPen(QColor(0x30, 0x30, 0x90));
    for (int i = 0; i < count; ++i)
        p.drawLine(left, top + i * step, right, top + i * step);
}

void Letters(QPainter& p, const QRect& r, const QString& text, int size) {
    QFont font = p.font();
    font.setPixelSize(size);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x10, 0x10, 0x60));
    p.drawText(r, Qt::AlignCenter, text);
}

void Draw(QPainter& p, const QString& cls) {
    const QColor white(Qt::white), face(0xE0, 0xE0, 0xE0);
    if (cls == QLatin1String("TLabel")) {
        Letters(p, QRect(0, 0, kSide, kSide), QStringLiteral("A"), 18);
    } else if (cls == QLatin1String("TEdit")) {
        Box(p, QRect(1, 6, 21, 11), white);
        Letters(p, QRect(2, 6, 14, 11), QStringLiteral("ab"), 9);
        // The caret has no pen of its own: it takes the dark blue that Letters has just set, so it
        // must stay after that call.
        p.drawLine(17, 8, 17, 15);
    } else if (cls == QLatin1String("TMemo")) {
        Box(p, QRect(2, 2, 19, 19), white);
        Lines(p, 5, 18, 6, 4, 4);
    } else if (cls == QLatin1String("TButton")) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(face);
        p.drawRoundedRect(QRect(1, 5, 21, 13), 3, 3);
        Letters(p, QRect(1, 5, 21, 13), QStringLiteral("OK"), 8);
    } else if (cls == QLatin1String("TCheckBox")) {
        Box(p, QRect(4, 4, 15, 15), white);
        p.setPen(QPen(QColor(0x10, 0x70, 0x10), 2));
        p.drawPolyline(QPolygon({QPoint(7, 11), QPoint(10, 15), QPoint(16, 7)}));
    } else if (cls == QLatin1String("TRadioButton")) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(white);
        p.drawEllipse(QRect(4, 4, 15, 15));
        p.setBrush(QColor(0x10, 0x10, 0x60));
        p.drawEllipse(QRect(9, 9, 5, 5));
    } else if (cls == QLatin1String("TListBox")) {
        Box(p, QRect(2, 2, 19, 19), white);
        // The selected row is a band over y = 8 to 11, painted after the box so that the white
        // fill does not cover it. The text lines at 5, 15 and 18 keep clear of it.
        p.fillRect(QRect(3, 8, 18, 4), QColor(0x30, 0x60, 0xC0));
        Lines(p, 5, 18, 5, 1, 0);
        Lines(p, 5, 18, 15, 2, 3);
    } else if (cls == QLatin1String("TComboBox")) {
        Box(p, QRect(1, 6, 21, 11), white);
        p.fillRect(QRect(15, 7, 7, 10), face);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawPolygon(QPolygon({QPoint(16, 10), QPoint(21, 10), QPoint(18, 14)}));
    } else if (cls == QLatin1String("TGroupBox")) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(2, 6, 19, 15));
        p.fillRect(QRect(5, 3, 10, 6), Qt::transparent);
        Lines(p, 5, 13, 6, 1, 0);
    } else if (cls == QLatin1String("TPanel")) {
        Box(p, QRect(2, 4, 19, 15), face);
        p.setPen(white);
        p.drawLine(3, 5, 20, 5);
        p.drawLine(3, 5, 3, 18);
    } else if (cls == QLatin1String("TImage")) {
        Box(p, QRect(2, 3, 19, 17), QColor(0xC8, 0xE4, 0xFF));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x90, 0x30));
        p.drawPolygon(
            QPolygon({QPoint(3, 19), QPoint(9, 10), QPoint(14, 16), QPoint(17, 13), QPoint(21, 19)}));
        p.setBrush(QColor(0xF0, 0xC0, 0x20));
        p.drawEllipse(QRect(14, 5, 5, 5));
    } else if (cls == QLatin1String("TBevel")) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(QRect(3, 3, 17, 17));
        p.setPen(white);
        // Shifted by one pixel from the grey frame to give an etched look. No brush has been set
        // in this branch, so the second rectangle leaves the first one visible.
        p.drawRect(QRect(4, 4, 17, 17));
    } else if (cls == QLatin1String("TPageControl")) {
        Box(p, QRect(2, 7, 19, 14), face);
        Box(p, QRect(2, 3, 8, 5), face);
        Box(p, QRect(10, 4, 7, 4), QColor(0xC8, 0xC8, 0xC8));
    } else if (cls == QLatin1String("TTimer")) {
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
        p.setBrush(white);
        p.drawEllipse(QRect(3, 3, 17, 17));
        p.drawLine(12, 12, 12, 6);
        p.drawLine(12, 12, 16, 14);
    }
}

} // namespace

QByteArray PalettePicture(const QString& className) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the fill must come before any drawing.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        Draw(painter, className);
    }
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer, so bytes is declared first and
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace stdctrls
