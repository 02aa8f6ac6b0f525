// A PostgreSQL cluster of the test's own stopped and started under open connections: statements
// fail with the Russian outage text while it is down and succeed once it is back, on the same
// connections; the log has one line per outage and one per recovery; a transaction the outage cut
// is not carried on over the new connection. And the refusals of changes told in Russian with
// the field they concern.

#include <TestDatabase.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlError.h>
#include <sqldb/SqlErrorText.h>
#include <sqldb/SqlStatement.h>
#include <support/RefusedChanges.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Runs scripts/pg.sh; its last line of output.
QString PgScript(const QString& command, const QString& dir) {
    QProcess script;
    script.start(Q("bash"), {Q(VORNA_SOURCE_DIR "/scripts/pg.sh"), command, dir});
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        ADD_FAILURE() << "pg.sh " << command.toStdString() << ": "
                      << script.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();
}

// A cluster of the test's own (never the shared one, which other tests use meanwhile).
struct OwnCluster {
    QTemporaryDir dir{Q("/tmp/vorna-pg-outage.XXXXXX")};
    QString connectionString;
    OwnCluster() { connectionString = Q("Provider=PostgreSQL;") + PgScript(Q("start"), dir.path()); }
    ~OwnCluster() { PgScript(Q("stop"), dir.path()); }
    void Halt() { PgScript(Q("halt"), dir.path()); }
    void Resume() { PgScript(Q("resume"), dir.path()); }
};

// The lines the SQL layer logs while it lives.
class LogLines {
public:
    LogLines() {
        Lines().clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (qstrcmp(context.category, "vorna.sqldb") != 0) return;
                const std::lock_guard<std::mutex> lock(Lock());
                Lines() << text;
            });
    }
    ~LogLines() { qInstallMessageHandler(m_previous); }
    QStringList All() const {
        const std::lock_guard<std::mutex> lock(Lock());
        return Lines();
    }
    int Count(const QString& part) const {
        const std::lock_guard<std::mutex> lock(Lock());
        return int(Lines().filter(part).size());
    }

private:
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    QtMessageHandler m_previous;
};

qint64 CountRows(TSqlConnection& c, const QString& table = QStringLiteral("goods")) {
    TSqlStatement st(c, Q("SELECT count(*) FROM ") + table);
    st.Open();
    return st.Next() ? st.Value(0).ToInt64() : -1;
}

// The outage text of a statement that fails, or the failure's own words.
QString FailureOf(const std::function<void()>& work) {
    try {
        work();
        return Q("(succeeded)");
    } catch (const ESqlError& e) {
        return e.Outage() ? e.Message() : Q("not an outage: ") + e.Message();
    }
}

// Runs the work until it succeeds, for at most 30 s (the back-off is a few seconds at most).
bool SucceedsSoon(const std::function<void()>& work) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        try {
            work();
            return true;
        } catch (const ESqlError& e) {
            if (!e.Outage()) ADD_FAILURE() << e.Message().toStdString();
            QThread::msleep(200);
        }
    }
    return false;
}

TEST(PgOutage, ConnectionsRideOutTheServerStoppedAndStarted) {
    if (!TestDatabase::Required() && PgConnInfo().isEmpty()) GTEST_SKIP() << "no PostgreSQL";
    OwnCluster cluster;
    ASSERT_FALSE(cluster.dir.path().isEmpty());
    const LogLines log;
    TSqlConnection reader(cluster.connectionString), writer(cluster.connectionString);
    writer.Execute(Q("CREATE TABLE goods (id integer primary key, qty integer not null)"));
    writer.Execute(Q("INSERT INTO goods VALUES (1, 10)"));
    ASSERT_EQ(CountRows(reader), 1);
    TSqlStatement insert(writer, Q("INSERT INTO goods VALUES (:id, 1)"));

    for (int outage = 0; outage < 2; ++outage) {
        cluster.Halt();
        // Each connection meets the outage; neither logs it twice.
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(FailureOf([&] { CountRows(reader); }), SqlOutageText);
            EXPECT_EQ(FailureOf([&] {
                          insert.SetParam(Q("id"), Variant(100 + attempt));
                          insert.Execute();
                      }),
                      SqlOutageText);
        }
        cluster.Resume();
        ASSERT_TRUE(SucceedsSoon([&] { CountRows(reader); }));
        ASSERT_TRUE(SucceedsSoon([&] {
            insert.SetParam(Q("id"), Variant(2 + outage));
            insert.Execute();
        }));
        EXPECT_EQ(CountRows(reader), 2 + outage) << "a save failed in the outage was kept";
        EXPECT_EQ(log.Count(Q("недоступна (")), outage + 1);
        EXPECT_EQ(log.Count(Q("снова доступна")), outage + 1);
    }

    // A transaction the outage cut: its next statement and its commit fail, on no new
    // connection, and nothing of it stays.
    writer.BeginTrans();
    writer.Execute(Q("INSERT INTO goods VALUES (50, 1)"));
    cluster.Halt();
    cluster.Resume();
    EXPECT_EQ(FailureOf([&] { writer.Execute(Q("INSERT INTO goods VALUES (51, 1)")); }),
              SqlTransactionLostText);
    QThread::msleep(300);
    EXPECT_EQ(FailureOf([&] { writer.Execute(Q("INSERT INTO goods VALUES (52, 1)")); }),
              SqlTransactionLostText);
    EXPECT_TRUE(writer.InTransaction());
    writer.RollbackTrans();
    ASSERT_TRUE(SucceedsSoon([&] { CountRows(reader); }));
    EXPECT_EQ(CountRows(reader), 3);
    EXPECT_EQ(CountRows(writer), 3);
}

// Clients reading and saving while the server is stopped and started again and again: no save
// is half applied, every failed call says the database is away (or that its transaction was
// cut), and every client works again afterwards on its own connection. CI runs a small storm;
// VORNA_OUTAGE_LOAD="clients,seconds,restarts" sets another (50,60,10 is the full one).
TEST(PgOutage, AStormOfRestartsUnderLoadLeavesNoSaveHalfApplied) {
    if (!TestDatabase::Required() && PgConnInfo().isEmpty()) GTEST_SKIP() << "no PostgreSQL";
    QStringList load = qEnvironmentVariable("VORNA_OUTAGE_LOAD", Q("8,16,3")).split(QLatin1Char(','));
    const int clients = load.value(0).toInt(), seconds = load.value(1).toInt(),
              restarts = load.value(2).toInt();
    ASSERT_GT(clients, 0);
    ASSERT_GT(restarts, 0);
    OwnCluster cluster;
    const LogLines log;
    {
        TSqlConnection setup(cluster.connectionString);
        setup.Execute(Q("CREATE TABLE saves (batch integer not null, part integer not null)"));
    }
    std::atomic<bool> stop{false};
    std::mutex lock;
    QStringList wrongFailures;
    std::vector<int> committed;
    std::atomic<int> failedCalls{0}, goodCalls{0};
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            TSqlConnection c(cluster.connectionString);
            for (int round = 0; !stop; ++round) {
                const int batch = client * 1000000 + round;
                try {
                    if (round % 2 == 0) {
                        CountRows(c, Q("saves"));
                    } else {
                        c.BeginTrans();
                        c.Execute(Q("INSERT INTO saves VALUES (%1, 1)").arg(batch));
                        QThread::msleep(2);
                        c.Execute(Q("INSERT INTO saves VALUES (%1, 2)").arg(batch));
                        c.CommitTrans();
                        const std::lock_guard<std::mutex> guard(lock);
                        committed.push_back(batch);
                    }
                    ++goodCalls;
                } catch (const ESqlError& e) {
                    ++failedCalls;
                    if (!e.Outage() ||
                        (e.Message() != SqlOutageText && e.Message() != SqlTransactionLostText)) {
                        const std::lock_guard<std::mutex> guard(lock);
                        wrongFailures << e.Message();
                    }
                    if (c.InTransaction()) c.RollbackTrans();
                    QThread::msleep(20);
                }
            }
        });
    const int cycle = seconds * 1000 / restarts;
    for (int restart = 0; restart < restarts; ++restart) {
        QThread::msleep(std::max(0, cycle - 1000) / 2);
        cluster.Halt();
        QThread::msleep(300);
        cluster.Resume();
        QThread::msleep(std::max(0, cycle - 1000) / 2);
    }
    // Every client is back within the back-off.
    QThread::msleep(6000);
    const int goodBefore = goodCalls;
    QThread::msleep(2000);
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(goodCalls.load(), goodBefore) << "no call succeeded after the last restart";
    EXPECT_GT(failedCalls.load(), 0) << "the restarts went unnoticed";
    EXPECT_TRUE(wrongFailures.isEmpty()) << wrongFailures.join(QLatin1Char('\n')).toStdString();
    TSqlConnection check(cluster.connectionString);
    TSqlStatement halves(check, Q("SELECT count(*) FROM (SELECT batch FROM saves GROUP BY batch "
                                  "HAVING count(*) <> 2 OR min(part) <> 1 OR max(part) <> 2) AS h"));
    halves.Open();
    ASSERT_TRUE(halves.Next());
    EXPECT_EQ(halves.Value(0).ToInt64(), 0) << "a save was half applied";
    EXPECT_GE(CountRows(check, Q("saves")), qint64(committed.size()) * 2)
        << "a save reported done is missing";
    EXPECT_EQ(log.Count(Q("недоступна (")), restarts) << log.All().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.Count(Q("снова доступна")), restarts);
    std::printf("%d clients, %d s, %d restarts: %d calls done, %d failed with the outage text, %zu saves\n",
                clients, seconds, restarts, goodCalls.load(), failedCalls.load(), committed.size());
}

// A change the database refuses, in Russian, with the field it concerns.
TEST(PgChangeErrors, RefusalsNameTheirField) {
    std::unique_ptr<TestDatabase> db;
    VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
    TSqlConnection c(db->ConnectionString());
    c.Execute(Q("CREATE TABLE categories (ID integer primary key)"));
    c.Execute(Q("CREATE TABLE goods (ID integer primary key, CATEGORY integer references categories (ID), "
                "NAME varchar(10) not null, PRICE numeric(12, 2), MADE date)"));
    c.Execute(Q("INSERT INTO categories VALUES (1)"));
    c.Execute(Q("INSERT INTO goods VALUES (1, 1, 'Бумага', 1, '2026-01-01')"));
    const RefusedChange cases[] = {
        {"UPDATE goods SET PRICE = :PRICE WHERE ID = :OLD_ID",
         {{"PRICE", Variant(1e20)}, {"OLD_ID", Variant(1)}},
         "Запись ID = 1: значение 1E20 поля «PRICE» слишком велико (не больше 10 цифр до запятой)"},
        {"UPDATE goods SET NAME = :NAME WHERE ID = :OLD_ID",
         {{"NAME", Variant(Q("Бумага офисная"))}, {"OLD_ID", Variant(1)}},
         "Запись ID = 1: текст поля «NAME» длиннее 10 знаков"},
        {"INSERT INTO goods (ID, NAME) VALUES (:ID, :NAME)",
         {{"ID", Variant(2)}, {"NAME", Variant::Null()}},
         "Новая запись: поле «NAME» должно быть заполнено"},
        {"INSERT INTO goods (ID, NAME) VALUES (:ID, :NAME)",
         {{"ID", Variant(1)}, {"NAME", Variant(Q("Клей"))}},
         "Новая запись: запись с таким значением поля «ID» уже есть"},
        {"INSERT INTO goods (ID, CATEGORY, NAME) VALUES (:ID, :CATEGORY, :NAME)",
         {{"ID", Variant(3)}, {"CATEGORY", Variant(99)}, {"NAME", Variant(Q("Клей"))}},
         "Новая запись: значение поля «CATEGORY» ссылается на запись, которой нет"},
        {"DELETE FROM categories WHERE ID = :OLD_ID",
         {{"OLD_ID", Variant(1)}},
         "Запись ID = 1: на запись ссылаются данные таблицы «goods», ее нельзя удалить"},
        {"UPDATE goods SET MADE = :MADE WHERE ID = :OLD_ID",
         {{"MADE", Variant(Q("2026-02-31"))}, {"OLD_ID", Variant(1)}},
         "Запись ID = 1: в поле «MADE» несуществующая дата «2026-02-31»"},
    };
    ExpectRefusedInRussian(c, cases);
}

} // namespace
