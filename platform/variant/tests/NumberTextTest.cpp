#include "variant/Exceptions.h"
#include "variant/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FloatCase {
    double value;
    const char* text;
};

TEST(NumberText, FloatToStrGeneralFormWith15Digits) {
    const FloatCase cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {-1.5, "-1,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {-2.5e-10, "-2,5E-10"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(FloatToStr(1.5, TFormatSettings::Invariant()), QStringLiteral("1.5"));
}

TEST(NumberText, FloatToStrFFormats) {
    EXPECT_EQ(FloatToStrF(2.675, TFloatFormat::ffFixed, 15, 2), QStringLiteral("2,68"));
    EXPECT_EQ(FloatToStrF(-0.001, TFloatFormat::ffFixed, 15, 2), QStringLiteral("0,00"));
    EXPECT_EQ(FloatToStrF(1.5, TFloatFormat::ffFixed, 15, 0), QStringLiteral("2"));
    EXPECT_EQ(FloatToStrF(1234567.891, TFloatFormat::ffNumber, 15, 2), QStringLiteral("1\u00A0234\u00A0567,89"));
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 6, 2), QStringLiteral("1,23450E+03"));
    EXPECT_EQ(FloatToStrF(-0.000123, TFloatFormat::ffExponent, 3, 0), QStringLiteral("-1,23E-4"));
    EXPECT_EQ(FloatToStrF(1.5, TFloatFormat::ffCurrency, 15, 2), QStringLiteral("1,50р."));
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2), QStringLiteral("-1\u00A0234,50р."));
    TFormatSettings fs;
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    EXPECT_EQ(FloatToStrF(2, TFloatFormat::ffCurrency, 15, 0, fs), QStringLiteral("2 р."));
    EXPECT_EQ(FloatToStrF(-2, TFloatFormat::ffCurrency, 15, 0, fs), QStringLiteral("-2 р."));
    EXPECT_EQ(CurrToStr(-15000), QStringLiteral("-1,5"));
    EXPECT_EQ(CurrToStr(10000), QStringLiteral("1"));
    EXPECT_EQ(CurrToStr(1), QStringLiteral("0,0001"));
}

struct PictureCase {
    const char* format;
    double value;
    const char* text;
};

TEST(NumberText, FormatFloatPictures) {
    const PictureCase cases[] = {
        {"0.00", 1, "1,00"},
        {"0.00", 0.125, "0,13"},
        {"#.##", 0.5, ",5"},
        {"0.##", 1, "1"},
        {"0.0#", 1.234, "1,23"},
        {"00.000", 1.5, "01,500"},
        {"#", 0, ""},
        {"0", -0.4, "0"},
        {"0", -1.6, "-2"},
        {"#,##0", -1234, "-1\u00A0234"},
        {"#,##0.00", 1234567.891, "1\u00A0234\u00A0567,89"},
        {"000-000", 123456, "123-456"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.00E-00", 0.00012345, "1,23E-04"},
        {"0.###E+0", 1234.5, "1,235E+3"},
        {"0.00e+000", 0, "0,00e+000"},
        {"\"Итого: \"0.00' р.'", 5, "Итого: 5,00 р."},
        {"0.00;(0.00);ноль", -3.14159, "(3,14)"},
        {"0.00;(0.00);ноль", 0.001, "ноль"},
        {"0.00;;ноль", -2, "-2,00"},
        {"", 1.5, "1,5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text)) << c.format << " " << c.value;
    EXPECT_EQ(FormatFloat("0.00", 1.5, TFormatSettings::Invariant()), QStringLiteral("1.50"));
}

TEST(NumberText, TextToNumbers) {
    double d = 0;
    EXPECT_TRUE(TryStrToFloat("1,5", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_TRUE(TryStrToFloat(" 1.5 ", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_TRUE(TryStrToFloat("-,5e2", d));
    EXPECT_DOUBLE_EQ(d, -50);
    for (const char* bad : {"", " ", "abc", "1,5,5", "1e", "1 000", "1e999", ",", "+"})
        EXPECT_FALSE(TryStrToFloat(QString::fromUtf8(bad), d)) << bad;
    EXPECT_DOUBLE_EQ(StrToFloatDef("x", 7), 7);
    try {
        StrToFloat("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x1' is not a valid floating point value"));
    }

    qint64 i = 0;
    EXPECT_TRUE(TryStrToInt64("$FF", i));
    EXPECT_EQ(i, 255);
    EXPECT_TRUE(TryStrToInt64("0x10", i));
    EXPECT_EQ(i, 16);
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", i));
    EXPECT_EQ(i, std::numeric_limits<qint64>::min());
    EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", i));
    EXPECT_EQ(i, -1);
    for (const char* bad : {"", "9223372036854775808", "1.5", "12a", "$", "$G", "--1", "١٢"})
        EXPECT_FALSE(TryStrToInt64(QString::fromUtf8(bad), i)) << bad;
    int n = 0;
    EXPECT_FALSE(TryStrToInt("2147483648", n));
    EXPECT_TRUE(TryStrToInt("$FFFFFFFF", n));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(StrToIntDef("z", -3), -3);
    EXPECT_EQ(StrToInt(" 42 "), 42);
    try {
        StrToInt64("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
    EXPECT_EQ(IntToStr(-12), QStringLiteral("-12"));
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    EXPECT_EQ(IntToHex(-1, 4), QStringLiteral("FFFFFFFFFFFFFFFF"));
}

}  // namespace
