#include "srvcore/SvrIni.h"

#include "srvcore/QzAppServerManager.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/OwnerOnlyFile.h>
#include <corelib/Files.h>
#include <corelib/Systems.h>
#include <variant/SysUtils.h>
#include <variant/Variant.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace {

const QString FileName = QStringLiteral("ServerHost.ini");
const QString MainSection = QStringLiteral("MAIN");
const QString SocketSection = QStringLiteral("Socket Server");
const QString SMTPSection = QStringLiteral("SMTP");
const QString PackagesSection = QStringLiteral("Packages");
const QString FormatsSection = QStringLiteral("Formats");
constexpr int DefaultSMTPPort = 25;

// "ServerHost.ini" of the Bin folder, whatever case it is written in; a new file keeps the
// spelling above.
QString BinFile() {
    const QString bin = DeskClientSettings().GetBinPath();
    if (QFileInfo::exists(bin + FileName)) return bin + FileName;
    const QStringList names = QDir(bin).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (name.compare(FileName, Qt::CaseInsensitive) == 0) return bin + name;
    return bin + FileName;
}

QString WithSlashes(QString path) {
    return path.replace(u'\\', u'/');
}

bool HasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

// A section this file gives a meaning of its own; business modules never live there.
bool IsReservedSection(const QString& section) {
    for (const QString* name :
         {&MainSection, &SocketSection, &SMTPSection, &PackagesSection, &FormatsSection})
        if (section.trimmed().compare(*name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString PortSection(int port) {
    return QString::number(port);
}

} // namespace

bool IsPortNumber(int port) {
    return port > 0 && port <= 65535;
}

TServerHostIni::TServerHostIni(const QString& fileName, NoInitialize) : TQzIniFile(fileName) {}

TServerHostIni::TServerHostIni(bool loadPackages, bool applyFormats)
    : TServerHostIni(BinFile(), NoInitialize{}) {
    TQzIniFile::Initialize(applyFormats);
    Initialize(loadPackages, true);
}

TServerHostIni::TServerHostIni() {
    Initialize(false, false);
}

TServerHostIni::TServerHostIni(const QString& fileName) : TServerHostIni(fileName, NoInitialize{}) {
    TQzIniFile::Initialize(false);
    Initialize(false, false);
}

TServerHostIni::~TServerHostIni() {
    UnLoadPackages();
}

void TServerHostIni::Initialize(bool loadPackages, bool memoryStatus) {
    m_infoList.clear();
    m_settingsFiles.clear();

    m_infoList << QStringLiteral("[MAIN]");
    TParams info;
    GetAppServerInfo(&info);
    for (int i = 0; i < info.Count(); ++i)
        m_infoList << info[i]->Name() + u'=' + VarToStr(info[i]->Value());
    QString owner, organization;
    GetRegisteredOwner(owner, organization);
    m_infoList << QStringLiteral("[REGISTERED]") << QStringLiteral("Owner=") + owner
               << QStringLiteral("Organization=") + organization;

    ReadSettings();

    if (loadPackages) LoadPackages();
    if (memoryStatus) {
        m_infoList << QStringLiteral("[MEMORY_START]");
        AddMemoryStatusToStrings(&m_infoList);
    }
    if (!FileName().isEmpty()) m_settingsFiles << FileName();
}

void TServerHostIni::SetStrings(const QStringList& strings) {
    TQzIniFile::SetStrings(strings);
    Initialize(false, false);
}

void TServerHostIni::ReadSettings() {
    const TServerHostMainSettings main;
    Main.Start = ReadString(MainSection, "Start", main.Start);
    Main.TrayIcon = ReadBool(MainSection, "TrayIcon", main.TrayIcon);
    Main.InspectProviders = WithSlashes(ReadString(MainSection, "InspectProviders", {}));
    Main.Messenger = WithSlashes(ReadString(MainSection, "Messenger", {}));
    Main.AllowUserAlready = ReadBool(MainSection, "AllowUserAlready", main.AllowUserAlready);
    Main.SimpleLogin = ReadInteger(MainSection, "SimpleLogin", main.SimpleLogin);
    Main.Security = WithSlashes(ReadString(MainSection, "Security", {}));
    Main.Contents = WithSlashes(ReadString(MainSection, "Contents", {}));
    Main.Numerators = WithSlashes(ReadString(MainSection, "Numerators", {}));
    Main.EmbededSocket = ReadBool(MainSection, "EmbededSocket", main.EmbededSocket);
    Main.ForceDisconnectTimeout =
        ReadInteger(MainSection, "ForceDisconnectTimeout", main.ForceDisconnectTimeout);
    Main.DynamicBusinessModules = WithSlashes(ReadString(MainSection, "DynamicBusinessModules", {}));
    Main.CommonBusinessModules = WithSlashes(ReadString(MainSection, "CommonBusinessModules", {}));
    Main.LoginAttempts = ReadInteger(MainSection, "LoginAttempts", main.LoginAttempts);
    Main.LoginPeerAttempts = ReadInteger(MainSection, "LoginPeerAttempts", main.LoginPeerAttempts);
    Main.LoginLockMinutes = ReadInteger(MainSection, "LoginLockMinutes", main.LoginLockMinutes);
    Main.LoginHashThreads = ReadInteger(MainSection, "LoginHashThreads", main.LoginHashThreads);
    Main.AllowEmptyPasswords = ReadBool(MainSection, "AllowEmptyPasswords", main.AllowEmptyPasswords);
    Main.MaxLocksPerUser = ReadInteger(MainSection, "MaxLocksPerUser", main.MaxLocksPerUser);
    Main.PublicQuotaMB = ReadInteger(MainSection, "PublicQuotaMB", main.PublicQuotaMB);

    const TServerHostSocketSettings socket;
    Socket.Ports = ReadString(SocketSection, "Ports", socket.Ports);
    Socket.HttpPorts = ReadString(SocketSection, "HttpPorts", socket.HttpPorts);
    Socket.RegisteredOnly = ReadBool(SocketSection, "RegisteredOnly", socket.RegisteredOnly);
    Socket.AllowXML = ReadBool(SocketSection, "AllowXML", socket.AllowXML);
    Socket.ShowHost = ReadBool(SocketSection, "ShowHost", socket.ShowHost);
    Socket.TlsPlain = ReadBool(SocketSection, "TlsPlain", socket.TlsPlain);
    Socket.TlsCertificateFile = WithSlashes(ReadString(SocketSection, "TlsCertificateFile", {}));
    Socket.TlsKeyFile = WithSlashes(ReadString(SocketSection, "TlsKeyFile", {}));
    Socket.MaxConnections = ReadInteger(SocketSection, "MaxConnections", socket.MaxConnections);
    Socket.MaxConnectionsPerAddress =
        ReadInteger(SocketSection, "MaxConnectionsPerAddress", socket.MaxConnectionsPerAddress);
    Socket.MaxPendingLoginsPerAddress =
        ReadInteger(SocketSection, "MaxPendingLoginsPerAddress", socket.MaxPendingLoginsPerAddress);
    Socket.LoginTimeout = ReadInteger(SocketSection, "LoginTimeout", socket.LoginTimeout);
    Socket.RequestTimeout = ReadInteger(SocketSection, "RequestTimeout", socket.RequestTimeout);
    Socket.LoginRequestLimit = ReadInteger(SocketSection, "LoginRequestLimit", socket.LoginRequestLimit);
    Socket.MemoryBudget = ReadInteger(SocketSection, "MemoryBudget", socket.MemoryBudget);

    SMTP = {};
    if (!SectionExists(SMTPSection)) return;
    const QString computer = GetComputerName();
    const QString user = GetUserName();
    SMTP.Host = ReadString(SMTPSection, "Host", computer);
    SMTP.Port = ReadInteger(SMTPSection, "Port", DefaultSMTPPort);
    if (!IsPortNumber(SMTP.Port)) SMTP.Port = DefaultSMTPPort;
    SMTP.UserID = ReadString(SMTPSection, "UserID", user);
    SMTP.UserPassword = ReadString(SMTPSection, "UserPassword", {});
    SMTP.FromAddress = ReadString(SMTPSection, "FromAddress", user + u'@' + computer);
    SMTP.ToAddress = ReadString(SMTPSection, "ToAddress", {});
    SMTP.Authentication = ReadBool(SMTPSection, "Authentication", false);
}

TQuarvoServerStartMode TServerHostIni::GetStartMode() const {
    return Main.Start.compare(QLatin1String("Service"), Qt::CaseInsensitive) == 0
               ? TQuarvoServerStartMode::smService
               : TQuarvoServerStartMode::smApplication;
}

void TServerHostIni::SetStartMode(TQuarvoServerStartMode mode) {
    Main.Start =
        mode == TQuarvoServerStartMode::smService ? QStringLiteral("Service") : QStringLiteral("Application");
}

void TServerHostIni::GetBusinessModuleAliases(const QString& section, QStringList* list, bool sorted) {
    if (!list || !SectionExists(section)) return;
    ReadSection(section, *list);
    if (sorted) list->sort(Qt::CaseInsensitive);
}

QString TServerHostIni::GetBusinessModule(const QString& section, const QString& key) {
    return WithSlashes(ReadString(section, key, {}));
}

bool TServerHostIni::RegisterModule(const QString& section, const QString& key, const QString& value) {
    const QString name = key.trimmed();
    if (section.trimmed().isEmpty() || HasLineBreak(section) || section.contains(u']') ||
        IsReservedSection(section))
        return false;
    if (name.isEmpty() || HasLineBreak(name) || name.contains(u'=') || name.startsWith(u'[') ||
        name.startsWith(u';'))
        return false;
    if (HasLineBreak(value)) return false;
    try {
        WriteString(section, key, value);
        UpdateFile();
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

QList<int> PortList(const QString& list) {
    QList<int> ports;
    for (const QString& entry : list.split(u',', Qt::SkipEmptyParts)) {
        int port = 0;
        if (!TryStrToInt(entry.trimmed(), port) || !IsPortNumber(port))
            throw EConvertError(QStringLiteral("Неверный номер порта: %1").arg(entry.trimmed()));
        ports << port;
    }
    return ports;
}

} // namespace

QList<int> TServerHostIni::GetSocketPorts() const {
    return PortList(Socket.Ports);
}

QList<int> TServerHostIni::GetHttpPorts() const {
    return PortList(Socket.HttpPorts);
}

TServerHostPortSettings TServerHostIni::ReadPortSettings(int port) {
    const QString own = PortSection(port);
    const QString& section = SectionExists(own) ? own : SocketSection;
    const TServerHostPortSettings defaults;
    TServerHostPortSettings settings;
    settings.Port = port;
    settings.ThreadCacheSize = ReadInteger(section, "ThreadCacheSize", defaults.ThreadCacheSize);
    settings.InterceptGUID = ReadString(section, "InterceptGUID", defaults.InterceptGUID);
    settings.Timeout = ReadInteger(section, "Timeout", defaults.Timeout);
    return settings;
}

void TServerHostIni::SetSinglePort(const TServerHostPortSettings& settings) {
    if (!IsPortNumber(settings.Port))
        throw EConvertError(QStringLiteral("Неверный номер порта: %1").arg(settings.Port));
    QList<int> listed;
    try {
        listed = GetSocketPorts();
    } catch (const EConvertError&) {
        // A list that does not read is replaced whole; its entries name no section to erase.
    }
    for (const int port : listed)
        EraseSection(PortSection(port));
    const QString section = PortSection(settings.Port);
    EraseSection(section);
    WriteInteger(section, "Port", settings.Port);
    WriteInteger(section, "ThreadCacheSize", settings.ThreadCacheSize);
    WriteString(section, "InterceptGUID", settings.InterceptGUID);
    WriteInteger(section, "Timeout", settings.Timeout);
    Socket.Ports = section;
}

void TServerHostIni::UpdateStrings() {
    const auto writeOrDelete = [this](const QString& section, const QString& ident, const QString& value) {
        if (value.isEmpty())
            DeleteKey(section, ident);
        else
            WriteString(section, ident, value);
    };

    WriteString(MainSection, "Start", Main.Start);
    writeOrDelete(MainSection, "Security", Main.Security);
    writeOrDelete(MainSection, "Contents", Main.Contents);
    writeOrDelete(MainSection, "InspectProviders", Main.InspectProviders);
    writeOrDelete(MainSection, "Messenger", Main.Messenger);
    writeOrDelete(MainSection, "Numerators", Main.Numerators);
    WriteBool(MainSection, "TrayIcon", Main.TrayIcon);
    WriteBool(MainSection, "AllowUserAlready", Main.AllowUserAlready);
    WriteInteger(MainSection, "SimpleLogin", Main.SimpleLogin);
    if (Main.EmbededSocket)
        WriteBool(MainSection, "EmbededSocket", true);
    else
        DeleteKey(MainSection, "EmbededSocket");
    WriteInteger(MainSection, "ForceDisconnectTimeout", Main.ForceDisconnectTimeout);
    writeOrDelete(MainSection, "DynamicBusinessModules", Main.DynamicBusinessModules);
    writeOrDelete(MainSection, "CommonBusinessModules", Main.CommonBusinessModules);
    // Limits at their defaults leave no key, so a later change of a default reaches the site.
    const auto writeUnlessDefault = [this](const QString& section, const char* ident, int value, int defaultValue) {
        if (value == defaultValue)
            DeleteKey(section, ident);
        else
            WriteInteger(section, ident, value);
    };
    const TServerHostMainSettings defaults;
    writeUnlessDefault(MainSection, "LoginAttempts", Main.LoginAttempts, defaults.LoginAttempts);
    writeUnlessDefault(MainSection, "LoginPeerAttempts", Main.LoginPeerAttempts, defaults.LoginPeerAttempts);
    writeUnlessDefault(MainSection, "LoginLockMinutes", Main.LoginLockMinutes, defaults.LoginLockMinutes);
    writeUnlessDefault(MainSection, "LoginHashThreads", Main.LoginHashThreads, defaults.LoginHashThreads);
    if (Main.AllowEmptyPasswords)
        WriteBool(MainSection, "AllowEmptyPasswords", true);
    else
        DeleteKey(MainSection, "AllowEmptyPasswords");
    writeUnlessDefault(MainSection, "MaxLocksPerUser", Main.MaxLocksPerUser, defaults.MaxLocksPerUser);
    writeUnlessDefault(MainSection, "PublicQuotaMB", Main.PublicQuotaMB, defaults.PublicQuotaMB);

    writeOrDelete(SocketSection, "Ports", Socket.Ports);
    writeOrDelete(SocketSection, "HttpPorts", Socket.HttpPorts);
    WriteBool(SocketSection, "RegisteredOnly", Socket.RegisteredOnly);
    WriteBool(SocketSection, "AllowXML", Socket.AllowXML);
    WriteBool(SocketSection, "ShowHost", Socket.ShowHost);
    if (Socket.TlsPlain)
        WriteBool(SocketSection, "TlsPlain", true);
    else
        DeleteKey(SocketSection, "TlsPlain");
    writeOrDelete(SocketSection, "TlsCertificateFile", Socket.TlsCertificateFile);
    writeOrDelete(SocketSection, "TlsKeyFile", Socket.TlsKeyFile);
    const TServerHostSocketSettings socket;
    writeUnlessDefault(SocketSection, "MaxConnections", Socket.MaxConnections, socket.MaxConnections);
    writeUnlessDefault(SocketSection, "MaxConnectionsPerAddress", Socket.MaxConnectionsPerAddress,
                       socket.MaxConnectionsPerAddress);
    writeUnlessDefault(SocketSection, "MaxPendingLoginsPerAddress", Socket.MaxPendingLoginsPerAddress,
                       socket.MaxPendingLoginsPerAddress);
    writeUnlessDefault(SocketSection, "LoginTimeout", Socket.LoginTimeout, socket.LoginTimeout);
    writeUnlessDefault(SocketSection, "RequestTimeout", Socket.RequestTimeout, socket.RequestTimeout);
    writeUnlessDefault(SocketSection, "LoginRequestLimit", Socket.LoginRequestLimit, socket.LoginRequestLimit);
    writeUnlessDefault(SocketSection, "MemoryBudget", Socket.MemoryBudget, socket.MemoryBudget);

    // A port of 0 is no port: the settings of a file without the section, which writes no keys.
    EraseSection(SMTPSection);
    if (!SMTP.Host.isEmpty()) WriteString(SMTPSection, "Host", SMTP.Host);
    if (SMTP.Port != DefaultSMTPPort && SMTP.Port != 0) WriteInteger(SMTPSection, "Port", SMTP.Port);
    if (!SMTP.FromAddress.isEmpty()) WriteString(SMTPSection, "FromAddress", SMTP.FromAddress);
    if (!SMTP.ToAddress.isEmpty()) WriteString(SMTPSection, "ToAddress", SMTP.ToAddress);
    if (SMTP.Authentication) {
        WriteBool(SMTPSection, "Authentication", true);
        if (!SMTP.UserID.isEmpty()) WriteString(SMTPSection, "UserID", SMTP.UserID);
        if (!SMTP.UserPassword.isEmpty()) WriteString(SMTPSection, "UserPassword", SMTP.UserPassword);
    }
}

void TServerHostIni::UpdateFile() {
    UpdateStrings();
    if (!FileName().isEmpty()) RestrictToOwner(FileName());
    TQzIniFile::UpdateFile();
}
