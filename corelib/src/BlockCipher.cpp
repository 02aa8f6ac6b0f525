/*
 * Applies a block cipher to whole streams and to strings, leaving the work on a single block to
 * the EncryptBlock and DecryptBlock of the concrete cipher. Blocks are handled one by one and in
 * place, without any chaining between them. Encryption adds 1 to blockSize bytes of padding, so
 * even an empty text yields one block, and decryption reads the last byte of the last block to
 * learn how much to cut. The string functions use the same layout with a fixed block of 8 bytes.
 */
#include "corelib/BlockCiphers.h"

#include "StreamIO.h"

#include <variant/Exceptions.h>

#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

// Blocks are enciphered 512 at a time.
constexpr int BufferBlocks = 512;

[[noreturn]] void RaiseBadLength(int blockSize) {
    throw Exception(QStringLiteral("Ciphertext length is not a multiple of %1.").arg(blockSize));
}

// The padding count is the last byte of the last block; only a wrong key or a damaged text puts
// it outside 1..blockSize, and such a count must not cut the output at a random place.
int CheckedPadCount(std::uint8_t count, int blockSize) {
    if (count < 1 || count > blockSize)
        throw Exception(QStringLiteral("Ciphertext padding count %1 is out of range.").arg(count));
    return count;
}

} // namespace

void TBlockCipher::CheckKeyLength(int keyLength, int minKeyLength) {
    if (keyLength < minKeyLength)
        throw Exception(QStringLiteral("Key must be at least %1 bytes long.").arg(minKeyLength));
}

// Padding takes at least one byte, so a length that already fills its blocks gains a whole extra
// one: with blocks of 8, 13 gives 16 and 16 gives 24.
qint64 TBlockCipher::CiphertextLength(qint64 PlainLength) const {
    const int b = BlockSize();
    return (PlainLength / b + 1) * b;
}

void TBlockCipher::EncryptStream(QIODevice& Source, QIODevice& Dest) const {
    const int b = BlockSize();
    const qint64 bufferSize = qint64(b) * BufferBlocks;
    std::vector<char> buffer(bufferSize + b);
    for (;;) {
        const qint64 n = streamio::ReadFull(Source, buffer.data(), bufferSize);
        const qint64 whole = n / b * b;
        for (qint64 at = 0; at < whole; at += b) EncryptBlock(buffer.data() + at);
        // A full buffer leaves the padding still to be written. If the source ends exactly here,
        // the next read returns 0 and the final block consists of padding alone.
        if (n == bufferSize) {
            streamio::WriteAll(Dest, buffer.data(), n);
            continue;
        }
        // The final block: the remaining bytes, zero filler, and the padding count last.
        char* last = buffer.data() + whole;
        const qint64 rest = n - whole;
        // The buffer is reused, so the filler also wipes what an earlier round left there, and the
        // count must be stored after it. With b = 8 and n = 13, whole is 8, rest is 5, and the
        // last three bytes become 0, 0, 3.
        std::memset(last + rest, 0, b - rest);
        last[b - 1] = static_cast<char>(b - rest);
        EncryptBlock(last);
        streamio::WriteAll(Dest, buffer.data(), whole + b);
        return;
    }
}

void TBlockCipher::DecryptStream(QIODevice& Source, QIODevice& Dest) const {
    const int b = BlockSize();
    // A source that knows its size is refused before anything reaches Dest. A sequential one is
    // checked buffer by buffer, so an error there can come after some output was written.
    if (!Source.isSequential()) {
        const qint64 left = Source.size() - Source.pos();
        if (left <= 0 || left % b != 0) RaiseBadLength(b);
    }
    const qint64 bufferSize = qint64(b) * BufferBlocks;
    std::vector<char> current(bufferSize), next(bufferSize);
    qint64 n = streamio::ReadFull(Source, current.data(), bufferSize);
    for (;;) {
        if (n == 0 || n % b != 0) RaiseBadLength(b);
        for (qint64 at = 0; at < n; at += b) DecryptBlock(current.data() + at);
        // A full buffer may still be the last one: hold it back until the next read says so.
        const qint64 following = n == bufferSize ? streamio::ReadFull(Source, next.data(), bufferSize) : 0;
        if (following == 0) {
            const int pad = CheckedPadCount(static_cast<std::uint8_t>(current[n - 1]), b);
            streamio::WriteAll(Dest, current.data(), n - pad);
            return;
        }
        streamio::WriteAll(Dest, current.data(), n);
        current.swap(next);
        n = following;
    }
}

std::uint64_t T64BitBlockCipher::EncryptedBlock(std::uint64_t Value) const {
    unsigned char block[8];
    // The byte order is fixed, so a number gives the same result on hosts of either endianness.
    qToLittleEndian(Value, block);
    EncryptBlock(block);
    return qFromLittleEndian<std::uint64_t>(block);
}

std::uint64_t T64BitBlockCipher::DecryptedBlock(std::uint64_t Value) const {
    unsigned char block[8];
    qToLittleEndian(Value, block);
    DecryptBlock(block);
    return qFromLittleEndian<std::uint64_t>(block);
}

QByteArray T64BitBlockCipher::EncryptedString(const QByteArray& Text) const {
    const qsizetype whole = Text.size() / 8 * 8;
    const int pad = int(8 - (Text.size() - whole));
    QByteArray result = Text;
    // Here the filler repeats the count, unlike the zeros of EncryptStream; decryption looks at
    // the last byte alone, so it accepts both.
    result.append(pad, static_cast<char>(pad));
    for (qsizetype at = 0; at < result.size(); at += 8) EncryptBlock(result.data() + at);
    return result;
}

QByteArray T64BitBlockCipher::DecryptedString(const QByteArray& Text) const {
    if (Text.isEmpty() || Text.size() % 8 != 0)
        throw Exception(QStringLiteral("Ciphertext is not a multiple of %1 bytes.").arg(8));
    QByteArray result = Text;
    // The last block goes first, so a bad padding count is reported before the rest is deciphered.
    // The loop below must stop short of it, since deciphering it twice would garble it.
    char* last = result.data() + result.size() - 8;
    DecryptBlock(last);
    const int pad = CheckedPadCount(static_cast<std::uint8_t>(last[7]), 8);
    for (char* at = result.data(); at < last; at += 8) DecryptBlock(at);
    result.truncate(result.size() - pad);
    return result;
}
