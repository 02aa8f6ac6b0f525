// Logging in to the console at its start, as a user who gets it wrong first: a wrong password and
// an unknown name are refused on the first page of the dialog with one and the same text, and the
// right password typed in the same dialog then logs the seller in. A user whom the administrator
// put in no role is told so on the first page, and the console stays offline.

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <Cockpit.h>

#include <dataset/Params.h>
#include <rpc/Dispatch.h>
#include <srvcore/SecurityDefs.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QApplication>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

const QString Seller = u"ivanova"_s;
const QString ProfilePage = u"Выберите профиль"_s;
const QString NoRoleText = u"Пользователь не входит ни в один профиль; обратитесь к администратору"_s;

std::string Lines(const QStringList& texts) {
    return texts.join(u'\n').toStdString();
}

// An account the administrator made without putting it in any role.
void AddUserWithoutRole(TJourneySite& site, const QString& name, const QString& password) {
    TParams params;
    params.CreateParam(TFieldType::ftString, u"Password"_s, TParamType::ptInput)->SetAsString(password);
    params.CreateParam(TFieldType::ftInteger, u"Weight"_s, TParamType::ptInput)->SetAsInteger(1);
    params.CreateParam(TFieldType::ftInteger, u"DayFlags"_s, TParamType::ptInput)
        ->SetAsInteger(0x7F); // every day
    TDemoClient admin(site.Server());
    admin.LoginOnOwnLine(u"admin"_s, TJourneySite::AdminPassword, false);
    std::vector<TDispArg> args{TDispArg(Variant(int(TSecurityType::stUser))),
                               TDispArg(Variant(u"{5E5E5E5E-0000-4000-8000-0000000000A1}"_s)),
                               TDispArg(Variant(name)), TDispArg::ByRef(PackCallParams(params))};
    ASSERT_TRUE(DispatchCall(admin.Session().Server(), u"EditSecurityObject"_s, args).ToBool());
}

using LoginJourney = TSiteJourney;

TEST_P(LoginJourney, AWrongPasswordIsRefusedOnTheFirstPageAndTheRightOneThenLogsIn) {
    QStringList told;
    QStringList profilePages;
    TJourneyConsole console(*site, [&](QWidget* login) {
        const auto refused = [&](const QString& user, const QString& password) {
            TypeInto(login, u"Имя"_s, user);
            TypeInto(login, u"Пароль"_s, password);
            told << AnswerBox(u"OK"_s, [&] { Press(login, u"Вход"_s); });
            profilePages << VisibleTexts(login).filter(ProfilePage);
        };
        refused(Seller, u"не тот пароль"_s);
        refused(u"nikto"_s, u"не тот пароль"_s);
        // Still the first page, the same dialog: the right password now.
        TypeInto(login, u"Имя"_s, Seller);
        TypeInto(login, u"Пароль"_s, TJourneySite::SellerPassword);
        Press(login, u"Вход"_s);
    });
    ASSERT_EQ(told.size(), 2);
    EXPECT_FALSE(told[0].isEmpty());
    EXPECT_EQ(told[0], told[1]) << "a wrong password and an unknown name are told alike";
    EXPECT_EQ(Lines(profilePages), "");

    ASSERT_TRUE(WaitUntil([&] { return console.Cockpit().IsConnected(); }))
        << Lines(ConsoleStatus(console.Window()));
    Settle();
    const QStringList status = ConsoleStatus(console.Window());
    EXPECT_TRUE(status.contains(Seller)) << Lines(status);
    EXPECT_EQ(Lines(VisibleTexts(console.Window()).filter(u"Автономная работа"_s)), "");
    EXPECT_TRUE(OnlineUsers(*site).contains(Seller)) << Lines(OnlineUsers(*site));
}

TEST_P(LoginJourney, AUserInNoRoleIsToldSoOnTheFirstPage) {
    const QString name = u"sidorov"_s;
    const QString password = u"Склад-2027"_s;
    AddUserWithoutRole(*site, name, password);
    ASSERT_FALSE(HasFatalFailure());

    QString told;
    QStringList profilePage;
    bool passwordShown = false;
    TJourneyConsole console(*site, [&](QWidget* login) {
        TypeInto(login, u"Имя"_s, name);
        TypeInto(login, u"Пароль"_s, password);
        told = AnswerBox(u"OK"_s, [&] { Press(login, u"Вход"_s); });
        profilePage = VisibleTexts(login).filter(ProfilePage);
        passwordShown = FindField(login, u"Пароль"_s)->isVisible();
        Press(login, u"Отмена"_s);
    });
    EXPECT_EQ(told.toStdString(), NoRoleText.toStdString());
    EXPECT_EQ(Lines(profilePage), "");
    EXPECT_TRUE(passwordShown);
    Settle();
    EXPECT_FALSE(console.Cockpit().IsConnected());
    EXPECT_FALSE(OnlineUsers(*site).contains(name)) << Lines(OnlineUsers(*site));
}

INSTANTIATE_TEST_SUITE_P(, LoginJourney, ShopEngines(), ShopEngineName);

} // namespace
