#include "DateTimeText.h"

#include "PlainDateTime.h"
#include "TextScan.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using namespace plaindate;

const QDate kEpoch(1899, 12, 30);

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days since 1899-12-30 of a day of the proleptic Gregorian calendar with a year of one to four
// digits, as QDate counts them (it has no year 0); false for a day that does not exist. Counted
// without QDate, whose calendar look-ups cost more than reading the rest of the text.
bool DaysOf(int year, int month, int day, qint64& days) {
    static constexpr int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    if (day > kMonthDays[month] && (month != 2 || day != 29 || !IsLeapYear(year))) return false;
    // Counted in years that begin on 1 March, so that a leap day ends its year.
    constexpr unsigned kFirstMarchToEpoch = 693899;  // from 0000-03-01 to 1899-12-30
    const bool early = month <= 2;
    const unsigned y = unsigned(year) - unsigned(early);
    const unsigned monthFromMarch = early ? unsigned(month) + 9 : unsigned(month) - 3;
    const unsigned dayOfYear = (153 * monthFromMarch + 2) / 5 + unsigned(day) - 1;
    days = qint64(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear) - qint64(kFirstMarchToEpoch);
    return true;
}

void Split(double dateTime, QDate& date, qint64& msecs) {
    double whole = std::trunc(dateTime);
    msecs = std::llround(std::fabs(dateTime - whole) * double(kMsecsPerDay));
    if (msecs >= kMsecsPerDay) {
        msecs -= kMsecsPerDay;
        whole += dateTime < 0 ? -1 : 1;
    }
    date = kEpoch.addDays(qint64(whole));
}

// Reads `count` digits at `pos`; false when they are not all there.
template <class Char>
bool Digits(TextOf<Char> s, size_t& pos, int count, int& value) {
    value = 0;
    for (int k = 0; k < count; ++k, ++pos) {
        const int digit = pos < s.size() ? DigitOf(s[pos]) : -1;
        if (digit < 0) return false;
        value = value * 10 + digit;
    }
    return true;
}

template <class Char>
bool Expect(TextOf<Char> s, size_t& pos, char c) {
    if (pos < s.size() && s[pos] == Char(c)) {
        ++pos;
        return true;
    }
    return false;
}

// "HH:mm[:ss[.fff…]]" into milliseconds since midnight.
template <class Char>
bool ReadTime(TextOf<Char> s, size_t& pos, qint64& msecs) {
    int h, m, sec = 0;
    if (!Digits(s, pos, 2, h) || !Expect(s, pos, ':') || !Digits(s, pos, 2, m)) return false;
    double fraction = 0;
    if (Expect(s, pos, ':')) {
        if (!Digits(s, pos, 2, sec)) return false;
        if (Expect(s, pos, '.')) {
            double scale = 0.1;
            for (int digit; pos < s.size() && (digit = DigitOf(s[pos])) >= 0; ++pos) {
                fraction += digit * scale;
                scale /= 10;
            }
        }
    }
    if (h > 24 || m > 59 || sec > 60) return false;
    msecs = (qint64(h) * 3600 + m * 60 + sec) * 1000 + std::llround(fraction * 1000);
    return true;
}

// A call of its own, so that the plain forms' reader keeps no room for it.
template <class Char> [[gnu::noinline]] bool ReadDateTime(TextOf<Char> text, double& dateTime) {
    const TextOf<Char> s = Trimmed(text);
    size_t pos = 0;
    qint64 msecs = 0;
    if (s.size() >= 3 && s[2] == Char(':')) {
        if (!ReadTime(s, pos, msecs) || pos != s.size()) return false;
        dateTime = Combine(0, msecs);
        return true;
    }
    int y, mo, d;
    if (!Digits(s, pos, 4, y) || !Expect(s, pos, '-') || !Digits(s, pos, 2, mo) || !Expect(s, pos, '-') ||
        !Digits(s, pos, 2, d))
        return false;
    qint64 days;
    if (!DaysOf(y, mo, d, days)) return false;
    if (pos < s.size() && (s[pos] == Char(' ') || s[pos] == Char('T'))) {
        ++pos;
        if (!ReadTime(s, pos, msecs)) return false;
    }
    if (pos < s.size()) {
        // A zone: the value is moved to this process's local time.
        int offset = 0;
        if (s[pos] == Char('Z')) {
            ++pos;
        } else if (s[pos] == Char('+') || s[pos] == Char('-')) {
            const int sign = s[pos++] == Char('-') ? -1 : 1;
            int oh, om = 0;
            if (!Digits(s, pos, 2, oh)) return false;
            if (Expect(s, pos, ':') || (pos < s.size() && DigitOf(s[pos]) >= 0))
                if (!Digits(s, pos, 2, om)) return false;
            offset = sign * (oh * 3600 + om * 60);
        }
        if (pos != s.size()) return false;
        const QDateTime local = QDateTime(QDate(y, mo, d), QTime(0, 0), QTimeZone(offset))
                                    .addMSecs(msecs)
                                    .toLocalTime();
        days = kEpoch.daysTo(local.date());
        msecs = local.time().msecsSinceStartOfDay();
    }
    dateTime = Combine(days, msecs);
    return true;
}

// "yyyy-MM-dd" at `s`, whose ten bytes are there to read, checked eight bytes at a time.
bool ReadPlainDate(const char* s, qint64& days) {
    constexpr TEightByteForm kDate = FormOf("0000-00-");
    const std::uint64_t date = WordAt(s);
    const int dayTens = DigitOf(s[8]), dayUnits = DigitOf(s[9]);
    if (!IsOfForm(date, kDate) || dayTens < 0 || dayUnits < 0) return false;
    const std::uint64_t pairs = PairValues(date, kDate);
    return DaysOf(PairAt(pairs, 0) * 100 + PairAt(pairs, 2), PairAt(pairs, 5), dayTens * 10 + dayUnits, days);
}

// "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss", the forms the values of date and date-time columns
// nearly always take, read at fixed places without the general reader's scanning, the day
// looked up in `lastDay` first; false for any other text, which the general reader then takes
// (it reads these forms to the same value).
bool ReadPlainDateTime(std::string_view s, double& dateTime, TLastDay& lastDay) {
    if constexpr (std::endian::native != std::endian::little) return false;
    qint64 msecs = 0;
    if (s.size() == kDateTimeSize) {
        if (!ReadPlainTimeOfDay(s.data(), msecs)) return false;
    } else if (s.size() != kDateSize) {
        return false;
    }
    qint64 days;
    if (!lastDay.Find(s.data(), days)) {
        if (!ReadPlainDate(s.data(), days)) return false;
        lastDay.Keep(s.data(), days);
    }
    dateTime = Combine(days, msecs);
    return true;
}

}  // namespace

QString DateTimeToSqlText(double dateTime) {
    QDate date;
    qint64 msecs;
    Split(dateTime, date, msecs);
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (msecs == 0) return day;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(msecs));
    return day + QLatin1Char(' ') +
           time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

bool SqlTextToDateTime(QStringView text, double& dateTime) {
    return ReadDateTime(TextOfView(text), dateTime);
}

bool AsciiTextToDateTime(std::string_view text, double& dateTime) {
    TLastDay none;
    return AsciiTextToDateTime(text, dateTime, none);
}

bool AsciiTextToDateTimeOnAnyDay(std::string_view text, double& dateTime, TLastDay& lastDay) {
    return ReadPlainDateTime(text, dateTime, lastDay) || ReadDateTime(text, dateTime);
}
