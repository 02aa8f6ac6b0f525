/*
 * Checks the DES and Blowfish ciphers at three levels: single blocks against known values and
 * OpenSSL, streams, and byte strings. EncryptBytes and DecryptBytes drive the stream form, while
 * MessageOf captures error texts for comparison. Both multi-block forms pad to whole 8-byte blocks
 * and share one layout, so a test can build ciphertext block by block and feed it to either.
 */
#include "support/CipherBytes.h"
#include "support/RandomBytes.h"

#include "corelib/BlockCiphers.h"

#include <variant/Exceptions.h>
#include <variant/Guid.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QBuffer>
#include <algorithm>
#include <memory>

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// Returns a marker instead of failing when f throws nothing, so the caller's comparison fails and
// shows it.
template <class F>
QString MessageOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

struct BlockVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Runs one vector through both interfaces, in place on 8 bytes and by value on a 64-bit word.
// Decrypting the block just encrypted must restore the plain bytes.
void CheckVector(const T64BitBlockCipher& c, const BlockVector& v) {
    QByteArray block = Hex(v.plain);
    c.EncryptBlock(block.data());
    EXPECT_EQ(block.toHex(), QByteArray(v.cipher)) << v.key;
    c.DecryptBlock(block.data());
    EXPECT_EQ(block.toHex(), QByteArray(v.plain)) << v.key;
    // The 64-bit form: bytes 0-3 are the low word.
    const auto value = [](const QByteArray& b) {
        std::uint64_t x = 0;
        // Going from byte 7 down leaves byte 0 lowest: the bytes efcdab8967452301 become
        // 0x0123456789abcdef.
        for (int i = 7; i >= 0; --i) x = (x << 8) | static_cast<std::uint8_t>(b[i]);
        return x;
    };
    EXPECT_EQ(c.EncryptedBlock(value(Hex(v.plain))), value(Hex(v.cipher)));
    EXPECT_EQ(c.DecryptedBlock(value(Hex(v.cipher))), value(Hex(v.plain)));
}

} // namespace

TEST(DESCipher, CheckValuesBothWays) {
    const BlockVector vectors[] = {
        {"f1dfbc9b79573413", "efcdab8967452301", "05b40a0f5413e885"},
        {"0000000000000000", "0000000000000000", "a723b1c1e94da68c"},
    };
    for (const auto& v : vectors) CheckVector(TDESCipher(Hex(v.key)), v);
}

// The little-endian DES is standard DES on reversed bytes: compare with OpenSSL's triple-DES in
// ECB mode with three equal keys, which is single DES.
TEST(DESCipher, AgreesWithStandardDesOnReversedBytes) {
    // The deleter frees the context also when an ASSERT leaves the test early.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    for (quint32 seed = 1; seed <= 200; ++seed) {
        // Plain seeds run from 1001 to 1200, apart from the key seeds 1 to 200, so key and plain
        // text never share a seed.
        const QByteArray key = RandomBytes(8, seed), plain = RandomBytes(8, seed + 1000);
        QByteArray reversedKey = key, reversedPlain = plain;
        std::reverse(reversedKey.begin(), reversedKey.end());
        std::reverse(reversedPlain.begin(), reversedPlain.end());
        // Triple DES encrypts, decrypts and encrypts; with equal keys the first two steps cancel
        // and one DES encryption is left.
        const QByteArray key3 = reversedKey + reversedKey + reversedKey;
        // Twice the block, since EncryptUpdate may write more than its input length.
        unsigned char expected[16];
        int n = 0;
        ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr,
                                     reinterpret_cast<const unsigned char*>(key3.constData()), nullptr),
                  1);
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), expected, &n,
                                    reinterpret_cast<const unsigned char*>(reversedPlain.constData()), 8),
                  1);
        ASSERT_EQ(n, 8);
        // Brings the standard result back into this cipher's byte order.
        std::reverse(expected, expected + 8);

        QByteArray block = plain;
        TDESCipher(key).EncryptBlock(block.data());
        EXPECT_EQ(block, QByteArray(reinterpret_cast<char*>(expected), 8)) << key.toHex().constData();
    }
}

// The 16 GUID bytes and their first 8 must encrypt alike, so the rest of a longer key is ignored;
// 7 bytes are refused.
TEST(DESCipher, KeyFromGuidUsesItsFirstEightBytes) {
    const QByteArray guid = TGUID::Parse("{5B0E7C42-9D13-4F8A-B261-0C7E3A94D15F}").ToBytes();
    ASSERT_EQ(guid.size(), 16);
    const QByteArray plain = RandomBytes(100, 7);
    EXPECT_EQ(EncryptBytes(TDESCipher(guid), plain), EncryptBytes(TDESCipher(guid.left(8)), plain));
    EXPECT_EQ(MessageOf([&] { TDESCipher c(guid.left(7)); }), QStringLiteral("Key must be at least 8 bytes long."));
}

TEST(DESCipher, ReportsItsSizes) {
    const TDESCipher des(QByteArray(8, 0));
    EXPECT_EQ(des.BlockSize(), 8);
    EXPECT_EQ(des.MinKeyLength(), 8);
    EXPECT_EQ(des.MaxKeyLength(), 8);
    const TBlowfishCipher blowfish(QByteArray(8, 0));
    EXPECT_EQ(blowfish.MinKeyLength(), 8);
    EXPECT_EQ(blowfish.MaxKeyLength(), 56);
}

TEST(BlowfishCipher, CheckValuesBothWays) {
    const BlockVector vectors[] = {
        {"0000000000000000", "0000000000000000", "4597f94e78dd9861"},
        {"ffffffffffffffff", "ffffffffffffffff", "d56f86518acb5eb8"},
        {"3000000000000000", "0000001001000000", "9a6f857df2633061"},
    };
    for (const auto& v : vectors) CheckVector(TBlowfishCipher(Hex(v.key)), v);
    EXPECT_EQ(MessageOf([] { TBlowfishCipher c(QByteArray(7, 'k')); }),
              QStringLiteral("Key must be at least 8 bytes long."));
}

// The 56 bytes of MaxKeyLength are no cut-off: bytes 57 to 72 still change the ciphertext.
// Blowfish mixes the key into 18 words of 32 bits, which is these 72 bytes.
TEST(BlowfishCipher, UsesAKeyLongerThanItsMaximumWhole) {
    const QByteArray key = RandomBytes(72, 3);
    const QByteArray plain = RandomBytes(64, 4);
    const QByteArray full = EncryptBytes(TBlowfishCipher(key), plain);
    EXPECT_NE(full, EncryptBytes(TBlowfishCipher(key.left(56)), plain));
    EXPECT_EQ(DecryptBytes(TBlowfishCipher(key), full), plain);
}

// Padding adds 1 to 8 bytes, so the length is (n / 8 + 1) * 8: 7 gives 8, but 8 gives 16. The
// cases around 4096 and 8192 check lengths on both sides of those multiples.
TEST(BlockCipherStream, LengthsAndRoundTrips) {
    const TDESCipher des(Hex("0123456789abcdef"));
    const TBlowfishCipher blowfish(Hex("0123456789abcdef00112233"));
    const std::pair<qsizetype, qsizetype> cases[] = {
        {0, 8}, {1, 8}, {7, 8}, {8, 16}, {4095, 4096}, {4096, 4104}, {8191, 8192}, {8192, 8200}, {100000, 100008},
    };
    for (const TBlockCipher* cipher : {static_cast<const TBlockCipher*>(&des), static_cast<const TBlockCipher*>(&blowfish)})
        for (const auto& [plainLength, cipherLength] : cases) {
            const QByteArray plain = RandomBytes(plainLength, quint32(plainLength));
            const QByteArray encrypted = EncryptBytes(*cipher, plain);
            EXPECT_EQ(encrypted.size(), cipherLength) << plainLength;
            EXPECT_EQ(cipher->CiphertextLength(plainLength), cipherLength);
            EXPECT_EQ(DecryptBytes(*cipher, encrypted), plain) << plainLength;
        }
}

TEST(BlockCipherStream, WorksFromTheCurrentPosition) {
    const TDESCipher des(Hex("0123456789abcdef"));
    const QByteArray plain = RandomBytes(5000, 11);

    QBuffer source, encrypted;
    source.setData(QByteArray("skip") + plain);
    source.open(QIODevice::ReadOnly);
    // Both streams start past a 4-byte prefix, so a cipher that rewound its source or target would
    // not bring back the plain text.
    source.seek(4);
    encrypted.open(QIODevice::WriteOnly);
    encrypted.write("head");
    des.EncryptStream(source, encrypted);
    encrypted.close();

    encrypted.open(QIODevice::ReadOnly);
    encrypted.seek(4);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    des.DecryptStream(encrypted, dest);
    EXPECT_EQ(dest.data(), plain);
}

// Ciphertext of length 0 is refused too, because even an empty plain text encrypts to one block.
TEST(BlockCipherStream, RejectsBadLengthsAndPaddingCounts) {
    const TDESCipher des(Hex("0123456789abcdef"));
    const QString badLength = QStringLiteral("Ciphertext length is not a multiple of 8.");
    EXPECT_EQ(MessageOf([&] { DecryptBytes(des, QByteArray()); }), badLength);
    EXPECT_EQ(MessageOf([&] { DecryptBytes(des, QByteArray(7, 'x')); }), badLength);
    EXPECT_EQ(MessageOf([&] { DecryptBytes(des, QByteArray(4097, 'x')); }), badLength);

    // A last block whose count byte is 0 or above 8 (what a wrong key gives) is refused rather
    // than read out of range.
    for (const int count : {0, 9, 255}) {
        // 512 whole blocks come before the last one, so the count is met only at the end of a long
        // text.
        QByteArray text(4096 + 8, 'p');
        text[text.size() - 1] = static_cast<char>(count);
        // Encrypting block by block gives valid ciphertext because blocks are not chained; this
        // leaves the count byte as chosen.
        for (qsizetype at = 0; at < text.size(); at += 8) des.EncryptBlock(text.data() + at);
        const QString expected = QStringLiteral("Ciphertext padding count %1 is out of range.").arg(count);
        EXPECT_EQ(MessageOf([&] { DecryptBytes(des, text); }), expected);
        EXPECT_EQ(MessageOf([&] { des.DecryptedString(text); }), expected);
    }
}

// Each padding byte holds the padding length: abc takes five bytes of 5, and a text of 8 bytes
// takes a whole block more, giving 16.
TEST(BlockCipherString, PadsTheWayOfPkcs5) {
    const TDESCipher des(Hex("0123456789abcdef"));
    const QByteArray encrypted = des.EncryptedString("abc");
    ASSERT_EQ(encrypted.size(), 8);
    QByteArray block = encrypted;
    des.DecryptBlock(block.data());
    EXPECT_EQ(block, QByteArray("abc\x05\x05\x05\x05\x05"));
    EXPECT_EQ(des.DecryptedString(encrypted), QByteArray("abc"));

    for (const qsizetype length : {0, 8, 9, 100}) {
        const QByteArray text = RandomBytes(length, 5);
        const QByteArray e = des.EncryptedString(text);
        EXPECT_EQ(e.size(), (length / 8 + 1) * 8);
        EXPECT_EQ(des.DecryptedString(e), text);
        EXPECT_EQ(DecryptBytes(des, e), text);  // the stream reads the same layout
    }

    // The string form words this error differently from the stream form.
    const QString bad = QStringLiteral("Ciphertext is not a multiple of 8 bytes.");
    EXPECT_EQ(MessageOf([&] { des.DecryptedString(QByteArray()); }), bad);
    EXPECT_EQ(MessageOf([&] { des.DecryptedString(QByteArray(12, 'x')); }), bad);
}
