/*
 * Reads the server's ini settings into plain structs and carries changes to them back into the
 * file. Construction and SetStrings both end in Initialize, where ReadSettings fills Main, Socket,
 * Messenger and SMTP, and KeepAsRead copies all of them but Messenger. Callers then edit the
 * structs; UpdateStrings compares them with the copies and writes the differences into the ini
 * text, and UpdateFile does that before it saves. Port sections and module registrations go
 * straight into the ini text instead, so they too reach the disk only through UpdateFile.
 */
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
const QString MessengerSection = QStringLiteral("Messenger");
const QString PackagesSection = QStringLiteral("Packages");
const QString FormatsSection = QStringLiteral("Formats");
constexpr int DefaultSMTPPort = 25;

// "ServerHost.ini" of the Bin folder, whatever case it is written in; a new file keeps the
// spelling above.
QString BinFile() {
    const QString bin = DeskClientSettings().GetBinPath();
    // The exact spelling wins when the folder holds several files that differ only in case. The
    // name is appended directly, so the bin path has to end with a separator.
    if (QFileInfo::exists(bin + FileName)) return bin + FileName;
    const QStringList names = QDir(bin).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (name.compare(FileName, Qt::CaseInsensitive) == 0) return bin + name;
    return bin + FileName;
}

// Lets paths written with backslashes work where only the forward slash separates folders. The
// copies kept for comparison hold the converted form too, so conversion alone never counts as a
// change.
QString WithSlashes(QString path) {
    return path.replace(u'\\', u'/');
}

// A line break inside a name or value would start a new line of the ini text, which would then be
// read as a separate key or section.
bool HasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

// A section this file gives a meaning of its own; business modules never live there.
bool IsReservedSection(const QString& section) {
    // Blanks and case are ignored, so " main " is refused just like MAIN.
    for (const QString* name :
         {&MainSection, &SocketSection, &SMTPSection, &MessengerSection, &PackagesSection, &FormatsSection})
        if (section.trimmed().compare(*name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A port's own section is named by its number in decimal, so port 8080 has the section [8080].
QString PortSection(int port) {
    return QString::number(port);
}

} // namespace

// Zero is out because it names no port to connect to; 65535 is the largest value that fits the
// 16-bit port field.
bool IsPortNumber(int port) {
    return port > 0 && port <= 65535;
}

// Only hands the name to the base class. The constructors that delegate here run both Initialize
// steps themselves, each with its own options.
TServerHostIni::TServerHostIni(const QString& fileName, NoInitialize) : TQzIniFile(fileName) {}

TServerHostIni::TServerHostIni(bool loadPackages, bool applyFormats)
    : TServerHostIni(BinFile(), NoInitialize{}) {
    // The base class's step comes first, because the class's own Initialize reads settings through
    // it. As the delegated constructor has already finished, an exception from here on still runs
    // the destructor, and so UnLoadPackages.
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

// Fills the information list with section headers and Name=Value lines, and reads the settings on
// the way. Both lists are emptied first, since SetStrings runs this again on a live object and the
// lines would otherwise double.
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

    // Packages load after the settings are read and before the memory status is taken, so the
    // [MEMORY_START] figures include what the packages use.
    if (loadPackages) LoadPackages();
    if (memoryStatus) {
        m_infoList << QStringLiteral("[MEMORY_START]");
        AddMemoryStatusToStrings(&m_infoList);
    }
    // An object without a file name, working on text alone, adds no settings file.
    if (!FileName().isEmpty()) m_settingsFiles << FileName();
}

// The structs are read afresh from the new text, so edits to them that UpdateStrings has not yet
// written are lost.
void TServerHostIni::SetStrings(const QStringList& strings) {
    TQzIniFile::SetStrings(strings);
    Initialize(false, false);
}

void TServerHostIni::ReadSettings() {
    // A fresh struct supplies the fallbacks. Falling back on Main itself would keep the old value
    // of a key that has gone from the text when settings are read again.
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
    Main.LoginWaitSeconds = ReadInteger(MainSection, "LoginWaitSeconds", main.LoginWaitSeconds);
    Main.AllowEmptyPasswords = ReadBool(MainSection, "AllowEmptyPasswords", main.AllowEmptyPasswords);
    Main.MaxLocksPerUser = ReadInteger(MainSection, "MaxLocksPerUser", main.MaxLocksPerUser);
    Main.PublicQuotaMB = ReadInteger(MainSection, "PublicQuotaMB", main.PublicQuotaMB);
    Main.PublicMaxFiles = ReadInteger(MainSection, "PublicMaxFiles", main.PublicMaxFiles);
    Main.HeapArenas = ReadInteger(MainSection, "HeapArenas", main.HeapArenas);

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
    Socket.LoggedInShare = ReadInteger(SocketSection, "LoggedInShare", socket.LoggedInShare);
    Socket.MaxSessionsPerUser = ReadInteger(SocketSection, "MaxSessionsPerUser", socket.MaxSessionsPerUser);
    Socket.MaxSessionsPerAddress = ReadInteger(SocketSection, "MaxSessionsPerAddress", socket.MaxSessionsPerAddress);
    Socket.LoginTimeout = ReadInteger(SocketSection, "LoginTimeout", socket.LoginTimeout);
    Socket.RequestTimeout = ReadInteger(SocketSection, "RequestTimeout", socket.RequestTimeout);
    Socket.LoginRequestLimit = ReadInteger(SocketSection, "LoginRequestLimit", socket.LoginRequestLimit);
    Socket.MemoryBudget = ReadInteger(SocketSection, "MemoryBudget", socket.MemoryBudget);

    // A negative bound reads as its default, never as "no bound".
    const TServerHostMessengerSettings messenger;
    // Zero passes through as written; only values below it are replaced, so -5 gives the fallback
    // and 0 stays 0.
    const auto bound = [this](const char* key, int fallback) {
        const int value = ReadInteger(MessengerSection, key, fallback);
        return value < 0 ? fallback : value;
    };
    Messenger.MaxMessageLength = bound("MaxMessageLength", messenger.MaxMessageLength);
    Messenger.MaxWaitingPerSender = bound("MaxWaitingPerSender", messenger.MaxWaitingPerSender);
    Messenger.MaxWaitingPerRecipient = bound("MaxWaitingPerRecipient", messenger.MaxWaitingPerRecipient);
    Messenger.SendRateMessages = bound("SendRateMessages", messenger.SendRateMessages);
    Messenger.SendRateSeconds = bound("SendRateSeconds", messenger.SendRateSeconds);

    // Clears the account left by an earlier reading, as nothing below runs when the text has no
    // SMTP section.
    SMTP = {};
    // Taken here as well as at the end, so that the early return also leaves copies that match the
    // structs.
    KeepAsRead();
    if (!SectionExists(SMTPSection)) return;
    // The computer and user names stand in for missing keys: user svc on computer srv1 gives the
    // sender svc@srv1.
    const QString computer = GetComputerName();
    const QString user = GetUserName();
    SMTP.Host = ReadString(SMTPSection, "Host", computer);
    SMTP.Port = ReadInteger(SMTPSection, "Port", DefaultSMTPPort);
    // A port out of range reads as 25, so 70000 becomes 25. The copy holds 25 too, and the line in
    // the text stays until the port is changed.
    if (!IsPortNumber(SMTP.Port)) SMTP.Port = DefaultSMTPPort;
    SMTP.UserID = ReadString(SMTPSection, "UserID", user);
    SMTP.UserPassword = ReadString(SMTPSection, "UserPassword", {});
    SMTP.FromAddress = ReadString(SMTPSection, "FromAddress", user + u'@' + computer);
    SMTP.ToAddress = ReadString(SMTPSection, "ToAddress", {});
    SMTP.Authentication = ReadBool(SMTPSection, "Authentication", false);
    KeepAsRead();
}

// Any text but "Service", in whatever case, means an application, including an empty or misspelt
// one.
TQuarvoServerStartMode TServerHostIni::GetStartMode() const {
    return Main.Start.compare(QLatin1String("Service"), Qt::CaseInsensitive) == 0
               ? TQuarvoServerStartMode::smService
               : TQuarvoServerStartMode::smApplication;
}

// Changes only the struct; the key is written by the next UpdateStrings.
void TServerHostIni::SetStartMode(TQuarvoServerStartMode mode) {
    if (GetStartMode() == mode) return; // "service" stays as it is written
    Main.Start =
        mode == TQuarvoServerStartMode::smService ? QStringLiteral("Service") : QStringLiteral("Application");
}

void TServerHostIni::GetBusinessModuleAliases(const QString& section, QStringList* list, bool sorted) {
    // A missing section leaves the list as the caller passed it, so a list used before keeps its
    // old entries.
    if (!list || !SectionExists(section)) return;
    ReadSection(section, *list);
    if (sorted) list->sort(Qt::CaseInsensitive);
}

QString TServerHostIni::GetBusinessModule(const QString& section, const QString& key) {
    return WithSlashes(ReadString(section, key, {}));
}

// Adds or replaces one module entry and saves at once. Refusals and failed writes both come back
// as false, never as an exception, so the caller cannot tell them apart. The save goes through
// UpdateFile and therefore also writes any struct edits still waiting.
bool TServerHostIni::RegisterModule(const QString& section, const QString& key, const QString& value) {
    const QString name = key.trimmed();
    // A ] would close the section header early, and a reserved section would mix modules with the
    // server's own settings.
    if (section.trimmed().isEmpty() || HasLineBreak(section) || section.contains(u']') ||
        IsReservedSection(section))
        return false;
    // The checks use the trimmed key, so leading blanks cannot hide a [ or ; that would turn the
    // line into a header or a comment. An = would move the border between key and value.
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

// Order and duplicates are kept, and empty entries are skipped: "211,,212" gives 211 and 212. One
// entry that is no port number throws for the whole list, and an empty text gives an empty list.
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

// Parsed anew on each call, so an edit to Socket.Ports shows at once, and a bad list throws here
// rather than when the file is read.
QList<int> TServerHostIni::GetSocketPorts() const {
    return PortList(Socket.Ports);
}

QList<int> TServerHostIni::GetHttpPorts() const {
    return PortList(Socket.HttpPorts);
}

TServerHostPortSettings TServerHostIni::ReadPortSettings(int port) {
    const QString own = PortSection(port);
    // The port's own section is used whole or not at all. If [211] exists without a Timeout, the
    // struct's default applies, not the Timeout of the Socket Server section.
    const QString& section = SectionExists(own) ? own : SocketSection;
    const TServerHostPortSettings defaults;
    TServerHostPortSettings settings;
    settings.Port = port;
    settings.ThreadCacheSize = ReadInteger(section, "ThreadCacheSize", defaults.ThreadCacheSize);
    settings.InterceptGUID = ReadString(section, "InterceptGUID", defaults.InterceptGUID);
    settings.Timeout = ReadInteger(section, "Timeout", defaults.Timeout);
    return settings;
}

// Makes one port the only one in the list and stores its settings. With Ports=211, a [211] section
// and new port 212, [211] is renamed to [212], keys that differ are rewritten in it, and
// Socket.Ports becomes "212". The sections change in the ini text at once, but the Ports key waits
// for UpdateStrings.
void TServerHostIni::SetSinglePort(const TServerHostPortSettings& settings) {
    if (!IsPortNumber(settings.Port))
        throw EConvertError(QStringLiteral("Неверный номер порта: %1").arg(settings.Port));
    QList<int> listed;
    try {
        listed = GetSocketPorts();
    } catch (const EConvertError&) {
        // A list that does not read is replaced whole; its entries name no section to erase.
    }
    const QString section = PortSection(settings.Port);
    // Worked out before the renaming below replaces the list, because the end of the method still
    // needs to know whether the original list differed.
    const bool samePorts = listed == QList<int>{settings.Port};
    // The port listed alone, or the one port before it renumbered: its section is edited in
    // place, so that its comments and the keys nobody changed stay.
    if (listed.size() == 1 && listed.first() != settings.Port && SectionExists(PortSection(listed.first())) &&
        !SectionExists(section)) {
        RenameSection(PortSection(listed.first()), section);
        if (ValueExists(section, "Port")) WriteInteger(section, "Port", settings.Port);
        // The old section now bears the new name, so the loop has nothing left to erase.
        listed = {settings.Port};
    }
    // With 211, 212 and 213 listed and 212 kept, [211] and [213] go.
    for (const int port : std::as_const(listed))
        if (port != settings.Port) EraseSection(PortSection(port));
    // Read after the renaming and erasing, so the comparison is with the values in force now:
    // those of the port's section or, without one, of the Socket Server section.
    const TServerHostPortSettings current = ReadPortSettings(settings.Port);
    if (!SectionExists(section)) {
        // If the shared values already fit and the list stays the same, no section is made.
        // Otherwise the thread cache size and timeout are both written, even if only one differs,
        // because once the section exists the Socket Server values no longer apply to this port.
        if (current.ThreadCacheSize != settings.ThreadCacheSize || current.InterceptGUID != settings.InterceptGUID ||
            current.Timeout != settings.Timeout || !samePorts) {
            WriteInteger(section, "Port", settings.Port);
            WriteInteger(section, "ThreadCacheSize", settings.ThreadCacheSize);
            if (!settings.InterceptGUID.isEmpty()) WriteValue(section, "InterceptGUID", settings.InterceptGUID);
            WriteInteger(section, "Timeout", settings.Timeout);
        }
    } else {
        if (current.ThreadCacheSize != settings.ThreadCacheSize)
            WriteInteger(section, "ThreadCacheSize", settings.ThreadCacheSize);
        // An empty value removes the key, rather than leaving an empty one behind.
        if (current.InterceptGUID != settings.InterceptGUID) {
            if (settings.InterceptGUID.isEmpty())
                DeleteKey(section, "InterceptGUID");
            else
                WriteValue(section, "InterceptGUID", settings.InterceptGUID);
        }
        if (current.Timeout != settings.Timeout) WriteInteger(section, "Timeout", settings.Timeout);
    }
    // The section name is the port number as text, so it serves as the whole list. When the list
    // already held just this port, its original spelling is kept.
    if (!samePorts) Socket.Ports = section;
}

// Carries struct edits into the ini text without saving the file. It ends by renewing the copies,
// so a second call with no edits in between writes nothing.
void TServerHostIni::UpdateStrings() {
    // Only what changed since reading is written: a key nobody changed keeps its line (or stays
    // away), whatever value it has. How a changed value is written follows the key: texts that
    // became empty and switches that became off lose their key.
    const auto text = [this](const QString& section, const char* ident, const QString& value, const QString& read) {
        if (value == read) return;
        if (value.isEmpty())
            DeleteKey(section, ident);
        else
            WriteValue(section, ident, value);
    };
    // Writes an explicit off, which a switch needs if its default may be on.
    const auto flag = [this](const QString& section, const char* ident, bool value, bool read) {
        if (value != read) WriteBool(section, ident, value);
    };
    // Fits only switches that are off by default, since a removed key reads as the default next
    // time.
    const auto flagOrNone = [this](const QString& section, const char* ident, bool value, bool read) {
        if (value == read) return;
        if (value)
            WriteBool(section, ident, true);
        else
            DeleteKey(section, ident);
    };
    const auto number = [this](const QString& section, const char* ident, int value, int read) {
        if (value != read) WriteInteger(section, ident, value);
    };
    // Here main is the copy from the last reading or writing, not the defaults that the same name
    // holds in ReadSettings.
    const TServerHostMainSettings& main = m_readMain;
    // Written even when empty, unlike the texts below, whose keys are then deleted.
    if (Main.Start != main.Start) WriteValue(MainSection, "Start", Main.Start);
    text(MainSection, "Security", Main.Security, main.Security);
    text(MainSection, "Contents", Main.Contents, main.Contents);
    text(MainSection, "InspectProviders", Main.InspectProviders, main.InspectProviders);
    text(MainSection, "Messenger", Main.Messenger, main.Messenger);
    text(MainSection, "Numerators", Main.Numerators, main.Numerators);
    flag(MainSection, "TrayIcon", Main.TrayIcon, main.TrayIcon);
    flag(MainSection, "AllowUserAlready", Main.AllowUserAlready, main.AllowUserAlready);
    number(MainSection, "SimpleLogin", Main.SimpleLogin, main.SimpleLogin);
    flagOrNone(MainSection, "EmbededSocket", Main.EmbededSocket, main.EmbededSocket);
    number(MainSection, "ForceDisconnectTimeout", Main.ForceDisconnectTimeout, main.ForceDisconnectTimeout);
    text(MainSection, "DynamicBusinessModules", Main.DynamicBusinessModules, main.DynamicBusinessModules);
    text(MainSection, "CommonBusinessModules", Main.CommonBusinessModules, main.CommonBusinessModules);
    number(MainSection, "LoginAttempts", Main.LoginAttempts, main.LoginAttempts);
    number(MainSection, "LoginPeerAttempts", Main.LoginPeerAttempts, main.LoginPeerAttempts);
    number(MainSection, "LoginLockMinutes", Main.LoginLockMinutes, main.LoginLockMinutes);
    number(MainSection, "LoginHashThreads", Main.LoginHashThreads, main.LoginHashThreads);
    number(MainSection, "LoginWaitSeconds", Main.LoginWaitSeconds, main.LoginWaitSeconds);
    flagOrNone(MainSection, "AllowEmptyPasswords", Main.AllowEmptyPasswords, main.AllowEmptyPasswords);
    number(MainSection, "MaxLocksPerUser", Main.MaxLocksPerUser, main.MaxLocksPerUser);
    number(MainSection, "PublicQuotaMB", Main.PublicQuotaMB, main.PublicQuotaMB);
    number(MainSection, "PublicMaxFiles", Main.PublicMaxFiles, main.PublicMaxFiles);
    number(MainSection, "HeapArenas", Main.HeapArenas, main.HeapArenas);

    const TServerHostSocketSettings& socket = m_readSocket;
    text(SocketSection, "Ports", Socket.Ports, socket.Ports);
    text(SocketSection, "HttpPorts", Socket.HttpPorts, socket.HttpPorts);
    flag(SocketSection, "RegisteredOnly", Socket.RegisteredOnly, socket.RegisteredOnly);
    flag(SocketSection, "AllowXML", Socket.AllowXML, socket.AllowXML);
    flag(SocketSection, "ShowHost", Socket.ShowHost, socket.ShowHost);
    flagOrNone(SocketSection, "TlsPlain", Socket.TlsPlain, socket.TlsPlain);
    text(SocketSection, "TlsCertificateFile", Socket.TlsCertificateFile, socket.TlsCertificateFile);
    text(SocketSection, "TlsKeyFile", Socket.TlsKeyFile, socket.TlsKeyFile);
    number(SocketSection, "MaxConnections", Socket.MaxConnections, socket.MaxConnections);
    number(SocketSection, "MaxConnectionsPerAddress", Socket.MaxConnectionsPerAddress, socket.MaxConnectionsPerAddress);
    number(SocketSection, "MaxPendingLoginsPerAddress", Socket.MaxPendingLoginsPerAddress,
           socket.MaxPendingLoginsPerAddress);
    number(SocketSection, "LoggedInShare", Socket.LoggedInShare, socket.LoggedInShare);
    number(SocketSection, "MaxSessionsPerUser", Socket.MaxSessionsPerUser, socket.MaxSessionsPerUser);
    number(SocketSection, "MaxSessionsPerAddress", Socket.MaxSessionsPerAddress, socket.MaxSessionsPerAddress);
    number(SocketSection, "LoginTimeout", Socket.LoginTimeout, socket.LoginTimeout);
    number(SocketSection, "RequestTimeout", Socket.RequestTimeout, socket.RequestTimeout);
    number(SocketSection, "LoginRequestLimit", Socket.LoginRequestLimit, socket.LoginRequestLimit);
    number(SocketSection, "MemoryBudget", Socket.MemoryBudget, socket.MemoryBudget);

    // The mail account: the port 25 (or none) and an account without authentication leave no
    // key; the user name and password go with the authentication.
    const TServerHostSMTPSettings& smtp = m_readSMTP;
    text(SMTPSection, "Host", SMTP.Host, smtp.Host);
    // Changing 25 to 587 writes the key; going back to 25 deletes it, which is enough because a
    // missing Port reads as 25.
    if (SMTP.Port != smtp.Port) {
        if (SMTP.Port == DefaultSMTPPort || SMTP.Port == 0)
            DeleteKey(SMTPSection, "Port");
        else
            WriteInteger(SMTPSection, "Port", SMTP.Port);
    }
    text(SMTPSection, "FromAddress", SMTP.FromAddress, smtp.FromAddress);
    text(SMTPSection, "ToAddress", SMTP.ToAddress, smtp.ToAddress);
    if (SMTP.Authentication) {
        flagOrNone(SMTPSection, "Authentication", true, smtp.Authentication);
        text(SMTPSection, "UserID", SMTP.UserID, smtp.Authentication ? smtp.UserID : QString());
        text(SMTPSection, "UserPassword", SMTP.UserPassword, smtp.Authentication ? smtp.UserPassword : QString());
    } else if (smtp.Authentication) {
        for (const char* key : {"Authentication", "UserID", "UserPassword"})
            DeleteKey(SMTPSection, key);
    }
    KeepAsRead();
}

// Sets the baseline that UpdateStrings compares with, so it has to follow each full reading or
// writing; called between an edit and UpdateStrings, it would make that edit look already written.
void TServerHostIni::KeepAsRead() {
    m_readMain = Main;
    m_readSocket = Socket;
    m_readSMTP = SMTP;
}

// Struct edits go into the text first, or the save would miss them. RestrictToOwner comes before
// the save because the text can hold the mail password; if it throws, nothing is saved.
void TServerHostIni::UpdateFile() {
    UpdateStrings();
    if (!FileName().isEmpty()) RestrictToOwner(FileName());
    TQzIniFile::UpdateFile();
}
