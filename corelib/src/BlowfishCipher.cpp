/*
 * Implements the Blowfish cipher on blocks of eight bytes. The constructor mixes the key into the
 * tables m_p and m_s, which both directions then only read. EncryptBlock and DecryptBlock load the
 * two halves of a block as little-endian words, pass them through Encipher or Decipher and store
 * them back in place.
 */
#include "corelib/BlockCiphers.h"

#include "BlowfishTables.h"

#include <QtEndian>

namespace {
constexpr int Rounds = 16;
}

TBlowfishCipher::TBlowfishCipher(const void* Key, int KeyLength) {
    CheckKeyLength(KeyLength, MinKeyLength());
    const auto* key = static_cast<const std::uint8_t*>(Key);
    for (int box = 0; box < 4; ++box)
        for (int i = 0; i < 256; ++i) m_s[box][i] = blowfish::InitialS[box][i];
    int at = 0;
    // The 18 words take 72 key bytes, and a shorter key starts over when it runs out; bytes past
    // the 72nd have no effect. Key bytes are packed high byte first, unlike the block halves.
    for (int i = 0; i < Rounds + 2; ++i) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | key[at];
            at = (at + 1) % KeyLength;
        }
        m_p[i] = blowfish::InitialP[i] ^ word;
    }
    // The order matters: each call already uses the entries replaced before it, and the pair
    // carries on from m_p into the boxes.
    std::uint32_t left = 0, right = 0;
    for (int i = 0; i < Rounds + 2; i += 2) {
        Encipher(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s)
        for (int i = 0; i < 256; i += 2) {
            Encipher(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
}

std::uint32_t TBlowfishCipher::F(std::uint32_t x) const {
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

void TBlowfishCipher::Encipher(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left, r = right;
    // Two rounds per pass let the halves trade roles without a swap; the crossed assignments at
    // the end account for it.
    for (int i = 0; i < Rounds; i += 2) {
        l ^= m_p[i];
        r ^= F(l);
        r ^= m_p[i + 1];
        l ^= F(r);
    }
    left = r ^ m_p[Rounds + 1];
    right = l ^ m_p[Rounds];
}

void TBlowfishCipher::Decipher(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left, r = right;
    // The same steps with m_p taken backwards, 17 down to 2 and then 0 and 1, which undoes
    // Encipher.
    for (int i = Rounds + 1; i > 1; i -= 2) {
        l ^= m_p[i];
        r ^= F(l);
        r ^= m_p[i - 1];
        l ^= F(r);
    }
    left = r ^ m_p[0];
    right = l ^ m_p[1];
}

void TBlowfishCipher::EncryptBlock(void* Block) const {
    auto* bytes = static_cast<std::uint8_t*>(Block);
    std::uint32_t left = qFromLittleEndian<std::uint32_t>(bytes);
    std::uint32_t right = qFromLittleEndian<std::uint32_t>(bytes + 4);
    Encipher(left, right);
    qToLittleEndian(left, bytes);
    qToLittleEndian(right, bytes + 4);
}

void TBlowfishCipher::DecryptBlock(void* Block) const {
    auto* bytes = static_cast<std::uint8_t*>(Block);
    std::uint32_t left = qFromLittleEndian<std::uint32_t>(bytes);
    std::uint32_t right = qFromLittleEndian<std::uint32_t>(bytes + 4);
    Decipher(left, right);
    qToLittleEndian(left, bytes);
    qToLittleEndian(right, bytes + 4);
}
