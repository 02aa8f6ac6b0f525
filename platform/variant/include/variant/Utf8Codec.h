#pragma once
// The byte-level UTF-8 code of the text readers and writers (driver results, data packets):
// decoding the ASCII and two-byte letters (Latin, Cyrillic) that nearly every short text is made
// of, with the three-byte signs among them (№, dashes, quotes), and encoding UTF-16 text without surrogates.
// Each has a fast path, a word or sixteen bytes at a time, and a plain path beside it that does the same a
// character at a time; the fast path must give exactly what the plain one gives (the fuzzer fuzz_utf8_codec
// compares them). With VORNA_PLAIN_PATHS (variant/FastPaths.h) the plain paths are taken everywhere.

#include <QtGlobal>

#include <cstdint>

// The ASCII, two-byte letters and three-byte characters below U+F000 (surrogates excepted) of
// `size` UTF-8 bytes as UTF-16 at `out`, which has room for `size` units: the end of the text's
// units, or nullptr at any other byte (four-byte characters, the rest of the three-byte ones,
// malformed bytes), where what was written is to be dropped and the text left to
// Qt's decoder. The room past the end may be written to as well.
char16_t* DecodeUtf8Letters(const char* text, qsizetype size, char16_t* out);
// The same, a character at a time, writing nothing past the end of the text's units.
char16_t* DecodeUtf8LettersPlain(const char* text, qsizetype size, char16_t* out);

// `n` UTF-16 units as UTF-8 at `out`, which has room for the bytes they take (one, two or three a
// unit): the end of what was written, or nullptr at a surrogate, where what was written is to be
// dropped and the text left to Qt's encoder, which settles lone surrogates. Nothing is written
// past the text's last byte.
std::uint8_t* EncodeUtf8Units(const char16_t* units, qsizetype n, std::uint8_t* out);
// The same, a unit at a time.
std::uint8_t* EncodeUtf8UnitsPlain(const char16_t* units, qsizetype n, std::uint8_t* out);
