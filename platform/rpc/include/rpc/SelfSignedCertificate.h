#pragma once
// A certificate a server can start with before anyone has issued it one: a new key (EC P-256)
// and a certificate signed by that key, for the host names and addresses given. Clients trust
// it by naming the certificate file as an authority (TRpcTlsSettings::caCertificatesFile).

#include <QString>
#include <QStringList>

// Writes both files in PEM: the key readable and writable by its owner only, the certificate
// readable by all. The first name is the certificate's common name; every name goes into its
// alternative names, as an IP address when it reads as one, else as a DNS name. Valid from now
// for `days` days. Existing files are replaced only once both new files are complete. Raises
// ERpcError naming what failed.
void MakeSelfSignedCertificate(const QString& certificateFile, const QString& privateKeyFile,
                               const QStringList& hostNames, int days = 3650);
