/*
 * Checks the checksum and scrambling routines against known values, against each other and against
 * their own inverses. Random bytes from a seeded helper feed the buffer forms, and the results are
 * compared with the byte-by-byte forms. The scrambling tests follow the running key, which goes
 * into a call, comes back changed and can be passed to the next one.
 */
#include "support/RandomBytes.h"

#include "corelib/CodePages.h"
#include "corelib/Crc.h"
#include "corelib/LZH.h"
#include "corelib/SimpleCrypt.h"

#include <gtest/gtest.h>

namespace {
const auto* U8(const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); }
} // namespace

TEST(Crc32, TableAndCheckValue) {
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
    // The caller supplies both the all-ones start and the final inversion; the routine only
    // carries the running value. 0xCBF43926 is the well-known CRC-32 check value of "123456789".
    EXPECT_EQ(UpdateCrc32Buf(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(UpdateCrc32Buf(0x12345678u, "x", 0), 0x12345678u);
}

TEST(Crc32, BufferRoutineEqualsTheByteRoutine) {
    for (const qsizetype size : {1, 7, 64, 1000}) {
        const QByteArray data = RandomBytes(size, quint32(size));
        for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
            std::uint32_t crc = start;
            for (char c : data) crc = UpdateCrc32(crc, static_cast<std::uint8_t>(c));
            EXPECT_EQ(UpdateCrc32Buf(start, data.constData(), std::uint32_t(size)), crc);
        }
    }
}

TEST(Crc32, LzhCrcCoversDataUpToLastIndex) {
    const QByteArray data = RandomBytes(10, 1);
    // The second argument is the index of the last byte, not a count: -1 means no data and gives
    // 0, and 9 covers ten bytes. The running value starts at 0 and is not inverted.
    EXPECT_EQ(CRC(U8(data), -1), 0u);
    EXPECT_EQ(CRC(U8(data), 0), UpdateCrc32(0, U8(data)[0]));
    EXPECT_EQ(CRC(U8(data), 9), UpdateCrc32Buf(0, data.constData(), 10));
}

TEST(SimpleCrypt, ScramblesAndRestores) {
    EXPECT_EQ(EncryptString(0x12345678u, QByteArray()), QByteArray());
    // With key 0x12345678 the first mask is 0x56.
    EXPECT_EQ(EncryptString(0x12345678u, QByteArray("A")), QByteArray(1, char(0x41 ^ 0x56)));
    // With key 0 the first byte is left as it is.
    EXPECT_EQ(EncryptString(0, QByteArray("Z"))[0], 'Z');

    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    for (const std::uint32_t key : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
        const QByteArray copy = all;
        const QByteArray scrambled = EncryptString(key, copy);
        EXPECT_EQ(copy, all);
        EXPECT_EQ(scrambled.size(), all.size());
        // Even key 0 has to change this text somewhere, although it leaves the first byte alone.
        EXPECT_NE(scrambled, all);
        EXPECT_EQ(DecryptString(key, scrambled), all);
    }
}

TEST(SimpleCrypt, TextsGoThroughCodePage1251) {
    const QString name = QStringLiteral("Пользователь №1 — admin");
    const QString scrambled = EncryptString(0x5A17C0DEu, name);
    EXPECT_EQ(scrambled.size(), name.size());
    // A text is scrambled as its code page 1251 bytes, one per character, which is why the length
    // stays the same.
    EXPECT_EQ(StrToCp1251(scrambled), EncryptString(0x5A17C0DEu, StrToCp1251(name)));
    EXPECT_EQ(DecryptString(0x5A17C0DEu, scrambled), name);
    EXPECT_EQ(EncryptString(1u, QString()), QString());
}

TEST(SimpleCrypt, PiecesChainThroughTheReturnedKey) {
    const QByteArray text = RandomBytes(100, 9);
    QByteArray whole = text, pieces = text;
    const std::uint32_t end = EncryptBuffer(0xCAFEu, whole.data(), 100);
    const std::uint32_t middle = EncryptBuffer(0xCAFEu, pieces.data(), 37);
    // 37 + 63 = 100: the key returned for the first piece must be the start key of the second, or
    // the pieces would differ from the whole.
    EXPECT_EQ(EncryptBuffer(middle, pieces.data() + 37, 63), end);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(EncryptBuffer(0xCAFEu, pieces.data(), 0), 0xCAFEu);

    const std::uint32_t back = DecryptBuffer(0xCAFEu, whole.data(), 100);
    EXPECT_EQ(back, end);
    EXPECT_EQ(whole, text);
}

TEST(SimpleCrypt, ExVariantsDelegateTheKeyStep) {
    const QByteArray text = RandomBytes(64, 2);
    // Passing this step must reproduce the plain functions, so it pins down their own key step.
    const TScrambleKeyUpdate crcStep = [](std::uint32_t x) { return UpdateCrc32(x, 0); };
    QByteArray plain = text, ex = text;
    EXPECT_EQ(EncryptBufferEx(77u, ex.data(), 64, crcStep), EncryptBuffer(77u, plain.data(), 64));
    EXPECT_EQ(ex, plain);

    const TScrambleKeyUpdate other = [](std::uint32_t x) { return x * 2654435761u + 12345u; };
    QByteArray scrambled = text;
    const std::uint32_t end = EncryptBufferEx(5u, scrambled.data(), 64, other);
    EXPECT_NE(scrambled, ex);
    EXPECT_EQ(DecryptBufferEx(5u, scrambled.data(), 64, other), end);
    EXPECT_EQ(scrambled, text);
}
