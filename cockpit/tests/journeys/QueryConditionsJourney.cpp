// The seller chooses orders by their date: ivanova opens "Заказы по условию", asks in its condition
// dialog for the orders from 11.03.2024 on, typed as she reads dates, and the window shows exactly
// the orders the shop's database holds from that day. On SQLite, which keeps the dates as texts,
// and on PostgreSQL, which keeps them as dates.

#include "support/JourneyTexts.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <TestDatabase.h>
#include <testing/CellControls.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QDate>
#include <gtest/gtest.h>

using namespace journey;

namespace {

using QueryConditionsJourney = TSiteJourney;

TEST_P(QueryConditionsJourney, TheOrdersFromADateTypedAsTheSellerReadsIt) {
    // The orders the server's database holds from 11.03.2024 on, as the grid shows their dates.
    const QDate from(2024, 3, 11);
    const auto dateOf = [](const QString& text) { return QDate::fromString(text.left(10), S("dd.MM.yyyy")); };
    QStringList expected;
    for (const QString& order :
         site->Rows(TJourneySite::ProviderOf(S("Заказы")), {S("ID"), S("ORDER_DATE")})) {
        const QStringList cells = order.split(u'|');
        ASSERT_TRUE(dateOf(cells[1]).isValid()) << order.toStdString();
        if (dateOf(cells[1]) >= from) expected << cells[0];
    }
    ASSERT_EQ(expected.size(), 3) << "the demo's orders from 11.03.2024: "
                                  << expected.join(u',').toStdString();

    TJourneyConsole console(*site, S("ivanova"));
    QWidget* orders = nullptr;
    InModal(
        [](QWidget* dialog) {
            EXPECT_EQ(TitleOf(dialog), S("Заказы по условию - Запрос"));
            QAbstractItemView* conditions =
                FindGridWithColumns(dialog, {S("Поле"), S("Условие"), S("Значение")});
            SelectRow(conditions, QString(), S("<Щелкните здесь для добавления нового условия>"));
            PickInCellList(conditions, 0, S("Поле"), S("Дата"));
            PickInCellList(conditions, 0, S("Условие"), S("больше или равно"));
            TypeIntoCellField(conditions, 0, S("Значение"), S("11.03.2024"));
            Press(dialog, S("OK"));
        },
        [&] { orders = console.Open(S("Магазин/Продажи/Заказы по условию")); });
    QAbstractItemView* grid = FindGridWithColumns(orders, {S("Номер"), S("Дата")});
    WaitUntil([&] { return RowCount(grid) > 0; });
    EXPECT_EQ(ColumnTexts(grid, S("Номер")).join(u','), expected.join(u','))
        << RowTexts(grid).join(u'\n').toStdString();
    for (const QString& date : ColumnTexts(grid, S("Дата")))
        EXPECT_TRUE(dateOf(date) >= from) << date.toStdString();
    console.Close(orders);
}

INSTANTIATE_TEST_SUITE_P(, QueryConditionsJourney, ShopEngines(), ShopEngineName);

} // namespace
