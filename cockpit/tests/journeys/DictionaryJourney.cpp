// The names a seller reads where the shop keeps keys, as ivanova meets them in the console: the
// goods' navigator of sections and categories, the tree of the categories, and a receipt line
// whose goods is typed by its name and whose journal shows its number. Every name shows whole
// on the screen; the keys are what the server stores. On SQLite and on PostgreSQL.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/ShownTree.h"
#include "support/SiteJourney.h"

#include <TestDatabase.h>
#include <dataset/Fields.h>
#include <sqldb/ADODataSet.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

using namespace journey;

namespace {

// The names a tree shows cut short ("Р…"): every item whose parents are expanded, in each
// column that shows, as "«name» (needs N of M pixels)".
QStringList CutNames(QTreeView* tree) {
    QStringList cut;
    const QFontMetrics metrics(tree->font());
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
            for (int column = 0; column < tree->model()->columnCount(parent); ++column) {
                if (tree->isColumnHidden(column)) continue;
                const QModelIndex index = tree->model()->index(row, column, parent);
                QString text = index.data().toString();
                if (auto* delegate = qobject_cast<QStyledItemDelegate*>(tree->itemDelegateForIndex(index)))
                    text = delegate->displayText(index.data(), tree->locale());
                const int room = tree->visualRect(index).width();
                if (!text.isEmpty() && metrics.horizontalAdvance(text) > room)
                    cut << S("«%1» (нужно %2 из %3 пикс.)")
                               .arg(text)
                               .arg(metrics.horizontalAdvance(text))
                               .arg(room);
            }
            const QModelIndex first = tree->model()->index(row, 0, parent);
            if (tree->isExpanded(first)) walk(first);
        }
    };
    walk(QModelIndex());
    return cut;
}

using DictionaryJourney = TSiteJourney;

TEST_P(DictionaryJourney, NamesWhereTheShopKeepsKeys) {
    TJourneyConsole console(*site, S("ivanova"));
    const QString goodsProvider = TJourneySite::ProviderOf(S("Товары"));

    // The goods' navigator: its section by name, its categories whole; a category chosen in it
    // shows its goods, their category by name.
    QWidget* goods = console.Open(S("Магазин/Справочники/Товары"));
    EXPECT_EQ(FieldText(FindField(goods, S("Раздел"))), S("Канцелярия"));
    QTreeView* navigator = TreeStartingWith(goods, S("Канцелярия"));
    ASSERT_NE(navigator, nullptr);
    Click(navigator, FindItem(navigator, {S("Канцелярия"), S("Письменные принадлежности"), S("Ручки")}));
    EXPECT_EQ(CutNames(navigator), QStringList());
    QAbstractItemView* grid = FindGridWithColumns(goods, {S("Категория"), S("Наименование")});
    Awaited([&] {
        if (ColumnTexts(grid, S("Наименование")) != QStringList{S("Ручка шариковая синяя")})
            Fail(S("Товары категории «Ручки» не показаны"), goods);
    });
    EXPECT_EQ(ColumnTexts(grid, S("Категория")), QStringList{S("Ручки")});
    console.Close(goods);

    // The tree of the categories, every branch open: each name whole.
    QWidget* tree = console.Open(S("Магазин/Справочники/Дерево категорий"));
    Trigger(tree, S("Развернуть все"));
    QTreeView* categories = TreeStartingWith(tree, S("Канцелярия"));
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(CutNames(categories), QStringList());
    NamedItem(categories, {S("Канцелярия"), S("Письменные принадлежности"), S("Ручки"), S("Гелевые ручки")});
    console.Close(tree);

    // A receipt line: the goods typed by name, the journal shown by its number; the line's own
    // key is not a column the seller reads.
    const QString stapler = site->Value(goodsProvider, S("ID"), S("5"), S("NAME"));
    QWidget* receipts = console.Open(S("Магазин/Склад/Поступления"));
    InModal(
        [](QWidget* journal) {
            TypeInto(journal, S("Журнал №"), S("П-7"));
            TypeInto(journal, S("Примечание"), S("Степлеры"));
            Press(journal, S("OK"));
        },
        [&] { Trigger(receipts, S("Журналы/Создать журнал...")); });
    grid = FindGridWithColumns(receipts, {S("Товар"), S("Количество"), S("Журнал")});
    EXPECT_FALSE(ColumnCaptions(grid).contains(S("Код"))) << ColumnCaptions(grid).join(u',').toStdString();
    Trigger(receipts, S("Записи/Новая"));
    TypeIntoCell(grid, CurrentRow(grid), S("Товар"), stapler);
    TypeIntoCell(grid, CurrentRow(grid), S("Количество"), S("5"));
    Trigger(receipts, S("Записи/Сохранить"));
    ASSERT_EQ(RowCount(grid), 1) << RowTexts(grid).join(u'\n').toStdString();
    EXPECT_EQ(CellText(grid, 0, S("Товар")), stapler);
    EXPECT_EQ(CellText(grid, 0, S("Журнал")), S("П-7"));
    // The server keeps the goods' key in the line of the journal "П-7", read as its owner
    // reads it.
    const auto seller = site->Session(S("ivanova"));
    const auto journals = seller->Read(TJourneySite::ProviderOf(S("Журналы поступлений")));
    QString journal;
    for (journals->First(); !journals->Eof(); journals->Next())
        if (journals->FieldByName(S("CAPTION"))->AsString() == S("П-7"))
            journal = journals->FieldByName(S("ID"))->AsString();
    ASSERT_FALSE(journal.isEmpty());
    TParams inJournal;
    inJournal.CreateParam(TFieldType::ftString, S("POSTID"), TParamType::ptInput)->SetAsString(journal);
    const auto lines = seller->Read(S("Postupleniya"), &inJournal);
    ASSERT_EQ(lines->RecordCount(), 1);
    EXPECT_EQ(lines->FieldByName(S("GOODS"))->AsInteger(), 5);
    EXPECT_EQ(lines->FieldByName(S("QTY"))->AsInteger(), 5);
    // The list of the journals: every caption whole (the journey's layout watch looks at it as it
    // opens), the new journal among its rows.
    InModal(
        [](QWidget* list) {
            QAbstractItemView* journalsGrid =
                FindGridWithColumns(list, {S("Учет"), S("Дата учета"), S("Журнал №")});
            EXPECT_TRUE(ColumnTexts(journalsGrid, S("Журнал №")).contains(S("П-7")))
                << RowTexts(journalsGrid).join(u'\n').toStdString();
            Press(list, S("Отмена"));
        },
        [&] { Trigger(receipts, S("Журналы/Открыть Журнал...")); });
    console.Close(receipts);
}

INSTANTIATE_TEST_SUITE_P(, DictionaryJourney, ShopEngines(), ShopEngineName);

} // namespace
