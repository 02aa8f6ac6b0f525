// The texts of memos: where expressions are, and how an expression is rewritten before the
// script engine reads it.

#include "MemoTemplate.h"

#include "support/ReportFixture.h"

#include "reports/ReportErrors.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace reports;

namespace {

// Puts braces around the expression parts, so one list of strings shows both where a text was
// split and which pieces are expressions.
QStringList Parts(const QString& text) {
    QStringList out;
    for (const TemplatePart& part : SplitTemplate(text))
        out << (part.expression ? "{" + part.text + "}" : part.text);
    return out;
}

} // namespace

TEST(BandReportTemplate, ExpressionsAreFoundWhereTheyAre) {
    // A bracket inside quotes closes nothing, and a doubled quote stays inside its string. An
    // expression that is not closed becomes plain text joined to what stood before it, so "[a]
    // then [b" has two parts and not three.
    const struct {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"plain", {"plain"}},
        {"a [b] c", {"a ", "{b}", " c"}},
        {"[x][y]", {"{x}", "{y}"}},
        {"[Orders['Сумма']]", {"{Orders['Сумма']}"}},
        {"[Copy(']', 1, 1)] и [T.\"A]B\"]", {"{Copy(']', 1, 1)}", " и ", "{T.\"A]B\"}"}},
        {"[Copy('It''s ]', 1, 4)]", {"{Copy('It''s ]', 1, 4)}"}},
        {"[Copy('never closed]", {"[Copy('never closed]"}},
        {"open [ never closed", {"open [ never closed"}},
        {"[a] then [b", {"{a}", " then [b"}},
        {"[]", {"{}"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parts(QString::fromUtf8(c.text)), c.parts) << c.text;
}

TEST(BandReportTemplate, QuotedFieldsAndAggregatesAreRewritten) {
    EXPECT_EQ(RewriteQuotedFields(QStringLiteral("Orders.\"Сумма заказа\" + T.\"It's\"")),
              QStringLiteral("Orders['Сумма заказа'] + T['It''s']"));
    // The single-quoted string keeps its double quotes, and a doubled double quote inside a field
    // name stands for one quote of the name.
    EXPECT_EQ(RewriteQuotedFields(QStringLiteral("'a.\"b\"' + X.\"\"\"q\"\"\"")),
              QStringLiteral("'a.\"b\"' + X['\"q\"']"));
    EXPECT_EQ(WithoutOuterBrackets(QStringLiteral(" [A.B * 2] ")), QStringLiteral("A.B * 2"));
    // The first bracket closes after A, so the outer two are no pair and must stay.
    EXPECT_EQ(WithoutOuterBrackets(QStringLiteral("[A] + [B]")), QStringLiteral("[A] + [B]"));

    std::vector<AggregateCall> calls;
    // Aggregate names match in either case, but not as part of a longer name, after a dot or
    // inside a string. The callback gets the index of the call in the list.
    const QString out = ExtractAggregates(
        QStringLiteral(
            "Sum(Orders.AMOUNT * (1 + Rate), 'Detail 1') / count( ) + MyMax(1) + X.Min(2) + 'SUM(0)'"),
        calls, [](int i) { return QStringLiteral("_%1_").arg(i); });
    EXPECT_EQ(out, QStringLiteral("_0_ / _1_ + MyMax(1) + X.Min(2) + 'SUM(0)'"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, AggregateKind::Sum);
    EXPECT_EQ(calls[0].argument, QStringLiteral("Orders.AMOUNT * (1 + Rate)"));
    EXPECT_EQ(calls[0].band, QStringLiteral("Detail 1"));
    EXPECT_EQ(calls[1].kind, AggregateKind::Count);
    EXPECT_TRUE(calls[1].band.isEmpty());

    // In order: no argument, too many arguments, two where COUNT takes a band at most, and a
    // bracket left open.
    for (const char* bad : {"SUM()", "AVG(a, b, c)", "COUNT(a, b)", "MIN(a"}) {
        std::vector<AggregateCall> none;
        EXPECT_THROW(ExtractAggregates(QString::fromUtf8(bad), none, [](int) { return QString(); }),
                     EReportError)
            << bad;
    }
}
