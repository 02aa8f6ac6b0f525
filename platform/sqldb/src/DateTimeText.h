#pragma once
// Date-times (days since 1899-12-30) in the ISO texts both engines read and write.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <string_view>

// "yyyy-MM-dd" for a whole day, else "yyyy-MM-dd HH:mm:ss" with ".zzz" when there are
// milliseconds.
QString DateTimeToSqlText(double dateTime);
// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.fff…]]" (or "T" between), an optional zone
// ("Z", "+hh", "+hh:mm", moved to local time) and a bare time "HH:mm[:ss[.fff…]]".
bool SqlTextToDateTime(QStringView text, double& dateTime);
// The same for a driver's UTF-8 bytes, without a string of their own: false for any text that
// is not ASCII, which may still read as 16-bit text.
bool AsciiTextToDateTime(std::string_view text, double& dateTime);

// The day a column's last date-time fell on, by the first ten bytes of its text, "yyyy-MM-dd":
// the values of a column mostly fall on few days, whose dates are then checked and counted once.
class TLastDay {
public:
    // It starts as the epoch, day 0, so it never holds a date that was not checked.
    TLastDay() { Keep("1899-12-30", 0); }
    // The days of the date at `text` (ten bytes) when it is the one kept.
    bool Find(const char* text, qint64& days) const {
        std::uint64_t head;
        std::uint16_t tail;
        std::memcpy(&head, text, sizeof head);
        std::memcpy(&tail, text + sizeof head, sizeof tail);
        if (head != m_head || tail != m_tail) return false;
        days = m_days;
        return true;
    }
    void Keep(const char* text, qint64 days) {
        std::memcpy(&m_head, text, sizeof m_head);
        std::memcpy(&m_tail, text + sizeof m_head, sizeof m_tail);
        m_days = days;
    }

private:
    std::uint64_t m_head;
    std::uint16_t m_tail;
    qint64 m_days;
};

// AsciiTextToDateTime for the texts of one column, whose last day `lastDay` keeps.
bool AsciiTextToDateTime(std::string_view text, double& dateTime, TLastDay& lastDay);
