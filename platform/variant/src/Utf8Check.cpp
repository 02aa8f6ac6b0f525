#include "variant/Utf8Check.h"

#include "variant/FastPaths.h"

#include <cstdint>
#include <cstring>

#if defined(VORNA_SSE2_PATHS)
#include <emmintrin.h>
#endif

namespace {

constexpr bool IsContinuation(uchar c) {
    return (c & 0xC0) == 0x80;
}

// The end of the character that starts at `p`, or nullptr where the bytes from `p` on are not a
// well-formed one. The second byte's range depends on the first: it rules out overlong forms
// (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
const uchar* CharacterEnd(const uchar* p, const uchar* end) {
    const uchar lead = *p;
    if (lead < 0x80) return p + 1;
    const std::ptrdiff_t left = end - p;
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && IsContinuation(p[1]) ? p + 2 : nullptr;
    uchar low = 0x80, high = 0xBF;
    int length = 3;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return nullptr;
    }
    if (left < length || p[1] < low || p[1] > high || !IsContinuation(p[2])) return nullptr;
    if (length == 4 && !IsContinuation(p[3])) return nullptr;
    return p + length;
}

bool CharactersFrom(const uchar* p, const uchar* end) {
    while (p != end) {
        p = CharacterEnd(p, end);
        if (!p) return false;
    }
    return true;
}

#if defined(VORNA_SSE2_PATHS)

// Sixteen bytes at a time where they are ASCII and two-byte letters (leads C2 to DF), what
// Russian and Latin texts are made of; a window holding anything else goes one character at a
// time. A bit per byte of the window.
constexpr int WindowBytes = 16;
constexpr unsigned LastByte = 1u << (WindowBytes - 1);

struct WindowKinds {
    unsigned high; // not ASCII
    unsigned lead; // leads of two-byte letters
    unsigned continuation;

    // Whether the bytes are ASCII and letters, each lead followed by its continuation byte in
    // the window (shifted past its last byte, a lead there is not).
    bool Letters() const { return (lead | continuation) == high && continuation == lead << 1; }
};

WindowKinds KindsOf(const uchar* at) {
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i fromLead = _mm_sub_epi8(window, _mm_set1_epi8(char(0xC2)));
    const __m128i lead = _mm_cmpeq_epi8(_mm_min_epu8(fromLead, _mm_set1_epi8(0xDF - 0xC2)), fromLead);
    const __m128i continuation =
        _mm_cmpeq_epi8(_mm_and_si128(window, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80)));
    return {unsigned(_mm_movemask_epi8(window)), unsigned(_mm_movemask_epi8(lead)),
            unsigned(_mm_movemask_epi8(continuation))};
}

// The last `left` bytes of the window, moved down to its start.
WindowKinds LastOf(WindowKinds k, int left) {
    const int skip = WindowBytes - left;
    return {k.high >> skip, k.lead >> skip, k.continuation >> skip};
}

#endif

} // namespace

bool IsPlainUtf8(const char* text, qsizetype size) {
    if (size == 0) return true;
    constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
    constexpr qsizetype MarkBytes = sizeof ByteOrderMark - 1;
    if (size >= MarkBytes && std::memcmp(text, ByteOrderMark, MarkBytes) == 0) return false;
    const auto* p = reinterpret_cast<const uchar*>(text);
    const uchar* const end = p + size;
#if defined(VORNA_SSE2_PATHS)
    if (size < WindowBytes) {
        // Zeros after the bytes read as ASCII.
        uchar padded[WindowBytes] = {};
        std::memcpy(padded, p, std::size_t(size));
        return KindsOf(padded).Letters() || CharactersFrom(p, end);
    }
    while (end - p > WindowBytes) {
        const WindowKinds k = KindsOf(p);
        // A lead in the last byte starts the next window instead.
        const unsigned carried = k.lead & LastByte;
        const WindowKinds whole{k.high & ~carried, k.lead & ~carried, k.continuation};
        if (whole.Letters()) {
            p += carried ? WindowBytes - 1 : WindowBytes;
            continue;
        }
        p = CharacterEnd(p, end);
        if (!p) return false;
    }
    // The last sixteen bytes, of which those already checked are left out.
    if (LastOf(KindsOf(end - WindowBytes), int(end - p)).Letters()) return true;
#endif
    return CharactersFrom(p, end);
}
