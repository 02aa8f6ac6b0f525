// The login dialogs against the real ServerHost on a demo site of the test's own, driven as a
// user drives them: the history of names, the profile taken when it is the only one, a lost
// session that stays offline when the dialog is closed, the server's lock-out after repeated
// wrong passwords, and a password change that the next login needs. Message boxes are answered
// (and recorded) by the dialog class of the tests; the login history goes to a registry hive of
// each test's own.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginHistory.h"
#include "dataclient/QzChangePasswordDlg.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/QzLoginProfileDlg.h"
#include "dataclient/SecretStore.h"
#include "support/ModalDriver.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <registry/Registry.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString UserName = Q("ivanova");
const QString UserPassword = Q("продавец-1");
const QString AdminPassword = Q("admin-1");
const QString ShopProfile = Q("Продавцы (Демо-магазин)");
// What the server answers once a name had too many wrong passwords.
const QString LockedOut = Q("Слишком много неудачных попыток входа");

// Answers every message box with Enter and keeps what they said.
struct TRecordedBoxes {
    TQzDialogAnswerScope scope{[](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); }};
    QStringList Texts() const {
        QStringList texts;
        for (const TQzDialogRequest& request : scope.Requests())
            texts << request.Text;
        return texts;
    }
};

struct LoginDialogServer : ::testing::Test {
    QTemporaryDir hives;
    QByteArray savedHive = qgetenv("VORNA_USER_HIVE");
    std::unique_ptr<TServerProcess> site;
    TServersFile servers;
    TIntrConnectionBroker& session = *GetBrokerEntry();

    void SetUp() override {
        qputenv("VORNA_USER_HIVE", hives.filePath(Q("user.hive")).toUtf8());
        SetLoginService(std::make_shared<TLoginDialogs>());
        // A sanitized server on a busy machine may take long over a call.
        SocketConnection().SetCallTimeoutMs(300000);
        site = std::make_unique<TServerProcess>();
        site->InstallDemo(AdminPassword, UserPassword);
        const quint16 port = site->StartOnFreePort();
        servers.Write({Q("[Демо]"), Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=%1").arg(port),
                       Q("TlsCaFile=") + site->Path(Q("Bin/ServerHost.crt"))});
        session.SetIniSection(QString());
        session.SetIniSection(Q("Демо"));
    }

    void TearDown() override {
        try {
            DoDisconnect();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "disconnect: " << e.what();
        }
        InitializeAbnormalDisconnectEvent(nullptr, 0);
        SetLoginService(nullptr);
        CloseServerConnections();
        qputenv("VORNA_USER_HIVE", savedHive);
        if (HasFailure() && site) std::cerr << "ServerHost:\n" << site->Output().toStdString();
    }

    // Types the name and password into the login page and presses Вход.
    static void Enter(TfmLoginProfileDialog& form, const QString& name, const QString& password) {
        form.EditUser()->setEditText(name);
        form.EditPassword()->setText(password);
        form.ButtonsPanel()->ButtonControl(TfmLoginProfileDialog::btnEnter)->click();
    }

    // Connects the session through the login dialog, with what `user` does in it.
    Variant ConnectThroughTheDialog(bool profileChanged, std::function<void(TfmLoginProfileDialog&)> user) {
        WhenModal([user = std::move(user)](QWidget* window) {
            auto* form = qobject_cast<TfmLoginProfileDialog*>(window);
            ASSERT_NE(form, nullptr);
            user(*form);
            // A failed step leaves no dialog behind to wait for.
            if (::testing::Test::HasFailure() && form->ModalResult() == mrNone) form->reject();
        });
        return DoConnect(profileChanged, profileChanged ? Q("Демо") : QString(), QString());
    }
};

// Every login click puts its name at the top of the history, wrong password or not; the sixth
// name pushes the oldest out. The next dialog offers the five, the last one typed in the field.
TEST_F(LoginDialogServer, TheHistoryKeepsTheFiveNamesLastTyped) {
    TRecordedBoxes boxes;
    {
        TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
        form.PrepareLogin(true, QString());
        for (const char* name : {"первый", "второй", "третий", "четвёртый", "пятый", "ВТОРОЙ", "шестой"})
            Enter(form, Q(name), Q("не тот"));
        EXPECT_FALSE(form.LoggedIn());
        EXPECT_EQ(form.ModalResult(), mrNone);
    }
    // Each refusal shows the server's own answer.
    ASSERT_EQ(boxes.Texts().size(), 7);
    for (const QString& text : boxes.Texts())
        EXPECT_FALSE(text.isEmpty());

    const TLoginHistory history = TLoginHistory::Read();
    EXPECT_EQ(history.Items,
              (QStringList{Q("шестой"), Q("ВТОРОЙ"), Q("пятый"), Q("четвёртый"), Q("третий")}));
    EXPECT_EQ(history.UserName, Q("шестой"));
    TfmLoginProfileDialog next(session, TLoginDialogMode::Login);
    next.PrepareLogin(true, QString());
    EXPECT_EQ(next.EditUser()->count(), LoginHistoryLength);
    EXPECT_EQ(next.EditUser()->currentText(), Q("шестой"));
    EXPECT_TRUE(next.EditPassword()->text().isEmpty());
}

// A user with one enterprise and one role is logged in with it at the first click: the profile
// page never shows.
TEST_F(LoginDialogServer, TheOnlyProfileIsTakenWithoutAsking) {
    TRecordedBoxes boxes;
    int pageAfterLogin = -1;
    const Variant server = ConnectThroughTheDialog(true, [&](TfmLoginProfileDialog& form) {
        Enter(form, UserName, UserPassword);
        pageAfterLogin = form.Page();
        EXPECT_TRUE(form.AutoPick());
    });
    EXPECT_FALSE(server.IsEmptyOrNull());
    EXPECT_EQ(pageAfterLogin, TfmLoginProfileDialog::pgLogin);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(IsGlobalAppServerConnected());
    EXPECT_EQ(GetActiveProfileString(), ShopProfile);
    EXPECT_EQ(vSaveUserName, UserName);
}

// The server dies under the session and comes back. The dialog of the next connect restores the
// previous profile (the description cannot be changed); closing it leaves the session offline:
// nobody is logged in again without typing the password.
TEST_F(LoginDialogServer, ALostSessionStaysOfflineWhenTheDialogIsClosed) {
    SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
    ASSERT_FALSE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull());
    SetLoginService(std::make_shared<TLoginDialogs>());
    int lost = 0;
    InitializeAbnormalDisconnectEvent([&lost](TObject*) { ++lost; }, 0);
    ASSERT_EQ(site->Stop(SIGKILL), -1);
    session.KeepAliveTick();
    ASSERT_EQ(lost, 1);
    ASSERT_FALSE(IsGlobalAppServerConnected());
    ASSERT_TRUE(site->Start()) << site->Ended().err.toStdString();

    TRecordedBoxes boxes;
    bool serverFixed = false;
    const Variant server = ConnectThroughTheDialog(false, [&](TfmLoginProfileDialog& form) {
        serverFixed = !form.EditServer()->isEnabled();
        form.reject();
    });
    EXPECT_TRUE(serverFixed);
    EXPECT_TRUE(server.IsEmptyOrNull());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'\n').toStdString();
    EXPECT_FALSE(IsGlobalAppServerConnected());
    EXPECT_FALSE(session.GetDispatchConnection().Connected());

    // The password typed again restores the previous profile without the second page.
    ASSERT_FALSE(ConnectThroughTheDialog(false, [&](TfmLoginProfileDialog& form) {
                     Enter(form, UserName, UserPassword);
                 }).IsEmptyOrNull());
    EXPECT_EQ(GetActiveUserName(), UserName);
    EXPECT_EQ(GetActiveProfileString(), ShopProfile);
}

// The server counts the wrong passwords of a name and then refuses it for a while, the right
// password too: the dialog shows each of its answers and stays open, so the user can give up.
TEST_F(LoginDialogServer, RepeatedWrongPasswordsMeetTheServersLockOut) {
    TRecordedBoxes boxes;
    TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
    form.PrepareLogin(true, QString());
    // The server's default limit is five wrong passwords in a row.
    for (int i = 0; i < 5; ++i)
        Enter(form, UserName, Q("не тот %1").arg(i));
    ASSERT_EQ(boxes.Texts().size(), 5);
    for (const QString& text : boxes.Texts())
        EXPECT_FALSE(text.contains(LockedOut)) << text.toStdString();

    Enter(form, UserName, UserPassword);
    ASSERT_EQ(boxes.Texts().size(), 6);
    EXPECT_TRUE(boxes.Texts().last().contains(LockedOut)) << boxes.Texts().last().toStdString();
    EXPECT_FALSE(form.LoggedIn());
    EXPECT_EQ(form.ModalResult(), mrNone);
    EXPECT_TRUE(form.EditPassword()->isEnabled());
    EXPECT_TRUE(form.ButtonsPanel()->ButtonControl(TfmLoginProfileDialog::btnCancel)->isEnabled());
}

// The user changes the password through its form; the old one no longer opens the session, the
// new one does.
TEST_F(LoginDialogServer, AChangedPasswordIsTheOneTheNextLoginNeeds) {
    const QString newPassword = Q("Продавец-2");
    TRecordedBoxes boxes;
    ASSERT_FALSE(ConnectThroughTheDialog(true, [&](TfmLoginProfileDialog& form) {
                     Enter(form, UserName, UserPassword);
                 }).IsEmptyOrNull());
    WhenModal([&](QWidget* window) {
        auto* form = qobject_cast<TfmChangePassord*>(window);
        ASSERT_NE(form, nullptr);
        form->edOldPassword()->setText(UserPassword);
        form->edNewPassword()->setText(newPassword);
        form->edConfirm()->setText(newPassword);
        form->DlgButtons()->ButtonControl(0)->click();
    });
    EXPECT_TRUE(session.ChangePassword());
    DoDisconnect();

    bool oldRefused = false;
    ASSERT_FALSE(ConnectThroughTheDialog(true, [&](TfmLoginProfileDialog& form) {
                     Enter(form, UserName, UserPassword);
                     oldRefused = !form.LoggedIn() && boxes.Texts().size() == 1;
                     Enter(form, UserName, newPassword);
                 }).IsEmptyOrNull());
    EXPECT_TRUE(oldRefused) << boxes.Texts().join(u'\n').toStdString();
    EXPECT_EQ(GetActiveProfileString(), ShopProfile);
}

// Confirming an action asks another user's name and password; the server checks them and then
// decides. Offline nothing is asked and nothing confirmed.
TEST_F(LoginDialogServer, AnActionIsConfirmedOnlyByTheServer) {
    EXPECT_EQ(ShowConfirmActionDialog(nullptr, session, 1, Q("DELETE")), mrCancel);
    SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
    ASSERT_FALSE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull());
    SetLoginService(std::make_shared<TLoginDialogs>());

    TRecordedBoxes boxes;
    QString caption;
    bool serverFixed = false;
    WhenModal([&](QWidget* window) {
        auto* form = qobject_cast<TfmLoginProfileDialog*>(window);
        ASSERT_NE(form, nullptr);
        caption = form->Caption();
        serverFixed = !form->EditServer()->isEnabled();
        Enter(*form, UserName, Q("не тот"));
        // The refusal was shown; the right password checks, and the server declines the action.
        Enter(*form, UserName, UserPassword);
    });
    EXPECT_FALSE(session.ConfirmAction(1, Q("DELETE")));
    EXPECT_EQ(caption, SConfirmDialogCaption);
    EXPECT_TRUE(serverFixed);
    EXPECT_EQ(boxes.Texts().size(), 1);
}

} // namespace
