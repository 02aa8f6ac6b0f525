/*
 * Sends chosen sheets of a prepared report to a QPrinter, on paper or into a file. frPrintReport
 * checks the options, has frParsePageList turn the page list into sheet indexes, spreads the
 * copies over one list of sheets and draws that list page by page with a single painter. The
 * options are checked before the printer is touched, so a bad copy count or page list leaves its
 * settings as they were. Failures come out as exceptions.
 */
#include "reports/ReportPrinting.h"

#include "ReportFileErrors.h"

#include "reports/ReportErrors.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kMaxCopies = 999;

[[noreturn]] void BadList(const QString& pages) {
    throw EReportError(QStringLiteral("Неверный список страниц: %1").arg(pages));
}

// Numbers count from 1, as the user types them. Blanks around a number are dropped, but an empty
// item is no number, so "1,,3" is refused.
int SheetNumber(const QString& text, const QString& pages, int count) {
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > count) BadList(pages);
    return number;
}

} // namespace

// Returns zero-based indexes in the order written, repeats included: "3,1-2" of 5 sheets gives 2,
// 0, 1. A blank list stands for the whole report.
std::vector<int> frParsePageList(const QString& pages, int count) {
    std::vector<int> sheets;
    if (pages.trimmed().isEmpty()) {
        for (int i = 0; i < count; ++i)
            sheets.push_back(i);
        return sheets;
    }
    for (const QString& item : pages.split(QLatin1Char(','))) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            sheets.push_back(SheetNumber(item, pages, count) - 1);
            continue;
        }
        // The item is cut at its first dash and both halves must be numbers, so "-3", "3-" and
        // "1-2-3" are refused.
        const int from = SheetNumber(item.left(dash), pages, count);
        const int to = SheetNumber(item.mid(dash + 1), pages, count);
        if (to < from) BadList(pages);
        for (int n = from; n <= to; ++n)
            sheets.push_back(n - 1);
    }
    return sheets;
}

void frPrintReport(const TfrPreparedReport& report, QPrinter& printer, const TfrPrintOptions& options) {
    if (report.Count() == 0)
        throw EReportError(QStringLiteral("Отчет не построен: в нем нет ни одного листа"));
    if (options.Copies < 1 || options.Copies > kMaxCopies)
        throw EReportError(
            QStringLiteral("Число копий %1 вне пределов 1..%2").arg(options.Copies).arg(kMaxCopies));
    const std::vector<int> sheets = frParsePageList(options.Pages, report.Count());
    // The printer makes the copies when it can; otherwise every copy is sent.
    int sends = options.Copies;
    printer.setCopyCount(options.Copies);
    printer.setCollateCopies(options.Collate);
    // If the printer does not take the count, it goes back to 1; otherwise the sheets repeated in
    // the list below would be multiplied once more.
    if (printer.copyCount() == options.Copies && printer.supportsMultipleCopies())
        sends = 1;
    else
        printer.setCopyCount(1);
    // Sheets 0 and 1 sent twice go as 0, 1, 0, 1 when collated and as 0, 0, 1, 1 when not.
    std::vector<int> order;
    for (int copy = 0; options.Collate && copy < sends; ++copy)
        order.insert(order.end(), sheets.begin(), sheets.end());
    if (!options.Collate)
        for (int sheet : sheets)
            order.insert(order.end(), std::size_t(sends), sheet);

    printer.setFullPage(true);
    auto layoutOf = [&](int sheet) {
        const TfrPreparedPage& page = report.Page(sheet);
        // The width and height are passed as they are and the orientation stays Portrait, so a
        // sheet of 297 x 210 mm stays wide instead of being turned.
        const QPageSize size(QSizeF(page.Width, page.Height), QPageSize::Millimeter, QString(),
                             QPageSize::FuzzyMatch);
        return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // There is a first sheet here: the report is not empty, and each item of a page list adds a
    // sheet or throws.
    printer.setPageLayout(layoutOf(order.front()));
    QPainter painter;
    const bool toFile = !printer.outputFileName().isEmpty();
    if (!painter.begin(&printer)) {
        if (toFile)
            frThrowFileError(QStringLiteral("Не удалось создать файл"), printer.outputFileName(),
                             QStringLiteral("печать в файл не началась"));
        throw EReportError(QStringLiteral("Не удалось начать печать"));
    }
    const double pixelsPerMm = printer.resolution() / kMmPerInch;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0) {
            printer.setPageLayout(layoutOf(order[i]));
            if (!printer.newPage())
                throw EReportError(QStringLiteral("Не удалось начать лист %1").arg(order[i] + 1));
        }
        frDrawPage(painter, report.Page(order[i]), pixelsPerMm);
    }
    // Ended by hand, because the painter's destructor would drop the result and a failed print
    // would pass unnoticed.
    if (!painter.end()) {
        if (toFile)
            frThrowFileError(QStringLiteral("Не удалось записать файл"), printer.outputFileName(),
                             QStringLiteral("печать в файл не завершилась"));
        throw EReportError(QStringLiteral("Не удалось завершить печать"));
    }
}
