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

// The bit-reflected CRC register after `n` bytes (at least one block, a multiple of 16) from
// `crc`: four lanes fold 64-byte blocks (x^(512±64) mod P), then fold into one lane, that lane
// to 64 bits and, by Barrett reduction, to 32.
VORNA_CLMUL std::uint32_t FoldedCrc(const unsigned char* p, std::size_t n, std::uint32_t crc) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641); // P' and P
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
    x1 = Fold(Fold(Fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = Fold(x1, k3k4, Load(p));
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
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
        crc = ~FoldedCrc(p, folded, ~std::uint32_t(crc));
        p += folded;
        n -= folded;
    }
#endif
    // The bytes left over (all of them where folding is not to be had).
    return std::uint32_t(crc32_z(crc, p, n));
}

} // namespace packet
