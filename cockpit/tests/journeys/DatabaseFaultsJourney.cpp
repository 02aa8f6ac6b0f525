// What the database cannot take, refused where the seller types it: a price too big for the goods'
// price column is refused in the cell, naming the column as she reads it, and nothing reaches
// the server; an impossible date in the orders journal's period keeps the period dialog open
// with a Russian message, and the date put right opens the journal. On SQLite and on
// PostgreSQL.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/SiteJourney.h"

#include <TestDatabase.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>

using namespace journey;

namespace {

using DatabaseFaultsJourney = TSiteJourney;

TEST_P(DatabaseFaultsJourney, ATooBigPriceAndAnImpossibleDateAreRefusedWhereTyped) {
    const QString goodsProvider = TJourneySite::ProviderOf(S("Товары"));
    const QString priceBefore = site->Value(goodsProvider, S("ID"), S("1"), S("PRICE"));
    TJourneyConsole console(*site, S("ivanova"));

    // 1e20 for the blue pen's price: the cell refuses it and says which column and why.
    QWidget* goods = console.Open(S("Магазин/Справочники/Товары"));
    QAbstractItemView* grid = FindGridWithColumns(goods, {S("Наименование"), S("Цена")});
    const int pen = SelectRow(grid, S("Наименование"), S("Ручка шариковая синяя"));
    const QString told = TypeRefusedIntoCell(grid, pen, S("Цена"), S("1e20"));
    EXPECT_TRUE(told.startsWith(S("Значение ")) && told.contains(S("слишком велико для поля «Цена»")))
        << told.toStdString();
    // Escape leaves the cell, a second one the row's change.
    PressKeys(grid, QKeySequence(Qt::Key_Escape));
    PressKeys(grid, QKeySequence(Qt::Key_Escape));
    PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(site->Value(goodsProvider, S("ID"), S("1"), S("PRICE")), priceBefore);
    AnswerIfAsked(S("Нет"), [&] { console.Close(goods); });

    // "31.02.2026" as the journal's first day: the period dialog names the date and stays open;
    // a real date then opens the journal from that day.
    QString refused;
    bool stayedOpen = false;
    QWidget* journal = nullptr;
    InModal(
        [&](QWidget* dialog) {
            // A double click on the date opens its editor over the row.
            QAbstractItemView* rows = FindGridWithColumns(dialog, {S("Значение")});
            const auto typeFrom = [&](const QString& date) {
                DoubleClick(rows, FindItem(rows, {S("С даты")}).siblingAtColumn(1));
                QWidget* editor = nullptr;
                WaitUntil([&] {
                    for (QWidget* child :
                         rows->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                        if (child->isVisible()) editor = child;
                    return editor != nullptr;
                });
                ASSERT_NE(editor, nullptr);
                TypeKeys(InputOf(editor), date);
            };
            typeFrom(S("31.02.2026"));
            refused = AnswerBox(S("OK"), [&] { Press(dialog, S("OK")); });
            stayedOpen = dialog->isVisible();
            typeFrom(S("11.03.2024"));
            Press(dialog, S("OK"));
        },
        [&] { journal = console.Open(S("Магазин/Продажи/Журнал заказов")); });
    EXPECT_TRUE(refused.startsWith(S("«31.02.2026» — неверная дата в параметре «С даты»")))
        << refused.toStdString();
    EXPECT_TRUE(stayedOpen);
    ASSERT_NE(journal, nullptr);
    QAbstractItemView* orders = FindGridWithColumns(journal, {S("Номер"), S("Дата")});
    WaitUntil([&] { return RowCount(orders) > 0; });
    for (const QString& date : ColumnTexts(orders, S("Дата")))
        EXPECT_GE(QDate::fromString(date.left(10), S("dd.MM.yyyy")), QDate(2024, 3, 11))
            << date.toStdString();
    console.Close(journal);
}

INSTANTIATE_TEST_SUITE_P(, DatabaseFaultsJourney, ShopEngines(), ShopEngineName);

// The shop's database file goes away under the running server while the goods are open: each
// "Обновить" says the database is unavailable and keeps the rows shown; once the file is back,
// one "Обновить" shows the goods again without a box.
TEST(DatabaseOutageJourney, ARefreshWhileTheDatabaseIsAwayKeepsTheRowsAndSaysWhy) {
    TJourneySite site(TSqlEngine::SQLite);
    try {
        TJourneyConsole console(site, S("ivanova"));
        QWidget* goods = console.Open(S("Магазин/Справочники/Товары"));
        QAbstractItemView* grid = FindGridWithColumns(goods, {S("Наименование"), S("Цена")});
        const QStringList shown = RowTexts(grid);
        ASSERT_FALSE(shown.isEmpty());
        const auto refresh = [&] {
            ChooseInContextMenu(grid->viewport(), grid->visualRect(grid->currentIndex()).center(),
                                S("Обновить"));
        };
        SelectRow(grid, S("Наименование"), S("Ручка шариковая синяя"));

        const QString file = site.Path(S("DB/demo.db"));
        const QString away = file + S(".away");
        ASSERT_TRUE(QFile::rename(file, away));
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            const QString told = AnswerBox(S("OK"), refresh);
            EXPECT_TRUE(told.contains(S("недоступ"))) << told.toStdString();
            EXPECT_EQ(RowTexts(grid), shown);
        }
        ASSERT_TRUE(QFile::rename(away, file));
        // The server tries the database again after a short pause; the user is no quicker.
        WaitUntil([] { return false; }, 2500);
        EXPECT_FALSE(AnswerIfAsked(S("OK"), refresh));
        EXPECT_EQ(RowTexts(grid), shown);
        console.Close(goods);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\nServerHost:\n" << site.Output().toStdString();
    }
}

} // namespace
