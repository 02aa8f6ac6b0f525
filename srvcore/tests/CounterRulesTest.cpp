// The counter rules: the stepping table of every kind, the reset after the issued value, and
// expressions that fail.

#include "srvcore/CounterRules.h"

#include <variant/Variant.h>

#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct StepCase {
    const char* Value;
    int Increment;
    int Type;
    const char* Expected;
};

TEST(CounterRules, StepsEveryKindAsTheTableSays) {
    // A letter stepped past the end of its alphabet becomes the first letter, and the full
    // increment carries to the left: "AY" + 3 gives "DA", not "BB". An empty value gives the first
    // letter whatever the increment. Characters step by code, so "9" becomes ":", and a lower-case
    // "a" already lies past "Z". Numbers lose their leading zeros, and the sum may exceed 32 bits
    // though the input may not. Kind 3 yields an empty string.
    const StepCase cases[] = {
        {"", 1, ctNumeric, "1"},
        {"0099", 1, ctNumeric, "100"},
        {"abc", 5, ctNumeric, "5"},
        {"4294967296", 1, ctNumeric, "1"}, // outside 32 bits: counts as 0
        {"2147483647", 1, ctNumeric, "2147483648"},
        {"", 1, ctAlpha, "A"},
        {"", 7, ctAlpha, "A"},
        {"A", 1, ctAlpha, "B"},
        {"Z", 1, ctAlpha, "AA"},
        {"AZ", 1, ctAlpha, "BA"},
        {"ZZ", 1, ctAlpha, "AAA"},
        {"a", 1, ctAlpha, "AA"},
        {"A9", 1, ctAlpha, "A:"},
        {"Y", 3, ctAlpha, "AA"},
        {"AY", 3, ctAlpha, "DA"},
        {"AZ", 2, ctAlpha, "CA"},
        {"", 1, ctNational, "А"},
        {"Я", 1, ctNational, "АА"},
        {"АЯ", 1, ctNational, "БА"},
        {"А", 1, ctNational, "Б"},
        {"5", 1, 3, ""},
    };
    // EXPECT lets the remaining rows run after a failure, and the message names the row.
    for (const StepCase& c : cases)
        EXPECT_EQ(IncValue(Q(c.Value), c.Increment, c.Type), Q(c.Expected))
            << c.Value << " +" << c.Increment << " kind " << c.Type;
}

TEST(CounterRules, ALongCarryNeedsNoDeepStack) {
    // Each of the 100000 letters carries, and one more is added in front, hence 100001 letters A.
    // A step that recursed once per letter would go 100000 calls deep.
    const QString value(100000, u'Z');
    const QString stepped = IncValue(value, 1, ctAlpha);
    EXPECT_EQ(stepped, QString(100001, u'A'));
}

TEST(CounterRules, TheStartValueIsTheFirstValueIssued) {
    TCounterExpressions expressions;
    TCounterRecord counter;
    counter.Code = Q("C");
    counter.InitialValue = Q("100");
    EXPECT_EQ(expressions.Step(counter), Q("100"));
    // Step stores the issued value in the record, so this call goes on from 100.
    EXPECT_EQ(expressions.Step(counter), Q("101"));
    // Without a start value the first step is from nothing.
    TCounterRecord letters;
    letters.Type = ctAlpha;
    EXPECT_EQ(expressions.Step(letters), Q("A"));
    EXPECT_EQ(expressions.Step(letters), Q("B"));
}

TEST(CounterRules, ATrueResetConditionIssuesTheValueOnceThenTheStartValue) {
    TCounterExpressions expressions;
    TCounterRecord counter;
    counter.Code = Q("C");
    counter.InitialValue = Q("1");
    counter.CurrentValue = Q("8");
    counter.ResetCondition = Q("1 = 1");
    // The condition is true, yet 8 still steps to 9 and is issued; the reset only affects what
    // follows.
    EXPECT_EQ(expressions.Step(counter), Q("9"));
    // Empty marks "nothing issued", which makes the next step return the start value.
    EXPECT_EQ(counter.CurrentValue, QString());

    counter.ResetCondition = Q("1 = 2");
    // The false condition leaves the stored value alone, so 1 is followed by 2.
    EXPECT_EQ(expressions.Step(counter), Q("1"));
    EXPECT_EQ(expressions.Step(counter), Q("2"));
    EXPECT_EQ(counter.CurrentValue, Q("2"));
}

TEST(CounterRules, FailingExpressionsAreFalseOrEmpty) {
    TCounterExpressions expressions;
    // An empty condition, a syntax error, an unknown name and a non-boolean result all count as
    // false, and none of them throws.
    EXPECT_FALSE(expressions.ResetConditionEvaluate(Q("C"), QString()));
    EXPECT_FALSE(expressions.ResetConditionEvaluate(Q("C"), Q("1 +")));
    EXPECT_FALSE(expressions.ResetConditionEvaluate(Q("C"), Q("UnknownName")));
    EXPECT_FALSE(expressions.ResetConditionEvaluate(Q("C"), Q("'text'")));
    // A failure while running gives an empty text, just as an empty expression does.
    EXPECT_EQ(expressions.FormatEvaluate(Q("S"), Q("1 div 0")), QString());
    EXPECT_EQ(expressions.FormatEvaluate(Q("S"), QString()), QString());
    EXPECT_EQ(expressions.FormatEvaluate(Q("S"), Q("'N-' + IntToStr(7)")), Q("N-7"));
}

TEST(CounterRules, FormatsCallTheFunctionsOfTheirStore) {
    // Both functions capture this one count by reference, whatever the code passed, so it is
    // declared before the expressions that use it.
    int stepped = 0;
    TCounterExpressions expressions(
        MakeCounterScriptHost([&](const QString& code) -> QString { return code + QString::number(++stepped); },
                              [&](const QString& code) -> QString { return code + QString::number(stepped); }));
    // The result depends on evaluation from left to right: reading before stepping would give
    // "A1/A0".
    EXPECT_EQ(expressions.FormatEvaluate(Q("S"), Q("NextCounter('A') + '/' + GetCounter('A')")), Q("A1/A1"));
    // The count goes on from 1 to 2 across calls, and the lower-case name still finds the
    // function.
    EXPECT_EQ(expressions.FormatEvaluate(Q("S"), Q("nextcounter('B')")), Q("B2"));
    // Other names still reach the engine's own functions.
    EXPECT_EQ(expressions.FormatEvaluate(Q("S"), Q("UpperCase('x')")), Q("X"));
}

} // namespace
