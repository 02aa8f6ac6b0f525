#pragma once
// A built report: sheets of placed objects with their texts already computed and broken into
// lines, which the PDF writer, the preview, the printer and the exports draw or read as they are.
//
// Coordinates are millimetres from the top-left corner of the sheet. Each object keeps the name
// and the evaluated Tag of the design object it was printed from, so that a viewer can tell what
// lies under a point.

#include "reports/ReportObjects.h"

#include <QIODevice>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

enum class TfrPreparedKind : std::uint8_t { pkText, pkLine, pkPicture };

struct TfrPreparedObject {
    TfrPreparedKind Kind = TfrPreparedKind::pkText;
    QRectF Rect;  // mm on the sheet
    QString Name; // of the design object
    QString Tag;  // evaluated
    // Texts.
    QStringList Lines; // as broken to the object's width
    TfrFont Font;
    TfrHAlign HAlign = TfrHAlign::haLeft;
    TfrVAlign VAlign = TfrVAlign::vaTop;
    double LineHeight = 0; // mm from one line to the next
    double Ascent = 0;     // mm from a line's top to its baseline
    bool Clipped = false;  // the lines overflow the rectangle and are cut to it
    bool HasError = false; // an expression of the text failed (the error stands in its place)
    // Texts and pictures.
    TfrFrame Frame;
    QColor FillColor = QColor(Qt::transparent);
    // Lines.
    double LineWidth = 0.2;
    QColor LineColor = QColor(Qt::black);
    // Pictures.
    QImage Picture;
    bool KeepAspect = true;
    bool Stretch = true;

    QString Text() const { return Lines.join(QLatin1Char('\n')); }
};

struct TfrPreparedPage {
    double Width = 210; // mm
    double Height = 297;
    std::vector<TfrPreparedObject> Objects; // in drawing order

    // The object drawn last (so seen on top) whose rectangle holds the point (mm); lines count
    // within a millimetre of them. nullptr when none.
    const TfrPreparedObject* ObjectAt(const QPointF& point) const;
};

class TfrPreparedReport {
public:
    int Count() const noexcept { return int(m_pages.size()); }
    const TfrPreparedPage& Page(int index) const { return m_pages.at(std::size_t(index)); }
    const std::vector<TfrPreparedPage>& Pages() const noexcept { return m_pages; }
    std::vector<TfrPreparedPage>& Pages() noexcept { return m_pages; }
    void Clear() { m_pages.clear(); }

    // Every sheet as a page of a PDF document (vector text and lines, fonts embedded). Raises
    // EReportError when the device or file cannot be written.
    void SaveToPdf(QIODevice& device, const QString& title = QString()) const;
    void SaveToPdf(const QString& fileName, const QString& title = QString()) const;

private:
    std::vector<TfrPreparedPage> m_pages;
};

// Draws a sheet with its top-left corner at the painter's origin, `pixelsPerMm` device pixels to
// a millimetre (fonts are sized for the painter's device).
void frDrawPage(QPainter& painter, const TfrPreparedPage& page, double pixelsPerMm);
