/*
 * Runs Format over two tables, one of formats with their expected text and one of calls that must
 * raise EConvertError. Without settings, numbers are expected with a decimal comma; one call
 * passes the invariant settings and gets a point.
 */
#include "variant/Exceptions.h"
#include "variant/SysUtils.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* format;
    std::vector<Variant> args;
    const char* text;
};

TEST(Format, Specifiers) {
    // A star takes its width or precision from the arguments, so {5, 42} prints 42 in five places.
    // An index such as %1:s also moves the position for the specifiers after it. The tie 2.5
    // prints as 3, away from zero.
    const FormatCase cases[] = {
        {"%d", {42}, "42"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.4d", {-42}, "-0042"},
        {"%d", {"17"}, "17"},
        {"%d", {9007199254740993LL}, "9007199254740993"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"%s", {"abc"}, "abc"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%s|%s", {Variant::Null(), 12}, "|12"},
        {"%s", {1.5}, "1,5"},
        {"%*d", {5, 42}, "   42"},
        {"%-*.*f|", {8, 3, 3.14159}, "3,142   |"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"100%%", {}, "100%"},
        {"%f", {3.14159}, "3,14"},
        {"%.0f", {2.5}, "3"},
        {"%n", {1234567.891}, "1\u00A0234\u00A0567,89"},
        {"%m", {12.5}, "12,50р."},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-0.00123}, "-1,23E-003"},
        {"%g", {0.5}, "0,5"},
        {"%f", {Variant::FromCurrencyScaled(12345)}, "1,23"},
        {"Ошибка \"%s\"!", {"модуль"}, "Ошибка \"модуль\"!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text)) << c.format;
    EXPECT_EQ(Format("%.2f", {1.5}, TFormatSettings::Invariant()), QStringLiteral("1.50"));
}

TEST(Format, MismatchesRaise) {
    // The expected text stays empty because these calls must not return.
    const FormatCase bad[] = {
        {"%d", {"abc"}, ""}, {"%d", {1.5}, ""},    {"%d", {true}, ""}, {"%d", {}, ""},
        {"%s %s", {"a"}, ""}, {"%q", {1}, ""},     {"%f", {"x"}, ""},  {"%s", {Variant::ArrayOf({1})}, ""},
        {"%", {1}, ""},       {"%5:s", {1}, ""},   {"%*d", {"x", 1}, ""},
    };
    for (const auto& c : bad) {
        try {
            Format(QString::fromUtf8(c.format), c.args);
            // Does not end the test, so the remaining cases still run.
            ADD_FAILURE() << c.format;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Format '%1' invalid or incompatible with argument").arg(c.format));
        }
    }
}

}  // namespace
