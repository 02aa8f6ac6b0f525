/*
 * Paints one prepared page at a given number of pixels per millimetre, and finds the object under
 * a point of it. The page routine scales an object's rectangle from millimetres and hands it to
 * the routine for its kind, which fills the background first, then draws the content and ends with
 * the frame. The routines share one font cache that remembers the font and pen last set, so code
 * that sets another pen or restores the painter has to tell it. Line breaks, line height and
 * ascent come ready in the object; nothing is wrapped here.
 */
#include "TextMeasure.h"

#include "reports/PreparedReport.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <memory>
#include <vector>

namespace {

using reports::kTextInsetX;

constexpr double kMmPerInch = 25.4;
constexpr double kScreenDpi = 96.0;

// Fonts sized for the painter's device so that a point of the design is a point on the sheet at
// the scale being drawn, with their metrics; and the font and pen last given to the painter, so
// that a run of objects in one font sets it once.
class DeviceFonts {
public:
    DeviceFonts(QPainter& painter, double pixelsPerMm)
        : m_painter(painter), m_device(painter.device()), m_pixelsPerMm(pixelsPerMm) {}

    struct Entry {
        TfrFont design;
        QFont font;
        QFontMetricsF metrics;
    };

    // Makes the painter draw in `font`; the entry's metrics measure what it draws.
    const Entry& Use(const TfrFont& font) {
        // Comparing addresses is enough, because Find returns the same entry for the same face and
        // the entries stay where they are on the heap. Colour is no part of the face, so two memos
        // that differ only in colour share an entry and only the pen is changed.
        const Entry& entry = Find(font);
        if (&entry != m_current) {
            m_painter.setFont(entry.font);
            m_current = &entry;
        }
        if (font.Color != m_color) {
            m_painter.setPen(font.Color);
            m_color = font.Color;
        }
        return entry;
    }
    // The painter's pen was changed by someone else.
    void PenChanged() { m_color = QColor(); }
    // The painter's font and pen were restored to what they were before.
    void Forget() {
        m_current = nullptr;
        m_color = QColor();
    }

private:
    const Entry& Find(const TfrFont& font) {
        // A linear search: a page tends to use few faces.
        for (const auto& entry : m_entries)
            if (SameFace(entry->design, font)) return *entry;
        QFont f = reports::DesignFont(font);
        const double dpi = m_device && m_device->logicalDpiY() > 0 ? m_device->logicalDpiY() : kScreenDpi;
        // Qt turns points into pixels by the device's dpi, so the size is scaled by the ratio of
        // the wanted pixels per inch to that dpi. With Size 10 on a 96 dpi device, about 3.78
        // pixels per mm gives 10 points, and twice that scale gives 20.
        f.setPointSizeF(font.Size * kMmPerInch * m_pixelsPerMm / dpi);
        if (m_device) f = QFont(f, m_device);
        m_entries.push_back(std::make_unique<Entry>(Entry{font, f, QFontMetricsF(f, m_device)}));
        return *m_entries.back();
    }
    static bool SameFace(const TfrFont& a, const TfrFont& b) {
        return a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
               a.StrikeOut == b.StrikeOut && a.Family == b.Family;
    }

    QPainter& m_painter;
    QPaintDevice* m_device;
    double m_pixelsPerMm;
    // Held by pointer so that a growing vector does not move the entries: m_current and the
    // references returned by Use point at them.
    std::vector<std::unique_ptr<Entry>> m_entries;
    const Entry* m_current = nullptr;
    QColor m_color;
};

void DrawFrame(QPainter& painter, const QRectF& r, const TfrFrame& frame, double px, DeviceFonts& fonts) {
    // Returning before PenChanged is right here: the pen is untouched, so the remembered colour
    // still holds.
    if (!frame.Lines || frame.Width <= 0 || frame.Color.alpha() == 0) return;
    fonts.PenChanged();
    QPen pen(frame.Color);
    pen.setWidthF(frame.Width * px);
    // A square cap runs half the pen width past the end of the line, which fills the corners where
    // two sides meet.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (frame.Lines & frLeft) painter.drawLine(r.topLeft(), r.bottomLeft());
    if (frame.Lines & frTop) painter.drawLine(r.topLeft(), r.topRight());
    if (frame.Lines & frRight) painter.drawLine(r.topRight(), r.bottomRight());
    if (frame.Lines & frBottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
}

void DrawJustified(QPainter& painter, const QFontMetricsF& metrics, const QString& line, double x,
                   double baseline, double width) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With fewer than two words there is no gap to widen, so the line is drawn from the left as it
    // is.
    if (words.size() < 2) {
        painter.drawText(QPointF(x, baseline), line);
        return;
    }
    double used = 0;
    for (const QString& word : words)
        used += metrics.horizontalAdvance(word);
    // The space left over is shared equally between the words: width 100, words taking 70 and four
    // of them give gaps of 10. A gap is never narrower than a space, so a line that is too long
    // runs over the edge instead of joining its words.
    const double gap =
        std::max(metrics.horizontalAdvance(QLatin1Char(' ')), (width - used) / double(words.size() - 1));
    for (const QString& word : words) {
        painter.drawText(QPointF(x, baseline), word);
        x += metrics.horizontalAdvance(word) + gap;
    }
}

void DrawText(QPainter& painter, const TfrPreparedObject& object, const QRectF& r, double px,
              DeviceFonts& fonts) {
    if (object.FillColor.alpha() != 0) painter.fillRect(r, object.FillColor);
    if (!object.Lines.isEmpty()) {
        // The clip is set before the font, so the restore below takes back both; the cache is then
        // told to forget what it remembered. The frame is drawn after that, outside the clip,
        // since half its width lies beyond the rectangle.
        if (object.Clipped) {
            painter.save();
            painter.setClipRect(r, Qt::IntersectClip);
        }
        const QFontMetricsF& metrics = fonts.Use(object.Font).metrics;
        const double insetX = kTextInsetX * px;
        const double top = r.top() + reports::TextTopOffset(object) * px;
        const double width = r.width() - 2 * insetX;
        for (qsizetype i = 0; i < object.Lines.size(); ++i) {
            const QString& line = object.Lines[i];
            // In millimetres from the top of the text until scaled: with LineHeight 4 and Ascent 3
            // the third line (i = 2) has its baseline at 11.
            const double baseline = top + (double(i) * object.LineHeight + object.Ascent) * px;
            double x = r.left() + insetX;
            switch (object.HAlign) {
            case TfrHAlign::haLeft:
                break;
            case TfrHAlign::haRight:
                x = r.right() - insetX - metrics.horizontalAdvance(line);
                break;
            case TfrHAlign::haCenter:
                x = r.left() + (r.width() - metrics.horizontalAdvance(line)) / 2;
                break;
            case TfrHAlign::haJustify:
                // The last line of a justified text stays left-aligned. For the others
                // DrawJustified has already drawn the words, so the plain drawText below is
                // skipped.
                if (i + 1 < object.Lines.size()) {
                    DrawJustified(painter, metrics, line, x, baseline, width);
                    continue;
                }
                break;
            }
            painter.drawText(QPointF(x, baseline), line);
        }
        if (object.Clipped) {
            painter.restore();
            fonts.Forget();
        }
    }
    DrawFrame(painter, r, object.Frame, px, fonts);
}

void DrawPicture(QPainter& painter, const TfrPreparedObject& object, const QRectF& r, double px,
                 DeviceFonts& fonts) {
    if (object.FillColor.alpha() != 0) painter.fillRect(r, object.FillColor);
    if (!object.Picture.isNull()) {
        QRectF target = r;
        const QSizeF size = object.Picture.size();
        if (object.Stretch) {
            if (object.KeepAspect) {
                // The largest size with the picture's proportions, centred: a 200 x 100 picture in
                // a 50 x 50 rectangle becomes 50 x 25, with 12.5 free above and below. Without
                // KeepAspect the picture fills the whole rectangle.
                const QSizeF fitted = size.scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            }
        } else {
            // An unstretched picture is drawn at its physical size. At 11811 dots per metre (about
            // 300 dpi) 300 dots are 25.4 mm; a picture that states no resolution is taken as 96
            // dpi. The clip below cuts off what is larger than the rectangle.
            const double dotsPerMm = object.Picture.dotsPerMeterX() > 0
                                         ? object.Picture.dotsPerMeterX() / 1000.0
                                         : kScreenDpi / kMmPerInch;
            const QSizeF natural(size.width() / dotsPerMm * px, size.height() / dotsPerMm * px);
            target = QRectF(r.center() - QPointF(natural.width() / 2, natural.height() / 2), natural);
        }
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        painter.drawImage(target, object.Picture);
        painter.restore();
        fonts.Forget();
    }
    DrawFrame(painter, r, object.Frame, px, fonts);
}

} // namespace

void frDrawPage(QPainter& painter, const TfrPreparedPage& page, double pixelsPerMm) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    DeviceFonts fonts(painter, pixelsPerMm);
    const double px = pixelsPerMm;
    // Objects are painted in list order, so a later one covers an earlier one. ObjectAt relies on
    // this when it searches from the end.
    for (const TfrPreparedObject& object : page.Objects) {
        const QRectF r(object.Rect.x() * px, object.Rect.y() * px, object.Rect.width() * px,
                       object.Rect.height() * px);
        switch (object.Kind) {
        case TfrPreparedKind::pkText:
            DrawText(painter, object, r, px, fonts);
            break;
        case TfrPreparedKind::pkPicture:
            DrawPicture(painter, object, r, px, fonts);
            break;
        case TfrPreparedKind::pkLine: {
            if (object.LineColor.alpha() == 0) break;
            QPen pen(object.LineColor);
            pen.setWidthF(object.LineWidth * px);
            painter.setPen(pen);
            fonts.PenChanged();
            // The line is the diagonal of the rectangle, so a zero height gives a horizontal line
            // and a negative one a rising line.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        }
    }
    painter.restore();
}

const TfrPreparedObject* TfrPreparedPage::ObjectAt(const QPointF& point) const {
    constexpr double kLineReach = 1.0; // mm
    for (auto it = Objects.rbegin(); it != Objects.rend(); ++it) {
        // A rectangle with no width or height contains no point in Qt, so a horizontal or vertical
        // line could not be hit without the margin added below. The returned pointer leads into
        // Objects and holds only until that list changes.
        QRectF area = it->Rect.normalized();
        if (it->Kind == TfrPreparedKind::pkLine)
            area.adjust(-kLineReach, -kLineReach, kLineReach, kLineReach);
        if (area.contains(point)) return &*it;
    }
    return nullptr;
}
