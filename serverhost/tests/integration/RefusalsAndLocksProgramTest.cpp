// The real ServerHost on the demo site, over loopback: a user who floods the server with what it
// refuses (messages over the rate, Public files over the limit) gets one log line a second per
// kind, and the next line says how many were left out; lock files that a killed server left
// behind keep nobody waiting; the site's guide pages are the administrator's alone.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"

#include "QzQuarvoServer2.h"

#include <corelib/ConsoleSettings.h>
#include <rpc/Dispatch.h>
#include <srvcore/ServerErrorTexts.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

class RefusalsAndLocksProgram : public DemoSiteTest {
protected:
    void Start() {
        site.AddSettings(QStringLiteral("Socket Server"), QStringLiteral("TlsPlain=1"));
        port = site.StartOnFreePort();
    }
    std::unique_ptr<SessionClient> LoggedIn(const QString& user, const QString& password) {
        lines.push_back(Dial(true));
        auto client = std::make_unique<SessionClient>(lines.back()->CreateObject(QzQuarvoServer2ProgID));
        EXPECT_EQ(client->Login(user, password), 0) << client->LastError().toStdString();
        return client;
    }
    static bool Save(SessionClient& who, const QString& name, const QByteArray& bytes = {}) {
        return DispatchCall(who.Server(), QStringLiteral("SavePublicFile"),
                            {TDispArg(Variant(name)), TDispArg(Variant::FromBytes(bytes))})
            .ToBool();
    }
    static void Send(SessionClient& who, const QString& recipient) {
        DispatchCall(who.Server(), QStringLiteral("SendData"),
                     {TDispArg(Variant(QStringLiteral("Привет"))), TDispArg(Variant(recipient)),
                      TDispArg(Variant(0)), TDispArg(Variant())});
    }
    // The lines of the server's output that hold `text`.
    int LinesWith(const QString& text) { return int(site.Output().count(text)); }
    QString NextNumber(SessionClient& who) {
        return DispatchCall(who.Server(), QStringLiteral("NextNumerator"),
                            {TDispArg(Variant(QStringLiteral("ORDERNO")))})
            .ToString();
    }

    std::vector<std::shared_ptr<TRpcConnection>> lines;
};

TEST_F(RefusalsAndLocksProgram, AUsersRefusalsAreLoggedOnceASecondPerKind) {
    site.AddSettings(QStringLiteral("MAIN"), QStringLiteral("PublicMaxFiles=1"));
    site.AddSettings(QStringLiteral("Messenger"), QStringLiteral("SendRateMessages=2\nSendRateSeconds=600"));
    Start();
    auto seller = LoggedIn(QStringLiteral("ivanova"), SellerPassword);
    auto admin = LoggedIn(QStringLiteral("admin"), AdminPassword);
    const QString recipient = QStringLiteral("admin");
    ASSERT_TRUE(Save(*seller, QStringLiteral("first.txt")));
    Send(*seller, recipient);
    Send(*seller, recipient);

    QElapsedTimer clock;
    clock.start();
    int messagesRefused = 0, filesRefused = 0;
    while (clock.elapsed() < 3000) {
        if (!FailureOf([&] { Send(*seller, recipient); }).isEmpty()) ++messagesRefused;
        if (!FailureOf([&] { Save(*seller, QStringLiteral("second.txt")); }).isEmpty()) ++filesRefused;
    }
    // After a quiet second the next refusal is written, with the count of those left out.
    QThread::msleep(1100);
    EXPECT_FALSE(FailureOf([&] { Send(*seller, recipient); }).isEmpty());
    EXPECT_FALSE(FailureOf([&] { Save(*seller, QStringLiteral("second.txt")); }).isEmpty());
    const qint64 seconds = clock.elapsed() / 1000 + 1;
    ASSERT_GT(messagesRefused, 20) << "the flood was too thin to tell";
    ASSERT_GT(filesRefused, 20);

    const auto logged = [&](const QString& text) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 5000 &&
               !site.Output().contains(QStringLiteral("не записано с предыдущей строки")))
            QThread::msleep(20);
        return LinesWith(text);
    };
    const int messageLines = logged(QStringLiteral("dmServer SendData: ivanova: "));
    const int fileLines = logged(QStringLiteral("dmServer PublicFiles: пользователь ivanova: "));
    EXPECT_GE(messageLines, 2);
    EXPECT_LE(messageLines, seconds + 1) << messagesRefused << " refusals";
    EXPECT_GE(fileLines, 2);
    EXPECT_LE(fileLines, seconds + 1) << filesRefused << " refusals";
    // Every refusal is accounted for: written, or counted on a later line.
    const QString output = site.Output();
    const auto accounted = [&](const QString& text) {
        int total = 0;
        static const QRegularExpression count(QStringLiteral("не записано с предыдущей строки: (\\d+)\\)"));
        for (const QString& line : output.split(u'\n')) {
            if (!line.contains(text)) continue;
            ++total;
            if (const auto match = count.match(line); match.hasMatch()) total += match.captured(1).toInt();
        }
        return total;
    };
    EXPECT_EQ(accounted(QStringLiteral("dmServer SendData: ivanova: ")), messagesRefused + 1);
    EXPECT_EQ(accounted(QStringLiteral("dmServer PublicFiles: пользователь ivanova: ")), filesRefused + 1);
}

// What a server killed in the middle of a step leaves: lock files of the counters, just made and
// still empty. The next server issues numbers at once; the old rule waited for such a file to
// age half a minute while the writers gave up after a few seconds.
TEST_F(RefusalsAndLocksProgram, LockFilesLeftByAKilledServerAreTakenAtOnce) {
    Start();
    QString last;
    for (int round = 0; round < 3; ++round) {
        {
            auto seller = LoggedIn(QStringLiteral("ivanova"), SellerPassword);
            std::atomic<bool> stepping{true};
            std::atomic<int> issued{0};
            std::thread steps([&] {
                try {
                    while (stepping) {
                        NextNumber(*seller);
                        ++issued;
                    }
                } catch (const std::exception&) {
                    // the server was killed under the call
                }
            });
            while (issued < 3 + round * 7)
                QThread::msleep(5);
            EXPECT_EQ(site.Stop(SIGKILL), -1);
            stepping = false;
            steps.join();
            lines.clear();
        }
        for (const char* name :
             {"SysData/counters.lock", "SysData/counters.cds.lock", "SysData/numerators.cds.lock"})
            site.Write(QString::fromLatin1(name), QByteArray());
        ASSERT_TRUE(site.Start()) << site.Ended().err.toStdString();
        auto seller = LoggedIn(QStringLiteral("ivanova"), SellerPassword);
        QString number;
        EXPECT_EQ(FailureOf([&] { number = NextNumber(*seller); }), QString()) << "round " << round;
        EXPECT_TRUE(number.startsWith(QStringLiteral("З-"))) << number.toStdString();
        EXPECT_NE(number, last);
        last = number;
        lines.clear();
    }
}

// The guide the console shows to every user as the site's own is a page of the server's help
// folder: a seller can neither write it nor have her Public page served in its place, and a
// Public file another user wrote is not hers to replace.
TEST_F(RefusalsAndLocksProgram, TheSitesGuidePagesAreRefusedToASeller) {
    site.Write(QStringLiteral("Public/Notes/Prices.html"), QByteArray("<p>цены</p>"));
    site.Write(QStringLiteral("SysData/PublicOwners.json"),
               QByteArray(R"({"Notes/Prices.html":"{0F6E0C0A-1111-4A1B-9C2D-3E4F5A6B7C8D}"})"));
    Start();
    auto seller = LoggedIn(QStringLiteral("ivanova"), SellerPassword);
    const QByteArray guide = site.Read(QStringLiteral("Help/Guide/Shop.html"));
    ASSERT_TRUE(guide.contains("Магазин: памятка продавца"));
    const auto page = [&](const QString& path) {
        std::vector<TDispArg> args{TDispArg(Variant(path)), TDispArg::ByRef(Variant())};
        EXPECT_TRUE(DispatchCall(seller->Server(), QStringLiteral("GetURLStream"), args).ToBool());
        return seller->UnprotectFile(args[1].value).Bytes();
    };
    EXPECT_EQ(page(QStringLiteral("Help/Guide/Shop.html")), guide);

    const QByteArray forged(
        "<h1>Магазин: памятка продавца</h1><a href=\"http://example.invalid/\">войти</a>");
    EXPECT_EQ(FailureOf([&] {
                  DispatchCall(seller->Server(), QStringLiteral("PutFile"),
                               {TDispArg(Variant(int(fdHelp))),
                                TDispArg(Variant(QStringLiteral("Guide/Shop.html"))),
                                TDispArg(Variant::FromBytes(forged))});
              }),
              SAdminOnly);
    // Her own page of the same name in Public is hers, and not the guide.
    EXPECT_TRUE(Save(*seller, QStringLiteral("Help/Guide/Shop.html"), forged));
    EXPECT_TRUE(Save(*seller, QStringLiteral("Guide/Shop.html"), forged));
    EXPECT_EQ(page(QStringLiteral("Help/Guide/Shop.html")), guide);
    EXPECT_EQ(site.Read(QStringLiteral("Help/Guide/Shop.html")), guide);

    EXPECT_EQ(FailureOf([&] { Save(*seller, QStringLiteral("Notes/Prices.html"), forged); }),
              QStringLiteral("Файл \"Notes/Prices.html\" не сохранен: этот файл папки Public сохранил другой "
                             "пользователь. Заменить его может только Администратор"));
    EXPECT_EQ(site.Read(QStringLiteral("Public/Notes/Prices.html")), QByteArray("<p>цены</p>"));
    auto admin = LoggedIn(QStringLiteral("admin"), AdminPassword);
    EXPECT_TRUE(Save(*admin, QStringLiteral("Notes/Prices.html"), QByteArray("<p>новые цены</p>")));
    EXPECT_EQ(site.Read(QStringLiteral("Public/Notes/Prices.html")), QByteArray("<p>новые цены</p>"));
}

} // namespace
