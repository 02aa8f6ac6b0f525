// Date-times: encoding, decoding, formatting and parsing with the platform's rules.

#include "variant/Exceptions.h"
#include "variant/SysUtils.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace {

// Converts between date-times kept as a double (whole days from 1899-12-30, the fraction being the
// time of day) and calendar fields, QDateTime and text. Reading a value goes through Split, which
// yields a Parts; building one goes through TryEncodeDate and TryEncodeTime, with Combine joining
// day and time. Formatting walks a format string in DateFormatter, which may call itself for the
// formats named in the settings. Parsing runs a Scanner over the text, its position moving forward
// from one part to the next, and the TryStrTo functions accept a result once nothing but blanks is
// left. The throwing variants wrap the Try ones.
constexpr qint64 kJulianDayOfZero = 2415019;  // 1899-12-30
constexpr qint64 kMSecsPerDay = 86400000;
// As a day number this is 10000-01-01, so a time on the last day of 9999 (2958465.75) is still
// below it.
constexpr double kMaxDays = 2958466;           // past 9999-12-31

// All fields at zero mean a value that could not be split. Month 0 and dayOfWeek 0 are not real
// values, and the formatter tests for them before it looks up a name.
struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, dayOfWeek = 0;
};

// The fraction counts forward from midnight even for negative values: -1.25 is day -1 (1899-12-29)
// at 06:00, not 18:00 of the day before. Hence the fabs on the fraction and trunc rather than
// floor on the days. NaN, infinities and values beyond kMaxDays give the zeroed Parts.
Parts Split(double dt) {
    Parts p;
    if (!std::isfinite(dt) || std::fabs(dt) > kMaxDays) return p;
    const double days = std::trunc(dt);
    qint64 ms = std::llround(std::fabs(dt - days) * kMSecsPerDay);
    // Rounding can reach a full 86400000 ms just before midnight. The time is then held at
    // 23:59:59.999, since hour 24 is no valid time and the day has already been taken from the
    // whole part.
    if (ms >= kMSecsPerDay) ms = kMSecsPerDay - 1;
    const QDate date = QDate::fromJulianDay(kJulianDayOfZero + static_cast<qint64>(days));
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    // Qt numbers Monday 1 to Sunday 7; the result runs from Sunday 1 to Saturday 7. Sunday: 7 % 7
    // + 1 = 1; Saturday: 6 % 7 + 1 = 7.
    p.dayOfWeek = date.dayOfWeek() % 7 + 1;
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

// The inverse of the sign rule in Split: the time moves a negative day away from zero. Day -1 at
// 06:00 gives -1 - 0.25 = -1.25; a plain sum would give -0.75, which Split reads as day 0 at
// 18:00.
double Combine(double date, double time) { return date < 0 ? date - time : date + time; }

}  // namespace

bool IsLeapYear(int year) { return QDate::isLeapYear(year); }

// `result` is written only on success, so a caller's value survives a refused date.
bool TryEncodeDate(int year, int month, int day, double& result) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
    result = static_cast<double>(QDate(year, month, day).toJulianDay() - kJulianDayOfZero);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    // The largest accepted time, 23:59:59.999, is 86399999 ms: it fits int and stays below one
    // whole day. 06:00 gives 21600000 / 86400000 = 0.25.
    result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
    return true;
}

double EncodeDate(int year, int month, int day) {
    double r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

double EncodeTime(int hour, int minute, int second, int msec) {
    double r;
    if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

// A value that Split refuses comes back as 0, 0, 0, with no exception.
void DecodeDate(double dateTime, int& year, int& month, int& day) {
    const Parts p = Split(dateTime);
    year = p.year;
    month = p.month;
    day = p.day;
}

void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& msec) {
    const Parts p = Split(dateTime);
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    msec = p.msec;
}

// 1 is Sunday and 7 Saturday; 0 for a value out of range.
int DayOfWeek(double dateTime) { return Split(dateTime).dayOfWeek; }

// The result is in local time, matching QDateTimeToDateTime, which converts to local time first. A
// value that Split refuses has month and day 0 and so gives an invalid QDateTime.
QDateTime DateTimeToQDateTime(double dateTime) {
    const Parts p = Split(dateTime);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

double QDateTimeToDateTime(const QDateTime& value) {
    const QDateTime local = value.toLocalTime();
    const double date = static_cast<double>(local.date().toJulianDay() - kJulianDayOfZero);
    const double time = static_cast<double>(local.time().msecsSinceStartOfDay()) / kMSecsPerDay;
    return Combine(date, time);
}

double Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }
// The whole part is today's midnight, as current values are positive.
double Date() { return std::trunc(Now()); }
double Time() { return Now() - Date(); }

// --- formatting ---

namespace {

QString Pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

// Looked up over the whole format before formatting starts, because the hour usually stands before
// the marker that turns it into a 12-hour one ("h:nn am/pm").
bool HasAmPm(const QString& format) {
    return format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
           format.contains(QLatin1String("a/p"), Qt::CaseInsensitive) ||
           format.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
}

// Builds the text in m_out, which nested Append calls extend in place. The value is split once, so
// parts pulled in from several formats agree with each other.
class DateFormatter {
public:
    DateFormatter(double dt, const TFormatSettings& fs) : m_parts(Split(dt)), m_fs(fs) {}

    void Append(const QString& format, int depth = 0) {
        // Formats from the settings may refer to themselves (a ShortDateFormat holding "ddddd");
        // the limit of three levels ends such a recursion.
        if (depth > 2) return;
        // Decided per call: a nested time format uses its own am/pm marker, not that of the format
        // around it.
        const bool twelveHour = HasAmPm(format);
        QChar lastLetter;
        bool daySeen = false;
        for (int i = 0; i < format.size();) {
            const QChar c = format[i];
            const QChar up = c.toUpper();
            // A run of the same letter in either case counts as one specifier, so "Yyyy" has count
            // 4.
            int count = 1;
            while (i + count < format.size() && format[i + count].toUpper() == up) ++count;
            // Quoted text is copied without being read as specifiers. With no closing quote, the
            // rest of the format is taken as text.
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const int end = format.indexOf(c, i + 1);
                m_out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
                i = end < 0 ? format.size() : end + 1;
                continue;
            }
            if (up == QLatin1Char('A')) {
                i += AppendAmPm(format, i);
                continue;
            }
            const Parts& p = m_parts;
            switch (up.unicode()) {
            // For 2005, one or two letters give "05", three or more "2005".
            case 'Y': m_out += count <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4); break;
            case 'E': m_out += QString::number(p.year); break;
            case 'M':
                // "m" means minutes when the last specifier letter was an hour: in "hh:mm" the
                // colon is no letter and leaves lastLetter at H. The minutes then set it to M, so
                // a later "m" is a month again.
                if (lastLetter == QLatin1Char('H')) {
                    m_out += Pad(p.minute, count >= 2 ? 2 : 1);
                } else if (count <= 2) {
                    m_out += Pad(p.month, count);
                } else if (p.month >= 1) {
                    // The genitive name is used when a day came earlier in the same format ("d
                    // mmmm"); "mmmm yyyy" takes the plain name. Without genitive names in the
                    // settings the plain ones serve for both.
                    const QStringList& names = count == 3 ? m_fs.ShortMonthNames
                                               : daySeen && !m_fs.LongMonthGenitiveNames.isEmpty()
                                                   ? m_fs.LongMonthGenitiveNames
                                                   : m_fs.LongMonthNames;
                    m_out += names.value(p.month - 1);
                }
                break;
            case 'D':
                daySeen = true;
                // Up to two letters give the number, three and four a day name, five the short
                // date format and six or more the long one.
                if (count <= 2) m_out += Pad(p.day, count);
                else if (count == 3 && p.dayOfWeek) m_out += m_fs.ShortDayNames.value(p.dayOfWeek - 1);
                else if (count == 4 && p.dayOfWeek) m_out += m_fs.LongDayNames.value(p.dayOfWeek - 1);
                else if (count == 5) Append(m_fs.ShortDateFormat, depth + 1);
                else if (count >= 6) Append(m_fs.LongDateFormat, depth + 1);
                break;
            case 'H': {
                int h = p.hour;
                // Hour 0 and hour 12 both show as 12; hour 13 shows as 1.
                if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
                m_out += Pad(h, count >= 2 ? 2 : 1);
                break;
            }
            case 'N': m_out += Pad(p.minute, count >= 2 ? 2 : 1); break;
            case 'S': m_out += Pad(p.second, count >= 2 ? 2 : 1); break;
            // 5 ms gives "005" for "zzz" but "5" for one or two letters.
            case 'Z': m_out += Pad(p.msec, count >= 3 ? 3 : 1); break;
            case 'T': Append(count >= 2 ? m_fs.LongTimeFormat : m_fs.ShortTimeFormat, depth + 1); break;
            case 'C':
                Append(m_fs.ShortDateFormat, depth + 1);
                // Midnight leaves the time out. Milliseconds do not count, so half a second past
                // midnight also prints as a date alone.
                if (p.hour || p.minute || p.second) {
                    m_out += QLatin1Char(' ');
                    Append(m_fs.LongTimeFormat, depth + 1);
                }
                // Consumes one letter of the run, so each further "c" prints the value again.
                count = 1;
                break;
            case '/': m_out += QString(count, m_fs.DateSeparator); break;
            case ':': m_out += QString(count, m_fs.TimeSeparator); break;
            default: m_out += format.mid(i, count); break;
            }
            // Separators and blanks leave lastLetter alone, which is what lets the minutes rule
            // for "m" look past them.
            if (up.isLetter()) lastLetter = up;
            i += count;
        }
    }

    QString Result() const { return m_out; }

private:
    // Returns how many format characters the marker took. The case of its first letter sets the
    // case of the output ("AM/PM" gives "PM", "am/pm" gives "pm"), while "ampm" takes the strings
    // of the settings. An "a" that starts no marker is copied as it stands.
    int AppendAmPm(const QString& format, int i) {
        const bool pm = m_parts.hour >= 12;
        const QStringView rest = QStringView(format).mid(i);
        if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
            const bool upper = format[i].isUpper();
            m_out += pm ? (upper ? QStringLiteral("PM") : QStringLiteral("pm")) : (upper ? QStringLiteral("AM") : QStringLiteral("am"));
            return 5;
        }
        if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
            const bool upper = format[i].isUpper();
            m_out += pm ? (upper ? QStringLiteral("P") : QStringLiteral("p")) : (upper ? QStringLiteral("A") : QStringLiteral("a"));
            return 3;
        }
        if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
            m_out += pm ? m_fs.TimePMString : m_fs.TimeAMString;
            return 4;
        }
        m_out += format[i];
        return 1;
    }

    Parts m_parts;
    // Held by reference: the settings must outlive the formatter.
    const TFormatSettings& m_fs;
    QString m_out;
};

}  // namespace

// An empty format stands for "c": the short date, then the long time unless it is midnight.
QString FormatDateTime(const QString& format, double dateTime, const TFormatSettings& fs) {
    DateFormatter f(dateTime, fs);
    f.Append(format.isEmpty() ? QStringLiteral("c") : format);
    return f.Result();
}

QString DateToStr(double dateTime, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, dateTime, fs); }

QString TimeToStr(double dateTime, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, dateTime, fs); }

QString DateTimeToStr(double dateTime, const TFormatSettings& fs) {
    const Parts p = Split(dateTime);
    const bool hasTime = p.hour || p.minute || p.second;
    if (!hasTime) return DateToStr(dateTime, fs);
    // Day 0 with a time is shown as a time alone: 0.5 gives just noon, without 1899-12-30. The
    // value 0 itself has no time and has already been printed as a date.
    if (std::trunc(dateTime) == 0) return TimeToStr(dateTime, fs);
    return DateToStr(dateTime, fs) + QLatin1Char(' ') + TimeToStr(dateTime, fs);
}

// --- parsing ---

namespace {

// Reads parts of a text from left to right. Reading methods skip blanks first, and a failed Char
// or Word moves past nothing else; Date and Time may stop midway, so a caller that wants another
// reading starts afresh.
class Scanner {
public:
    Scanner(const QString& text, const TFormatSettings& fs) : m_s(text), m_fs(fs) {}

    bool AtEnd() {
        SkipBlanks();
        return m_pos >= m_s.size();
    }
    int Pos() const { return m_pos; }
    void Reset(int pos) { m_pos = pos; }

    // Stops after nine digits, which keeps the value within int; further digits stay in the text
    // for the next step. `digits` counts leading zeros too, which tells year "05" from "0005" and
    // fraction "5" from "05".
    bool Number(int& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (m_pos < m_s.size() && m_s[m_pos] >= QLatin1Char('0') && m_s[m_pos] <= QLatin1Char('9') && digits < 9) {
            value = value * 10 + (m_s[m_pos++].unicode() - '0');
            ++digits;
        }
        return digits > 0;
    }

    bool Char(QChar c) {
        SkipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Matches a prefix, ignoring case. An empty word is refused, since it would otherwise match
    // everywhere when the settings have no AM or PM string.
    bool Word(const QString& word) {
        SkipBlanks();
        if (word.isEmpty() || !QStringView(m_s).mid(m_pos).startsWith(word, Qt::CaseInsensitive)) return false;
        m_pos += word.size();
        return true;
    }

    // Reads two or three numbers in the order of the short date format. With two, the year is the
    // current one.
    bool Date(double& value) {
        const QString order = DateOrder();
        int n[3], len[3], count = 0;
        if (!Number(n[0], len[0])) return false;
        count = 1;
        if (!Char(m_fs.DateSeparator) || !Number(n[1], len[1])) return false;
        count = 2;
        const int afterTwo = m_pos;
        if (Char(m_fs.DateSeparator)) {
            if (Number(n[2], len[2])) count = 3;
            else m_pos = afterTwo + 1;  // a trailing separator ("15.01.") ends the date
        }
        int y = 0, m = 0, d = 0, yearDigits = 4;
        if (count == 3) {
            for (int i = 0; i < 3; ++i) {
                const QChar f = order[i];
                if (f == QLatin1Char('Y')) y = n[i], yearDigits = len[i];
                else if (f == QLatin1Char('M')) m = n[i];
                else d = n[i];
            }
        } else {
            int k = 0;
            // The year's place is skipped, so the two numbers fill day and month in their order:
            // "3/4" under MDY is month 3, day 4.
            for (QChar f : order) {
                if (f == QLatin1Char('M')) m = n[k++];
                else if (f == QLatin1Char('D')) d = n[k++];
            }
            y = QDate::currentDate().year();
        }
        // Only a year typed with one or two digits is windowed; "0024" stays year 24. yearDigits
        // starts at 4 so that the current year filled in above is left alone.
        if (yearDigits <= 2 && y < 100) y = WindowedYear(y);
        return TryEncodeDate(y, m, d, value);
    }

    // Minutes, seconds and fraction are optional, so a lone "10" reads as 10:00.
    bool Time(double& value) {
        int h = 0, n = 0, s = 0, ms = 0, len;
        if (!Number(h, len)) return false;
        if (Char(m_fs.TimeSeparator)) {
            if (!Number(n, len)) return false;
            if (Char(m_fs.TimeSeparator)) {
                if (!Number(s, len)) return false;
                if (Char(m_fs.DecimalSeparator) || Char(QLatin1Char('.'))) {
                    int frac, fracLen;
                    if (!Number(frac, fracLen) || fracLen > 3) return false;
                    // Scales the fraction by its digit count: ".5" is 500 ms, ".05" is 5 * 10 = 50
                    // ms, ".005" is 5 ms.
                    ms = frac * (fracLen == 1 ? 100 : fracLen == 2 ? 10 : 1);
                }
            }
        }
        // Longer words go before the single letter: "A" tried first would match the start of "AM"
        // and leave an "M" that fails the end check.
        const bool am = Word(m_fs.TimeAMString) || Word(QStringLiteral("AM")) || Word(QStringLiteral("A"));
        const bool pm = !am && (Word(m_fs.TimePMString) || Word(QStringLiteral("PM")) || Word(QStringLiteral("P")));
        if (am || pm) {
            // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 1 PM
            // becomes 13.
            if (h < 1 || h > 12) return false;
            if (am && h == 12) h = 0;
            if (pm && h < 12) h += 12;
        }
        return TryEncodeTime(h, n, s, ms, value);
    }

private:
    void SkipBlanks() {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace()) ++m_pos;
    }

    // The order in which D, M and Y first appear: "yyyy-mm-dd" gives YMD. A format that lacks one
    // of them falls back to DMY, so Date can rely on three letters.
    QString DateOrder() const {
        QString order;
        for (QChar c : m_fs.ShortDateFormat) {
            const QChar up = c.toUpper();
            if ((up == QLatin1Char('D') || up == QLatin1Char('M') || up == QLatin1Char('Y')) && !order.contains(up))
                order += up;
        }
        return order.size() == 3 ? order : QStringLiteral("DMY");
    }

    // Picks the year with these last two digits in the hundred years starting at the pivot. With a
    // window of 50 in 2025 the pivot is 1975: 80 gives 1980, while 30 gives 1930, below the pivot,
    // and so 2030. A window of 0 or less means the current century.
    int WindowedYear(int y) const {
        const int current = QDate::currentDate().year();
        if (m_fs.TwoDigitYearCenturyWindow <= 0) return current / 100 * 100 + y;
        const int pivot = current - m_fs.TwoDigitYearCenturyWindow;
        int year = pivot / 100 * 100 + y;
        if (year < pivot) year += 100;
        return year;
    }

    // Text and settings are held by reference and must outlive the scanner.
    const QString& m_s;
    const TFormatSettings& m_fs;
    int m_pos = 0;
};

}  // namespace

// The whole text must be used up, trailing blanks aside. `value` is left untouched on failure.
bool TryStrToDate(const QString& text, double& value, const TFormatSettings& fs) {
    Scanner s(text, fs);
    double d;
    if (!s.Date(d) || !s.AtEnd()) return false;
    value = d;
    return true;
}

bool TryStrToTime(const QString& text, double& value, const TFormatSettings& fs) {
    Scanner s(text, fs);
    double t;
    if (!s.Time(t) || !s.AtEnd()) return false;
    value = t;
    return true;
}

// Accepts a date, a date followed by a time, or a time alone. Once a date has been read, a bad
// remainder refuses the text without trying it as a time.
bool TryStrToDateTime(const QString& text, double& value, const TFormatSettings& fs) {
    Scanner s(text, fs);
    double d, t;
    if (s.Date(d)) {
        if (s.AtEnd()) {
            value = d;
            return true;
        }
        if (s.Time(t) && s.AtEnd()) {
            value = Combine(d, t);
            return true;
        }
        return false;
    }
    // Starts again with a new scanner, because the failed Date has already read past the first
    // number: in "10:30" it took the 10.
    return TryStrToTime(text, value, fs);
}

// Raises EConvertError quoting the text where TryStrToDate returns false.
double StrToDate(const QString& text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToDate(text, v, fs)) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}

double StrToTime(const QString& text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToTime(text, v, fs)) throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return v;
}

double StrToDateTime(const QString& text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToDateTime(text, v, fs)) throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return v;
}
