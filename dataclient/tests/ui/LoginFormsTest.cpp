// The login forms without a server: what the servers file, the profile tree and the secret store
// make of them, and the change-password form.

#include "dataclient/LoginHistory.h"
#include "dataclient/QzChangePasswordDlg.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/QzLoginProfileDlg.h"
#include "dataclient/SecretStore.h"
#include "support/ModalDriver.h"
#include "support/ServersFixture.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <registry/Registry.h>
#include <testing/TestPorts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>

namespace {

// A secret store in memory, standing in for the desktop's.
struct TMemorySecretStore : ISecretStore {
    std::map<QString, QString> secrets;
    QString UnavailableReason() override { return {}; }
    std::optional<QString> Read(const QString& key) override {
        const auto found = secrets.find(key);
        return found == secrets.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    bool Write(const QString& key, const QString& secret) override { return secrets[key] = secret, true; }
    bool Remove(const QString& key) override { return secrets.erase(key), true; }
};

struct LoginForms : ::testing::Test {
    QTemporaryDir hives;
    QString hive = hives.filePath(Q("user.hive"));
    QByteArray savedHive = qgetenv("VORNA_USER_HIVE");
    TServersFile servers;
    TIntrConnectionBroker& session = *GetBrokerEntry();
    TQzDialogAnswerScope boxes{[](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); }};

    void SetUp() override {
        qputenv("VORNA_USER_HIVE", hive.toUtf8());
        // A description whose server is not there: a login click gets as far as the transport.
        servers.Write({Q("[Нигде]"), Q("ConnectionType=2"), Q("Host=127.0.0.1"), Q("Port=%1").arg(TestPort()),
                       Q("TlsPlain=1")});
    }
    void TearDown() override {
        SetSecretStore(nullptr);
        session.SetIniSection(QString());
        qputenv("VORNA_USER_HIVE", savedHive);
    }

    static void Enter(TfmLoginProfileDialog& form, const QString& name, const QString& password) {
        form.EditUser()->setEditText(name);
        form.EditPassword()->setText(password);
        form.ButtonsPanel()->ButtonControl(TfmLoginProfileDialog::btnEnter)->click();
    }
    static bool EnterEnabled(const TfmLoginProfileDialog& form) {
        return form.ButtonsPanel()->ButtonControl(TfmLoginProfileDialog::btnEnter)->isEnabled();
    }
};

// Without a description every login control is disabled and says why; Отмена still ends the form.
TEST_F(LoginForms, AServersFileWithoutDescriptionsLeavesOnlyCancel) {
    servers.Write({Q("; no server yet")});
    TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
    form.PrepareLogin(true, QString());
    form.EditUser()->setEditText(Q("ivanova"));
    for (QWidget* control : std::initializer_list<QWidget*>{form.EditServer(), form.EditUser(),
                                                            form.EditPassword(), form.CheckBoxSavePassword()})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_FALSE(EnterEnabled(form));
    EXPECT_EQ(form.LabelReason()->text(), SCheckServersFile);
    WhenModal([](QWidget* window) {
        static_cast<TfmLoginProfileDialog*>(window)
            ->ButtonsPanel()
            ->ButtonControl(TfmLoginProfileDialog::btnCancel)
            ->click();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

// Without a secret store on the desktop (no session bus here) the option cannot be ticked and
// its tooltip says why; a record that asked for it does not tick it.
TEST_F(LoginForms, WithoutASecretStoreThePasswordCannotBeRemembered) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    TLoginHistory record{Q("ivanova"), {Q("ivanova")}, true};
    record.Write();
    TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
    form.PrepareLogin(true, QString());
    EXPECT_FALSE(form.CheckBoxSavePassword()->isEnabled());
    EXPECT_FALSE(form.CheckBoxSavePassword()->isChecked());
    EXPECT_EQ(form.CheckBoxSavePassword()->toolTip(), SNoSecretStore);
    EXPECT_EQ(form.EditUser()->currentText(), Q("ivanova"));
}

// The desktop's store is a module of its own, opened when a dialog first asks for the store.
TEST_F(LoginForms, TheDesktopsSecretStoreComesFromItsModule) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    EXPECT_EQ(SecretStore().UnavailableReason(), SNoSecretStore);
    QFile maps(Q("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("/libvorna_secretstore.so"));
}

// A remembered password goes to the secret store, never to the registry, and only the last
// user's stays: the next dialog fills it in for that user (Enter then logs in), not for another.
TEST_F(LoginForms, OnlyTheLastUsersPasswordIsRememberedAndOnlyInTheSecretStore) {
    auto store = std::make_shared<TMemorySecretStore>();
    SetSecretStore(store);
    const QString first = Q("пароль-первого"), second = Q("пароль-второго");
    {
        TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
        form.PrepareLogin(true, QString());
        form.CheckBoxSavePassword()->setChecked(true);
        Enter(form, Q("Первый"), first);
    }
    EXPECT_EQ(store->secrets, (std::map<QString, QString>{{RememberedPasswordKey(Q("первый")), first}}));
    {
        TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
        form.PrepareLogin(true, QString());
        form.show();
        EXPECT_EQ(form.EditUser()->currentText(), Q("Первый"));
        EXPECT_EQ(form.EditPassword()->text(), first);
        EXPECT_EQ(form.focusWidget(), form.ButtonsPanel()->ButtonControl(TfmLoginProfileDialog::btnEnter));
        Enter(form, Q("второй"), second);
    }
    EXPECT_EQ(store->secrets, (std::map<QString, QString>{{RememberedPasswordKey(Q("второй")), second}}));
    {
        TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
        form.PrepareLogin(true, QString());
        form.EditUser()->setEditText(Q("ПЕРВЫЙ"));
        EXPECT_TRUE(form.EditPassword()->text().isEmpty());
        form.EditUser()->setEditText(Q("второй"));
        EXPECT_EQ(form.EditPassword()->text(), second);
        // Unticked, the next click forgets it.
        form.CheckBoxSavePassword()->setChecked(false);
        Enter(form, Q("второй"), second);
    }
    EXPECT_TRUE(store->secrets.empty());
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(Q("второй")));
    EXPECT_FALSE(text.contains(first) || text.contains(second));
    // Each click reached for the server that is not there and said so.
    EXPECT_EQ(boxes.Requests().size(), 3u);
}

// The profile tree the server sends, as the tree view offers it.
TEST_F(LoginForms, TheProfilePageOffersWhatCanBeChosen) {
    const TGUID shop = TGUID::Parse("{11111111-0000-0000-0000-000000000001}");
    const TGUID store = TGUID::Parse("{11111111-0000-0000-0000-000000000002}");
    const TGUID sellers = TGUID::Parse("{22222222-0000-0000-0000-000000000001}");
    const TGUID cashiers = TGUID::Parse("{22222222-0000-0000-0000-000000000002}");
    const TGUID keepers = TGUID::Parse("{22222222-0000-0000-0000-000000000003}");
    const struct {
        const char* name;
        bool twoEnterprises;
        bool twoRoles;
        bool restore;
        int topItems;
        bool autoPick;
        const char* firstItem;
    } cases[] = {
        {"one enterprise, one role", false, false, false, 0, true, ""},
        {"one enterprise, two roles: a flat list of roles", false, true, false, 2, false, "Продавцы"},
        {"two enterprises: a tree", true, false, false, 2, false, "Магазин"},
        {"the previous profile is restored", true, true, true, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfmLoginProfileDialog form(session, TLoginDialogMode::Login);
        form.PrepareLogin(!c.restore, QString());
        TQzProfilesTree& profiles = form.Profiles();
        TQzProfileNode* enterprise = profiles.AddChild(nullptr, shop, Q("Магазин"), Q("Розница"), 0);
        profiles.AddChild(enterprise, sellers, Q("Продавцы"), Q("Продажи"), 0);
        if (c.twoRoles) profiles.AddChild(enterprise, cashiers, Q("Кассиры"), Q("Касса"), 0);
        if (c.twoEnterprises)
            profiles.AddChild(profiles.AddChild(nullptr, store, Q("Склад"), {}, 0), keepers, Q("Кладовщики"),
                              {}, 0);
        if (c.restore) {
            // The session's previous profile: the cashiers of the shop.
            TParams& info = const_cast<TParams&>(session.GetSessionInfo());
            info.Clear();
            info.CreateParam(TFieldType::ftString, Q("RoleID"), TParamType::ptInput)
                ->SetAsString(GUIDToString(cashiers));
            info.CreateParam(TFieldType::ftString, Q("EnterpriseID"), TParamType::ptInput)
                ->SetAsString(GUIDToString(shop));
            form.PrepareLogin(false, Q("Нигде"));
            info.Clear();
            EXPECT_FALSE(form.EditServer()->isEnabled());
        }
        form.RefreshTreeView();
        EXPECT_EQ(form.TreeViewProfile()->topLevelItemCount(), c.topItems);
        EXPECT_EQ(form.AutoPick(), c.autoPick);
        if (c.autoPick) {
            ASSERT_NE(form.SelectedRole(), nullptr);
            EXPECT_EQ(form.SelectedRole()->GUID(), c.restore ? cashiers : sellers);
            EXPECT_EQ(form.SelectedEnterprise()->GUID(), shop);
            continue;
        }
        QTreeWidgetItem* first = form.TreeViewProfile()->currentItem();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(0), Q(c.firstItem));
        form.TreeViewProfileChange();
        EXPECT_EQ(form.SelectedEnterprise()->GUID(), shop);
        // An enterprise alone is no profile; a role under it is.
        EXPECT_EQ(form.SelectedRole() != nullptr, !c.twoEnterprises);
        if (c.twoEnterprises) {
            form.TreeViewProfile()->setCurrentItem(first->child(0));
            EXPECT_EQ(form.SelectedRole()->GUID(), sellers);
            EXPECT_EQ(form.TreeViewProfile()->toolTip(), Q("Продажи"));
        }
    }
}

// OK is enabled exactly while the new password equals its confirmation, letter case counting.
TEST(ChangePasswordForm, OkOnlyWhileTheNewPasswordIsConfirmed) {
    const struct {
        const char* newPassword;
        const char* confirm;
        bool ok;
    } cases[] = {
        {"", "", true}, {"Пароль", "Пароль", true}, {"Пароль", "пароль", false}, {"Пароль", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPassword + std::string("/") + c.confirm);
        TfmChangePassord form;
        form.edNewPassword()->setText(Q(c.newPassword));
        form.edConfirm()->setText(Q(c.confirm));
        EXPECT_EQ(form.DlgButtons()->ButtonControl(0)->isEnabled(), c.ok);
    }
    QString oldPassword = Q("x"), newPassword = Q("y");
    WhenModal([](QWidget* window) {
        static_cast<TfmChangePassord*>(window)->DlgButtons()->ButtonControl(1)->click();
    });
    EXPECT_FALSE(ExecuteChangePasswordDialog(nullptr, oldPassword, newPassword));
    EXPECT_EQ(newPassword, Q("y"));
}

} // namespace
