// The script runner on both engines; AdoSqliteTests.cpp and pg/AdoPgTests.cpp run it.

#include "AdoSuite.h"

#include <sqldb/SqlError.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Size of a script as the progress reports count it: the characters of each line plus one for its
// line break, the last line included. The lines "ab" and "" give 3 + 1 = 4.
int Length(const QStringList& script) {
    int n = 0;
    for (const QString& line : script)
        n += int(line.size()) + 1;
    return n;
}

} // namespace

TEST_P(AdoSuite, RunsStatementsByTerminatorsAndGoLines) {
    // The script mixes the cases that matter for splitting: a terminator inside a literal, two
    // statements on one line, a view ended by GO, and a statement over two lines.
    const QStringList script = {
        Q("CREATE TABLE t (n INTEGER, s VARCHAR(20));"),
        Q(""),
        Q("  INSERT INTO t VALUES (1, 'a;b'); INSERT INTO t VALUES (2, 'b');  "),
        Q("CREATE VIEW v AS"),
        Q("SELECT n FROM t"),
        Q("GO"),
        Q("UPDATE t SET n = n + 10"),
        Q("WHERE n = 2;"),
    };
    auto& calls = Record();
    ASSERT_TRUE(Db().ExecuteScript(script, true, false));
    // The view sees 1 and the updated 2 + 10, so the sum is 13.
    EXPECT_EQ(Scalar(Q("SELECT sum(n) FROM v")).ToInt(), 13);
    EXPECT_EQ(Scalar(Q("SELECT s FROM t WHERE n = 1")).ToString(), Q("a;b"));

    const int max = Length(script);
    // There is an opening call with no text, one call for each of the four texts run, and a
    // closing call.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].script, QString());
    EXPECT_EQ(calls[0].current, 0);
    EXPECT_EQ(calls[1].script, script[0]);
    // Two statements on one line run as one text; a blank line before a statement adds nothing.
    EXPECT_EQ(calls[2].script, Q("INSERT INTO t VALUES (1, 'a;b'); INSERT INTO t VALUES (2, 'b');"));
    // The GO line stands for the terminator (dropped again before a view runs).
    EXPECT_EQ(calls[3].script, Q("CREATE VIEW v AS\nSELECT n FROM t\n;"));
    EXPECT_EQ(calls[4].script, Q("UPDATE t SET n = n + 10\nWHERE n = 2;"));
    int current = 0;
    // Progress grows by the length of the text just run, so the first statement moves it from 0 to
    // 42. Blank lines, trimmed spaces and line ends between statements aren't counted here, so the
    // sum stays below max.
    for (size_t i = 1; i <= 4; ++i) {
        current += int(calls[i].script.size());
        EXPECT_EQ(calls[i].current, current);
        EXPECT_EQ(calls[i].max, max);
        EXPECT_FALSE(calls[i].error);
    }
    // The closing call repeats the last text and jumps to max, which makes up for the uncounted
    // characters.
    EXPECT_EQ(calls[5].script, calls[4].script);
    EXPECT_EQ(calls[5].current, max);
}

TEST_P(AdoSuite, ALowerCaseGoIsNoSeparator) {
    Db().Execute(Q("CREATE TABLE t (n INTEGER)"));
    auto& calls = Record();
    // The lower-case go becomes part of the first statement, which then fails as a whole, so the
    // value 1 is never stored. The last argument lets the script go on after an error, and the sum
    // is 2.
    EXPECT_TRUE(Db().ExecuteScript(
        {Q("INSERT INTO t VALUES (1)"), Q("go"), Q(";"), Q("INSERT INTO t VALUES (2);")}, false, true));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].script, Q("INSERT INTO t VALUES (1)\ngo\n;"));
    EXPECT_TRUE(calls[1].error);
    EXPECT_FALSE(calls[2].error);
    EXPECT_EQ(Scalar(Q("SELECT sum(n) FROM t")).ToInt(), 2);
}

TEST_P(AdoSuite, BodiesWithInnerTerminatorsRunWhole) {
    QStringList script;
    if (E().Engine == TSqlEngine::SQLite) {
        // The terminators inside BEGIN and END belong to the trigger, so the runner must not send
        // the text before "END;" is reached.
        script = {Q("CREATE TABLE t (n INTEGER); CREATE TABLE log (n INTEGER);"),
                  Q("CREATE TRIGGER t_log AFTER INSERT ON t BEGIN"),
                  Q("  INSERT INTO log VALUES (new.n);"),
                  Q("  INSERT INTO log VALUES (new.n * 10);"),
                  Q("END;"),
                  Q("INSERT INTO t VALUES (2);")};
    } else {
        // On PostgreSQL the body stands between $$ marks, and the terminators inside them must not
        // split it.
        script = {Q("CREATE TABLE t (n INTEGER); CREATE TABLE log (n INTEGER);"),
                  Q("CREATE FUNCTION t_log() RETURNS trigger AS $$"),
                  Q("BEGIN"),
                  Q("  INSERT INTO log VALUES (new.n);"),
                  Q("  INSERT INTO log VALUES (new.n * 10);"),
                  Q("  RETURN new;"),
                  Q("END"),
                  Q("$$ LANGUAGE plpgsql;"),
                  Q("CREATE TRIGGER t_log AFTER INSERT ON t FOR EACH ROW EXECUTE FUNCTION t_log();"),
                  Q("INSERT INTO t VALUES (2);")};
    }
    ASSERT_TRUE(Db().ExecuteScript(script, true, false));
    // Inserting 2 logs 2 and 2 * 10, which gives 22 only if both inner statements are in the body.
    EXPECT_EQ(Scalar(Q("SELECT sum(n) FROM log")).ToInt(), 22);
}

TEST_P(AdoSuite, IgnoredServerErrorsCountAsDone) {
    // The value 'a' is already present, so the second of the three inserts below breaks the unique
    // rule.
    Db().Execute(Q("CREATE TABLE u (code VARCHAR(10) NOT NULL UNIQUE); INSERT INTO u VALUES ('a')"));
    const QStringList script = {Q("INSERT INTO u VALUES ('b');"), Q("INSERT INTO u VALUES ('a');"),
                                Q("INSERT INTO u VALUES ('c');")};
    // Listed: the violation counts as done, the rest of the transaction commits.
    Db().SetIgnoredServerErrors({Q("2627"), Q(E().UniqueViolation)});
    auto& calls = Record();
    ASSERT_TRUE(Db().ExecuteScript(script, true, false));
    ASSERT_EQ(calls.size(), 5u);
    for (const ProgressCall& call : calls)
        EXPECT_FALSE(call.error) << call.script.toStdString();
    // The earlier 'a' and the new 'b' and 'c' make three rows.
    EXPECT_EQ(Scalar(Q("SELECT count(*) FROM u")).ToInt(), 3);

    // Not listed: the script stops, rolls back and raises the database's error.
    Db().Execute(Q("DELETE FROM u WHERE code <> 'a'"));
    Db().SetIgnoredServerErrors({Q("2627")});
    // The exception is caught by hand so that its native code can be compared.
    try {
        Db().ExecuteScript(script, true, false);
        ADD_FAILURE() << "the violation was not raised";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.NativeError(), Q(E().UniqueViolation));
    }
    EXPECT_FALSE(Db().InTransaction());
    // Only 'a' is left, because the insert of 'b' that had succeeded was rolled back too.
    EXPECT_EQ(Scalar(Q("SELECT count(*) FROM u")).ToInt(), 1);
}

TEST_P(AdoSuite, ContinueOnErrorReportsFailuresAndKeepsTheRest) {
    Db().Execute(Q("CREATE TABLE u (code VARCHAR(10) NOT NULL UNIQUE); INSERT INTO u VALUES ('a')"));
    auto& calls = Record();
    // Both failures happen inside one transaction that must still commit. PostgreSQL refuses
    // further statements after an error until a rollback, at least to a savepoint, so a failed
    // statement must be undone on its own.
    ASSERT_TRUE(
        Db().ExecuteScript({Q("INSERT INTO u VALUES ('b');"), Q("INSERT INTO u VALUES ('a');"),
                            Q("INSERT INTO no_such_table VALUES (1);"), Q("INSERT INTO u VALUES ('c');")},
                           true, true));
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_FALSE(calls[1].error);
    EXPECT_TRUE(calls[2].error);
    EXPECT_TRUE(calls[3].error);
    EXPECT_FALSE(calls[4].error);
    // The closing call carries the outcome of the last statement, not of the whole run: two
    // statements failed, but the last one succeeded.
    EXPECT_FALSE(calls[5].error);
    EXPECT_EQ(Scalar(Q("SELECT count(*) FROM u")).ToInt(), 3);
}

TEST_P(AdoSuite, ACancelledScriptRollsBackAndFails) {
    Db().Execute(Q("CREATE TABLE t (n INTEGER)"));
    const QStringList script = {Q("INSERT INTO t VALUES (1);"), Q("INSERT INTO t VALUES (2);")};
    auto& calls = Record(1); // cancels once the first statement has run
    EXPECT_FALSE(Db().ExecuteScript(script, true, false));
    // The calls are the opening one and the one for the first statement, where the cancel takes
    // effect; a cancelled run makes no closing call.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(Scalar(Q("SELECT count(*) FROM t")).ToInt(), 0);
    // Without a transaction what ran stays, and the run still fails.
    Record(1);
    EXPECT_FALSE(Db().ExecuteScript(script, false, false));
    // The first run left nothing behind, so the single row comes from this one.
    EXPECT_EQ(Scalar(Q("SELECT count(*) FROM t")).ToInt(), 1);
}

TEST_P(AdoSuite, TextAfterTheLastTerminatorRuns) {
    auto& calls = Record();
    ASSERT_TRUE(
        Db().ExecuteScript({Q("CREATE TABLE t (n INTEGER);"), Q("INSERT INTO t VALUES (1)")}, true, false));
    EXPECT_EQ(Scalar(Q("SELECT count(*) FROM t")).ToInt(), 1);
    // The opening call, two statements and the closing call make four; the last statement needed
    // no terminator.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].script, Q("INSERT INTO t VALUES (1)"));
    // A failing last statement fails the script instead of vanishing.
    EXPECT_THROW(
        Db().ExecuteScript({Q("INSERT INTO t VALUES (2);"), Q("INSERT INTO t VALUES (")}, true, false),
        ESqlError);
    // The insert of 2 had run before the error and was rolled back, so the count is still 1.
    EXPECT_EQ(Scalar(Q("SELECT count(*) FROM t")).ToInt(), 1);
    // Starting a new recording empties the list that calls already refers to, so the counts below
    // cover the next run alone.
    Record();
    // When errors are allowed, the run returns true even if its only statement failed; the failure
    // shows only in the progress calls.
    EXPECT_TRUE(Db().ExecuteScript({Q("INSERT INTO t VALUES (")}, true, true));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[1].error);
    EXPECT_TRUE(calls[2].error);
    // A script with no lines returns false, as nothing was run.
    EXPECT_FALSE(Db().ExecuteScript({}, true, false));
}

TEST_P(AdoSuite, ServesTheConnectionInterface) {
    // The tables are created in reverse order, so the expected list shows that names come back
    // sorted.
    Db().Execute(Q("CREATE TABLE beta (x INTEGER); CREATE TABLE alpha (y INTEGER)"));
    IDBConnection& intf = Db();
    EXPECT_EQ(intf.GetDriverName(), Q(E().Name));
    EXPECT_EQ(intf.GetDriverFamily(), TDBDriverFamily::dfADO);
    EXPECT_EQ(intf.GetIniSection(), Q("Main"));
    EXPECT_EQ(intf.GetConnectionString(), Db().ConnectionString());
    QStringList list;
    intf.GetObjectList(list);
    EXPECT_EQ(list, QStringList({Q("alpha"), Q("beta")}));
    // Questions about fields get neutral answers on this connection: the list keeps what it held,
    // and the type is 0 although alpha does have a column y.
    list = {Q("kept")};
    intf.GetObjectFieldList(Q("alpha"), list);
    EXPECT_EQ(list, QStringList({Q("kept")}));
    EXPECT_EQ(intf.GetFieldDataType(Q("alpha"), Q("y")), 0);
}
