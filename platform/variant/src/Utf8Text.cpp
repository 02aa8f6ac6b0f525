#include "variant/Utf8Text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A 16-bit pattern repeated over a word of eight or four bytes.
template <class Word> constexpr Word Repeated(std::uint16_t pattern) {
    return Word(~Word(0) / 0xFFFFu * pattern);
}

// A word of bytes at a time where they are all ASCII or all two-byte letters, the runs short
// texts mostly consist of; false where the word is neither, whose bytes are then read one
// character at a time. The characters' 16-bit units come out in the machine's order, so this
// is for little-endian machines only.
template <class Word> bool WordOfLetters(const uchar* bytes, char16_t*& out) {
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

// Four bytes, else one character. False at a byte that is neither ASCII nor part of a two-byte
// letter.
bool ShortStepOfLetters(const uchar*& bytes, const uchar* end, char16_t*& out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (end - bytes >= 4 && WordOfLetters<std::uint32_t>(bytes, out)) {
            bytes += 4;
            return true;
        }
    }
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
    return false;
}

// Eight bytes, else four, else one character: the end of a text of letters and digits mostly
// mixes them. Each step moves on by a fixed length that the processor foresees, rather than by
// one worked out from the bytes, so that it reads on while the bytes before are still being
// decoded. False at a byte that is neither ASCII nor part of a two-byte letter.
bool StepOfLetters(const uchar*& bytes, const uchar* end, char16_t*& out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (end - bytes >= 8 && WordOfLetters<std::uint64_t>(bytes, out)) {
            bytes += 8;
            return true;
        }
    }
    return ShortStepOfLetters(bytes, end, out);
}

#if defined(__SSE2__)

// Sixteen or eight bytes at a time where they are all ASCII or all two-byte letters, and a
// text's last sixteen bytes where they are letters followed by ASCII. Units come out in the
// machine's order, which is little-endian wherever SSE2 is.

constexpr int WindowBytes = 16;
constexpr int WindowPairs = WindowBytes / 2;

inline __m128i Load(const uchar* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Two bits for each pair of lanes of `window` that holds a two-byte letter: a lead byte
// 110xxxxx, then a continuation byte 10xxxxxx, each lead at least C2 (C0 and C1 would spell ASCII
// the long way, which is malformed).
unsigned LetterLanes(__m128i window) {
    const __m128i shape = _mm_cmpeq_epi16(_mm_and_si128(window, _mm_set1_epi16(std::int16_t(0xC0E0))),
                                          _mm_set1_epi16(std::int16_t(0x80C0)));
    const __m128i overlong =
        _mm_cmpeq_epi16(_mm_and_si128(window, _mm_set1_epi16(0x001E)), _mm_setzero_si128());
    return unsigned(_mm_movemask_epi8(_mm_andnot_si128(overlong, shape)));
}

// The units of the letters in the pairs of lanes of `window`.
__m128i LetterUnits(__m128i window) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(window, _mm_set1_epi16(0x001F)), 6),
                        _mm_and_si128(_mm_srli_epi16(window, 8), _mm_set1_epi16(0x003F)));
}

// Sixteen bytes at `bytes`, else the first eight of them, as units at `out` (room for sixteen)
// where they are all ASCII or all two-byte letters: the bytes taken, 0 where the first eight
// are neither. Like the words' steps, a window moves on by a fixed length.
int WindowOfLetters(const uchar* bytes, char16_t*& out) {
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
    const unsigned letters = LetterLanes(window);
    if ((letters & FirstHalf) != FirstHalf) return 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LetterUnits(window));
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
    const int pairs = (high & 1) ? std::countr_one(LetterLanes(window)) / 2 : 0;
    const int pairBytes = 2 * pairs;
    if (high >> pairBytes != 0) return nullptr;
    // What was decoded already starts at a letter or at a character of its own: its letters
    // took two bytes for a unit.
    const unsigned decoded = unsigned(WindowBytes - left);
    char16_t* const start = out - decoded + std::min(decoded / 2, unsigned(pairs));
    char16_t* const textEnd = start + WindowBytes - pairs;
    // Eight units at each place: the text's two-byte letters leave room for them after its end.
    if (pairs > 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(start), LetterUnits(window));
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

#endif

char16_t* DecodeLetters(const uchar* bytes, const uchar* const end, char16_t* out) {
#if defined(__SSE2__)
    const std::ptrdiff_t size = end - bytes;
    while (end - bytes > WindowBytes) {
        if (const int taken = WindowOfLetters(bytes, out)) {
            bytes += taken;
            continue;
        }
        if (!ShortStepOfLetters(bytes, end, out)) return nullptr;
    }
    if (size >= WindowBytes && bytes != end) {
        if (char16_t* const textEnd = DecodeLastWindow(end, int(end - bytes), out)) return textEnd;
    }
#endif
    while (bytes != end) {
        if (!StepOfLetters(bytes, end, out)) return nullptr;
    }
    return out;
}

// Longer texts are left to Qt's decoder, which reads runs of ASCII many bytes at a time.
constexpr qsizetype kShortText = 256;

// A string of the `size` (at least one) units at `units`, made as QString(const QChar*, qsizetype)
// makes it, without that constructor's look for a null text or one of uncounted size.
QString StringOf(const char16_t* units, qsizetype size) {
    const auto [header, data] = QTypedArrayData<char16_t>::allocate(size);
    Q_CHECK_PTR(data);
    std::memcpy(data, units, size_t(size) * sizeof(char16_t));
    data[size] = u'\0';
    return QString(QString::DataPointer(header, data, size));
}

} // namespace

char16_t* DecodeUtf8Letters(const char* text, qsizetype size, char16_t* out) {
    const auto* bytes = reinterpret_cast<const uchar*>(text);
    return DecodeLetters(bytes, bytes + size, out);
}

namespace {

constexpr qsizetype kNotLetters = -1;

// The units of a short text of letters, decoded into `wide`; kNotLetters for a text that is
// empty, long or holds other characters, which Qt's decoder takes.
qsizetype DecodeShortLetters(const char* text, qsizetype size, char16_t (&wide)[kShortText]) {
    if (size == 0 || size > kShortText) return kNotLetters;
    const char16_t* const end = DecodeUtf8Letters(text, size, wide);
    return end ? end - wide : kNotLetters;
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
    // Written in place only where the kept string has no other holder: its count, read after
    // the last holder's release of it, is 1. A text much shorter than the room gets a string of
    // its own length, so that a caller keeping it keeps no large spare room with it.
    constexpr qsizetype kSpareUnits = 16;
    QString::DataPointer& kept = m_kept.data_ptr();
    const qsizetype room = kept.constAllocatedCapacity() - kept.freeSpaceAtBegin();
    if (kept.d_ptr() && kept.d_ptr()->ref_.loadAcquire() == 1 && room >= units &&
        room - units <= std::max(units, kSpareUnits)) {
        char16_t* const data = kept.data();
        std::memcpy(data, wide, size_t(units) * sizeof(char16_t));
        data[units] = u'\0';
        kept.size = units;
    } else {
        m_kept = StringOf(wide, units);
    }
    // Either way the kept string has no other holder, so no other thread can reach its count:
    // the caller's share is added without the atomic increment a copy makes.
    QTypedArrayData<char16_t>* const header = kept.d_ptr();
    header->ref_.storeRelaxed(2);
    return QString(QString::DataPointer(header, kept.data(), units));
}
