/*
 * Checks that byte arrays survive QzEncryptVarData followed by QzDecryptVarData with the same key
 * and switches, and pins the bytes in between. Sending enciphers first and compresses second;
 * receiving undoes the two in reverse, which lets a test switch off one step and look at the other
 * alone. The helpers build and read zlib streams directly, so the packet layout is compared with
 * something other than the functions under test. Payloads come from seeded generators and are the
 * same on each run.
 */
#include "corelib/QzCiphers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QRandomGenerator>
#include <QtEndian>
#include <thread>
#include <vector>

namespace {

constexpr TGUID KeyA = TGUID::Parse("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
// Differs from KeyA in the last digit only, so even the smallest change of key must alter the
// result.
constexpr TGUID KeyB = TGUID::Parse("{3F2504E0-4F89-11D3-9A0C-0305E82C3302}");

// Stretches of 32 random bytes alternate with 32 times 'r'. Sizes up to 32 are therefore wholly
// random and have no run to compress.
QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    // Half random, half runs, so that compression has something to do.
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 64 < 32 ? rng.bounded(256) : 'r');
    return bytes;
}

QByteArray Inflate(const QByteArray& zlibStream, qsizetype expected) {
    // The spare byte reveals a stream that unpacks to more than expected, which would otherwise
    // just fill the buffer. It also gives zlib a non-empty buffer when zero bytes are expected.
    QByteArray out(expected + 1, '\0');
    // Goes in as the capacity and comes back as the number of bytes written.
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(zlibStream.constData()), uLong(zlibStream.size())),
              Z_OK);
    out.truncate(qsizetype(size));
    return out;
}

// Builds a packet by hand: a signed 32-bit length, lowest byte first, then the rest. 1000 becomes
// E8 03 00 00, and -1 becomes four FF bytes.
QByteArray WithLength(qint32 length, const QByteArray& rest) {
    QByteArray prefix(4, '\0');
    qToLittleEndian(length, prefix.data());
    return prefix + rest;
}

QByteArray Deflate(const QByteArray& data) {
    // The worst case for this input size; compress then sets it to the real length, to which the
    // buffer is cut.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.truncate(qsizetype(size));
    return out;
}

} // namespace

TEST(QzCiphers, NullEmptyAndSwitchesOffPassThrough) {
    // Null and empty variants come back as they are whatever the switches say, even with values
    // such as 7.
    for (std::uint8_t cipher : {0, 1, 7})
        for (std::uint8_t compression : {0, 1, 2, 3}) {
            EXPECT_TRUE(QzEncryptVarData(Variant::Null(), KeyA, cipher, compression).IsNull());
            EXPECT_TRUE(QzDecryptVarData(Variant::Null(), KeyA, cipher, compression).IsNull());
            EXPECT_TRUE(QzEncryptVarData(Variant(), KeyA, cipher, compression).IsEmpty());
            EXPECT_TRUE(QzDecryptVarData(Variant(), KeyA, cipher, compression).IsEmpty());
        }
    for (const Variant& v : {Variant(42), Variant(QStringLiteral("текст")), Variant::FromBytes("abc")}) {
        EXPECT_TRUE(QzEncryptVarData(v, KeyA, 0, 0).Identical(v));
        EXPECT_TRUE(QzDecryptVarData(v, KeyA, 0, 0).Identical(v));
    }
    // Once either switch is on, the value must be a byte array; other types raise instead of being
    // converted.
    EXPECT_THROW(QzEncryptVarData(Variant(42), KeyA, 1, 0), EVariantError);
    EXPECT_THROW(QzDecryptVarData(Variant(QStringLiteral("x")), KeyA, 0, 1), EVariantError);
}

TEST(QzCiphers, RoundTripsWithEverySwitchCombination) {
    // The sizes include an empty array, which must come back as an array and not as Null, a single
    // 8-byte cipher block, and both sides of 4096.
    for (const qsizetype size : {0, 1, 8, 4095, 4096, 100000}) {
        const QByteArray payload = RandomBytes(size, quint32(size) + 1);
        const Variant data = Variant::FromBytes(payload);
        for (std::uint8_t cipher : {0, 1})
            for (std::uint8_t compression : {0, 1, 2, 3, 9}) {
                const Variant sent = QzEncryptVarData(data, KeyA, cipher, compression);
                ASSERT_TRUE(sent.IsByteArray());
                EXPECT_EQ(sent.LowBound(), 0);
                const Variant received = QzDecryptVarData(sent, KeyA, cipher, compression);
                ASSERT_TRUE(received.IsByteArray());
                EXPECT_EQ(received.Bytes(), payload) << size << ' ' << int(cipher) << ' ' << int(compression);
            }
    }
}

TEST(QzCiphers, CompressedLayoutIsLengthThenZlibStream) {
    const QByteArray payload = RandomBytes(100000, 9);
    const char* expectedHeaders[] = {"7801", "789c", "78da", "78da"};  // fastest, default, best, best
    const std::uint8_t levels[] = {1, 2, 3, 200};
    for (int i = 0; i < 4; ++i) {
        // The cipher is off so that the length and the zlib header can be read directly.
        const QByteArray sent = QzEncryptVarData(Variant::FromBytes(payload), KeyA, 0, levels[i]).Bytes();
        // The prefix holds the size before compression: 100000 is stored as A0 86 01 00.
        EXPECT_EQ(qFromLittleEndian<qint32>(sent.constData()), payload.size());
        EXPECT_EQ(sent.mid(4, 2).toHex(), QByteArray(expectedHeaders[i]));
        EXPECT_EQ(Inflate(sent.mid(4), payload.size()), payload);
    }
}

// The cipher step is DES-EDE3-CFB (64-bit feedback, zero IV) keyed by the SHA-1 digest of the
// braced GUID text with four zero bytes appended; this value was computed independently.
TEST(QzCiphers, CipherStepMatchesItsPinnedConstruction) {
    const QByteArray payload("Packet protection vector");
    const QByteArray sent = QzEncryptVarData(Variant::FromBytes(payload), KeyA, 1, 0).Bytes();
    EXPECT_EQ(sent.toHex(), QByteArray("0b7091441939acefc991889396adb051de179ac12e2ddd44"));
    EXPECT_EQ(QzDecryptVarData(Variant::FromBytes(sent), KeyA, 1, 0).Bytes(), payload);

    // The cipher step does not notice a wrong key: it raises nothing and returns other bytes of
    // the same length.
    const QByteArray wrong = QzDecryptVarData(Variant::FromBytes(sent), KeyB, 1, 0).Bytes();
    EXPECT_EQ(wrong.size(), payload.size());
    EXPECT_NE(wrong, payload);
}

// Each thread keeps its keyed cipher between packets: every packet must still start from the
// zero initial vector, whatever length the one before had and whichever key it used.
TEST(QzCiphers, EveryPacketStartsAfreshWhateverCameBeforeAndOnAnyThread) {
    const QByteArray payload("Packet protection vector");
    const QByteArray pinned = QByteArray::fromHex("0b7091441939acefc991889396adb051de179ac12e2ddd44");
    const auto encipher = [](const QByteArray& bytes, const TGUID& key) {
        return QzEncryptVarData(Variant::FromBytes(bytes), key, 1, 0).Bytes();
    };
    const auto check = [&] {
        // Lengths 3 and 13 end inside an 8-byte block, so feedback left over from them would spoil
        // the next packet. The deciphering below uses 4, 14 and 1 bytes for the same reason.
        for (const qsizetype odd : {3, 13, 0}) {
            encipher(RandomBytes(odd, 5), KeyA);
            EXPECT_EQ(encipher(payload, KeyA), pinned) << odd;
            QzDecryptVarData(Variant::FromBytes(RandomBytes(odd + 1, 6)), KeyA, 1, 0);
            EXPECT_EQ(QzDecryptVarData(Variant::FromBytes(pinned), KeyA, 1, 0).Bytes(), payload) << odd;
            // Leaves the thread keyed with KeyB, so the next round has to switch back to KeyA.
            encipher(payload, KeyB);
        }
    };
    check();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(check);
    // The threads use payload and pinned by reference, so they must finish before this function
    // returns.
    for (std::thread& t : threads) t.join();
}

TEST(QzCiphers, EnciphersFirstThenCompresses) {
    const Variant data = Variant::FromBytes(RandomBytes(5000, 2));
    const Variant both = QzEncryptVarData(data, KeyA, 1, 2);
    const Variant cipherOnly = QzEncryptVarData(data, KeyA, 1, 0);
    // With the cipher switch off, only the compression is undone. What remains must equal the
    // enciphered bytes, which fails if the two steps are swapped.
    EXPECT_EQ(QzDecryptVarData(both, KeyA, 0, 2).Bytes(), cipherOnly.Bytes());
}

TEST(QzCiphers, CorruptCompressedPayloadsRaise) {
    const QByteArray payload = RandomBytes(1000, 4);
    // Unpacks to exactly 1000 bytes, so the announced 1001 and 999 miss by one on either side.
    const QByteArray stream = Deflate(payload);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"three bytes", QByteArray("\x05\0\0", 3)},
        {"length only", WithLength(10, QByteArray())},
        {"zero length, no stream", WithLength(0, QByteArray())},
        {"negative length", WithLength(-1, stream)},
        {"impossible length", WithLength(0x7FFFFFFF, stream)},
        {"announces more", WithLength(1001, stream)},
        {"announces less", WithLength(999, stream)},
        {"truncated stream", WithLength(1000, stream.left(stream.size() - 5))},
        {"bytes after the stream", WithLength(1000, stream + "x")},
        {"not zlib", WithLength(1000, RandomBytes(200, 1))},
    };
    for (const auto& c : cases)
        for (std::uint8_t cipher : {0, 1}) {
            // The damage is found while unpacking, which comes before deciphering on this side, so
            // the cipher switch makes no difference.
            EXPECT_THROW(QzDecryptVarData(Variant::FromBytes(c.bytes), KeyA, cipher, 2), EQzPacketError) << c.what;
        }
    // The same stream with its true length is accepted, so the failures above come from the
    // alterations.
    EXPECT_EQ(QzDecryptVarData(Variant::FromBytes(WithLength(1000, stream)), KeyA, 0, 2).Bytes(), payload);
    const struct {
        QByteArray bytes;
        const char* message;
    } messages[] = {
        {WithLength(-5, stream), "недопустимый размер -5."},
        {QByteArray("\x05\0\0", 3), "слишком короткий (3 байта)."},
        {WithLength(1001, stream), "данные не распаковываются в объявленные 1001 байт."},
        {WithLength(1002, stream), "данные не распаковываются в объявленные 1002 байта."},
    };
    for (const auto& m : messages) {
        try {
            // Level 1 reads a stream packed at the zlib default: when receiving, the switch only
            // says that the data is compressed.
            QzDecryptVarData(Variant::FromBytes(m.bytes), KeyA, 0, 1);
            // Reached when nothing was thrown; without it, a packet accepted by mistake would pass
            // unnoticed.
            ADD_FAILURE() << m.message;
        } catch (const ESystemError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Повреждённый пакет данных: ") + QString::fromUtf8(m.message));
        }
    }
}
