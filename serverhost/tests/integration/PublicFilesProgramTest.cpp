// The Public folder of the real ServerHost on the demo site, over loopback: a user's files are
// bounded by number as well as by size, empty ones included, and the refusal is logged with her
// name; the writers are kept across a restart of the server.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"

#include "QzQuarvoServer2.h"

#include <rpc/Dispatch.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The limit is set to three files before the server starts, and what is saved is always zero bytes
// long, so only the number of files can cause the refusal. The test fills the limit, goes one
// over, then repeats that last save against a restarted server.
class PublicFilesProgram : public DemoSiteTest {
protected:
    void Start() {
        site.AddSettings(QStringLiteral("MAIN"), QStringLiteral("PublicMaxFiles=3"));
        site.AddSettings(QStringLiteral("Socket Server"), QStringLiteral("TlsPlain=1"));
        port = site.StartOnFreePort();
    }
    // A refusal is read through FailureOf as text, not as a false result.
    static bool Save(SessionClient& who, const QString& name) {
        return DispatchCall(who.Server(), QStringLiteral("SavePublicFile"),
                            {TDispArg(Variant(name)), TDispArg(Variant::FromBytes(QByteArray()))})
            .ToBool();
    }
};

TEST_F(PublicFilesProgram, EmptyFilesOfAUserAreCountedAgainstTheLimitAcrossARestart) {
    Start();
    // The 3 in this text has to match PublicMaxFiles in Start().
    const QString refusal = QStringLiteral("Файл \"пусто-4.txt\" не сохранен: в папке Public может быть не больше "
                                           "3 ваших файлов. Ненужные файлы удалит Администратор");
    {
        // The inner block ends this session and its line before the server is stopped below.
        auto line = DemoSiteTest::Dial(true);
        SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
        ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(Save(seller, QStringLiteral("пусто-%1.txt").arg(i))) << i;
        EXPECT_EQ(FailureOf([&] { Save(seller, QStringLiteral("пусто-4.txt")); }), refusal);
        EXPECT_EQ(seller.LastError(), refusal);
        EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Public/пусто-4.txt"))));
        // With 1, 2 and 3 stored, saving 2 again leaves the count at 3.
        EXPECT_TRUE(Save(seller, QStringLiteral("пусто-2.txt"))) << "her own file again is not one more";
    }
    QElapsedTimer clock;
    clock.start();
    // The server is a separate process, so its log line may arrive after the call has failed; poll
    // for up to five seconds.
    while (!site.Output().contains(QStringLiteral("пользователь ivanova: ") + refusal) && clock.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(site.Output().contains(QStringLiteral("пользователь ivanova: ") + refusal))
        << site.Output().toStdString();

    site.Stop();
    // The port may differ after a restart, so it is stored again before dialling.
    port = site.StartOnFreePort();
    auto line = DemoSiteTest::Dial(true);
    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    // Nothing was saved since the restart: had the server forgotten who wrote the three files, her
    // count would be 0 and this save would pass.
    EXPECT_EQ(FailureOf([&] { Save(seller, QStringLiteral("пусто-4.txt")); }), refusal);
}

} // namespace
