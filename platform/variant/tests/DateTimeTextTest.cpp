/*
 * Checks date-times kept as a number of days, with the time of day as the fraction, through
 * encoding, decoding, formatting and parsing. Many cases share one moment, kTuesday, which is
 * itself built by the encoding functions, so a fault there shows up in the other tests too. Calls
 * without settings expect Russian names and day-first dates with dots; other calls pass the
 * invariant settings or a changed copy to show that the results follow them.
 */
#include "variant/Exceptions.h"
#include "variant/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// Day number 45356 plus the time 14:07:09.045; the 45 milliseconds matter in the cases that print
// or drop them.
const double kTuesday = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);

TEST(DateTime, EncodingAndDecoding) {
    // Day 0 is 30 December 1899, which puts 1 January 1900 at 2.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2024, 1, 15), 45306);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    double r;
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, r));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, r));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));

    int y, m, d, h, n, s, ms;
    DecodeDate(-1.25, y, m, d);  // before the epoch: the day counts back, the time forward
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(QString::asprintf("%d-%d-%d %d:%d", y, m, d, h, n), QStringLiteral("1899-12-29 6:0"));
    DecodeTime(kTuesday, h, n, s, ms);
    EXPECT_EQ(QString::asprintf("%d:%d:%d.%d", h, n, s, ms), QStringLiteral("14:7:9.45"));
    // This is less than a microsecond before midnight, so rounding to milliseconds would reach the
    // next day.
    DecodeTime(0.99999999999, h, n, s, ms);  // never rounds up to 24:00
    EXPECT_EQ(h, 23);
    // Days are numbered from Sunday as 1, which makes Tuesday 3.
    EXPECT_EQ(DayOfWeek(kTuesday), 3);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);

    const QDateTime q = DateTimeToQDateTime(kTuesday);
    EXPECT_EQ(q.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), QStringLiteral("2024-03-05 14:07:09.045"));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), kTuesday);
    EXPECT_GT(Now(), EncodeDate(2024, 1, 1));
    EXPECT_EQ(Date(), std::trunc(Date()));
}

struct FormatCase {
    const char* format;
    const char* text;
};

TEST(DateTime, FormatDateTimeSpecifiers) {
    // The less obvious rules: m means minutes after an hour and months elsewhere, a slash prints
    // the date separator of the settings, quoted parts are copied as they are, and a Russian month
    // name changes its ending when a day stands with it.
    const FormatCase cases[] = {
        {"dd.mm.yyyy", "05.03.2024"},
        {"d/m/yy", "5.3.24"},
        {"d mmmm yyyy", "5 марта 2024"},
        {"mmmm yyyy", "Март 2024"},
        {"mmm", "мар"},
        {"ddd, dddd", "Вт, вторник"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "5 марта 2024 г."},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"h:mm", "14:07"},
        {"h:n:s.z", "14:7:9.45"},
        {"hh am/pm", "02 pm"},
        {"h A/P", "2 P"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "05.03.2024 14:07:09"},
        {"e", "2024"},
        {"'d' \"mm\" d", "d mm 5"},
        {"yyyy-mm-dd\"T\"hh:nn", "2024-03-05T14:07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), kTuesday), QString::fromUtf8(c.text)) << c.format;
    const TFormatSettings iso = TFormatSettings::Invariant();
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", kTuesday, iso), QStringLiteral("2024-03-05 14:07"));
    EXPECT_EQ(FormatDateTime("d mmmm", kTuesday, iso), QStringLiteral("5 March"));
    EXPECT_EQ(FormatDateTime("h ampm", kTuesday, iso), QStringLiteral("2 PM"));
    // The c format leaves the time out when the fraction is zero.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
}

TEST(DateTime, DateTimeToStrPicksTheParts) {
    // A zero fraction prints the date alone and a zero day number the time alone.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
    EXPECT_EQ(DateTimeToStr(EncodeTime(9, 30, 0, 0)), QStringLiteral("9:30:00"));
    EXPECT_EQ(DateTimeToStr(kTuesday), QStringLiteral("05.03.2024 14:07:09"));
    EXPECT_EQ(DateToStr(kTuesday), QStringLiteral("05.03.2024"));
    EXPECT_EQ(TimeToStr(kTuesday), QStringLiteral("14:07:09"));
}

TEST(DateTime, ParsingFollowsTheShortDateOrder) {
    EXPECT_EQ(StrToDate("05.03.2024"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate(" 5.3.2024 "), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2024 14:07:09"), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    // The printed text has no milliseconds, so the value read back is 45 ms short.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(kTuesday)), kTuesday - EncodeTime(0, 0, 0, 45));
    EXPECT_DOUBLE_EQ(StrToDateTime("10:30"), EncodeTime(10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("2:30 PM"), EncodeTime(14, 30, 0, 0));
    // Twelve at night is hour 0, so the whole value is 0.
    EXPECT_DOUBLE_EQ(StrToTime("12:00 am"), 0);
    EXPECT_DOUBLE_EQ(StrToTime("1:02:03,5"), EncodeTime(1, 2, 3, 500));
    // Before day 0 the fraction is taken away from the day number: day -1 with six hours is -1.25,
    // not -0.75.
    EXPECT_DOUBLE_EQ(StrToDateTime("29.12.1899 06:00"), -1.25);

    TFormatSettings fs;
    // With this window the two-digit years fall in different centuries, 24 in 2024 and 99 in 1999.
    fs.TwoDigitYearCenturyWindow = 50;
    double d;
    ASSERT_TRUE(TryStrToDate("5.3.24", d, fs));
    int y, m, day;
    DecodeDate(d, y, m, day);
    EXPECT_EQ(y, 2024);
    ASSERT_TRUE(TryStrToDate("5.3.99", d, fs));
    DecodeDate(d, y, m, day);
    EXPECT_EQ(y, 1999);
    ASSERT_TRUE(TryStrToDate("5.3", d, fs));  // day and month of the current year
    DecodeDate(d, y, m, day);
    EXPECT_EQ(y, QDate::currentDate().year());

    TFormatSettings us = fs;
    // The order of day and month is read from ShortDateFormat, so 3/5 is now 5 March.
    us.ShortDateFormat = QStringLiteral("m/d/yyyy");
    us.DateSeparator = QLatin1Char('/');
    EXPECT_EQ(StrToDate("3/5/2024", us), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("2024-03-05", TFormatSettings::Invariant()), EncodeDate(2024, 3, 5));

    // Covers a day the month lacks, empty text, an hour past 23, the wrong separator, a month of
    // 30 and a time with too many parts.
    for (const char* bad : {"31.02.2024", "", "05.03.2024 25:00", "abc", "05-03-2024", "12.30", "1:2:3:4"})
        EXPECT_FALSE(TryStrToDateTime(QString::fromUtf8(bad), d)) << bad;
    try {
        StrToDate("31.02.2024");
        // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'31.02.2024' is not a valid date"));
    }
    EXPECT_THROW(StrToTime("x"), EConvertError);
    try {
        StrToDateTime("x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid date and time"));
    }
}

}  // namespace
