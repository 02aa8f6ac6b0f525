// The account and permissions dialogs on their road through the real ServerHost of a demo site:
// the administrator restricts a table of the sellers' catalog in the permissions dialog and saves
// the role's catalog on the server, and the seller's catalog then carries the restriction; the
// administrator creates a user in the account dialog, who logs in; later the administrator gives
// him a new password there, and the user then logs in with the new password only.

#include "catalogui/fmUserDialog.h"
#include "catalogui/frmTableNodePermissions.h"

#include "support/DemoClient.h"
#include "support/ModalDriver.h"
#include "support/SiteSession.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzBtnsPnl.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/DBClientErrors.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>
#include <srvcore/ServerIntf.h>

#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

const QString AdminPassword = Q("admin-1");
const QString SellerPassword = Q("продавец-1");
const QString ShopCatalog = Q("Shop.svr");
// The receipts of the shop's catalog: a table node that uses permissions.
const TGUID ReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}");

void LogIn(TSiteSession& s, const QString& user, const QString& password) {
    DoDisconnect();
    SetLoginService(std::make_shared<TCredentialsLogin>(user, password));
    s.ConnectSession();
}

Variant SecurityData(TSecurityType type, int subType) {
    const auto server = GetBrokerEntry()->GetAppServer().ToInterface<IDispatch>();
    return DispatchCall(*server, Q("GetSecurityData"),
                        {TDispArg(Variant(int(type))), TDispArg(Variant(subType))});
}

bool SetSecurityData(TSecurityType type, int subType, const Variant& data) {
    const auto server = GetBrokerEntry()->GetAppServer().ToInterface<IDispatch>();
    return DispatchCall(*server, Q("SetSecurityData"),
                        {TDispArg(Variant(int(type))), TDispArg(Variant(subType)), TDispArg(data)})
        .ToBool();
}

// The account as the administration programs hand it to the store: the password only when a new
// one was typed (the store keeps an empty one as it is).
void ToStoreParams(const TUserParams& user, TParams& params) {
    params.Clear();
    const auto add = [&](const char* name, TFieldType type, const Variant& value) {
        params.CreateParam(type, Q(name), TParamType::ptInput)->SetValue(value);
    };
    if (user.PasswordChanged) add("Password", TFieldType::ftString, Variant(user.Password));
    add("Hint", TFieldType::ftString, Variant(user.Hint));
    add("Weight", TFieldType::ftInteger, Variant(user.Weight));
    add("BeginTime", TFieldType::ftDateTime, Variant::FromDate(user.BeginTime));
    add("EndTime", TFieldType::ftDateTime, Variant::FromDate(user.EndTime));
    add("BeginDate", TFieldType::ftDateTime, Variant::FromDate(user.BeginDate));
    add("EndDate", TFieldType::ftDateTime, Variant::FromDate(user.EndDate));
    add("DayFlags", TFieldType::ftInteger, Variant(int(user.DayFlags)));
}

// The record of the store's users table, as the administration programs fill the dialog from it.
TUserParams FromStore(const TDataSet& users) {
    TUserParams user;
    user.Name = users.FieldByName(Q("Name"))->AsString();
    user.Password = users.FieldByName(Q("Password"))->AsString();
    user.Hint = users.FieldByName(Q("Hint"))->AsString();
    user.Weight = users.FieldByName(Q("Weight"))->AsInteger();
    user.BeginTime = users.FieldByName(Q("BeginTime"))->AsDateTime();
    user.EndTime = users.FieldByName(Q("EndTime"))->AsDateTime();
    user.BeginDate = users.FieldByName(Q("BeginDate"))->AsDateTime();
    user.EndDate = users.FieldByName(Q("EndDate"))->AsDateTime();
    user.DayFlags = std::uint8_t(users.FieldByName(Q("DayFlags"))->AsInteger());
    return user;
}

void PressOk(QWidget* window) {
    auto* dialog = qobject_cast<TQzSchemeForm*>(window);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<TQzButtonsPanel*>()->Buttons()[0]->Control()->click();
}

class AccountDialogsRoad : public ::testing::Test {
protected:
    void SetUp() override {
        s.MakeSite(AdminPassword, SellerPassword);
        s.StartSite(Q("SHOP=libDemoShop.so"));
        LogIn(s, Q("admin"), AdminPassword);
    }
    void TearDown() override { s.EndSession(HasFailure()); }

    TSiteSession s;
};

} // namespace

TEST_F(AccountDialogsRoad, PermissionsEditedInTheDialogReachTheRolesCatalogOnTheServer) {
    // The administrator opens the sellers' copy of the shop's catalog from the catalog store.
    TClientDataSet table;
    table.SetData(SecurityData(TSecurityType::stContents, 0));
    ASSERT_TRUE(table.Locate(Q("BaseFileName"), Variant(ShopCatalog.toUpper())));
    EXPECT_EQ(table.FieldByName(Q("RRole"))->AsGuid(), StringToGUID(DemoRoleID));
    TQzContents catalog(Qz_INTERNAL_GUID);
    {
        QBuffer stream;
        stream.setData(table.FieldByName(Q("ContentData"))->AsBytes());
        stream.open(QIODevice::ReadOnly);
        catalog.LoadFromStream(stream);
    }
    auto* receipts = dynamic_cast<TMDTableNode*>(catalog.GetRootNode()->GetNodeByID(ReceiptsNode));
    ASSERT_NE(receipts, nullptr);
    ASSERT_EQ(receipts->UserRights(), AllUserRights);

    // Sellers may no longer delete receipts nor undo their posting.
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmTableNodePermissions*>(window);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->gbRights()->isEnabled());
        dialog->cbRight(urtDelete)->setChecked(false);
        dialog->cbRight(urtUndoPost)->setChecked(false);
        PressOk(window);
    });
    ASSERT_TRUE(TfrmTableNodePermissions::Execute(receipts));
    {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        catalog.SaveToStream(stream);
        table.Edit();
        table.FieldByName(Q("ContentData"))->SetAsBytes(stream.data());
        table.Post();
        table.MergeChangeLog();
    }
    ASSERT_TRUE(SetSecurityData(TSecurityType::stContents, 0, table.Data()))
        << GetBrokerEntry()->GetLastServerError().toStdString();

    // The seller's catalog, as the server gives it, carries the restriction.
    LogIn(s, Q("ivanova"), SellerPassword);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    const TGUID key = GetBrokerEntry()->GetContents(ShopCatalog, &stream, ctDefault, false);
    ASSERT_NE(key, GUID_NULL);
    stream.seek(0);
    TQzContents sellers(key);
    sellers.LoadFromStream(stream);
    auto* restricted = dynamic_cast<TMDTableNode*>(sellers.GetRootNode()->GetNodeByID(ReceiptsNode));
    ASSERT_NE(restricted, nullptr);
    EXPECT_EQ(restricted->UserRights(), urtEdit | urtInsert | urtPost);
}

TEST_F(AccountDialogsRoad, AUserCreatedInTheDialogLogsInAndAfterAChangeWithTheNewPasswordOnly) {
    // A new seller, made in the account dialog.
    TUserParams user;
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfmUserDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        dialog->edName()->setText(Q("sidorov"));
        dialog->edPassword()->setText(Q("первый-1"));
        dialog->edConfirm()->setText(Q("первый-1"));
        dialog->edHint()->setText(Q("Сидоров, продавец"));
        dialog->seWeight()->setValue(2);
        for (int day = 1; day <= WeekDays; ++day)
            dialog->cbDay(day)->setChecked(true);
        PressOk(window);
    });
    ASSERT_TRUE(ShowUserDialog(user, false));
    ASSERT_TRUE(user.PasswordChanged);
    TQzConnectionBroker& broker = *GetBrokerEntry();
    TParams params;
    ToStoreParams(user, params);
    params.CreateParam(TFieldType::ftString, Q("RoleID"), TParamType::ptInput)->SetAsString(DemoRoleID);
    ASSERT_TRUE(broker.EditSecurityObject(stUser, GUIDToString(GUID_NULL), user.Name, &params))
        << broker.GetLastServerError().toStdString();

    LogIn(s, Q("sidorov"), Q("первый-1"));
    ASSERT_TRUE(IsGlobalAppServerConnected());

    // Later the administrator opens the account again and gives a new password.
    LogIn(s, Q("admin"), AdminPassword);
    TClientDataSet users;
    users.SetData(SecurityData(TSecurityType::stUser, 0));
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("sidorov"))));
    const QString id = GUIDToString(users.FieldByName(Q("ID"))->AsGuid());
    TUserParams stored = FromStore(users);
    EXPECT_TRUE(stored.Password.isEmpty());
    EXPECT_EQ(stored.Hint, Q("Сидоров, продавец"));
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfmUserDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->edPassword()->text().isEmpty());
        EXPECT_EQ(dialog->seWeight()->value(), 2);
        dialog->edPassword()->setText(Q("второй-2"));
        dialog->edConfirm()->setText(Q("второй-2"));
        PressOk(window);
    });
    ASSERT_TRUE(ShowUserDialog(stored, false));
    ASSERT_TRUE(stored.PasswordChanged);
    ToStoreParams(stored, params);
    ASSERT_TRUE(broker.EditSecurityObject(stUser, id, stored.Name, &params))
        << broker.GetLastServerError().toStdString();

    // Only the new password lets him in.
    DoDisconnect();
    SetLoginService(std::make_shared<TCredentialsLogin>(Q("sidorov"), Q("первый-1")));
    EXPECT_THROW(DoConnect(true, Q("Демо"), QString()), EDBClientError);
    EXPECT_FALSE(IsGlobalAppServerConnected());
    LogIn(s, Q("sidorov"), Q("второй-2"));
    EXPECT_TRUE(IsGlobalAppServerConnected());
    EXPECT_EQ(GetActiveUserName(), Q("sidorov"));
}
