#pragma once
// Unit QzDBClient: the client's one session with an application server. The process-wide broker
// (GetBrokerEntry) is the session: which server description is current, its connection kind,
// cipher and compression settings, connect name and alias list; the server and session
// information of the login; the registry of business modules the process uses; the listeners of
// connect and disconnect; the keep-alive. Broker components placed on forms and data modules are
// views of that one session: they report its state, forward to it, keep one business module of
// the server alive while they live and get connect and disconnect notices.
//
// Choosing a server description (SetIniSection on the process-wide broker) reads the section of
// the servers file (ServersIniFile.h) into the session and the connection of its kind.
//
// Connecting the session runs the login service (LoginService.h); once it succeeds the business
// modules still listed from a session that was lost are created again, the listeners are told
// and the keep-alive starts. Every keep-alive tick asks the server LoggedCheck; a session the
// server dropped, or whose transport broke, is lost: the transport closes, the tick stops and the
// abnormal-disconnect handler runs once; the modules stay listed for the next login.
//
// Every service of the server is a method of the broker below that calls one member of the
// server's session object by name (any broker component reaches the same session). A call that
// the server refuses raises its text (EOleException) to the caller; a call made while offline
// raises EDBClientError, except where a method says that it answers a neutral value offline.
// File and stream contents are protected as the description's CipherFiles and CompressionFiles
// say, keyed by the random key of the session.
//
// Locks: the broker lock serialises the connect and disconnect notices, the keep-alive's call of
// the abnormal-disconnect handler and the setting of the process-wide handlers; the module lock
// guards the module registry and the listener list. When both are needed the broker lock is taken
// first. All of it runs on the client's main thread; both locks are re-entrant.

#include "dataclient/ConnectProperties.h"
#include "dataclient/ServerConnections.h"

#include <corelib/Components.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/DBClientIntf.h>
#include <dataset/AppServer.h>
#include <dataset/DataSet.h>
#include <dataset/Params.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class TQzParams;

inline constexpr char DefaultConnectName[] = "CT_CONSOLE";
// The business module every console session opens.
inline constexpr char ConsoleBusinessModule[] = "MDBROWSER";
// The longest name of a server description the session records.
inline constexpr int MaxIniSectionLength = 255;
// The keep-alive period of a new session, and the shortest one a handler may ask for (ms).
inline constexpr int DefaultKeepAlivePeriod = 60000;
inline constexpr int MinKeepAlivePeriod = 15000;
// What a lost session is put down to when the server ended it without saying why.
inline const QString SessionEndedByServerText = QStringLiteral("Сеанс завершен сервером");

// Kinds the server calls take as their ordinal numbers.
enum TSecurityObjectType : int { stEnterprise, stRole, stAction, stUser, stCounter, stNumerator };
enum TBusinessObjectType : int { btProvider, btStoredProc };
// The server's lock table names its own states alike.
namespace QzDBClient {
enum TLockObjectState : int { lsUnlock, lsLock, lsCheck };
}

// Published: Connected, ConnectionType, BusinessModule (stored), IniSection (none but
// BusinessModule stored), DCOMProperties, SocketProperties, WebProperties, ConnectName (stored
// when not "CT_CONSOLE"), OnConnect, OnDisconnect.
class TQzConnectionBroker : public TComponent, public IConnectionHooker {
    VORNA_PERSISTENT(TQzConnectionBroker)

    using TNotify = std::function<void(TObject* sender)>;

    explicit TQzConnectionBroker(TComponent* owner = nullptr);
    ~TQzConnectionBroker() override;

    TNotify OnConnect;
    TNotify OnDisconnect;

    // The current server description; setting runs the selection on this broker (see top).
    QString IniSection() const;
    void SetIniSection(const QString& name);
    // The section names of the servers file in file order; nothing for a null list.
    void GetIniSectionList(QStringList* strings) const;

    // The kind of the session's connection (a number 0-2; EDBClientError for any other).
    int ConnectionType() const { return GetConnectionType(); }
    void SetConnectionType(int value) { DoSetConnectionType(value); }

    TDCOMProperties& DCOMProperties() const noexcept { return *m_dcom; }
    TSocketProperties& SocketProperties() const noexcept { return *m_socket; }
    TWebProperties& WebProperties() const noexcept { return *m_web; }

    // The connection of the current kind, its session object (Null offline) and its provider calls
    // (nullptr offline).
    TQzChannelConnection& GetDispatchConnection() const;
    Variant GetAppServer() const;
    std::shared_ptr<IAppServer> GetServer() const;
    bool IsGlobalBroker() const noexcept { return m_isSession; }

    // The business module this broker keeps alive on the server while the session runs.
    const QString& BusinessModule() const noexcept { return m_businessModule; }
    // Whether this broker has asked the module registry for its module.
    bool ModuleAdded() const noexcept { return m_moduleAdded; }

    // Virtual operations, in their fixed order. On a component they forward to the session.
    virtual void SetProfileChanged(bool value);
    virtual void StoreOldIniSection();
    // A different name: the current one is released, the new one added unless this broker's
    // module is already added; a failure of the server reaches the caller.
    virtual void SetBusinessModule(const QString& name);
    virtual int GetCipherDataPackets() const;
    virtual int GetCompressionDataPackets() const;
    virtual int GetCipherFiles() const;
    virtual int GetCompressionFiles() const;
    // The session's ClientInfo in the provider's packed form.
    virtual Variant GetClientInfo() const;
    virtual QStringList GetAliases() const;
    virtual bool GetConnected() const;
    // On the session true logs in (the login service) and false disconnects it and closes the
    // transport. On a component true connects the session, or when it is connected renotifies
    // this broker; false releases this broker's module and fires its OnDisconnect, and closes the
    // session only in design mode.
    virtual void SetConnected(bool value);
    // The session's last error: the server's LastError while a server object exists.
    virtual QString GetLastServerError();
    virtual int GetConnectionType() const;
    virtual QString GetConnectName() const;
    // Design mode only: a different name closes a connected session and becomes the session's.
    virtual void SetConnectName(const QString& name);
    virtual const TParams& GetServerInfo() const;
    virtual const TParams& GetSessionInfo() const;
    virtual void DoAddToConnectionHooker();
    virtual void DoRemoveFromConnectionHooker();
    virtual void DoAfterConnect();
    virtual void DoAfterDisconnect();
    virtual bool DoBeforeConnect();
    virtual void DoBeforeDisconnect();
    virtual bool DoLoginDialog();

    // The module registry of the process (use counts, names ignoring case). Add: a listed name
    // is counted once more; a new one is created on the server while connected (a refusal clears
    // vSaveUserName and raises) and listed; offline nothing is listed. Either way this broker's
    // module counts as added. Remove: counted down (to nothing when forced); at nothing the entry
    // goes and, while connected, the server destroys the module (a refusal raises after the entry
    // is gone). This broker's added mark is cleared.
    void AddBusinessModule(const QString& name);
    void RemoveBusinessModule(const QString& name, bool force);

    // The session information: UserID, RoleID, EnterpriseID by index 0-2 (the null GUID for
    // another index or a value that is no GUID); the names User, Role, Enterprise by index; the
    // user's weight (1 when absent); from the server information IsAdmin and SimpleLogin.
    TGUID GetGUIDs(int index) const;
    QString GetNames(int index) const;
    int GetWeight() const;
    bool GetIsAdmin() const;
    int GetSimpleLogin() const;
    // The random key of the session that protects its packets and files (null before login).
    TGUID GetSessionKey() const;
    // Section/User/ then Enterprise/ (SimpleLogin 0 or 2) then Role/ (SimpleLogin 0), with "\";
    // the unique form has the braced GUIDs of user, enterprise and role in place of the names.
    QString GetProfileSubDir() const;
    QString GetUniqueProfileSubDir() const;

    // IConnectionHooker: DoAfterConnect and DoAfterDisconnect; a failure answers 1 and its text
    // stays in NoticeError.
    int AppServerConnectEvent() override;
    int AppServerDisconnectEvent() override;
    const QString& NoticeError() const noexcept { return m_noticeError; }

    // A component registers itself as a listener once its owner has loaded it.
    void Loaded() override;

    // --- Modules, users and hints. Offline (and for a null list) the list is left as it is.
    void GetBusinessModuleList(QStringList* strings);
    void GetOnlineUsers(QStringList* strings);
    // The lists are filled only when the server answers something.
    void GetUsers(QStringList* strings);
    // Lines UserID=UserName.
    void GetUsersEx(QStringList* strings);
    void GetProviderHints(QStringList* names, QStringList* hints);
    void GetProcHints(QStringList* names, QStringList* hints);
    // The server's module tree data as it comes.
    Variant GetBusinessTree();
    // The parameters of a provider or stored procedure of the session's modules. `clear` empties
    // `params` first and then takes the server's list; otherwise the server's parameters are
    // joined in (same names assigned, missing ones added). Every parameter without a display
    // name gets its name as display name.
    void GetBusinessObjectParams(TBusinessObjectType objectType, const QString& objectName, TQzParams* params,
                                 bool clear);

    // --- Procedures, units and server modules.
    // The server's answer; the parameters come back into `params` when the server sends them.
    bool ExecAppServerProc(const QString& procName, TParams* params, Variant& ownerData);
    void RunUnit(const QString& unitName, TParams* params, bool allowMultiInstance, int priority,
                 int cycleSleep);
    bool IsUnitRunning(const QString& unitName);
    // The unit file `fileName` and, when it exists, its ".dfm" companion.
    bool RegisterDataModule(const QString& registeredName, const QString& fileName);
    bool RegisterDataModule(const QString& registeredName, const QString& fileName, const QStringList& pas,
                            const QStringList& dfm);
    bool RegisterDLLModule(const QString& registeredName, const QString& fileName);

    // --- Messages between users. Offline: nothing, false or 0.
    void GetSubjects(QStringList* strings);
    bool CreateSubject(const QString& subjectName);
    bool DeleteSubject(const QString& subjectName);
    void SendData(const QString& subject, const QString& recipient, int flags, const Variant& data);
    void SendText(const QString& subject, const QString& recipient, int flags, const QStringList& lines);
    // `time` is the platform's date-time (days since 1899-12-30).
    int ReceiveData(QString& subject, QString& sender, double& time, int& flags, Variant& data,
                    bool canRemove);
    // `strings` takes the lines of the message when it has any.
    int ReceiveText(QString& subject, QString& sender, double& time, int& flags, QStringList* strings,
                    bool canRemove);

    // --- Files and streams; `fileDir` names the folder kind on both sides.
    bool LoadPublicFile(const QString& fileName, const QString& localFileName);
    bool SavePublicFile(const QString& localFileName, const QString& fileName);
    bool CheckFileInfo(TQzFileDir fileDir, const QString& fileName, int& version, int& age, int& checkSum,
                       TQzFileInfoStates states);
    bool GetURLStream(const QString& url, QIODevice* stream);
    bool PutStream(TQzFileDir fileDir, const QString& fileName, QIODevice* stream);
    // The client's file of the same folder kind and name.
    bool PutFile(TQzFileDir fileDir, const QString& fileName);
    bool IsFileExists(TQzFileDir fileDir, const QString& fileName);
    // `age` comes back as the file's packed date-time; the server's -1 leaves `stream` alone.
    bool GetStream(TQzFileDir fileDir, const QString& fileName, QIODevice* stream, int& age);
    // Saves the server's file as the client's file of the same folder kind and name, replacing
    // it whole; with `setDate` it takes the server file's date.
    bool GetFile(TQzFileDir fileDir, const QString& fileName, bool setDate);
    // The names of the server's files matching the mask.
    bool GetFileList(TQzFileDir fileDir, const QString& fileMask, QStringList* strings);

    // --- Security.
    // Asks the user through the login service; false when declined, else the server's answer.
    bool ChangePassword();
    // `params` is cleared and refilled from the server's reply.
    bool EditSecurityObject(TSecurityObjectType objectType, const QString& objectID,
                            const QString& objectName, TParams* params);
    bool DeleteSecurityObject(TSecurityObjectType objectType, const QString& objectID);
    int CheckSecurityObject(TSecurityObjectType objectType, const QString& objectID, TParams* params);
    // Whether a user with the right confirmed the action (ShowConfirmActionDialog).
    bool ConfirmAction(int actionType, const QString& actionCode);

    // --- Locks and numerators.
    Variant GetLockData();
    void GetLockedList(QStringList* strings, bool currentUser);
    bool LockObject(const QString& objectID, QzDBClient::TLockObjectState lockState, QString& lockMsg);
    // Administrators only: the lock of `objectID` that the user `holderID` holds goes, whichever
    // of his sessions took it; true when that user no longer holds it.
    bool ReleaseLock(const QString& objectID, const QString& holderID);
    QString NextNumerator(const QString& code);
    void GetNumeratorList(QStringList* strings);

    // --- Catalog contents.
    // Available: the server answers more than 0; for design: it answers 3 or -2.
    bool IsSVRAvailable(const QString& svrName, TQzContentsType contentsType);
    bool IsSVRDesignAvailable(const QString& svrName, TQzContentsType contentsType);
    // The catalog file into `stream` (from its start, cut to its length); the catalog's key, the
    // null GUID for a null stream (no call then).
    TGUID _GetContents(const QString& fileName, QIODevice* stream, TQzContentsType contentsType,
                       bool designMode, bool disableAllowed);
    TGUID GetContents(const QString& fileName, QIODevice* stream, TQzContentsType contentsType,
                      bool designMode);
    void _GetContentsList(QStringList* strings, TQzContentsType contentsType, bool disableAllowed);
    // In design mode only the catalogs available for design stay.
    void GetContentsList(QStringList* strings, TQzContentsType contentsType, bool designMode);

protected:
    // On a component: when the kind differs and no section is current, closes a connected
    // session and sets the session's kind; ignored while a section is current.
    virtual void DoSetConnectionType(int value);

    // Calls the session object's `Member` (srvcore/SessionContract.h) with `args` made by
    // MemberArgs; the by-reference slots come back in `args`. Raises EDBClientError while offline.
    template <class Member> Variant CallServer(std::vector<TDispArg>& args) {
        Q_ASSERT_X(MatchesContract<Member>(args), Member::Text(),
                   "arguments passed otherwise than the contract says");
        return CallServer(Member::Name(), args);
    }
    // The same for a member whose by-reference slots the caller does not read.
    template <class Member, class... Args> Variant CallMember(Args&&... args) {
        auto list = MemberArgs<Member>(std::forward<Args>(args)...);
        return CallServer<Member>(list);
    }
    bool HasServer() const { return !GetAppServer().IsEmptyOrNull(); }

    bool m_isSession = false;

private:
    // By name; the session's published members go by their fixed numbers.
    Variant CallServer(const QString& name, std::vector<TDispArg>& args);
    Variant ProtectFile(const Variant& data) const;
    Variant UnprotectFile(const Variant& data) const;
    // A string-list reply into the list.
    // Calls a member whose one argument is a list given back by reference.
    template <class Member> void FillFromServer(QStringList* strings, const Variant& start = Variant());

    std::unique_ptr<TDCOMProperties> m_dcom;
    std::unique_ptr<TSocketProperties> m_socket;
    std::unique_ptr<TWebProperties> m_web;
    QString m_businessModule;
    bool m_moduleAdded = false;
    bool m_hooked = false;
    QString m_noticeError;
};

class TKeepAliveTimer;

// The process-wide broker: the session itself.
class TIntrConnectionBroker : public TQzConnectionBroker {
    VORNA_PERSISTENT(TIntrConnectionBroker)

    using TBeforeConnect = std::function<void(TQzConnectionBroker* broker, bool& allow)>;

    TIntrConnectionBroker();
    ~TIntrConnectionBroker() override;

    void SetProfileChanged(bool value) override { m_profileChanged = value; }
    void StoreOldIniSection() override;
    int GetCipherDataPackets() const override;
    int GetCompressionDataPackets() const override;
    int GetCipherFiles() const override;
    int GetCompressionFiles() const override;
    Variant GetClientInfo() const override;
    QStringList GetAliases() const override;
    bool GetConnected() const override;
    void SetConnected(bool value) override;
    QString GetLastServerError() override;
    int GetConnectionType() const override;
    QString GetConnectName() const override;
    void SetConnectName(const QString& name) override;
    const TParams& GetServerInfo() const override { return *m_serverInfo; }
    const TParams& GetSessionInfo() const override { return *m_sessionInfo; }
    void DoAddToConnectionHooker() override {}
    void DoRemoveFromConnectionHooker() override {}
    // OnConnect, every listener, the keep-alive restarted, and on a console session its module.
    void DoAfterConnect() override;
    // The keep-alive stopped, every listener, then Logout and OnDisconnect while a server object
    // exists (OnDisconnect only after a Logout the server took; a server that cannot be reached
    // any more has no session to log out of, which is logged and not raised).
    void DoAfterDisconnect() override;
    // True unless the process-wide before-connect handler forbids it.
    bool DoBeforeConnect() override;
    // Every listed module released, from the last to the first, forced.
    void DoBeforeDisconnect() override;
    bool DoLoginDialog() override;

    // The application information followed by ConnectName, ConnectionType, CipherDataPackets,
    // CompressionDataPackets, CipherFiles, CompressionFiles (16-bit) and LoginTime, all input
    // parameters; sent with the login.
    TParams& ClientInfo() const noexcept { return *m_clientInfo; }
    // The alias lines of the current description, sent with every module creation.
    QStringList& Aliases() noexcept { return m_aliases; }
    // The description that was current before the last selection.
    const QString& OldIniSection() const noexcept { return m_oldSection; }
    bool ProfileChanged() const noexcept { return m_profileChanged; }

    // The server's part of a login, for login services. Login: the server's result (0 success);
    // on success ServerInfo and SessionInfo hold the server's replies and `profiles` the user's
    // profile tree data. SelectProfile: the chosen role and enterprise; SessionInfo follows.
    int LoginOnServer(const QString& userName, const QString& password, Variant& profiles);
    void SelectProfileOnServer(const TGUID& roleID, const TGUID& enterpriseID, const QString& roleName,
                               const QString& enterpriseName);

    // The keep-alive: its period (ms), whether it runs, and one tick of it. A tick of a logged-in
    // session asks the server LoggedCheck; a false answer, a broken transport or a call that
    // fails lose the session (see top).
    int KeepAlivePeriod() const noexcept { return m_keepAlivePeriod; }
    bool KeepAliveActive() const;
    void KeepAliveTick();
    // The period a server's disconnect time-out (ms) asks for: a quarter of it when that is below
    // the current period's 60 s rule, else the current period.
    static int PeriodForTimeout(int disconnectTimeout, int currentPeriod);
    // Why the last session was lost (the server's or the transport's words); empty after a login
    // or a disconnect of the user's own.
    const QString& LostReason() const noexcept { return m_lostReason; }
    // Whether the server ended the last session lost (LostReason is then its words for the user).
    bool LostByServer() const noexcept { return m_lostByServer; }
    // Whether the server has said that it ended the live session; looks at what arrived without
    // waiting. A watch between the keep-alive's calls ticks it (KeepAliveTick) when so.
    bool SessionEndedByServer();

    void SetAbnormalDisconnectHandler(TNotify handler, int period);
    void SetBeforeConnectHandler(TBeforeConnect handler);
    void SetConnectHandler(TNotify handler);
    void SetDisconnectHandler(TNotify handler);

    // The whole disconnect: Connected false, then the transport closed.
    void Disconnect();

protected:
    void DoSetConnectionType(int value) override;

private:
    void RestartKeepAlive();
    void StopKeepAlive();
    // Creates every listed module again on the new session; the refusals' texts.
    QStringList RecreateModules();
    void LoseSession(const QString& reason, bool byServer = false);

    std::unique_ptr<TParams> m_clientInfo;
    std::unique_ptr<TParams> m_serverInfo;
    std::unique_ptr<TParams> m_sessionInfo;
    QStringList m_aliases;
    QString m_oldSection;
    QString m_lastServerError;
    QString m_lostReason;
    bool m_lostByServer = false;
    bool m_profileChanged = true;
    // Logged in through the login service and not lost or disconnected since.
    bool m_loggedIn = false;
    int m_keepAlivePeriod = DefaultKeepAlivePeriod;
    std::unique_ptr<TKeepAliveTimer> m_keepAlive;
    TNotify m_onAbnormalDisconnect;
    TBeforeConnect m_onBeforeConnect;
};

// The process-wide broker, made on first use.
TIntrConnectionBroker* GetBrokerEntry();

// Connects the session: a non-empty connect name becomes the session's; a non-empty section is
// selected only when `profileChanged`; a connected session is disconnected first; then the
// login. The server object (Null when not connected).
Variant DoConnect(bool profileChanged, const QString& iniSection, const QString& connectName);
// Disconnects the session; the saved user name is cleared also when that fails (the failure is
// passed on).
void DoDisconnect();
bool IsGlobalAppServerConnected();
// The current section when connected, else empty.
QString GetGlobalAppServerName();
// The user's name when connected, else empty.
QString GetActiveUserName();
// "Role (Enterprise)", nothing or the enterprise, by the server's SimpleLogin; empty offline.
QString GetActiveProfileString();
// Handlers of the session, each set under the broker lock. The abnormal-disconnect handler also
// may shorten the keep-alive period (at least 15000 ms, and not beyond a quarter of the server's
// disconnect time-out).
void InitializeAbnormalDisconnectEvent(TQzConnectionBroker::TNotify handler, int period);
void InitializeGlobalBeforeConnectEvent(TIntrConnectionBroker::TBeforeConnect handler);
void InitializeGlobalConnectEvent(TQzConnectionBroker::TNotify handler);
void InitializeGlobalDisconnectEvent(TQzConnectionBroker::TNotify handler);
// Listeners of connect and disconnect, not owned: each removes itself before it goes. One added
// while the session is connected is told of the next connect.
void AddConnectionHookerInterface(IConnectionHooker* hooker);
void RemoveConnectionHookerInterface(IConnectionHooker* hooker);

// Runs a procedure of `moduleName`, which is held open for the call. False offline.
bool ExecAppServerProc(const QString& moduleName, const QString& procName, TParams* params,
                       Variant& ownerData);

// One line of the server's Updates: the braced GUID of an update and the version offered.
struct TAppServerUpdate {
    QString key;
    int version = 0;
};
// A line longer than 38 characters whose 38th is "}" splits into the GUID and the version that
// follows (0 when it is no number); any other line is the key whole, with version 0.
TAppServerUpdate SplitUpdateLine(const QString& line);
// The updates the server offers that this machine lacks: an update is present when the machine's
// installed applications, else its installed updates, have its key with at least the version
// offered and a FileName that exists in the Bin folder. The missing lines go into `strings`;
// true when one is missing. False offline or when the server offers none.
bool CheckAppServerUpdates(QStringList* strings);

// Whether a dataset holds changes not yet sent: false for nullptr or a closed dataset; otherwise
// a pending edit is posted first, then a client dataset answers its change count, a dataset of the
// system (IDataSet) its own; any other dataset answers false.
bool IsModified(TDataSet* dataSet);
