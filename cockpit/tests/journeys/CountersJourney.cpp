// The administrator reads the server's counters in the console ("Сервер Приложений" → the demo
// server → "Генераторы") and steps the order counter.

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <TestDatabase.h>
#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>
#include <testing/WindowLayoutCheck.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>
#include <iostream>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

std::string Lines(const QStringList& texts) {
    return texts.join(u'\n').toStdString();
}

// The header captions of a grid that do not show whole: wrapped to the width of their column, a
// caption needs more lines than the header has, or a word of it is wider than the column.
QStringList CutHeaders(QAbstractItemView* view) {
    QStringList cut;
    auto* table = qobject_cast<QTableView*>(view);
    if (!table) return cut;
    QHeaderView* header = table->horizontalHeader();
    const int margins = 2 * 3;
    const QFontMetrics metrics = header->fontMetrics();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        const QRect room(0, 0, header->sectionSize(column) - margins, header->height() - margins);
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

// The cells of a grid whose text is wider than their column.
QStringList CutCells(QAbstractItemView* view) {
    QStringList cut;
    auto* table = qobject_cast<QTableView*>(view);
    if (!table) return cut;
    const QFontMetrics metrics = table->fontMetrics();
    for (int row = 0; row < table->model()->rowCount(); ++row)
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            if (table->isColumnHidden(column)) continue;
            const QString text = table->model()->index(row, column).data().toString();
            if (metrics.horizontalAdvance(text) + 6 > table->columnWidth(column))
                cut << QStringLiteral("«%1» в столбце «%2»")
                           .arg(text, table->model()->headerData(column, Qt::Horizontal).toString());
        }
    return cut;
}

using CountersJourney = TSiteJourney;

TEST_P(CountersJourney, TheOrderCounterShowsItsKindAndSaysItsNextValue) {
    TJourneyConsole admin(*site, u"admin"_s);
    QWidget* pane = WaitForWindow(u"Содержание"_s);
    PickInCombo(pane, u"Раздел"_s, u"Сервер Приложений"_s);
    QAbstractItemView* servers = VisibleViews(pane).last();
    DoubleClick(servers, FindItem(servers, {u"Демо"_s}));
    QWidget* counters = admin.Open(u"Демо/Генераторы"_s);
    QAbstractItemView* grid = FindGridWithColumns(counters, {u"Код"_s, u"Текущее значение"_s});
    const int row = Awaited([&] {
        const int found = RowWhere(grid, u"Код"_s, u"ORDER"_s);
        if (found < 0) Fail(u"Нет счетчика ORDER"_s, counters);
        return found;
    });
    // The kind by its name, every caption and every name whole.
    EXPECT_EQ(CellText(grid, row, u"Тип"_s), u"Числовой"_s);
    EXPECT_EQ(Lines(CutHeaders(grid) + CutCells(grid) + CheckWindowLayout(counters)), "");

    // Stepping tells the new value in a sentence; the window shows it, as the server holds it.
    SelectRow(grid, u"Код"_s, u"ORDER"_s);
    const QString before = CellText(grid, row, u"Текущее значение"_s);
    const QString told =
        AnswerBox(u"OK"_s, [&] { Trigger(counters, u"Генерация следующего значения..."_s); });
    const QString next = QString::number(before.toInt() + 1);
    EXPECT_EQ(told, QStringLiteral("Новое значение счетчика «Номер заказа»: %1.").arg(next));
    EXPECT_EQ(CellText(grid, RowWhere(grid, u"Код"_s, u"ORDER"_s), u"Текущее значение"_s), next);
    TDemoClient reader(site->Server());
    reader.LoginOnOwnLine(u"admin"_s, TJourneySite::AdminPassword);
    EXPECT_EQ(DispatchCall(reader.Session().Server(), u"GetCounter"_s, {TDispArg(Variant(u"ORDER"_s))})
                  .ToString()
                  .toStdString(),
              next.toStdString());
}

INSTANTIATE_TEST_SUITE_P(, CountersJourney, ShopEngines(), ShopEngineName);

} // namespace
