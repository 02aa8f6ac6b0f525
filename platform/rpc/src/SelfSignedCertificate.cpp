/*
 * Makes an EC key and a certificate signed with that same key, and stores both as PEM files. The
 * certificate is filled in, extended and signed in memory first; both files are then written under
 * temporary names and renamed over the old ones. OpenSSL objects are held by owning pointers, so
 * the ERpcError that reports a failed step frees what was built before it.
 */
#include "rpc/SelfSignedCertificate.h"

#include "rpc/BlockTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <cstdio>
#include <functional>
#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Name = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Serial = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Reports the oldest queued OpenSSL error and clears the rest, so that they are not blamed on a
// later call in this thread.
[[noreturn]] void Fail(const QString& what) {
    const unsigned long code = ERR_get_error();
    char reason[256] = "";
    if (code) ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw ERpcError(
        QStringLiteral("Не удается создать сертификат сервера: %1%2")
            .arg(what, code ? QStringLiteral(" (%1)").arg(QString::fromLatin1(reason)) : QString()));
}

// OpenSSL signals failure here with 0 or a negative number; success is not always 1, as X509_sign
// returns the signature's length.
void Check(int result, const char* what) {
    if (result <= 0) Fail(QString::fromLatin1(what));
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so `ext` is still freed here.
void AddExtension(X509* cert, int nid, const QByteArray& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    Ext ext(X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData()));
    if (!ext) Fail(QStringLiteral("расширение ") + QString::fromLatin1(OBJ_nid2sn(nid)));
    Check(X509_add_ext(cert, ext.get(), -1), "X509_add_ext");
}

QByteArray AltNames(const QStringList& hostNames) {
    QStringList entries;
    for (const QString& name : hostNames) {
        if (name.contains(u',') || name.contains(u'\n') || name.isEmpty())
            throw ERpcError(QStringLiteral("Недопустимое имя сервера для сертификата: \"%1\"").arg(name));
        entries << (QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name;
    }
    return entries.join(u',').toUtf8();
}

QByteArray Pem(const std::function<int(BIO*)>& write) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) Fail(QStringLiteral("BIO_new"));
    Check(write(bio.get()), "PEM_write");
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the bytes are copied into the QByteArray before
    // the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

// Writes `bytes` into a new file beside `fileName` with those rights; its name.
QString WriteBeside(const QString& fileName, const QByteArray& bytes, QFileDevice::Permissions rights) {
    const QString temp = fileName + QStringLiteral(".new");
    // NewOnly refuses an existing file, so one left by an interrupted run has to go first.
    // Creating the file anew also makes `rights` apply from its first byte.
    QFile::remove(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, rights) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw ERpcError(QStringLiteral("Не удается записать файл \"%1\": %2").arg(temp, file.errorString()));
    return temp;
}

void Replace(const QString& temp, const QString& fileName) {
    // std::rename replaces an existing target in one step, which QFile::rename refuses to do. The
    // temporary file lies in the same directory, so no copy between file systems is needed.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(fileName).constData()) != 0)
        throw ERpcError(QStringLiteral("Не удается записать файл \"%1\"").arg(fileName));
}

} // namespace

void MakeSelfSignedCertificate(const QString& certificateFile, const QString& privateKeyFile,
                               const QStringList& hostNames, int days) {
    if (hostNames.isEmpty()) throw ERpcError(QStringLiteral("Не заданы имена сервера для сертификата"));
    const QByteArray altNames = AltNames(hostNames);

    PKey key(EVP_EC_gen("P-256"));
    if (!key) Fail(QStringLiteral("ключ EC P-256"));
    Cert cert(X509_new());
    if (!cert) Fail(QStringLiteral("X509_new"));
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    Check(X509_set_version(cert.get(), 2), "X509_set_version");
    unsigned char serialBytes[16];
    Check(RAND_bytes(serialBytes, sizeof serialBytes), "RAND_bytes");
    serialBytes[0] &= 0x7F; // a positive number
    Serial serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
    if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        Fail(QStringLiteral("serial"));
    // Valid from now for `days` days: 365 gives 365 * 24 * 3600 = 31536000 seconds.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600))
        Fail(QStringLiteral("срок действия"));
    Name name(X509_NAME_new());
    // The first host name becomes the common name, which OpenSSL limits to 64 characters; a longer
    // one fails below.
    const QByteArray commonName = hostNames.first().toUtf8();
    if (!name || !X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                             reinterpret_cast<const unsigned char*>(commonName.constData()),
                                             -1, -1, 0))
        Fail(QStringLiteral("имя"));
    Check(X509_set_subject_name(cert.get(), name.get()), "X509_set_subject_name");
    Check(X509_set_issuer_name(cert.get(), name.get()), "X509_set_issuer_name");
    Check(X509_set_pubkey(cert.get(), key.get()), "X509_set_pubkey");
    // Its own authority, so that a client can name it as the one it trusts.
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    // "hash" is computed from the certificate's public key, so X509_set_pubkey must come before
    // this.
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), NID_subject_alt_name, altNames);
    // The signature covers the fields and extensions above, so anything set after this line would
    // invalidate it.
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()), "X509_sign");

    // No cipher is given, so the key is written unencrypted and its file is created readable by
    // the owner alone.
    const QByteArray keyPem = Pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    const QByteArray certPem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    const QString keyTemp =
        WriteBeside(privateKeyFile, keyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString certTemp;
    try {
        certTemp = WriteBeside(certificateFile, certPem,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                   QFileDevice::ReadOther);
    } catch (const ERpcError&) {
        QFile::remove(keyTemp);
        throw;
    }
    // Both new files are complete by now, so a failed write has left the old pair untouched.
    Replace(keyTemp, privateKeyFile);
    Replace(certTemp, certificateFile);
}
