// The engine suite itself; tests/SqliteSuiteTests.cpp and tests/pg/PgSuiteTests.cpp run it.

#include "SqlSuite.h"

#include <sqldb/SqlError.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>

#include <QDate>
#include <QScopeGuard>
#include <QTime>
#include <chrono>
#include <climits>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace {

// Counts whole days from 30 December 1899, the zero of the date values used here: Day(2024, 2, 29)
// is 45351 and Day(1899, 12, 29) is -1.
double Day(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }
double At(int h, int mi, int s, int ms) { return (((h * 60.0 + mi) * 60.0 + s) * 1000.0 + ms) / 86400000.0; }

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Runs `body` and returns the ESqlError it raised; fails the test when it raised none.
template <class F>
ESqlError Raised(F body) {
    // An exception of another type is not caught here and ends the test as an error of its own.
    try {
        body();
    } catch (const ESqlError& e) {
        return e;
    }
    // ADD_FAILURE records the failure and goes on, which a function with a result needs: FAIL and
    // the ASSERT macros return without a value and would not compile here. The blank error below
    // only lets the caller finish.
    ADD_FAILURE() << "no ESqlError was raised";
    return ESqlError(QString());
}

}  // namespace

TEST_P(SqlSuite, TypesWidthsAndValuesReadBack) {
    // The date-time, blob and GUID types have other names on each engine, so the traits supply
    // them. The generated column twice is there to be reported as read-only.
    Db().Execute(Q("CREATE TABLE item (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, "
                   "code CHAR(5), amount NUMERIC(12,2), ratio NUMERIC(30,10), qty SMALLINT, big BIGINT, "
                   "flag BOOLEAN, price DOUBLE PRECISION, born DATE, stamp %1, memo TEXT, data %2, uid %3, "
                   "twice INTEGER GENERATED ALWAYS AS (qty * 2) STORED)")
                     .arg(Q(E().DateTimeType), Q(E().BlobType), Q(E().GuidType)));
    // The length 7 has to be given: the first byte is zero, and without a length the array would
    // end there and be empty.
    const QByteArray bytes("\x00\x01\xFF\x7F'\"\\", 7);
    const QString memo = Q("Первая строка\nвторая — «кавычки» и 'апостроф'");
    TSqlStatement insert(Db(), Q("INSERT INTO item (id, name, code, amount, ratio, qty, big, flag, price, born, "
                                 "stamp, memo, data, uid) VALUES (:id, :name, :code, :amount, :ratio, :qty, :big, "
                                 ":flag, :price, :born, :stamp, :memo, :data, :uid)"));
    // The values are picked to show losses. 12345600 is 1234.56 in units of 1/10000, and
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it reads back right only if it
    // never passes through one.
    insert.SetParams({7, Q("Пётр O'Neil"), Q("ABCDE"), Variant::FromCurrencyScaled(12345600), 3.1415926535, 12,
                      9007199254740993LL, true, 0.1, Variant::FromDate(Day(2024, 2, 29)),
                      Variant::FromDate(Day(2024, 2, 29) + At(13, 45, 30, 250)), memo, Variant::FromBytes(bytes),
                      Q("{0F8FAD5B-D9CB-469F-A165-70867728950E}")});
    EXPECT_EQ(insert.Execute(), 1);
    // Only id and name are NOT NULL; everything else is bound as Null. The generated twice is Null
    // too, because NULL * 2 is NULL.
    insert.SetParams({8, Q("пусто"), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                      Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                      Variant::Null(), Variant::Null(), Variant::Null()});
    EXPECT_EQ(insert.Execute(), 1);

    TSqlStatement select(Db(), Q("SELECT id, name, code, amount, ratio, qty, big, flag, price, born, stamp, memo, "
                                 "data, uid, twice, id + 1 AS next_id FROM item ORDER BY id"));
    select.Open();
    struct Expected {
        const char* name;
        TFieldType type;
        int size, precision, scale;
        bool nullable, key, readOnly;
    };
    // The order is that of the SELECT list, since rows are matched to columns by index. For both
    // numeric columns the size repeats the scale: NUMERIC(12,2) gives size 2, precision 12, scale
    // 2. The GUID size of 38 is 32 hex digits, 4 hyphens and 2 braces.
    const Expected expected[] = {
        {"id", TFieldType::ftInteger, 0, 0, 0, false, true, false},
        {"name", TFieldType::ftString, 40, 0, 0, false, false, false},
        {"code", TFieldType::ftFixedChar, 5, 0, 0, true, false, false},
        {"amount", TFieldType::ftBCD, 2, 12, 2, true, false, false},
        {"ratio", TFieldType::ftFMTBcd, 10, 30, 10, true, false, false},
        {"qty", TFieldType::ftSmallint, 0, 0, 0, true, false, false},
        {"big", TFieldType::ftLargeint, 0, 0, 0, true, false, false},
        {"flag", TFieldType::ftBoolean, 0, 0, 0, true, false, false},
        {"price", TFieldType::ftFloat, 0, 0, 0, true, false, false},
        {"born", TFieldType::ftDate, 0, 0, 0, true, false, false},
        {"stamp", TFieldType::ftDateTime, 0, 0, 0, true, false, false},
        {"memo", TFieldType::ftMemo, 0, 0, 0, true, false, false},
        {"data", TFieldType::ftBlob, 0, 0, 0, true, false, false},
        {"uid", TFieldType::ftGuid, 38, 0, 0, true, false, false},
        {"twice", TFieldType::ftInteger, 0, 0, 0, true, false, true},
    };
    const auto& columns = select.Columns();
    // The extra one is the expression next_id, checked after the loop. This must be an ASSERT,
    // because the loop indexes the columns without looking at their number.
    ASSERT_EQ(columns.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const TSqlColumn& c = columns[i];
        EXPECT_EQ(c.Name, Q(expected[i].name));
        EXPECT_EQ(c.BaseTable, Q("item"));
        EXPECT_EQ(c.BaseColumn, Q(expected[i].name));
        // Enum values are compared as int so that a failure prints readable numbers.
        EXPECT_EQ(int(c.DataType), int(expected[i].type));
        EXPECT_EQ(c.Size, expected[i].size);
        EXPECT_EQ(c.Precision, expected[i].precision);
        EXPECT_EQ(c.Scale, expected[i].scale);
        EXPECT_EQ(c.Nullable, expected[i].nullable);
        EXPECT_EQ(c.Key, expected[i].key);
        EXPECT_EQ(c.ReadOnly, expected[i].readOnly);
    }
    // A computed column has no table behind it, so it names no base table and cannot be written.
    EXPECT_EQ(columns.back().Name, Q("next_id"));
    EXPECT_TRUE(columns.back().ReadOnly);
    EXPECT_TRUE(columns.back().BaseTable.isEmpty());

    ASSERT_TRUE(select.Next());
    EXPECT_EQ(select.Value(0).ToInt(), 7);
    // The column is called name; looking it up as NAME shows that case does not matter.
    EXPECT_EQ(select.Value(Q("NAME")).ToString(), Q("Пётр O'Neil"));
    EXPECT_EQ(select.Value(2).ToString(), Q("ABCDE"));
    EXPECT_EQ(select.Value(3).VarType(), varCurrency);
    EXPECT_EQ(select.Value(3).ToCurrencyScaled(), 12345600);
    // A decimal column goes through a conversion, so a tiny difference is allowed. The DOUBLE
    // PRECISION value 0.1 further down must come back exactly.
    EXPECT_NEAR(select.Value(4).ToDouble(), 3.1415926535, 1e-12);
    EXPECT_EQ(select.Value(5).ToInt(), 12);
    EXPECT_EQ(select.Value(6).ToInt64(), 9007199254740993LL);
    EXPECT_EQ(select.Value(7).VarType(), varBoolean);
    EXPECT_TRUE(select.Value(7).ToBool());
    EXPECT_EQ(select.Value(8).ToDouble(), 0.1);
    EXPECT_EQ(select.Value(9).VarType(), varDate);
    EXPECT_EQ(select.Value(9).ToDate(), Day(2024, 2, 29));
    // The tolerance of 1e-9 day is about 0.09 milliseconds, so losing even one of the 250
    // milliseconds would fail.
    EXPECT_NEAR(select.Value(10).ToDate(), Day(2024, 2, 29) + At(13, 45, 30, 250), 1e-9);
    EXPECT_EQ(select.Value(11).ToString(), memo);
    EXPECT_EQ(select.Value(12).Bytes(), bytes);
    EXPECT_EQ(select.Value(13).ToString(), Q("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
    // The database worked this out from qty: 12 * 2 = 24.
    EXPECT_EQ(select.Value(14).ToInt(), 24);
    EXPECT_EQ(select.Value(15).ToInt(), 8);

    ASSERT_TRUE(select.Next());
    EXPECT_EQ(select.Value(0).ToInt(), 8);
    // Runs from code to twice. It leaves out name, which is filled, and next_id, which is 8 + 1 =
    // 9 here.
    for (int i = 2; i <= 14; ++i) EXPECT_TRUE(select.Value(i).IsNull()) << columns[size_t(i)].Name.toStdString();
    EXPECT_FALSE(select.Next());
}

TEST_P(SqlSuite, ValuesReadAsTheirColumnsType) {
    // Each value in a row of its own, the other columns Null: texts, whole numbers, decimals
    // and date-times as the engine hands them out, through every way the layer reads them.
    Db().Execute(Q("CREATE TABLE val (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), memo TEXT, big BIGINT, "
                   "num INTEGER, amount NUMERIC(12,2), born DATE, stamp %1)")
                     .arg(Q(E().DateTimeType)));
    // The literal is SQL text pasted into the INSERT, quotes included, so the engine itself parses
    // and stores the value and no parameter binding takes part.
    struct Case {
        const char* column;
        const char* literal;
        Variant expected;
    };
    const double leap = Day(2024, 2, 29);
    // Amounts are in units of 1/10000, so -0.01 is -100. The lowest int is written as -2147483647
    // - 1 because 2147483648 does not fit an int. In a date-time the whole part is the day and the
    // fraction runs forward from midnight even below zero: 06:00 on 29 December 1899 is -1.25, not
    // -1 + 0.25 = -0.75. Digits past the millisecond are dropped, so .123456 is expected as 123.
    const Case cases[] = {
        {"name", "'Contractor 17'", Q("Contractor 17")},
        {"name", "'Контрагент 17'", Q("Контрагент 17")},
        {"name", "'Ёлка «ёж» — €'", Q("Ёлка «ёж» — €")},
        {"name", "''", Q("")},
        {"memo", "'Первая строка\nвторая'", Q("Первая строка\nвторая")},
        {"big", "9223372036854775807", Variant(9223372036854775807LL)},
        {"big", "-9223372036854775807", Variant(-9223372036854775807LL)},
        {"big", "5", Variant(5LL)},
        {"name", "'  с пробелами  '", Q("  с пробелами  ")},
        {"num", "-2147483648", Variant(int(-2147483647 - 1))},
        {"num", "-42", Variant(-42)},
        {"amount", "12.50", Variant::FromCurrencyScaled(125000)},
        {"amount", "-0.01", Variant::FromCurrencyScaled(-100)},
        {"amount", "-9999999999.99", Variant::FromCurrencyScaled(-99999999999900LL)},
        {"amount", "1234567890", Variant::FromCurrencyScaled(12345678900000LL)},
        {"amount", "0", Variant::FromCurrencyScaled(0)},
        {"born", "'2024-02-29'", Variant::FromDate(leap)},
        {"born", "'0001-01-01'", Variant::FromDate(Day(1, 1, 1))},
        {"born", "'1899-12-29'", Variant::FromDate(-1)},
        {"stamp", "'2024-02-29 00:00:00'", Variant::FromDate(leap)},
        {"stamp", "'2024-02-29 13:45:30'", Variant::FromDate(leap + At(13, 45, 30, 0))},
        {"stamp", "'2024-02-29 13:45:30.25'", Variant::FromDate(leap + At(13, 45, 30, 250))},
        {"stamp", "'2024-02-29 13:45:30.123456'", Variant::FromDate(leap + At(13, 45, 30, 123))},
        {"stamp", "'1899-12-29 06:00:00'", Variant::FromDate(-1.25)},
        {"stamp", "'9999-12-31 23:59:59.999'", Variant::FromDate(Day(9999, 12, 31) + At(23, 59, 59, 999))},
    };
    const QStringList columns = {Q("name"), Q("memo"), Q("big"), Q("num"), Q("amount"), Q("born"), Q("stamp")};
    int id = 0;
    // Ids count up from 1 in the order of the cases, so ORDER BY id returns row n for case n. The
    // literal is put in last, so nothing in it can be taken for a place marker of a later arg
    // call.
    for (const Case& c : cases)
        Db().Execute(Q("INSERT INTO val (id, %1) VALUES (%2, %3)").arg(Q(c.column)).arg(++id).arg(Q(c.literal)));
    // One more row with nothing but its key, read after the loop as all Nulls.
    Db().Execute(Q("INSERT INTO val (id) VALUES (%1)").arg(++id));

    TSqlStatement select(Db(), Q("SELECT %1 FROM val ORDER BY id").arg(columns.join(Q(", "))));
    select.Open();
    // A row read whole gives what the values read one by one give; a place beyond the columns
    // stays as it was.
    std::vector<Variant> row(size_t(columns.size()) + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.literal);
        ASSERT_TRUE(select.Next());
        // Every place is set back to Empty first, so a value left from the row before cannot hide
        // one that RowValues failed to write.
        row.assign(row.size(), Variant());
        select.RowValues(row);
        for (int i = 0; i < columns.size(); ++i) {
            const Variant value = select.Value(i);
            if (columns[i] != Q(c.column)) EXPECT_TRUE(value.IsNull()) << columns[i].toStdString();
            else
                EXPECT_TRUE(value.Identical(c.expected))
                    << "type " << value.VarType() << ": " << value.ToString().toStdString();
            EXPECT_TRUE(row[size_t(i)].Identical(value)) << columns[i].toStdString();
        }
        // The row has 8 places for 7 columns. The last one must still be Empty, which is not the
        // same as a Null read from the database.
        EXPECT_TRUE(row.back().IsEmpty());
    }
    ASSERT_TRUE(select.Next());
    for (int i = 0; i < columns.size(); ++i) EXPECT_TRUE(select.Value(i).IsNull()) << columns[i].toStdString();
    // A row is current at this point, so it is the index alone that makes these calls throw.
    for (const int outside : {-1, int(columns.size()), INT_MIN, INT_MAX})
        EXPECT_THROW(select.Value(outside), ESqlError) << outside;
    EXPECT_FALSE(select.Next());
    // With the last row passed there is no current row, and even a valid column throws.
    EXPECT_THROW(select.RowValues(row), ESqlError);
    EXPECT_THROW(select.Value(0), ESqlError);
}

TEST_P(SqlSuite, TextsReadOneAtATimeKeepWhatTheyReadWhateverComesNext) {
    // A column reading a value at a time makes the next text in the memory of the last one its
    // caller dropped: texts shorter, longer, empty, null or of other characters after each other,
    // in two columns at once, must each come out as Qt's decoder makes them, and a text kept
    // (here, across rows or on another thread that drops it while the reading goes on) must
    // never change.
    Db().Execute(Q("CREATE TABLE txt (id INTEGER NOT NULL PRIMARY KEY, a VARCHAR(400), b VARCHAR(400))"));
    // 20 times 11 characters plus 40 makes 260, within the 400 the columns allow.
    const QByteArray longText = QByteArray("Контрагент ").repeated(20) + QByteArray("x").repeated(40);
    // The order matters, because each text may be written where the one before it was: long then
    // short, Cyrillic then Latin, filled then empty. A null QByteArray stands for SQL NULL and ""
    // for an empty text. The emoji takes two UTF-16 units, so its length differs from its number
    // of characters.
    const QByteArray texts[] = {
        "Контрагент 1",
        "Контрагент 2",
        "Ко",
        "Контрагент с длинным именем 12345",
        "",
        QByteArray(),
        "Ёлка «ёж» — €",
        "abc",
        longText,
        "x",
        "Contractor 17",
        "Контрагент 12",
        "Контрагент 13",
        "🙂 и ещё",
        "Контрагент 15",
        QByteArray("ab").repeated(128),
        "Контрагент 17",
    };
    const int count = int(std::size(texts));
    TSqlStatement insert(Db(), Q("INSERT INTO txt (id, a, b) VALUES (?, ?, ?)"));
    auto param = [](const QByteArray& text) {
        return text.isNull() ? Variant::Null() : Variant(QString::fromUtf8(text));
    };
    for (int i = 0; i < count; ++i) {
        // Column b gets the list backwards, so the two columns hold different texts in nearly
        // every row: the first row pairs texts[0] with texts[16]. Mixing up the memory of the two
        // columns would show.
        insert.SetParams({i, param(texts[i]), param(texts[count - 1 - i])});
        insert.Execute();
    }
    auto expectText = [](const Variant& value, const QByteArray& text) {
        if (text.isNull()) {
            EXPECT_TRUE(value.IsNull());
            return;
        }
        const QString expected = QString::fromUtf8(text);
        ASSERT_NE(value.Text(), nullptr);
        EXPECT_EQ(*value.Text(), expected);
        // A short text written over a longer one needs its own closing zero, or code that reads up
        // to the zero would run on into the old characters.
        EXPECT_EQ(value.Text()->utf16()[expected.size()], u'\0');
        // No string handed out holds much more room than its text takes, whatever was read before.
        EXPECT_LE(value.Text()->capacity(), expected.size() + std::max<qsizetype>(expected.size(), 16));
    };

    TSqlStatement select(Db(), Q("SELECT id, a, b FROM txt ORDER BY id"));
    // With 1 every text is kept, so none of their memory may be used again. With 2 and 3 some are
    // dropped between kept ones, so reused and held memory alternate.
    for (const int keptEvery : {1, 2, 3}) {
        SCOPED_TRACE(keptEvery);
        select.Open();
        std::vector<std::pair<Variant, QByteArray>> kept;
        std::promise<void> moveOn;
        // Remembers that the promise was fulfilled, as a second set_value on it would throw.
        bool movedOn = false;
        std::thread holder;
        // Declared after the promise and the thread, so it runs before either is destroyed. If an
        // ASSERT leaves the loop early, the thread must first be released and then joined: joining
        // first would wait forever, and destroying a thread that is still joinable ends the
        // process.
        const auto joinHolder = qScopeGuard([&] {
            if (!movedOn) moveOn.set_value();
            if (holder.joinable()) holder.join();
        });
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(texts[i].toStdString());
            ASSERT_TRUE(select.Next());
            for (const int column : {1, 2}) {
                const QByteArray& text = texts[column == 1 ? i : count - 1 - i];
                Variant value = select.Value(column);
                expectText(value, text);
                // Has to come before the value is moved into the thread below, which leaves
                // nothing here to copy.
                if (i % keptEvery == 0) kept.emplace_back(value, text);
                // With keptEvery 2 or 3, row 1 is not in kept, so the thread's value is the only
                // one the test holds and its last release happens on that thread.
                if (i == 1 && column == 1) {
                    // Kept by another thread until the next rows are read, then dropped there.
                    holder =
                        std::thread([value = std::move(value), text, wait = moveOn.get_future()]() mutable {
                            // Until the promise is set, the thread does not touch the text, while
                            // this one reads rows 2 to 4.
                            wait.wait();
                            EXPECT_EQ(*value.Text(), QString::fromUtf8(text));
                            value = Variant();
                        });
                }
            }
            // Releasing the thread here, with rows still to come, lets its check and its drop
            // overlap the reading of later rows.
            if (i == 4) {
                moveOn.set_value();
                movedOn = true;
            }
        }
        EXPECT_FALSE(select.Next());
        // The texts are checked again after the close, as a kept one must outlast the rows it was
        // read from.
        select.Close();
        for (const auto& [value, text] : kept)
            expectText(value, text);
    }
}

// The key type comes from the traits and the INSERT leaves id out, so the engine has to number the
// row; the first number in a new table is 1.
TEST_P(SqlSuite, AutoIncrementKeyIsReported) {
    Db().Execute(Q("CREATE TABLE seq (id %1, name VARCHAR(10))").arg(Q(E().AutoIncKey)));
    Db().Execute(Q("INSERT INTO seq (name) VALUES ('a')"));
    TSqlStatement st(Db(), Q("SELECT id, name FROM seq"));
    st.Open();
    EXPECT_EQ(int(st.Columns()[0].DataType), int(TFieldType::ftAutoInc));
    EXPECT_TRUE(st.Columns()[0].Key);
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0).ToInt(), 1);
}

TEST_P(SqlSuite, BoundParametersKeepQuotesAndNulls) {
    Db().Execute(Q("CREATE TABLE note (id INTEGER NOT NULL PRIMARY KEY, body VARCHAR(200), extra VARCHAR(20))"));
    // Texts that would break or change the statement if they were pasted into it: quotes, a DROP,
    // parameter marks and comment signs. The last two tell an empty text from Null.
    const Variant bodies[] = {Q("O'Neil"), Q("'); DROP TABLE note; --"), Q("Юникод «ёлка» \"двойные\""),
                              Q(":body ? $1 /* */ --"), Q(""), Variant::Null()};
    // Positional and named parameters side by side.
    TSqlStatement insert(Db(), Q("INSERT INTO note (id, body, extra) VALUES (?, :body, ?)"));
    ASSERT_EQ(insert.ParamCount(), 3);
    // Parameters are listed in the order they stand in the text, and a positional one has an empty
    // name.
    EXPECT_EQ(insert.ParamNames(), QStringList({QString(), Q("body"), QString()}));
    int id = 0;
    for (const Variant& body : bodies) {
        insert.SetParam(0, ++id);
        insert.SetParam(Q("BODY"), body);
        // Odd ids get Null and even ones x, so rows 2, 4 and 6 hold x.
        insert.SetParam(2, id % 2 ? Variant::Null() : Variant(Q("x")));
        insert.Execute();
    }
    TSqlStatement select(Db(), Q("SELECT body, extra, ':body' AS literal FROM note WHERE id = :id"));
    // The :body inside quotes is a plain text, so :id is the only parameter.
    ASSERT_EQ(select.ParamCount(), 1);
    for (int i = 1; i <= id; ++i) {
        SCOPED_TRACE(i);
        select.SetParam(Q("id"), i);
        // The same statement is opened again for each id, with no Close in between, and must use
        // the new value.
        select.Open();
        ASSERT_TRUE(select.Next());
        const Variant& expected = bodies[i - 1];
        if (expected.IsNull()) EXPECT_TRUE(select.Value(0).IsNull());
        else {
            // This matters for row 5, whose empty text must not come back as Null.
            EXPECT_FALSE(select.Value(0).IsNull());
            EXPECT_EQ(select.Value(0).ToString(), expected.ToString());
        }
        EXPECT_EQ(select.Value(1).IsNull(), i % 2 == 1);
        EXPECT_EQ(select.Value(2).ToString(), Q(":body"));
    }
    // One name used twice is one parameter; a Null parameter matches nothing with "=".
    TSqlStatement count(Db(), Q("SELECT count(*) FROM note WHERE body = :v OR extra = :v"));
    ASSERT_EQ(count.ParamCount(), 1);
    count.SetParam(0, Q("x"));
    count.Open();
    ASSERT_TRUE(count.Next());
    // Rows 2, 4 and 6 match by extra, and no body is x. A second parameter left unset would not
    // give this count.
    EXPECT_EQ(count.Value(0).ToInt(), 3);
    count.SetParam(0, Variant::Null());
    count.Open();
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.Value(0).ToInt(), 0);
    // The table is still there: the text with DROP TABLE was stored and not run.
    EXPECT_TRUE(Db().GetTableNames().contains(Q("note")));
    EXPECT_THROW(count.SetParam(Q("missing"), 1), ESqlError);
}

TEST_P(SqlSuite, TimeoutsDefaultAndStopLongStatements) {
    // A connection of its own, never opened, so the defaults are read untouched by the timeout set
    // on Db() below.
    TSqlConnection fresh(ConnectionString());
    EXPECT_EQ(fresh.ConnectionTimeout(), 15);
    EXPECT_EQ(fresh.CommandTimeout(), 30);

    // The recursion has no stop condition, so only the timeout can end it. The count keeps any row
    // from coming out before the end, so the wait falls within the call being timed.
    const QString endless = Q("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
    Db().SetCommandTimeout(1);
    // A prepared statement and a text run directly on the connection are both tried, since each
    // must obey the timeout.
    for (bool prepared : {true, false}) {
        SCOPED_TRACE(prepared);
        const auto started = std::chrono::steady_clock::now();
        const ESqlError e = Raised([&] {
            if (prepared) {
                TSqlStatement st(Db(), endless);
                st.Open();
            } else {
                Db().Execute(endless);
            }
        });
        EXPECT_EQ(e.NativeError(), Q(E().Timeout));
        EXPECT_EQ(e.Message(), Q("Превышено время ожидания выполнения команды"));
        // The bound is loose for slow machines but below the default of 30, so a statement stopped
        // by the default instead of the 1 set here would fail.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
    // The connection stays usable.
    TSqlStatement st(Db(), Q("SELECT 42"));
    st.Open();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0).ToInt(), 42);
}

TEST_P(SqlSuite, FailedStatementsCarryTheNativeError) {
    Db().Execute(Q("CREATE TABLE u (code VARCHAR(10) NOT NULL UNIQUE)"));
    Db().Execute(Q("INSERT INTO u VALUES ('a')"));
    EXPECT_EQ(Raised([&] { Db().Execute(Q("INSERT INTO u VALUES ('a')")); }).NativeError(), Q(E().UniqueViolation));
    // The same duplicate through a prepared statement must give the same native code as the direct
    // call.
    TSqlStatement insert(Db(), Q("INSERT INTO u VALUES (:code)"));
    insert.SetParam(0, Q("a"));
    const ESqlError e = Raised([&] { insert.Execute(); });
    EXPECT_EQ(e.NativeError(), Q(E().UniqueViolation));
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_EQ(Raised([&] { Db().Execute(Q("SELEKT 1")); }).NativeError(), Q(E().SyntaxError));
    // After an error the statement runs again with other values.
    insert.SetParam(0, Q("b"));
    // Only the value was changed; the failed run has not spoiled the prepared statement.
    EXPECT_EQ(insert.Execute(), 1);
}

TEST_P(SqlSuite, TransactionsAndSavepoints) {
    Db().Execute(Q("CREATE TABLE t (n INTEGER)"));
    TSqlStatement insert(Db(), Q("INSERT INTO t VALUES (?)"));
    // The statement lives only inside the lambda, so no open cursor is left when the transaction
    // is committed or rolled back. The result of Next needs no check, as count(*) gives one row
    // even for an empty table.
    auto count = [&] {
        TSqlStatement st(Db(), Q("SELECT count(*) FROM t"));
        st.Open();
        st.Next();
        return st.Value(0).ToInt();
    };
    EXPECT_FALSE(Db().InTransaction());
    Db().BeginTrans();
    EXPECT_TRUE(Db().InTransaction());
    // A second BeginTrans is refused, and the transaction already open goes on as if it had not
    // been asked.
    EXPECT_THROW(Db().BeginTrans(), ESqlError);
    insert.SetParam(0, 1);
    insert.Execute();
    Db().Savepoint(Q("sp1"));
    insert.SetParam(0, 2);
    insert.Execute();
    EXPECT_EQ(count(), 2);
    // Takes back the 2 but neither the 1 nor the savepoint itself, which is why it can still be
    // released on the next line.
    Db().RollbackToSavepoint(Q("sp1"));
    Db().ReleaseSavepoint(Q("sp1"));
    EXPECT_EQ(count(), 1);
    Db().CommitTrans();
    EXPECT_FALSE(Db().InTransaction());

    Db().BeginTrans();
    insert.SetParam(0, 3);
    insert.Execute();
    Db().RollbackTrans();
    EXPECT_EQ(count(), 1);
    // The rollback ended the transaction, so there is nothing to commit, and that is an error
    // rather than a silent success.
    EXPECT_THROW(Db().CommitTrans(), ESqlError);
    EXPECT_THROW(Db().Savepoint(Q("x; DROP TABLE t")), ESqlError);
}

// The scoped transaction: what its scope ran stays only where it was committed; an error, thrown
// out of the scope, leaves nothing, and the connection takes the next transaction.
TEST_P(SqlSuite, AScopedTransactionCommitsWhenAskedAndRollsBackOtherwise) {
    Db().Execute(Q("CREATE TABLE s (n INTEGER PRIMARY KEY)"));
    auto values = [&] {
        TSqlStatement st(Db(), Q("SELECT n FROM s ORDER BY n"));
        st.Open();
        QList<int> read;
        while (st.Next()) read << st.Value(0).ToInt();
        return read;
    };
    {
        // The inner braces matter: the transaction ends with its scope, and the checks after them
        // look at the connection once it is over.
        TSqlTransaction transaction(Db());
        Db().Execute(Q("INSERT INTO s VALUES (1)"));
        transaction.Commit();
    }
    EXPECT_FALSE(Db().InTransaction());
    {
        TSqlTransaction transaction(Db());
        Db().Execute(Q("INSERT INTO s VALUES (2)"));
    }
    EXPECT_FALSE(Db().InTransaction());
    // Row 1 was committed by the first scope, so the second INSERT throws before Commit is
    // reached. Leaving the scope then rolls back the 3 as well.
    EXPECT_THROW(
        {
            TSqlTransaction transaction(Db());
            Db().Execute(Q("INSERT INTO s VALUES (3)"));
            Db().Execute(Q("INSERT INTO s VALUES (1)")); // the key is taken
            transaction.Commit();
        },
        ESqlError);
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(values(), QList<int>{1});
    // Left without a commit: it is a local of the test, so it is rolled back before the fixture
    // closes the connection it uses.
    TSqlTransaction next(Db());
    EXPECT_TRUE(Db().InTransaction());
}

TEST_P(SqlSuite, SchemaListsLeaveSystemObjectsOut) {
    Db().Execute(Q("CREATE TABLE beta (x INTEGER, y INTEGER); "
                   "CREATE TABLE alpha (id INTEGER PRIMARY KEY, name VARCHAR(10) UNIQUE); "
                   "CREATE INDEX ix_beta_y ON beta (y); "
                   "CREATE VIEW v_alpha AS SELECT id FROM alpha"));
    // The list is sorted, as beta was created first, and the view v_alpha is not among the tables.
    EXPECT_EQ(Db().GetTableNames(), QStringList({Q("alpha"), Q("beta")}));
    EXPECT_EQ(Db().GetColumnNames(Q("beta")), QStringList({Q("x"), Q("y")}));
    EXPECT_EQ(Db().GetIndexNames(Q("beta")), QStringList({Q("ix_beta_y")}));
    EXPECT_TRUE(Db().GetColumnNames(Q("missing")).isEmpty());
    // The whole text is taken as a name, which no table has, so the list is empty and the next
    // line finds beta still there.
    EXPECT_TRUE(Db().GetColumnNames(Q("beta; DROP TABLE beta")).isEmpty());
    EXPECT_TRUE(Db().GetTableNames().contains(Q("beta")));
}

TEST_P(SqlSuite, ScriptTextsAndRowCounts) {
    // The count is that of the last statement: the UPDATE changed 2 rows, while all the statements
    // together would give 1 + 1 + 2 = 4.
    EXPECT_EQ(Db().Execute(Q("CREATE TABLE r (n INTEGER); INSERT INTO r VALUES (1); INSERT INTO r VALUES (2);\n"
                             "UPDATE r SET n = n + 10")),
              2);
    TSqlStatement update(Db(), Q("UPDATE r SET n = n + 1 WHERE n > :min"));
    update.SetParam(0, 11);
    // The rows are now 11 and 12, and only 12 is above 11, so it becomes 13.
    EXPECT_EQ(update.Execute(), 1);
    // Unlike Db().Execute, a TSqlStatement takes one statement only. The values read below show
    // that neither DELETE ran.
    EXPECT_THROW(TSqlStatement(Db(), Q("DELETE FROM r; DELETE FROM r")).Execute(), ESqlError);
    TSqlStatement st(Db(), Q("SELECT n FROM r ORDER BY n"));
    st.Open();
    QList<int> values;
    while (st.Next()) values << st.Value(0).ToInt();
    EXPECT_EQ(values, QList<int>({11, 13}));
}

// A Russian text ignoring case is found alike on both engines.
TEST_P(SqlSuite, LowerAndUpperChangeTheCaseOfEveryAlphabet) {
    Db().Execute(Q("CREATE TABLE cs (s VARCHAR(40)); INSERT INTO cs VALUES ('Ёлка ЗЕЛЁНАЯ, Tree'); "
                   "INSERT INTO cs VALUES (NULL)"));
    // Left to themselves, SQLite sorts NULL first and PostgreSQL last; the CASE puts the NULL row
    // last on both.
    TSqlStatement st(Db(), Q("SELECT lower(s), upper(s), lower(s) = lower(:v) FROM cs "
                             "ORDER BY CASE WHEN s IS NULL THEN 1 ELSE 0 END"));
    st.SetParam(0, Variant(Q("ёЛКА зелёная, TREE")));
    st.Open();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0).ToString(), Q("ёлка зелёная, tree"));
    EXPECT_EQ(st.Value(1).ToString(), Q("ЁЛКА ЗЕЛЁНАЯ, TREE"));
    // The stored text and the parameter differ in case in many letters, Ё among them, and are
    // equal once both are lowered.
    EXPECT_TRUE(st.Value(2).ToBool());
    ASSERT_TRUE(st.Next());
    EXPECT_TRUE(st.Value(0).IsNull());
    EXPECT_TRUE(st.Value(1).IsNull());
}

TEST_P(SqlSuite, ClosingTheConnectionEndsItsStatements) {
    Db().Execute(Q("CREATE TABLE c (n INTEGER); INSERT INTO c VALUES (1)"));
    TSqlStatement st(Db(), Q("SELECT n FROM c"));
    st.Open();
    Db().Close();
    // The statement object outlives the Close. It turns inactive and cannot be opened again, so a
    // caller has to make a new one.
    EXPECT_FALSE(st.Active());
    EXPECT_THROW(st.Open(), ESqlError);
    TSqlStatement again(Db(), Q("SELECT n FROM c"));  // the connection opens itself again
    again.Open();
    EXPECT_TRUE(again.Next());
}

TEST_P(SqlSuite, ATransactionBrokenByAnErrorIsNeverTakenAsCommitted) {
    Db().Execute(Q("CREATE TABLE k (n INTEGER PRIMARY KEY)"));
    Db().BeginTrans();
    Db().Execute(Q("INSERT INTO k VALUES (1)"));
    // The duplicate key fails inside the open transaction, and what becomes of the first INSERT
    // depends on the engine.
    EXPECT_THROW(Db().Execute(Q("INSERT INTO k VALUES (1)")), ESqlError);
    // Only prepared here and opened after the transaction is over, since PostgreSQL refuses
    // queries in a broken one.
    TSqlStatement count(Db(), Q("SELECT count(*) FROM k"));
    if (E().Engine == TSqlEngine::PostgreSQL) {
        // The server refuses everything after the error; committing would silently roll back.
        EXPECT_EQ(Raised([&] { Db().CommitTrans(); }).NativeError(), Q("25P02"));
        // The commit that threw has still ended the transaction, so the connection can be used
        // without a rollback.
        EXPECT_FALSE(Db().InTransaction());
        count.Open();
        ASSERT_TRUE(count.Next());
        // The first INSERT was lost with the transaction, just what the error from CommitTrans
        // warned of.
        EXPECT_EQ(count.Value(0).ToInt(), 0);
    } else {
        // SQLite undoes the failed statement alone.
        Db().CommitTrans();
        count.Open();
        ASSERT_TRUE(count.Next());
        EXPECT_EQ(count.Value(0).ToInt(), 1);
    }
}
