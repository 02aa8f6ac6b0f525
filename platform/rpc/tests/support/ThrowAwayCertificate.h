#pragma once
// A self-signed certificate for "localhost" and 127.0.0.1, made for one test run, in a
// temporary folder.

#include <QString>
#include <QTemporaryDir>

struct TThrowAwayCertificate {
    QTemporaryDir dir;
    QString certificateFile;
    QString privateKeyFile;

    // Raises ERpcError when the certificate cannot be made.
    TThrowAwayCertificate();
};
