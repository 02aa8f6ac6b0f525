#include "variant/Utf8Text.h"

#include "variant/Utf8Codec.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Longer texts are left to Qt's decoder, which reads runs of ASCII many bytes at a time.
constexpr qsizetype kShortText = 256;

constexpr qsizetype kNotLetters = -1;

// The units of a short text of letters, decoded into `wide`; kNotLetters for a text that is
// empty, long or holds other characters, which Qt's decoder takes.
qsizetype DecodeShortLetters(const char* text, qsizetype size, char16_t (&wide)[kShortText]) {
    if (size == 0 || size > kShortText) return kNotLetters;
    const char16_t* const end = DecodeUtf8Letters(text, size, wide);
    return end ? end - wide : kNotLetters;
}

QString StringOf(const char16_t* units, qsizetype size) {
    return QString(reinterpret_cast<const QChar*>(units), size);
}

} // namespace

QString Utf8Text(const char* text, qsizetype size) {
    char16_t wide[kShortText];
    const qsizetype units = DecodeShortLetters(text, size, wide);
    if (units == kNotLetters) return QString::fromUtf8(text, size);
    return StringOf(wide, units);
}

QString TKeptText::Read(const char* text, qsizetype size) {
    char16_t wide[kShortText];
    const qsizetype units = DecodeShortLetters(text, size, wide);
    if (units == kNotLetters) return QString::fromUtf8(text, size);
    // Written in place only where the kept string has no other holder. A holder on another
    // thread that dropped it last released its share with an ordered decrement: the fence after
    // seeing the string detached orders its reads of the old text before the writes here.
    // A text much shorter than the room gets a string of its own length, so that a caller
    // keeping it keeps no large spare room with it.
    constexpr qsizetype kSpareUnits = 16;
    const qsizetype room = m_kept.capacity();
    if (!m_kept.isNull() && m_kept.isDetached() && room >= units &&
        room - units <= std::max(units, kSpareUnits)) {
        std::atomic_thread_fence(std::memory_order_acquire);
        m_kept.resize(units);
        std::memcpy(m_kept.data(), wide, size_t(units) * sizeof(char16_t));
    } else {
        m_kept = StringOf(wide, units);
    }
    return m_kept;
}
