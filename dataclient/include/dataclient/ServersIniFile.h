#pragma once
// The servers file: one section per server description, read whole into memory for one
// operation and never written here. Keys of a section (looked up ignoring case):
//
//   ConnectionType          0 DCOM (also for a missing section), 1 HTTP, 2 socket
//   CipherDataPackets, CompressionDataPackets, CipherFiles, CompressionFiles
//                           packet protection settings, 0 by default, kept as 16-bit values
//   ConnectName             kind of client, "CT_CONSOLE" by default
//   ComputerName            DCOM: machine of the server (empty: this machine)
//   Host, Port              socket: host (this machine's name) and port (211)
//   URL, UserName, Password, Proxy, ProxyByPass
//                           HTTP: address of the server's dispatcher and its access; the
//                           password is read from files written before it moved to the user
//                           (ReadServerPassword) and is never written here
//   TlsPlain                every kind: 1 runs the channel without TLS (a loopback or a tunnel
//                           that already encrypts); 0 by default
//   TlsCaFile               every kind: a PEM file of further authorities the client trusts
//                           ("\" may separate folders; the settings' path macros are expanded)
//
// Every other line of the section is an alias, kept in file order.

#include "dataclient/ConnectProperties.h"

#include <corelib/IniFiles.h>

#include <QString>
#include <QStringList>

// The HTTP password of a description lives with the user who gave it, in the user's own registry
// hive (readable by that user only), never in the servers file that every user of the machine
// reads. One value per description name.
QString ReadServerPassword(const QString& section);
// Stores the password of a description; an empty one removes it.
void StoreServerPassword(const QString& section, const QString& password);

class TServersIniFile : public TMemIniFile {
public:
    // Reads the file; a file that exists but cannot be read raises EDBClientError.
    explicit TServersIniFile(const QString& fileName);
    // The servers file named by the client settings.
    static QString DefaultFileName();

    // The section's ConnectionType; 0 when the section does not exist.
    int ReadConnectionType(const QString& section);
    // False, with nothing changed, when the section does not exist. Otherwise sets the common
    // values and those of the properties' kind through `properties`, and replaces `aliases` with
    // the section's other lines.
    bool ReadConnectProperties(TConnectProperties& properties, const QString& section, QStringList& aliases);

    // Whether `name` is one of the keys above (not an alias).
    static bool IsDescriptionKey(const QString& name);
};
