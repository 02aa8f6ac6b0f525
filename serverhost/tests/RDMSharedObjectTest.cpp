// The shared object over a real site in a temporary folder: logins through the security store,
// the online list and the idle rule, the lock table, client processes and the store names.

#include "RDMSharedObject.h"
#include "ServerLog.h"

#include "support/ServerSite.h"

#include <corelib/Systems.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SvrTreeInfo.h>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "serverhost_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class FakeSession : public TSharedSession {
public:
    FakeSession(int id, QString user) : m_id(id), m_user(std::move(user)) {}
    int RDMID() const override { return m_id; }
    QString SessionUserName() const override { return m_user; }
    quint32 LastActivity() const override { return m_tick; }
    void SetLastActivity(quint32 tick) override { m_tick = tick; }
    void FillTreeInfo(TSvrTreeInfo& tree) override { tree.AddChild(nullptr, m_user); }
    void ForceDisconnect(const QString& reason) override {
        ++disconnects;
        endReason = reason;
        if (shared) shared->RemoveSession(this);
    }

    int disconnects = 0;
    QString endReason;
    TRDMSharedObject* shared = nullptr;

private:
    int m_id;
    QString m_user;
    quint32 m_tick = 0;
};

class SharedObjectTest : public ServerSite {
protected:
    void SetUp() override {
        App();
        ServerSite::SetUp();
    }
    std::unique_ptr<TRDMSharedObject> Make(const QByteArray& main = {}) {
        WriteSettings(main);
        return std::make_unique<TRDMSharedObject>();
    }
    std::shared_ptr<FakeSession> Online(TRDMSharedObject& shared, int id, const QString& user) {
        auto session = std::make_shared<FakeSession>(id, user);
        session->shared = &shared;
        shared.AddSession(user, session);
        return session;
    }
};

TEST_F(SharedObjectTest, LoginsGoThroughTheSecurityStoreAndASecondLoginUnderOneNameCanBeRefused) {
    auto shared = Make("AllowUserAlready=0");
    TGUID id;
    int weight = -1;
    Variant profiles;
    QString error, hint;
    EXPECT_FALSE(shared->CheckUser(Q("admin"), Q("wrong"), id, weight, profiles, error, hint));
    EXPECT_EQ(error, _SLoginPass);
    error.clear();
    ASSERT_TRUE(shared->CheckUser(Q("admin"), AdminPassword, id, weight, profiles, error, hint))
        << error.toStdString();
    EXPECT_TRUE(shared->IsAdmin(id));

    auto first = Online(*shared, 1, Q("admin"));
    shared->AddSession(Q("admin"), first); // the same session is listed once
    EXPECT_EQ(shared->OnlineUserNames(), QStringList{Q("admin")});
    // That a name is online is told only to a caller who knows its password.
    EXPECT_FALSE(shared->CheckUser(Q("admin"), Q("wrong"), id, weight, profiles, error, hint));
    EXPECT_EQ(error, _SLoginPass);
    EXPECT_FALSE(shared->CheckUser(Q("admin"), AdminPassword, id, weight, profiles, error, hint));
    EXPECT_EQ(error, Q("Пользователь с таким именем уже зарегистрирован в системе"));
    EXPECT_TRUE(profiles.IsEmpty());
    shared->RemoveSession(first.get());
    EXPECT_TRUE(shared->CheckUser(Q("admin"), AdminPassword, id, weight, profiles, error, hint));
}

TEST_F(SharedObjectTest, SilentSessionsAreDroppedOneMillisecondAfterTheTimeOut) {
    auto shared = Make("ForceDisconnectTimeout=2");
    EXPECT_TRUE(shared->IdleTimerActive());
    auto exact = Online(*shared, 1, Q("u1"));
    auto over = Online(*shared, 2, Q("u2"));
    const quint32 now = 5000; // the tick counter wraps: the difference is taken modulo 2^32
    exact->SetLastActivity(now - 120000);
    over->SetLastActivity(now - 120001);
    shared->DropIdleSessions(now);
    EXPECT_EQ(exact->disconnects, 0);
    EXPECT_EQ(over->disconnects, 1);
    EXPECT_EQ(over->endReason, SSessionEndedIdle);
    EXPECT_EQ(shared->OnlineUserNames(), QStringList{Q("u1")});

    shared->TouchSession(*exact);
    EXPECT_LE(TickCountElapsed(exact->LastActivity()), 1000u);

    for (const char* setting : {"ForceDisconnectTimeout=0", "ForceDisconnectTimeout=-3"}) {
        shared.reset();
        shared = Make(setting);
        EXPECT_FALSE(shared->IdleTimerActive()) << setting;
        auto old = Online(*shared, 3, Q("u3"));
        old->SetLastActivity(now - 0x7FFFFFFF);
        shared->DropIdleSessions(now);
        EXPECT_EQ(old->disconnects, 0) << setting;
    }
}

// The session is told who ended it, and the log says who ended whose session.
TEST_F(SharedObjectTest, DisconnectUserEndsOnlyTheSessionWithThatNumber) {
    auto shared = Make();
    auto a = Online(*shared, 7, Q("u"));
    auto b = Online(*shared, 8, Q("u"));
    QStringList log;
    SetServerLogHandler([&](const QString& line) { log << line; });
    const auto noHandler = qScopeGuard([] { SetServerLogHandler({}); });
    shared->DisconnectUser(8, WhoAdministers(Q("admin"), Q("10.0.0.5")));
    shared->DisconnectUser(99, WhoAdministers(Q("admin"), Q("10.0.0.5")));
    EXPECT_EQ(a->disconnects, 0);
    EXPECT_EQ(b->disconnects, 1);
    EXPECT_EQ(b->endReason, Q("Сеанс завершен администратором"));
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].endsWith(Q("Администратор admin (Консоль сервера, адрес 10.0.0.5) отключил сеанс 8 "
                                  "пользователя u")))
        << log[0].toStdString();
    EXPECT_TRUE(WhoAdministers(QString(), QString()).startsWith(Q("в окне сервера")));
    TSvrTreeInfo tree;
    shared->FillTreeInfo(tree);
    ASSERT_NE(tree.GetFirst(), nullptr);
    EXPECT_EQ(tree.GetFirst()->GetText(), Q("u"));
    EXPECT_EQ(tree.GetFirst()->GetNextSibling(), nullptr);
}

TEST_F(SharedObjectTest, TheLockTableKeepsOneHolderPerObject) {
    auto shared = Make();
    const TGUID me = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");
    const TGUID other = TGUID::Parse("{66666666-2222-3333-4444-555555555555}");
    QString holder, message;
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsLock, Q("DOC-1"));
    EXPECT_TRUE(holder.isEmpty());
    EXPECT_EQ(message, Q("DOC-1")); // an empty message is stored as the object's ID
    message = Q("second try");
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsLock, Q("DOC-1"));
    EXPECT_EQ(holder, GUIDToString(me)); // locked, by the caller himself
    EXPECT_EQ(message, Q("DOC-1"));
    shared->LockObject(other, Q("other"), holder, message, TLockObjectState::lsUnlock, Q("DOC-1"));
    EXPECT_EQ(holder, GUIDToString(me)); // not his to unlock
    shared->LockObject(other, Q("other"), holder, message, TLockObjectState::lsCheck, Q("DOC-1"));
    EXPECT_EQ(holder, GUIDToString(me));
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsUnlock, Q("DOC-1"));
    EXPECT_EQ(holder, GUIDToString(me)); // one's own unlock reports one's own ID
    shared->LockObject(other, Q("other"), holder, message, TLockObjectState::lsCheck, Q("DOC-1"));
    EXPECT_TRUE(holder.isEmpty());
    shared->LockObject(other, Q("other"), holder, message, TLockObjectState::lsLock, QString());
    EXPECT_TRUE(holder.isEmpty());
    EXPECT_FALSE(shared->GetLockData().IsNull());
}

// A console that died: its session leaves the online list, and what it locked is free again;
// the locks of the user's other session, and those of no session, stay.
TEST_F(SharedObjectTest, ASessionsLocksGoWithTheSession) {
    auto shared = Make();
    const TGUID me = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");
    auto died = Online(*shared, 7, Q("me"));
    auto other = Online(*shared, 8, Q("me"));
    QString holder, message;
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsLock, Q("SHOP.SVR"), 7);
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsLock, Q("DOC-7"), 7);
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsLock, Q("DOC-8"), 8);
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsLock, Q("SERVICE"));
    died->ForceDisconnect(QString());
    EXPECT_EQ(shared->LockedNames(TGUID()), (QStringList{Q("DOC-8"), Q("SERVICE")}));
    message.clear();
    shared->LockObject(me, Q("me"), holder, message, TLockObjectState::lsLock, Q("SHOP.SVR"), 8);
    EXPECT_TRUE(holder.isEmpty());
    shared->RemoveSession(other.get());
    EXPECT_EQ(shared->LockedNames(TGUID()), QStringList{Q("SERVICE")});
}

TEST_F(SharedObjectTest, AUnitStartsOnceUnlessItAllowsMoreInstances) {
    auto shared = Make();
    TUserInfo user;
    user.UserName = Q("admin");
    // A program that does not exist: the repeating thread keeps pausing until it is stopped.
    shared->RunCycleProcess(Q("absent.exe"), nullptr, user, 600000, -1, false);
    shared->RunCycleProcess(Q("absent.exe"), nullptr, user, 600000, -1, true);
    EXPECT_EQ(shared->ProcessCount(), 1);
    EXPECT_TRUE(shared->IsProcessRunning(Q("ABSENT.EXE")));
    shared->RunCycleProcess(Q("other.exe"), nullptr, user, 600000, -1, true);
    shared->RunCycleProcess(Q("other.exe"), nullptr, user, 600000, -1, true);
    EXPECT_EQ(shared->ProcessCount(), 3);
    shared->StopProcesses();
    EXPECT_EQ(shared->ProcessCount(), 0);
    EXPECT_FALSE(shared->IsProcessRunning(Q("absent.exe")));

    // A one-shot run takes itself off the list when it ends.
    shared->RunProcess(Q("absent.exe"), nullptr, user, -1, false);
    for (int i = 0; i < 3000 && shared->ProcessCount() > 0; ++i)
        QThread::msleep(10);
    EXPECT_EQ(shared->ProcessCount(), 0);
}

TEST_F(SharedObjectTest, StoreNamesAndConfiguredLibrariesThatDoNotLoad) {
    auto shared = Make("InspectProviders=inspect.so");
    EXPECT_EQ(shared->GetStoreName(0), Q("(встроенная)"));
    EXPECT_EQ(shared->GetStoreName(1), Q("(встроенная)"));
    EXPECT_EQ(shared->GetStoreName(2), Q("(не загружено)"));
    EXPECT_EQ(shared->GetStoreName(3), Q("inspect.so"));
    EXPECT_EQ(shared->GetStoreName(6), Q("(не загружено)"));
    shared.reset();
    WriteSettings("Messenger=missing.so");
    try {
        TRDMSharedObject broken;
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("Ошибка загрузки \"missing.so\"!"));
    }
    // The stores of the failed start were released: a new start can make them again.
    WriteSettings({});
    EXPECT_NO_THROW(TRDMSharedObject());
}

TEST_F(SharedObjectTest, AStoreModuleWithoutItsStoreIsReleasedWithTheSharedObject) {
    // A library that holds no catalog store gives the server none, and goes with it.
    auto shared = Make("Contents=" VORNA_TEST_LIBS_DIR "/liborders.so");
    EXPECT_EQ(shared->Contents(), nullptr);
    shared.reset();
    EXPECT_NE(Make()->Contents(), nullptr);
}

TEST_F(SharedObjectTest, MessagesGoThroughWhileAnotherSessionHoldsTheStores) {
    // The messenger is called on every poll of every client: never under the stores' lock, which
    // a login or a catalog read of another session may be holding meanwhile.
    auto shared = Make("Messenger=" VORNA_TEST_LIBS_DIR "/liborders.so");
    const TGUID sender = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");
    const TGUID recipient = TGUID::Parse("{66666666-7777-8888-9999-000000000000}");
    std::unique_lock stores(AppServerStoresLock());
    auto messages = std::async(std::launch::async, [&] {
        shared->SendData(sender, Q("Привет"), Variant::Null(), 0, GUIDToString(recipient));
        QString subject, from;
        double time = 0;
        int flags = 0;
        Variant data;
        return shared->ReceiveData(recipient, true, subject, from, time, flags, data);
    });
    // Only a failure waits out the minute; the lock goes first so that it ends.
    const bool through = messages.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    stores.unlock();
    EXPECT_TRUE(through);
    EXPECT_EQ(messages.get(), 1);
}

} // namespace
