#include "variant/Utf8Text.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// A 16-bit pattern repeated over a word of eight or four bytes.
template <class Word>
constexpr Word Repeated(std::uint16_t pattern) {
    return Word(~Word(0) / 0xFFFFu * pattern);
}

// A word of bytes at a time where they are all ASCII or all two-byte letters, the runs short
// texts mostly consist of; false where the word is neither, whose bytes are then read one
// character at a time. The characters' 16-bit units come out in the machine's order, so this
// is for little-endian machines only.
template <class Word>
bool WordOfLetters(const uchar* bytes, char16_t*& out) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    if ((word & Repeated<Word>(0x8080)) == 0) {
        for (size_t k = 0; k < sizeof word; ++k)
            out[k] = char16_t(bytes[k]);
        out += sizeof word;
        return true;
    }
    // Pairs of a lead byte 110xxxxx and a continuation byte 10xxxxxx, each lead at least C2
    // (C0 and C1 would spell ASCII the long way, which is malformed).
    if ((word & Repeated<Word>(0xC0E0)) != Repeated<Word>(0x80C0)) return false;
    const Word carry = Repeated<Word>(0x0100);
    if ((((word & Repeated<Word>(0x001E)) + Repeated<Word>(0x00FE)) & carry) != carry) return false;
    const Word units = (word & Repeated<Word>(0x001F)) << 6 | (word >> 8 & Repeated<Word>(0x003F));
    std::memcpy(out, &units, sizeof units);
    out += sizeof word / 2;
    return true;
}

}  // namespace

char16_t* DecodeUtf8Letters(const char* text, qsizetype size, char16_t* out) {
    const auto* bytes = reinterpret_cast<const uchar*>(text);
    const uchar* const end = bytes + size;
    while (bytes != end) {
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes, else four: the end of a text of letters and digits mostly mixes them.
            if (end - bytes >= 8 && WordOfLetters<std::uint64_t>(bytes, out)) {
                bytes += 8;
                continue;
            }
            if (end - bytes >= 4 && WordOfLetters<std::uint32_t>(bytes, out)) {
                bytes += 4;
                continue;
            }
        }
        const uchar c = *bytes;
        if (c < 0x80) {
            *out++ = c;
            ++bytes;
        } else if (c >= 0xC2 && c <= 0xDF && end - bytes >= 2 && (bytes[1] & 0xC0) == 0x80) {
            *out++ = char16_t((c & 0x1F) << 6 | (bytes[1] & 0x3F));
            bytes += 2;
        } else {
            return nullptr;
        }
    }
    return out;
}

QString Utf8Text(const char* text, qsizetype size) {
    // Longer texts are left to Qt's decoder, which reads runs of ASCII many bytes at a time.
    constexpr qsizetype kShortText = 256;
    if (size == 0 || size > kShortText) return QString::fromUtf8(text, size);
    char16_t wide[kShortText];
    const char16_t* const end = DecodeUtf8Letters(text, size, wide);
    if (!end) return QString::fromUtf8(text, size);
    return QString(reinterpret_cast<const QChar*>(wide), end - wide);
}
