/*
 * Creates a certificate and its key as files inside the temporary folder, which is removed along
 * with the object.
 */
#include "support/ThrowAwayCertificate.h"

#include "rpc/SelfSignedCertificate.h"

TThrowAwayCertificate::TThrowAwayCertificate() {
    certificateFile = dir.filePath(QStringLiteral("cert.pem"));
    privateKeyFile = dir.filePath(QStringLiteral("key.pem"));
    MakeSelfSignedCertificate(certificateFile, privateKeyFile,
                              {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}, 2);
}
