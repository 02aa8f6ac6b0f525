/*
 * Compares texts, measured with font metrics, with the sizes of their columns and returns one
 * message for each that does not fit. An empty list also comes back for a view that is not a
 * QTableView, so it proves nothing about other views.
 */
#include "support/GridFit.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>

std::string Lines(const QStringList& texts) {
    return texts.join(u'\n').toStdString();
}

QStringList CutHeaders(QAbstractItemView* view) {
    QStringList cut;
    auto* table = qobject_cast<QTableView*>(view);
    if (!table) return cut;
    QHeaderView* header = table->horizontalHeader();
    // Three pixels on each side: a 100×30 section leaves 94×24 for its caption.
    const int margins = 2 * 3;
    const QFontMetrics metrics = header->fontMetrics();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        const QRect room(0, 0, header->sectionSize(column) - margins, header->height() - margins);
        // The height of 10000 lets the caption wrap freely, so the result shows the height it
        // really needs. Wrapping breaks between words only, so a long word comes out wider than
        // the room.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, caption);
        if (needed.width() > room.width() || needed.height() > room.height())
            cut << QStringLiteral("«%1»: %2×%3 в столбце %4×%5")
                       .arg(caption)
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(room.width())
                       .arg(room.height());
    }
    return cut;
}

QStringList CutCells(QAbstractItemView* view) {
    QStringList cut;
    auto* table = qobject_cast<QTableView*>(view);
    if (!table) return cut;
    const QFontMetrics metrics = table->fontMetrics();
    // Goes through the model's top-level rows, so rows scrolled out of sight are measured too.
    for (int row = 0; row < table->model()->rowCount(); ++row)
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            if (table->isColumnHidden(column)) continue;
            const QString text = table->model()->index(row, column).data().toString();
            // Cell text is measured unwrapped: in a column of 100, a text 94 wide fits and one of
            // 95 is reported.
            if (metrics.horizontalAdvance(text) + 6 > table->columnWidth(column))
                cut << QStringLiteral("«%1» в столбце «%2»")
                           .arg(text, table->model()->headerData(column, Qt::Horizontal).toString());
        }
    return cut;
}
