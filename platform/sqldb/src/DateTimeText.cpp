#include "DateTimeText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <cmath>

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
const QDate kEpoch(1899, 12, 30);

double Combine(const QDate& date, qint64 msecs) {
    const double days = double(kEpoch.daysTo(date));
    const double fraction = double(msecs) / double(kMsecsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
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

// The value of a decimal digit, -1 for any other character; ASCII digits without a table look-up.
int DigitOf(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    return c.isDigit() ? c.digitValue() : -1;
}

// Reads `count` digits at `pos`; false when they are not all there.
bool Digits(QStringView s, qsizetype& pos, int count, int& value) {
    value = 0;
    for (int k = 0; k < count; ++k, ++pos) {
        const int digit = pos < s.size() ? DigitOf(s[pos]) : -1;
        if (digit < 0) return false;
        value = value * 10 + digit;
    }
    return true;
}

bool Expect(QStringView s, qsizetype& pos, char c) {
    if (pos < s.size() && s[pos] == QLatin1Char(c)) {
        ++pos;
        return true;
    }
    return false;
}

// "HH:mm[:ss[.fff…]]" into milliseconds since midnight.
bool ReadTime(QStringView s, qsizetype& pos, qint64& msecs) {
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
    const QStringView s = text.trimmed();
    qsizetype pos = 0;
    qint64 msecs = 0;
    if (s.size() >= 3 && s[2] == QLatin1Char(':')) {
        if (!ReadTime(s, pos, msecs) || pos != s.size()) return false;
        dateTime = Combine(kEpoch, msecs);
        return true;
    }
    int y, mo, d;
    if (!Digits(s, pos, 4, y) || !Expect(s, pos, '-') || !Digits(s, pos, 2, mo) || !Expect(s, pos, '-') ||
        !Digits(s, pos, 2, d))
        return false;
    QDate date(y, mo, d);
    if (!date.isValid()) return false;
    if (pos < s.size() && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('T'))) {
        ++pos;
        if (!ReadTime(s, pos, msecs)) return false;
    }
    if (pos < s.size()) {
        // A zone: the value is moved to this process's local time.
        int offset = 0;
        if (s[pos] == QLatin1Char('Z')) {
            ++pos;
        } else if (s[pos] == QLatin1Char('+') || s[pos] == QLatin1Char('-')) {
            const int sign = s[pos++] == QLatin1Char('-') ? -1 : 1;
            int oh, om = 0;
            if (!Digits(s, pos, 2, oh)) return false;
            if (Expect(s, pos, ':') || (pos < s.size() && s[pos].isDigit()))
                if (!Digits(s, pos, 2, om)) return false;
            offset = sign * (oh * 3600 + om * 60);
        }
        if (pos != s.size()) return false;
        const QDateTime utc = QDateTime(date, QTime(0, 0), QTimeZone(offset))
                                  .addMSecs(msecs)
                                  .toLocalTime();
        date = utc.date();
        msecs = utc.time().msecsSinceStartOfDay();
    }
    dateTime = Combine(date, msecs);
    return true;
}
