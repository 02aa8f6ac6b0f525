#pragma once
// Unit SvrIni: "ServerHost.ini", the settings file of the application server, in the Bin folder
// (found ignoring case). The server, the administration and monitor programs and the business
// modules open it through TServerHostIni, which reads every setting once into the typed fields
// below, writes back the ones changed since (UpdateFile, in place: every other line stays as it
// is) and builds the report body that the server's error-report mail carries.
//
//   [MAIN]           Start, TrayIcon, InspectProviders, Messenger, AllowUserAlready,
//                    SimpleLogin, Security, Contents, Numerators, EmbededSocket,
//                    ForceDisconnectTimeout, DynamicBusinessModules, CommonBusinessModules,
//                    LoginAttempts, LoginPeerAttempts, LoginLockMinutes, LoginHashThreads,
//                    LoginWaitSeconds, AllowEmptyPasswords, MaxLocksPerUser, PublicQuotaMB, HeapArenas
//   [Socket Server]  Ports, HttpPorts, RegisteredOnly, AllowXML, ShowHost, TlsPlain,
//                    TlsCertificateFile, TlsKeyFile, MaxConnections, MaxConnectionsPerAddress,
//                    MaxPendingLoginsPerAddress, LoggedInShare, MaxSessionsPerUser,
//                    MaxSessionsPerAddress, LoginTimeout, RequestTimeout, LoginRequestLimit,
//                    MemoryBudget
//   [<port number>]  Port, ThreadCacheSize, InterceptGUID, Timeout of one listed port; a port
//                    without a section of its own takes them from [Socket Server]
//   [SMTP]           Host, Port, UserID, UserPassword, FromAddress, ToAddress, Authentication
//   [Messenger]      MaxMessageLength, MaxWaitingPerSender, MaxWaitingPerRecipient,
//                    SendRateMessages, SendRateSeconds (read only; the administrator edits them)
//   [<connect name>] business modules offered to clients of that connect name (CT_CONSOLE ...):
//                    module name=module file
//   [Packages], [Formats] as every settings file (QzIniFiles.h)
//
// A missing file or key, or a value that does not read as its type, gives the default. File
// names in MAIN and in the business-module sections may be written with "\"; they are read
// with "/". Sections other than the ones above are kept as they are.
//
// The SMTP password is kept in the file in the clear because the mail client must send it, so
// the file that UpdateFile writes is readable and writable by its owner only. The password is
// never part of the report body.

#include <corelib/QzIniFiles.h>

#include <QString>
#include <QStringList>

enum class TQuarvoServerStartMode { smApplication, smService };

struct TServerHostMainSettings {
    // "Service" (ignoring case) runs the server as a system service, anything else as a program.
    QString Start = QStringLiteral("Application");
    bool TrayIcon = true;
    QString InspectProviders;        // a business-module file listed by the status services
    QString Messenger;               // business-module file serving IMessenger
    bool AllowUserAlready = true;    // false: a second login under the same name is refused
    int SimpleLogin = 0;             // 1: clients log in without choosing a profile
    QString Security;                // module file of the security store; empty: built-in
    QString Contents;                // module file of the catalog store; empty: built-in
    QString Numerators;              // business-module file serving INumerator
    bool EmbededSocket = false;      // the socket transport runs inside the server
    int ForceDisconnectTimeout = 10; // minutes of idleness before a session is dropped
    QString DynamicBusinessModules;  // comma-separated libraries of dynamic modules
    QString CommonBusinessModules;   // common module files listed by the status services
    // Wrong passwords in a row before a user name, or in all before a client's address, is
    // locked out for LoginLockMinutes (0: that limit is off).
    int LoginAttempts = 5;
    int LoginPeerAttempts = 20;
    int LoginLockMinutes = 15;
    // Threads that hash the passwords of logins at once; 0: half the processors (at least one).
    int LoginHashThreads = 0;
    // Seconds a login waits for its password check before it is told the server is busy.
    int LoginWaitSeconds = 30;
    // Whether a user may log in with an empty password; refused unless set.
    bool AllowEmptyPasswords = false;
    // Object locks that the sessions of one user may hold together (0: no limit).
    int MaxLocksPerUser = 1000;
    // MB that the files one user wrote to the Public folder may take together (0: no limit).
    int PublicQuotaMB = 1024;
    // Files, empty ones too, that one user may have written to the Public folder (0: no limit).
    int PublicMaxFiles = 1000;
    // Heaps the C library may give the server's threads (0: its own choice, eight a processor).
    // Few heaps keep what a crowd of clients freed from staying scattered over many after it left;
    // too few make the threads of clients reading at once queue for them.
    int HeapArenas = 8;
};

struct TServerHostSocketSettings {
    QString Ports = QStringLiteral("211"); // comma-separated TCP ports
    // Comma-separated TCP ports of the HTTP(S) channel; none unless set. Each takes the same
    // settings as a socket port (its own section, else this one).
    QString HttpPorts;
    bool RegisteredOnly = true;
    bool AllowXML = true;
    bool ShowHost = false;
    // The listeners speak TLS unless TlsPlain is on (a tunnel that already encrypts). Their
    // certificate (chain) and key are PEM files; empty names take "ServerHost.crt" and
    // "ServerHost.key" of the Bin folder, which the server makes at its first start.
    bool TlsPlain = false;
    QString TlsCertificateFile;
    QString TlsKeyFile;
    // What keeps the listeners standing under load and misuse; written only when changed.
    int MaxConnections = 1100;  // clients of one port at once; the next one is refused
    // Of one client address, on every port together: connections (and HTTP sessions), and of
    // them the ones that have not logged in (0: no limit).
    int MaxConnectionsPerAddress = 256;
    int MaxPendingLoginsPerAddress = 32;
    // Percent of MaxConnections kept for clients that have logged in: the others never hold
    // more, and when they hold all they may, the oldest of them makes room for a newcomer.
    int LoggedInShare = 25;
    // Logged-in sessions of one user, and of one client address, on every port together
    // (0: no limit).
    int MaxSessionsPerUser = 16;
    int MaxSessionsPerAddress = 128;
    int LoginTimeout = 60;      // seconds a client that has not logged in may stay silent
    int RequestTimeout = 120;   // seconds a started block must take to arrive whole
    int LoginRequestLimit = 64; // KB a block may hold before its client has logged in
    int MemoryBudget = 1024;    // MB that unfinished blocks of every client may hold together
};

inline constexpr int DefaultSocketPort = 211;

// The settings of one listening port of the socket transport.
struct TServerHostPortSettings {
    int Port = DefaultSocketPort;
    int ThreadCacheSize = 10;
    QString InterceptGUID;
    int Timeout = 0;
};

// Whether `port` is a TCP port number (1-65535).
bool IsPortNumber(int port);

// Read only when the file has the section SMTP; without it every field is empty, 0 or false.
// With it, missing keys take: Host the computer's name, Port 25 (also for a value that is no
// port number), UserID the user the server runs as, FromAddress user@computer.
struct TServerHostSMTPSettings {
    QString Host;
    int Port = 0;
    QString UserID;
    QString UserPassword;
    QString FromAddress;
    QString ToAddress;
    bool Authentication = false;
};

// The bounds of the users' message queue, so that one user cannot fill the server's memory or
// database with messages: what one message may hold, how many may wait unread, how fast one user
// may send. 0 turns a bound off.
struct TServerHostMessengerSettings {
    // Characters of a message's text, and bytes of its attached data, together.
    int MaxMessageLength = 16384;
    // Messages waiting unread: sent by one user (to everybody together), and for one user.
    int MaxWaitingPerSender = 200;
    int MaxWaitingPerRecipient = 500;
    // Messages one user may send within any SendRateSeconds seconds.
    int SendRateMessages = 120;
    int SendRateSeconds = 60;
};

class TServerHostIni : public TQzIniFile {
public:
    // "ServerHost.ini" of the Bin folder, the "Formats" applied when asked; then
    // Initialize(loadPackages, true).
    TServerHostIni(bool loadPackages, bool applyFormats);
    // Held only in memory; Initialize(false, false).
    TServerHostIni();
    // That file; Initialize(false, false).
    explicit TServerHostIni(const QString& fileName);
    // Unloads the packages that were loaded.
    ~TServerHostIni() override;

    // Rebuilds the report body, reads every setting, loads the packages when asked (their log
    // goes to the report body), adds the memory status when asked, and lists the file.
    void Initialize(bool loadPackages, bool memoryStatus);
    // Replaces the whole text, then Initialize(false, false).
    void SetStrings(const QStringList& strings) override;

    TQuarvoServerStartMode GetStartMode() const;
    void SetStartMode(TQuarvoServerStartMode mode);

    // Clears `list` and fills it with the keys of `section` in file order, then sorts them
    // (ignoring case) unless `sorted` is false. Nothing when `list` is null or the section does
    // not exist.
    void GetBusinessModuleAliases(const QString& section, QStringList* list, bool sorted = true);
    // The file of module `key` of `section`; empty when either does not exist.
    QString GetBusinessModule(const QString& section, const QString& key);
    // Writes key=value into a business-module section and saves the file; false on any error,
    // and for a name that is not a business-module section (MAIN, Socket Server, SMTP, Packages,
    // Formats), a key that could not be read back as written (empty, with "=" or a line break,
    // starting with "[" or ";") or a value with a line break.
    bool RegisterModule(const QString& section, const QString& key, const QString& value);

    // The ports of Socket.Ports in list order, blanks around them ignored. Raises EConvertError
    // "Неверный номер порта: %s" for an entry that is not a port number.
    QList<int> GetSocketPorts() const;
    // The same for Socket.HttpPorts (empty when none is set).
    QList<int> GetHttpPorts() const;
    // One rule for one port and for several, for the server and the settings pages alike: the
    // settings of the section named by the port's number, else those of "Socket Server" (a
    // missing key takes the default of TServerHostPortSettings); Port is always `port`.
    TServerHostPortSettings ReadPortSettings(int port);
    // Makes `settings` the only listed port: erases the sections of the other ports listed now,
    // sets Socket.Ports to its number and writes what differs from ReadPortSettings into the
    // section named by that number (the one port listed before renumbered in place; a port
    // without a section gets one, with every key, only when something differs). Raises
    // EConvertError for a port that is not a port number, before anything changes.
    void SetSinglePort(const TServerHostPortSettings& settings);

    // Writes the typed fields changed since reading into the text, each in its line (a text
    // that became empty, a false EmbededSocket, TlsPlain or AllowEmptyPasswords, an SMTP port of
    // 25 and the account of an SMTP without authentication lose their keys), then saves the file
    // when its text changed. Errors reach the caller.
    void UpdateFile() override;

    // The report body: "[MAIN]", one line name=value per parameter of the application info,
    // "[REGISTERED]", "Owner=...", "Organization=...", then what loading and Initialize added.
    QStringList* GetInfoListForPackages() override { return &m_infoList; }
    // The settings files read: this file's path after each Initialize (none in memory).
    const QStringList& SettingsFiles() const noexcept { return m_settingsFiles; }

    TServerHostMainSettings Main;
    TServerHostSocketSettings Socket;
    TServerHostSMTPSettings SMTP;
    TServerHostMessengerSettings Messenger;

private:
    struct NoInitialize {};
    TServerHostIni(const QString& fileName, NoInitialize);

    void ReadSettings();
    void UpdateStrings();
    // The typed fields as read (or last written): only what differs from them is written.
    void KeepAsRead();
    TServerHostMainSettings m_readMain;
    TServerHostSocketSettings m_readSocket;
    TServerHostSMTPSettings m_readSMTP;

    QStringList m_infoList;
    QStringList m_settingsFiles;
};
