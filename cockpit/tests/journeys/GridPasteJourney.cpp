// A seller pastes a block of 20 rows by 5 columns, copied from a spreadsheet, into the goods'
// grid through "Правка" → "Вставить". A block with one refused cell (a price that is no number,
// in its 7th row) is told once, naming that row and column, and leaves the goods as they were;
// the block put right goes in whole, is saved, and "Правка" → "Отменить" takes it back. Every
// result is read back from the server. On SQLite and on PostgreSQL.

#include "support/JourneyTexts.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>
#include <algorithm>

using namespace journey;

namespace {

// The shop's goods list made long enough for the block: the administrator adds them through the
// server, as his SQL goes.
void AddGoods(TJourneySite& site, int firstId, int lastId) {
    const std::unique_ptr<TFormSvcClient> admin = site.Session();
    for (int id = firstId; id <= lastId; ++id) {
        TParams params;
        params.CreateParam(TFieldType::ftString, S("_ExecSQL_"), TParamType::ptInput)
            ->SetAsString(S("insert into goods (ID, CATEGORY, NAME, UNIT, PRICE, QTY, W) values "
                            "(%1, 5, 'Папка-скоросшиватель %1', 'шт', 30, 10, 2)")
                              .arg(id));
        params.CreateParam(TFieldType::ftString, S("_DbConnection_"), TParamType::ptInput)->SetAsString(S("DEMO"));
        Variant answer;
        ASSERT_TRUE(admin->Exec(S("MD_ExecSQL"), params, answer)) << answer.ToString().toStdString();
    }
}

// A click on a cell, its window brought to the front first as the user's click brings it.
void ClickCell(QAbstractItemView* grid, int row, int column) {
    if (QApplication::activeWindow() != grid->window()) {
        grid->window()->activateWindow();
        WaitUntil([grid] { return QApplication::activeWindow() == grid->window(); }, 1000);
    }
    Click(grid, grid->model()->index(row, column));
}

using GridPasteJourney = TSiteJourney;

TEST_P(GridPasteJourney, ABlockWithARefusedCellChangesNothingAndAWholeOneIsOneChange) {
    AddGoods(*site, 8, 30);
    const QString goodsProvider = TJourneySite::ProviderOf(S("Товары"));
    const QStringList stored{S("ID"), S("CATEGORY"), S("NAME"), S("UNIT"), S("PRICE"), S("QTY")};
    // The goods as the server has them, by key (an engine may give updated rows in another order).
    const auto storedGoods = [&] {
        QStringList rows = site->Rows(goodsProvider, stored);
        std::sort(rows.begin(), rows.end());
        return rows.join(u'\n');
    };
    const QString before = storedGoods();
    ASSERT_EQ(before.count(u'\n'), 29);

    TJourneyConsole console(*site, S("ivanova"));
    QWidget* goods = console.Open(S("Магазин/Справочники/Товары"));
    const QStringList columns{S("Категория"), S("Наименование"), S("Ед. изм."), S("Цена"), S("Остаток")};
    QAbstractItemView* grid = FindGridWithColumns(goods, columns);
    ASSERT_NE(grid, nullptr);
    const QStringList captions = ColumnCaptions(grid);
    ASSERT_EQ(captions.mid(captions.indexOf(columns.first()), 5), columns) << captions.join(u',').toStdString();
    int first = 0;
    while (first < grid->model()->columnCount() &&
           grid->model()->headerData(first, Qt::Horizontal).toString() != columns.first())
        ++first;
    ASSERT_GE(RowCount(grid), 20);

    // 20 rows of the block, copied from a spreadsheet: category, name, unit, price, stock; the
    // 7th row's price is no number.
    const auto block = [&](const QString& seventhPrice) -> QString {
        QStringList lines;
        for (int row = 1; row <= 20; ++row)
            lines << S("Тетради\tТовар %1\tуп\t%2\t%3")
                         .arg(row)
                         .arg(row == 7 ? seventhPrice : QString::number(100 + row))
                         .arg(row);
        return lines.join(u'\n') + u'\n';
    };

    // One message, naming the row of the block and the grid's column; nothing changed, saved or not.
    QApplication::clipboard()->setText(block(S("сто")));
    ClickCell(grid, 0, first);
    ASSERT_TRUE(IsEnabled(console.Window(), S("Правка/Вставить")));
    const QString told = AnswerBox(S("OK"), [&] { Trigger(console.Window(), S("Правка/Вставить")); });
    EXPECT_TRUE(told.contains(S("Вставка отменена, в таблице ничего не изменено.")));
    EXPECT_TRUE(told.contains(S("Строка 7 вставляемого текста, колонка «Цена»"))) << told.toStdString();
    EXPECT_FALSE(ColumnTexts(grid, S("Наименование")).contains(S("Товар 1")));
    EXPECT_FALSE(IsEnabled(console.Window(), S("Правка/Отменить")));
    PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(storedGoods(), before);

    // Put right, the block goes in whole and is saved.
    QApplication::clipboard()->setText(block(S("107")));
    ClickCell(grid, 0, first);
    Trigger(console.Window(), S("Правка/Вставить"));
    PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
    const QString pasted = storedGoods();
    EXPECT_EQ(pasted.count(S("|8|Товар ")), 20) << pasted.toStdString();
    EXPECT_EQ(pasted.count(S("|уп|")), 20) << pasted.toStdString();

    // "Отменить" takes the whole paste back, and saved, the goods are as they were.
    EXPECT_TRUE(IsEnabled(console.Window(), S("Правка/Отменить")));
    Trigger(console.Window(), S("Правка/Отменить"));
    PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(storedGoods(), before);
    console.Close(goods);
}

INSTANTIATE_TEST_SUITE_P(, GridPasteJourney, ShopEngines(), ShopEngineName);

} // namespace
