#pragma once
// Which paths the byte-level code (UTF-8 texts, code pages, packet checksums, the LZH packer)
// takes: a word or a vector register at a time, or only the plain path each of them has beside
// it, one byte or character at a time. A build configured with VORNA_VECTOR_PATHS=OFF defines
// VORNA_PLAIN_PATHS, so that the tests run the plain paths as well.

#include <bit>

#if defined(__SSE2__) && !defined(VORNA_PLAIN_PATHS)
#define VORNA_SSE2_PATHS 1
#endif
#if defined(__x86_64__) && !defined(VORNA_PLAIN_PATHS)
#define VORNA_X86_64_PATHS 1
#endif

// Whether the word-at-a-time paths run: they read several bytes as one number in the machine's
// order, which they take to be little-endian.
#if defined(VORNA_PLAIN_PATHS)
inline constexpr bool WordAtATimePaths = false;
#else
inline constexpr bool WordAtATimePaths = std::endian::native == std::endian::little;
#endif
