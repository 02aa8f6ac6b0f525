/*
 * Fits pictures of various sizes into the fixed cells of an image list. A picture that differs in
 * size is painted onto a canvas in the fill colour and centred, and that same colour goes with it
 * to InsertMasked. Given a source rectangle, the part is first cut out and scaled to fit. Sheets
 * are cut row by row through that rectangle overload, and crossed magenta boxes make up for cells
 * the sheet lacks.
 */
#include "catalogui/QzImageListEx.h"

#include <corelib/Persistent.h>

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace {

constexpr double ScaleTolerance = 0.01;
constexpr double ShadowLuminanceDrop = 50;
constexpr double HlsScale = 240;

bool HasColor(TColor color) {
    return color != clNone && color != clDefault;
}

QImage Canvas(int width, int height, const QColor& fill) {
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(fill);
    return canvas;
}

} // namespace

TQzImageListEx::TQzImageListEx(QObject* owner, int width, int height)
    : TCustomImageList(owner, width, height) {}

// The smaller ratio wins so that the whole source fits: 32x16 into 16x16 gives min(0.5, 1) = 0.5.
// A ratio within ScaleTolerance of 1 becomes exactly 1, so the caller can skip resampling; an
// empty source gives 0.
double TQzImageListEx::Scale(int width, int height, int sourceWidth, int sourceHeight) {
    if (sourceWidth == 0 || sourceHeight == 0) return 0;
    const double factor = std::min(double(width) / sourceWidth, double(height) / sourceHeight);
    return std::abs(factor - 1) <= ScaleTolerance ? 1 : factor;
}

// Lowers the lightness by 50 on a 0 to 240 scale, stopping at black: 0.75 is 180, which drops to
// 130, about 0.54.
QColor TQzImageListEx::ShadowColor(const QColor& color) {
    const QColor hsl = color.toHsl();
    const double lightness = std::max(0.0, hsl.lightnessF() * HlsScale - ShadowLuminanceDrop) / HlsScale;
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness)).toRgb();
}

QColor TQzImageListEx::FillColor() const {
    if (HasColor(m_bkColor)) return ColorToQColor(m_bkColor);
    if (const auto* control = qobject_cast<const QWidget*>(parent()))
        return control->palette().color(control->backgroundRole());
    return ShadowColor(ColorToQColor(clBtnFace));
}

// Runs after an insert, when Count() has already grown, so appending at 4 moves on to 5 and keeps
// appending. An index outside the list stays as it is.
int TQzImageListEx::Next(int index) const {
    return index < 0 || index >= Count() ? index : index + 1;
}

void TQzImageListEx::Place(int index, const QImage& picture, const QColor& fill) {
    if (picture.width() == Width() && picture.height() == Height()) {
        InsertMasked(index, picture, fill);
        return;
    }
    QImage cell = Canvas(Width(), Height(), fill);
    {
        QPainter painter(&cell);
        // Truncating toward zero: a larger picture is cropped equally on both sides.
        painter.drawImage((Width() - picture.width()) / 2, (Height() - picture.height()) / 2, picture);
    }
    InsertMasked(index, cell, fill);
}

void TQzImageListEx::InsertBitmap(int index, const QImage& bitmap) {
    if (bitmap.isNull()) return;
    Place(index, bitmap, FillColor());
}

void TQzImageListEx::InsertBitmap(int index, const QImage& bitmap, const QRect& rect) {
    const QRect area = rect.normalized();
    const int width = area.width();
    const int height = area.height();
    const double factor = Scale(Width(), Height(), width, height);
    if (factor == 0) return;
    const QColor fill = FillColor();
    QImage work = Canvas(width, height, fill);
    {
        QPainter painter(&work);
        // The negative offset brings the area's corner to 0,0. Where the area reaches past the
        // bitmap, the fill colour remains.
        painter.drawImage(-area.left(), -area.top(), bitmap);
    }
    if (factor != 1)
        work = work.scaled(int(std::lround(width * factor)), int(std::lround(height * factor)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Place(index, work, fill);
}

// A negative count inserts the whole bitmap as one picture, 0 takes the cells the sheet has, and a
// positive count is met exactly, with placeholders if need be.
int TQzImageListEx::InsertBitmaps(int index, const QImage& bitmap, int cellWidth, int cellHeight, int count) {
    if (bitmap.isNull() || cellWidth <= 0 || cellHeight <= 0) return 0;
    if (count < 0) {
        InsertBitmap(index, bitmap);
        return 1;
    }
    // Rounds up so that a partial last cell counts: 70 pixels in cells of 32 give (70 + 31) / 32 =
    // 3 columns.
    const int columns = (bitmap.width() + cellWidth - 1) / cellWidth;
    const int rows = (bitmap.height() + cellHeight - 1) / cellHeight;
    const int cells = rows * columns;
    const int limit = count >= 1 && count < cells ? count : cells;
    int inserted = 0;
    for (int row = 0; row < rows && inserted < limit; ++row)
        for (int column = 0; column < columns && inserted < limit; ++column) {
            InsertBitmap(index, bitmap, QRect(column * cellWidth, row * cellHeight, cellWidth, cellHeight));
            index = Next(index);
            ++inserted;
        }
    const QColor magenta = PlaceholderColor();
    for (; inserted < count; ++inserted) {
        QImage placeholder = Canvas(Width(), Height(), magenta);
        {
            QPainter painter(&placeholder);
            painter.setPen(Qt::black);
            painter.drawRect(0, 0, Width() - 1, Height() - 1);
            painter.drawLine(0, 0, Width() - 1, Height() - 1);
            painter.drawLine(0, Height() - 1, Width() - 1, 0);
        }
        InsertMasked(index, placeholder, magenta);
        index = Next(index);
    }
    return inserted;
}

// The target counts positions after the removal: moving 1 to 3 in A B C D gives A C D B. The
// picture is fetched first because Delete drops it from the list.
void TQzImageListEx::Move(int from, int to) {
    if (from == to) return;
    const QImage image = Image(from);
    Delete(from); // EListError outside the list
    Insert(to, image);
}
