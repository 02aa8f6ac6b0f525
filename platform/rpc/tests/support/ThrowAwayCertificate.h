#pragma once
// A self-signed certificate for "localhost" and 127.0.0.1, made for one test run with the
// OpenSSL command line, in a temporary folder.

#include <QString>
#include <QTemporaryDir>

struct TThrowAwayCertificate {
    QTemporaryDir dir;
    QString certificateFile;
    QString privateKeyFile;

    // Raises std::runtime_error when the certificate cannot be made.
    TThrowAwayCertificate();
};
