#include "variant/Exceptions.h"
#include "variant/SysUtils.h"
#include "variant/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row of the integer table; expected is 64 bits wide so that the longword and int64 rows fit
// without loss.
struct ToIntCase {
    const char* name;
    Variant value;
    qint64 expected;
};

TEST(VariantConvert, ToIntegerTable) {
    // Halves round to the even neighbour: 2.5 gives 2, while 3.5 gives 4. The same holds for text,
    // where "7,5" gives 8 and "6.5" gives 6, and for currency, where 25000 is exactly 2.5 but
    // 25001 lies above the half and gives 3.
    const ToIntCase cases[] = {
        {"empty", Variant(), 0},
        {"true is -1", Variant(true), -1},
        {"false", Variant(false), 0},
        {"half to even down", Variant(2.5), 2},
        {"half to even up", Variant(3.5), 4},
        {"negative half", Variant(-2.5), -2},
        {"currency half", Variant::FromCurrencyScaled(25000), 2},
        {"currency above half", Variant::FromCurrencyScaled(25001), 3},
        {"text", Variant("12"), 12},
        {"text hex", Variant("$FF"), 255},
        {"text float", Variant("7,5"), 8},
        {"text float dot", Variant("6.5"), 6},
        {"text boolean", Variant("True"), -1},
        {"byte", Variant::OfOrdinal(varByte, 200), 200},
        {"longword", Variant(4000000000u), 4000000000LL},
        {"int64", Variant(9007199254740993LL), 9007199254740993LL},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.ToInt64(), c.expected) << c.name;
}

TEST(VariantConvert, NullAndUnconvertibleValuesRaiseWithThePlatformTexts) {
    try {
        (void)Variant::Null().ToInt();
        // Reached only when nothing was thrown; FAIL also returns from the test, so the checks
        // further down do not run then.
        FAIL() << "Null converted";
    } catch (const EVariantTypeCastError& e) {
        // The message names the type of the value and the type asked for, so changing either name
        // or the wording breaks this check.
        EXPECT_EQ(e.Message(), QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
    }
    try {
        (void)Variant("abc").ToDouble();
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not convert variant of type (OleStr) into type (Double)"));
    }
    try {
        (void)Variant(1e30).ToInt();
        FAIL();
    } catch (const EVariantOverflowError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Overflow while converting variant of type (Double) into type (Integer)"));
    }
    // 3000000000 is a valid int64 but above 2147483647, so only the narrower conversion refuses
    // it.
    EXPECT_THROW((void)Variant(3000000000LL).ToInt(), EVariantOverflowError);
    // NaN counts as a value that does not fit, not as one of the wrong type.
    EXPECT_THROW((void)Variant(std::nan("")).ToInt64(), EVariantOverflowError);
    EXPECT_THROW((void)Variant::Null().ToString(), EVariantTypeCastError);
    EXPECT_THROW((void)Variant::Null().ToBool(), EVariantTypeCastError);
    EXPECT_THROW((void)Variant::ArrayOf({1}).ToInt(), EVariantTypeCastError);
    EXPECT_THROW((void)Variant::FromError(5).ToString(), EVariantTypeCastError);
    // The constructor itself raises, since the largest unsigned 64-bit number is beyond int64.
    EXPECT_THROW(Variant(static_cast<unsigned long long>(std::numeric_limits<quint64>::max())), EVariantOverflowError);
    EXPECT_THROW((void)Variant(300).AsType(varByte), EVariantOverflowError);
    EXPECT_THROW((void)Variant::Null().AsType(varOleStr), EVariantTypeCastError);
}

TEST(VariantConvert, TextFollowsTheFormatSettings) {
    EXPECT_EQ(Variant(1.5).ToString(), QStringLiteral("1,5"));
    // Widened to double, 0.1f is about 0.10000000149, so printing it with double precision would
    // show the extra digits.
    EXPECT_EQ(Variant(0.1f).ToString(), QStringLiteral("0,1"));  // single precision prints 7 digits
    EXPECT_EQ(Variant(true).ToString(), QStringLiteral("True"));
    EXPECT_EQ(Variant().ToString(), QString());
    EXPECT_EQ(Variant::FromCurrency(-1.5).ToString(), QStringLiteral("-1,5"));
    EXPECT_EQ(Variant(-42).ToString(), QStringLiteral("-42"));
    // Reading accepts both the comma and the dot, while writing uses the comma.
    EXPECT_DOUBLE_EQ(Variant("1,25").ToDouble(), 1.25);
    EXPECT_DOUBLE_EQ(Variant("1.25").ToDouble(), 1.25);
    // VarToStr turns Null into empty text where ToString raises; VarToStrDef lets the caller
    // choose the text.
    EXPECT_EQ(VarToStr(Variant::Null()), QString());
    EXPECT_EQ(VarToStrDef(Variant::Null(), QStringLiteral("<null>")), QStringLiteral("<null>"));
    EXPECT_EQ(VarToStrDef(Variant(5), QStringLiteral("<null>")), QStringLiteral("5"));
}

TEST(VariantConvert, BooleansAndCurrency) {
    EXPECT_FALSE(Variant().ToBool());
    EXPECT_TRUE(Variant("true").ToBool());
    // Surrounding spaces and letter case are ignored; text that is neither word is read as a
    // number, and any but zero is true.
    EXPECT_FALSE(Variant(" FALSE ").ToBool());
    EXPECT_TRUE(Variant("2").ToBool());
    // The value is tested against zero without rounding first; rounded half to even, 0.5 would
    // become 0 and so false.
    EXPECT_TRUE(Variant(0.5).ToBool());
    EXPECT_THROW((void)Variant("maybe").ToBool(), EVariantTypeCastError);
    EXPECT_DOUBLE_EQ(Variant(true).ToDouble(), -1.0);
    EXPECT_EQ(Variant(true).ToCurrencyScaled(), -10000);
    // Currency is held in ten-thousandths: 1.23456 becomes 12345.6 and is rounded to 12346.
    EXPECT_EQ(Variant(1.23456).ToCurrencyScaled(), 12346);
    EXPECT_EQ(Variant(7).ToCurrencyScaled(), 70000);
    EXPECT_EQ(Variant::FromCurrency(2.71828).ToCurrencyScaled(), 27183);
    EXPECT_DOUBLE_EQ(Variant::FromCurrencyScaled(12345).ToDouble(), 1.2345);
}

TEST(VariantConvert, DatesTravelAsTextThroughTheShortFormats) {
    // A date and time is one double, days plus a fraction of a day; 10:30 adds 0.4375.
    const double dt = EncodeDate(2024, 1, 15) + EncodeTime(10, 30, 0, 0);
    EXPECT_EQ(Variant::FromDate(dt).ToString(), QStringLiteral("15.01.2024 10:30:00"));
    EXPECT_DOUBLE_EQ(Variant("15.01.2024 10:30:00").ToDate(), dt);
    EXPECT_DOUBLE_EQ(Variant("15.01.2024").AsType(varDate).ToDate(), EncodeDate(2024, 1, 15));
    EXPECT_EQ(Variant("15.01.2024").AsType(varDate).VarType(), varDate);
    EXPECT_THROW((void)Variant("32.01.2024").ToDate(), EVariantTypeCastError);
}

TEST(VariantConvert, AsTypeGivesTheRequestedType) {
    const TVarType types[] = {varSmallint, varInteger, varSingle, varDouble, varCurrency, varDate, varOleStr,
                              varBoolean, varShortInt, varByte, varWord, varLongWord, varInt64, varString};
    for (TVarType t : types) {
        const Variant v = Variant("12").AsType(t);
        EXPECT_EQ(v.VarType(), t) << VarTypeAsText(t).toStdString();
        // A boolean made from "12" is true and reads back as -1, so its number cannot be compared
        // with 12; for it and for the date only the type is checked.
        if (t != varBoolean && t != varDate) {
            EXPECT_DOUBLE_EQ(v.ToDouble(), 12.0) << VarTypeAsText(t).toStdString();
        }
    }
    EXPECT_EQ(Variant(-1).AsType(varBoolean).VarType(), varBoolean);
    // Asking for Null or Empty drops the value and does not raise.
    EXPECT_TRUE(Variant(5).AsType(varNull).IsNull());
    EXPECT_TRUE(Variant(5).AsType(varEmpty).IsEmpty());
    // OfOrdinal keeps the low 16 bits, giving 4464, whereas AsType raises for a number that does
    // not fit.
    EXPECT_EQ(Variant::OfOrdinal(varSmallint, 70000).ToInt(), 70000 - 65536);  // wrapped as stored
}

TEST(VariantConvert, TypeNamesAndTests) {
    EXPECT_EQ(VarTypeAsText(varInteger), QStringLiteral("Integer"));
    EXPECT_EQ(VarTypeAsText(varOleStr), QStringLiteral("OleStr"));
    EXPECT_EQ(VarTypeAsText(varArray | varByte), QStringLiteral("Array Byte"));
    // A code without a name is printed as a dollar sign and four hex digits.
    EXPECT_EQ(VarTypeAsText(0x0123), QStringLiteral("$0123"));
    // A boolean is ordinal but not numeric, so the two tests are not interchangeable.
    EXPECT_TRUE(Variant(true).IsOrdinal());
    EXPECT_FALSE(Variant(true).IsNumeric());
    EXPECT_TRUE(Variant::FromDate(1).IsFloatType());
    EXPECT_TRUE(Variant::FromString("x", varString).IsString());
    EXPECT_TRUE(Variant::EmptyParam().IsError());
    EXPECT_EQ(Variant::EmptyParam().ErrorCode(), VAR_PARAM_NOT_FOUND);
    // ErrorCode gives 0 for a value that is no error, so IsError is needed to tell that from an
    // error with code 0.
    EXPECT_EQ(Variant(3).ErrorCode(), 0u);
}

}  // namespace
