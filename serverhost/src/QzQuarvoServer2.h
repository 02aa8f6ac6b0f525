#pragma once
// TQzQuarvoServer2: the session object that serves one client, over the socket transport or in
// process: the provider calls of its business modules and the late-bound server contract
// (class "quarvoserver2.QzQuarvoServer2"), members in their fixed order and DISPIDs.
//
// Identity: the user, role, enterprise, weight and administrator right of a call always come from
// the session's own login, never from what a client sends. Packets are protected with a random
// key made at each login and handed to the client in the session information ("SessionKey");
// the user's ID, which other clients can learn, is never the key. Logging out, or in again,
// stops the session's business modules, so nothing opened for one identity serves another.
//
// The methods live by subject: login, users and security objects in QzQuarvoServer2Login.cpp,
// the contract's member table in QzQuarvoServer2Members.cpp.

#include "QzBaseServer.h"
#include "ServerFiles.h"
#include "SharedSession.h"

#include <dataset/Params.h>
#include <rpc/ClassRegistry.h>

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TQzAppServerModuleObject;
class TRDMSharedObject;

enum class TxLoginResult {
    lrSuccess,
    lrAccessDenied,
    lrMustChangePassword,
    lrDifferentVersion,
    lrUserAlready
};

inline const QString QzQuarvoServer2ProgID = QStringLiteral("quarvoserver2.QzQuarvoServer2");
inline constexpr TGUID CLASS_QzQuarvoServer2 = TGUID::Parse("{FD9A8275-AA5B-44E0-91FB-81F83C7B0D62}");
inline constexpr TGUID IID_IQzQuarvoServer2 = TGUID::Parse("{D7CA08A8-40A3-4C35-9CE6-58F9F2E86080}");

enum class TxBusinessObjectType { btProvider, btStoredProc };

// Where a session stands: not logged in, logged in, a profile chosen, or logged in on a server
// whose users choose no profile (SimpleLogin 1).
enum class TSessionState { ssLoggedOut, ssLoggedIn, ssProfileChosen, ssWithoutProfiles };

class TQzQuarvoServer2 : public TQzBaseServer,
                         public TSharedSession,
                         public virtual IDynamicBusinessModules,
                         public virtual IRemoteDataModule,
                         public IRpcLoginState {
public:
    // A session of the process's shared object (SharedObject()).
    TQzQuarvoServer2();
    // A session of `shared` (nullptr: none; every call then answers its default).
    explicit TQzQuarvoServer2(TRDMSharedObject* shared);
    ~TQzQuarvoServer2() override;

    TSessionState State() const noexcept { return m_state.load(); }
    bool LoggedIn() const noexcept { return State() != TSessionState::ssLoggedOut; }
    // The listener holds a client that has not logged in to the limits of a stranger, and ends
    // the HTTP session of one that the server disconnected.
    bool RpcLoggedIn() const override { return LoggedIn(); }
    bool RpcSessionEnded() const override { return m_sessionEnded.load(); }
    QString RpcSessionEndReason() const override;
    void RpcConnectionGone(bool gone) override;
    // The connection was dropped on the server (its window's list of connections): the session
    // ends as a forced disconnect does, and the log says whose it was.
    void RpcEndSession(const QString& reason) override;
    // False while logged out; after the server ended the session its reason is the last error.
    bool LoggedCheck();
    bool CheckAdmin(bool raiseIfNot);
    QString GetConnectName() const { return m_userInfo.ConnectName; }
    Variant GetSessionInfo() const;
    void StartModule(const QString& moduleName, const QString& fileName, const Variant& aliases);
    void StopModule(int index);
    // The modules the session's dynamic container made (those of no file, which build their
    // providers from the server's catalogs) made again, each in its place, with their aliases.
    void RemakeDynamicModules();
    void StopModules();
    int ModuleCount() const noexcept { return int(m_modules.size()); }

    // Called after a forced disconnect, so that the transport can close the client's line.
    std::function<void()> OnForcedDisconnect;

    // TSharedSession
    int RDMID() const override { return m_rdmid; }
    QString SessionUserName() const override;
    quint32 LastActivity() const override { return m_lastActivity.load(); }
    void SetLastActivity(quint32 tick) override { m_lastActivity.store(tick); }
    quint32 ConnectionGoneSince() const override { return m_connectionGoneAt.load(); }
    void FillTreeInfo(TSvrTreeInfo& tree) override;
    void ForceDisconnect(const QString& reason) override;

    // IDynamicBusinessModules
    void GetBusinessModuleList(PUserInfo userInfo, QStringList& list, const Variant& aliases) override;
    std::shared_ptr<TObject> CreateBusinessModule(PUserInfo userInfo, const QString& moduleName,
                                                  const Variant& aliases) override;
    void SetCryptFileSystem(const TGUID& key) override;
    // IRemoteDataModule
    PUserInfo GetUserInfo() override { return &m_userInfo; }

    // The methods of the contract.
    TxLoginResult Login(const QString& userName, const QString& password, const Variant& clientInfo,
                        Variant& serverInfo, Variant& sessionInfo, Variant& profiles);
    void Logout();
    void CreateBusinessModule(const QString& moduleName, const Variant& aliases);
    void DestroyBusinessModule(const QString& moduleName);
    void GetBusinessModuleList(Variant& moduleList);
    void PrepareProviderData(const QString& providerName, const Variant& providerData, int tag,
                             Variant& ownerData);
    QString LastError();
    void GetOnlineUsers(Variant& userList);
    void SelectProfile(const QString& roleID, const QString& enterpriseID, const QString& roleName,
                       const QString& enterpriseName, Variant& sessionInfo);
    bool ChangePassword(const QString& oldPassword, const QString& newPassword);
    void GetUsers(Variant& users);
    bool IsUnitRunning(const QString& unitName);
    void GetProfiles(Variant& profiles);
    void GetProviderHints(Variant& providerNames, Variant& providerHints);
    bool EditSecurityObject(int objectType, const QString& objectID, const QString& objectName,
                            Variant& objectParams);
    bool DeleteSecurityObject(int objectType, const QString& objectID);
    bool ExecProc(const QString& procName, Variant& params, Variant& ownerData);
    bool ConfirmAction();
    bool CheckUserProfiles(const QString& userName, const QString& password, Variant& profileData);
    void GetProcHints(Variant& procNames, Variant& procHints);
    int CheckSecurityObject(int objectType, const QString& objectID);
    bool LockObject(const QString& objectID, int lockState, QString& lockMsg);
    // Administrators only: the lock of `objectID` held by the user `holderID` goes, whichever
    // session took it (TRDMSharedObject::ReleaseLock).
    bool ReleaseLock(const QString& objectID, const QString& holderID);
    QString NextNumerator(const QString& code);
    QString NextCounter(const QString& code);
    QString GetCounter(const QString& code);
    void GetNumeratorList(Variant& codeList);
    Variant GetSecurityData(int securityType, int subType);
    bool SetSecurityData(int securityType, int subType, const Variant& data);
    void GetUsersEx(Variant& users);
    Variant GetLockData();

    // Files, units, catalogs, messages and error reports (QzQuarvoServer2Files.cpp,
    // QzQuarvoServer2Services.cpp); a file name from the client stays inside its folder
    // (ServerFiles.h).
    void SendData(const QString& subject, const QString& recipient, int flags, const Variant& ownerData);
    int ReceiveData(QString& subject, QString& sender, double& time, int& flags, Variant& ownerData,
                    bool canRemove);
    void RunUnit(const QString& unitName, const Variant& params, bool allowMultiInstance, int priority,
                 int cycleSleep);
    void GetContents(const QString& fileName, Variant& contents, int contentsType, bool designMode,
                     bool disableAllowed);
    bool GetFile(int fileDir, const QString& fileName, Variant& fileData, int& age);
    void GetContentsList(Variant& contentsList, int contentsType, bool disableAllowed);
    bool CheckFileInfo(int fileDir, const QString& fileName, int version, int age, int checkSum,
                       int fileInfoStates);
    void SendError(const QString& unitFile, const QString& description, int charNo, int lineNo,
                   const Variant& memoryStatus);
    void GetSubjects(Variant& subjects);
    bool CreateSubject(const QString& subjectName);
    bool DeleteSubject(const QString& subjectName);
    bool RegisterTextDataModule(const QString& registeredName, const QString& fileName, const Variant& pas,
                                const Variant& dfm);
    bool RegisterDataModule(const QString& registeredName, const QString& fileName, const Variant& pas,
                            const Variant& dfm);
    bool RegisterDLLModule(const QString& registeredName, const QString& fileName, const Variant& file);
    bool SavePublicFile(const QString& fileName, const Variant& fileData);
    bool LoadPublicFile(const QString& fileName, Variant& fileData);
    bool GetURLStream(const QString& url, Variant& stream);
    QString GetUpdateFileName(const QString& id);
    int IsSVRAvailable(const QString& svrName, int contentsType);
    void GetLockedList(Variant& lockedList, bool currentUser);
    Variant GetBusinessTree();
    bool PutFile(int fileDir, const QString& fileName, const Variant& fileData);
    Variant GetBusinessObjectParams(int objectType, const QString& objectName);
    bool DelFile(int fileDir, const QString& fileName);
    // The "SQLDialect" of the connection's section, 0 when it names none or no number.
    int GetSQLDialect(const QString& connection);
    // The engine the connection's string names ("SQLite", "PostgreSQL"), which the statements
    // generated for it follow; empty for a section that is not there, or that names a provider
    // no engine serves.
    QString GetSQLEngine(const QString& connection);
    // The section names of the database connections file: names only, never its contents.
    Variant GetDBConnectionNames();
    // The section SMTP of the settings as ini lines, with its public keys only: Host, Port,
    // FromAddress and Authentication. Empty when the settings have no such section.
    Variant GetSMTPSettings();

protected:
    // A session that is not logged in reaches no provider: "Logged fail".
    void CheckProviderAccess() override;
    void DoAfterApplyUpdates(const QString& providerName, const Variant& delta, Variant& ownerData,
                             const Variant& result) override;
    void DoAfterGetRecords(const QString& providerName, const QString& commandText, bool fetched,
                           const Variant& result, int count, int options, Variant& params,
                           Variant& ownerData) override;
    void FreeIntResource() override;
    TGUID GetCryptGUID() override;
    bool GetCipherDataPackets() override;
    bool GetCompressionDataPackets() override;
    int CipherSwitch() override;
    int CompressionLevel() override;

private:
    void AddMembers();
    TServerFiles Files() const;
    bool IsAdminSession();
    // File data protected with the session's key and the client's file switches, and back.
    Variant ProtectFile(const Variant& data);
    Variant UnprotectFile(const Variant& data);
    QByteArray ReadFileOrCopy(const QString& path);
    // The catalog file `path` (named `fileName` by the client) written from this session, which
    // must hold its lock; EOleException E_LOCK_VIOLATION naming the holder otherwise.
    void WriteCatalog(const QString& fileName, const QString& path, const QByteArray& bytes);
    bool RegisterModuleFiles(const QString& registeredName, const QString& fileName, const QString& folder,
                             const QString& extension, const std::vector<std::pair<QString, Variant>>& files);
    // Raises the refusal as the session's error (LastError).
    void Refuse(const std::exception& e);
    int ClientInfoInt(const char* name) const;
    void ClearIdentity();
    void Inspect(const QString& providerName, const Variant& data, bool updates);
    void RaiseFailure(const QString& text);
    // The GUID of a security object's ID text; "Неизвестный идентификатор" for another text.
    TGUID SecurityObjectID(const QString& text, const char* logContext);

    TRDMSharedObject* m_shared;
    std::atomic<TSessionState> m_state{TSessionState::ssLoggedOut};
    TUserInfo m_userInfo;
    TParams m_clientInfo;
    TGUID m_packetKey; // random, made at each login
    std::vector<std::pair<QString, std::unique_ptr<TQzAppServerModuleObject>>> m_modules;
    QString m_lastError;
    std::atomic<quint32> m_lastActivity{0};
    std::atomic<bool> m_sessionEnded{false}; // disconnected by the server, until a new login
    mutable std::mutex m_endReasonLock;      // guards m_endReason, which the listener reads
    QString m_endReason;                     // why the server disconnected the session
    // See ConnectionGoneSince.
    std::atomic<quint32> m_connectionGoneAt{0};
    const int m_rdmid;
    bool m_freed = false;
};

// Registers the session class for creation by name over the transports (enabled for the socket
// transport), or takes it away again. Failures are logged and swallowed.
void UpdateServerRegistry(TRpcClassRegistry& registry, bool registering);
