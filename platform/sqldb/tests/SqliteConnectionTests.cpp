// What only the embedded engine does: files, locks and its own tables.

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlError.h>
#include <sqldb/SqlErrorText.h>
#include <sqldb/SqlStatement.h>
#include <support/RefusedChanges.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(SqliteConnection, ConnectWaitsForALockNoLongerThanItsTimeout) {
    QTemporaryDir dir;
    const QString cs = Q("Provider=SQLite;Data Source=") + dir.filePath(Q("locked.db"));
    TSqlConnection holder(cs);
    holder.Execute(Q("CREATE TABLE t (n INTEGER)"));
    // The open transaction keeps the file locked until the COMMIT below. The table is created
    // first so that there is a real database file to lock.
    holder.Execute(Q("BEGIN EXCLUSIVE"));

    TSqlConnection waiter(cs);
    // One second, short enough for a test and long enough to be told from a failure at once.
    waiter.SetConnectionTimeout(1);
    const auto started = std::chrono::steady_clock::now();
    try {
        waiter.Open();
        ADD_FAILURE() << "opened a locked database";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.NativeError(), Q("5")); // SQLITE_BUSY
    }
    // Shows that Open waited for the lock instead of giving up at the first refusal. The bound is
    // 900 ms rather than 1000 to leave room for the coarseness of timers.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_FALSE(waiter.Connected());
    holder.Execute(Q("COMMIT"));
    // A failed Open must leave the object usable: once the lock is gone the same connection opens.
    waiter.Open();
    EXPECT_TRUE(waiter.Connected());
}

TEST(SqliteConnection, RefusesWhatIsNoDatabase) {
    QTemporaryDir dir;
    QFile junk(dir.filePath(Q("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A SQLite file begins with a fixed header, which this one lacks. SQLite does not read the
    // file when it makes a handle, so the error expected from Open means that Open goes on to read
    // the content.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    TSqlConnection c(Q("Provider=SQLite;Data Source=") + junk.fileName());
    try {
        c.Open();
        ADD_FAILURE() << "opened a file that is no database";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.NativeError(), Q("26")); // SQLITE_NOTADB
    }
    // A connection string without a data source names nothing to open. In the next case SQLite
    // would create a missing file, but it does not create the folders above it.
    EXPECT_THROW(TSqlConnection(Q("Provider=SQLite")).Open(), ESqlError);
    EXPECT_THROW(
        TSqlConnection(Q("Provider=SQLite;Data Source=") + dir.filePath(Q("no/such/folder.db"))).Open(),
        ESqlError);
}

TEST(SqliteConnection, ItsOwnTablesAreNotListedAndForeignKeysHold) {
    QTemporaryDir dir;
    TSqlConnection c(Q("Data Source=") + dir.filePath(Q("own.db")));
    // AUTOINCREMENT makes SQLite keep a table of its own, sqlite_sequence, and UNIQUE makes it
    // build an automatic index. Neither may appear in the lists below, where the user's tables
    // stand in alphabetical order.
    c.Execute(Q("CREATE TABLE parent (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(10) UNIQUE);"
                "CREATE TABLE child (pid INTEGER REFERENCES parent (id));"
                "INSERT INTO parent (name) VALUES ('a')"));
    EXPECT_EQ(c.GetTableNames(), QStringList({Q("child"), Q("parent")}));
    EXPECT_TRUE(c.GetIndexNames(Q("parent")).isEmpty());
    try {
        // No parent has the id 99. SQLite by default checks references only on connections where
        // foreign keys are switched on, so the refusal shows that they are on for this one.
        c.Execute(Q("INSERT INTO child VALUES (99)"));
        ADD_FAILURE() << "a dangling reference was stored";
    } catch (const ESqlError& e) {
        // An extended result code: the constraint error 19 plus 3 × 256 for its foreign key kind
        // gives 787. The plain code would be 19 and would not tell which constraint failed.
        EXPECT_EQ(e.NativeError(), Q("787")); // SQLITE_CONSTRAINT_FOREIGNKEY
    }
}

TEST(SqliteConnection, ValuesStoredUnlikeTheirColumnComeBackAsStored) {
    QTemporaryDir dir;
    TSqlConnection c(Q("Data Source=") + dir.filePath(Q("loose.db")));
    // A declared type in SQLite is a preference and not a rule: a text that is no number stays
    // text in an INTEGER column, and 2.5 stays 2.5 because turning it into an integer would lose
    // the half.
    c.Execute(Q("CREATE TABLE t (n INTEGER, d DATE, f FLOAT); "
                "INSERT INTO t VALUES ('n/a', 'someday', 'x'), (2.5, 45351, 1)"));
    TSqlStatement st(c, Q("SELECT n, d, f FROM t"));
    st.Open();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0).ToString(), Q("n/a"));
    EXPECT_EQ(st.Value(1).ToString(), Q("someday"));
    EXPECT_EQ(st.Value(2).ToString(), Q("x"));
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0).ToDouble(), 2.5);
    // A number in a DATE column is read as a day count from 1899-12-30, so 45351 comes back as the
    // date 2024-02-29.
    EXPECT_EQ(st.Value(1).VarType(), varDate);
    EXPECT_EQ(st.Value(1).ToDate(), 45351.0);
    EXPECT_EQ(st.Value(2).ToDouble(), 1.0);
}

TEST(SqliteConnection, RowsChangedByTriggersAreNotCountedAsTheStatements) {
    QTemporaryDir dir;
    TSqlConnection c(Q("Data Source=") + dir.filePath(Q("audit.db")));
    // The trigger adds two audit rows for each updated row. A count that took them in would give 3
    // for the one-row update below instead of 1.
    c.Execute(Q("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER); CREATE TABLE audit (id INTEGER);"
                "CREATE TRIGGER t_upd AFTER UPDATE ON t BEGIN "
                "INSERT INTO audit VALUES (NEW.id); INSERT INTO audit VALUES (NEW.id); END;"
                "INSERT INTO t VALUES (1, 0), (2, 0)"));
    TSqlStatement update(c, Q("UPDATE t SET v = v + 1 WHERE id = :id"));
    update.SetParam(Q("id"), Variant(1));
    EXPECT_EQ(update.Execute(), 1);
    update.SetParam(Q("id"), Variant(3));
    // No row has the id 3. The same statement object runs again, and its count must not be left
    // over from the run before.
    EXPECT_EQ(update.Execute(), 0);
    EXPECT_EQ(c.Execute(Q("UPDATE t SET v = 5")), 2);
    // SQLite's own change counter is not touched by CREATE TABLE and would still say 2 from the
    // UPDATE, so the layer has to give 0 for such statements itself.
    EXPECT_EQ(c.Execute(Q("CREATE TABLE other (n INTEGER)")), 0);
}

// The file moved away under an open connection: every command says so in Russian, no empty file
// takes its place, and the same connection works again once the file is back.
TEST(SqliteConnection, AFileMovedAwayIsAnOutageUntilItIsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("shop.db"));
    const QString away = dir.filePath(Q("away.db"));
    TSqlConnection c(Q("Provider=SQLite;Data Source=") + path);
    c.Execute(Q("CREATE TABLE t (n INTEGER)"));
    c.Execute(Q("INSERT INTO t VALUES (1)"));
    // Both statements are made while the file is in place and used after it has been away, so they
    // have to outlive the connection they were made on.
    TSqlStatement count(c, Q("SELECT count(*) FROM t"));
    TSqlStatement insert(c, Q("INSERT INTO t VALUES (:n)"));

    ASSERT_TRUE(QFile::rename(path, away));
    // The first attempt finds the file gone under an open connection, and the later ones come
    // after a failure. All three must give the same outage and the same message.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            insert.SetParam(Q("n"), Variant(2));
            insert.Execute();
            ADD_FAILURE() << "wrote to a file that is gone";
        } catch (const ESqlError& e) {
            EXPECT_TRUE(e.Outage());
            EXPECT_EQ(e.Message(), SqlFileMissingText);
        }
    }
    // SQLite creates a missing file by default when it opens one, so an attempt to reconnect could
    // leave an empty database here and block the way back for the real one.
    EXPECT_FALSE(QFile::exists(path)) << "an empty database took the place of the one that went";

    ASSERT_TRUE(QFile::rename(away, path));
    // The back-off of the last failed attempt is short; the connection comes back within it.
    bool back = false;
    // Up to 100 attempts with 100 ms between them, about ten seconds at most. An outage is the one
    // error waited out; another kind ends the test at once.
    for (int attempt = 0; attempt < 100 && !back; ++attempt) {
        try {
            insert.SetParam(Q("n"), Variant(3));
            insert.Execute();
            back = true;
        } catch (const ESqlError& e) {
            ASSERT_TRUE(e.Outage()) << e.Message().toStdString();
            QThread::msleep(100);
        }
    }
    ASSERT_TRUE(back);
    count.Open();
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.Value(0).ToInt64(), 2); // 1 and 3: nothing was written while it was away
}

// A transaction whose database went is not carried on over the next connection: its statements
// and its commit fail, its rollback forgets it, and nothing of it is kept.
TEST(SqliteConnection, ATransactionDoesNotOutliveItsConnection) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("shop.db"));
    const QString away = dir.filePath(Q("away.db"));
    TSqlConnection c(Q("Provider=SQLite;Data Source=") + path);
    c.Execute(Q("CREATE TABLE t (n INTEGER)"));
    c.BeginTrans();
    // Not committed when the file goes, so this row must not be found at the end.
    c.Execute(Q("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(QFile::rename(path, away));
    EXPECT_THROW(c.Execute(Q("INSERT INTO t VALUES (2)")), ESqlError);
    ASSERT_TRUE(QFile::rename(away, path));
    // Gives the back-off after the failure time to pass with the file already back. The next
    // refusal is then due to the lost transaction and not to a missing file, which the message
    // checked below confirms.
    QThread::msleep(300);
    try {
        c.Execute(Q("INSERT INTO t VALUES (3)"));
        ADD_FAILURE() << "a statement of the lost transaction ran on a new connection";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(e.Outage());
        EXPECT_EQ(e.Message(), SqlTransactionLostText);
    }
    // The caller still owes the transaction an end, so it counts as open even though its
    // connection is gone.
    EXPECT_TRUE(c.InTransaction());
    // The commit reports the loss and closes the transaction at the same time. After that the
    // connection takes statements again, as the count below shows.
    EXPECT_THROW(c.CommitTrans(), ESqlError);
    EXPECT_FALSE(c.InTransaction());
    TSqlStatement count(c, Q("SELECT count(*) FROM t"));
    count.Open();
    ASSERT_TRUE(count.Next());
    // The rows 2 and 3 were refused and row 1 went with its transaction, so the table is empty.
    EXPECT_EQ(count.Value(0).ToInt64(), 0);
}

// The refusals SQLite makes, in Russian with the record and the field.
TEST(SqliteConnection, RefusedChangesNameTheRecordAndTheField) {
    QTemporaryDir dir;
    TSqlConnection c(Q("Provider=SQLite;Data Source=") + dir.filePath(Q("shop.db")));
    c.Execute(Q("CREATE TABLE categories (ID integer primary key)"));
    c.Execute(Q("CREATE TABLE goods (ID integer primary key, CATEGORY integer references categories (ID), "
                "NAME varchar(10) not null)"));
    c.Execute(Q("INSERT INTO categories VALUES (1)"));
    c.Execute(Q("INSERT INTO goods VALUES (1, 1, 'Бумага')"));
    // One case each for a field that must be filled, a repeated key and a broken reference. The
    // record is named from OLD_ID, the key before the change; the INSERT has no such parameter and
    // its message speaks of a new record. A refused statement changes nothing, so the cases all
    // start from the same rows.
    const RefusedChange cases[] = {
        {"UPDATE goods SET NAME = :NAME WHERE ID = :OLD_ID",
         {{"NAME", Variant::Null()}, {"OLD_ID", Variant(1)}},
         "Запись ID = 1: поле «NAME» должно быть заполнено"},
        {"INSERT INTO goods (ID, NAME) VALUES (:ID, :NAME)",
         {{"ID", Variant(1)}, {"NAME", Variant(Q("Клей"))}},
         "Новая запись: запись с таким значением поля «ID» уже есть"},
        {"DELETE FROM categories WHERE ID = :OLD_ID",
         {{"OLD_ID", Variant(1)}},
         "Запись ID = 1: значение ссылается на запись, которой нет, или на запись ссылаются другие данные"},
    };
    ExpectRefusedInRussian(c, cases);
}

// A database that takes no writes (here by the engine's own switch, as a file made read-only
// does): the write is refused in Russian, and once writes are allowed again they go through on
// the same connection.
TEST(SqliteConnection, AReadOnlyDatabaseRefusesInRussianAndIsWrittenOnceWritable) {
    QTemporaryDir dir;
    TSqlConnection c(Q("Provider=SQLite;Data Source=") + dir.filePath(Q("shop.db")));
    c.Execute(Q("CREATE TABLE t (n INTEGER)"));
    c.Execute(Q("PRAGMA query_only = 1"));
    try {
        c.Execute(Q("INSERT INTO t VALUES (1)"));
        ADD_FAILURE() << "wrote to a read-only database";
    } catch (const ESqlError& e) {
        // A refused write counts as an outage, like a missing file, although reading would still
        // be possible.
        EXPECT_TRUE(e.Outage());
        EXPECT_EQ(e.Message(), SqlReadOnlyText);
    }
    // The switch belongs to the SQLite handle it was set on, and the test does not set it back.
    // This write counts on the connection having left that setting behind after the outage, as a
    // newly opened handle does.
    c.Execute(Q("INSERT INTO t VALUES (2)"));
    TSqlStatement count(c, Q("SELECT count(*) FROM t"));
    count.Open();
    ASSERT_TRUE(count.Next());
    // One row, the 2: the refused insert left nothing and was not repeated later.
    EXPECT_EQ(count.Value(0).ToInt64(), 1);
}
