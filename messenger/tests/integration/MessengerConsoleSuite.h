#pragma once
// The messenger's plug-in in a console connected to the real ServerHost of a demo site of the
// test's own (the seller "ivanova"), while the second seller talks to it from a session of his
// own: his message reaches the users page as a bold count, the aggressive mode opens his chat,
// and the end of the connection marks everyone offline. Included once by the SQLite and once by
// the PostgreSQL test program, which instantiate it for their engine.

#include "integration/MessengerSite.h"
#include "support/InstallRootSettings.h"

#include "messenger/MessengerPackage.h"
#include "messenger/frmMessengerForms.h"
#include "messenger/plgMessenger.h"

#include <Cockpit.h>

#include <catalogui/QzVirtualTree.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <clientkit/ClientIni.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/ConsoleModules.h>

namespace {

struct MessengerConsole : InstallRootSettings, ::testing::WithParamInterface<SqlEngineTraits>, TSiteSession {
    std::unique_ptr<TMessengerScope> messenger;
    std::unique_ptr<TCockpit> cockpit;
    // No box is expected: one would say what went wrong.
    TQzDialogAnswerScope noBoxes{[](const TQzDialogRequest& request) -> TQzDialogAnswer {
        ADD_FAILURE() << "a box: " << request.Text.toStdString();
        return TQzDialogAnswer::Enter();
    }};

    void SetUp() override {
        InstallRootSettings::SetUp();
        LogInAs(*this, Q("ivanova"));
        if (GetParam().Engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        MakeSite(AdminPassword, UserPassword);
        StartSite(Q("SHOP=libDemoShop.so"));
        GetBrokerEntry()->SetIniSection(QString());
        GetBrokerEntry()->GetDispatchConnection().SetCallTimeoutMs(300000);
        messenger = std::make_unique<TMessengerScope>(nullptr);
        // The console's own files in the user's folder of the test.
        DeskClientSettings().CheckUserAppDataFiles();
        cockpit = std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                             QStringList{Q("Cockpit"), Q("/server=Демо")});
        cockpit->Start();
        ASSERT_TRUE(IsGlobalAppServerConnected()) << site->Output().toStdString();
        RegisterMessengerPackage();
        ContentsInterface->RebuildGroups();
        ASSERT_NE(Page(), nullptr);
        MessengerManagerInstance().GetSettings().SetNotificationMode(nmPassive);
    }

    void TearDown() override {
        cockpit.reset();
        UnRegisterMessengerPackage();
        messenger.reset();
        EndSession(HasFailure());
        InstallRootSettings::TearDown();
    }

    static TMessengerPlugin* Plugin() { return MessengerPlugin(); }
    static TMessengerPage* Page() { return Plugin()->GetMessengerPage(); }
    static TMSGUserNode* Node(const TGUID& id) { return Page()->GetContentsTree().GetUserNodeByID(id); }
};

TEST_P(MessengerConsole, TheSecondSellersMessagesReachThePageAndHisChat) {
    TOtherSession smirnov(Q("smirnov"), UserPassword);
    const auto send = [&](const QString& text) {
        smirnov.Call(Q("SendData"), {TDispArg(Variant(text)), TDispArg(Variant(Q("ivanova"))), TDispArg(Variant(0)),
                                     TDispArg(Variant::Null())});
    };
    send(Q("Мария, зайдите на склад"));
    Plugin()->DoCheckNewMessages();
    ASSERT_NE(Node(SecondSellerID), nullptr);
    EXPECT_TRUE(Node(SecondSellerID)->Online);
    EXPECT_EQ(Node(SecondSellerID)->GetTreeCaption(), Q("Смирнов Алексей Петрович, продавец (1)"));
    ContentsInterface->SetActivePage(Plugin()->Pages().GetItem(0)->Page());
    auto* frame = qobject_cast<TfraTreeViewPage*>(Page()->GetDisplayControl());
    ASSERT_NE(frame, nullptr);
    const QModelIndex row = frame->Tree()->NodeByQzNode(Node(SecondSellerID));
    EXPECT_TRUE(frame->Tree()->Model().data(row, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(ConsoleModulesList().GetModules(UserModuleName(SecondSellerID)), nullptr);

    MessengerManagerInstance().GetSettings().SetNotificationMode(nmAgressive);
    send(Q("Срочно!"));
    Plugin()->DoCheckNewMessages();
    TCustomQzModule* chat = ConsoleModulesList().GetModules(UserModuleName(SecondSellerID));
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(qobject_cast<TfrmMsgView*>(chat->GetForm())->fraMsgLog->MessageCount(), 2);
    EXPECT_EQ(Node(SecondSellerID)->UnreadCount, 0);
    QString subject, sender;
    // Both were taken from the server's queue once they were stored.
    std::vector<TDispArg> none{TDispArg::ByRef(Variant(QString())), TDispArg::ByRef(Variant(QString())),
                               TDispArg::ByRef(Variant::FromDate(0)), TDispArg::ByRef(Variant(0)),
                               TDispArg::ByRef(Variant()), TDispArg(Variant(false))};
    const auto server = GetBrokerEntry()->GetAppServer().ToInterface<IDispatch>();
    EXPECT_EQ(DispatchCall(*server, Q("ReceiveData"), none).ToInt(), 0);

    // The end of the connection, as the user ends it: everyone offline at once (the console
    // warns of it, the chat being open).
    {
        TQzDialogAnswerScope lost({TQzDialogAnswer::Enter()});
        cockpit->Disconnect();
        EXPECT_EQ(lost.Requests().size(), 1u);
    }
    EXPECT_FALSE(Plugin()->tmrICQ->isActive());
    for (const TGUID& id : {SecondSellerID})
        EXPECT_FALSE(Node(id)->Online);
    EXPECT_FALSE(MessengerManagerInstance().IsUserOnline(Q("smirnov")));
}

} // namespace
