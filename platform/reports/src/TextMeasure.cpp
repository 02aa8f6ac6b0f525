/*
 * Breaks texts into lines and measures them against a one-pixel image that serves just to carry a
 * resolution. Info turns a design font into metrics for that image and keeps them; Break takes
 * such a FontInfo, works in the image's pixels and reports the widest line in millimetres.
 * TextTopOffset later places the finished lines within their rectangle.
 */
#include "TextMeasure.h"

#include <QTextLayout>
#include <QTextOption>

namespace reports {

namespace {

constexpr double kMeasureDpi = 600.0;
constexpr double kMmPerInch = 25.4;

// The colour is left out because it does not change any measure; bold 10 point Arial gives
// "Arial|10|1000".
QString FontKey(const TfrFont& font) {
    return QStringLiteral("%1|%2|%3%4%5%6")
        .arg(font.Family)
        .arg(font.Size)
        .arg(int(font.Bold))
        .arg(int(font.Italic))
        .arg(int(font.Underline))
        .arg(int(font.StrikeOut));
}

QString WithoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QFont DesignFont(const TfrFont& font) {
    QFont f(font.Family);
    f.setPointSizeF(font.Size);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    return f;
}

double TextTopOffset(const TfrPreparedObject& object) {
    // Two lines of 4 mm in a rectangle of 10 mm leave 10 - 0.6 - 8 = 1.4 mm, so the text starts at
    // 1.0 mm when centred and at 1.7 mm when at the bottom.
    const double room = object.Rect.height() - 2 * kTextInsetY - object.Lines.size() * object.LineHeight;
    if (room <= 0 || object.VAlign == TfrVAlign::vaTop) return kTextInsetY;
    return kTextInsetY + (object.VAlign == TfrVAlign::vaCenter ? room / 2 : room);
}

TextMeasure::TextMeasure() : m_device(1, 1, QImage::Format_ARGB32), m_pixelsPerMm(kMeasureDpi / kMmPerInch) {
    // QImage takes whole dots per metre: 600 / 0.0254 is 23622.05, rounded to 23622.
    const int dotsPerMeter = int(kMeasureDpi / 0.0254 + 0.5);
    m_device.setDotsPerMeterX(dotsPerMeter);
    m_device.setDotsPerMeterY(dotsPerMeter);
}

// The map holds pointers, so a returned reference stays valid while more fonts are added, for as
// long as this TextMeasure lives.
const TextMeasure::FontInfo& TextMeasure::Info(const TfrFont& font) {
    const QString key = FontKey(font);
    auto found = m_fonts.constFind(key);
    if (found != m_fonts.cend()) return **found;
    QFont deviceFont(DesignFont(font), &m_device);
    QFontMetricsF metrics(deviceFont, &m_device);
    auto info = std::make_shared<FontInfo>(FontInfo{
        deviceFont, metrics, metrics.lineSpacing() / m_pixelsPerMm, metrics.ascent() / m_pixelsPerMm});
    return **m_fonts.insert(key, std::move(info));
}

QStringList TextMeasure::Break(const QString& text, const FontInfo& info, double width, bool wordWrap,
                               double& widest) {
    const double available = width * m_pixelsPerMm;
    widest = 0;
    QStringList lines;
    QStringList paragraphs;
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        QString normalized = text;
        // Pairs go first; replacing '\r' alone before them would turn one "\r\n" into two breaks
        // and add an empty line.
        normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        paragraphs = normalized.split(QLatin1Char('\n'));
    } else {
        paragraphs << text;
    }
    for (const QString& paragraph : paragraphs) {
        const double advance = info.metrics.horizontalAdvance(paragraph);
        // A paragraph that fits skips the costlier layout and keeps its trailing blanks, which
        // then count in its width. An empty one still gives a line, so blank lines keep their
        // height.
        if (!wordWrap || advance <= available || paragraph.isEmpty()) {
            lines << paragraph;
            widest = std::max(widest, advance);
            continue;
        }
        QTextLayout layout(paragraph, info.font, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            // The blank at which a line was broken belongs to that line in Qt; left in, it would
            // widen the line and shift right-aligned text.
            const QString piece = WithoutTrailingBlanks(paragraph.mid(line.textStart(), line.textLength()));
            lines << piece;
            widest = std::max(widest, info.metrics.horizontalAdvance(piece));
        }
        layout.endLayout();
    }
    widest /= m_pixelsPerMm;
    return lines;
}

} // namespace reports
