#pragma once
// TRDMSharedObject: everything the sessions of one server process share: the settings file, the
// security and catalog stores, the messenger, numerator and dynamic-module libraries, the online
// list, the process threads clients started, the table of object locks and the idle timer that
// drops silent sessions. Exactly one exists (SharedObject()).
//
// Each piece of shared state has one owner here and one lock, named where it is declared. A
// session calls in holding its own lock; no lock here is held while a session's lock is taken:
// the idle timer and DisconnectUser pick the sessions to drop under the online-list lock, let it
// go, and then end each session, so the two orders can never wait on each other. A login waits
// for the login hash pool with its session's lock held; the pool's threads take no lock of a
// session or of this object.

#include "LoginHashPool.h"
#include "LoginThrottle.h"
#include "MessageLimits.h"
#include "ObjectLocks.h"
#include "PublicFiles.h"
#include "SharedSession.h"

#include <catalog/CatalogEditMark.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/ServerErrorTexts.h>
#include <srvcore/ServerIntf.h>
#include <srvcore/SvrIni.h>

#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// What the client of a session is told when the server ends it.
inline const QString SSessionEndedByAdmin = QStringLiteral("Сеанс завершен администратором");
inline const QString SSessionEndedIdle = QStringLiteral("Сеанс завершен сервером: клиент долго не отвечал");

class QTimer;
class TQzAppServerContents;
class TQzAppServerModuleObject;
class TQzAppServerSecurity;
class TQzProcess;
class TParams;
class TStrings;
class TSvrTreeInfo;

// The units folder cannot be made the current directory.
VORNA_EXCEPTION(EInOutError, Exception)

// What an error report carries to the mail that sends it.
struct TErrorReport {
    QString UnitFile; // the units folder and the unit the client named
    QString Description;
    int CharNo = 0;
    int LineNo = 0;
    Variant MemoryStatus;
    QStringList ScriptFiles;
    QStringList ClientInfo;
};

// One provider call passed to the inspection points: the applied delta or the fetched records
// of a provider whose inspect option asks for it.
struct TProviderInspection {
    QString ProviderName;
    Variant Data;
    bool Updates = false; // the delta of an apply, else fetched records
    TUserInfo User;
};

class ICounterStore;

class TRDMSharedObject {
public:
    // The normal start: settings (packages loaded, formats applied), stores, libraries, lock table,
    // idle timer, the units folder as current directory. With `registrationSwitch` only the
    // settings and the lists exist. Raises "Ошибка загрузки "%s"!" when a configured library does
    // not load.
    explicit TRDMSharedObject(bool registrationSwitch = false);
    ~TRDMSharedObject();
    TRDMSharedObject(const TRDMSharedObject&) = delete;
    TRDMSharedObject& operator=(const TRDMSharedObject&) = delete;

    // The re-entrant lock of the stores and libraries (see m_storeLock).
    void Lock();
    void Unlock();

    TServerHostIni& Settings() const noexcept { return *m_settings; }
    const TGUID& CryptKey() const noexcept { return m_cryptKey; }
    TQzAppServerSecurity* Security() const noexcept { return m_security.get(); }
    TQzAppServerContents* Contents() const noexcept { return m_contents.get(); }

    // Sessions and users. A password counts against the login limits of its name and of the
    // client's address `peer` (empty: a client in this process) from the moment its check is
    // admitted; the limits refuse it with SLoginLocked while either is locked out, or SLoginBusy
    // while the checks in flight would pass them. The hash runs in the login hash pool, outside
    // the store lock (the store reads the record and finishes the check under it). A wrong name
    // and a wrong password are refused alike; that a name is already online (AllowUserAlready
    // off) is told only after its password was right.
    bool CheckUser(const QString& userName, const QString& password, TGUID& userID, int& weight,
                   Variant& profiles, QString& errorText, QString& userHint, const QString& peer = {});
    // The user's own password; `userName` is the name whose limit the check counts against.
    bool ChangePassword(const TGUID& userID, const QString& userName, const QString& oldPassword,
                        const QString& newPassword, QString& errorText, const QString& peer = {});
    TLoginThrottle& LoginThrottle() noexcept { return m_loginThrottle; }
    TLoginHashPool& LoginHashPool() noexcept { return m_hashPool; }
    // Whether the user of that name has a password stored.
    bool UserHasPassword(const QString& userName);
    // Puts a session that has just logged in on the online list; answers why not (and leaves it
    // off the list) when its user, or its client's address `peer`, already has as many
    // logged-in sessions as MaxSessionsPerUser or MaxSessionsPerAddress of "Socket Server"
    // allow. The refusal is logged with the name or the address.
    QString AddSession(const QString& userName, const std::shared_ptr<TSharedSession>& session,
                       const QString& peer = {});
    void RemoveSession(const TSharedSession* session);
    // How often a logged-in console shows it lives (its keep-alive period).
    quint32 ClientKeepAlivePeriodMs() const;
    // User names of the online list in order (a name may occur several times).
    QStringList OnlineUserNames() const;
    void TouchSession(TSharedSession& session);
    void DisconnectSession(TSharedSession& session, const QString& reason);
    // Ends the session with that number, telling its client SSessionEndedByAdmin; the log names
    // `administrator` (his account and where he works, as WhoAdministers gives it) and the
    // session's user.
    void DisconnectUser(int rdmid, const QString& administrator = QString());
    bool IsAdmin(const TGUID& userID);
    // Whether the user stands under that role of that enterprise (both null: no profile).
    bool CheckRole(const TGUID& userID, const TGUID& roleID, const TGUID& enterpriseID, QString& errorText);
    void GetUserList(TStrings* list);
    void GetUserListEx(TStrings* list);
    void GetProfile(const TUserInfo& userInfo, Variant& data);
    bool EditSecurityObject(TSecurityType type, const TGUID& id, TParams& params, const QString& name);
    bool DeleteSecurityObject(TSecurityType type, const TGUID& id);
    bool EditCounterObject(TSecurityType type, const QString& code, Variant& params, const QString& name);
    bool DeleteCounterObject(TSecurityType type, const QString& code);
    int CheckSecurityObject(TSecurityType type, const QString& objectID, const TUserInfo* userInfo);
    Variant GetSecurityData(TSecurityType type, int subType);
    // IDs, names and hints of enterprises, roles or users (what every logged-in user may see).
    Variant GetNamesAndHints(TSecurityType type);
    bool SetSecurityData(TSecurityType type, int subType, const Variant& data);

    // Catalogs.
    void GetAllowedContentList(const TUserInfo& userInfo, TStrings* list, bool disableAllowed);
    int IsSVRAvailable(const QString& fileName, TQzContentsType contentsType);
    bool GetContents(TQzContentsType contentsType, TUserInfo* userInfo, const QString& fileName,
                     Variant& contents, bool designMode, bool disableAllowed);
    void ContentsGetGUID(TObject* sender, TGUID& guid) const;
    // A server catalog file was just written: a file the store does not serve yet (a new
    // catalog) makes it list its files again, so that the catalog can be opened.
    void CatalogFileWritten(const QString& fileName);

    // Messages and numbers. A message too long or sent too fast (TMessageLimits), or one the
    // messenger refuses, is not queued: the error is raised for the session to tell and log.
    void SendData(const TGUID& userID, const QString& subject, const Variant& ownerData, int flags,
                  const QString& recipient);
    int ReceiveData(const TGUID& userID, bool canRemove, QString& subject, QString& sender, double& time,
                    int& flags, Variant& ownerData);
    QString NextNumerator(const QString& code);
    QString NextCounter(const QString& code);
    QString GetCounter(const QString& code);
    void GetNumeratorList(TStrings* list);

    // Business modules.
    void GetBusinessModuleAliases(TUserInfo* userInfo, QStringList& list);
    std::shared_ptr<TObject> CreateBusinessModule(TUserInfo* userInfo, const QString& moduleName,
                                                  const Variant& aliases);

    // Processes.
    void RunProcess(const QString& unitName, const TParams* params, const TUserInfo& userInfo, int priority,
                    bool allowMultiInstance);
    void RunCycleProcess(const QString& unitName, const TParams* params, const TUserInfo& userInfo,
                         int cycleSleep, int priority, bool allowMultiInstance);
    // The thread of that unit (of the units folder, ignoring case); nullptr when none runs.
    std::shared_ptr<TQzProcess> FindProcess(const QString& unitName) const;
    bool IsProcessRunning(const QString& unitName);
    int ProcessCount() const;
    void StopProcesses();

    // Server status.
    void FillTreeInfo(TSvrTreeInfo& tree);
    static void GetModuleInfo(const TQzAppServerModuleObject& module, TParams& params);
    void SaveTreeInfo();
    void SendErrorReport(const QString& unitFile, const QString& description, int charNo, int lineNo,
                         const Variant& memoryStatus, const QStringList& scriptFiles,
                         const QStringList& clientInfo);
    // Starts the mail of one error report; set by the mail part of the server, none by default.
    std::function<void(const TErrorReport&)> ErrorReportSender;

    // The inspection points of providers; none by default.
    std::function<void(const TProviderInspection&)> Inspector;

    // Object locks (ObjectLocks.h): true in the session method exactly when `holder` comes back
    // empty; ELockLimitError when the user holds as many as MaxLocksPerUser allows. A lock taken
    // for the session numbered `session` goes when that session leaves the online list.
    void LockObject(const TGUID& userID, const QString& userName, QString& holder, QString& lockMsg,
                    TLockObjectState lockState, const QString& objectID, int session = 0);
    void FindLock(const QString& objectID, QString& holder, QString& lockMsg);
    // `write` runs while the session `session` holds the lock of `objectID` (ObjectLocks.h);
    // otherwise nothing runs and the holder comes back.
    std::optional<TObjectLocks::THolder> WriteHeld(const QString& objectID, const TGUID& userID, int session,
                                                   const std::function<void()>& write);
    Variant GetLockData();
    // The administrator (as WhoAdministers names him) lets go of the lock of `objectID` that the
    // user `holderID` holds, whichever session took it; logged with who released what of whom.
    // True when the object is no longer held by `holderID` (released now, or already free);
    // false when `holderID` does not hold it and someone else does.
    bool ReleaseLock(const QString& objectID, const QString& holderID, const QString& administrator);
    // The names of the locked objects in the table's order; only those of `userID` unless it is
    // the null GUID.
    QStringList LockedNames(const TGUID& userID);

    // The writers of the Public folder's files and their quota (PublicFiles.h); nullptr with a
    // registration switch.
    TPublicFiles* PublicFiles() const noexcept { return m_publicFiles.get(); }

    // Maintenance. The stores read afresh; the log names `administrator` when given.
    void SystemRefresh(const QString& administrator = QString());
    QString GetStoreName(int kind) const;

    // One pass of the idle timer at tick `now`: drops every session silent for longer than
    // ForceDisconnectTimeout minutes.
    void DropIdleSessions(quint32 now);
    bool IdleTimerActive() const;

    // The interval of the heap policy (HeapReturn.h): sessions leaving hand their memory back,
    // and an interval without departures lets the server keep freed memory for reads again.
    static constexpr int HeapReturnIntervalMs = 5000;

private:
    // A login or password change under the throttle: begin reads the store, hash runs unlocked,
    // finish records the outcome; the throttle hears how it ended.
    bool ThrottledPasswordCheck(const QString& userName, const QString& peer, QString& errorText,
                                const std::function<TPasswordCheck(TQzAppServerSecurity&)>& begin,
                                const std::function<void(TPasswordCheck&)>& hash,
                                const std::function<bool(TQzAppServerSecurity&, TPasswordCheck&)>& finish);
    std::unique_ptr<TQzAppServerModuleObject> LoadServerModule(const QString& fileName,
                                                               const QString& moduleName);
    void LoadMessenger();
    void LoadNumerator();
    void LoadDynamicModules();
    void FreeDynamicModules();
    // Frees the server-wide modules and then the stores.
    void ReleaseShared();
    std::shared_ptr<TQzProcess> FindProcessLocked(const QString& key) const;
    void StartProcess(const QString& unitName,
                      const std::function<TQzProcess*(const QString& commandLine)>& make);
    void ProcessTerminated(TQzProcess* process);
    void ReapFinished();
    void DisconnectAll(std::vector<std::shared_ptr<TSharedSession>> sessions, const QString& reason);

    TGUID m_cryptKey;
    std::unique_ptr<TServerHostIni> m_settings; // read once at start; settings are not changed here
    TLoginThrottle m_loginThrottle;             // its own lock
    TLoginHashPool m_hashPool;                  // its own lock

    // Guards the stores and the server-wide modules below, which take no locks of their own, and
    // their re-initialisation: the process's store lock, which modules reading a store take too.
    // The messenger alone is called under m_messengerLock instead (see there).
    std::recursive_mutex& m_storeLock = AppServerStoresLock();
    TAppServerSecurityHandle m_security; // the catalog store below refers to it: it goes last
    TAppServerContentsHandle m_contents;
    std::unique_ptr<TQzAppServerModuleObject> m_messengerModule;
    IMessenger* m_messenger = nullptr; // set at start and cleared at the end, sessions being gone
    // Guards the calls into the messenger, which takes no lock of its own. It is called on every
    // poll of every client and per message of a group send, and its queue may wait on a database
    // commit: held under the store lock, that wait would stop the whole server at each message.
    // Lock order: m_messengerLock, then m_storeLock (the messenger reads the users of the
    // security store); nothing holding m_storeLock calls the messenger.
    mutable std::mutex m_messengerLock;
    std::unique_ptr<TMessageLimits> m_messageLimits; // under m_messengerLock
    std::unique_ptr<TQzAppServerModuleObject> m_numeratorModule;
    INumerator* m_numerator = nullptr;
    ICounterStore* m_counters = nullptr; // of the numerator module, when it keeps counters
    std::vector<std::pair<QString, std::unique_ptr<TQzAppServerModuleObject>>> m_dynamicModules;
    std::vector<IDynamicBusinessModules*> m_dynamicInterfaces;

    // Guards the online list.
    mutable std::mutex m_sessionsLock;
    std::vector<std::pair<QString, std::weak_ptr<TSharedSession>>> m_sessions;
    std::vector<const TSharedSession*> m_sessionKeys; // same order as m_sessions
    std::vector<QString> m_sessionPeers;              // same order: the client's address

    // Guards the process list and the finished threads waiting to be freed.
    mutable std::mutex m_processLock;
    std::multimap<QString, std::shared_ptr<TQzProcess>> m_processes; // upper-cased full path
    std::vector<std::shared_ptr<TQzProcess>> m_finished;
    std::vector<std::shared_ptr<TQzProcess>> m_allProcesses; // every thread not yet freed

    // The edit marks of the catalogs consoles edit (CatalogEditMark.h), by lock name; changed only
    // by the lock table's observer, under the table's mutex.
    std::map<QString, std::unique_ptr<TCatalogEditMark>> m_catalogMarks;
    std::unique_ptr<TObjectLocks> m_objectLocks; // its own lock
    std::unique_ptr<TPublicFiles> m_publicFiles; // its own lock

    std::unique_ptr<QTimer> m_idleTimer; // on the thread that made this object
    std::unique_ptr<QTimer> m_heapTimer; // the same
};

// The administrator of a log line: his account and where he works from (a client's address;
// none: this computer); an empty account is the operator at the server's own window, named by
// the system's account the server runs under.
QString WhoAdministers(const QString& account, const QString& peer);

// The process's shared object (nullptr before start-up made it and after it is gone).
TRDMSharedObject* SharedObject();
void SetSharedObject(TRDMSharedObject* object);
