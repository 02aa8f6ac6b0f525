/*
 * Checks the filter language from text to result: a text is parsed, its names are bound to slot
 * numbers, and the expression is evaluated against a row through a callback that gives the value
 * for a slot. A large table of cases runs against one fixed row; further tests cover reuse over
 * several rows, blank, malformed and too deeply nested texts, and names that cannot be bound. The
 * LIKE matcher and the helper that turns typed text into a "contains" condition are tested on
 * their own. An expression that names fields is bound before it is evaluated, since evaluation
 * knows slots, not names.
 */
#include "dataset/FilterExpression.h"
#include "dataset/DBErrors.h"
#include "variant/SysUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One row: NAME 'Иванов Пётр', CITY 'Москва', AGE 42, SALARY 1500.5, NOTE Null, BORN 1980-05-17,
// ACTIVE True, CODE "A'1", [FULL NAME] 'x y'.
struct Row {
    // Keys must be upper case: Eval looks a name up after toUpper(), so a key with a lower-case
    // letter would never be found.
    std::map<QString, Variant> values;
    Row() {
        values[QStringLiteral("NAME")] = Variant(QStringLiteral("Иванов Пётр"));
        values[QStringLiteral("CITY")] = Variant(QStringLiteral("Москва"));
        values[QStringLiteral("AGE")] = Variant(42);
        values[QStringLiteral("SALARY")] = Variant(1500.5);
        values[QStringLiteral("NOTE")] = Variant::Null();
        values[QStringLiteral("BORN")] = Variant::FromDate(EncodeDate(1980, 5, 17));
        values[QStringLiteral("ACTIVE")] = Variant(true);
        values[QStringLiteral("CODE")] = Variant(QStringLiteral("A'1"));
        values[QStringLiteral("FULL NAME")] = Variant(QStringLiteral("x y"));
    }
};

// Runs the whole cycle for one text: parse, bind, evaluate. Each name asked for is looked up
// without regard to case and its value is copied to the end of slots, so slot numbers follow the
// order of binding, not the order of the row. A name the row lacks gives -1, which makes Bind
// raise.
bool Eval(const QString& text, TFilterOptions options = 0) {
    static const Row row;
    std::vector<Variant> slots;
    TFilterExpression e = TFilterExpression::Parse(text, options);
    e.Bind([&](const QString& name) {
        const auto it = row.values.find(name.toUpper());
        if (it == row.values.end()) return -1;
        slots.push_back(it->second);
        return int(slots.size() - 1);
    });
    // Reads what Bind's callback stored, so slots has to be filled before this point.
    return e.Evaluate([&](int slot) { return slots[std::size_t(slot)]; });
}

TEST(FilterExpression, TableOfCases) {
    struct Case {
        const char* text;
        bool expected;
        // The default lets a case leave the options out when it needs none.
        TFilterOptions options = 0;
    };
    // Null follows three-valued logic: NOTE = 'x' is unknown, NOT leaves it unknown, and an
    // unknown result rejects the row. Only the literal NULL turns = and <> into a test for Null,
    // so NOTE = NULL holds. A trailing * in a text compared with = matches by prefix, so 'Иван*'
    // accepts 'Иванов Пётр' until foNoPartialCompare makes the star an ordinary character. A
    // doubled apostrophe stands for one: '%''%' is the pattern %'%, which finds the apostrophe in
    // A'1.
    const Case cases[] = {
        {"AGE = 42", true},
        {"AGE <> 42", false},
        {"AGE != 41", true},
        {"AGE > 41 and AGE < 43", true},
        {"AGE >= 42 AND AGE <= 42", true},
        {"SALARY > 1500", true},
        {"SALARY = 1500.5", true},
        {"AGE = '42'", true}, // text read as a number
        {"NAME = 'Иванов Пётр'", true},
        {"NAME = 'иванов пётр'", false},
        {"NAME = 'иванов пётр'", true, foCaseInsensitive},
        {"UPPER(NAME) = 'ИВАНОВ ПЁТР'", true},
        {"ucase(city) = 'МОСКВА'", true},
        {"NAME = 'Иван*'", true}, // partial compare
        {"NAME = 'Иван*'", false, foNoPartialCompare},
        {"NAME like 'Иван%'", true},
        {"NAME like '%Пётр'", true},
        {"NAME like 'Иванов _ётр'", true},
        {"NAME like '%ПЁТР'", false},
        {"NAME like '%ПЁТР'", true, foCaseInsensitive},
        {"NAME not like 'Петр%'", true},
        {"CITY like 'Мос*'", true},
        {"NOTE is null", true},
        {"NOTE is not null", false},
        {"NOTE = NULL", true},
        {"NAME <> NULL", true},
        {"NOTE = 'x'", false},       // Null compares as unknown
        {"NOT (NOTE = 'x')", false}, // ... and so does its negation
        {"NOTE <> 'x'", false},
        {"not AGE = 42", false},
        {"(AGE = 1 or AGE = 42) and CITY = 'Москва'", true},
        {"AGE = 1 or AGE = 2 and CITY = 'Москва'", false}, // AND binds tighter than OR
        {"BORN = '17.05.1980'", true},                     // text read as a date
        {"BORN > #01.01.1980#", true},
        {"BORN < '1980-01-01'", false},
        {"ACTIVE = TRUE", true},
        {"ACTIVE = 'false'", false},
        {"ACTIVE", true},
        {"CODE = 'A''1'", true},
        {"CODE = #A'1#", true},
        {"[FULL NAME] = 'x y'", true},
        {"CODE like '%''%' escape '!'", true},
        {"NAME like 'Иванов!_Пётр' escape '!'", false}, // the escaped _ is no wildcard
        {"NAME like 'Иванов%' ESCAPE #\\#", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(QString::fromUtf8(c.text), c.options), c.expected) << c.text;
}

// One parsed and bound expression serves many rows; only the callback given to Evaluate changes
// from row to row.
TEST(FilterExpression, ParsesOnceAndEvaluatesPerRow) {
    TFilterExpression e = TFilterExpression::Parse(QStringLiteral("QTY > 10 and NAME like 'A%'"));
    // Names come in the order the text mentions them.
    EXPECT_EQ(e.Names(), (QStringList{QStringLiteral("QTY"), QStringLiteral("NAME")}));
    // The caller is free to choose the numbering; here a slot is the position in the row's vector.
    e.Bind([](const QString& n) { return n == QLatin1String("QTY") ? 0 : 1; });
    // In turn: 5 is not above 10; 15 with "Apple" passes both parts; "Pear" fails 'A%'; Null > 10
    // is unknown, so the last row is rejected although its name matches.
    const std::vector<std::vector<Variant>> rows = {
        {Variant(5), Variant(QStringLiteral("Apple"))},
        {Variant(15), Variant(QStringLiteral("Apple"))},
        {Variant(15), Variant(QStringLiteral("Pear"))},
        {Variant::Null(), Variant(QStringLiteral("Apple"))},
    };
    std::vector<bool> result;
    for (const auto& r : rows)
        result.push_back(e.Evaluate([&](int slot) { return r[std::size_t(slot)]; }));
    EXPECT_EQ(result, (std::vector<bool>{false, true, false, false}));
}

// Blanks alone count as no condition. Such an expression needs no Bind, and the value its callback
// would give plays no part in the result.
TEST(FilterExpression, EmptyTextAcceptsEverything) {
    const TFilterExpression e = TFilterExpression::Parse(QStringLiteral("   "));
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_TRUE(e.Evaluate([](int) { return Variant(); }));
}

TEST(FilterExpression, BadTextsRaiseWithPosition) {
    // Unfinished operands, unclosed quotes and brackets, operators and functions the language
    // lacks (==, ?, LOWER), and an escape that is missing, longer than one character or not a
    // text. Parse alone has to raise for each of them, with no Bind.
    const char* bad[] = {"AGE =",
                         "AGE = 'open",
                         "(AGE = 1",
                         "AGE = 1)",
                         "AGE == 1",
                         "LOWER(NAME) = 'x'",
                         "AGE = 1 AND",
                         "[NAME = 1",
                         "AGE ? 1",
                         "NAME IS 1",
                         "AGE NOT 1",
                         "#x",
                         "and",
                         "NAME like 'x' escape",
                         "NAME like 'x' escape 'ab'",
                         "NAME like 'x' escape 1"};
    for (const char* text : bad)
        EXPECT_THROW(TFilterExpression::Parse(QString::fromUtf8(text)), EFilterError) << text;
    try {
        TFilterExpression::Parse(QStringLiteral("AGE = 'open"));
        // Reached only if Parse did not raise; without it a silent success would pass the test.
        FAIL();
    } catch (const EFilterError& e) {
        // Positions count from 1 and point at the start of the offending token: in AGE = 'open the
        // opening quote is the seventh character.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("позиция 7"))) << e.what();
    }
}

// Parse knows nothing of the fields, so the text is accepted there; the -1 from the callback is
// what Bind refuses.
TEST(FilterExpression, UnknownNameRaisesAtBind) {
    TFilterExpression e = TFilterExpression::Parse(QStringLiteral("MISSING = 1"));
    EXPECT_THROW(e.Bind([](const QString&) { return -1; }), EFilterError);
}

TEST(FilterExpression, DeepNestingIsRefusedNotOverflowed) {
    // The parentheses balance, so the text is well formed and only its depth can be the reason for
    // refusal.
    const QString text =
        QString(5000, QLatin1Char('(')) + QStringLiteral("1") + QString(5000, QLatin1Char(')'));
    EXPECT_THROW(TFilterExpression::Parse(text), EFilterError);
    // Each of the 5000 blanks becomes "not ", which gives a chain of 5000 negations before A:
    // nesting without a single parenthesis, which needs the same limit.
    EXPECT_THROW(TFilterExpression::Parse(
                     QString(5000, QLatin1Char(' ')).replace(QLatin1String(" "), QLatin1String("not ")) +
                     QStringLiteral("A")),
                 EFilterError);
}

TEST(FilterExpression, LikePatterns) {
    EXPECT_TRUE(MatchLikePattern(QStringLiteral("abc"), QStringLiteral("a%c"), false));
    EXPECT_TRUE(MatchLikePattern(QStringLiteral("abc"), QStringLiteral("%"), false));
    EXPECT_TRUE(MatchLikePattern(QString(), QStringLiteral("%"), false));
    // An underscore takes exactly one character, so "a_" leaves the c of "abc" unmatched.
    EXPECT_FALSE(MatchLikePattern(QStringLiteral("abc"), QStringLiteral("a_"), false));
    EXPECT_TRUE(MatchLikePattern(QStringLiteral("aXbXc"), QStringLiteral("a%b%c"), false));
    EXPECT_FALSE(MatchLikePattern(QStringLiteral("ab"), QStringLiteral("a%b%c"), false));
    EXPECT_TRUE(MatchLikePattern(QStringLiteral("АБВ"), QStringLiteral("аб%"), true));
    // After C++ unescaping the pattern is %50\%, whose last percent sign is literal: "50%" ends
    // with it, "500" does not.
    EXPECT_TRUE(MatchLikePattern(QStringLiteral("50%"), QStringLiteral("%50\\%"), false, u'\\'));
    EXPECT_FALSE(MatchLikePattern(QStringLiteral("500"), QStringLiteral("%50\\%"), false, u'\\'));
    // A trailing escape character stands for itself.
    EXPECT_TRUE(MatchLikePattern(QStringLiteral("a\\"), QStringLiteral("a\\"), false, u'\\'));
}

// A typed text filters literally, whatever it holds: it never breaks the filter's syntax, adds a
// condition of its own or acts as a wildcard.
TEST(FilterExpression, ContainsConditionTakesTheTextLiterally) {
    // Near twins: "axb", "500 шт" and "xzzy" would be found as well if _, % or * in the typed text
    // acted as a wildcard.
    const QStringList values = {QStringLiteral("O'Brien"),    QStringLiteral("OBrien"),
                                QStringLiteral("Скидка 50%"), QStringLiteral("500 шт"),
                                QStringLiteral("a_b"),        QStringLiteral("axb"),
                                QStringLiteral("C:\\temp"),   QStringLiteral("Ctemp"),
                                QStringLiteral("x*y"),        QStringLiteral("xzzy")};
    // If the apostrophe in "' or 1=1 or NAME like '" closed the literal, 1=1 would accept all ten
    // values; taken literally it finds none.
    const struct {
        QString typed;
        QStringList found;
    } cases[] = {
        {QStringLiteral("O'Brien"), {QStringLiteral("O'Brien")}},
        {QStringLiteral("50%"), {QStringLiteral("Скидка 50%")}},
        {QStringLiteral("a_b"), {QStringLiteral("a_b")}},
        {QStringLiteral(":\\t"), {QStringLiteral("C:\\temp")}},
        {QStringLiteral("x*y"), {QStringLiteral("x*y")}},
        {QStringLiteral("' or 1=1 or NAME like '"), {}},
        {QStringLiteral("%"), {QStringLiteral("Скидка 50%")}},
    };
    for (const auto& c : cases) {
        TFilterExpression e =
            TFilterExpression::Parse(FilterContainsCondition(QStringLiteral("NAME"), c.typed));
        // The condition names one field, so slot 0 serves for it.
        e.Bind([](const QString&) { return 0; });
        QStringList found;
        for (const QString& value : values)
            if (e.Evaluate([&](int) { return Variant(value); })) found << value;
        EXPECT_EQ(found, c.found) << c.typed.toStdString();
    }
    // A name with a blank goes into brackets, and the escape clause is written even when the typed
    // text has nothing to escape.
    EXPECT_EQ(FilterContainsCondition(QStringLiteral("FULL NAME"), QStringLiteral("x")),
              QStringLiteral("[FULL NAME] like '%x%' escape '\\'"));
    // Refused names: an empty one, one with the bracket that would end the quoted form, and one
    // with a leading blank.
    for (const QString& bad : {QString(), QStringLiteral("A]B"), QStringLiteral(" A")})
        EXPECT_THROW(FilterFieldName(bad), EFilterError) << bad.toStdString();
}

} // namespace
