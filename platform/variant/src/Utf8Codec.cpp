#include "variant/Utf8Codec.h"

#include "variant/FastPaths.h"

#include <QChar>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(VORNA_SSE2_PATHS)
#include <emmintrin.h>
#endif

namespace {

// ---- decoding, a character at a time ---------------------------------------------------------

// One ASCII character or two-byte letter at `bytes` as a unit at `out`. False at any other byte;
// a lead byte is at least C2 (C0 and C1 would spell ASCII the long way, which is malformed).
bool DecodeLetter(const uchar*& bytes, const uchar* end, char16_t*& out) {
    const uchar c = *bytes;
    if (c < 0x80) {
        *out++ = c;
        ++bytes;
        return true;
    }
    if (c >= 0xC2 && c <= 0xDF && end - bytes >= 2 && (bytes[1] & 0xC0) == 0x80) {
        *out++ = char16_t((c & 0x1F) << 6 | (bytes[1] & 0x3F));
        bytes += 2;
        return true;
    }
    // Three bytes from U+0800 to U+EFFF (the number sign, dashes, quotes, the euro), surrogates
    // excepted: the second byte's range shuts out overlong forms after E0 and surrogates after ED.
    if (c >= 0xE0 && c <= 0xEE && end - bytes >= 3 && (bytes[2] & 0xC0) == 0x80) {
        const uchar low = c == 0xE0 ? 0xA0 : 0x80;
        const uchar high = c == 0xED ? 0x9F : 0xBF;
        if (bytes[1] < low || bytes[1] > high) return false;
        *out++ = char16_t((c & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
        bytes += 3;
        return true;
    }
    return false;
}

// ---- encoding, a unit at a time --------------------------------------------------------------

// One unit as UTF-8 at `out`: false at a surrogate.
bool EncodeUnit(char16_t u, std::uint8_t*& out) {
    if (u < 0x80) {
        *out++ = std::uint8_t(u);
    } else if (u < 0x800) {
        *out++ = std::uint8_t(0xC0 | (u >> 6));
        *out++ = std::uint8_t(0x80 | (u & 0x3F));
    } else {
        if (QChar::isSurrogate(u)) return false;
        *out++ = std::uint8_t(0xE0 | (u >> 12));
        *out++ = std::uint8_t(0x80 | ((u >> 6) & 0x3F));
        *out++ = std::uint8_t(0x80 | (u & 0x3F));
    }
    return true;
}

// ---- a word at a time ------------------------------------------------------------------------

// A 16-bit pattern repeated over a word of eight or four bytes.
template <class Word> constexpr Word Repeated(std::uint16_t pattern) {
    return Word(~Word(0) / 0xFFFFu * pattern);
}

// A word of UTF-8 bytes decoded at once where they are all ASCII or all two-byte letters, the
// runs short texts mostly consist of; false where the word is neither, whose bytes are then read
// a character at a time. The units come out in the machine's order (WordAtATimePaths).
template <class Word> bool DecodeWordOfLetters(const uchar* bytes, char16_t*& out) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    if ((word & Repeated<Word>(0x8080)) == 0) {
        for (size_t k = 0; k < sizeof word; ++k)
            out[k] = char16_t(bytes[k]);
        out += sizeof word;
        return true;
    }
    // Pairs of a lead byte 110xxxxx and a continuation byte 10xxxxxx, each lead at least C2.
    if ((word & Repeated<Word>(0xC0E0)) != Repeated<Word>(0x80C0)) return false;
    const Word carry = Repeated<Word>(0x0100);
    if ((((word & Repeated<Word>(0x001E)) + Repeated<Word>(0x00FE)) & carry) != carry) return false;
    const Word units = (word & Repeated<Word>(0x001F)) << 6 | (word >> 8 & Repeated<Word>(0x003F));
    std::memcpy(out, &units, sizeof units);
    out += sizeof word / 2;
    return true;
}

// A word of UTF-16 units encoded at once where they are all ASCII or all two-byte letters; false
// where the word is neither, whose units are then written one at a time. The units are read in
// the machine's order (WordAtATimePaths).
template <class Word> bool EncodeWordOfLetters(const char16_t* units, std::uint8_t*& out) {
    Word word;
    std::memcpy(&word, units, sizeof word);
    if ((word & Repeated<Word>(0xFF80)) == 0) {
        // The low byte of each unit, side by side.
        Word packed = word;
        if constexpr (sizeof(Word) == 8) packed = (packed | packed >> 8) & 0x0000FFFF0000FFFFu;
        packed = packed | packed >> (sizeof(Word) == 8 ? 16 : 8);
        std::memcpy(out, &packed, sizeof word / 2);
        out += sizeof word / 2;
        return true;
    }
    // Every unit from 0x80 to 0x7FF: nothing above bit 10, something in bits 7 to 10.
    if ((word & Repeated<Word>(0xF800)) != 0) return false;
    const Word top = Repeated<Word>(0x8000);
    if ((((word & Repeated<Word>(0x0780)) + Repeated<Word>(0x7F80)) & top) != top) return false;
    // A lead byte 110xxxxx, then a continuation byte 10xxxxxx.
    const Word pairs =
        (word >> 6 & Repeated<Word>(0x001F)) | (word & Repeated<Word>(0x003F)) << 8 | Repeated<Word>(0x80C0);
    std::memcpy(out, &pairs, sizeof pairs);
    out += sizeof pairs;
    return true;
}

// A word of the size of Word (eight or four bytes), else four bytes, else one character: the end
// of a text of letters and digits mostly mixes them. Each step moves on by a fixed length that
// the processor foresees, rather than by one worked out from the bytes, so that it reads on while
// the bytes before are still being decoded. False at a byte that is neither ASCII nor part of a
// two-byte letter.
template <class Word> bool DecodeStep(const uchar*& bytes, const uchar* end, char16_t*& out) {
    if constexpr (WordAtATimePaths) {
        if (end - bytes >= qsizetype(sizeof(Word)) && DecodeWordOfLetters<Word>(bytes, out)) {
            bytes += sizeof(Word);
            return true;
        }
    }
    if constexpr (sizeof(Word) > sizeof(std::uint32_t))
        return DecodeStep<std::uint32_t>(bytes, end, out);
    else
        return DecodeLetter(bytes, end, out);
}

// The units of a word of the size of Word (four or two units), else two units, else one, for the
// same reason. False at a surrogate.
template <class Word> bool EncodeStep(const char16_t* units, qsizetype& i, qsizetype n, std::uint8_t*& out) {
    constexpr qsizetype WordUnits = sizeof(Word) / sizeof(char16_t);
    if constexpr (WordAtATimePaths) {
        if (i + WordUnits <= n && EncodeWordOfLetters<Word>(units + i, out)) {
            i += WordUnits;
            return true;
        }
    }
    if constexpr (sizeof(Word) > sizeof(std::uint32_t))
        return EncodeStep<std::uint32_t>(units, i, n, out);
    else
        return EncodeUnit(units[i++], out);
}

// ---- sixteen bytes at a time -----------------------------------------------------------------

#if defined(VORNA_SSE2_PATHS)

// Sixteen bytes (eight units) at a time where they are all ASCII or all two-byte letters, and a
// text's last sixteen bytes where they are letters followed by ASCII. Units are in the machine's
// order, which is little-endian wherever SSE2 is.

constexpr int WindowBytes = 16;
constexpr int WindowPairs = WindowBytes / 2;
constexpr qsizetype WindowUnits = 8;
// The mask of a window's units, two bits each.
constexpr unsigned AllUnits = 0xFFFF;

inline __m128i Load(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// Two bits for each pair of byte lanes of `window` that holds a two-byte letter: a lead byte
// 110xxxxx, then a continuation byte 10xxxxxx, each lead at least C2.
unsigned LetterByteLanes(__m128i window) {
    const __m128i shape = _mm_cmpeq_epi16(_mm_and_si128(window, _mm_set1_epi16(std::int16_t(0xC0E0))),
                                          _mm_set1_epi16(std::int16_t(0x80C0)));
    const __m128i overlong =
        _mm_cmpeq_epi16(_mm_and_si128(window, _mm_set1_epi16(0x001E)), _mm_setzero_si128());
    return unsigned(_mm_movemask_epi8(_mm_andnot_si128(overlong, shape)));
}

// The units of the letters in the pairs of byte lanes of `window`.
__m128i UnitsOfLetterBytes(__m128i window) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(window, _mm_set1_epi16(0x001F)), 6),
                        _mm_and_si128(_mm_srli_epi16(window, 8), _mm_set1_epi16(0x003F)));
}

// Two mask bits for each unit of `window` that is ASCII.
unsigned AsciiUnits(__m128i window) {
    const __m128i high = _mm_and_si128(window, _mm_set1_epi16(std::int16_t(0xFF80)));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
}

// Two mask bits for each unit of `window` below 0x800 (ASCII or a two-byte letter).
unsigned UnitsBelowThreeBytes(__m128i window) {
    const __m128i high = _mm_and_si128(window, _mm_set1_epi16(std::int16_t(0xF800)));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
}

// The two-byte letters among the units of `window` as pairs of a lead byte 110xxxxx and a
// continuation byte 10xxxxxx.
__m128i LetterBytesOfUnits(__m128i window) {
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(window, 6),
                                     _mm_slli_epi16(_mm_and_si128(window, _mm_set1_epi16(0x003F)), 8)),
                        _mm_set1_epi16(std::int16_t(0x80C0)));
}

// Sixteen bytes at `bytes`, else the first eight of them, as units at `out` (room for sixteen)
// where they are all ASCII or all two-byte letters: the bytes taken, 0 where the first eight
// are neither. Like the words' steps, a window moves on by a fixed length.
int DecodeWindowOfLetters(const uchar* bytes, char16_t*& out) {
    const __m128i window = Load(bytes);
    const unsigned high = unsigned(_mm_movemask_epi8(window));
    constexpr unsigned FirstHalf = 0xFF;
    if ((high & FirstHalf) == 0) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(window, zero));
        if (high != 0) {
            out += WindowPairs;
            return WindowPairs;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + WindowPairs), _mm_unpackhi_epi8(window, zero));
        out += WindowBytes;
        return WindowBytes;
    }
    const unsigned letters = LetterByteLanes(window);
    if ((letters & FirstHalf) != FirstHalf) return 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), UnitsOfLetterBytes(window));
    constexpr unsigned AllLanes = 0xFFFF;
    if (letters != AllLanes) {
        out += WindowPairs / 2;
        return WindowPairs;
    }
    out += WindowPairs;
    return WindowBytes;
}

// The last sixteen bytes of a text of at least sixteen, `left` of them still to decode, when
// they are letters followed by ASCII (either may be none), the common end of a text, decoded
// whole in one step: their units are written from where the first of them was written before
// (the ones written again come out the same). The end of the text's units, or nullptr where the
// bytes are of another kind.
char16_t* DecodeLastWindow(const uchar* end, int left, char16_t* out) {
    const __m128i window = Load(end - WindowBytes);
    const unsigned high = unsigned(_mm_movemask_epi8(window));
    const int pairs = (high & 1) ? std::countr_one(LetterByteLanes(window)) / 2 : 0;
    const int pairBytes = 2 * pairs;
    if (high >> pairBytes != 0) return nullptr;
    // What was decoded already starts at a letter or at a character of its own: its letters
    // took two bytes for a unit.
    const unsigned decoded = unsigned(WindowBytes - left);
    char16_t* const start = out - decoded + std::min(decoded / 2, unsigned(pairs));
    char16_t* const textEnd = start + WindowBytes - pairs;
    // Eight units at each place: the text's two-byte letters leave room for them after its end.
    if (pairs > 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(start), UnitsOfLetterBytes(window));
    const int asciiBytes = WindowBytes - pairBytes;
    const __m128i zero = _mm_setzero_si128();
    if (asciiBytes > WindowPairs) {
        // The first eight of them read where they start, the last eight from the window.
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(end - asciiBytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start + pairs), _mm_unpacklo_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(textEnd - WindowPairs), _mm_unpackhi_epi8(window, zero));
    } else if (asciiBytes > 0) {
        // The window's last eight bytes, moved down to where the ASCII starts.
        const __m128i last =
            _mm_srl_epi64(_mm_srli_si128(window, 8), _mm_cvtsi32_si128(8 * (WindowPairs - asciiBytes)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start + pairs), _mm_unpacklo_epi8(last, zero));
    }
    return textEnd;
}

// Eight units at `units`, else the first four of them, as UTF-8 at `out` (room for at least
// nine bytes) where they are all ASCII or all two-byte letters: the units taken, 0 where the
// first four are neither. Like the words' steps, a window moves on by a fixed number of units.
int EncodeWindowOfLetters(const char16_t* units, std::uint8_t*& out) {
    const __m128i window = Load(units);
    constexpr unsigned FirstHalf = 0xFF;
    const unsigned ascii = AsciiUnits(window);
    if ((ascii & FirstHalf) == FirstHalf) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(window, window));
        if (ascii != AllUnits) {
            out += WindowUnits / 2;
            return WindowUnits / 2;
        }
        out += WindowUnits;
        return WindowUnits;
    }
    const unsigned letters = UnitsBelowThreeBytes(window) & ~ascii;
    if ((letters & FirstHalf) != FirstHalf) return 0;
    const __m128i pairs = LetterBytesOfUnits(window);
    if (letters != AllUnits) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pairs);
        out += WindowUnits;
        return WindowUnits / 2;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pairs);
    out += 2 * WindowUnits;
    return WindowUnits;
}

// The last eight units of a text of at least eight, `left` of them still to write, when they
// are two-byte letters followed by ASCII (either may be none), the common end of a text, written
// whole in one step from where the first of them was written before (the bytes written again
// come out the same), never past the text's last byte. False where the units are of another
// kind.
bool EncodeLastWindow(const char16_t* units, int left, std::uint8_t*& out) {
    const __m128i window = Load(units);
    const unsigned ascii = AsciiUnits(window);
    const int letters = std::countr_one(UnitsBelowThreeBytes(window) & ~ascii) / 2;
    if (ascii >> 2 * letters != AllUnits >> 2 * letters) return false;
    // What was written already starts at a unit of its own: its letters took two bytes each.
    const int written = WindowUnits - left;
    std::uint8_t* const start = out - written - std::min(written, letters);
    out = start + WindowUnits + letters;
    const __m128i packed = _mm_packus_epi16(window, window);
    if (letters == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(start), packed);
        return true;
    }
    const __m128i pairs = LetterBytesOfUnits(window);
    if (letters == WindowUnits) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start), pairs);
        return true;
    }
    // The first eight bytes, then the last eight: the letters' bytes from the `letters`th on
    // moved down to their place, and after them the ASCII, which packing left in its place.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(start), pairs);
    const int bits = 8 * letters;
    const __m128i down = _mm_or_si128(_mm_srl_epi64(pairs, _mm_cvtsi32_si128(bits)),
                                      _mm_sll_epi64(_mm_srli_si128(pairs, 8), _mm_cvtsi32_si128(64 - bits)));
    const __m128i keep = _mm_cvtsi64_si128(std::int64_t((std::uint64_t(1) << bits) - 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(start + letters),
                     _mm_or_si128(_mm_and_si128(keep, down), _mm_andnot_si128(keep, packed)));
    return true;
}

#endif

} // namespace

char16_t* DecodeUtf8LettersPlain(const char* text, qsizetype size, char16_t* out) {
    const auto* bytes = reinterpret_cast<const uchar*>(text);
    const uchar* const end = bytes + size;
    while (bytes != end) {
        if (!DecodeLetter(bytes, end, out)) return nullptr;
    }
    return out;
}

char16_t* DecodeUtf8Letters(const char* text, qsizetype size, char16_t* out) {
    const auto* bytes = reinterpret_cast<const uchar*>(text);
    const uchar* const end = bytes + size;
#if defined(VORNA_SSE2_PATHS)
    while (end - bytes > WindowBytes) {
        if (const int taken = DecodeWindowOfLetters(bytes, out)) {
            bytes += taken;
            continue;
        }
        if (!DecodeStep<std::uint32_t>(bytes, end, out)) return nullptr;
    }
    if (size >= WindowBytes && bytes != end) {
        if (char16_t* const textEnd = DecodeLastWindow(end, int(end - bytes), out)) return textEnd;
    }
#endif
    while (bytes != end) {
        if (!DecodeStep<std::uint64_t>(bytes, end, out)) return nullptr;
    }
    return out;
}

std::uint8_t* EncodeUtf8UnitsPlain(const char16_t* units, qsizetype n, std::uint8_t* out) {
    for (qsizetype i = 0; i < n; ++i) {
        if (!EncodeUnit(units[i], out)) return nullptr;
    }
    return out;
}

std::uint8_t* EncodeUtf8Units(const char16_t* units, qsizetype n, std::uint8_t* out) {
    qsizetype i = 0;
#if defined(VORNA_SSE2_PATHS)
    while (n - i > WindowUnits) {
        if (const int taken = EncodeWindowOfLetters(units + i, out)) {
            i += taken;
            continue;
        }
        if (!EncodeStep<std::uint32_t>(units, i, n, out)) return nullptr;
    }
    if (n >= WindowUnits && i < n && EncodeLastWindow(units + n - WindowUnits, int(n - i), out)) return out;
#endif
    while (i < n) {
        if (!EncodeStep<std::uint64_t>(units, i, n, out)) return nullptr;
    }
    return out;
}
