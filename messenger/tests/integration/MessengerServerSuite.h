#pragma once
// The messenger against the real ServerHost of a demo site of the test's own, reached over TLS
// by the process's session (the demo's seller "ivanova"), its shop database - and with it the
// site's message queue - on the engine of the parameter: a message put for the second seller
// reaches his own session and the sender's history, the numbering goes on from the history's
// file, and a message the server refuses leaves no trace. Included once by the SQLite and once
// by the PostgreSQL test program, which instantiate it for their engine.

#include "integration/MessengerSite.h"

namespace {

struct MessengerOnServer : ::testing::TestWithParam<SqlEngineTraits>, TSiteSession {
    std::unique_ptr<TMessengerScope> messenger;

    void SetUp() override {
        LogInAs(*this, Q("ivanova"));
        if (GetParam().Engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        MakeSite(AdminPassword, UserPassword);
        StartSite(Q("SHOP=libDemoShop.so"));
        ConnectSession();
        // The messenger of this process, over the session, with a settings folder of its own.
        messenger = std::make_unique<TMessengerScope>(nullptr);
        IMessengerBroker& broker = MessengerBroker();
        ASSERT_EQ(broker.CurrentUserID(), SellerID);
        Manager().SetCurrentUser(std::make_shared<TUserData>(broker.CurrentUserID(), broker.CurrentUserName(),
                                                             QString()));
        Manager().Initialize();
    }

    void TearDown() override {
        messenger.reset();
        EndSession(HasFailure());
    }

    static TMessengerManager& Manager() { return MessengerManagerInstance(); }

    QString HistoryFile(const TGUID& peer) const {
        return Manager().GetSettingsFolder() + Q("Log/") + GUIDToString(SellerID) + u'/' + GUIDToString(peer) +
               Q(".xml");
    }

    // The MsgIds and texts of the history file, in the order of MsgId.
    QStringList StoredRows(const TGUID& peer) {
        TClientDataSet stored;
        stored.LoadFromFile(HistoryFile(peer));
        stored.SetIndexFieldNames(Q("MsgId"));
        QStringList rows;
        for (stored.First(); !stored.Eof(); stored.Next())
            rows << stored.FieldByName(Q("MsgId"))->AsString() + u' ' +
                        stored.FieldByName(Q("MsgType"))->AsString() + u' ' +
                        stored.FieldByName(Q("MsgText"))->AsString();
        return rows;
    }

    static IMessageDataPtr Sent(const QString& text) {
        return std::make_shared<TMessageData>(Now(), text, Variant::Null(), 0, mtOutBound);
    }
};

TEST_P(MessengerOnServer, AMessageReachesThePeersSessionAndTheSendersHistory) {
    QStringList known;
    for (IUserIteratorPtr it = Manager().CreateUsersIterator(); !it->IsDone(); it->Next())
        known << it->GetCurrentItem()->GetUserName();
    known.sort();
    EXPECT_EQ(known, (QStringList{Q("admin"), Q("smirnov")})); // never the own user

    const IUserDataPtr peer = Manager().GetUserByName(Q("SMIRNOV"));
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->GetUserID(), SecondSellerID);
    Manager().PutMessage(peer, Sent(Q("Алексей, зайдите на склад")), false);

    TOtherSession smirnov(Q("smirnov"), UserPassword);
    Manager().UpdateUsersStatus(false);
    EXPECT_TRUE(Manager().IsUserOnline(SecondSellerID));
    QString subject, sender;
    EXPECT_EQ(smirnov.Receive(subject, sender, true), 1);
    EXPECT_EQ(subject, Q("Алексей, зайдите на склад"));
    EXPECT_EQ(sender, Q("ivanova"));
    EXPECT_EQ(smirnov.Receive(subject, sender, true), 0);

    EXPECT_EQ(StoredRows(SecondSellerID), QStringList{Q("1 1 Алексей, зайдите на склад")});
}

TEST_P(MessengerOnServer, NumberingGoesOnFromTheFileAndReadsBackInOrder) {
    auto dataSet = TMessengerHelper::CreateHistoryDataSet();
    for (int id : {41, 7})
        TMessengerHelper::AddMessageToDataSet(
            *dataSet, TMessageData(45000 + id, Q("старое %1").arg(id), Variant::Null(), 0, mtInBound), id);
    QDir().mkpath(QFileInfo(HistoryFile(SecondSellerID)).absolutePath());
    QFile file(HistoryFile(SecondSellerID));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dataSet->DataPacket().ToXml());
    file.close();

    Manager().PutMessage(Manager().GetUserByID(SecondSellerID), Sent(Q("новое")), false);
    EXPECT_EQ(StoredRows(SecondSellerID),
              (QStringList{Q("7 0 старое 7"), Q("41 0 старое 41"), Q("42 1 новое")}));
    QStringList readBack;
    IMsgIteratorPtr it = Manager().GetUserHistory(Manager().GetUserByID(SecondSellerID))->CreateIterator();
    for (it->First(); !it->IsDone(); it->Next())
        readBack << it->GetCurrentItem()->GetMsgText();
    EXPECT_EQ(readBack, (QStringList{Q("старое 7"), Q("старое 41"), Q("новое")}));
}

TEST_P(MessengerOnServer, AMessageTheServerRefusesLeavesNoHistoryRow) {
    // The administrator removes the second seller after this console loaded its users.
    TOtherSession admin(Q("admin"), AdminPassword);
    ASSERT_TRUE(admin.Call(Q("DeleteSecurityObject"), {TDispArg(Variant(int(UsersSecurityType))),
                                                       TDispArg(Variant(GUIDToString(SecondSellerID)))})
                    .ToBool());
    const IUserDataPtr peer = Manager().GetUserByID(SecondSellerID);
    ASSERT_TRUE(peer);
    try {
        Manager().PutMessage(peer, Sent(Q("не дойдет")), true);
        ADD_FAILURE() << "the refused message was put";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(Q("smirnov"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(HistoryFile(SecondSellerID)));
    EXPECT_EQ(std::dynamic_pointer_cast<TInterfaceListHistory>(Manager().GetUserCache(peer))->Count(), 0);
    // The server goes on taking messages for the users it knows.
    Manager().PutMessage(Manager().GetUserByName(Q("admin")), Sent(Q("Пользователь smirnov удален?")), false);
    QString subject, sender;
    EXPECT_EQ(admin.Receive(subject, sender, true), 1);
    EXPECT_EQ(subject, Q("Пользователь smirnov удален?"));
}

} // namespace
