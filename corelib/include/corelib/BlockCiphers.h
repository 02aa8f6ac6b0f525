#pragma once
// A small family of 64-bit block ciphers with one interface: DES and Blowfish, on single blocks,
// on whole streams and on byte strings. No chaining: every block is enciphered on its own.
//
// Streams: the ciphertext of n plain bytes is n rounded up to the next multiple of the block size,
// plus a whole block when n already is a multiple; the last byte of the last block holds the
// padding count P (1..block size). Strings: the same layout with P copies of P as padding.
// A wrong key is not detected: it yields noise and, usually, a padding count out of range, which
// raises "Ciphertext padding count %d is out of range." rather than cutting the text at random.
//
// Objects are immutable after construction; one object may serve any number of threads.

#include <variant/TObject.h>

#include <QByteArray>
#include <array>
#include <cstdint>

class QIODevice;

class TBlockCipher : public TObject {
public:
    virtual int BlockSize() const = 0;
    virtual int MinKeyLength() const = 0;
    virtual int MaxKeyLength() const { return MinKeyLength(); }

    // (PlainLength div BlockSize + 1) * BlockSize.
    qint64 CiphertextLength(qint64 PlainLength) const;
    // Enciphers Source from its current position to its end and writes the result to Dest.
    void EncryptStream(QIODevice& Source, QIODevice& Dest) const;
    // Deciphers Source from its current position to its end (a positive multiple of the block
    // size) and writes the plain bytes to Dest.
    void DecryptStream(QIODevice& Source, QIODevice& Dest) const;
    // In place, on BlockSize bytes of memory.
    virtual void EncryptBlock(void* Block) const = 0;
    virtual void DecryptBlock(void* Block) const = 0;

protected:
    // Raises "Key must be at least %d bytes long." when keyLength is below minKeyLength.
    static void CheckKeyLength(int keyLength, int minKeyLength);
};

class T64BitBlockCipher : public TBlockCipher {
public:
    int BlockSize() const override { return 8; }

    // One block as a 64-bit value: bytes 0-3 are the low 32 bits, bytes 4-7 the high ones.
    std::uint64_t EncryptedBlock(std::uint64_t Value) const;
    std::uint64_t DecryptedBlock(std::uint64_t Value) const;
    // (length div 8 + 1) * 8 bytes: the whole blocks of Text, then the rest padded with P bytes
    // of value P (P = 8 - length mod 8, 1..8).
    QByteArray EncryptedString(const QByteArray& Text) const;
    // The inverse; raises "Ciphertext is not a multiple of %d bytes." for an empty text or a
    // length that is not a multiple of 8.
    QByteArray DecryptedString(const QByteArray& Text) const;
};

// DES with the key and every block read as one little-endian 64-bit number whose most
// significant bit is bit 1 of the standard; equivalently: reverse the 8 bytes, apply standard
// DES, reverse the 8 bytes of the result. Only the first 8 key bytes count (a 16-byte GUID key
// enciphers as its first 8 bytes); the lowest bit of each is parity and ignored.
class TDESCipher : public T64BitBlockCipher {
public:
    TDESCipher(const void* Key, int KeyLength);
    explicit TDESCipher(const QByteArray& Key) : TDESCipher(Key.constData(), int(Key.size())) {}

    int MinKeyLength() const override { return 8; }
    void EncryptBlock(void* Block) const override;
    void DecryptBlock(void* Block) const override;

private:
    // Sixteen round keys, each of eight 6-bit groups.
    std::array<std::array<std::uint8_t, 8>, 16> m_roundKeys{};
};

// Blowfish, 16 rounds, initial tables from the hexadecimal digits of pi. The key enters the
// P-array four bytes at a time, most significant first, cycling over the whole key (a key longer
// than MaxKeyLength is used as it is); the left half of a block is bytes 0-3 read as a
// little-endian word, the right half bytes 4-7.
class TBlowfishCipher : public T64BitBlockCipher {
public:
    TBlowfishCipher(const void* Key, int KeyLength);
    explicit TBlowfishCipher(const QByteArray& Key) : TBlowfishCipher(Key.constData(), int(Key.size())) {}

    int MinKeyLength() const override { return 8; }
    int MaxKeyLength() const override { return 56; }
    void EncryptBlock(void* Block) const override;
    void DecryptBlock(void* Block) const override;

private:
    void Encipher(std::uint32_t& left, std::uint32_t& right) const;
    void Decipher(std::uint32_t& left, std::uint32_t& right) const;
    std::uint32_t F(std::uint32_t x) const;

    std::array<std::uint32_t, 18> m_p{};
    std::array<std::array<std::uint32_t, 256>, 4> m_s{};
};
