#include "variant/Utf8Text.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Eight bytes at a time where they are all ASCII or all two-byte letters, the runs short texts
// mostly consist of; false where the next eight bytes are neither, which are then read one
// character at a time. The characters' 16-bit units come out in the machine's order, so this
// is for little-endian machines only.
bool EightBytes(const uchar* bytes, char16_t* wide, qsizetype& length) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if ((word & 0x8080808080808080u) == 0) {
        for (int k = 0; k < 8; ++k) wide[length + k] = char16_t(bytes[k]);
        length += 8;
        return true;
    }
    // Four pairs of a lead byte 110xxxxx and a continuation byte 10xxxxxx, each lead at least
    // C2 (C0 and C1 would spell ASCII the long way, which is malformed).
    if ((word & 0xC0E0C0E0C0E0C0E0u) != 0x80C080C080C080C0u) return false;
    constexpr std::uint64_t kLeadBits = 0x001E001E001E001Eu;
    constexpr std::uint64_t kCarry = 0x0100010001000100u;
    if ((((word & kLeadBits) + 0x00FE00FE00FE00FEu) & kCarry) != kCarry) return false;
    const std::uint64_t units = (word & 0x001F001F001F001Fu) << 6 | (word >> 8 & 0x003F003F003F003Fu);
    std::memcpy(wide + length, &units, sizeof units);
    length += 4;
    return true;
}

}  // namespace

QString Utf8Text(const char* text, qsizetype size) {
    // Longer texts are left to Qt's decoder, which reads runs of ASCII many bytes at a time.
    constexpr qsizetype kShortText = 256;
    if (size == 0 || size > kShortText) return QString::fromUtf8(text, size);
    const auto* bytes = reinterpret_cast<const uchar*>(text);
    char16_t wide[kShortText];
    qsizetype length = 0;
    for (qsizetype i = 0; i < size;) {
        if constexpr (std::endian::native == std::endian::little) {
            if (i + 8 <= size && EightBytes(bytes + i, wide, length)) {
                i += 8;
                continue;
            }
        }
        const uchar c = bytes[i];
        if (c < 0x80) {
            wide[length++] = c;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < size && (bytes[i + 1] & 0xC0) == 0x80) {
            wide[length++] = char16_t((c & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
            i += 2;
        } else {
            return QString::fromUtf8(text, size);
        }
    }
    return QString(reinterpret_cast<const QChar*>(wide), length);
}
