#include "DateTimeText.h"

#include "TextScan.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <chrono>
#include <cmath>

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
const QDate kEpoch(1899, 12, 30);

double Combine(qint64 wholeDays, qint64 msecs) {
    const double days = double(wholeDays);
    const double fraction = double(msecs) / double(kMsecsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

// Days since 1899-12-30 of a day of the proleptic Gregorian calendar, as QDate counts them (it
// has no year 0); false for a day that does not exist. Counted without QDate, whose calendar
// look-ups cost more than reading the rest of the text.
bool DaysOf(int year, int month, int day, qint64& days) {
    using namespace std::chrono;
    constexpr sys_days kEpochDay = sys_days(std::chrono::year(1899) / December / 30);
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                             std::chrono::day(unsigned(day))};
    if (year == 0 || !ymd.ok()) return false;
    days = (sys_days(ymd) - kEpochDay).count();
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

template <class Char>
bool ReadDateTime(TextOf<Char> text, double& dateTime) {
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

// "yyyy-MM-dd HH:mm:ss", the form a date-time column's values nearly always take, read at fixed
// places without the general reader's scanning; false for any other text, which the general
// reader then takes (it reads this form to the same value).
bool ReadPlainDateTime(std::string_view s, double& dateTime) {
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' ||
        s[16] != ':')
        return false;
    const auto number = [&](size_t pos, int count, int& value) {
        value = 0;
        for (size_t end = pos + size_t(count); pos < end; ++pos) {
            const int digit = DigitOf(s[pos]);
            if (digit < 0) return false;
            value = value * 10 + digit;
        }
        return true;
    };
    int y, mo, d, h, m, sec;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, m) ||
        !number(17, 2, sec))
        return false;
    qint64 days;
    if (h > 24 || m > 59 || sec > 60 || !DaysOf(y, mo, d, days)) return false;
    dateTime = Combine(days, (qint64(h) * 3600 + m * 60 + sec) * 1000);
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
    return ReadPlainDateTime(text, dateTime) || ReadDateTime(text, dateTime);
}
