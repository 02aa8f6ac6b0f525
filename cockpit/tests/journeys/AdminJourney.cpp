// The site administrator's road through the administration programs on the demo site: a seller
// account made in AdminTool, the running server told to re-read its stores from SrvMonitor (the
// server keeps its own copy of them, so nothing AdminTool writes counts before that), and the new
// seller at work in the console. The programs run in this process as their main()s start them;
// each blocks in its own event loop until the user leaves it, so its windows are driven from a
// step armed before it starts.

#include "support/AdminPrograms.h"
#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <AdminStartup.h>
#include <MonitorSettings.h>
#include <MonitorStartup.h>
#include <ServerService.h>
#include <fmUserMgr.h>

#include <corelib/ConsoleSettings.h>
#include <corelib/QzTreeProfiles.h>
#include <coreui/QzUserManagerLoginDialog.h>
#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

const QString Enterprise = u"Демо-магазин"_s;
const QString Role = u"Продавцы"_s;

int WorkInAdminTool(const std::function<void(QWidget*)>& work) {
    return RunAsAdministrator(AdminToolTitle, work, [] { return RunAdminTool(ShowLoginDialog); });
}

// Every text the user reads now: the visible windows' texts and their status bars' messages,
// which are painted rather than shown by a label.
QStringList ScreenTexts() {
    QStringList texts;
    for (QWidget* window : VisibleWindows()) {
        texts << VisibleTexts(window);
        if (auto* main = qobject_cast<QMainWindow*>(window); main && main->findChild<QStatusBar*>())
            texts << main->statusBar()->currentMessage();
    }
    return texts;
}

// The texts among `texts` that hold a word in Latin letters other than the product's name: a
// Russian user's program has none of its own.
QStringList LatinTexts(const QStringList& texts) {
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    QStringList latin;
    for (const QString& text : texts)
        for (auto it = word.globalMatch(text); it.hasNext();)
            if (it.next().captured() != u"VORNA") {
                latin << text;
                break;
            }
    return latin;
}

// The columns of a tree view that cut what they show: their caption (with the header's margins),
// or a text of a row in view, wider than the column.
QStringList ClippedColumns(QAbstractItemView* view) {
    QStringList clipped;
    auto* tree = qobject_cast<QTreeView*>(view);
    if (!tree) return clipped;
    QHeaderView* header = tree->header();
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const int width = header->sectionSize(column);
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        if (!header->isHidden() && header->fontMetrics().horizontalAdvance(caption) + margins > width)
            clipped << QStringLiteral("«%1»: подпись шире столбца").arg(caption);
        if (view->sizeHintForColumn(column) > width)
            clipped << QStringLiteral("«%1»: значения шире столбца").arg(caption);
    }
    return clipped;
}

// Texts for a failure's message, one a line.
std::string Lines(const QStringList& texts) {
    return texts.join(u'\n').toStdString();
}

// The view of `window` whose tree shows the child `child` under its top-level row `parent`.
QAbstractItemView* TreeShowing(QWidget* window, const QString& parent, const QString& child) {
    for (QAbstractItemView* view : VisibleViews(window)) {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex top = model->index(row, 0);
            if (Plain(top.data().toString()) != parent) continue;
            for (int inner = 0; inner < model->rowCount(top); ++inner)
                if (Plain(model->index(inner, 0, top).data().toString()) == child) return view;
        }
    }
    Fail(QStringLiteral("Нет дерева с «%1/%2»").arg(parent, child), window);
}

} // namespace

TEST(AdminJourney, NewSellerLogsInOnceTheServerReloadsItsStores) {
    const QString name = u"petrova"_s;
    const QString password = u"Весна-2027"_s;
    const QString note = u"Петрова Анна Викторовна, продавец"_s;
    TJourneySite site;
    InstallServerService(site);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    const int adminTool = WorkInAdminTool([&](QWidget* main) {
        InModal(
            [&](QWidget* dialog) {
                TypeInto(dialog, u"Имя"_s, name);
                TypeInto(dialog, u"Пароль"_s, password);
                TypeInto(dialog, u"Подтверждение пароля"_s, password);
                TypeInto(dialog, u"Примечание"_s, note);
                Press(dialog, u"OK"_s);
            },
            [&] { Trigger(main, u"Правка/Создать учетную запись..."_s); });
        QAbstractItemView* users = FindGridWithColumns(main, {u"Учетная запись"_s, u"Примечание"_s});
        const int row = RowWhere(users, u"Учетная запись"_s, name);
        ASSERT_GE(row, 0) << Lines(RowTexts(users));
        EXPECT_EQ(CellText(users, row, u"Примечание"_s).toStdString(), note.toStdString());

        OpenTab(main, u"Профили"_s);
        QAbstractItemView* profiles = TreeShowing(main, Enterprise, Role);
        Click(profiles, FindItem(profiles, {Enterprise, Role}));
        QStringList clipped = ClippedColumns(profiles) +
                              ClippedColumns(FindGridWithColumns(main, {u"Приложение"_s, u"Имя файла"_s}));
        // The role's own page "Пользователи", beside the tree (the window's first page is named so too).
        OpenTab(profiles->parentWidget(), u"Пользователи"_s);
        QAbstractItemView* members = FindGridWithColumns(main, {u"Учетная запись"_s});
        clipped << ClippedColumns(members);
        SelectRow(members, u"Учетная запись"_s, name);
        Trigger(main, QStringLiteral("Правка/Включить пользователя %1 в %2").arg(name, Role));
        // The tree shows the members under their role.
        FindItem(profiles, {Enterprise, Role, name});

        // Russian captions and names, the built-in enterprise's included; nothing cut short.
        QStringList shown = ColumnCaptions(profiles) + ColumnCaptions(members);
        for (int i = 0; i < RowCount(profiles); ++i)
            shown << profiles->model()->index(i, 0).data().toString();
        EXPECT_EQ(Lines(LatinTexts(shown)), "");
        EXPECT_EQ(Lines(clipped), "");

        // The role, with its new member, kept in a file of the administrator's.
        const QString profileFile = site.Path(u"Продавцы.prf"_s);
        WhenModal([&](QWidget* prompt) { AnswerFileDialog(prompt, profileFile); });
        ChooseInItemMenu(profiles, FindItem(profiles, {Enterprise, Role}), u"Записать профиль в файл..."_s);
        TQzProfilesTree kept;
        kept.LoadFromFile(profileFile);
        const TQzProfileNode* keptEnterprise = dynamic_cast<TQzProfileNode*>(kept.GetFirst());
        ASSERT_TRUE(keptEnterprise && keptEnterprise->GetFirstChild());
        EXPECT_EQ(keptEnterprise->GetText(), Enterprise);
        EXPECT_EQ(keptEnterprise->GetFirstChild()->GetText(), Role);
        QStringList keptMembers;
        for (auto* member = keptEnterprise->GetFirstChild()->GetFirstChild(); member; member = member->GetNextSibling())
            keptMembers << member->GetText();
        EXPECT_TRUE(keptMembers.contains(name)) << Lines(keptMembers);

        // The store check on the demo's stores finds nothing to remove, and says so.
        InModal(
            [&](QWidget* check) {
                Press(check, u"Старт"_s);
                EXPECT_TRUE(VisibleTexts(check).contains(u"Ошибок не найдено: все записи на месте."_s))
                    << Lines(VisibleTexts(check));
                Press(check, u"OK"_s);
            },
            [&] { Trigger(main, u"Сервис/Проверка базы данных..."_s); });

        // The stores are written at each change; the user saves all the same, out of habit.
        PressKeys(main, QKeySequence::Save);
        const QString warning = AnswerBox(u"OK"_s, [&] { Trigger(main, u"Файл/Выход"_s); });
        EXPECT_TRUE(warning.contains(u"Обновите конфигурацию сервера"_s)) << warning.toStdString();
    });
    EXPECT_EQ(adminTool, ecNormal);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // The server goes on with its own copy of the stores: the new account is not yet known to it.
    EXPECT_THROW(TFormSvcClient(site.Server(), name, password, TFormSvcClient::TOwnLine{}),
                 std::runtime_error);

    // As SrvMonitor's main starts it, without the answers it gives boxes where no screen shows
    // them: here the journey is the screen.
    TSystemdServerService service(DeskClientSettings().GetInstallRoot());
    const int monitor = RunAsAdministrator(
        MonitorTitle,
        [&](QWidget* main) {
            EXPECT_EQ(Lines(LatinTexts(VisibleTexts(main))), "");
            const QStringList before = ScreenTexts();
            Trigger(main, u"Действия/Обновить конфигурацию"_s);
            // The status bar says that the server reloaded.
            QStringList told;
            for (const QString& text : ScreenTexts())
                if (!before.contains(text)) told << text;
            EXPECT_TRUE(Lines(told).find("Конфигурация сервера обновлена") != std::string::npos) << Lines(told);
            Trigger(main, u"Действия/Выход"_s);
        },
        [&] { return RunSrvMonitor(ShowLoginDialog, service); });
    EXPECT_EQ(monitor, mcNormal);
    ASSERT_FALSE(::testing::Test::HasFailure());

    TJourneyConsole console(site, name, password);
    const QStringList status = ConsoleStatus(console.Window());
    EXPECT_TRUE(status.contains(name)) << Lines(status);
    EXPECT_TRUE(status.contains(QStringLiteral("%1 (%2)").arg(Role, Enterprise))) << Lines(status);
    QWidget* goods = console.Open(u"Магазин/Справочники/Товары"_s);
    QAbstractItemView* grid = FindGridWithColumns(goods, {u"Наименование"_s, u"Цена"_s});
    EXPECT_GE(RowWhere(grid, u"Наименование"_s, u"Ручка шариковая синяя"_s), 0) << Lines(RowTexts(grid));
}

// The counters AdminTool edits are the server's own: a value stepped there is the one the server
// steps from for the next order.
using AdminCountersJourney = TSiteJourney;

TEST_P(AdminCountersJourney, CounterSteppedInAdminToolIsTheServersNextOrderNumber) {
    QString stepped;
    const int adminTool = WorkInAdminTool([&](QWidget* main) {
        OpenTab(main, u"Генераторы"_s);
        OpenTab(main, u"Счетчики"_s);
        QAbstractItemView* counters = FindGridWithColumns(main, {u"Код"_s, u"Текущее значение"_s});
        EXPECT_EQ(Lines(ClippedColumns(counters)), "");
        // The list is filled as the page opens: a row that is not there now does not come.
        ASSERT_GE(RowWhere(counters, u"Код"_s, u"ORDER"_s), 0) << Lines(ColumnTexts(counters, u"Код"_s));
        SelectRow(counters, u"Код"_s, u"ORDER"_s);
        stepped = AnswerBox(u"OK"_s, [&] { Trigger(main, u"Правка/Получить значение счетчика..."_s); });
        // The page shows the value as the store holds it now.
        EXPECT_EQ(CellText(counters, RowWhere(counters, u"Код"_s, u"ORDER"_s), u"Текущее значение"_s), stepped);
        Trigger(main, u"Файл/Выход"_s);
    });
    EXPECT_EQ(adminTool, ecNormal);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // The demo's first order number is its start value, 1; the number the server gives the next
    // order, as a seller's session asks for it, follows the one stepped in AdminTool.
    EXPECT_EQ(stepped.toStdString(), "1");
    const QRegularExpressionMatch value = QRegularExpression(u"^\\d+$"_s).match(stepped);
    ASSERT_TRUE(value.hasMatch()) << stepped.toStdString();
    TDemoClient seller(site->Server());
    seller.LoginOnOwnLine(u"ivanova"_s, TJourneySite::SellerPassword);
    const Variant number =
        DispatchCall(seller.Session().Server(), u"NextNumerator"_s, {TDispArg(Variant(u"ORDERNO"_s))});
    EXPECT_EQ(number.ToString().toStdString(),
              QStringLiteral("З-%1").arg(value.captured().toLongLong() + 1).toStdString());
}

INSTANTIATE_TEST_SUITE_P(, AdminCountersJourney, ShopEngines(), ShopEngineName);
