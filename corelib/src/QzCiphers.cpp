#include "corelib/QzCiphers.h"
#include "corelib/Strings.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <QtEndian>
#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The cipher step, fixed so that both ends of a connection agree:
//   key text  the GUID's 38-character braced upper-case form, as ASCII bytes;
//   key       the 20-byte SHA-1 digest of the key text followed by 4 zero bytes, taken as the
//             three 8-byte keys K1, K2, K3 of triple-DES (encrypt K1, decrypt K2, encrypt K3);
//   mode      CFB with 64-bit feedback, initial vector of eight zero bytes, no padding, so the
//             ciphertext has exactly the length of the payload.
// The cipher is OpenSSL's DES-EDE3-CFB.
constexpr int TripleDesKeySize = 24;
constexpr int TripleDesIvSize = 8;

// Deflate cannot expand data by more than 1032 to 1; a larger announced length is impossible.
constexpr qint64 MaxInflateRatio = 1032;
constexpr qint64 LengthPrefixSize = 4;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

[[noreturn]] void RaiseCipherFailure() {
    throw ESystemError(QStringLiteral("Triple-DES cipher failed."));
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Null when OpenSSL cannot set the cipher up.
CipherContext KeyedContext(const unsigned char* key, bool encrypt) {
    CipherContext ctx(EVP_CIPHER_CTX_new());
    const unsigned char iv[TripleDesIvSize] = {};
    if (ctx && EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_cfb64(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        ctx.reset();
    return ctx;
}

// Deriving the key and scheduling it cost far more than enciphering a small packet, and a session
// protects every packet with the same key, so each thread keeps the keyed contexts of the last key
// it used. Nothing is shared between threads; freeing a context wipes its key schedule.
class KeyedContexts {
public:
    EVP_CIPHER_CTX* For(const TGUID& guid, bool encrypt) {
        if (!m_encrypt || guid != m_guid) Rekey(guid);
        EVP_CIPHER_CTX* ctx = encrypt ? m_encrypt.get() : m_decrypt.get();
        // Every packet starts again from the zero initial vector.
        const unsigned char iv[TripleDesIvSize] = {};
        if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, encrypt ? 1 : 0) != 1) {
            Forget();
            RaiseCipherFailure();
        }
        return ctx;
    }

private:
    void Rekey(const TGUID& guid) {
        Forget();
        const QByteArray keyText = GUIDToString(guid).toLatin1();
        unsigned char key[TripleDesKeySize] = {};
        unsigned int digestSize = 0;
        CipherContext encrypt, decrypt;
        if (EVP_Digest(keyText.constData(), size_t(keyText.size()), key, &digestSize, EVP_sha1(), nullptr) == 1) {
            encrypt = KeyedContext(key, true);
            decrypt = KeyedContext(key, false);
        }
        OPENSSL_cleanse(key, sizeof key);
        if (!encrypt || !decrypt) RaiseCipherFailure();
        m_encrypt = std::move(encrypt);
        m_decrypt = std::move(decrypt);
        m_guid = guid;
    }

    void Forget() {
        m_encrypt.reset();
        m_decrypt.reset();
    }

    TGUID m_guid{};
    CipherContext m_encrypt;
    CipherContext m_decrypt;
};

QByteArray TripleDes(const QByteArray& data, const TGUID& guid, bool encrypt) {
    thread_local KeyedContexts contexts;
    EVP_CIPHER_CTX* ctx = contexts.For(guid, encrypt);

    QByteArray out(data.size(), Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype done = 0;
    while (done < data.size()) {
        const int chunk = int(std::min<qsizetype>(data.size() - done, 1 << 30));
        int written = 0;
        if (EVP_CipherUpdate(ctx, dst + done, &written, src + done, chunk) != 1 || written != chunk)
            RaiseCipherFailure();
        done += chunk;
    }
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx, dst + done, &tail) != 1 || tail != 0) RaiseCipherFailure();
    return out;
}

int ZlibLevel(std::uint8_t compression) {
    switch (compression) {
    case 1: return Z_BEST_SPEED;
    case 2: return Z_DEFAULT_COMPRESSION;
    default: return Z_BEST_COMPRESSION;
    }
}

QByteArray Compress(const QByteArray& data, std::uint8_t compression) {
    if (data.size() > std::numeric_limits<qint32>::max())
        throw ESystemError(QStringLiteral("Packet is too large to compress."));
    uLongf packedSize = compressBound(uLong(data.size()));
    QByteArray out(LengthPrefixSize + qsizetype(packedSize), Qt::Uninitialized);
    qToLittleEndian(qint32(data.size()), out.data());
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + LengthPrefixSize), &packedSize,
                             reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
                             ZlibLevel(compression));
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) throw ESystemError(QStringLiteral("Compression failed (zlib error %1).").arg(rc));
    out.truncate(LengthPrefixSize + qsizetype(packedSize));
    return out;
}

// "3 байта", "5 байт".
QString Bytes(qint64 count) { return Decline(count, QStringLiteral("байт|байта|байт"), true); }

[[noreturn]] void RaiseCorrupt(const QString& detail) {
    throw EQzPacketError(QStringLiteral("Повреждённый пакет данных: ") + detail);
}

struct InflateEnd {
    void operator()(z_stream* zs) const { inflateEnd(zs); }
};

// The announced length is checked before anything is allocated, and the output grows only as
// data actually inflates, never beyond that length.
QByteArray Decompress(const QByteArray& data) {
    if (data.size() < LengthPrefixSize)
        RaiseCorrupt(QStringLiteral("слишком короткий (%1).").arg(Bytes(data.size())));
    const qint64 announced = qFromLittleEndian<qint32>(data.constData());
    const qint64 packedSize = data.size() - LengthPrefixSize;
    if (announced < 0 || announced > packedSize * MaxInflateRatio)
        RaiseCorrupt(QStringLiteral("недопустимый размер %1.").arg(announced));
    if (packedSize > std::numeric_limits<uInt>::max())
        RaiseCorrupt(QStringLiteral("недопустимый размер %1.").arg(announced));

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw ESystemError(QStringLiteral("Decompression failed to start."));
    std::unique_ptr<z_stream, InflateEnd> guard(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + LengthPrefixSize));
    zs.avail_in = uInt(packedSize);

    // One byte beyond the announced length tells a stream that inflates to more.
    const qint64 limit = announced + 1;
    qint64 capacity = std::min(limit, std::max<qint64>(packedSize * 4, 64 * 1024));
    QByteArray out(capacity, Qt::Uninitialized);
    const QString mismatch = QStringLiteral("данные не распаковываются в объявленные %1.").arg(Bytes(announced));
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = uInt(capacity - qint64(zs.total_out));
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK && rc != Z_BUF_ERROR) RaiseCorrupt(mismatch);
        if (zs.avail_out == 0) {
            if (capacity == limit) RaiseCorrupt(mismatch);
            capacity = std::min(limit, capacity * 2);
            out.resize(capacity);
        } else if (zs.avail_in == 0) {
            RaiseCorrupt(mismatch);
        }
    }
    if (qint64(zs.total_out) != announced || zs.avail_in != 0) RaiseCorrupt(mismatch);
    out.truncate(announced);
    return out;
}

const QByteArray& PayloadBytes(const Variant& data) {
    if (!data.IsByteArray() || data.DimCount() != 1) throw EVariantError(QStringLiteral("Variant is not an array"));
    return data.Bytes();
}

bool PassesUnchanged(const Variant& data, std::uint8_t cipher, std::uint8_t compression) {
    return data.IsEmptyOrNull() || (cipher == 0 && compression == 0);
}

} // namespace

Variant QzEncryptVarData(const Variant& Data, const TGUID& Key, std::uint8_t Cipher, std::uint8_t Compression) {
    if (PassesUnchanged(Data, Cipher, Compression)) return Data;
    QByteArray bytes = PayloadBytes(Data);
    if (Cipher != 0) bytes = TripleDes(bytes, Key, true);
    if (Compression != 0) bytes = Compress(bytes, Compression);
    return Variant::FromBytes(bytes);
}

Variant QzDecryptVarData(const Variant& Data, const TGUID& Key, std::uint8_t Cipher, std::uint8_t Compression) {
    if (PassesUnchanged(Data, Cipher, Compression)) return Data;
    QByteArray bytes = PayloadBytes(Data);
    if (Compression != 0) bytes = Decompress(bytes);
    if (Cipher != 0) bytes = TripleDes(bytes, Key, false);
    return Variant::FromBytes(bytes);
}
