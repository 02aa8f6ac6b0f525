// DES as the standard gives it, on blocks and keys read as little-endian 64-bit numbers (see
// BlockCiphers.h). The round function uses combined S-box and P tables; the initial and final
// permutations use one table per input byte. All tables are built once from the standard's.

#include "corelib/BlockCiphers.h"

#include <QtEndian>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u8 IP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                       62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                       57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                       61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The multiples of 8 are absent, so the lowest bit of each key byte has no effect on the cipher.
// The first 28 entries give the half C, the last 28 the half D.
constexpr u8 PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                        10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                        63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                        14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr u8 PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                        26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                        51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The rotations add up to 28, the width of each half, so both halves end the key schedule where
// they began.
constexpr u8 Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr u8 P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                      2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Each box is stored row by row, four rows of sixteen, and is indexed as row * 16 + column.
constexpr u8 S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7, 0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9, 3, 4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1, 2, 12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8, 11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4, 7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6, 15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7, 4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0, 12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Bit i of the output (1 = most significant of outBits) is bit table[i] of the input
// (1 = most significant of inBits).
u64 Permute(u64 in, int inBits, const u8* table, int outBits) {
    // Bits are taken in output order and pushed in from the right. With inBits 64 and a table
    // entry of 58, the shift is 6, which brings the 58th bit from the top down to bit 0.
    u64 out = 0;
    for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
}

// A bit permutation of a word is the OR of the permutations of its separate bytes, so eight
// look-ups can replace a loop over 64 bits. The constructor fills the arrays from the constant
// tables above.
struct Tables {
    u64 initial[8][256];  // per input byte (0 = most significant): its share of IP
    u64 final[8][256];    // likewise for IP^-1
    u32 sp[8][64];        // S-box i of a 6-bit group, already through P

    Tables() {
        u8 inverse[64];
        // IP sends input bit 58 to output bit 1, so the inverse has 1 at index 57: output bit 58
        // comes from input bit 1.
        for (int i = 0; i < 64; ++i) inverse[IP[i] - 1] = static_cast<u8>(i + 1);
        for (int byte = 0; byte < 8; ++byte)
            for (int v = 0; v < 256; ++v) {
                const u64 in = u64(v) << (56 - 8 * byte);
                initial[byte][v] = Permute(in, 64, IP, 64);
                final[byte][v] = Permute(in, 64, inverse, 64);
            }
        for (int box = 0; box < 8; ++box)
            for (int v = 0; v < 64; ++v) {
                // The outer two bits of the group choose the row and the middle four the column.
                // For v = 45 (binary 101101) the row is 3 and the column 6, so entry 54 of the box
                // is used.
                const int row = ((v >> 4) & 2) | (v & 1);
                const int column = (v >> 1) & 0xF;
                // Box 0 fills the top four bits and box 7 the lowest four, the layout P expects.
                const u32 raw = u32(S[box][row * 16 + column]) << (28 - 4 * box);
                sp[box][v] = static_cast<u32>(Permute(raw, 32, P, 32));
            }
    }
};

const Tables& DesTables() {
    // Built on the first call; the language makes that initialization happen once even when
    // threads race for it.
    static const Tables tables;
    return tables;
}

u64 ApplyByteTable(const u64 (&table)[8][256], u64 x) {
    u64 out = 0;
    for (int byte = 0; byte < 8; ++byte) out |= table[byte][(x >> (56 - 8 * byte)) & 0xFF];
    return out;
}

// Shifting a 32-bit value by 32 is undefined, so a rotation by zero is answered apart.
inline u32 Rotl(u32 x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

// Runs the 16 Feistel rounds between the initial and final permutations. Decryption is the same
// computation with the round keys taken in reverse order, so the direction is a template argument
// that changes just the key index.
template <bool Decrypt>
u64 Crypt(const std::array<std::array<u8, 8>, 16>& keys, u64 block) {
    const Tables& t = DesTables();
    const u64 x = ApplyByteTable(t.initial, block);
    u32 left = static_cast<u32>(x >> 32), right = static_cast<u32>(x);
    for (int round = 0; round < 16; ++round) {
        const auto& k = keys[Decrypt ? 15 - round : round];
        // Each rotation brings a group's six bits to the top of the word. Group 0 rotates by 31
        // and gets bits 32, 1, 2, 3, 4, 5; group 1 rotates by 3 and gets bits 4 to 9. The groups'
        // sp entries occupy different bits, so OR joins them.
        u32 f = 0;
        // Group i of the expansion is bits 4i .. 4i+5 of R (bit 0 being bit 32).
        for (int i = 0; i < 8; ++i) f |= t.sp[i][((Rotl(right, (4 * i + 31) % 32) >> 26) & 0x3F) ^ k[i]];
        const u32 next = left ^ f;
        left = right;
        right = next;
    }
    // The right half goes on top because the last round must end without the swap the loop has
    // just made; decryption depends on this to mirror encryption.
    return ApplyByteTable(t.final, (u64(right) << 32) | left);
}

} // namespace

// Derives the 16 round keys. Eight bytes are read from Key whatever KeyLength is, so the length
// check has to come first.
TDESCipher::TDESCipher(const void* Key, int KeyLength) {
    CheckKeyLength(KeyLength, MinKeyLength());
    const u64 key = qFromLittleEndian<u64>(Key);
    const u64 cd = Permute(key, 64, PC1, 56);
    u32 c = static_cast<u32>(cd >> 28) & 0xFFFFFFF, d = static_cast<u32>(cd) & 0xFFFFFFF;
    for (int round = 0; round < 16; ++round) {
        const int n = Shifts[round];
        // A rotation within 28 bits: the mask drops what the left shift pushed past the half's
        // width.
        c = ((c << n) | (c >> (28 - n))) & 0xFFFFFFF;
        d = ((d << n) | (d >> (28 - n))) & 0xFFFFFFF;
        const u64 k = Permute((u64(c) << 28) | d, 56, PC2, 48);
        // Splits the 48-bit round key into eight 6-bit values, the first from the top bits, so
        // that value i lines up with S-box i in Crypt.
        for (int i = 0; i < 8; ++i) m_roundKeys[round][i] = static_cast<u8>((k >> (42 - 6 * i)) & 0x3F);
    }
}

// Works in place on exactly eight bytes; the caller does any padding or chaining.
void TDESCipher::EncryptBlock(void* Block) const {
    qToLittleEndian(Crypt<false>(m_roundKeys, qFromLittleEndian<u64>(Block)), Block);
}

void TDESCipher::DecryptBlock(void* Block) const {
    qToLittleEndian(Crypt<true>(m_roundKeys, qFromLittleEndian<u64>(Block)), Block);
}
