#pragma once
// Date-times in the two fixed forms both engines send, "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss",
// read at fixed places eight bytes at a time. A column's values mostly fall on few days: the
// last day a column read is kept, and a text on that day is read here, inline in the column's
// reader, with only its time of day left to check.

#include <QtGlobal>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace plaindate {

constexpr qint64 kMsecsPerDay = 86400000;
constexpr size_t kDateSize = 10;      // "yyyy-MM-dd"
constexpr size_t kDateTimeSize = 19;  // "yyyy-MM-dd HH:mm:ss"

// Milliseconds from 0 to below this many (past the day's end and a leap second) make a day's
// fraction without a division.
constexpr qint64 kFractionWithoutDivisionBelow = qint64(1) << 27;

// The day's reciprocal split in two: its high 26 bits, whose product with milliseconds below
// kFractionWithoutDivisionBelow is exact, and the rest, rounded once.
constexpr double kDayReciprocal = 1.0 / double(kMsecsPerDay);
constexpr double kDayReciprocalHigh =
    std::bit_cast<double>(std::bit_cast<std::uint64_t>(kDayReciprocal) & ~((std::uint64_t(1) << 27) - 1));
constexpr double kDayReciprocalLow = (1.0 - double(kMsecsPerDay) * kDayReciprocalHigh) / double(kMsecsPerDay);

// msecs / kMsecsPerDay as the division rounds it, without waiting for a division (the longest
// step of reading a date-time): the exact product with the reciprocal's high part plus that with
// its low part, rounded once. The sum is within 2^-78 of the quotient, relatively, and no
// quotient of such numbers lies within 2^-70 of a point halfway between two doubles, so it
// rounds to the double the division gives.
inline double DayFraction(qint64 msecs) {
    if (msecs < 0 || msecs >= kFractionWithoutDivisionBelow) return double(msecs) / double(kMsecsPerDay);
    const double high = double(msecs) * kDayReciprocalHigh;
    const double low = double(msecs) * kDayReciprocalLow;
    return high + low;
}

// Days since 1899-12-30 and milliseconds into the day as the platform's date-time.
inline double Combine(qint64 wholeDays, qint64 msecs) {
    const double days = double(wholeDays);
    const double fraction = DayFraction(msecs);
    return days >= 0 ? days + fraction : days - fraction;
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

inline std::uint64_t WordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether eight bytes are of the form: ASCII digits at its digits' places, its own bytes at the
// others.
inline bool IsOfForm(std::uint64_t word, TEightByteForm form) {
    // The digits' bytes become 0..9; any other byte there is 10 or more, so its high four bits,
    // or those of it plus 6, are not all zero.
    const std::uint64_t values = word ^ (0x3030303030303030u & form.digits);
    const std::uint64_t high = 0xF0F0F0F0F0F0F0F0u & form.digits;
    return (word & ~form.digits) == form.others &&
           ((values | (values + (0x0606060606060606u & form.digits))) & high) == 0;
}

// The numbers a word of the form spells with each two digits that stand together, at the byte of
// the first digit of each (the other bytes hold nothing of use).
inline std::uint64_t PairValues(std::uint64_t word, TEightByteForm form) {
    const std::uint64_t digits = (word ^ 0x3030303030303030u) & form.digits;
    // Ten times a digit and the digit after it come to 99 at most: no byte carries into the next.
    return digits * 10 + (digits >> 8);
}

inline int PairAt(std::uint64_t pairs, int byte) { return int(pairs >> (8 * byte) & 0xFF); }

// The time of day of a "yyyy-MM-dd HH:mm:ss" text of its full size (or with "T" between) in
// milliseconds; false for any other text.
inline bool ReadPlainTimeOfDay(const char* s, qint64& msecs) {
    constexpr TEightByteForm kTime = FormOf("00:00:00");
    const std::uint64_t time = WordAt(s + kDateSize + 1);
    if (!IsOfForm(time, kTime) || (s[kDateSize] != ' ' && s[kDateSize] != 'T')) return false;
    const std::uint64_t pairs = PairValues(time, kTime);
    const int h = PairAt(pairs, 0), m = PairAt(pairs, 3), sec = PairAt(pairs, 6);
    if (h > 24 || m > 59 || sec > 60) return false;
    msecs = (qint64(h) * 3600 + m * 60 + sec) * 1000;
    return true;
}

}  // namespace plaindate

// The day a column's last date-time fell on, by the first ten bytes of its text, "yyyy-MM-dd":
// its date is then checked and counted once.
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

// AsciiTextToDateTime (DateTimeText.h) for a text of a column whose last day `lastDay` keeps,
// when it is not of a fixed form on that day.
bool AsciiTextToDateTimeOnAnyDay(std::string_view text, double& dateTime, TLastDay& lastDay);

// AsciiTextToDateTime for the texts of one column: a fixed form on the kept day is read here,
// any other text by the call.
inline bool AsciiTextToDateTime(std::string_view text, double& dateTime, TLastDay& lastDay) {
    using namespace plaindate;
    if constexpr (std::endian::native == std::endian::little) {
        qint64 days, msecs = 0;
        if ((text.size() == kDateTimeSize || text.size() == kDateSize) && lastDay.Find(text.data(), days) &&
            (text.size() == kDateSize || ReadPlainTimeOfDay(text.data(), msecs))) {
            dateTime = Combine(days, msecs);
            return true;
        }
    }
    return AsciiTextToDateTimeOnAnyDay(text, dateTime, lastDay);
}
