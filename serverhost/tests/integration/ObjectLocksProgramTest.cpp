// The object locks of the real ServerHost on the demo site, over loopback: a lock lasts no longer
// than the session that took it, even one whose client vanished without logging out, and the
// administrator lets go of any user's lock, which the log tells; a catalog is written only by the
// session holding its lock, and a release meets a write either before it or after it whole.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"

#include "ObjectLocks.h"
#include "QzQuarvoServer2.h"
#include "RDMSharedObject.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

class ObjectLocksProgram : public DemoSiteTest {
protected:
    void SetUp() override {
        DemoSiteTest::SetUp();
        site.AddSettings(QStringLiteral("Socket Server"), QStringLiteral("TlsPlain=1"));
        port = site.StartOnFreePort();
    }
    std::shared_ptr<TRpcConnection> Dial() const { return DemoSiteTest::Dial(true); }

    static bool Lock(SessionClient& who, const QString& name, int state) {
        std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(state)),
                                   TDispArg::ByRef(Variant(QString()))};
        return DispatchCall(who.Server(), QStringLiteral("LockObject"), args).ToBool();
    }
    static bool Release(SessionClient& who, const QString& name, const QString& holderID) {
        return DispatchCall(who.Server(), QStringLiteral("ReleaseLock"),
                            {TDispArg(Variant(name)), TDispArg(Variant(holderID))})
            .ToBool();
    }
    // PutFile of a catalog as the catalog editor sends it: empty when the server took it, else
    // the refusal's text, prefixed "lock: " when its code says the lock was wanting.
    static QString PutCatalog(SessionClient& who, const QString& name, const QByteArray& bytes) {
        std::vector<TDispArg> args{TDispArg(Variant(int(fdContents))), TDispArg(Variant(name)),
                                   TDispArg::ByRef(who.ProtectFile(Variant::FromBytes(bytes)))};
        try {
            return DispatchCall(who.Server(), QStringLiteral("PutFile"), args).ToBool()
                       ? QString()
                       : QStringLiteral("false");
        } catch (const EOleException& e) {
            return (e.ErrorCode() == E_LOCK_VIOLATION ? QStringLiteral("lock: ") : QString()) + e.Message();
        }
    }
    // The lock table as the lock list reads it: object name → holder's user ID.
    static std::map<QString, QString> Locks(SessionClient& who) {
        TClientDataSet table;
        table.SetData(DispatchCall(who.Server(), QStringLiteral("GetLockData")));
        std::map<QString, QString> locks;
        for (table.First(); !table.Eof(); table.Next())
            locks[table.FieldByName(QStringLiteral("Name"))->AsString()] =
                table.FieldByName(QStringLiteral("UserID"))->AsString();
        return locks;
    }
    // The lock table once it has no more than `count` rows (the server frees a session when its
    // client thread sees the line closed).
    static std::map<QString, QString> LocksOnceAtMost(SessionClient& who, std::size_t count) {
        QElapsedTimer clock;
        clock.start();
        auto locks = Locks(who);
        while (locks.size() > count && clock.elapsed() < 20000) {
            QThread::msleep(20);
            locks = Locks(who);
        }
        return locks;
    }
};

// The seller's console dies with two objects locked while her other console holds a third: the
// two go with the dead line, the third with the other console's end, and nobody logged out.
TEST_F(ObjectLocksProgram, ALockEndsWithTheSessionThatTookItWhenItsClientVanishes) {
    auto adminLine = Dial();
    SessionClient admin(adminLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(QStringLiteral("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    auto firstLine = Dial();
    auto secondLine = Dial();
    SessionClient first(firstLine->CreateObject(QzQuarvoServer2ProgID));
    SessionClient second(secondLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(first.Login(QStringLiteral("ivanova"), SellerPassword), 0) << first.LastError().toStdString();
    ASSERT_EQ(second.Login(QStringLiteral("ivanova"), SellerPassword), 0) << second.LastError().toStdString();
    ASSERT_TRUE(Lock(first, QStringLiteral("ЗАКАЗ-1"), 1));
    ASSERT_TRUE(Lock(first, QStringLiteral("ЗАКАЗ-2"), 1));
    ASSERT_TRUE(Lock(second, QStringLiteral("ЗАКАЗ-3"), 1));
    ASSERT_TRUE(Lock(admin, QStringLiteral("СПРАВОЧНИК"), 1));
    ASSERT_EQ(Locks(admin).size(), 4u);

    firstLine->Close();
    auto locks = LocksOnceAtMost(admin, 2);
    EXPECT_EQ(locks.size(), 2u);
    EXPECT_TRUE(locks.count(QStringLiteral("ЗАКАЗ-3")));
    EXPECT_TRUE(locks.count(QStringLiteral("СПРАВОЧНИК")));
    EXPECT_TRUE(Lock(admin, QStringLiteral("ЗАКАЗ-1"), 1)) << "free for another user again";

    secondLine->Close();
    locks = LocksOnceAtMost(admin, 2);
    EXPECT_EQ(locks.size(), 2u);
    EXPECT_FALSE(locks.count(QStringLiteral("ЗАКАЗ-3")));
    EXPECT_TRUE(locks.count(QStringLiteral("СПРАВОЧНИК"))) << "a live session keeps its locks";
}

// The administrator releases a seller's lock from the lock list's row; the seller cannot release
// another's lock that way; a row read before the lock changed hands releases nothing.
TEST_F(ObjectLocksProgram, TheAdministratorReleasesAnyUsersLockAndTheLogSaysSo) {
    auto adminLine = Dial();
    auto sellerLine = Dial();
    SessionClient admin(adminLine->CreateObject(QzQuarvoServer2ProgID));
    SessionClient seller(sellerLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(QStringLiteral("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    ASSERT_TRUE(Lock(seller, QStringLiteral("ЗАКАЗ-7"), 1));
    ASSERT_TRUE(Lock(admin, QStringLiteral("СПРАВОЧНИК"), 1));
    auto locks = Locks(admin);
    const QString sellerID = locks[QStringLiteral("ЗАКАЗ-7")];
    const QString adminID = locks[QStringLiteral("СПРАВОЧНИК")];

    EXPECT_EQ(FailureOf([&] { Release(seller, QStringLiteral("СПРАВОЧНИК"), adminID); }), SAdminOnly);
    EXPECT_FALSE(Lock(seller, QStringLiteral("СПРАВОЧНИК"), 0)) << "not hers to let go";
    EXPECT_FALSE(Release(admin, QStringLiteral("ЗАКАЗ-7"), adminID)) << "a holder that is not the row's";
    EXPECT_TRUE(Locks(admin).count(QStringLiteral("ЗАКАЗ-7")));

    EXPECT_TRUE(Release(admin, QStringLiteral("ЗАКАЗ-7"), sellerID));
    EXPECT_FALSE(Locks(admin).count(QStringLiteral("ЗАКАЗ-7")));
    EXPECT_TRUE(Release(admin, QStringLiteral("ЗАКАЗ-7"), sellerID)) << "already free: nothing to do";
    EXPECT_TRUE(Lock(seller, QStringLiteral("ЗАКАЗ-7"), 1)) << "the seller takes it again";
    EXPECT_TRUE(Release(admin, QStringLiteral("СПРАВОЧНИК"), adminID)) << "his own lock as well";

    QElapsedTimer clock;
    clock.start();
    QString output;
    while (!output.contains(QStringLiteral("снял блокировку")) && clock.elapsed() < 5000) {
        QThread::msleep(20);
        output = site.Output();
    }
    EXPECT_TRUE(output.contains(QStringLiteral("Администратор admin (Консоль сервера, адрес 127.0.0.1) снял "
                                               "блокировку \"ЗАКАЗ-7\" пользователя ivanova")))
        << output.toStdString();
}

// Console A opened the shop's catalog; console B of the same administrator took it over (let
// go of A's lock and took it, as the editor does when he answers "Да"). A's save is refused,
// saying who holds the catalog, and writes nothing; B's is taken, under any case of the name;
// once the administrator released B's lock from the lock list, B's save is refused too; a
// catalog nobody locked is not written at all.
TEST_F(ObjectLocksProgram, ACatalogIsWrittenOnlyByTheSessionHoldingItsLock) {
    auto aLine = Dial();
    auto bLine = Dial();
    auto sellerLine = Dial();
    SessionClient a(aLine->CreateObject(QzQuarvoServer2ProgID));
    SessionClient b(bLine->CreateObject(QzQuarvoServer2ProgID));
    SessionClient seller(sellerLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(a.Login(QStringLiteral("admin"), AdminPassword), 0) << a.LastError().toStdString();
    ASSERT_EQ(b.Login(QStringLiteral("admin"), AdminPassword), 0) << b.LastError().toStdString();
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    const QByteArray shop = site.Read(QStringLiteral("Contents/Shop.svr"));
    ASSERT_FALSE(shop.isEmpty());
    const QByteArray junk("QFTC-A");

    ASSERT_TRUE(Lock(a, QStringLiteral("SHOP.SVR"), 1));
    EXPECT_EQ(PutCatalog(a, QStringLiteral("SHOP.SVR"), shop), QString()) << "the holder writes";
    ASSERT_TRUE(Lock(b, QStringLiteral("SHOP.SVR"), 0)) << "the same user lets go of his other lock";
    ASSERT_TRUE(Lock(b, QStringLiteral("SHOP.SVR"), 1));

    EXPECT_EQ(
        PutCatalog(a, QStringLiteral("SHOP.SVR"), junk),
        QStringLiteral("lock: Приложение SHOP.SVR открыто для редактирования в другом сеансе пользователя "
                       "admin: сохранение отклонено."));
    EXPECT_EQ(site.Read(QStringLiteral("Contents/Shop.svr")), shop);
    EXPECT_EQ(PutCatalog(b, QStringLiteral("shop.svr"), shop), QString()) << "one catalog whatever the case";
    EXPECT_FALSE(QFileInfo::exists(site.Path(QStringLiteral("Contents/shop.svr"))));

    const QString adminID = Locks(b)[QStringLiteral("SHOP.SVR")];
    EXPECT_TRUE(Release(a, QStringLiteral("SHOP.SVR"), adminID)) << "released from the lock list";
    EXPECT_EQ(
        PutCatalog(b, QStringLiteral("SHOP.SVR"), junk),
        QStringLiteral("lock: Приложение SHOP.SVR не открыто для редактирования в этом сеансе (блокировка "
                       "снята или не была взята): сохранение отклонено."));
    EXPECT_EQ(site.Read(QStringLiteral("Contents/Shop.svr")), shop);
    EXPECT_TRUE(PutCatalog(a, QStringLiteral("Neu.svr"), shop).startsWith(QStringLiteral("lock: ")));
    EXPECT_FALSE(QFileInfo::exists(site.Path(QStringLiteral("Contents/Neu.svr"))));
    // Another user holding it is named as such.
    ASSERT_TRUE(Lock(seller, QStringLiteral("NEU.SVR"), 1));
    EXPECT_EQ(PutCatalog(a, QStringLiteral("Neu.svr"), shop),
              QStringLiteral("lock: Приложение Neu.svr открыто для редактирования пользователем ivanova: "
                             "сохранение отклонено."));
}

// A release that comes while the holder writes waits for the write: the write is whole, and the
// next one finds nobody holding the object.
TEST(ObjectLocks, AReleaseWhileTheHolderWritesComesAfterTheWrite) {
    TObjectLocks locks(0);
    const TGUID user = CreateGUID();
    QString holder, message;
    locks.LockObject(user, QStringLiteral("admin"), holder, message, TLockObjectState::lsLock,
                     QStringLiteral("SHOP.SVR"), 7);
    ASSERT_TRUE(holder.isEmpty());
    std::atomic<bool> released{false};
    bool releasedDuringWrite = true;
    std::thread releaser;
    const auto refused = locks.WriteHeld(QStringLiteral("SHOP.SVR"), user, 7, [&] {
        releaser = std::thread([&] {
            QString name;
            released = locks.ReleaseHeldBy(QStringLiteral("SHOP.SVR"), GUIDToString(user), name);
        });
        QThread::msleep(200);
        releasedDuringWrite = released.load();
    });
    releaser.join();
    EXPECT_FALSE(refused.has_value()) << "the holder's write ran";
    EXPECT_FALSE(releasedDuringWrite);
    EXPECT_TRUE(released.load());
    const auto after =
        locks.WriteHeld(QStringLiteral("SHOP.SVR"), user, 7, [] { ADD_FAILURE() << "written"; });
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->Nobody());
    EXPECT_FALSE(
        locks.WriteHeld(QStringLiteral("OTHER"), user, 0, [] { ADD_FAILURE() << "written"; })->sameUser);
}

} // namespace
