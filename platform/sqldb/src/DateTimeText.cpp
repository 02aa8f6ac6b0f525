#include "DateTimeText.h"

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

constexpr qint64 kMsecsPerDay = 86400000;
const QDate kEpoch(1899, 12, 30);

double Combine(qint64 wholeDays, qint64 msecs) {
    const double days = double(wholeDays);
    const double fraction = double(msecs) / double(kMsecsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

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

// Eight bytes of a fixed form, as a mask of the places that hold a digit and the bytes that
// stand at the others, in the machine's order (this is for little-endian machines only).
struct TEightByteForm {
    std::uint64_t digits = 0;
    std::uint64_t others = 0;
};

// The form written with '0' for each digit, such as "0000-00-".
constexpr TEightByteForm FormOf(std::string_view form) {
    TEightByteForm f;
    for (size_t k = 0; k < 8; ++k) {
        if (form[k] == '0') f.digits |= std::uint64_t(0xFF) << (8 * k);
        else f.others |= std::uint64_t(static_cast<unsigned char>(form[k])) << (8 * k);
    }
    return f;
}

std::uint64_t WordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether eight bytes are of the form: ASCII digits at its digits' places, its own bytes at the
// others.
bool IsOfForm(std::uint64_t word, TEightByteForm form) {
    // The digits' bytes become 0..9; any other byte there is 10 or more, so its high four bits,
    // or those of it plus 6, are not all zero.
    const std::uint64_t values = word ^ (0x3030303030303030u & form.digits);
    const std::uint64_t high = 0xF0F0F0F0F0F0F0F0u & form.digits;
    return (word & ~form.digits) == form.others &&
           ((values | (values + (0x0606060606060606u & form.digits))) & high) == 0;
}

// The numbers a word of the form spells with each two digits that stand together, at the byte of
// the first digit of each (the other bytes hold nothing of use).
std::uint64_t PairValues(std::uint64_t word, TEightByteForm form) {
    const std::uint64_t digits = (word ^ 0x3030303030303030u) & form.digits;
    // Ten times a digit and the digit after it come to 99 at most: no byte carries into the next.
    return digits * 10 + (digits >> 8);
}

int PairAt(std::uint64_t pairs, int byte) { return int(pairs >> (8 * byte) & 0xFF); }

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
    constexpr size_t kDateSize = 10, kDateTimeSize = 19;
    qint64 msecs = 0;
    if (s.size() == kDateTimeSize) {
        constexpr TEightByteForm kTime = FormOf("00:00:00");
        const std::uint64_t time = WordAt(s.data() + 11);
        if (!IsOfForm(time, kTime) || (s[10] != ' ' && s[10] != 'T')) return false;
        const std::uint64_t pairs = PairValues(time, kTime);
        const int h = PairAt(pairs, 0), m = PairAt(pairs, 3), sec = PairAt(pairs, 6);
        if (h > 24 || m > 59 || sec > 60) return false;
        msecs = (qint64(h) * 3600 + m * 60 + sec) * 1000;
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

bool AsciiTextToDateTime(std::string_view text, double& dateTime, TLastDay& lastDay) {
    return ReadPlainDateTime(text, dateTime, lastDay) || ReadDateTime(text, dateTime);
}
