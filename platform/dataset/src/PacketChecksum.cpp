#include "PacketChecksum.h"

#include <variant/FastPaths.h>

#include <zlib.h>

#if defined(VORNA_X86_64_PATHS)
#include <immintrin.h>
#endif

namespace packet {

namespace {

#if defined(VORNA_X86_64_PATHS)

constexpr std::size_t FoldBlockBytes = 64;

#define VORNA_CLMUL __attribute__((target("pclmul,sse4.1")))

VORNA_CLMUL inline __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The 128 bits of `x` carried forward over the distance whose constants `k` holds, added to `next`.
VORNA_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)),
                         next);
}

// The 128 bits `x` stand for carried over the `n` bytes left at `p` (a multiple of 16), then
// reduced to the bit-reflected CRC register: to 64 bits and, by Barrett reduction, to 32.
VORNA_CLMUL inline std::uint32_t FoldedTail(__m128i x1, const unsigned char* p, std::size_t n) {
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641); // P' and P
    for (; n >= 16; p += 16, n -= 16)
        x1 = Fold(x1, k3k4, Load(p));
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}

// The bit-reflected CRC register after `n` bytes (at least one block, a multiple of 16) from
// `crc`: four lanes fold 64-byte blocks (x^(512±64) mod P), then fold into one lane, that lane
// to 64 bits and, by Barrett reduction, to 32.
VORNA_CLMUL std::uint32_t FoldedCrc(const unsigned char* p, std::size_t n, std::uint32_t crc) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    for (p += FoldBlockBytes, n -= FoldBlockBytes; n >= FoldBlockBytes;
         p += FoldBlockBytes, n -= FoldBlockBytes) {
        x1 = Fold(x1, k1k2, Load(p));
        x2 = Fold(x2, k1k2, Load(p + 16));
        x3 = Fold(x3, k1k2, Load(p + 32));
        x4 = Fold(x4, k1k2, Load(p + 48));
    }
    return FoldedTail(Fold(Fold(Fold(x1, k3k4, x2), k3k4, x3), k3k4, x4), p, n);
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

// The same folding 256 bits at a time, where the processor multiplies them so: four 256-bit
// lanes fold 128-byte blocks (x^(1024±32) mod P), then fold into one lane (x^(256±32) mod P),
// whose halves go on as FoldedCrc's single lane. At least one block.
constexpr std::size_t WideBlockBytes = 128;

#define VORNA_WIDE_CLMUL __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

VORNA_WIDE_CLMUL inline __m256i WideLoad(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

VORNA_WIDE_CLMUL inline __m256i WideFold(__m256i x, __m256i k, __m256i next) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x11), _mm256_clmulepi64_epi128(x, k, 0x00)), next);
}

VORNA_WIDE_CLMUL std::uint32_t WideFoldedCrc(const unsigned char* p, std::size_t n, std::uint32_t crc) {
    const __m256i k1024 = _mm256_broadcastsi128_si256(_mm_set_epi64x(0x014a7fe880, 0x01e88ef372));
    const __m256i k256 = _mm256_broadcastsi128_si256(_mm_set_epi64x(0x015a546366, 0x00f1da05aa));
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m256i y1 = _mm256_xor_si256(WideLoad(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(crc))));
    __m256i y2 = WideLoad(p + 32);
    __m256i y3 = WideLoad(p + 64);
    __m256i y4 = WideLoad(p + 96);
    for (p += WideBlockBytes, n -= WideBlockBytes; n >= WideBlockBytes; p += WideBlockBytes, n -= WideBlockBytes) {
        y1 = WideFold(y1, k1024, WideLoad(p));
        y2 = WideFold(y2, k1024, WideLoad(p + 32));
        y3 = WideFold(y3, k1024, WideLoad(p + 64));
        y4 = WideFold(y4, k1024, WideLoad(p + 96));
    }
    y1 = WideFold(WideFold(WideFold(y1, k256, y2), k256, y3), k256, y4);
    for (; n >= 32; p += 32, n -= 32)
        y1 = WideFold(y1, k256, WideLoad(p));
    return FoldedTail(Fold(_mm256_castsi256_si128(y1), k3k4, _mm256_extracti128_si256(y1, 1)), p, n);
}

bool CanFoldWide() {
    static const bool can = CanFold() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    return can;
}

#endif

} // namespace

std::uint32_t Checksum(const char* data, qsizetype size) {
    auto p = reinterpret_cast<const unsigned char*>(data);
    auto n = std::size_t(size);
    uLong crc = crc32(0L, nullptr, 0);
#if defined(VORNA_X86_64_PATHS)
    if (n >= FoldBlockBytes && CanFold()) {
        // zlib's register is inverted before and after its bytes.
        const std::size_t folded = n & ~std::size_t(15);
        crc = ~(n >= WideBlockBytes && CanFoldWide() ? WideFoldedCrc(p, folded, ~std::uint32_t(crc))
                                                     : FoldedCrc(p, folded, ~std::uint32_t(crc)));
        p += folded;
        n -= folded;
    }
#endif
    // The bytes left over (all of them where folding is not to be had).
    return std::uint32_t(crc32_z(crc, p, n));
}

} // namespace packet
