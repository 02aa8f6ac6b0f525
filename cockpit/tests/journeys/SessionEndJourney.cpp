// A seller at work in the console while the administrator ends her session from SrvMonitor: the
// console hears it at once, says why ("Сеанс завершен администратором") once, and works offline
// from then on; the server's log says which administrator ended whose session. Connecting again
// asks her password: the dialog closed with "Отмена" or Escape leaves the console offline and the
// server without her session; her password typed logs her in again. SrvMonitor runs in
// this process as its main() starts it, the console too.

#include "support/AdminPrograms.h"
#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <Cockpit.h>
#include <MonitorSettings.h>
#include <MonitorStartup.h>
#include <ServerService.h>

#include <corelib/ConsoleSettings.h>
#include <coreui/QzUserManagerLoginDialog.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <rpc/Dispatch.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QRegularExpression>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

const QString Seller = u"ivanova"_s;
const QString EndedText = u"Сеанс завершен администратором"_s;

std::string Lines(const QStringList& texts) {
    return texts.join(u'\n').toStdString();
}

// The view of `window` that lists `session` at its top level (SrvMonitor's sessions).
QAbstractItemView* SessionsShowing(QWidget* window, const QString& session) {
    for (QAbstractItemView* view : VisibleViews(window))
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (Plain(view->model()->index(row, 0).data().toString()) == session) return view;
    Fail(QStringLiteral("Нет списка сеансов с «%1»").arg(session), window);
}

// The texts of `texts` that hold a word in Latin letters.
QStringList LatinTexts(const QStringList& texts) {
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    QStringList latin;
    for (const QString& text : texts)
        if (text.contains(word)) latin << text;
    return latin;
}

using SessionEndJourney = TSiteJourney;

TEST_P(SessionEndJourney, TheConsoleOfASessionEndedFromSrvMonitorSaysWhyAndGoesOffline) {
    InstallServerService(*site);
    ASSERT_FALSE(HasFatalFailure());
    TJourneyConsole console(*site, Seller);
    ASSERT_TRUE(console.Cockpit().IsConnected());
    EXPECT_TRUE(ConsoleStatus(console.Window()).contains(Seller)) << Lines(ConsoleStatus(console.Window()));

    // The console's box comes as soon as it hears, SrvMonitor maybe still open: it is answered
    // whenever it shows.
    QString told;
    int boxes = 0;
    WhenShown(
        [] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal && BoxText(modal).contains(u"Сеанс завершен"_s) ? modal : nullptr;
        },
        [&](QWidget* box) {
            told = BoxText(box);
            ++boxes;
            CloseWindow(box);
        });

    TSystemdServerService service(DeskClientSettings().GetInstallRoot());
    const int monitor = RunAsAdministrator(
        MonitorTitle,
        [&](QWidget* main) {
            QAbstractItemView* sessions = SessionsShowing(main, Seller);
            Click(sessions, FindItem(sessions, {Seller}));
            QAbstractItemView* params = FindGridWithColumns(main, {u"Параметр"_s, u"Значение"_s});
            const QStringList captions = ColumnTexts(params, u"Параметр"_s);
            EXPECT_TRUE(captions.contains(u"Номер сеанса"_s)) << Lines(captions);
            EXPECT_EQ(Lines(LatinTexts(captions)), "");
            const QString question =
                AnswerBox(u"Да"_s, [&] { Trigger(main, u"Действия/Отключить пользователя..."_s); });
            EXPECT_TRUE(question.contains(Seller)) << question.toStdString();
            // The list is read afresh: the session is gone from it.
            for (QAbstractItemView* view : VisibleViews(main))
                for (int row = 0; row < view->model()->rowCount(); ++row)
                    EXPECT_NE(Plain(view->model()->index(row, 0).data().toString()), Seller);
            Trigger(main, u"Действия/Выход"_s);
        },
        [&] { return RunSrvMonitor(ShowLoginDialog, service); });
    EXPECT_EQ(monitor, mcNormal);

    ASSERT_TRUE(WaitUntil([&] { return boxes > 0; })) << "the console did not say that its session ended";
    EXPECT_EQ(told.toStdString(), EndedText.toStdString());
    // Offline, and saying why, without a second word.
    EXPECT_TRUE(WaitUntil([&] { return !console.Cockpit().IsConnected(); }));
    const QStringList status = ConsoleStatus(console.Window());
    EXPECT_TRUE(status.contains(u"Автономная работа: "_s + EndedText)) << Lines(status);
    QApplication::processEvents();
    EXPECT_EQ(boxes, 1);

    // The server's log names the administrator, where he worked from, and whose session it was.
    static const QRegularExpression logged(
        u"Администратор admin \\(Консоль сервера, [^)]*\\) отключил сеанс \\d+ пользователя ivanova"_s);
    EXPECT_TRUE(WaitUntil([&] { return site->Output().contains(logged); })) << site->Output().toStdString();

    // Connecting again asks her password; giving up leaves her offline, by the button or the key.
    for (const bool escape : {false, true}) {
        QString name, password;
        InModal(
            [&](QWidget* login) {
                name = FieldText(FindField(login, u"Имя"_s));
                password = FieldText(FindField(login, u"Пароль"_s));
                if (escape)
                    PressKeys(login, QKeySequence(Qt::Key_Escape));
                else
                    Press(login, u"Отмена"_s);
            },
            [&] { Trigger(console.Window(), u"Подключение к серверу..."_s); });
        Settle();
        EXPECT_EQ(name, Seller) << escape;
        EXPECT_EQ(password, u""_s) << escape;
        EXPECT_FALSE(console.Cockpit().IsConnected()) << escape;
        EXPECT_TRUE(ConsoleStatus(console.Window()).filter(u"Автономная работа"_s).size() > 0)
            << Lines(ConsoleStatus(console.Window()));
        EXPECT_FALSE(OnlineUsers(*site).contains(Seller)) << Lines(OnlineUsers(*site));
    }

    // Her password typed, she works again.
    InModal(
        [&](QWidget* login) {
            TypeInto(login, u"Пароль"_s, TJourneySite::SellerPassword);
            Press(login, u"Вход"_s);
        },
        [&] { Trigger(console.Window(), u"Подключение к серверу..."_s); });
    EXPECT_TRUE(WaitUntil([&] { return console.Cockpit().IsConnected(); }));
    EXPECT_TRUE(OnlineUsers(*site).contains(Seller)) << Lines(OnlineUsers(*site));
}

INSTANTIATE_TEST_SUITE_P(, SessionEndJourney, ShopEngines(), ShopEngineName);

} // namespace
