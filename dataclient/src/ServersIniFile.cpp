/*
 * Reads server descriptions from an ini file, one section per server, into connection properties
 * the caller supplies. ReadConnectionType tells which kind a section describes;
 * ReadConnectProperties fills the common settings, those of the object's actual class and TLS, and
 * returns the lines left over as aliases. A web server's password may come from the current user's
 * registry instead, where ReadServerPassword and StoreServerPassword keep it under the section's
 * name.
 */
#include "dataclient/ServersIniFile.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/QzDBClient.h"

#include <corelib/ConsoleSettings.h>
#include <registry/Registry.h>

#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

// Setting names that ReadConnectProperties keeps out of the aliases. A setting newly read there
// needs its name here and a larger array size, or its line would be handed out as an alias.
constexpr std::array<const char*, 16> DescriptionKeys = {"ConnectionType",
                                                         "CipherDataPackets",
                                                         "CompressionDataPackets",
                                                         "CipherFiles",
                                                         "CompressionFiles",
                                                         "ConnectName",
                                                         "ComputerName",
                                                         "Host",
                                                         "Port",
                                                         "URL",
                                                         "UserName",
                                                         "Password",
                                                         "Proxy",
                                                         "ProxyByPass",
                                                         "TlsPlain",
                                                         "TlsCaFile"};

QString Key(const char* name) {
    return QString::fromLatin1(name);
}

// With create false a missing key is not made, and callers must test IsOpen before using the
// result.
RegKey PasswordsKey(bool create) {
    const QString path = DeskClientSettings().GetRegistryBase(1) + QStringLiteral("\\ServerPasswords");
    const RegKey user(HKEY_CURRENT_USER);
    return create ? user.Create(path) : user.Open(path, true);
}

} // namespace

QString ReadServerPassword(const QString& section) {
    const RegKey key = PasswordsKey(false);
    if (!key.IsOpen()) return {};
    const std::optional<RegValue> value = key.Value(section);
    // A value of another registry type counts as no password, just like a missing one.
    return value && value->Type == rdString ? value->Text : QString();
}

void StoreServerPassword(const QString& section, const QString& password) {
    if (password.isEmpty()) {
        // The key is first opened without creating it, so forgetting a password that was never
        // stored leaves no empty key behind.
        if (const RegKey key = PasswordsKey(false); key.IsOpen()) PasswordsKey(true).DeleteValue(section);
        return;
    }
    PasswordsKey(true).SetValue(section, RegValue::String(password));
}

TServersIniFile::TServersIniFile(const QString& fileName) : TMemIniFile(fileName) {
    // An empty name or a missing file is accepted without error; only a file that exists but
    // cannot be opened raises one.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return;
    QFile probe(fileName);
    if (!probe.open(QIODevice::ReadOnly))
        throw EDBClientError(QStringLiteral("Не удалось прочитать файл описаний серверов \"%1\": %2")
                                 .arg(fileName, probe.errorString()));
}

QString TServersIniFile::DefaultFileName() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile));
}

int TServersIniFile::ReadConnectionType(const QString& section) {
    return ReadInteger(section, Key("ConnectionType"), scDCOM);
}

bool TServersIniFile::ReadConnectProperties(TConnectProperties& properties, const QString& section,
                                            QStringList& aliases) {
    // An unknown section leaves both the properties and the caller's aliases untouched.
    if (!SectionExists(section)) return false;
    properties.SetCipherDataPackets(ReadInteger(section, Key("CipherDataPackets"), 0));
    properties.SetCompressionDataPackets(ReadInteger(section, Key("CompressionDataPackets"), 0));
    properties.SetCipherFiles(ReadInteger(section, Key("CipherFiles"), 0));
    properties.SetCompressionFiles(ReadInteger(section, Key("CompressionFiles"), 0));
    properties.SetConnectName(ReadString(section, Key("ConnectName"), Key(DefaultConnectName)));

    // The object's class picks the settings, not the section's ConnectionType, so the caller must
    // pass an object that matches it.
    if (auto* dcom = dynamic_cast<TDCOMProperties*>(&properties)) {
        dcom->SetComputerName(ReadString(section, Key("ComputerName"), {}));
    } else if (auto* socket = dynamic_cast<TSocketProperties*>(&properties)) {
        socket->SetHost(ReadString(section, Key("Host"), LocalComputerName()));
        socket->SetPort(ReadInteger(section, Key("Port"), QzDefaultServerPort));
    } else if (auto* web = dynamic_cast<TWebProperties*>(&properties)) {
        web->SetURL(ReadString(section, Key("URL"), {}));
        web->SetUserName(ReadString(section, Key("UserName"), {}));
        const QString filePassword = ReadString(section, Key("Password"), {});
        // A password in the file wins; the registry is asked only when that entry is empty or
        // absent.
        web->SetPassword(filePassword.isEmpty() ? ReadServerPassword(section) : filePassword);
        web->SetProxy(ReadString(section, Key("Proxy"), {}));
        web->SetProxyByPass(ReadString(section, Key("ProxyByPass"), {}));
    }
    TRpcTlsSettings tls;
    tls.plain = ReadBool(section, Key("TlsPlain"), false);
    const QString caFile = ReadString(section, Key("TlsCaFile"), {});
    if (!caFile.isEmpty()) tls.caCertificatesFile = DeskClientSettings().FullPath(caFile, false);
    properties.SetTls(tls);

    aliases.clear();
    QStringList lines;
    ReadSectionValues(section, lines);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The name before the equals sign decides, trimmed and in any case: "port = 211" gives
        // "port" and is dropped, while "Sales=Db1" is kept as the whole line. A line without the
        // sign is compared whole.
        if (!IsDescriptionKey((eq < 0 ? line : line.left(eq)).trimmed())) aliases << line;
    }
    return true;
}

bool TServersIniFile::IsDescriptionKey(const QString& name) {
    for (const char* key : DescriptionKeys)
        if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return true;
    return false;
}
