// The administrator frees an order that a seller left locked: "Сервер Приложений" → the demo
// server → "Блокировки" lists the seller's lock, "Записи/Удалить" asks "Снять блокировку …?",
// and on "Да" the lock is gone from the list and from the server, so the order can be taken.

#include "support/DemoClient.h"
#include "support/GridFit.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>
#include <testing/WindowLayoutCheck.h>

#include <QAbstractItemView>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

// LockObject as a console calls it: whether the object was free (lock, check) or let go (unlock).
bool LockObject(TDemoClient& who, const QString& name, int state, const QString& message = QString()) {
    std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(state)), TDispArg::ByRef(Variant(message))};
    return DispatchCall(who.Session().Server(), u"LockObject"_s, args).ToBool();
}

using LockListJourney = TSiteJourney;

TEST_P(LockListJourney, TheAdministratorReleasesTheOrderASellerLeftLocked) {
    const QString order = u"ЗАКАЗ-15"_s;
    TDemoClient seller(site->Server());
    seller.LoginOnOwnLine(u"ivanova"_s, TJourneySite::SellerPassword);
    ASSERT_TRUE(LockObject(seller, order, 1, u"Заказ 15 правит Иванова"_s));

    TJourneyConsole admin(*site, u"admin"_s);
    QWidget* pane = WaitForWindow(u"Содержание"_s);
    PickInCombo(pane, u"Раздел"_s, u"Сервер Приложений"_s);
    QAbstractItemView* servers = VisibleViews(pane).last();
    DoubleClick(servers, FindItem(servers, {u"Демо"_s}));
    QWidget* locks = admin.Open(u"Демо/Блокировки"_s);
    QAbstractItemView* grid = FindGridWithColumns(locks, {u"Пользователь"_s, u"Объект"_s, u"Сообщение"_s});
    const int row = Awaited([&] {
        const int found = RowWhere(grid, u"Объект"_s, order);
        if (found < 0) Fail(u"В списке нет блокировки %1"_s.arg(order), locks);
        return found;
    });
    EXPECT_EQ(CellText(grid, row, u"Пользователь"_s), u"ivanova"_s);
    EXPECT_EQ(CellText(grid, row, u"Сообщение"_s), u"Заказ 15 правит Иванова"_s);
    EXPECT_EQ(Lines(CutCells(grid) + CheckWindowLayout(locks)), "");

    SelectRow(grid, u"Объект"_s, order);
    const QString asked = AnswerBox(u"Да"_s, [&] { Trigger(admin.Window(), u"Записи/Удалить"_s); });
    EXPECT_EQ(asked, u"Снять блокировку %1?"_s.arg(order));
    Awaited([&] {
        if (RowWhere(grid, u"Объект"_s, order) >= 0) Fail(u"Блокировка %1 осталась в списке"_s.arg(order), locks);
        return true;
    });

    // The server agrees: the order is free, and another seller's console may take it.
    EXPECT_TRUE(LockObject(seller, order, 2));
    EXPECT_TRUE(LockObject(seller, order, 1));
}

INSTANTIATE_TEST_SUITE_P(, LockListJourney, ShopEngines(), ShopEngineName);

} // namespace
