// SQL text written by the system itself: names and literals (the rules the resolver, the ADO
// dataset and the server library share) and the statements that write a row's change back.

#include "dataset/DBErrors.h"
#include "dataset/SqlChangeStatement.h"
#include "dataset/SqlQuoting.h"

#include <gtest/gtest.h>

namespace {

// Checks how SQL text is built: literals and names are quoted, and row changes become statements
// with bound values. The name cases go through one table that pairs an input and its quoting
// options with the expected text or a refusal. The statement test reads back the lines that
// Update, Where, Insert and Returning leave in a string list, along with the parameters for their
// placeholders.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(SqlQuoting, LiteralsDoubleTheirQuotes) {
    EXPECT_EQ(SqlQuotedString(Q("it's")), Q("'it''s'"));
    EXPECT_EQ(SqlQuotedString(QString()), Q("''"));
}

TEST(SqlQuoting, NamesAreQuotedAsTheDialectAndTheCallerSay) {
    const TSqlNameQuoting asNeeded;
    const TSqlNameQuoting always{.Always = true};
    const TSqlNameQuoting qualified{.Qualified = true};
    const TSqlNameQuoting noQuotes{.Quote = QString(), .Always = true};
    const TSqlNameQuoting brackets{.Quote = Q("`")};
    // Without Qualified a dot is a character that forces quotes, so s.t becomes one quoted name.
    // With it each part is handled alone: in s.my t only the second part is quoted, and the empty
    // part in s..t is refused.
    const struct {
        const char* name;
        const TSqlNameQuoting& quoting;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"_Name1", asNeeded, "_Name1"},
        {"Имя", asNeeded, "Имя"},
        {"x\"; DROP TABLE t; --", asNeeded, "\"x\"\"; DROP TABLE t; --\""},
        {"1st", asNeeded, "\"1st\""},
        {"s.t", asNeeded, "\"s.t\""},
        {"Name", always, "\"Name\""},
        {"s.my t", qualified, "s.\"my t\""},
        {"s..t", qualified, nullptr},
        {"a\nb", asNeeded, nullptr},
        {"a\nb", always, nullptr},
        {"", always, nullptr},
        {"plain", noQuotes, "plain"},
        {"not plain", noQuotes, nullptr},
        {"a`b", brackets, "`a``b`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected)
            EXPECT_EQ(SqlQuotedName(Q(c.name), c.quoting), Q(c.expected));
        else
            EXPECT_THROW(SqlQuotedName(Q(c.name), c.quoting), EDatabaseError);
    }
}

TEST(SqlChangeStatement, ValuesAreBoundInTheOrderOfTheirPlaceholders) {
    QStringList sql;
    TParams params;
    TSqlChangeStatement update(sql, params);
    update.Update(
        Q("t"), {{Q("a"), Q("a"), TFieldType::ftInteger, 1}, {Q("b"), Q("b"), TFieldType::ftString, Q("x")}});
    // The Null key is written as "is null" and takes no placeholder, so four values give only
    // three parameters.
    update.Where({{Q("k"), Q("OLD_k"), TFieldType::ftInteger, Variant::Null()},
                  {Q("a"), Q("OLD_a"), TFieldType::ftInteger, 7}});
    EXPECT_EQ(sql.join(u'\n'), Q("update t\nset a = ?, b = ?\nwhere k is null and a = ?"));
    ASSERT_EQ(params.Count(), 3);
    // Placeholders are matched by position, so the set values must come before the where values.
    // The name OLD_a keeps the old value of a apart from the new one.
    const char* names[] = {"a", "b", "OLD_a"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(params.Items(i)->Name(), Q(names[i]));
    EXPECT_EQ(params.Items(2)->Value().ToInt(), 7);

    sql.clear();
    TParams none;
    TSqlChangeStatement insert(sql, none);
    // An insert with no columns becomes "default values" and binds nothing.
    insert.Insert(Q("t"), {});
    insert.Returning({Q("id"), Q("stamp")});
    EXPECT_EQ(sql.join(u'\n'), Q("insert into t\ndefault values\nreturning id, stamp"));
    EXPECT_EQ(none.Count(), 0);
}

} // namespace
