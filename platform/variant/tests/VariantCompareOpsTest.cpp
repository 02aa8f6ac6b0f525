/*
 * Checks how two variants compare and what type and value the operators give. The bulk sits in two
 * tables, one row per rule, which a loop walks while naming the failing row. Around them stand
 * checks for what does not fit a row: pairs that cannot be compared, Null passing through
 * operators, and operands that raise. Expected texts use a decimal comma and day.month.year dates,
 * so they depend on the format settings in force.
 */
#include "variant/Exceptions.h"
#include "variant/SysUtils.h"
#include "variant/Variant.h"

#include <gtest/gtest.h>

namespace {

using R = TVariantRelationship;

// One row of the comparison table: a.Compare(b) must give expected, and name identifies the row in
// a failure message.
struct CompareCase {
    const char* name;
    Variant a, b;
    // vrNotEqual stands for values that differ but have no order, such as two error codes.
    R expected;
};

TEST(VariantCompare, RulesOfThePlatform) {
    // The int64 row uses 2^53 + 1 against 2^53: a double cannot hold the first, so comparing the
    // two as doubles would call them equal.
    const CompareCase cases[] = {
        {"null equals null", Variant::Null(), Variant::Null(), R::vrEqual},
        {"null below numbers", Variant::Null(), Variant(-5), R::vrLessThan},
        {"null below empty", Variant::Null(), Variant(), R::vrLessThan},
        {"numbers above null", Variant(""), Variant::Null(), R::vrGreaterThan},
        {"empty is zero", Variant(), Variant(0), R::vrEqual},
        {"empty is empty text", Variant(), Variant(""), R::vrEqual},
        {"empty below text", Variant(), Variant("a"), R::vrLessThan},
        {"text against number is numeric", Variant("10"), Variant(9), R::vrGreaterThan},
        {"decimal text", Variant("1,5"), Variant(1.5), R::vrEqual},
        {"text is case-sensitive", Variant("abc"), Variant("ABC"), R::vrGreaterThan},
        {"text order", Variant("a"), Variant("b"), R::vrLessThan},
        {"false below true", Variant(false), Variant(true), R::vrLessThan},
        {"true is -1 against numbers", Variant(true), Variant(-1), R::vrEqual},
        {"integer and double", Variant(2), Variant(2.5), R::vrLessThan},
        {"int64 precision", Variant(9007199254740993LL), Variant(9007199254740992LL), R::vrGreaterThan},
        {"currency", Variant::FromCurrencyScaled(15000), Variant(1.5), R::vrEqual},
        {"date against its text", Variant::FromDate(EncodeDate(2024, 1, 15)), Variant("15.01.2024"), R::vrEqual},
        {"date against a later text", Variant::FromDate(EncodeDate(2024, 1, 15)), Variant("16.01.2024"), R::vrLessThan},
        {"errors by code", Variant::FromError(1), Variant::FromError(2), R::vrNotEqual},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a.Compare(c.b), c.expected) << c.name;
}

TEST(VariantCompare, OperatorsAndIncomparableValues) {
    // Numbers of different types compare by value.
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant(1) != Variant(2));
    EXPECT_TRUE(Variant(1) < Variant(2));
    EXPECT_TRUE(Variant("b") > Variant("a"));
    EXPECT_TRUE(Variant(2) <= Variant(2));
    EXPECT_TRUE(Variant::Null() < Variant(0));
    // Text against a number is compared as a number, so text that is none raises instead of
    // counting as unequal.
    EXPECT_THROW((void)(Variant("abc") == Variant(1)), EVariantTypeCastError);
    // Arrays do not compare even when their contents match; Identical is the call that accepts
    // them.
    EXPECT_THROW((void)Variant::ArrayOf({1}).Compare(Variant::ArrayOf({1})), EVariantTypeCastError);
    EXPECT_THROW((void)Variant::FromObject(nullptr).Compare(Variant(1)), EVariantTypeCastError);
    // Objects compare by identity: the same address is equal, and two separate objects are unequal
    // without either being the smaller.
    TObject o;
    EXPECT_EQ(Variant::FromObject(&o).Compare(Variant::FromObject(&o)), R::vrEqual);
    TObject other;
    EXPECT_EQ(Variant::FromObject(&o).Compare(Variant::FromObject(&other)), R::vrNotEqual);
}

// One row of the operator table: the result already computed, the type it must have and the text
// it must print.
struct OpCase {
    const char* name;
    Variant result;
    TVarType type;
    const char* text;
};

TEST(VariantOps, ArithmeticTable) {
    // Dates count in days, so adding 1 gives the next day, and subtracting two dates gives a plain
    // double of days.
    const double day = EncodeDate(2024, 1, 15);
    // The operators run while the table is being built, so an exception in one row ends the test
    // before a single row is checked. Some rows rest on bit patterns: true is -1 with all bits
    // set, so true and 6 gives 6, and shifting the 32 bits of -1 right by 28 without the sign
    // leaves 15.
    const OpCase cases[] = {
        {"integers", Variant(1) + Variant(2), varInteger, "3"},
        {"integer overflow widens", Variant(2147483647) + Variant(1), varInt64, "2147483648"},
        {"int64 overflow goes float", Variant(9223372036854775807LL) + Variant(1), varDouble, "9,22337203685478E18"},
        {"text concatenates", Variant("a") + Variant("b"), varOleStr, "ab"},
        {"empty with text", Variant() + Variant("b"), varOleStr, "b"},
        {"text with number adds", Variant("1") + Variant(2), varInteger, "3"},
        {"decimal text", Variant("1,5") * Variant(2), varDouble, "3"},
        {"double", Variant(0.5) + Variant(1), varDouble, "1,5"},
        {"boolean is -1", Variant(true) + Variant(1), varInteger, "0"},
        {"subtract", Variant(5) - Variant(7), varInteger, "-2"},
        {"multiply", Variant(6) * Variant(7), varInteger, "42"},
        {"currency plus integer", Variant::FromCurrencyScaled(15000) + Variant(1), varCurrency, "2,5"},
        {"currency times currency", Variant::FromCurrency(1.5) * Variant::FromCurrency(1.5), varCurrency, "2,25"},
        {"currency with double", Variant::FromCurrency(1.5) + Variant(0.25), varDouble, "1,75"},
        {"date plus days", Variant::FromDate(day) + Variant(1), varDate, "16.01.2024"},
        {"date minus date", Variant::FromDate(day + 2) - Variant::FromDate(day), varDouble, "2"},
        {"division is float", Variant(7) / Variant(2), varDouble, "3,5"},
        {"div", VarIntDiv(Variant(7), Variant(2)), varInteger, "3"},
        {"div truncates toward zero", VarIntDiv(Variant(-7), Variant(2)), varInteger, "-3"},
        {"mod", VarMod(Variant(-7), Variant(3)), varInteger, "-1"},
        {"negate", -Variant(5), varInteger, "-5"},
        {"negate text", -Variant("2,5"), varDouble, "-2,5"},
        {"and of booleans", VarAnd(Variant(true), Variant(false)), varBoolean, "False"},
        {"or of booleans", VarOr(Variant(true), Variant(false)), varBoolean, "True"},
        {"xor of booleans", VarXor(Variant(true), Variant(true)), varBoolean, "False"},
        {"bitwise and", VarAnd(Variant(12), Variant(10)), varInteger, "8"},
        {"bitwise or", VarOr(Variant(12), Variant(3)), varInteger, "15"},
        {"boolean with integer is bitwise", VarAnd(Variant(true), Variant(6)), varInteger, "6"},
        {"not boolean", VarNot(Variant(true)), varBoolean, "False"},
        {"not integer", VarNot(Variant(0)), varInteger, "-1"},
        {"shl", VarShl(Variant(1), Variant(4)), varInteger, "16"},
        {"shr is logical", VarShr(Variant(-1), Variant(28)), varInteger, "15"},
        {"shl int64", VarShl(Variant(1LL), Variant(40)), varInt64, "1099511627776"},
    };
    for (const auto& c : cases) {
        // The type is checked apart from the text because the text alone cannot tell: "3" is
        // printed both by the integer 1 + 2 and by the double 1,5 * 2.
        EXPECT_EQ(c.result.VarType(), c.type) << c.name;
        EXPECT_EQ(c.result.ToString(), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(VariantOps, NullPropagatesAndFaultsRaise) {
    // Null on either side makes the result Null; no conversion is tried, so nothing raises here.
    EXPECT_TRUE((Variant::Null() + Variant(1)).IsNull());
    EXPECT_TRUE((Variant(1) * Variant::Null()).IsNull());
    EXPECT_TRUE(VarAnd(Variant::Null(), Variant(true)).IsNull());
    EXPECT_TRUE(VarNot(Variant::Null()).IsNull());
    EXPECT_TRUE((-Variant::Null()).IsNull());
    EXPECT_THROW((void)(Variant(1) / Variant(0)), EZeroDivide);
    EXPECT_THROW((void)VarIntDiv(Variant(1), Variant(0)), EZeroDivide);
    // An empty variant counts as 0, so as a divisor it raises like a literal zero.
    EXPECT_THROW((void)VarMod(Variant(1), Variant()), EZeroDivide);
    // Only + joins texts; with - the text has to become a number, and "x" cannot.
    EXPECT_THROW((void)(Variant("x") - Variant(1)), EVariantTypeCastError);
    // Arithmetic refuses arrays and objects as an invalid operation, whereas Compare refuses them
    // with a type cast error.
    EXPECT_THROW((void)(Variant::ArrayOf({1}) + Variant(1)), EVariantInvalidOpError);
    EXPECT_THROW((void)(Variant::FromObject(nullptr) + Variant(1)), EVariantInvalidOpError);
}

}  // namespace
