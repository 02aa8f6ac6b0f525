/*
 * Turns a prepared report into PDF, HTML, CSV, plain text or one image per sheet. frExportReport
 * checks the sheet count and scale, then branches on the format. PDF is left to the report itself;
 * HTML, CSV and text are built whole in memory as UTF-8 and written in one go, while images are
 * painted, encoded and written sheet by sheet. Geometry stays in millimetres until the moment of
 * output. The helpers share no mutable state, and failures leave as exceptions.
 */
#include "reports/ReportExports.h"

#include "ReportFileErrors.h"
#include "TextMeasure.h"

#include "reports/ReportErrors.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace {

using reports::kTextInsetX;

constexpr double kMmPerInch = 25.4;
constexpr double kImageDpi = 96.0;
// Size of one character cell in the text export. The column is divided by the scale, the row
// height is not: scale 2 gives 1 mm columns and still 4 mm rows.
constexpr double kTextColumnMm = 2.0;
constexpr double kTextRowMm = 4.0;
constexpr double kRowTolerance = 0.05; // mm: tops closer than this make one row

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed export
// leaves an earlier file of that name as it was.
void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        frThrowFileError(QStringLiteral("Не удалось создать файл"), fileName, file.errorString());
    // After a short write the commit is skipped, and the destructor of QSaveFile discards the
    // temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        frThrowFileError(QStringLiteral("Не удалось записать файл"), fileName, file.errorString());
}

// QString::number ignores the user's locale, so the separator is a dot as CSS needs: 7.5 gives
// "7.50mm".
QString Mm(double value) {
    return QString::number(value, 'f', 2) + QLatin1String("mm");
}

// Opaque colours take the short #rrggbb form; otherwise alpha becomes a fraction, so 128 of 255 is
// written as 0.502.
QString CssColor(const QColor& color) {
    if (color.alpha() == 255) return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

// Text for XHTML: markup escaped, and the control characters XML does not allow replaced.
QString XmlText(const QString& text) {
    QString clean = text;
    for (QChar& c : clean)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n')) c = QChar(0xFFFD);
    // Quotes are escaped along with the angle brackets and ampersand, so the result also fits
    // inside the double-quoted attributes that Attributes builds.
    return clean.toHtmlEscaped();
}

// The name lands unescaped in a quoted CSS string within a style attribute, so quotes, semicolons
// and other punctuation are dropped: "A;B" becomes 'AB'. The generic sans-serif covers a font the
// reader does not have.
QString CssFamily(const QString& family) {
    QString safe;
    for (QChar c : family)
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe += c;
    return QLatin1Char('\'') + safe + QLatin1String("', sans-serif");
}

// Lines is a set of bits, one per side, and each side set gets its own border rule. No lines, no
// width or a fully transparent colour gives an empty string, which callers append without a check.
QString FrameCss(const TfrFrame& frame) {
    if (!frame.Lines || frame.Width <= 0 || frame.Color.alpha() == 0) return QString();
    const QString edge = Mm(frame.Width) + QLatin1String(" solid ") + CssColor(frame.Color);
    QString css;
    if (frame.Lines & frLeft) css += QLatin1String("border-left:") + edge + QLatin1Char(';');
    if (frame.Lines & frTop) css += QLatin1String("border-top:") + edge + QLatin1Char(';');
    if (frame.Lines & frRight) css += QLatin1String("border-right:") + edge + QLatin1Char(';');
    if (frame.Lines & frBottom) css += QLatin1String("border-bottom:") + edge + QLatin1Char(';');
    return css;
}

QString PlaceCss(const QRectF& r) {
    return QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
        .arg(Mm(r.left()), Mm(r.top()), Mm(r.width()), Mm(r.height()));
}

// Each attribute brings its own leading space, so the result can follow the class attribute
// directly and an empty one leaves no trace.
QString Attributes(const TfrPreparedObject& object) {
    QString out;
    if (!object.Name.isEmpty()) out += QStringLiteral(" data-name=\"%1\"").arg(XmlText(object.Name));
    if (!object.Tag.isEmpty()) out += QStringLiteral(" data-tag=\"%1\"").arg(XmlText(object.Tag));
    return out;
}

// Lines come already broken, and the sheet style's white-space:pre keeps the browser from wrapping
// them again. Padding moves the text to its place inside the rectangle.
void HtmlText(QString& html, const TfrPreparedObject& object) {
    QString css = QStringLiteral("left:%1;top:%2;").arg(Mm(object.Rect.left()), Mm(object.Rect.top()));
    const TfrFont& f = object.Font;
    css += QStringLiteral("font-family:%1;font-size:%2pt;color:%3;line-height:%4;")
               .arg(CssFamily(f.Family), QString::number(f.Size), CssColor(f.Color), Mm(object.LineHeight));
    if (f.Bold) css += QLatin1String("font-weight:bold;");
    if (f.Italic) css += QLatin1String("font-style:italic;");
    if (f.Underline || f.StrikeOut)
        css += QStringLiteral("text-decoration:%1%2;")
                   .arg(f.Underline ? QLatin1String("underline ") : QLatin1String(""),
                        f.StrikeOut ? QLatin1String("line-through") : QLatin1String(""));
    // Indexed by the numeric value of TfrHAlign, so the order here must match that enum, and a new
    // alignment needs an entry or the read runs past the array.
    static const char* const aligns[] = {"left", "right", "center", "justify"};
    css += QStringLiteral("text-align:%1;").arg(QLatin1String(aligns[int(object.HAlign)]));
    const double top = reports::TextTopOffset(object);
    css += QStringLiteral("padding:%1 %2 0 %2;").arg(Mm(top), Mm(kTextInsetX));
    // With content-box sizing, padding is added to the width and height, so it is taken off here:
    // for a 1 mm inset, a 50 mm rectangle gets a width of 48. CSS rejects negative sizes, hence
    // the floor at zero.
    css += QStringLiteral("width:%1;height:%2;")
               .arg(Mm(std::max(0.0, object.Rect.width() - 2 * kTextInsetX)),
                    Mm(std::max(0.0, object.Rect.height() - top)));
    if (object.FillColor.alpha() != 0)
        css += QLatin1String("background:") + CssColor(object.FillColor) + QLatin1Char(';');
    css += FrameCss(object.Frame);
    // Both strings go into one arg call, so a "%2" inside a name or tag stays plain text and is
    // not substituted.
    html += QStringLiteral("<div class=\"t\"%1 style=\"%2\">").arg(Attributes(object), css);
    for (qsizetype i = 0; i < object.Lines.size(); ++i) {
        if (i > 0) html += QLatin1String("<br/>");
        html += XmlText(object.Lines[i]);
    }
    html += QLatin1String("</div>\n");
}

// The viewBox has the rectangle's size in millimetres, so the end point and stroke width are plain
// millimetre numbers. The line runs from the top left corner to the bottom right one.
void HtmlLine(QString& html, const TfrPreparedObject& object) {
    const QRectF r = object.Rect;
    html += QStringLiteral("<svg class=\"l\"%1 style=\"%2\" xmlns=\"http://www.w3.org/2000/svg\" "
                           "viewBox=\"0 0 %3 %4\"><line x1=\"0\" y1=\"0\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                           "stroke-width=\"%6\"/></svg>\n")
                .arg(Attributes(object), PlaceCss(r), QString::number(r.width(), 'f', 2),
                     QString::number(r.height(), 'f', 2), CssColor(object.LineColor),
                     QString::number(object.LineWidth, 'f', 2));
}

void HtmlPicture(QString& html, const TfrPreparedObject& object, bool pictures) {
    const QString css =
        PlaceCss(object.Rect) + FrameCss(object.Frame) +
        (object.KeepAspect ? QLatin1String("object-fit:contain;") : QLatin1String("object-fit:fill;"));
    // Without an image, or with pictures switched off, an empty box keeps the place, frame and
    // attributes of the object.
    if (!pictures || object.Picture.isNull()) {
        html += QStringLiteral("<div class=\"p\"%1 style=\"%2\"></div>\n").arg(Attributes(object), css);
        return;
    }
    // The picture is embedded as base64 PNG, which keeps the page a single file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    object.Picture.save(&buffer, "PNG");
    html += QStringLiteral("<img class=\"p\"%1 style=\"%2\" alt=\"\" src=\"data:image/png;base64,%3\"/>\n")
                .arg(Attributes(object), css, QString::fromLatin1(png.toBase64()));
}

QByteArray Html(const TfrPreparedReport& report, const TfrExportOptions& options) {
    // The relative position of class "s" makes each sheet the origin for its absolutely placed
    // objects, and its hidden overflow clips whatever crosses the sheet's edge.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                       "<meta charset=\"utf-8\"/>\n<title>%1</title>\n<style>\n"
                       ".s{position:relative;overflow:hidden;background:#fff;margin:0 auto 5mm auto;"
                       "page-break-after:always;}\n"
                       ".t,.l,.p{position:absolute;box-sizing:content-box;margin:0;}\n"
                       ".t{overflow:hidden;white-space:pre;}\n.l{overflow:visible;}\n"
                       "</style>\n</head>\n<body>\n")
            .arg(XmlText(options.Title));
    for (const TfrPreparedPage& page : report.Pages()) {
        html += QStringLiteral("<div class=\"s\" style=\"width:%1;height:%2;\">\n")
                    .arg(Mm(page.Width), Mm(page.Height));
        // Document order is also the stacking order, as no z-index is set: a later object covers
        // an earlier one.
        for (const TfrPreparedObject& object : page.Objects) {
            switch (object.Kind) {
            case TfrPreparedKind::pkText:
                HtmlText(html, object);
                break;
            case TfrPreparedKind::pkLine:
                HtmlLine(html, object);
                break;
            case TfrPreparedKind::pkPicture:
                HtmlPicture(html, object, options.Pictures);
                break;
            }
        }
        html += QLatin1String("</div>\n");
    }
    html += QLatin1String("</body>\n</html>\n");
    return html.toUtf8();
}

// The text objects of a sheet by rows: those whose tops meet, left to right.
std::vector<std::vector<const TfrPreparedObject*>> Rows(const TfrPreparedPage& page) {
    // These pointers refer into page.Objects, so the rows may be used only while the page lives
    // and its list is unchanged.
    std::vector<const TfrPreparedObject*> texts;
    for (const TfrPreparedObject& object : page.Objects)
        if (object.Kind == TfrPreparedKind::pkText) texts.push_back(&object);
    std::stable_sort(texts.begin(), texts.end(), [](const TfrPreparedObject* a, const TfrPreparedObject* b) {
        if (std::abs(a->Rect.top() - b->Rect.top()) > kRowTolerance) return a->Rect.top() < b->Rect.top();
        return a->Rect.left() < b->Rect.left();
    });
    std::vector<std::vector<const TfrPreparedObject*>> rows;
    for (const TfrPreparedObject* object : texts) {
        // The comparison is with the first object of the row, not the previous one, so the
        // tolerance cannot creep: with tops 10.00, 10.04 and 10.08 from left to right, the third
        // starts a new row.
        if (rows.empty() || std::abs(rows.back().front()->Rect.top() - object->Rect.top()) > kRowTolerance)
            rows.emplace_back();
        rows.back().push_back(object);
    }
    return rows;
}

// A field is quoted only if it holds the separator, a quote or a line break, and inner quotes are
// doubled: 5" pipe becomes "5"" pipe".
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// A field's position comes from its order within the row, not from its coordinate, so rows may
// differ in length. Sheets follow one another without a separator.
QByteArray Csv(const TfrPreparedReport& report) {
    QString csv;
    for (const TfrPreparedPage& page : report.Pages())
        for (const auto& row : Rows(page)) {
            QStringList fields;
            for (const TfrPreparedObject* object : row)
                fields << CsvField(object->Text());
            csv += fields.join(QLatin1Char(';')) + QLatin1String("\r\n");
        }
    return csv.toUtf8();
}

// Lays each sheet out on a grid of characters: text lines are first gathered by row and column,
// then each row is joined with spaces. The division relies on the scale check in frExportReport.
QByteArray Text(const TfrPreparedReport& report, const TfrExportOptions& options) {
    const double column = kTextColumnMm / options.Scale;
    QString text;
    for (const TfrPreparedPage& page : report.Pages()) {
        // Each line of each text at its row and column.
        std::map<int, std::vector<std::pair<int, QString>>> rows;
        for (const TfrPreparedObject& object : page.Objects) {
            if (object.Kind != TfrPreparedKind::pkText) continue;
            const double top = object.Rect.top() + reports::TextTopOffset(object);
            for (qsizetype i = 0; i < object.Lines.size(); ++i) {
                const QString& line = object.Lines[i];
                // A blank line claims no row, so it leaves no empty line in the output.
                if (line.trimmed().isEmpty()) continue;
                double left = object.Rect.left() + kTextInsetX;
                // Right and centre positions are worked out from the character count: with the
                // inner right edge at 100 mm and 2 mm columns, ten characters start at 80 mm,
                // column 40. Justified text is placed like left-aligned text.
                if (object.HAlign == TfrHAlign::haRight)
                    left = object.Rect.right() - kTextInsetX - line.size() * column;
                else if (object.HAlign == TfrHAlign::haCenter)
                    left = object.Rect.center().x() - line.size() * column / 2;
                // The second line of a text starting at 10 mm with a 5 mm line height lies at 15
                // mm; 15 / 4 = 3.75 rounds to row 4.
                const int row = int(std::lround((top + double(i) * object.LineHeight) / kTextRowMm));
                // Text starting left of the sheet is held at column 0.
                rows[row].emplace_back(std::max(0, int(std::lround(left / column))), line);
            }
        }
        // The map yields rows from top to bottom, and only those that hold text, so vertical gaps
        // are closed up.
        for (auto& [row, pieces] : rows) {
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            QString out;
            for (const auto& [at, piece] : pieces) {
                // A piece whose column is already taken moves right, one space after the text
                // before it: "Total" at 0 and "12" at 3 give "Total 12", with "12" at column 6.
                // The padding count therefore never goes negative.
                const int start = out.isEmpty() ? at : std::max(at, int(out.size()) + 1);
                out += QString(start - int(out.size()), QLatin1Char(' ')) + piece;
            }
            text += out + QLatin1Char('\n');
        }
        // A form feed ends each sheet, the last one included.
        text += QLatin1Char('\f');
    }
    return text.toUtf8();
}

// Sheets count from zero and the first keeps the requested name: a.jpg, then a_2.jpg, a_3.jpg.
QString SheetFileName(const QString& fileName, int sheet) {
    if (sheet == 0) return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Cutting the given string, rather than asking QFileInfo for a base name, keeps the directory
    // part.
    const QString base = fileName.left(fileName.size() - suffix.size());
    return QStringLiteral("%1_%2%3").arg(base).arg(sheet + 1).arg(suffix);
}

// Files are written as the loop goes, so if a later sheet fails, those of earlier sheets stay on
// disk.
QStringList Pictures(const TfrPreparedReport& report, const char* format, const QString& fileName,
                     const TfrExportOptions& options) {
    // At scale 1 this is 96 / 25.4, about 3.78 pixels per mm, so a sheet 210 mm wide becomes 794
    // pixels.
    const double pixelsPerMm = kImageDpi * options.Scale / kMmPerInch;
    QStringList files;
    for (int i = 0; i < report.Count(); ++i) {
        const TfrPreparedPage& page = report.Page(i);
        // A QImage with a zero side is null and cannot be painted on, hence at least one pixel
        // each way.
        QImage image(std::max(1, int(std::lround(page.Width * pixelsPerMm))),
                     std::max(1, int(std::lround(page.Height * pixelsPerMm))), QImage::Format_RGB32);
        // Storing the density keeps the physical size equal to the sheet at whatever scale: a
        // larger scale adds pixels, not millimetres.
        const int dotsPerMeter = int(std::lround(pixelsPerMm * 1000));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // A new QImage has undefined pixels, so the fill must come before painting.
        image.fill(Qt::white);
        {
            // The inner block destroys the painter, and so finishes the painting, before the
            // writer reads the image.
            QPainter painter(&image);
            frDrawPage(painter, page, pixelsPerMm);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Encoding goes to memory first, so a failure here leaves the target file untouched. The
        // format is given explicitly and does not depend on the file's extension.
        QImageWriter writer(&buffer, format);
        writer.setQuality(options.JpegQuality);
        if (!writer.write(image))
            throw EReportError(QStringLiteral("Не удалось записать рисунок %1: %2")
                                   .arg(QLatin1String(format), writer.errorString()));
        const QString name = SheetFileName(fileName, i);
        WriteFile(name, bytes);
        files << name;
    }
    return files;
}

} // namespace

const std::vector<TfrExportFilter>& frExportFilters() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<TfrExportFilter> filters = {
        {TfrExportFormat::efPdf, QStringLiteral("Файл PDF"), QStringLiteral("pdf")},
        {TfrExportFormat::efHtml, QStringLiteral("Страница HTML"), QStringLiteral("html")},
        {TfrExportFormat::efCsv, QStringLiteral("Таблица CSV"), QStringLiteral("csv")},
        {TfrExportFormat::efText, QStringLiteral("Текст"), QStringLiteral("txt")},
        {TfrExportFormat::efJpeg, QStringLiteral("Рисунок JPEG"), QStringLiteral("jpg")},
        {TfrExportFormat::efTiff, QStringLiteral("Рисунок TIFF"), QStringLiteral("tif")},
        {TfrExportFormat::efBmp, QStringLiteral("Рисунок BMP"), QStringLiteral("bmp")},
    };
    return filters;
}

// Returns the names of the files written: one for a document format, one per sheet for an image
// format.
QStringList frExportReport(const TfrPreparedReport& report, TfrExportFormat format, const QString& fileName,
                           const TfrExportOptions& options) {
    if (report.Count() == 0)
        throw EReportError(QStringLiteral("Отчет не построен: в нем нет ни одного листа"));
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (!(options.Scale >= 0.1 && options.Scale <= 10))
        throw EReportError(QStringLiteral("Масштаб %1 вне пределов 0,1..10").arg(options.Scale));
    switch (format) {
    case TfrExportFormat::efPdf:
        report.SaveToPdf(fileName, options.Title);
        break;
    case TfrExportFormat::efHtml:
        WriteFile(fileName, Html(report, options));
        break;
    case TfrExportFormat::efCsv:
        WriteFile(fileName, Csv(report));
        break;
    case TfrExportFormat::efText:
        WriteFile(fileName, Text(report, options));
        break;
    case TfrExportFormat::efJpeg:
        return Pictures(report, "jpeg", fileName, options);
    case TfrExportFormat::efTiff:
        return Pictures(report, "tiff", fileName, options);
    case TfrExportFormat::efBmp:
        return Pictures(report, "bmp", fileName, options);
    }
    return {fileName};
}

// Makes a file name without extension from a title: "Sales: 1/2" becomes "Sales_ 1_2". Tabs and
// line breaks turn into single spaces before the replacement, so they do not become underscores,
// and the last trim removes a space left at the cut.
QString frReportFileName(const QString& title) {
    static const QRegularExpression unfit(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    constexpr qsizetype kLongestName = 120;
    QString name = title.simplified().replace(unfit, QStringLiteral("_")).left(kLongestName).trimmed();
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    // Reached with nothing left when the title is empty or consists only of dots, as leading dots
    // are stripped.
    return name.isEmpty() ? QStringLiteral("Отчет") : name;
}
