// The derivation runs the digest's one-block step itself (SHA256_Transform), which OpenSSL 3
// keeps only in its 1.1.1 interface; this unit asks for that interface before any OpenSSL header.
#define OPENSSL_API_COMPAT 10101

#include "srvcore/PasswordHash.h"

#include <QByteArray>
#include <QStringList>
#include <QtEndian>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

constexpr int SaltSize = 16;
constexpr int HashSize = 32;
constexpr int MinIterations = 1000;
constexpr int MaxIterations = 10000000; // a stored count above this is not ours
std::atomic<int> rounds{PasswordHashIterations};

QByteArray RandomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

// The digest's state words as its big-endian output bytes.
void StateBytes(const SHA256_CTX& state, unsigned char* out) {
    for (int i = 0; i < 8; ++i)
        qToBigEndian<quint32>(state.h[i], out + 4 * i);
}

// PBKDF2-HMAC-SHA256 of one output block. The HMAC key pads are hashed once; every later
// iteration is then two runs of the one-block step on copies of their states, over a block whose
// padding never changes. PKCS5_PBKDF2_HMAC gives the same bytes, but it copies and frees digest
// contexts four times per iteration and took about twice as long (a login waits for it).
QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations) {
    static_assert(HashSize == SHA256_DIGEST_LENGTH);
    constexpr int BlockSize = SHA256_CBLOCK;
    constexpr unsigned char InnerPad = 0x36, OuterPad = 0x5c;
    const auto* bytes = reinterpret_cast<const unsigned char*>(password.constData());

    unsigned char key[BlockSize] = {};
    if (password.size() > BlockSize)
        SHA256(bytes, size_t(password.size()), key);
    else
        std::memcpy(key, bytes, size_t(password.size()));
    unsigned char pad[BlockSize];
    SHA256_CTX inner, outer, step;
    for (int i = 0; i < BlockSize; ++i)
        pad[i] = key[i] ^ InnerPad;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, BlockSize);
    for (int i = 0; i < BlockSize; ++i)
        pad[i] = key[i] ^ OuterPad;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, BlockSize);

    // U1 = HMAC(salt followed by the block number 1, big-endian).
    const unsigned char firstBlock[4] = {0, 0, 0, 1};
    unsigned char u[HashSize];
    step = inner;
    SHA256_Update(&step, salt.constData(), size_t(salt.size()));
    SHA256_Update(&step, firstBlock, sizeof firstBlock);
    SHA256_Final(u, &step);
    step = outer;
    SHA256_Update(&step, u, HashSize);
    SHA256_Final(u, &step);

    unsigned char sum[HashSize];
    std::memcpy(sum, u, HashSize);
    // U(i) = HMAC(U(i-1)): a 32-byte message after the 64-byte pad block, padded to one block by
    // 0x80, zeros and its bit length.
    unsigned char block[BlockSize] = {};
    std::memcpy(block, u, HashSize);
    block[HashSize] = 0x80;
    qToBigEndian<quint64>(quint64(BlockSize + HashSize) * 8, block + BlockSize - 8);
    for (int i = 1; i < iterations; ++i) {
        step = inner;
        SHA256_Transform(&step, block);
        StateBytes(step, block);
        step = outer;
        SHA256_Transform(&step, block);
        StateBytes(step, block);
        for (int j = 0; j < HashSize; ++j)
            sum[j] ^= block[j];
    }
    const QByteArray out(reinterpret_cast<const char*>(sum), HashSize);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(sum, sizeof sum);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&step, sizeof step);
    return out;
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

int PasswordHashRounds() {
    return rounds.load();
}

void SetPasswordHashRounds(int iterations) {
    rounds.store(qBound(MinIterations, iterations, MaxIterations));
}

QString HashPassword(const QString& password) {
    return HashPassword(password, PasswordHashRounds());
}

QString HashPassword(const QString& password, int iterations) {
    const QByteArray salt = RandomBytes(SaltSize);
    const QByteArray hash = Derive(password.toUtf8(), salt, iterations);
    return QLatin1String(PasswordHashPrefix) + QString::number(iterations) + u'$' +
           QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(hash.toBase64());
}

bool IsPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1String(PasswordHashPrefix));
}

bool VerifyPassword(const QString& password, const QString& stored) {
    if (!IsPasswordHash(stored)) return false;
    const QStringList parts = stored.mid(int(qstrlen(PasswordHashPrefix))).split(u'$');
    if (parts.size() != 3) return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations) return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != HashSize) return false;
    return SameBytes(Derive(password.toUtf8(), salt.decoded, iterations), hash.decoded);
}

QString DecoyPasswordHash() {
    static std::mutex lock; // guards decoys
    static std::map<int, QString> decoys;
    const int iterations = PasswordHashRounds();
    std::lock_guard guard(lock);
    QString& decoy = decoys[iterations];
    if (decoy.isEmpty())
        decoy = HashPassword(QString::fromLatin1(RandomBytes(SaltSize).toBase64()), iterations);
    return decoy;
}

bool SameSecret(const QString& a, const QString& b) {
    return SameBytes(a.toUtf8(), b.toUtf8());
}

QString GeneratePassword(int length) {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr int size = int(sizeof(alphabet)) - 1;
    QString result;
    while (result.size() < length) {
        // Bytes at or above the largest multiple of the alphabet's size are dropped, so that
        // every letter is equally likely.
        for (const char c : RandomBytes(length)) {
            const int v = static_cast<unsigned char>(c);
            if (v < 256 - 256 % size && result.size() < length) result += QLatin1Char(alphabet[v % size]);
        }
    }
    return result;
}
