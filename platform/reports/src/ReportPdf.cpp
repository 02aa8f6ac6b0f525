/*
 * Writes the prepared sheets as a PDF, one PDF page per sheet and each at its own size in
 * millimetres. The overload for a file name hands a QSaveFile to the device overload, so an
 * exception or a failed commit leaves an existing target file as it was.
 */
#include "reports/PreparedReport.h"

#include "ReportFileErrors.h"

#include "reports/ReportErrors.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

constexpr int kPdfDpi = 720;
constexpr double kMmPerInch = 25.4;

// ExactMatch keeps Qt from replacing the size with a standard one close to it.
QPageSize SheetSize(const TfrPreparedPage& page) {
    return QPageSize(QSizeF(page.Width, page.Height), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

} // namespace

void TfrPreparedReport::SaveToPdf(QIODevice& device, const QString& title) const {
    if (m_pages.empty()) throw EReportError(QStringLiteral("Отчет не построен: в нем нет ни одного листа"));
    QPdfWriter writer(&device);
    writer.setResolution(kPdfDpi);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("VORNA"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setPageSize(SheetSize(m_pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) throw EReportError(QStringLiteral("Не удалось начать запись PDF"));
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (i > 0) {
            // A new size takes effect from the next page on, so it is set before newPage(), just
            // as the first sheet's size is set before begin().
            writer.setPageSize(SheetSize(m_pages[i]));
            if (!writer.newPage())
                throw EReportError(QStringLiteral("Не удалось начать лист %1 в PDF").arg(i + 1));
        }
        // 720 / 25.4 gives about 28.35 units per millimetre, so a width of 210 mm spans about 5953
        // units.
        frDrawPage(painter, m_pages[i], kPdfDpi / kMmPerInch);
    }
    if (!painter.end()) throw EReportError(QStringLiteral("Не удалось завершить запись PDF"));
}

void TfrPreparedReport::SaveToPdf(const QString& fileName, const QString& title) const {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        frThrowFileError(QStringLiteral("Не удалось создать файл"), fileName, file.errorString());
    SaveToPdf(file, title);
    if (!file.commit()) frThrowFileError(QStringLiteral("Не удалось записать файл"), fileName, file.errorString());
}
