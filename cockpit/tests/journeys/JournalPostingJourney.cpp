// The seller's new receipts posted and the posting undone, as she learns what happened: the
// console's status bar says what was posted and what was undone, and the journal list words each
// journal's status. The stock is read back from the server after each step. On SQLite and on
// PostgreSQL: the journey writes to the shop's database.

#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

using JournalPostingJourney = TSiteJourney;

TEST_P(JournalPostingJourney, PostingSaysWhatWasPostedAndTheListWordsTheStatus) {
    const QString goods = TJourneySite::ProviderOf(u"Товары"_s);
    const auto stock = [&](int id) {
        return site->Value(goods, u"ID"_s, QString::number(id), u"QTY"_s).toInt();
    };
    // The seller's new receipts on the demo site: 50 packs of paper and 20 notebooks.
    const int paper = stock(4);
    const int notebooks = stock(5);
    TJourneyConsole console(*site, u"ivanova"_s);
    QWidget* receipts = console.Open(u"Магазин/Склад/Поступления"_s);

    // New rows posted: the command asks for the journal they go into.
    InModal(
        [](QWidget* dialog) {
            EXPECT_EQ(TitleOf(dialog), u"Добавить в журнал"_s);
            TypeInto(dialog, u"Журнал №"_s, u"П-5"_s);
            Press(dialog, u"OK"_s);
        },
        [&] { Trigger(console.Window(), u"Записи/Учет"_s); });
    EXPECT_EQ(stock(4), paper + 50);
    EXPECT_EQ(stock(5), notebooks + 20);
    EXPECT_TRUE(ConsoleStatus(console.Window()).contains(u"Журнал «П-5» учтен."_s))
        << ConsoleStatus(console.Window()).join(u" | "_s).toStdString();

    // The journal list, opened by the button of the journal's number, says "учтен"; the journal
    // chosen there opens.
    InModal(
        [](QWidget* list) {
            EXPECT_EQ(TitleOf(list), u"Журналы"_s);
            QAbstractItemView* grid = FindGridWithColumns(list, {u"Учет"_s, u"Журнал №"_s});
            EXPECT_EQ(ColumnTexts(grid, u"Учет"_s), QStringList{u"учтен"_s});
            EXPECT_EQ(ColumnTexts(grid, u"Журнал №"_s), QStringList{u"П-5"_s});
            Press(list, u"OK"_s);
        },
        [&] { Press(receipts, u"..."_s); });

    // The posting undone, after the question: the stock as before, and the status bar says so.
    const QString question = AnswerBox(u"Да"_s, [&] { Trigger(console.Window(), u"Записи/Учет"_s); });
    EXPECT_TRUE(question.contains(u"отменить учет журнала «П-5»"_s)) << question.toStdString();
    EXPECT_EQ(stock(4), paper);
    EXPECT_EQ(stock(5), notebooks);
    EXPECT_TRUE(ConsoleStatus(console.Window()).contains(u"Учет журнала «П-5» отменен."_s))
        << ConsoleStatus(console.Window()).join(u" | "_s).toStdString();
    InModal(
        [](QWidget* list) {
            QAbstractItemView* grid = FindGridWithColumns(list, {u"Учет"_s});
            EXPECT_EQ(ColumnTexts(grid, u"Учет"_s), QStringList{u"не учтен"_s});
            Press(list, u"Отмена"_s);
        },
        [&] { Press(receipts, u"..."_s); });
    console.Close(receipts);
}

INSTANTIATE_TEST_SUITE_P(, JournalPostingJourney, ShopEngines(), ShopEngineName);

} // namespace
