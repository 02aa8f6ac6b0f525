// The seller works the goods' window with the keyboard and to her own liking: in the record form
// Enter moves from field to field as Tab does (and the price typed on the way is taken and
// saved); a right click in the grid offers only what her role allows; "Вид" → "Настроить
// колонки..." in the console's menu bar (the goods window's menus join it) hides the stock column,
// and the window opened again shows the grid as she left it. The designer's palette, in the
// administrator's console on the same desktop (the designer is his), offers the mail program's
// sender on its page "SMComponents" and Enter as Tab among the system's components. On SQLite and
// on PostgreSQL: the journey writes to the shop's database.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/SiteJourney.h"

#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace journey;

namespace {

// Whether the keyboard is in the field labelled `label` of `window`.
bool FocusIn(QWidget* window, const QString& label) {
    QWidget* field = FindField(window, label);
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == field || field->isAncestorOf(focus));
}

// A click into the field, its window brought to the front first as the user's click brings it.
void ClickInto(QWidget* field) {
    QWidget* input = InputOf(field);
    if (QApplication::activeWindow() != input->window()) input->window()->activateWindow();
    QCoreApplication::processEvents();
    QTest::mouseClick(input, Qt::LeftButton);
    QCoreApplication::processEvents();
}

QString FocusedField() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName()
                 : S("нет");
}

using FormKeysAndColumnsJourney = TSiteJourney;

TEST_P(FormKeysAndColumnsJourney, EnterMovesOnColumnsStayHiddenAndTheMailSenderIsOnThePalette) {
    auto seller = std::make_unique<TJourneyConsole>(*site, S("ivanova"));
    TJourneyConsole& console = *seller;
    const QString goodsProvider = TJourneySite::ProviderOf(S("Товары"));

    // Enter as Tab: from the name to the unit, on to the price; the price typed there is taken
    // when Enter leaves it, and Ctrl+S saves it.
    QWidget* goods = console.Open(S("Магазин/Справочники/Товары"));
    QAbstractItemView* grid = FindGridWithColumns(goods, {S("Наименование"), S("Остаток")});
    SelectRow(grid, S("Наименование"), S("Ручка шариковая синяя"));
    OpenTab(goods, S("Форма"));
    ClickInto(FindField(goods, S("Наименование")));
    ASSERT_TRUE(FocusIn(goods, S("Наименование"))) << FocusedField().toStdString();
    const QString name = FieldText(FindField(goods, S("Наименование")));
    PressKeys(goods, QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(FocusIn(goods, S("Ед. изм."))) << FocusedField().toStdString();
    EXPECT_EQ(FieldText(FindField(goods, S("Наименование"))), name); // Enter changed nothing there
    PressKeys(goods, QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(FocusIn(goods, S("Цена"))) << FocusedField().toStdString();
    TypeKeys(FindField(goods, S("Цена")), S("31,5"));
    PressKeys(goods, QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(FocusIn(goods, S("Остаток"))) << FocusedField().toStdString();
    PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_DOUBLE_EQ(Number(site->Value(goodsProvider, S("ID"), S("1"), S("PRICE"))), 31.5);

    // A right click in the grid offers what the seller may do with the goods: she changes them
    // but neither adds nor deletes them, and arranges the grid to her liking.
    OpenTab(goods, S("Обзор"));
    const QStringList offered =
        ContextMenuItems(grid->viewport(), grid->visualRect(grid->currentIndex()).center());
    EXPECT_EQ(offered.mid(0, 3), (QStringList{S("Обновить"), S("Найти..."), S("-")}))
        << offered.join(u'|').toStdString();
    EXPECT_TRUE(offered.contains(S("Настроить колонки..."))) << offered.join(u'|').toStdString();

    // The stock column hidden through the window's "Вид" in the console's menu bar.
    InModal(
        [&](QWidget* dialog) {
            EXPECT_EQ(TitleOf(dialog), S("Настройка колонок"));
            const QList<QAbstractItemView*> lists = VisibleViews(dialog);
            ASSERT_EQ(lists.size(), 1);
            QAbstractItemView* columns = lists.front();
            const QModelIndex stock = FindItem(columns, {S("Остаток")});
            EXPECT_EQ(stock.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            Click(columns, stock);
            PressKeys(columns, QKeySequence(Qt::Key_Space));
            EXPECT_EQ(stock.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            Press(dialog, S("OK"));
        },
        [&] { Trigger(console.Window(), S("Вид/Настроить колонки...")); });
    EXPECT_FALSE(ColumnCaptions(grid).contains(S("Остаток")))
        << ColumnCaptions(grid).join(u',').toStdString();
    EXPECT_TRUE(ColumnCaptions(grid).contains(S("Цена")));
    console.Close(goods);

    // Opened again: the grid as the seller left it.
    goods = console.Open(S("Магазин/Справочники/Товары"));
    grid = FindGridWithColumns(goods, {S("Наименование"), S("Цена")});
    EXPECT_FALSE(ColumnCaptions(grid).contains(S("Остаток")))
        << ColumnCaptions(grid).join(u',').toStdString();
    console.Close(goods);

    seller.reset();

    // A new script form of the administrator shows the designer's palette, whose page
    // "SMComponents" holds the mail program's sender, and the system's page Enter as Tab.
    TJourneyConsole admin(*site, S("admin"));
    Trigger(admin.Window(), S("Дизайнер форм/Новая форма"));
    QAction* sender = FindAction(admin.Window(), S("SMComponents/TMAPIMail"));
    EXPECT_TRUE(sender->isVisible());
    EXPECT_TRUE(sender->isEnabled());
    EXPECT_TRUE(FindAction(admin.Window(), S("Компоненты/TQzEnterTab"))->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(, FormKeysAndColumnsJourney, ShopEngines(), ShopEngineName);

} // namespace
