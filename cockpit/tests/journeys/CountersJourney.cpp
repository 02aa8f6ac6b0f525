// The administrator reads the server's counters in the console ("Сервер Приложений" → the demo
// server → "Генераторы") and steps the order counter.

#include "support/DemoClient.h"
#include "support/GridFit.h"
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
#include <gtest/gtest.h>
#include <iostream>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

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
        AnswerBox(u"OK"_s, [&] {
            ChooseInContextMenu(grid->viewport(), grid->visualRect(grid->currentIndex()).center(),
                                u"Генерация следующего значения..."_s);
        });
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
