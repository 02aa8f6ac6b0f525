// The administrator edits the shop's catalog in console A; his console B takes it over (answers
// "Да" to "…уже открыто для редактирования в другом вашем сеансе… Открыть приложение здесь?",
// which lets go of A's lock and takes it). A adds a folder and saves with Ctrl+S: refused, with
// who holds the catalog now; A's catalog is marked read-only, "Сохранить" is off and
// "Сохранить как..." on. B saves what B saw, and the server keeps it; A keeps his folder in a
// copy saved with "Сохранить как...": nothing is lost in silence. The catalog is a file of the
// server's folder, not of the database: the journey is walked on SQLite only.

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/SiteJourney.h"

#include <corelib/ConsoleSettings.h>
#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <gtest/gtest.h>

using namespace journey;

namespace {

const QString ShopFile = S("Shop.svr");
const QString Folder = S("Поставки консоли А");
const QString CopyName = S("Магазин консоли А");

// LockObject as the other console's editor calls it: true when taken (or let go).
bool LockObject(TDemoClient& who, const QString& name, int state) {
    std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(state)),
                               TDispArg::ByRef(Variant(S("Приложение открыто в консоли Б")))};
    return DispatchCall(who.Session().Server(), S("LockObject"), args).ToBool();
}

// "Сохранить" of the other console's editor: the catalog it loaded, written back.
bool PutCatalog(TDemoClient& who, const QString& name, const QByteArray& bytes) {
    std::vector<TDispArg> args{TDispArg(Variant(int(fdContents))), TDispArg(Variant(name)),
                               TDispArg::ByRef(who.Session().ProtectFile(Variant::FromBytes(bytes)))};
    return DispatchCall(who.Session().Server(), S("PutFile"), args).ToBool();
}

using CatalogTakeoverJourney = TSiteJourney;

TEST_P(CatalogTakeoverJourney, ACatalogTakenOverIsRefusedHereAndNothingIsLostInSilence) {
    TDemoClient other(site->Server());
    other.LoginOnOwnLine(S("admin"), TJourneySite::AdminPassword, false);
    TJourneyConsole admin(*site, S("admin"));
    QWidget* pane = admin.OpenInCatalogEditor(S("SHOP.SVR"));
    QAbstractItemView* tree = VisibleViews(pane).last();

    // Console B, the same administrator, takes the catalog over and holds it as B loaded it.
    ASSERT_TRUE(LockObject(other, S("SHOP.SVR"), 0));
    ASSERT_TRUE(LockObject(other, S("SHOP.SVR"), 1));
    const QByteArray seenByB = site->Server().Read(S("Contents/Shop.svr"));
    const QStringList pathsSeenByB = site->CatalogPaths(ShopFile);

    // A adds a folder and saves: refused, with who holds the catalog.
    InModal(
        [](QWidget* properties) {
            TypeInto(properties, S("Заголовок"), Folder);
            Press(properties, S("OK"));
        },
        [&] { ChooseInItemMenu(tree, FindItem(tree, {S("Справочники")}), S("Новая корневая папка...")); });
    FindItem(tree, {Folder});
    const QString refusal = AnswerBox(S("OK"), [&] { PressKeys(tree, QKeySequence(Qt::CTRL | Qt::Key_S)); });
    EXPECT_EQ(refusal, S("Приложение SHOP.SVR открыто для редактирования в другом сеансе пользователя admin: "
                         "сохранение отклонено.\nПриложение открыто здесь только для чтения: изменения можно "
                         "сохранить под другим именем командой «Сохранить как...»."));
    EXPECT_EQ(site->Server().Read(S("Contents/Shop.svr")), seenByB);
    EXPECT_FALSE(site->CatalogPaths(ShopFile).contains(Folder));

    // Marked read-only where the user looks; only a copy can be saved.
    const QStringList marks = VisibleTexts(pane).filter(S("Только для чтения"));
    ASSERT_EQ(marks.size(), 1) << VisibleTexts(pane).join(u'\n').toStdString();
    EXPECT_TRUE(marks[0].contains(S("в другом сеансе пользователя admin"))) << marks[0].toStdString();
    EXPECT_FALSE(IsEnabled(admin.Window(), S("Редактор содержания/Сохранить")));
    EXPECT_TRUE(IsEnabled(admin.Window(), S("Редактор содержания/Сохранить как...")));

    // B saves what B saw: that is what the server keeps.
    EXPECT_TRUE(PutCatalog(other, S("SHOP.SVR"), seenByB));
    EXPECT_EQ(site->CatalogPaths(ShopFile), pathsSeenByB);

    // A keeps his folder as a copy.
    InModal(
        [](QWidget* name) {
            TypeInto(name, S("Имя файла:"), CopyName);
            Press(name, S("OK"));
        },
        [&] { Trigger(admin.Window(), S("Редактор содержания/Сохранить как...")); });
    EXPECT_TRUE(site->CatalogPaths(CopyName + S(".svr")).contains(Folder))
        << site->CatalogPaths(CopyName + S(".svr")).join(u'\n').toStdString();
    EXPECT_TRUE(VisibleTexts(pane).filter(S("Только для чтения")).isEmpty());
    EXPECT_TRUE(IsEnabled(admin.Window(), S("Редактор содержания/Сохранить")));
    EXPECT_EQ(site->CatalogPaths(ShopFile), pathsSeenByB);
}

INSTANTIATE_TEST_SUITE_P(, CatalogTakeoverJourney, ::testing::Values(TSqlEngine::SQLite), ShopEngineName);

} // namespace
