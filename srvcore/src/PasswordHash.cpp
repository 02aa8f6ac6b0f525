#include "srvcore/PasswordHash.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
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

QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations) {
    QByteArray out(HashSize, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), HashSize,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PKCS5_PBKDF2_HMAC failed");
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
