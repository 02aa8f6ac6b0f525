#pragma once
// The bounds of the message queue on the real ServerHost of a demo site of the test's own, with
// small bounds in the section Messenger of its settings: each refuses the message with its own
// Russian text, the sender's console shows that text and keeps nothing, the server's log names
// the user, and the next message the bound allows goes through. Read messages give their space
// back, and messages a queue held before its bounds were set are all delivered. Included once by
// the SQLite and once by the PostgreSQL test program, which instantiate it for their engine.

#include "integration/MessengerSite.h"

#include <corelib/IniFiles.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <chrono>
#include <thread>

namespace {

struct MessengerLimits : ::testing::TestWithParam<SqlEngineTraits>, TSiteSession {
    std::unique_ptr<TMessengerScope> messenger;
    QString database;

    void SetUp() override {
        LogInAs(*this, Q("ivanova"));
        if (GetParam().Engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        database = MakeSite(AdminPassword, UserPassword);
    }

    void TearDown() override {
        messenger.reset();
        EndSession(HasFailure());
    }

    // Starts the site with these "key=value" lines in its section Messenger, and the messenger of
    // this process (the seller "ivanova") over its session.
    void Start(const QString& bounds) {
        {
            TMemIniFile ini(site->Path(Q("Bin/ServerHost.ini")));
            for (const QString& line : bounds.split(u'\n', Qt::SkipEmptyParts))
                ini.WriteString(Q("Messenger"), line.section(u'=', 0, 0), line.section(u'=', 1));
            ini.UpdateFile();
        }
        StartSite(Q("SHOP=libDemoShop.so"));
        ASSERT_NO_FATAL_FAILURE(ConnectSession());
        messenger = std::make_unique<TMessengerScope>(nullptr);
        IMessengerBroker& broker = MessengerBroker();
        Manager().SetCurrentUser(std::make_shared<TUserData>(broker.CurrentUserID(), broker.CurrentUserName(),
                                                             QString()));
        Manager().Initialize();
    }

    static TMessengerManager& Manager() { return MessengerManagerInstance(); }

    // What the console told its user when the server refused the message; empty when it went.
    static QString Put(const QString& recipient, const QString& text) {
        try {
            Manager().PutMessage(Manager().GetUserByName(recipient),
                                 std::make_shared<TMessageData>(Now(), text, Variant::Null(), 0, mtOutBound), false);
            return QString();
        } catch (const Exception& e) {
            return e.Message();
        }
    }

    // The same refusal for a message another session sends by the server's SendData.
    static QString Send(TOtherSession& from, const QString& recipient, const QString& text) {
        try {
            from.Call(Q("SendData"), {TDispArg(Variant(text)), TDispArg(Variant(recipient)), TDispArg(Variant(0)),
                                      TDispArg(Variant::Null())});
            return QString();
        } catch (const Exception& e) {
            return e.Message();
        }
    }

    // The subjects `session` takes from the queue until it is empty.
    static QStringList ReadAll(TOtherSession& session) {
        QStringList subjects;
        QString subject, sender;
        while (session.Receive(subject, sender, true) > 0)
            subjects << subject;
        return subjects;
    }

    qint64 DatabaseFileSize() const { return QFileInfo(site->Path(Q("DB/demo.db"))).size(); }
    bool OnSqlite() const { return GetParam().Engine == TSqlEngine::SQLite; }
};

const QString TooLong = Q("Сообщение слишком длинное (знаков: 101, допустимо не больше 100). Разделите его на части.");
const QString SenderFull = Q("Ваши сообщения еще не прочитаны (в очереди: 3). Новые можно будет отправить, когда "
                             "получатели прочтут прежние.");
const QString RecipientFull = Q("Пользователь \"smirnov\" еще не прочитал прежние сообщения (в очереди: 4). Новые "
                                "для него не принимаются, пока он их не прочтет.");

TEST_P(MessengerLimits, EachBoundRefusesWithItsTextAndTheNextAllowedMessageGoes) {
    ASSERT_NO_FATAL_FAILURE(Start(Q("MaxMessageLength=100\nMaxWaitingPerSender=3\nMaxWaitingPerRecipient=4\n"
                                    "SendRateMessages=0\n")));
    TOtherSession smirnov(Q("smirnov"), UserPassword);
    TOtherSession admin(Q("admin"), AdminPassword);

    EXPECT_EQ(Put(Q("smirnov"), QString(101, u'я')), TooLong);
    EXPECT_EQ(Put(Q("smirnov"), QString(100, u'я')), QString());
    EXPECT_EQ(Put(Q("smirnov"), Q("второе")), QString());
    EXPECT_EQ(Put(Q("smirnov"), Q("третье")), QString());
    // Three of hers wait: the fourth goes nowhere, whoever it is for.
    EXPECT_EQ(Put(Q("admin"), Q("четвертое")), SenderFull);
    // Another sender fills the second seller's place: four wait for him.
    EXPECT_EQ(Send(admin, Q("smirnov"), Q("от администратора")), QString());
    EXPECT_EQ(Send(admin, Q("smirnov"), Q("еще одно")), RecipientFull);

    // Reading makes room for both.
    QString subject, sender;
    EXPECT_EQ(smirnov.Receive(subject, sender, true), 4);
    EXPECT_EQ(subject, QString(100, u'я'));
    EXPECT_EQ(Put(Q("admin"), Q("четвертое")), QString());
    EXPECT_EQ(ReadAll(admin), QStringList{Q("четвертое")});
    EXPECT_EQ(Send(admin, Q("smirnov"), Q("еще одно")), QString());
    EXPECT_EQ(ReadAll(smirnov), (QStringList{Q("второе"), Q("третье"), Q("от администратора"), Q("еще одно")}));

    const QString log = site->Output();
    EXPECT_TRUE(log.contains(Q("SendData: ivanova: ") + TooLong)) << log.toStdString();
    EXPECT_TRUE(log.contains(Q("SendData: admin: ") + RecipientFull)) << log.toStdString();
}

TEST_P(MessengerLimits, SendingFasterThanTheRateWaitsOutItsWindow) {
    using namespace std::chrono;
    ASSERT_NO_FATAL_FAILURE(Start(Q("SendRateMessages=3\nSendRateSeconds=20\n")));
    TOtherSession smirnov(Q("smirnov"), UserPassword);
    TOtherSession admin(Q("admin"), AdminPassword);
    // The server's window opens when it takes the first message: after `first`, before its call
    // returns (`firstTaken`), however long a loaded machine makes the call.
    const auto first = steady_clock::now();
    EXPECT_EQ(Put(Q("smirnov"), Q("раз")), QString());
    const auto firstTaken = steady_clock::now();
    for (const QString& text : {Q("два"), Q("три")})
        EXPECT_EQ(Put(Q("smirnov"), text), QString());
    const QString refused = Put(Q("smirnov"), Q("четыре"));
    // The check means something only while the window of the first message lasts.
    ASSERT_LT(steady_clock::now() - first, seconds(20)) << "the sanitized server took the whole window";
    EXPECT_EQ(refused, Q("Слишком много сообщений подряд (допустимо не больше 3 за 20 с). Повторите отправку "
                         "чуть позже."));
    // Another user's messages go meanwhile.
    EXPECT_EQ(Send(admin, Q("smirnov"), Q("от администратора")), QString());

    std::this_thread::sleep_until(firstTaken + milliseconds(20300));
    EXPECT_EQ(Put(Q("smirnov"), Q("четыре")), QString());
    EXPECT_EQ(ReadAll(smirnov), (QStringList{Q("раз"), Q("два"), Q("три"), Q("от администратора"), Q("четыре")}));
}

TEST_P(MessengerLimits, ReadMessagesGiveTheirSpaceBack) {
    ASSERT_NO_FATAL_FAILURE(Start(Q("MaxMessageLength=300000\nMaxWaitingPerSender=50\n")));
    TOtherSession smirnov(Q("smirnov"), UserPassword);
    TOtherSession admin(Q("admin"), AdminPassword);
    // The first message opens the queue; what the database takes then is the measure.
    ASSERT_EQ(Send(admin, Q("smirnov"), Q("начало")), QString());
    ASSERT_EQ(ReadAll(smirnov), QStringList{Q("начало")});
    const qint64 before = DatabaseFileSize();

    const QString big(250000, u'я'); // about 500 KB in the database
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Send(admin, Q("smirnov"), big), QString()) << i;
    if (OnSqlite()) EXPECT_GT(DatabaseFileSize(), before + 9'000'000);
    EXPECT_EQ(ReadAll(smirnov).size(), 20);

    if (OnSqlite()) EXPECT_LT(DatabaseFileSize(), before + 500'000);
    TSqlConnection shop(database);
    shop.Open();
    TSqlStatement left(shop, Q("select count(*) from messages"));
    left.Open();
    ASSERT_TRUE(left.Next());
    EXPECT_EQ(left.Value(0).ToInt(), 0);
}

TEST_P(MessengerLimits, AQueueThatHeldMessagesBeforeKeepsThemAll) {
    // Five wait for the second seller from a server that had no bounds.
    {
        TSqlConnection shop(database);
        shop.Open();
        shop.Execute(Q("create table messages (ID integer primary key, RECIPIENT_ID varchar(38) not null, "
                       "SENDER varchar(64) not null, SENT double precision not null, FLAGS integer not null, "
                       "SUBJECT text, OWNER_DATA text)"));
        for (int id = 1; id <= 5; ++id) {
            TSqlStatement insert(shop, Q("insert into messages values (:ID, :R, :S, :T, 0, :SUBJECT, null)"));
            insert.SetParams({Variant(id), Variant(GUIDToString(SecondSellerID)), Variant(Q("admin")),
                              Variant(45000.0 + id), Variant(Q("старое %1").arg(id))});
            insert.Execute();
        }
    }
    ASSERT_NO_FATAL_FAILURE(Start(Q("MaxWaitingPerRecipient=4\n")));
    TOtherSession smirnov(Q("smirnov"), UserPassword);
    EXPECT_EQ(Put(Q("smirnov"), Q("новое")), RecipientFull);
    EXPECT_EQ(ReadAll(smirnov),
              (QStringList{Q("старое 1"), Q("старое 2"), Q("старое 3"), Q("старое 4"), Q("старое 5")}));
    EXPECT_EQ(Put(Q("smirnov"), Q("новое")), QString());
    EXPECT_EQ(ReadAll(smirnov), QStringList{Q("новое")});

    if (!OnSqlite()) return;
    // The file was made to give space back without losing a message.
    TSqlConnection shop(database);
    shop.Open();
    TSqlStatement mode(shop, Q("PRAGMA auto_vacuum"));
    mode.Open();
    ASSERT_TRUE(mode.Next());
    EXPECT_EQ(mode.Value(0).ToInt(), 2);
}

} // namespace
