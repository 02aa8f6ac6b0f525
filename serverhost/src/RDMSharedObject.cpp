/*
 * Holds what the sessions share: the security and catalog stores, the optional messenger and
 * numerator modules, the session table, object locks and background units. The constructor builds
 * the stores before the modules that use them, and ReleaseShared takes them down in reverse.
 * m_storeLock covers the stores and the numerator, m_sessionsLock the session table,
 * m_messengerLock the messages and m_processLock the units. Sessions are dropped and threads
 * waited for with those table locks released, because a session or unit that ends takes them
 * itself.
 */
#include "RDMSharedObject.h"

#include "HeapReturn.h"
#include "ServerLog.h"

#include <srvcore/CounterRules.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerModuleObject.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/QzProcess.h>
#include <srvcore/SecurityDefs.h>
#include <srvcore/SvrTreeInfo.h>

#include <catalog/ContentsKey.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/QzTreeProfiles.h>
#include <corelib/StringLists.h>
#include <corelib/Systems.h>
#include <dataset/Params.h>
#include <rpc/Dispatch.h>
#include <variant/SysUtils.h>

#include <QDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <set>

#include <pwd.h>
#include <unistd.h>

namespace {

// Null until SetSharedObject is called. The atomic covers the pointer alone: it neither owns the
// object nor keeps it alive for a thread that has just read it.
std::atomic<TRDMSharedObject*> TheSharedObject{nullptr};

const QString SRoleDenied = QStringLiteral("Выбранная роль недоступна пользователю");
const QString SUserAlready = QStringLiteral("Пользователь с таким именем уже зарегистрирован в системе");

// An error the shared object outlives, in the server's log.
void LogError(const char* context, const std::exception& e) {
    WriteServerLog(QStringLiteral("SharedObject %1: %2")
                       .arg(QLatin1String(context), ExcepInfoFromException(e).description));
}

QString LoadErrorText(const QString& fileName) {
    return QStringLiteral("Ошибка загрузки \"%1\"!").arg(fileName);
}

// Whether the tree holds that role under that enterprise.
bool InProfiles(const TQzProfilesTree& tree, const TGUID& roleID, const TGUID& enterpriseID) {
    // Enterprises are the first level and roles their children, and both must match on one branch:
    // a role that stands under enterprise A is not found when asked for under B. An empty tree
    // gives a null first node and so false.
    for (auto* e = dynamic_cast<TQzProfileNode*>(tree.GetFirst()); e; e = e->GetNextSibling())
        if (e->GUID() == enterpriseID)
            for (auto* r = e->GetFirstChild(); r; r = r->GetNextSibling())
                if (r->GUID() == roleID) return true;
    return false;
}

// GUIDs of the first level of a profile tree and of the level below it.
void ProfileLevels(const TQzProfilesTree& tree, std::set<QString>& first, std::set<QString>& second) {
    // The second set loses the link to the parent, so a role that stands under two enterprises
    // appears in it once. Levels below the second are not read.
    for (auto* node = dynamic_cast<TQzProfileNode*>(tree.GetFirst()); node; node = node->GetNextSibling()) {
        first.insert(GUIDToString(node->GUID()));
        for (auto* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            second.insert(GUIDToString(child->GUID()));
    }
}

} // namespace

TRDMSharedObject* SharedObject() {
    return TheSharedObject.load();
}

void SetSharedObject(TRDMSharedObject* object) {
    TheSharedObject.store(object);
}

namespace {

TLoginLimits LoginLimitsOf(const TServerHostMainSettings& main) {
    return TLoginLimits{main.LoginAttempts, main.LoginPeerAttempts, main.LoginLockMinutes};
}

int LoginWaitMs(const TServerHostMainSettings& main) {
    // A zero or negative setting falls back to the default of a freshly made settings structure.
    // The result is in milliseconds: 5 seconds give 5000.
    const TServerHostMainSettings defaults;
    return (main.LoginWaitSeconds > 0 ? main.LoginWaitSeconds : defaults.LoginWaitSeconds) * 1000;
}

} // namespace

// The login throttle and the hash pool read m_settings while they are being initialised. Members
// are initialised in the order the class declares them, not in the order written here, so
// m_settings must stay declared before both.
TRDMSharedObject::TRDMSharedObject(bool registrationSwitch)
    : m_cryptKey(ContentsSiteKey()), m_settings(std::make_unique<TServerHostIni>(!registrationSwitch, true)),
      m_loginThrottle(LoginLimitsOf(m_settings->Main), {}, LoginWaitMs(m_settings->Main)),
      m_hashPool(m_settings->Main.LoginHashThreads, LoginWaitMs(m_settings->Main)) {
    // In this mode the object has its settings but no stores, modules, timers or lock table. The
    // methods further down therefore test those pointers and answer a default when they are null.
    if (registrationSwitch) return;
    try {
        m_objectLocks = std::make_unique<TObjectLocks>(m_settings->Main.MaxLocksPerUser);
        // A catalog a console edits (its lock is its file name) is marked beside its file, so
        // that the Installer, which writes catalogs without the server, leaves it alone.
        m_objectLocks->SetHeldObserver([this](const QString& name, bool held) {
            // The lock name is appended to a folder path below, so a name with a path separator or
            // a leading dot is passed over: "Sales.svr" goes on, "sub/Sales.svr" does not.
            if (!name.endsWith(QStringLiteral(".SVR"), Qt::CaseInsensitive) || name.contains(u'/') ||
                name.contains(u'\\') || name.startsWith(u'.'))
                return;
            // Releasing a lock destroys its mark; a name that was never marked has nothing to
            // erase.
            if (!held) {
                m_catalogMarks.erase(name);
                return;
            }
            // Only a catalog file the folder holds is marked: a lock name is any user's text.
            const QString folder = DeskClientSettings().GetCommonFullPath(1);
            // The names are compared without case because the file system may tell cases apart,
            // while a user may spell the lock name differently from the file.
            const QStringList catalogs = QDir(folder).entryList({QStringLiteral("*")}, QDir::Files);
            if (!std::any_of(catalogs.begin(), catalogs.end(), [&](const QString& file) {
                    return file.compare(name, Qt::CaseInsensitive) == 0;
                }))
                return;
            auto mark = std::make_unique<TCatalogEditMark>(folder + name);
            // A mark that cannot be held is logged and no more: the object lock stands, and the
            // entry is stored all the same until the lock is released.
            if (!mark->TryHold())
                WriteServerLog(
                    QStringLiteral("Отметка редактирования приложения %1 не поставлена").arg(name));
            m_catalogMarks[name] = std::move(mark);
        });
        // The cast comes before the multiplication because the byte count outgrows an int: 2048 MB
        // are 2147483648 bytes, one more than an int holds.
        m_publicFiles = std::make_unique<TPublicFiles>(qint64(m_settings->Main.PublicQuotaMB) * 1024 * 1024,
                                                       m_settings->Main.PublicMaxFiles,
                                                       DeskClientSettings().GetPaths(fdPublic),
                                                       SecurityFilePath(QStringLiteral("PublicOwners.json")));
        const int minutes = m_settings->Main.ForceDisconnectTimeout;
        // Zero or less means sessions are not dropped for idleness. The timer ticks once per
        // time-out, so a session goes between one and two time-outs after its last activity: with
        // 10 minutes and activity at minute 1, the tick at minute 10 sees 9 idle minutes and keeps
        // it, and the tick at minute 20 drops it.
        if (minutes > 0) {
            m_idleTimer = std::make_unique<QTimer>();
            m_idleTimer->setInterval(std::chrono::milliseconds(qint64(minutes) * 60000));
            QObject::connect(m_idleTimer.get(), &QTimer::timeout,
                             [this] { DropIdleSessions(GetTickCount()); });
            m_idleTimer->start();
        }
        m_heapTimer = std::make_unique<QTimer>();
        m_heapTimer->setInterval(HeapReturnIntervalMs);
        QObject::connect(m_heapTimer.get(), &QTimer::timeout, [] { HeapReturn().Tick(); });
        m_heapTimer->start();
        m_security =
            TAppServerSecurityHandle(InitializeAppServerSecurity(m_settings->Main.Security, m_cryptKey));
        if (m_security) m_security->AllowEmptyPasswords = m_settings->Main.AllowEmptyPasswords;
        m_contents = TAppServerContentsHandle(
            InitializeAppServerContents(m_settings->Main.Contents, [this](TObject* sender, TGUID& guid) {
                ContentsGetGUID(sender, guid);
            }));
        // The modules come after the stores because LoadServerModule hands m_contents to each one
        // it creates.
        LoadMessenger();
        LoadNumerator();
        LoadDynamicModules();
        const QString units = DeskClientSettings().GetCommonFullPath(0);
        // The working folder belongs to the whole process, so from here on relative file names in
        // it resolve against this folder, on every thread.
        if (!QDir::setCurrent(units))
            throw EInOutError(QStringLiteral("Не удается открыть папку \"%1\"").arg(units));
    } catch (...) {
        // What was made goes in the order it stands on each other: the modules, then the stores.
        ReleaseShared();
        // The destructor does not run for an object whose constructor threw, which is why the
        // ordered release is also called here.
        throw;
    }
}

// The units stop first: their threads report their end to this object through ProcessTerminated,
// so it must still be whole until the last of them has been waited for.
TRDMSharedObject::~TRDMSharedObject() {
    StopProcesses();
    ReleaseShared();
    m_idleTimer.reset();
    m_heapTimer.reset();
    m_objectLocks.reset();
    m_settings.reset();
}

// The interface pointers are borrowed from the modules, so they are cleared before the modules
// that implement them are freed. The stores go last because the modules were given a pointer to
// the catalog store. The constructor's failure path comes here too, so each step must also work on
// members that were never filled.
void TRDMSharedObject::ReleaseShared() {
    FreeDynamicModules();
    m_numerator = nullptr;
    m_counters = nullptr;
    m_numeratorModule.reset();
    m_messenger = nullptr;
    m_messengerModule.reset();
    m_contents = {};
    m_security = {};
}

// Lets a caller hold the store lock across several steps. Until the matching Unlock, the methods
// here that take m_storeLock wait on other threads, password checks and catalog reads among them.
void TRDMSharedObject::Lock() {
    m_storeLock.lock();
}

void TRDMSharedObject::Unlock() {
    m_storeLock.unlock();
}

std::unique_ptr<TQzAppServerModuleObject> TRDMSharedObject::LoadServerModule(const QString& fileName,
                                                                             const QString& moduleName) {
    try {
        return std::make_unique<TQzAppServerModuleObject>(moduleName, fileName, m_cryptKey, Variant(),
                                                          nullptr, m_contents.get());
    } catch (const std::exception& e) {
        // The start fails with the system's text; the cause goes to the log.
        LogError("LoadServerModule", e);
        throw Exception(LoadErrorText(fileName));
    }
}

// An empty setting leaves the server without messages: SendData then does nothing and ReceiveData
// answers 0. A module that is named but does not offer IMessenger makes the start fail.
void TRDMSharedObject::LoadMessenger() {
    const QString file = m_settings->Main.Messenger;
    if (file.isEmpty()) return;
    m_messengerModule = LoadServerModule(file, QStringLiteral("Messenger"));
    m_messenger = m_messengerModule->QueryInterface<IMessenger>();
    if (!m_messenger) throw Exception(LoadErrorText(file));
}

void TRDMSharedObject::LoadNumerator() {
    const QString file = m_settings->Main.Numerators;
    if (file.isEmpty()) return;
    m_numeratorModule = LoadServerModule(file, QStringLiteral("Numerator"));
    // m_numerator and m_counters both point into m_numeratorModule and are valid only while it
    // lives.
    m_numerator = m_numeratorModule->QueryInterface<INumerator>();
    if (!m_numerator) throw Exception(LoadErrorText(file));
    // Optional: a module without its own counters leaves the sessions' counter calls empty.
    m_counters = m_numeratorModule->QueryInterface<ICounterStore>();
}

void TRDMSharedObject::LoadDynamicModules() {
    const QString setting = m_settings->Main.DynamicBusinessModules;
    if (setting.isEmpty()) return;
    // Entries are trimmed, empty ones skipped and repeats ignored without regard to case: "Stock,
    // Sales,,stock" loads Stock and Sales.
    for (QString file : setting.split(u',')) {
        file = file.trimmed();
        if (file.isEmpty()) continue;
        bool known = false;
        for (const auto& entry : m_dynamicModules)
            known = known || entry.first.compare(file, Qt::CaseInsensitive) == 0;
        if (known) continue;
        auto module = LoadServerModule(file, QStringLiteral("DynamicBusinessModules"));
        auto* container = module->QueryInterface<IDynamicBusinessModules>();
        // Moving the unique_ptr does not move the module itself, so `container` still points into
        // it. The module is stored before the test, so that on failure ReleaseShared frees it
        // along with the others.
        m_dynamicModules.emplace_back(file, std::move(module));
        if (!container) throw Exception(LoadErrorText(file));
        m_dynamicInterfaces.push_back(container);
    }
}

void TRDMSharedObject::FreeDynamicModules() {
    // The interfaces point into the modules and have to go before them.
    m_dynamicInterfaces.clear();
    m_dynamicModules.clear();
}

// Sessions and users -------------------------------------------------------------------------

bool TRDMSharedObject::CheckUser(const QString& userName, const QString& password, TGUID& userID, int& weight,
                                 Variant& profiles, QString& errorText, QString& userHint,
                                 const QString& peer) {
    // The three callbacks are the steps of ThrottledPasswordCheck: read the account under the
    // store lock, verify the password without it, then record the outcome under the lock again.
    const bool checked = ThrottledPasswordCheck(
        userName, peer, errorText, [&](TQzAppServerSecurity& security) { return security.BeginLogin(userName); },
        [&](TPasswordCheck& check) { check.Verify(password); },
        [&](TQzAppServerSecurity& security, TPasswordCheck& check) {
            return security.FinishLogin(check, userName, password, userID, weight, profiles, errorText, userHint);
        });
    // With AllowUserAlready off, a correct password is still refused while a session of the same
    // name lives. The userID and profiles that FinishLogin was given are emptied again, so the
    // caller does not take them for a login. An entry whose weak_ptr has expired belongs to a
    // session that has ended and does not block.
    if (!checked || m_settings->Main.AllowUserAlready) return checked;
    std::lock_guard guard(m_sessionsLock);
    for (const auto& entry : m_sessions)
        if (entry.first.compare(userName, Qt::CaseInsensitive) == 0 && !entry.second.expired()) {
            errorText = SUserAlready;
            userID = TGUID{};
            profiles = Variant();
            return false;
        }
    return true;
}

bool TRDMSharedObject::UserHasPassword(const QString& userName) {
    std::lock_guard guard(m_storeLock);
    return m_security && m_security->UserHasPassword(userName);
}

bool TRDMSharedObject::ChangePassword(const TGUID& userID, const QString& userName,
                                      const QString& oldPassword, const QString& newPassword,
                                      QString& errorText, const QString& peer) {
    // A change of password takes the same throttled way as a login, so wrong guesses at the old
    // password count against the same limits. The new password is prepared in the pool step too,
    // which keeps that work outside the store lock.
    return ThrottledPasswordCheck(
        userName, peer, errorText,
        [&](TQzAppServerSecurity& security) { return security.BeginPasswordChange(userID); },
        [&](TPasswordCheck& check) {
            check.Verify(oldPassword);
            check.PrepareNewPassword(newPassword);
        },
        [&](TQzAppServerSecurity& security, TPasswordCheck& check) {
            return security.FinishPasswordChange(check, userID, oldPassword, newPassword, errorText);
        });
}

// The store is locked only to read what the check needs and to record its outcome: hashing runs
// in the pool, outside the lock, so one slow check never holds up other sessions.
bool TRDMSharedObject::ThrottledPasswordCheck(
    const QString& userName, const QString& peer, QString& errorText,
    const std::function<TPasswordCheck(TQzAppServerSecurity&)>& begin,
    const std::function<void(TPasswordCheck&)>& hash,
    const std::function<bool(TQzAppServerSecurity&, TPasswordCheck&)>& finish) {
    TLoginThrottle::TAttempt attempt = m_loginThrottle.Begin(userName, peer);
    // A refused attempt ends here, before the store is locked or the pool is given any work.
    if (!attempt) {
        errorText = attempt.RefusalText();
        return false;
    }
    TPasswordCheck check;
    {
        std::lock_guard guard(m_storeLock);
        if (!m_security) return false;
        // `check` carries what the hashing needs out of the store, so the lock can be released at
        // the closing brace.
        check = begin(*m_security.get());
    }
    // The first match decides: a returning user keeps that standing even from an address that is
    // not in good standing. Such an address counts as suspect only for a name that is not
    // returning.
    const TLoginHashPool::TStanding standing = attempt.Returning() ? TLoginHashPool::TStanding::Returning
                                               : attempt.PeerInGoodStanding()
                                                   ? TLoginHashPool::TStanding::FirstTime
                                                   : TLoginHashPool::TStanding::Suspect;
    if (!m_hashPool.Run(peer, standing, [&] { hash(check); })) {
        // Not counted against the name or the address: the password was never looked at.
        WriteServerLog(QStringLiteral("dmServer Login: проверка пароля \"%1\" с адреса %2 ждала дольше %3 с: "
                                      "клиенту отвечено, что сервер занят")
                           .arg(LoggedLoginName(userName), peer.isEmpty() ? QStringLiteral("(сервер)") : peer)
                           .arg(m_hashPool.WaitMs() / 1000));
        errorText = SLoginBusy;
        return false;
    }
    bool result = false;
    {
        std::lock_guard guard(m_storeLock);
        // The lock was free during the hashing, so the store is tested again, and `finish` works
        // on what it holds now, which a SystemRefresh may have read anew in between.
        if (!m_security) return false;
        result = finish(*m_security.get(), check);
    }
    // The throttle is told a wrong password apart from a refusal for another reason, such as a
    // result that is false although the credentials were not refused.
    attempt.Finish(result                       ? TLoginThrottle::TOutcome::Succeeded
                   : check.CredentialsRefused() ? TLoginThrottle::TOutcome::CredentialsRefused
                                                : TLoginThrottle::TOutcome::OtherwiseRefused);
    return result;
}

quint32 TRDMSharedObject::ClientKeepAlivePeriodMs() const {
    // As the console reckons it from the DisconnectTimeout it is given at login: a quarter of
    // the disconnect time-out when that is shorter than a minute, else a minute.
    constexpr quint32 kLongest = 60000;
    // A time-out of 2 minutes is 120000 ms, a quarter of which gives 30000. At 4 minutes the
    // quarter is 60000, no longer below the limit, so the answer stays at 60000, as it does when
    // the time-out is off.
    const qint64 timeout = qint64(m_settings->Main.ForceDisconnectTimeout) * 60000;
    return timeout > 0 && timeout / 4 < kLongest ? quint32(timeout / 4) : kLongest;
}

// Answers an empty string when the session is in the table, and otherwise the refusal to show the
// client. Counting and adding happen under one hold of the lock, so two logins at the same moment
// cannot both take the last free place.
QString TRDMSharedObject::AddSession(const QString& userName, const std::shared_ptr<TSharedSession>& session,
                                     const QString& peer) {
    const int perUser = m_settings->Socket.MaxSessionsPerUser;
    const int perAddress = m_settings->Socket.MaxSessionsPerAddress;
    int sessions = 0;
    QString refusal, logged;
    // Sessions looked at are let go after the lock: the last hold of one may end it, and its end
    // takes the lock.
    std::vector<std::shared_ptr<TSharedSession>> seen;
    {
        std::lock_guard guard(m_sessionsLock);
        // A session that is already in the table is not added twice, and the limits are not tested
        // for it again.
        if (std::find(m_sessionKeys.begin(), m_sessionKeys.end(), session.get()) != m_sessionKeys.end())
            return QString();
        int ofUser = 0, ofAddress = 0;
        // A client that died without logging out leaves its HTTP session behind until its idle
        // time-out; once no connection has carried it for as long as a live client takes to show
        // it lives, it no longer keeps its user or address from logging in.
        const quint32 now = GetTickCount();
        const quint32 keepAlive = ClientKeepAlivePeriodMs();
        for (std::size_t i = 0; i < m_sessions.size(); ++i) {
            auto counted = m_sessions[i].second.lock();
            if (!counted) continue;
            seen.push_back(std::move(counted));
            // Zero means that a connection still carries the session. The unsigned subtraction
            // survives the wrap of the tick counter: gone at 4294967000 and now 704 gives 1000 ms.
            // A session passed over here stays in the table and is merely not counted.
            if (const quint32 gone = seen.back()->ConnectionGoneSince();
                gone != 0 && quint32(now - gone) > keepAlive)
                continue;
            if (m_sessions[i].first.compare(userName, Qt::CaseInsensitive) == 0) ++ofUser;
            // An empty peer is never counted, so the limit per address does not apply to logins
            // without an address.
            if (!peer.isEmpty() && m_sessionPeers[i] == peer) ++ofAddress;
        }
        // The counts are of sessions already open: with a limit of 3, the fourth login is refused.
        // Zero or less turns a limit off. When both limits are reached, the client is told of the
        // one per user.
        if (perUser > 0 && ofUser >= perUser) {
            refusal = QStringLiteral("Вход отклонен: у пользователя \"%1\" уже открыто наибольшее число "
                                     "сеансов (%2). Завершите один из них и повторите попытку")
                          .arg(userName.left(64))
                          .arg(perUser);
            logged = QStringLiteral("пользователь \"%1\"").arg(LoggedLoginName(userName));
        } else if (perAddress > 0 && ofAddress >= perAddress) {
            refusal = QStringLiteral("Вход отклонен: с адреса %1 уже открыто наибольшее число сеансов (%2). "
                                     "Повторите попытку позже")
                          .arg(peer)
                          .arg(perAddress);
            logged = QStringLiteral("адрес %1").arg(peer);
        } else {
            // Three lists describe one session at the same index: name with weak_ptr, raw address
            // and peer. An insertion or removal has to change all three under the lock, or names
            // and peers would be matched to the wrong sessions.
            m_sessions.emplace_back(userName, session);
            m_sessionKeys.push_back(session.get());
            m_sessionPeers.push_back(peer);
            sessions = int(m_sessions.size());
        }
    }
    if (!refusal.isEmpty()) {
        WriteServerLog(QStringLiteral("dmServer Login: вход \"%1\" отклонен: %2 достиг предела сеансов")
                           .arg(LoggedLoginName(userName), logged));
        return refusal;
    }
    HeapReturn().SessionCame(sessions);
    return QString();
}

void TRDMSharedObject::RemoveSession(const TSharedSession* session) {
    int sessions = 0;
    {
        std::lock_guard guard(m_sessionsLock);
        // The session is found by its raw address because one that is being destroyed can no
        // longer be reached through its weak_ptr. A session that is not in the table, for instance
        // on a second call, ends the method here.
        const auto it = std::find(m_sessionKeys.begin(), m_sessionKeys.end(), session);
        if (it == m_sessionKeys.end()) return;
        // The position is worked out before the erase makes the iterator invalid, and then serves
        // for the other two lists.
        const auto at = it - m_sessionKeys.begin();
        m_sessionKeys.erase(it);
        m_sessions.erase(m_sessions.begin() + at);
        m_sessionPeers.erase(m_sessionPeers.begin() + at);
        sessions = int(m_sessions.size());
    }
    // What the session locked is free again: nobody is left to let go of it.
    if (m_objectLocks) m_objectLocks->ReleaseSession(session->RDMID());
    HeapReturn().SessionLeft(sessions);
}

// One name per entry: a user with two sessions appears twice, and an entry whose session has just
// ended is still listed.
QStringList TRDMSharedObject::OnlineUserNames() const {
    std::lock_guard guard(m_sessionsLock);
    QStringList names;
    for (const auto& entry : m_sessions)
        names << entry.first;
    return names;
}

// Restarts the idle time that DropIdleSessions measures.
void TRDMSharedObject::TouchSession(TSharedSession& session) {
    session.SetLastActivity(GetTickCount());
}

void TRDMSharedObject::DisconnectSession(TSharedSession& session, const QString& reason) {
    try {
        session.ForceDisconnect(reason);
    } catch (const std::exception& e) {
        // The other sessions to drop are dropped all the same.
        LogError("DisconnectSession", e);
    }
}

// The list is taken by value and moved in by the callers, so the holds on the sessions end in
// here, after m_sessionsLock was released. A session that ends goes through RemoveSession, which
// takes that lock.
void TRDMSharedObject::DisconnectAll(std::vector<std::shared_ptr<TSharedSession>> sessions,
                                     const QString& reason) {
    for (const auto& session : sessions)
        DisconnectSession(*session, reason);
}

void TRDMSharedObject::DisconnectUser(int rdmid, const QString& administrator) {
    std::vector<std::shared_ptr<TSharedSession>> found;
    {
        std::lock_guard guard(m_sessionsLock);
        for (const auto& entry : m_sessions)
            if (auto session = entry.second.lock(); session && session->RDMID() == rdmid) {
                found.push_back(session);
                break;
            }
    }
    // An unknown number is no error: nothing is logged and nothing is dropped.
    if (found.empty()) return;
    WriteServerLog(QStringLiteral("Администратор %1 отключил сеанс %2 пользователя %3")
                       .arg(administrator.isEmpty() ? QStringLiteral("сервера") : administrator)
                       .arg(rdmid)
                       .arg(found.front()->SessionUserName()));
    DisconnectAll(std::move(found), SSessionEndedByAdmin);
}

QString WhoAdministers(const QString& account, const QString& peer) {
    // An empty account stands for someone at the server's own window, who is named by the
    // effective system account of the process, or by its number when the system has no name for
    // it. Otherwise an empty peer means a login from this computer.
    if (account.isEmpty()) {
        const passwd* user = getpwuid(geteuid());
        const QString name =
            user && user->pw_name ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
        return QStringLiteral("в окне сервера (учетная запись системы %1)").arg(name);
    }
    return QStringLiteral("%1 (Консоль сервера, %2)")
        .arg(account, peer.isEmpty() ? QStringLiteral("этот компьютер") : QStringLiteral("адрес ") + peer);
}

void TRDMSharedObject::DropIdleSessions(quint32 now) {
    const qint64 minutes = m_settings->Main.ForceDisconnectTimeout;
    if (minutes <= 0) return;
    // The comparison is strict: with 10 minutes the limit is 600000 ms, so a session idle for
    // exactly that long stays and one idle for 600001 ms goes. The 32-bit subtraction below gives
    // the right span across a wrap of the tick counter.
    const quint64 limit = quint64(minutes) * 60000u;
    std::vector<std::shared_ptr<TSharedSession>> idle;
    {
        std::lock_guard guard(m_sessionsLock);
        for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it)
            if (auto session = it->second.lock(); session && quint32(now - session->LastActivity()) > limit)
                idle.push_back(session);
    }
    DisconnectAll(std::move(idle), SSessionEndedIdle);
}

bool TRDMSharedObject::IdleTimerActive() const {
    return m_idleTimer && m_idleTimer->isActive();
}

bool TRDMSharedObject::IsAdmin(const TGUID& userID) {
    std::lock_guard guard(m_storeLock);
    // Without a security store nobody is an administrator.
    return m_security && m_security->IsAdmin(userID);
}

bool TRDMSharedObject::CheckRole(const TGUID& userID, const TGUID& roleID, const TGUID& enterpriseID,
                                 QString& errorText) {
    // Two empty GUIDs mean that no role was chosen, which is allowed even without a security
    // store. If just one of them is empty, the pair goes through the checks below like any other.
    if (roleID == TGUID{} && enterpriseID == TGUID{}) return true;
    std::lock_guard guard(m_storeLock);
    // The administrator's profile is the whole tree: any role of it is his to choose.
    if (m_security &&
        (m_security->IsRoleMember(userID, roleID, enterpriseID) ||
         (m_security->IsAdmin(userID) && InProfiles(m_security->Profiles(), roleID, enterpriseID))))
        return true;
    errorText = SRoleDenied;
    return false;
}

void TRDMSharedObject::GetUserList(TStrings* list) {
    std::lock_guard guard(m_storeLock);
    if (m_security) m_security->GetUserList(list);
}

void TRDMSharedObject::GetUserListEx(TStrings* list) {
    std::lock_guard guard(m_storeLock);
    if (m_security) m_security->GetUserListEx(list);
}

void TRDMSharedObject::GetProfile(const TUserInfo& userInfo, Variant& data) {
    std::lock_guard guard(m_storeLock);
    data = m_security ? m_security->GetProfile(userInfo.UserID) : Variant();
}

bool TRDMSharedObject::EditSecurityObject(TSecurityType type, const TGUID& id, TParams& params,
                                          const QString& name) {
    // This relies on the order of the enumeration: types from stCounter upward are turned away
    // here, and EditCounterObject takes counters and numerators. A new security type has to be
    // placed with this in mind.
    if (int(type) >= int(TSecurityType::stCounter)) return false;
    std::lock_guard guard(m_storeLock);
    return m_security && m_security->EditSecurityObject(type, id, name, params);
}

bool TRDMSharedObject::DeleteSecurityObject(TSecurityType type, const TGUID& id) {
    std::lock_guard guard(m_storeLock);
    return m_security && m_security->DeleteSecurityObject(type, id);
}

bool TRDMSharedObject::EditCounterObject(TSecurityType type, const QString& code, Variant& params,
                                         const QString& name) {
    // Counters and numerators live in the numerator module; without one the answer is false.
    if (type != TSecurityType::stCounter && type != TSecurityType::stNumerator) return false;
    std::lock_guard guard(m_storeLock);
    return m_numerator && m_numerator->EditNumerator(type, code, name, params);
}

bool TRDMSharedObject::DeleteCounterObject(TSecurityType type, const QString& code) {
    if (type != TSecurityType::stCounter && type != TSecurityType::stNumerator) return false;
    std::lock_guard guard(m_storeLock);
    return m_numerator && m_numerator->DeleteNumerator(type, code);
}

// Answers how close the object is to the user: 3 is the session's own current one, 1 is in the
// user's profile, 2 is known to the server but not his, 0 is unknown, and -1 means there is no
// user or no store. For a role the user holds but has not chosen at login, the answer is 1. A user
// can only get 3, 2 or 0, since profiles hold no users.
int TRDMSharedObject::CheckSecurityObject(TSecurityType type, const QString& objectID,
                                          const TUserInfo* userInfo) {
    std::lock_guard guard(m_storeLock);
    if (!userInfo || !m_security) return -1;
    const TGUID id = StringToGUIDEx(objectID);
    const QString key = GUIDToString(id);
    TQzProfilesTree own;
    m_security->Profiles().GetProfile(userInfo->UserID, &own);
    std::set<QString> ownFirst, ownSecond, allFirst, allSecond;
    // The first level of a profile tree holds enterprises and the second roles, as InProfiles
    // reads it.
    ProfileLevels(own, ownFirst, ownSecond);
    ProfileLevels(m_security->Profiles(), allFirst, allSecond);
    switch (type) {
    case TSecurityType::stEnterprise:
        if (id == userInfo->EnterpriseID) return 3;
        return ownFirst.count(key) ? 1 : allFirst.count(key) ? 2 : 0;
    case TSecurityType::stRole:
        if (id == userInfo->RoleID) return 3;
        return ownSecond.count(key) ? 1 : allSecond.count(key) ? 2 : 0;
    case TSecurityType::stUser: {
        if (id == userInfo->UserID) return 3;
        TStringList users;
        m_security->GetUserListEx(&users);
        // Each line of the list begins with the user's GUID, followed by "=", so the part before
        // the first "=" is compared.
        for (int i = 0; i < users.Count(); ++i)
            if (StringToGUIDEx(users[i].section(u'=', 0, 0)) == id) return 2;
        return 0;
    }
    default:
        return 0;
    }
}

Variant TRDMSharedObject::GetNamesAndHints(TSecurityType type) {
    std::lock_guard guard(m_storeLock);
    return m_security ? m_security->GetNamesAndHints(type) : Variant();
}

Variant TRDMSharedObject::GetSecurityData(TSecurityType type, int subType) {
    std::lock_guard guard(m_storeLock);
    // The type picks the store: security for enterprises, roles and users, the numerator for
    // counters and numerators, the catalogs for contents. SetSecurityData must keep the same
    // division, or data would be written to another store than it is read from. A store that is
    // not there gives an empty Variant.
    switch (type) {
    case TSecurityType::stEnterprise:
    case TSecurityType::stRole:
    case TSecurityType::stUser:
        return m_security ? m_security->GetSecurityData(type, subType) : Variant();
    case TSecurityType::stCounter:
    case TSecurityType::stNumerator:
        return m_numerator ? m_numerator->GetNumeratorData(type) : Variant();
    case TSecurityType::stContents:
        return m_contents ? m_contents->GetSecurityData(type, subType) : Variant();
    default:
        return Variant();
    }
}

bool TRDMSharedObject::SetSecurityData(TSecurityType type, int subType, const Variant& data) {
    std::lock_guard guard(m_storeLock);
    // The same division as in GetSecurityData. The numerator is not passed subType, so for
    // counters and numerators its value has no effect.
    switch (type) {
    case TSecurityType::stEnterprise:
    case TSecurityType::stRole:
    case TSecurityType::stUser:
        return m_security && m_security->SetSecurityData(type, subType, data);
    case TSecurityType::stCounter:
    case TSecurityType::stNumerator:
        return m_numerator && m_numerator->SetNumeratorData(type, data);
    case TSecurityType::stContents:
        return m_contents && m_contents->SetSecurityData(type, subType, data);
    default:
        return false;
    }
}

// Catalogs -------------------------------------------------------------------------------------

void TRDMSharedObject::GetAllowedContentList(const TUserInfo& userInfo, TStrings* list, bool disableAllowed) {
    std::lock_guard guard(m_storeLock);
    // Without catalogs the method returns before the test of rights and leaves `list` untouched.
    if (!m_contents) return;
    if (disableAllowed && !(m_security && m_security->IsAdmin(userInfo.UserID))) throw Exception(SAdminOnly);
    m_contents->GetAllowedContentList(list, disableAllowed);
}

int TRDMSharedObject::IsSVRAvailable(const QString& fileName, TQzContentsType contentsType) {
    std::lock_guard guard(m_storeLock);
    return m_contents ? m_contents->IsSVRAvailable(fileName, contentsType) : 0;
}

bool TRDMSharedObject::GetContents(TQzContentsType contentsType, TUserInfo* userInfo, const QString& fileName,
                                   Variant& contents, bool designMode, bool disableAllowed) {
    std::lock_guard guard(m_storeLock);
    if (!m_contents) return false;
    // SimpleLogin decides the mode for ordinary reading. With disableAllowed the mode is 1
    // whatever the setting says, and the caller must be an administrator.
    int mode = m_settings->Main.SimpleLogin;
    if (disableAllowed) {
        // Thrown outside the try below, so a missing right reaches the caller as an exception,
        // while a failed read comes back as false.
        if (!(userInfo && m_security && m_security->IsAdmin(userInfo->UserID))) throw Exception(SAdminOnly);
        mode = 1;
    }
    try {
        return m_contents->GetContents(contentsType, userInfo, fileName, nullptr, mode, contents, nullptr,
                                       disableAllowed, designMode);
    } catch (const std::exception& e) {
        // The client is told that there is no such catalog.
        LogError("GetContents", e);
        return false;
    }
}

void TRDMSharedObject::CatalogFileWritten(const QString& fileName) {
    std::lock_guard guard(m_storeLock);
    // The store is read anew only when it does not accept the file yet; writing over a catalog it
    // already accepts costs no new reading.
    if (m_contents && !m_contents->CheckAllowedContents(fileName)) m_contents->Initialize();
}

void TRDMSharedObject::ContentsGetGUID(TObject*, TGUID& guid) const {
    // The catalog store gets the same key that was given to the security store and the modules,
    // whichever object asks.
    guid = m_cryptKey;
}

// Messages and numbers -------------------------------------------------------------------------

void TRDMSharedObject::SendData(const TGUID& userID, const QString& subject, const Variant& ownerData,
                                int flags, const QString& recipient) {
    // Messages have a lock of their own, so a slow messenger does not hold up logins and catalog
    // reads, which wait on m_storeLock.
    std::lock_guard guard(m_messengerLock);
    if (!m_messenger) return;
    // Made with the first message and kept afterwards, because the counts per user have to outlast
    // the single call.
    if (!m_messageLimits) m_messageLimits = std::make_unique<TMessageLimits>(m_settings->Messenger);
    m_messageLimits->Check(userID, subject, ownerData, TMessageLimits::TClock::now());
    m_messenger->SendData(userID, recipient, subject, flags, ownerData);
    // Counted after the messenger has taken the message: one that Check or SendData rejects with
    // an exception does not use up the user's allowance.
    m_messageLimits->Count(userID, TMessageLimits::TClock::now());
}

int TRDMSharedObject::ReceiveData(const TGUID& userID, bool canRemove, QString& subject, QString& sender,
                                  double& time, int& flags, Variant& ownerData) {
    std::lock_guard guard(m_messengerLock);
    // Zero is the answer both without a messenger and after a failure, so the client cannot tell
    // them apart from the return value.
    if (!m_messenger) return 0;
    try {
        return m_messenger->GetData(userID, subject, sender, time, flags, ownerData, canRemove);
    } catch (const std::exception& e) {
        // The client finds no message.
        LogError("ReceiveData", e);
        return 0;
    }
}

QString TRDMSharedObject::NextNumerator(const QString& code) {
    // The lock lets one caller at a time into the module, so two sessions do not draw a number at
    // the same moment. Without a numerator the number is an empty string.
    std::lock_guard guard(m_storeLock);
    return m_numerator ? m_numerator->NextNumerator(code) : QString();
}

QString TRDMSharedObject::NextCounter(const QString& code) {
    std::lock_guard guard(m_storeLock);
    return m_counters ? m_counters->NextCounter(code) : QString();
}

QString TRDMSharedObject::GetCounter(const QString& code) {
    std::lock_guard guard(m_storeLock);
    return m_counters ? m_counters->GetCounter(code) : QString();
}

void TRDMSharedObject::GetNumeratorList(TStrings* list) {
    std::lock_guard guard(m_storeLock);
    if (m_numerator) m_numerator->GetNumeratorList(list);
}

// Business modules -----------------------------------------------------------------------------

void TRDMSharedObject::GetBusinessModuleAliases(TUserInfo* userInfo, QStringList& list) {
    std::lock_guard guard(m_storeLock);
    QStringList aliases;
    // The aliases from the settings depend on the connection name, which is empty when no user is
    // given. They are appended to what `list` already holds, and then each dynamic container is
    // handed the same list.
    m_settings->GetBusinessModuleAliases(userInfo ? userInfo->ConnectName : QString(), &aliases);
    list << aliases;
    for (IDynamicBusinessModules* container : m_dynamicInterfaces)
        container->GetBusinessModuleList(userInfo, list, Variant());
}

std::shared_ptr<TObject> TRDMSharedObject::CreateBusinessModule(TUserInfo* userInfo,
                                                                const QString& moduleName,
                                                                const Variant& aliases) {
    std::lock_guard guard(m_storeLock);
    // The containers are asked in the order of the DynamicBusinessModules setting, and the first
    // to return a module wins. If two know the same name, the one listed earlier serves it.
    for (IDynamicBusinessModules* container : m_dynamicInterfaces)
        if (auto module = container->CreateBusinessModule(userInfo, moduleName, aliases)) return module;
    return nullptr;
}

// Processes ------------------------------------------------------------------------------------

std::shared_ptr<TQzProcess> TRDMSharedObject::FindProcessLocked(const QString& key) const {
    // m_processLock must already be held by the caller, as the name says; the method does not take
    // it.
    auto it = m_processes.find(key);
    return it == m_processes.end() ? nullptr : it->second;
}

void TRDMSharedObject::StartProcess(const QString& unitName,
                                    const std::function<TQzProcess*(const QString&)>& make) {
    const QString path = DeskClientSettings().GetCommonFullPath(0) + unitName;
    // The upper-case path is the key, so "Nightly" and "NIGHTLY" count as the same unit.
    // FindProcess builds its key in the same way and would miss units if the two differed.
    const QString key = path.toUpper();
    ReapFinished();
    std::shared_ptr<TQzProcess> process;
    {
        std::lock_guard guard(m_processLock);
        // The unit already running decides: if it was started without allowMultiInstance, a new
        // start is silently ignored, even when the new call would allow several. Testing and
        // adding under one hold of the lock keeps two simultaneous starts from both passing.
        if (auto found = FindProcessLocked(key); found && !found->AllowMultiInstance()) return;
        process.reset(make(path));
        // The shared_ptr owns the object; a thread that also freed itself would have it deleted
        // twice.
        process->SetFreeOnTerminate(false);
        process->OnTerminate = [this](TQzProcess* sender) { ProcessTerminated(sender); };
        m_processes.emplace(key, process);
        m_allProcesses.push_back(process);
    }
    // Started after the unit is recorded and the lock released: a unit that ends at once calls
    // ProcessTerminated, which takes the lock and looks for its entry.
    process->Resume();
}

void TRDMSharedObject::RunProcess(const QString& unitName, const TParams* params, const TUserInfo& userInfo,
                                  int priority, bool allowMultiInstance) {
    StartProcess(unitName, [&](const QString& commandLine) {
        return new TQzProcess(commandLine, params, allowMultiInstance, priority, &userInfo);
    });
}

void TRDMSharedObject::RunCycleProcess(const QString& unitName, const TParams* params,
                                       const TUserInfo& userInfo, int cycleSleep, int priority,
                                       bool allowMultiInstance) {
    StartProcess(unitName, [&](const QString& commandLine) {
        return new TQzCycleProcess(commandLine, params, allowMultiInstance, priority, cycleSleep, &userInfo);
    });
}

void TRDMSharedObject::ProcessTerminated(TQzProcess* process) {
    std::lock_guard guard(m_processLock);
    // The search goes by object and not by key, since several instances may belong to one unit.
    // The hold is copied to m_finished before the entry is erased, because this thread is still
    // running inside the object.
    for (auto it = m_processes.begin(); it != m_processes.end(); ++it)
        if (it->second.get() == process) {
            m_finished.push_back(it->second);
            m_processes.erase(it);
            return;
        }
}

// Threads that ended are waited for and freed here, never on their own thread.
void TRDMSharedObject::ReapFinished() {
    std::vector<std::shared_ptr<TQzProcess>> finished;
    {
        std::lock_guard guard(m_processLock);
        // The swap empties the shared list under the lock, and the waiting is done after it:
        // another unit that ends meanwhile needs the lock for ProcessTerminated. This runs at the
        // next StartProcess, so an ended unit keeps its memory until then or until StopProcesses.
        finished.swap(m_finished);
        for (const auto& done : finished)
            std::erase(m_allProcesses, done);
    }
    for (const auto& done : finished)
        done->wait();
}

std::shared_ptr<TQzProcess> TRDMSharedObject::FindProcess(const QString& unitName) const {
    const QString key = (DeskClientSettings().GetCommonFullPath(0) + unitName).toUpper();
    std::lock_guard guard(m_processLock);
    return FindProcessLocked(key);
}

bool TRDMSharedObject::IsProcessRunning(const QString& unitName) {
    const auto found = FindProcess(unitName);
    // A unit that has been told to stop but is still in the table no longer counts as running.
    return found && !found->Terminated();
}

int TRDMSharedObject::ProcessCount() const {
    std::lock_guard guard(m_processLock);
    return int(m_processes.size());
}

void TRDMSharedObject::StopProcesses() {
    std::vector<std::shared_ptr<TQzProcess>> all;
    {
        std::lock_guard guard(m_processLock);
        // m_allProcesses is used and not m_processes, because it also holds units that have ended
        // but have not been waited for.
        all = m_allProcesses;
    }
    // All units are told to stop before the first is waited for, so the waits overlap: three units
    // that need 2 seconds each take about 2 seconds together, not 6. The lock is free meanwhile,
    // since each ending thread takes it.
    for (const auto& process : all)
        process->Terminate();
    for (const auto& process : all)
        process->wait();
    std::lock_guard guard(m_processLock);
    m_processes.clear();
    m_finished.clear();
    m_allProcesses.clear();
}

// Server status --------------------------------------------------------------------------------

void TRDMSharedObject::FillTreeInfo(TSvrTreeInfo& tree) {
    tree.Clear();
    std::vector<std::shared_ptr<TSharedSession>> sessions;
    {
        std::lock_guard guard(m_sessionsLock);
        // The holds are gathered under the lock and used after it, so a slow session does not
        // block logins, and one that ends meanwhile stays alive until its part of the tree is
        // written.
        for (const auto& entry : m_sessions)
            if (auto session = entry.second.lock()) sessions.push_back(session);
    }
    for (const auto& session : sessions)
        session->FillTreeInfo(tree);
}

void TRDMSharedObject::GetModuleInfo(const TQzAppServerModuleObject& module, TParams& params) {
    const auto add = [&](const char* name, const QString& value) {
        params.CreateParam(TFieldType::ftString, QString::fromLatin1(name), TParamType::ptInput)
            ->SetAsString(value);
    };
    add("Author", module.Author());
    add("Copyright", module.Copyright());
    add("Hint", module.Hint());
    add("FileName", module.FileName());
    add("ClassName", module.GetModuleClassName());
    add("Language", module.GetLanguage());
}

void TRDMSharedObject::SaveTreeInfo() {
    TSvrTreeInfo tree;
    FillTreeInfo(tree);
    tree.SaveToFile(DeskClientSettings().GetCommonFullPath(12) + QStringLiteral("TreeInfo.tmp"));
}

void TRDMSharedObject::SendErrorReport(const QString& unitFile, const QString& description, int charNo,
                                       int lineNo, const Variant& memoryStatus,
                                       const QStringList& scriptFiles, const QStringList& clientInfo) {
    try {
        // The status tree is written first, so the file shows the sessions as they are when the
        // error is reported, even if no sender is set.
        SaveTreeInfo();
        if (ErrorReportSender)
            ErrorReportSender(TErrorReport{DeskClientSettings().GetCommonFullPath(0) + unitFile, description,
                                           charNo, lineNo, memoryStatus, scriptFiles, clientInfo});
    } catch (const std::exception& e) {
        // A report that cannot be sent must not raise a second error at the client.
        LogError("SendErrorReport", e);
    }
}

// Object locks ---------------------------------------------------------------------------------

void TRDMSharedObject::FindLock(const QString& objectID, QString& holder, QString& lockMsg) {
    // Cleared beforehand, so without a lock table the object reads as free.
    holder.clear();
    if (m_objectLocks) m_objectLocks->FindLock(objectID, holder, lockMsg);
}

void TRDMSharedObject::LockObject(const TGUID& userID, const QString& userName, QString& holder,
                                  QString& lockMsg, TLockObjectState lockState, const QString& objectID,
                                  int session) {
    holder.clear();
    if (m_objectLocks)
        m_objectLocks->LockObject(userID, userName, holder, lockMsg, lockState, objectID, session);
}

std::optional<TObjectLocks::THolder> TRDMSharedObject::WriteHeld(const QString& objectID, const TGUID& userID,
                                                                 int session,
                                                                 const std::function<void()>& write) {
    // Without a lock table `write` is not run, and the caller gets an empty holder back.
    if (!m_objectLocks) return TObjectLocks::THolder{};
    return m_objectLocks->WriteHeld(objectID, userID, session, write);
}

bool TRDMSharedObject::ReleaseLock(const QString& objectID, const QString& holderID,
                                   const QString& administrator) {
    // The result tells whether the object is free afterwards, so an empty name or a missing lock
    // table counts as done.
    if (!m_objectLocks || objectID.isEmpty()) return true;
    QString holderName;
    // The lock goes only if it still belongs to the holder the administrator saw. If A let go and
    // B has taken the object since, this fails, FindLock below finds B, and the answer is false
    // with B's lock left standing. If nobody holds it any more, the answer is true and nothing is
    // logged.
    if (m_objectLocks->ReleaseHeldBy(objectID, holderID, holderName)) {
        WriteServerLog(QStringLiteral("Администратор %1 снял блокировку \"%2\" пользователя %3")
                           .arg(administrator, objectID.left(TObjectLocks::NameLength), holderName));
        return true;
    }
    QString holder, message;
    m_objectLocks->FindLock(objectID, holder, message);
    return holder.isEmpty();
}

Variant TRDMSharedObject::GetLockData() {
    return m_objectLocks ? m_objectLocks->Data() : Variant();
}

QStringList TRDMSharedObject::LockedNames(const TGUID& userID) {
    return m_objectLocks ? m_objectLocks->Names(userID) : QStringList();
}

// Maintenance ----------------------------------------------------------------------------------

void TRDMSharedObject::SystemRefresh(const QString& administrator) {
    {
        std::lock_guard guard(m_storeLock);
        // Both stores are read anew under one hold of the lock, so no caller finds one refreshed
        // and the other not.
        if (m_security) m_security->Initialize();
        if (m_contents) m_contents->Initialize();
    }
    // An empty name means that no administrator asked for the refresh, and it is then not logged.
    if (!administrator.isEmpty())
        WriteServerLog(QStringLiteral("Администратор %1 обновил конфигурацию сервера").arg(administrator));
}

QString TRDMSharedObject::GetStoreName(int kind) const {
    const TServerHostMainSettings& main = m_settings->Main;
    QString value;
    switch (kind) {
    case 0:
        value = main.Security;
        break;
    case 1:
        value = main.Contents;
        break;
    case 2:
        value = main.Messenger;
        break;
    case 3:
        value = main.InspectProviders;
        break;
    case 4:
        value = main.DynamicBusinessModules;
        break;
    case 5:
        value = main.CommonBusinessModules;
        break;
    case 6:
        value = main.Numerators;
        break;
    default:
        break;
    }
    if (!value.isEmpty()) return value;
    // Kinds 0 and 1, security and contents, have a built-in store, so an empty setting there reads
    // as built in; from 2 on it means that nothing is loaded. An unknown kind such as 9 takes the
    // second text.
    return kind <= 1 ? QStringLiteral("(встроенная)") : QStringLiteral("(не загружено)");
}
