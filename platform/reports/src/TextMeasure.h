#pragma once
// Breaking memo texts into lines and measuring them, at one fixed resolution whatever device the
// report is drawn on later: the lines are decided once, when the report is built, and every
// device draws the same lines.

#include "reports/PreparedReport.h"
#include "reports/ReportObjects.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <memory>

namespace reports {

// Space between a memo's edges and its text, in mm.
inline constexpr double kTextInsetX = 0.5;
inline constexpr double kTextInsetY = 0.3;

// A font as every device gets it: the family and style of the design, the size in points.
QFont DesignFont(const TfrFont& font);

// Where the first line of a built text starts below the top of its rectangle, in mm: the inset,
// and the room left over by its vertical alignment (none when the lines overflow).
double TextTopOffset(const TfrPreparedObject& object);

class TextMeasure {
public:
    TextMeasure();

    struct FontInfo {
        QFont font; // for the measuring device
        QFontMetricsF metrics;
        double lineHeight; // mm
        double ascent;     // mm
    };
    const FontInfo& Info(const TfrFont& font);

    // The lines of `text` in `width` mm: its own line breaks, and with wordWrap breaks between
    // words (inside a word that does not fit alone). `widest` receives the widest line in mm.
    QStringList Break(const QString& text, const FontInfo& font, double width, bool wordWrap, double& widest);

private:
    QImage m_device; // carries the measuring resolution
    double m_pixelsPerMm;
    QHash<QString, std::shared_ptr<FontInfo>> m_fonts;
};

} // namespace reports
