/*
 * Converts between UTF-16 text and the single-byte code pages 1251 and 866. One table per code
 * page lists the characters of the upper 128 bytes; decoding indexes it directly, and the encoders
 * build their reverse lookup from it. One byte corresponds to one UTF-16 unit in both directions,
 * so sizes are known beforehand. Encoding replaces a character the code page lacks with '?', while
 * decoding has a result for each byte. Whole 1251 strings take a faster path that handles eight
 * bytes at a time.
 */
#include "corelib/CodePages.h"

#include <variant/FastPaths.h>

#include <array>
#include <cstring>

#if defined(VORNA_SSE2_PATHS)
#include <emmintrin.h>
#endif

namespace {

using UpperHalf = std::array<char16_t, 128>;  // the characters of bytes 0x80-0xFF

// The position is the byte minus 0x80, so the order must not change: byte 0xC0 is entry 64,
// U+0410. Entries must also differ from one another, or the encoder would keep just the later
// byte.
constexpr UpperHalf Cp1251 = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F,
    // 0x90 (0x98 is unassigned and keeps its C1 control character)
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C,
    0x045B, 0x045F,
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD,
    0x00AE, 0x0407,
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405,
    0x0455, 0x0457,
    // 0xC0-0xFF: А-я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B,
    0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439,
    0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

constexpr UpperHalf Cp866 = {
    // 0x80-0xAF: А-п
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B,
    0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439,
    0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0-0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C,
    0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0-0xEF: р-я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F,
    // 0xF0-0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4,
    0x25A0, 0x00A0};

// The characters of all 256 bytes, ASCII first.
constexpr std::array<char16_t, 256> AllBytes(const UpperHalf& upper) {
    std::array<char16_t, 256> chars{};
    for (int b = 0; b < 128; ++b) {
        chars[size_t(b)] = char16_t(b);
        chars[size_t(128 + b)] = upper[size_t(b)];
    }
    return chars;
}

// Computed at compile time; with the ASCII half included, the bulk conversion needs no test for it
// on each byte.
constexpr std::array<char16_t, 256> Cp1251Chars = AllBytes(Cp1251);

// The reverse of a table: byte of each character, 0 where the code page lacks it.
class Encoder {
public:
    // One entry per possible UTF-16 unit, so a lookup needs no range check. Zero can stand for
    // "absent" because the stored bytes run from 0x80 to 0xFF.
    explicit Encoder(const UpperHalf& table) : m_bytes(0x10000, 0) {
        for (int i = 0; i < 128; ++i) m_bytes[table[i]] = char(0x80 + i);
    }
    char Byte(QChar c) const {
        // ASCII has to be answered before the lookup: its entries in m_bytes are 0 and would come
        // out as '?'. A surrogate pair gives two '?', one for each half.
        if (c.unicode() < 0x80) return char(c.unicode());
        const char b = m_bytes[c.unicode()];
        return b ? b : '?';
    }

private:
    QByteArray m_bytes;
};

const Encoder& Encoder1251() {
    // Built on first use and kept, since filling the 64 KB table for each call would cost far more
    // than the conversion of a short text.
    static const Encoder e(Cp1251);
    return e;
}

const Encoder& Encoder866() {
    static const Encoder e(Cp866);
    return e;
}

QChar Decode(const UpperHalf& table, unsigned char byte) {
    return byte < 0x80 ? QChar(byte) : QChar(table[byte - 0x80]);
}

QByteArray EncodeText(const Encoder& encoder, const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) out[i] = encoder.Byte(text[i]);
    return out;
}

QString DecodeBytes(const UpperHalf& table, const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = Decode(table, static_cast<unsigned char>(bytes[i]));
    return out;
}

}  // namespace

QByteArray StrToCp1251(const QString& text) { return EncodeText(Encoder1251(), text); }
QString Cp1251ToStr(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    Cp1251ToUtf16(bytes.constData(), bytes.size(), reinterpret_cast<char16_t*>(text.data()));
    return text;
}
QByteArray StrToCp866(const QString& text) { return EncodeText(Encoder866(), text); }
QString Cp866ToStr(const QByteArray& bytes) { return DecodeBytes(Cp866, bytes); }

// The caller provides room for size units in out; no terminating zero is written.
void Cp1251ToUtf16(const char* bytes, qsizetype size, char16_t* out) {
    // Short input needs its own loop, because the closing step below starts at size - 8, which
    // would be negative here.
    if (size < 8) {
        for (qsizetype i = 0; i < size; ++i)
            out[i] = Cp1251Chars[static_cast<unsigned char>(bytes[i])];
        return;
    }
    // Eight bytes at a time, the last eight once more where the size is no multiple of eight;
    // eight ASCII bytes (names, numbers, file names) are their own characters.
    const auto eight = [&](qsizetype at) {
        quint64 word;
        // Copied rather than read through a cast pointer, since bytes + at need not be aligned for
        // a 64-bit read.
        std::memcpy(&word, bytes + at, 8);
        // The top bit of each byte. Shifting word left by one puts bit 6 of a byte in the place of
        // its bit 7, so the SSE2 test keeps a bit just for bytes with bit 7 set and bit 6 clear:
        // 0xA8 leaves 0x80, while 0xC0 and 0x41 leave 0.
        constexpr quint64 HighBits = 0x8080808080808080ull;
#if defined(VORNA_SSE2_PATHS)
        // Without a byte of 0x80-0xBF the eight are ASCII and the letters А-я, 0xC0-0xFF for
        // U+0410-U+044F in order (most of a catalog's texts): widened side by side.
        if ((word & ~(word << 1) & HighBits) == 0) {
            // Interleaving with zero bytes turns the eight bytes into eight 16-bit values.
            const __m128i wide = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at)), _mm_setzero_si128());
            const __m128i letters = _mm_cmpgt_epi16(wide, _mm_set1_epi16(0x7F));
            // The comparison gives all ones for a letter and zero for ASCII, so the shift of 0x350
            // reaches the letters alone: 0xC0 becomes 0x0410 and 0xFF becomes 0x044F.
            const __m128i shift = _mm_and_si128(letters, _mm_set1_epi16(0x0410 - 0xC0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_add_epi16(wide, shift));
            return;
        }
#endif
        // A single byte above 0x7F sends all eight through the table, which is correct for the
        // ASCII ones among them too.
        if (word & HighBits) {
            for (int k = 0; k < 8; ++k)
                out[at + k] = Cp1251Chars[static_cast<unsigned char>(bytes[at + k])];
        } else {
            for (int k = 0; k < 8; ++k)
                out[at + k] = char16_t(static_cast<unsigned char>(bytes[at + k]));
        }
    };
    for (qsizetype at = 0; at + 8 <= size; at += 8)
        eight(at);
    // With 13 bytes the loop converts 0-7 and this call 5-12; units 5-7 are written twice with the
    // same values.
    if (size % 8 != 0) eight(size - 8);
}

char CharToCp1251(QChar c) { return Encoder1251().Byte(c); }
QChar Cp1251ToChar(unsigned char byte) { return Decode(Cp1251, byte); }
char CharToCp866(QChar c) { return Encoder866().Byte(c); }
QChar Cp866ToChar(unsigned char byte) { return Decode(Cp866, byte); }
