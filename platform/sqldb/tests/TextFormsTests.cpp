// The text forms the layer reads and writes: connection strings, parameter markers, date-times
// and declared column types.

#include "ColumnTexts.h"
#include "DateTimeText.h"
#include "ParamParser.h"
#include "PlainNumbers.h"
#include "StatementEnd.h"
#include "TypeMapping.h"
#include "ValueCodec.h"

#include <sqldb/ConnectionString.h>
#include <sqldb/SqlError.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <vector>

#include <QDate>

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The readers of a result of one column of the type.
TColumnTexts ColumnOf(TFieldType type) {
    // The type is the one thing filled in; the other members keep their defaults, and the column
    // stands at index 0 of the result.
    TSqlColumn column;
    column.DataType = type;
    TColumnTexts texts;
    texts.Choose({column});
    return texts;
}

// A driver's text read from its bytes, by the general reader and by the column's own reader (by
// its size and to its NUL), must come out exactly as the text reader makes it from the string. The column is kept over the
// texts of a test, as a result's column is over its rows.
void ExpectReadsAsText(TFieldType type, const char* text, const TColumnTexts& column) {
    // Measured to the first NUL, so a text of these tests cannot hold a NUL of its own.
    const int size = int(std::strlen(text));
    // The reference for the three reads below. Bytes that are not valid UTF-8 become replacement
    // characters in Q(), so the byte readers must give those same characters.
    const Variant fromText = TextToValue(type, Q(text));
    const Variant fromBytes = Utf8TextToValue(type, text, size);
    EXPECT_TRUE(fromBytes.Identical(fromText))
        << '"' << text << "\" as " << int(type) << ": " << fromBytes.ToString().toStdString();
    const Variant byColumn = column.Read<TStringHolder::Caller>(0, text, size);
    EXPECT_TRUE(byColumn.Identical(fromText)) << '"' << text << "\" by the column's reader as " << int(type)
                                              << ": " << byColumn.ToString().toStdString();
    // The size is handed over as a function instead of a number, so the reader can begin without
    // it and look for the NUL itself.
    const Variant toNul = column.ReadNulEnded<TStringHolder::Column>(0, text, [size] { return size; });
    EXPECT_TRUE(toNul.Identical(fromText)) << '"' << text << "\" read to its NUL as " << int(type) << ": "
                                           << toNul.ToString().toStdString();
}

}  // namespace

TEST(ConnectionString, ChoosesTheEngineAndItsSettings) {
    const TConnectionString sqlite(Q("Provider=SQLite;Data Source=C:\\Vorna\\DB\\site.db"));
    EXPECT_EQ(sqlite.Engine(), TSqlEngine::SQLite);
    // Backslashes come back as forward slashes, the form Qt uses for paths.
    EXPECT_EQ(sqlite.DataSource(), Q("C:/Vorna/DB/site.db"));

    // Without a Provider the engine is SQLite. Keys are read in either case, and the quotes keep
    // the semicolon inside the path from ending the value.
    const TConnectionString plain(Q("data source=\"/tmp/a;b.db\""));
    EXPECT_EQ(plain.Provider(), Q("SQLite"));
    EXPECT_EQ(plain.DataSource(), Q("/tmp/a;b.db"));

    const TConnectionString pg(Q("Provider=PostgreSQL;host=/run/pg port=5432;dbname=site;password='a;b'"));
    EXPECT_EQ(pg.Engine(), TSqlEngine::PostgreSQL);
    // The Provider pair is taken out and the semicolons between the others become spaces, which is
    // how libpq separates its keywords. The quoted password keeps its quotes and its own
    // semicolon.
    EXPECT_EQ(pg.LibpqConnInfo(), Q("host=/run/pg port=5432 dbname=site password='a;b'"));

    // A provider that is neither engine raises an error here, while SqlEngineNamed below answers
    // the same name with an empty optional.
    EXPECT_THROW(TConnectionString(Q("Provider=SQLOLEDB.1;Data Source=x")).Engine(), ESqlError);

    // The engine's name travels and is shown; it reads back as the same engine.
    for (TSqlEngine engine : {TSqlEngine::SQLite, TSqlEngine::PostgreSQL})
        EXPECT_EQ(SqlEngineNamed(SqlEngineName(engine)), engine);
    // Spaces around the name and the case of its letters do not matter.
    EXPECT_EQ(SqlEngineNamed(Q(" postgresql ")), TSqlEngine::PostgreSQL);
    EXPECT_EQ(SqlEngineNamed(Q("SQLOLEDB.1")), std::nullopt);
    EXPECT_EQ(SqlEngineNamed(QString()), std::nullopt);
}

TEST(ParamParser, FindsParametersOutsideQuotesAndComments) {
    // Names holds one entry for each parameter number, in the order of first appearance; a bare ?
    // has an empty name.
    struct Case {
        const char* sql;
        bool brackets;
        const char* expected;
        QStringList names;
    };
    // A name used again keeps its number whatever its case: :a, ? and :A become ?1, ?2 and ?1,
    // with two names in the list. Quoted texts, comments, dollar-quoted bodies, the :: cast and
    // the time 10:30 hold no parameters, and a quote left open runs to the end of the text. With
    // brackets set, [p:q] is a quoted name; without it the brackets are an array, and the
    // parameters inside them count.
    const Case cases[] = {
        {"SELECT * FROM t WHERE a = :a AND b = ? AND c = :A", false, "SELECT * FROM t WHERE a = ?1 AND b = ?2 AND c = ?1",
         {Q("a"), QString()}},
        {"SELECT ':a', \"x:y\", [p:q] FROM t WHERE v = :Код", true, "SELECT ':a', \"x:y\", [p:q] FROM t WHERE v = ?1",
         {Q("Код")}},
        {"SELECT 'it''s :a' -- :b ?\n, /* :c ? */ :d", false, "SELECT 'it''s :a' -- :b ?\n, /* :c ? */ ?1", {Q("d")}},
        {"SELECT x::int, $$ :a ? $$, $f$ ? $f$ FROM t WHERE y = :y", false,
         "SELECT x::int, $$ :a ? $$, $f$ ? $f$ FROM t WHERE y = ?1", {Q("y")}},
        {"SELECT ARRAY[:a, :b]", false, "SELECT ARRAY[?1, ?2]", {Q("a"), Q("b")}},
        {"SELECT 'unterminated :a", false, "SELECT 'unterminated :a", {}},
        {"SELECT 10:30", false, "SELECT 10:30", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The function turns a parameter's number into the marker put in its place, so the parser
        // itself knows nothing of an engine's marker style. This one writes ?1, ?2 and so on.
        const TParsedSql parsed =
            ParseParams(Q(c.sql), [](int n) -> QString { return QStringLiteral("?%1").arg(n); }, c.brackets);
        EXPECT_EQ(parsed.Sql, Q(c.expected));
        EXPECT_EQ(parsed.Names, c.names);
    }
}

TEST(DateTimeText, RoundTripsAndReadsZones) {
    // A date-time is a number of days from 1899-12-30 with the time as a fraction of a day, so
    // 2024-02-29 is 45351.
    const double day = double(QDate(1899, 12, 30).daysTo(QDate(2024, 2, 29)));
    struct Case {
        double value;
        const char* text;
    };
    // The text is as short as the value allows: midnight gives the date alone, whole seconds have
    // no fraction, and otherwise three digits of milliseconds are written. Before the epoch the
    // fraction still counts forwards from midnight: in -1.25 the whole part -1 is 1899-12-29 and
    // the 0.25 is 06:00, not 18:00 of the day before.
    const Case cases[] = {
        {day, "2024-02-29"},
        {day + 0.5, "2024-02-29 12:00:00"},
        {day + (13 * 3600 + 45 * 60 + 30.25) / 86400.0, "2024-02-29 13:45:30.250"},
        {-1.25, "1899-12-29 06:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeToSqlText(c.value), Q(c.text));
        double back = 0;
        ASSERT_TRUE(SqlTextToDateTime(Q(c.text), back));
        // A billionth of a day is less than a tenth of a millisecond, so a value that is one
        // millisecond off fails.
        EXPECT_NEAR(back, c.value, 1e-9);
    }
    double v = 0;
    // A time without a date falls on day 0: 13:45 is 825 of 1440 minutes, about 0.573.
    ASSERT_TRUE(SqlTextToDateTime(Q("13:45"), v));
    EXPECT_NEAR(v, (13 * 60 + 45) / 1440.0, 1e-9);
    ASSERT_TRUE(SqlTextToDateTime(Q("2024-02-29T10:00:00.123456"), v));
    // The digits after the milliseconds are dropped. The lost 0.456 ms is about five billionths of
    // a day, more than the tolerance, so keeping them would fail here.
    EXPECT_NEAR(v, day + (10 * 3600 + 0.123) / 86400.0, 1e-9);
    // A text with an offset is turned into local time, so the expected value depends on the zone
    // of the process. In UTC, 10:00+03 is 07:00, hence 7/24.
    qputenv("TZ", "UTC");
    ASSERT_TRUE(SqlTextToDateTime(Q("2024-02-29 10:00:00+03"), v));
    EXPECT_NEAR(v, day + 7 / 24.0, 1e-9);
    // An impossible month, day or hour and trailing characters refuse the whole text; what could
    // be read of it is not given back.
    for (const char* bad : {"", "2024-13-01", "2024-02-30", "29.02.2024", "2024-02-29 25:00", "2024-02-29 10:00 x"})
        EXPECT_FALSE(SqlTextToDateTime(Q(bad), v)) << bad;
}

TEST(DateTimeText, CountsEveryDayAsQDateDoes) {
    // Each day of years at the calendar's turns (first years, century and four-century leap
    // rules, the epoch, the last year), by both readers and in both plain forms.
    const QDate epoch(1899, 12, 30);
    // 1900 and 2100 have no 29 February although four divides them, while 1600 and 2000 have one.
    // A slip in either rule moves the days after it by one, and walking whole years brings that
    // out.
    for (int year : {1, 4, 100, 400, 1600, 1899, 1900, 1999, 2000, 2024, 2100, 9999}) {
        for (QDate d(year, 1, 1); d.isValid() && d.year() == year; d = d.addDays(1)) {
            // A whole number of days is exact in a double, so the results are compared with
            // EXPECT_EQ and without a tolerance.
            const double expected = double(epoch.daysTo(d));
            for (const QString& text : {d.toString(QStringLiteral("yyyy-MM-dd")),
                                        d.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))}) {
                double fromText = -1, fromBytes = -1;
                const QByteArray bytes = text.toLatin1();
                ASSERT_TRUE(SqlTextToDateTime(text, fromText)) << text.toStdString();
                // The byte reader gets the same characters as the string reader, so a difference
                // between the two lies in the reading and not in the input.
                ASSERT_TRUE(AsciiTextToDateTime(bytes.toStdString(), fromBytes)) << text.toStdString();
                EXPECT_EQ(fromText, expected) << text.toStdString();
                EXPECT_EQ(fromBytes, expected) << text.toStdString();
            }
        }
    }
}

TEST(DateTimeText, EveryDayFractionIsTheQuotientTheDivisionGives) {
    // Every millisecond read without a division, and some either side of that range, to the bit.
    const auto sameBits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // Differences are counted and the first is remembered, so a broken calculation gives one
    // message instead of one for each millisecond.
    qint64 differing = 0, first = -1;
    for (qint64 msecs = 0; msecs < plaindate::kFractionWithoutDivisionBelow; ++msecs) {
        if (!sameBits(plaindate::DayFraction(msecs), double(msecs) / double(plaindate::kMsecsPerDay))) {
            if (first < 0) first = msecs;
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "the first at " << first << " ms";
    // Negative values, the limit itself, which is the first value past the range, and a number far
    // beyond it must give the quotient as well.
    for (qint64 msecs : {qint64(-1), -plaindate::kMsecsPerDay, plaindate::kFractionWithoutDivisionBelow,
                         qint64(1) << 40})
        EXPECT_TRUE(sameBits(plaindate::DayFraction(msecs), double(msecs) / double(plaindate::kMsecsPerDay)))
            << msecs << " ms";
}

TEST(TypeMapping, DeclaredTypesGiveFieldTypesAndWidths) {
    // Size means the length for texts and bytes, and the scale for decimals: NUMERIC(18,4) has
    // size 4, precision 18 and scale 4.
    struct Case {
        const char* declared;
        TFieldType type;
        int size, precision, scale;
    };
    // Case and spaces in the declaration do not matter. A VARCHAR without a length is a memo.
    // NUMERIC(18,4) is still ftBCD, while DECIMAL(19,2) has too many digits for it and
    // NUMERIC(10,6) too many decimals, so both become ftFMTBcd. A GUID is 38 characters wide: 36
    // and its two braces.
    const Case cases[] = {
        {"VARCHAR(40)", TFieldType::ftString, 40, 0, 0},
        {"varchar ( 7 )", TFieldType::ftString, 7, 0, 0},
        {"NVARCHAR(12)", TFieldType::ftWideString, 12, 0, 0},
        {"VARCHAR", TFieldType::ftMemo, 0, 0, 0},
        {"CHARACTER VARYING(3)", TFieldType::ftString, 3, 0, 0},
        {"CHAR(5)", TFieldType::ftFixedChar, 5, 0, 0},
        {"NUMERIC(18,4)", TFieldType::ftBCD, 4, 18, 4},
        {"DECIMAL(19,2)", TFieldType::ftFMTBcd, 2, 19, 2},
        {"NUMERIC(10,6)", TFieldType::ftFMTBcd, 6, 10, 6},
        {"MONEY", TFieldType::ftCurrency, 0, 0, 0},
        {"INTEGER", TFieldType::ftInteger, 0, 0, 0},
        {"MEDIUMINT", TFieldType::ftInteger, 0, 0, 0},
        {"BIGINT", TFieldType::ftLargeint, 0, 0, 0},
        {"SMALLINT", TFieldType::ftSmallint, 0, 0, 0},
        {"BIT", TFieldType::ftBoolean, 0, 0, 0},
        {"DATETIME", TFieldType::ftDateTime, 0, 0, 0},
        {"VARBINARY(16)", TFieldType::ftVarBytes, 16, 0, 0},
        {"BINARY(8)", TFieldType::ftBytes, 8, 0, 0},
        {"UNIQUEIDENTIFIER", TFieldType::ftGuid, 38, 0, 0},
        {"LONG VARCHAR", TFieldType::ftMemo, 0, 0, 0},
        {"", TFieldType::ftUnknown, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        TSqlColumn column;
        MapSqliteDeclaredType(Q(c.declared), column);
        // Compared as int, so that a failure prints the numbers of the two field types.
        EXPECT_EQ(int(column.DataType), int(c.type));
        EXPECT_EQ(column.Size, c.size);
        EXPECT_EQ(column.Precision, c.precision);
        EXPECT_EQ(column.Scale, c.scale);
    }
    TSqlColumn varchar, numeric, bare;
    // PostgreSQL keeps a declared length with 4 added to it, so VARCHAR(40) arrives as 44 and the
    // 4 has to come off again.
    MapPgType(1043, 40 + 4, varchar);
    // For numeric the precision sits in the upper 16 bits and the scale in the lower, again with 4
    // added: NUMERIC(12,2) is 12 × 65536 + 2 + 4 = 786438.
    MapPgType(1700, ((12 << 16) | 2) + 4, numeric);
    // -1 means that no precision was declared. Such a column can hold more digits than a currency,
    // so it is read as ftFMTBcd.
    MapPgType(1700, -1, bare);
    EXPECT_EQ(varchar.Size, 40);
    EXPECT_EQ(int(numeric.DataType), int(TFieldType::ftBCD));
    EXPECT_EQ(numeric.Precision, 12);
    EXPECT_EQ(numeric.Scale, 2);
    EXPECT_EQ(int(bare.DataType), int(TFieldType::ftFMTBcd));
}

TEST(ValueCodec, ParameterTextsAndTypedReads) {
    // A currency is a whole number of ten-thousandths: -12345600 is -1234.5600, and the zeros at
    // the end are not written.
    EXPECT_EQ(ParamText(Variant::FromCurrencyScaled(-12345600)), Q("-1234.56"));
    // The short text that reads back as the same double, not the long run of digits behind its
    // binary value.
    EXPECT_EQ(ParamText(0.1), Q("0.1"));
    EXPECT_EQ(ParamText(true), Q("1"));
    EXPECT_THROW(ParamKind(Variant::ArrayOf({1, 2})), ESqlError);
    // The minus sign, the dollar sign and the group commas are all accepted: -1234.50 in
    // ten-thousandths is -12345000.
    EXPECT_EQ(TextToValue(TFieldType::ftCurrency, Q("-$1,234.50")).ToCurrencyScaled(), -12345000);
    // Four decimals fit a currency exactly. The fifth in the next text does not, and a double is
    // returned instead of a rounded currency.
    EXPECT_EQ(TextToValue(TFieldType::ftBCD, Q("12.3456")).VarType(), varCurrency);
    EXPECT_EQ(TextToValue(TFieldType::ftBCD, Q("12.34567")).VarType(), varDouble);
    // The lowest 64-bit number has no positive counterpart, so a reader that gathers the digits as
    // a positive value and then changes the sign has to take care here.
    EXPECT_EQ(TextToValue(TFieldType::ftLargeint, Q("-9223372036854775808")).ToInt64(), INT64_MIN);
    // Text that is not of the column's type comes back as it stands.
    EXPECT_EQ(TextToValue(TFieldType::ftInteger, Q("n/a")).ToString(), Q("n/a"));
    EXPECT_EQ(TextToValue(TFieldType::ftDate, Q("someday")).ToString(), Q("someday"));
}

TEST(ValueCodec, DecimalsAtTheEdgesOfCurrencyKeepTheirValue) {
    // Currency holds -922337203685477.5808 to 922337203685477.5807; a decimal beyond either end
    // is a double, never a currency wrapped round to the other sign.
    const struct {
        // The type matters as much as the number: each text is paired with the exact variant it
        // must give, a currency up to the ends of the range and a double past them. The negative
        // end reaches one step further: ...5808 fits with a minus sign and is too large without
        // one.
        TFieldType type;
        const char* text;
        Variant expected;
    } cases[] = {
        {TFieldType::ftBCD, "922337203685477.5807", Variant::FromCurrencyScaled(INT64_MAX)},
        {TFieldType::ftBCD, "-922337203685477.5807", Variant::FromCurrencyScaled(-INT64_MAX)},
        {TFieldType::ftBCD, "-922337203685477.5808", Variant::FromCurrencyScaled(INT64_MIN)},
        {TFieldType::ftBCD, "922337203685477.5808", Variant(922337203685477.5808)},
        {TFieldType::ftBCD, "922337203685477.9999", Variant(922337203685477.9999)},
        {TFieldType::ftBCD, "-922337203685477.5809", Variant(-922337203685477.5809)},
        {TFieldType::ftCurrency, "922337203685477.5807", Variant::FromCurrencyScaled(INT64_MAX)},
        {TFieldType::ftCurrency, "-$922,337,203,685,477.58",
         Variant::FromCurrencyScaled(-9223372036854775800)},
        {TFieldType::ftCurrency, "$922,337,203,685,477.99", Variant(922337203685477.99)},
    };
    for (const auto& c : cases) {
        const Variant fromText = TextToValue(c.type, Q(c.text));
        // Identical is asked for because a currency and a double of about the same amount would
        // look alike in a plain comparison of numbers.
        EXPECT_TRUE(fromText.Identical(c.expected))
            << c.text << " as " << int(c.type) << ": " << fromText.ToString().toStdString();
        // The same edges through the byte readers. A new column is made for each text, so nothing
        // is carried over from the one before.
        ExpectReadsAsText(c.type, c.text, ColumnOf(c.type));
    }
}

TEST(ValueCodec, NumbersReadAsCurrencyRoundAsTheVariantRoundsThem) {
    // A driver's own rounding of a double to a currency against Variant::FromCurrency: ties of
    // every kind, both signs, both sides of 2^52 / 10000 and the ends of the range it is used for.
    std::vector<double> values = {0.0, -0.0, 12.34, -12.34, 0.00005, -0.00005, 0.00015, -0.00015, 0.00025,
                                  1.23455, 2.5e-5, 7.5e-5, 1e-9, -1e-9, 0.1, 0.7, 1e10 + 0.00005,
                                  450359962737.04955, 450359962737.0496, 450359962737.0497,
                                  922337203685476.9, -922337203685476.9, 922337203685477.0 - 0.125,
                                  std::nextafter(922337203685477.0, 0.0), -std::nextafter(922337203685477.0, 0.0)};
    // Steps of 0.00005, half of a currency's last place, from -10 to 10. With i = 625 the value is
    // 0.03125, an exact tie at 312.5 units; with i = 1 it is 0.00005, which a double can only come
    // near, so it lies to one side of the tie. The second series adds values with no such pattern.
    for (int i = -200000; i <= 200000; ++i) {
        values.push_back(i / 20000.0); // halves of the last place, exact and not
        values.push_back(i * 1.23456789);
    }
    // Whole parts 1, 4, 13, 40 and so on cover all magnitudes up to the limit in some thirty
    // steps. The larger the number, the coarser the doubles around it, so the same half of the
    // last place falls differently each time.
    for (std::int64_t whole = 1; whole < 922337203685477; whole = whole * 3 + 1) {
        values.push_back(double(whole) + 0.00005);
        values.push_back(-double(whole) - 0.00015);
        // The double just below a whole number of units: a calculation that cuts off instead of
        // rounding would lose a unit here.
        values.push_back(std::nextafter(double(whole) / 10000.0 + 0.5, 0.0));
    }
    for (const double v : values) {
        // CurrencyScaledOf is used for numbers strictly inside this range. A value added to the
        // list beyond it stops the test here, before the function is called with it.
        ASSERT_LT(std::fabs(v), 922337203685477.0);
        // Seventeen significant digits name a double unambiguously, so a failing value can be
        // copied from the message.
        EXPECT_TRUE(Variant::FromCurrencyScaled(CurrencyScaledOf(v)).Identical(Variant::FromCurrency(v)))
            << std::setprecision(17) << v;
    }
}

TEST(ValueCodec, WholeNumbersReadFromBytesAsFromText) {
    // Engines send whole numbers as bare digits, read straight from the bytes; whatever else the
    // text holds must come out as the text reader makes it.
    const char* const texts[] = {"0",  "-0",         "42",          "+42",         " 42 ",
                                 "007", "2147483647", "2147483648",  "-2147483649", "9223372036854775807",
                                 "-9223372036854775808", "9223372036854775808", "", "12abc", "1.5",
                                 "-007", "-", "--1", "1-", "42 ", "999999999999999999", "-999999999999999999",
                                 "1000000000000000000", "000000000000000000042", "٤٢"};
    // The texts meet the limits at which a result changes. 2147483647 is still an int, and
    // 2147483648 needs 64 bits. Nineteen digits may or may not fit into 64 bits while eighteen
    // always do, so both lengths stand in the list, as does a long row of leading zeros in front
    // of 42. Every type gets all the texts, including those that are no whole number.
    for (TFieldType type : {TFieldType::ftInteger, TFieldType::ftSmallint, TFieldType::ftLargeint,
                            TFieldType::ftAutoInc}) {
        // One column serves all the texts of a type, as it does for the rows of a result, so what
        // an odd text leaves behind must not change how the next one is read.
        const TColumnTexts column = ColumnOf(type);
        for (const char* text : texts) ExpectReadsAsText(type, text, column);
    }
}

TEST(ValueCodec, DatesAndDecimalsReadFromBytesAsFromText) {
    // Date-times, decimals and texts are read straight from the driver's bytes; they must come out
    // exactly as the text reader makes them, whatever the text holds (other digits and spaces
    // than ASCII ones and malformed bytes included).
    const char* const texts[] = {"1899-12-30 06:00:00",  // on the day a column starts with as kept
                                 "1899-12-29 06:00:00",
                                 "1899-12-29 18:00:00",  // the kept day before the epoch
                                 "2024-02-29",
                                 "2024-02-29",
                                 "2024-02-29 13:45:30",  // the fixed forms on the kept day, good and bad
                                 "2024-02-29T13:45:30",
                                 "2024-02-29 24:00:00",
                                 "2024-02-29 25:00:00",
                                 "2024-02-29 13:60:00",
                                 "2024-02-29 13:45:61",
                                 "2024-02-29 1a:45:30",
                                 "2024-02-29 13-45:30",
                                 "2024-02-29x13:45:30",
                                 "2024-02-29 13:45:3",
                                 "2024-02-29 13:45:300",
                                 "2024-02-28 23:59:59",
                                 "2024-02-29 13:45:30.25",
                                 "2024-02-29T13:45:30.123456",
                                 "2024-02-29 13:45",
                                 " 2024-02-29 00:00:00 ",
                                 "\t2024-02-29\n",
                                 "1899-12-29 06:00:00",
                                 "2024-02-29T23:59:59",
                                 "0000-01-01 00:00:00",
                                 "2023-02-29 10:00:00",
                                 "2024-02-29 24:00:00",
                                 "2024-02-29 23:60:00",
                                 "2024-02-29 23:59:60",
                                 "2024-02-29 10:00:0x",
                                 "2024-02-29 10:00 00",
                                 "2024-02-29+10:00:00",
                                 "2024-02-29 10:00:/0",
                                 "2024-02-29 10:00::0",
                                 "2024-02-29 1O:00:00",
                                 "2024-02-29 10-00-00",
                                 "2024/02/29 10:00:00",
                                 "2024-13-01 00:00:00",
                                 "2024-00-10 00:00:00",
                                 "2024-02-00 00:00:00",
                                 "2024-02-30 00:00:00",
                                 "2100-02-29 00:00:00",
                                 "2000-02-29 00:00:00",
                                 "1999-12-31 23:59:59",
                                 "2024-02-29 10:00:00\xD0",
                                 // Each place of the plain form spoilt.
                                 "2:24-02-29 10:00:00",
                                 "202/-02-29 10:00:00",
                                 "2024.02-29 10:00:00",
                                 "2024-0:-29 10:00:00",
                                 "2024-02=29 10:00:00",
                                 "2024-02-/9 10:00:00",
                                 "2024-02-1: 10:00:00",
                                 "2024-02-29_10:00:00",
                                 "2024-02-29 \xB1" "0:00:00",
                                 "2024-02-29 10;00:00",
                                 "2024-02-29 10:0\x80:00",
                                 "2024-02-29 10:00.00",
                                 "2024-02-29 10:00:0\xFF",
                                 "2024-02-29 10:00:\xD9\xA0",
                                 "1899-12-30",
                                 "0001-01-01",
                                 "0000-01-01",
                                 "1600-02-29 23:59:59.9995",
                                 "1900-02-29",
                                 "9999-12-31 23:59:59.999",
                                 "2024-02-29 10:00:00+03",
                                 "2024-02-29 10:00:00-03:30",
                                 "2024-02-29 10:00:00Z",
                                 "13:45:30.5",
                                 "24:00",
                                 "2024-02-29 25:00",
                                 "2024-2-29",
                                 "2024-02-29 10:00 x",
                                 "",
                                 "12.50",
                                 "-0.01",
                                 "+7",
                                 "7",
                                 ".5",
                                 "5.",
                                 "1234567890.1234",
                                 "1.23450",
                                 "1.23456",
                                 "922337203685477.5807",
                                 "922337203685478",
                                 "-922337203685477",
                                 " 42.5 ",
                                 "1e3",
                                 "-",
                                 "NaN",
                                 "12,5",
                                 "\xC2\xA0" "2024-02-29\xC2\xA0",
                                 "\xA0" "2024-02-29",
                                 "2024-02-29 10:00\x85",
                                 "٢٠٢٤-٠٢-٢٩",
                                 "١٢.٥٠",
                                 "\xC2\xA0" "12.50",
                                 "-0.00",
                                 "-12.5",
                                 "00012.50",
                                 "12345678901234.5678",
                                 "-12345678901234.5678",
                                 "123456789012345.5",
                                 "0.00001",
                                 "0.0001",
                                 "-.5",
                                 "1.2.3",
                                 "1..2",
                                 "1.5x",
                                 "1.2345x",
                                 "Контрагент 17"};
    // Every text goes through every type, so the decimal readers also meet dates and the date
    // readers also meet decimals and plain words. What a type cannot read has to come back as the
    // same text from each reader.
    for (TFieldType type : {TFieldType::ftDate, TFieldType::ftTime, TFieldType::ftDateTime, TFieldType::ftTimeStamp,
                            TFieldType::ftBCD, TFieldType::ftFMTBcd, TFieldType::ftCurrency,
                            TFieldType::ftString, TFieldType::ftMemo, TFieldType::ftUnknown, TFieldType::ftFloat}) {
        // A column can keep the last day it has read, so the order of the texts is part of the
        // test: good and spoilt times follow a row with the same date, and a spoilt one must
        // neither be accepted because its date is known nor disturb the kept day for the next. For
        // ftTime the sign goes as well: 1899-12-29 06:00 is -1.25, its fraction is -0.25, and the
        // time of day is 0.25.
        const TColumnTexts column = ColumnOf(type);
        for (const char* text : texts) ExpectReadsAsText(type, text, column);
    }
}

TEST(StatementEnd, TerminatorsOutsideQuotesCommentsAndBodies) {
    // The two flags are the answers expected from each engine's rules for the same text.
    struct Case {
        const char* sql;
        bool sqlite, pg;
    };
    // In a SQLite trigger a semicolon after BEGIN belongs to the body until END; PostgreSQL has no
    // such body, so there it ends the statement. A $$ body left open hides its semicolons from
    // PostgreSQL, while SQLite does not know dollar quotes. In E'it\'s;' PostgreSQL takes \' as a
    // quote inside the string, and SQLite ends the string there and opens another with the last
    // quote, so neither finds an end. The $1 is a parameter and opens no dollar quote.
    const Case cases[] = {
        {"SELECT 1;", true, true},
        {"SELECT 1", false, false},
        {"SELECT 'a;", false, false},
        {"SELECT 'a;';", true, true},
        {"SELECT 1 /* ; */", false, false},
        {"SELECT 1 -- ;", false, false},
        {"CREATE VIEW v AS SELECT 1\n;", true, true},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  UPDATE t SET n = 1;", false, true},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  UPDATE t SET n = 1;\nEND;", true, true},
        {"CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1;", true, false},
        {"CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN RETURN 1; END $body$ LANGUAGE plpgsql;", true, true},
        {"SELECT E'it\\'s;'", false, false},
        {"SELECT $1;", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The engine is an argument because the same text can be complete for one engine and
        // unfinished for the other.
        EXPECT_EQ(EndsWithTerminator(Q(c.sql), TSqlEngine::SQLite), c.sqlite);
        EXPECT_EQ(EndsWithTerminator(Q(c.sql), TSqlEngine::PostgreSQL), c.pg);
    }
}
