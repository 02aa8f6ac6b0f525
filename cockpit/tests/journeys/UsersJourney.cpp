// The administrator makes an account in the console's users window ("Сервер Приложений" →
// "Пользователи") and meets every way the window keeps it from being lost: the dialog questions
// a new account without a password, the window shows what is not on the server yet, closing it
// asks, a server that stops meanwhile loses nothing (the next connect offers to save), and
// closing the console asks too. The account logs in after the server restarts.

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"

#include <Cockpit.h>

#include <dataclient/QzClientDataSet.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>
#include <srvcore/SecurityDefs.h>
#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QToolBar>
#include <gtest/gtest.h>
#include <iostream>
#include <stdexcept>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

const QString Name = u"sidorov"_s;
const QString Password = u"Осень-2027"_s;
const QString Note = u"Сидоров Петр, кладовщик"_s;
const QString SaveQuestion = u"Сохранить произведенные изменения?"_s;

// Whether the server lets `user` in with `password`, on a line of its own. No profile is chosen:
// a new account belongs to no role yet.
bool LogsIn(TJourneySite& site, const QString& user, const QString& password) {
    try {
        TDemoClient client(site.Server());
        client.LoginOnOwnLine(user, password, false);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The note the server keeps with the account `user`, read by the administrator; "<нет>" when it
// has no such account.
QString NoteOnServer(TJourneySite& site, const QString& user) {
    TDemoClient admin(site.Server());
    admin.LoginOnOwnLine(u"admin"_s, TJourneySite::AdminPassword, false);
    TQzClientDataSet users;
    users.SetData(DispatchCall(admin.Session().Server(), u"GetSecurityData"_s,
                               {TDispArg(Variant(int(TSecurityType::stUser))), TDispArg(Variant(0))}));
    for (users.First(); !users.Eof(); users.Next())
        if (users.FieldByName(u"Name"_s)->AsString() == user) return users.FieldByName(u"Hint"_s)->AsString();
    return u"<нет>"_s;
}

// The server stopped (and started again with `restart`); the console's warning that the
// connection broke, answered.
void StopServer(TJourneySite& site, TJourneyConsole& console, bool restart) {
    const QString warning = AnswerBox(u"OK"_s, [&] {
        ASSERT_EQ(site.Server().Stop(), 0);
        WaitUntil([&] { return !console.Cockpit().IsConnected(); });
    });
    EXPECT_TRUE(warning.contains(u"Соединение с Сервером было разорвано"_s)) << warning.toStdString();
    if (restart) ASSERT_TRUE(site.Server().Start()) << site.Server().Ended().err.toStdString();
}

std::string Lines(const QStringList& texts) {
    return texts.join(u'\n').toStdString();
}

class UsersJourney : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    TJourneySite site;
};

TEST_F(UsersJourney, AnAccountMadeInTheUsersWindowIsNeverLostAndLogsInAfterARestart) {
    TJourneyConsole console(site, u"admin"_s);
    PickInCombo(console.Window(), u"Раздел"_s, u"Сервер Приложений"_s);
    QWidget* users = console.Open(u"Демо/Пользователи"_s);
    QAbstractItemView* grid = FindGridWithColumns(users, {u"Имя"_s, u"Примечание"_s});
    EXPECT_FALSE(IsEnabled(users, u"Сохранить изменения"_s)) << "нечего сохранять";
    // The caption names the server; at its opening size the window's bar shows every command,
    // none behind the bar's extension button.
    EXPECT_EQ(TitleOf(users), u"Пользователи (Демо)"_s);
    for (QToolBar* bar : users->findChildren<QToolBar*>())
        for (QAction* command : bar->actions())
            if (!command->isSeparator())
                EXPECT_TRUE(bar->widgetForAction(command)->isVisible()) << command->text().toStdString();

    // A new account: OK without a password is questioned, with the reason; the user goes back
    // and gives one.
    QString question;
    InModal(
        [&](QWidget* dialog) {
            TypeInto(dialog, u"Имя"_s, Name);
            TypeInto(dialog, u"Примечание"_s, Note);
            question = AnswerBox(u"Нет"_s, [&] { Press(dialog, u"OK"_s); });
            ASSERT_TRUE(dialog->isVisible()) << "окно учетной записи закрылось";
            TypeInto(dialog, u"Пароль"_s, Password);
            TypeInto(dialog, u"Подтверждение пароля"_s, Password);
            Press(dialog, u"OK"_s);
        },
        [&] { Trigger(users, u"Новая запись..."_s); });
    EXPECT_TRUE(question.contains(u"не задан пароль"_s)) << question.toStdString();
    EXPECT_TRUE(question.contains(u"пустые пароли не разрешены"_s)) << question.toStdString();

    // Listed, and marked as not on the server: the note names it, the caption and the save
    // command say so; the server does not know the account yet.
    ASSERT_GE(RowWhere(grid, u"Имя"_s, Name), 0) << Lines(RowTexts(grid));
    const QStringList shown = VisibleTexts(users);
    EXPECT_TRUE(shown.filter(u"Не сохранено на сервере"_s).join(u' ').contains(u"новый «sidorov»"_s))
        << Lines(shown);
    EXPECT_EQ(TitleOf(users), u"Пользователи (Демо) (изменения не сохранены)"_s);
    EXPECT_TRUE(IsEnabled(users, u"Сохранить изменения"_s));
    EXPECT_FALSE(LogsIn(site, Name, Password));

    // Closing the window asks; "Отмена" keeps it open with the change.
    const QString onClose = AnswerBox(u"Отмена"_s, [&] { Trigger(console.Window(), u"Окна/Закрыть"_s); });
    EXPECT_EQ(onClose, SaveQuestion);
    ASSERT_TRUE(users->isVisible());
    EXPECT_GE(RowWhere(grid, u"Имя"_s, Name), 0);

    // The server stops before the save: the window keeps the change, and once the console is
    // connected again it offers to save it to the restarted server.
    StopServer(site, console, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(TitleOf(users).contains(u"изменения не сохранены"_s));
    QString offered;
    InModal(
        [&](QWidget* login) {
            TypeInto(login, u"Имя"_s, u"admin"_s);
            TypeInto(login, u"Пароль"_s, TJourneySite::AdminPassword);
            WhenModal([&](QWidget* box) {
                offered = BoxText(box);
                Press(box, u"Да"_s);
            });
            Press(login, u"Вход"_s);
        },
        [&] { Trigger(console.Window(), u"Подключение к серверу..."_s); });
    ASSERT_TRUE(WaitUntil([&] { return !offered.isEmpty(); })) << "не предложено сохранить изменения";
    EXPECT_TRUE(offered.contains(u"новый «sidorov»"_s)) << offered.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return TitleOf(users) == u"Пользователи (Демо)"_s; }))
        << TitleOf(users).toStdString();
    EXPECT_FALSE(IsEnabled(users, u"Сохранить изменения"_s));
    EXPECT_TRUE(LogsIn(site, Name, Password));

    // A change of the note, left unsaved; closing the console asks about it after its own
    // question, and saves it.
    SelectRow(grid, u"Имя"_s, Name);
    InModal(
        [&](QWidget* dialog) {
            TypeInto(dialog, u"Примечание"_s, u"Сидоров Петр, старший кладовщик"_s);
            Press(dialog, u"OK"_s);
        },
        [&] { Trigger(users, u"Редактировать запись..."_s); });
    const QStringList asked = console.Exit(u"Да"_s);
    ASSERT_EQ(asked.size(), 2) << Lines(asked);
    EXPECT_EQ(asked[1], SaveQuestion);

    // The server restarted: the account logs in, its note as last saved.
    ASSERT_EQ(site.Server().Stop(), 0);
    ASSERT_TRUE(site.Server().Start()) << site.Server().Ended().err.toStdString();
    EXPECT_TRUE(LogsIn(site, Name, Password));
    EXPECT_FALSE(LogsIn(site, Name, u"не тот"_s));
    EXPECT_EQ(NoteOnServer(site, Name), u"Сидоров Петр, старший кладовщик"_s);
}

} // namespace
