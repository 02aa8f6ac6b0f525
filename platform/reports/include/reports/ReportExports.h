#pragma once
// Saving built reports in other formats:
//
//   PDF    every sheet a page (PreparedReport.h).
//   HTML   one page of UTF-8 XHTML: a block per sheet, each object placed in millimetres; texts
//          escaped, lines as SVG, pictures as PNG data (unless left out); a tag travels in
//          the element's "data-tag".
//   CSV    the texts of each row of objects (objects whose tops meet), left to right, joined by
//          ";"; a text holding ";", a quote or a line break is quoted with its quotes doubled;
//          rows end in CR LF; UTF-8.
//   Text   the sheets as plain text: each line of a text in its place by the columns of a
//          fixed-pitch grid (2 mm a character at scale 1, never overlapping the text before it
//          in its row); sheets end with a form feed; UTF-8.
//   JPEG, TIFF, BMP   each sheet a picture at 96 dots per inch times the scale: the first sheet
//          in the file named, sheet n after it in "<name>_n.<extension>".
//
// A file that cannot be written raises EReportError naming the file (not its folder) and why.

#include "reports/PreparedReport.h"

#include <QString>
#include <QStringList>
#include <vector>

enum class TfrExportFormat : std::uint8_t { efPdf, efHtml, efCsv, efText, efJpeg, efTiff, efBmp };

struct TfrExportFilter {
    TfrExportFormat Format;
    QString Caption;   // "Файл PDF"
    QString Extension; // "pdf"
    // "Файл PDF (*.pdf)", as file dialogs list it.
    QString FilterText() const { return QStringLiteral("%1 (*.%2)").arg(Caption, Extension); }
};

// Every format in the order a save dialog offers them.
const std::vector<TfrExportFilter>& frExportFilters();

struct TfrExportOptions {
    QString Title;        // HTML and PDF
    double Scale = 1.0;   // pictures and text (0.1..10)
    bool Pictures = true; // HTML
    int JpegQuality = 90; // 0..100
};

// The files written (several for pictures of several sheets).
QStringList frExportReport(const TfrPreparedReport& report, TfrExportFormat format, const QString& fileName,
                           const TfrExportOptions& options = TfrExportOptions());

// A report's title as the name of its file, without a folder or an extension: one line, without
// the characters file names cannot hold; "Отчет" for an empty title.
QString frReportFileName(const QString& title);
