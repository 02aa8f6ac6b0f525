#include "messenger/MessengerClasses.h"

#include "messenger/MessengerBroker.h"
#include "messenger/MessengerHistory.h"
#include "messenger/MessengerSettings.h"

#include <corelib/BitmapResources.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/ImgList.h>
#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>

#include <QDir>
#include <QUuid>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

Q_LOGGING_CATEGORY(lcMessenger, "vorna.messenger")

TMessengerManagerFunc MessengerManager = nullptr;

// The pictures are data of this library: they leave Qt's resources before it may be unloaded.
static bool BitmapsRegistered = false;

// Outside any namespace, as the resource system's start-up functions are.
void InitMessengerBitmaps() {
    if (BitmapsRegistered) return;
    Q_INIT_RESOURCE(MessengerBitmaps);
    BitmapsRegistered = true;
}

static void CleanupMessengerBitmaps() {
    if (!BitmapsRegistered) return;
    Q_CLEANUP_RESOURCE(MessengerBitmaps);
    BitmapsRegistered = false;
}

namespace {

// The process-wide objects of the package, each made when the package's classes start (the
// registries) or on first use (the manager).
struct TMessengerGlobals {
    std::unique_ptr<THistoryRegistry> caches;
    std::unique_ptr<THistoryRegistry> histories;
    std::unique_ptr<TMessengerManager> manager;
    std::unique_ptr<TCustomImageList> images;
};

TMessengerGlobals& Globals() {
    static TMessengerGlobals globals;
    return globals;
}

IMessengerManager& ManagerAccessor() {
    return MessengerManagerInstance();
}

bool SameID(const IUserDataPtr& a, const IUserDataPtr& b) {
    return a && b && a->GetUserID() == b->GetUserID();
}

} // namespace

QString MsgTypeName(TMsgType type) {
    switch (type) {
    case mtInBound:
        return QStringLiteral("mtInBound");
    case mtOutBound:
        return QStringLiteral("mtOutBound");
    }
    return QString::number(int(type));
}

void InitializeMessengerClasses() {
    TMessengerGlobals& globals = Globals();
    if (!globals.caches) globals.caches = std::make_unique<THistoryRegistry>();
    if (!globals.histories) globals.histories = std::make_unique<THistoryRegistry>();
    MessengerManager = &ManagerAccessor;
    InitMessengerBitmaps();
}

void FinalizeMessengerClasses() {
    TMessengerGlobals& globals = Globals();
    MessengerManager = nullptr;
    // The manager's caches leave the registry before it goes.
    globals.manager.reset();
    FreeMessengerSettings();
    globals.images.reset();
    globals.caches.reset();
    globals.histories.reset();
    CleanupMessengerBitmaps();
}

void ForceMessengerFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        qCWarning(lcMessenger) << "the messenger's folder cannot be made:" << folder;
        throw EMessengerError(
            QStringLiteral("Ошибка создания папки сообщений \"%1\"").arg(QDir(folder).dirName()));
    }
    const QString settings = QDir::cleanPath(MessengerManagerInstance().GetSettingsFolder());
    for (QString level = QDir::cleanPath(folder); level.startsWith(settings);
         level = QFileInfo(level).absolutePath()) {
        QFile::setPermissions(level, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (level == settings) break;
    }
}

THistoryRegistry* CacheRegistry() {
    return Globals().caches.get();
}

THistoryRegistry* HistoryRegistry() {
    return Globals().histories.get();
}

TMessengerManager& MessengerManagerInstance() {
    auto& manager = Globals().manager;
    if (!manager) manager = std::make_unique<TMessengerManager>();
    return *manager;
}

TCustomImageList& MessengerImageList() {
    auto& images = Globals().images;
    if (!images) {
        InitMessengerBitmaps();
        images = std::make_unique<TCustomImageList>(nullptr, 16, 16);
        images->Add(FindBitmapResource(QStringLiteral("BMP_MSG_HISTORY_SMALL")));
    }
    return *images;
}

// --- Users and messages ---

TUserData::TUserData(const TGUID& id, const QString& name, const QString& hint)
    : m_id(id), m_name(name), m_hint(hint) {}

TUserData::TUserData(const IUserData& user) : m_id(user.GetUserID()), m_name(user.GetUserName()) {}

void TUserData::Assign(const TGUID& id, const QString& name) {
    m_id = id;
    m_name = name;
}

TMessageData::TMessageData(double stamp, const QString& msgText, const Variant& data, qint32 flags,
                           TMsgType msgType)
    : m_stamp(stamp), m_text(msgText), m_data(data), m_flags(flags), m_msgType(msgType) {}

TMessageData::TMessageData(const IMessageData& msg)
    : m_stamp(msg.GetStamp()), m_text(msg.GetMsgText()), m_data(msg.GetData()), m_flags(msg.GetFlags()),
      m_msgType(msg.GetMsgType()) {}

void TCustomIterator::CheckIsDone() {
    if (IsDone()) throw EIteratorOutOfBounds(SIteratorOutOfBounds);
}

// --- Histories ---

TCustomUserHistory::TCustomUserHistory(const IUserData& user) : m_user(std::make_shared<TUserData>(user)) {}

TCustomUserHistory::~TCustomUserHistory() = default;

void TCustomUserHistory::Add(const IMessageDataPtr& msg) {
    DoAdd(msg);
}

TInterfaceListHistory::~TInterfaceListHistory() {
    TInterfaceListHistory::Finalize();
}

void TInterfaceListHistory::DoAdd(const IMessageDataPtr& msg) {
    if (std::find(m_messages.begin(), m_messages.end(), msg) == m_messages.end()) m_messages.push_back(msg);
}

void TInterfaceListHistory::Clear() {
    m_messages.clear();
}

IMsgIteratorPtr TInterfaceListHistory::CreateIterator() {
    return std::make_shared<TInterfaceListMsgIterator>(m_messages);
}

void TInterfaceListHistory::Initialize() {
    if (THistoryRegistry* registry = CacheRegistry()) {
        std::lock_guard guard(registry->Lock());
        registry->Add(*this);
    }
}

void TInterfaceListHistory::Finalize() {
    if (THistoryRegistry* registry = CacheRegistry()) {
        std::lock_guard guard(registry->Lock());
        registry->Remove(*this);
    }
}

void TUserCache::Clear() {
    if (m_clearing) return;
    m_clearing = true;
    try {
        TInterfaceListHistory::Clear();
        MessengerManagerInstance().NotifyUserCacheChanged(GetUserData());
    } catch (...) {
        m_clearing = false;
        throw;
    }
    m_clearing = false;
}

std::shared_ptr<TCustomUserHistory> THistoryRegistry::Find(const TGUID& peer) {
    for (const auto& [key, entry] : m_entries)
        if (auto history = entry.lock(); history && history->PeerID() == peer) return history;
    return nullptr;
}

void THistoryRegistry::Add(TCustomUserHistory& history) {
    m_entries.emplace_back(&history, history.weak_from_this());
}

void THistoryRegistry::Remove(const TCustomUserHistory& history) {
    std::erase_if(m_entries, [&](const auto& entry) { return entry.first == &history; });
}

void THistoryRegistry::Clear() {
    m_entries.clear();
}

int THistoryRegistry::Count() {
    std::lock_guard guard(m_lock);
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return !e.second.expired(); }));
}

// --- The manager ---

TMessengerManager::TMessengerManager() = default;

TMessengerManager::~TMessengerManager() {
    m_eventers.clear();
    m_caches.clear();
    m_users.clear();
    m_onlineNames.clear();
    ReleaseCurrentUserData();
}

void TMessengerManager::BeginUpdate() {
    ++m_updateDepth;
    if (m_updateDepth == 1) {
        m_pendingStatus.clear();
        m_pendingCache.clear();
    }
}

void TMessengerManager::EndUpdate() {
    if (m_updateDepth == 0) return;
    if (--m_updateDepth > 0) return;
    // Taken first: a listener may open another update while these are delivered.
    const std::vector<IUserDataPtr> caches = std::exchange(m_pendingCache, {});
    const std::vector<IUserDataPtr> statuses = std::exchange(m_pendingStatus, {});
    for (const IUserDataPtr& user : caches)
        NotifyUserCacheChanged(user);
    for (const IUserDataPtr& user : statuses)
        NotifyUserStatusChanged(user);
}

void TMessengerManager::SetUpdating(bool value) {
    if (value)
        BeginUpdate();
    else
        EndUpdate();
}

IUserIteratorPtr TMessengerManager::CreateUsersIterator() {
    return std::make_shared<TInterfaceListUserIterator>(m_users);
}

IUserIteratorPtr TMessengerManager::CreateUsersOnlineIterator() {
    return CreateUsersIterator();
}

IMessengerSettings& TMessengerManager::GetSettings() {
    return MessengerSettings();
}

QString TMessengerManager::GetSettingsFolder() {
    QString folder = DeskClientSettings().GetUserAppDataPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("Messenger/");
}

IUserDataPtr TMessengerManager::GetUserByID(const TGUID& id) {
    for (const IUserDataPtr& user : m_users)
        if (user->GetUserID() == id) return user;
    return nullptr;
}

IUserDataPtr TMessengerManager::GetUserByName(const QString& name) {
    for (const IUserDataPtr& user : m_users)
        if (user->GetUserName().compare(name, Qt::CaseInsensitive) == 0) return user;
    return nullptr;
}

IUserHistoryPtr TMessengerManager::GetUserCache(const IUserDataPtr& user) {
    THistoryRegistry* registry = CacheRegistry();
    if (!registry) throw EMessengerError(QStringLiteral("Служба сообщений не запущена."));
    std::lock_guard guard(registry->Lock());
    IUserHistoryPtr cache = registry->Find(user->GetUserID());
    if (!cache) cache = CreateHistory<TUserCache>(*user);
    if (std::find(m_caches.begin(), m_caches.end(), cache) == m_caches.end()) m_caches.push_back(cache);
    return cache;
}

IUserHistoryPtr TMessengerManager::GetUserHistory(const IUserDataPtr& user) {
    if (!user || IsNullGUID(user->GetUserID())) return nullptr;
    THistoryRegistry* registry = HistoryRegistry();
    if (!registry) throw EMessengerError(QStringLiteral("Служба сообщений не запущена."));
    std::lock_guard guard(registry->Lock());
    if (IUserHistoryPtr history = registry->Find(user->GetUserID())) return history;
    return CreateHistory<TRecordsetUserHistory>(*user);
}

bool TMessengerManager::IsUserOnline(const IUserDataPtr& user) {
    return user && IsUserOnline(user->GetUserName());
}

bool TMessengerManager::IsUserOnline(const QString& name) {
    return m_onlineNames.contains(name, Qt::CaseInsensitive);
}

bool TMessengerManager::IsUserOnline(const TGUID& id) {
    const IUserDataPtr user = GetUserByID(id);
    return user && IsUserOnline(user);
}

void TMessengerManager::PutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg, bool addToCache) {
    IMessengerBroker& broker = MessengerBroker();
    if (!broker.Connected()) throw EMessengerError(SMsgNeedsConnection);
    if (!IsNullGUID(user->GetUserID())) {
        if (!GetUserByID(user->GetUserID())) throw EMessengerError(SMsgUserNotFound.arg(user->GetUserName()));
        switch (msg->GetMsgType()) {
        case mtInBound:
            break;
        case mtOutBound:
            // Raised when the server does not take it: nothing is recorded then.
            broker.SendData(msg->GetMsgText(), user->GetUserName(), msg->GetFlags(), msg->GetData());
            break;
        default:
            throw EMessengerError(SMsgTypeNotSupported.arg(MsgTypeName(msg->GetMsgType())));
        }
        GetUserHistory(user)->Add(msg);
        if (addToCache) {
            GetUserCache(user)->Add(msg);
            NotifyUserCacheChanged(user);
        }
    }
    NotifyAfterPutMessage(user, msg);
}

void TMessengerManager::RegisterEventer(const IMessengerEventerPtr& eventer) {
    if (eventer && std::find(m_eventers.begin(), m_eventers.end(), eventer) == m_eventers.end())
        m_eventers.push_back(eventer);
}

void TMessengerManager::UnRegisterEventer(const IMessengerEventerPtr& eventer) {
    std::erase(m_eventers, eventer);
}

void TMessengerManager::Initialize() {
    ResetCache();
    RefreshUsers();
    UpdateUsersStatus(false);
}

void TMessengerManager::SetCurrentUser(const IUserDataPtr& user) {
    if (!user) {
        ReleaseCurrentUserData();
        return;
    }
    if (!m_currentUser)
        m_currentUser = std::make_shared<TUserData>(user->GetUserID(), user->GetUserName(), QString());
    else
        m_currentUser->Assign(user->GetUserID(), user->GetUserName());
}

IUserDataPtr TMessengerManager::AddTransientUser(const QString& name) {
    if (IUserDataPtr known = GetUserByName(name)) return known;
    // One name, one GUID: its messages meet in one history and one cache until the refresh.
    static const QUuid names = QUuid::fromString(QStringLiteral("{8E5D8C6B-3F2A-4B71-9C0E-6A1D2F4B7E93}"));
    const QByteArray uuid = QUuid::createUuidV5(names, name.toLower()).toRfc4122();
    auto user = std::make_shared<TUserData>(TGUID::FromBytes(uuid), name, QString());
    m_users.push_back(user);
    m_transientNames << name;
    qCInfo(lcMessenger) << "a message from" << name << "who is not among the known users";
    return user;
}

void TMessengerManager::RefreshUsers() {
    // The unread messages of transient users, to be handed over.
    std::vector<std::pair<IUserDataPtr, std::vector<IMessageDataPtr>>> transients;
    for (const QString& name : std::exchange(m_transientNames, {})) {
        const IUserDataPtr user = GetUserByName(name);
        if (!user) continue;
        std::vector<IMessageDataPtr> unread;
        if (THistoryRegistry* registry = CacheRegistry()) {
            std::lock_guard guard(registry->Lock());
            if (auto cache = registry->Find(user->GetUserID()))
                for (IMsgIteratorPtr it = cache->CreateIterator(); !it->IsDone(); it->Next())
                    unread.push_back(it->GetCurrentItem());
        }
        transients.emplace_back(user, std::move(unread));
    }
    LoadUsers();
    for (auto& entry : transients) {
        const IUserDataPtr& transient = entry.first;
        std::vector<IMessageDataPtr>& unread = entry.second;
        const IUserDataPtr real = GetUserByName(transient->GetUserName());
        if (!real) {
            m_users.push_back(transient);
            m_transientNames << transient->GetUserName();
            continue;
        }
        // The transient user's cache goes with him.
        std::erase_if(m_caches, [&](const IUserHistoryPtr& cache) {
            return cache->GetUserData()->GetUserID() == transient->GetUserID();
        });
        if (unread.empty()) continue;
        const IUserHistoryPtr cache = GetUserCache(real);
        for (const IMessageDataPtr& msg : unread)
            cache->Add(msg);
        NotifyUserCacheChanged(real);
    }
}

void TMessengerManager::LoadUsers() {
    m_onlineNames.clear();
    m_users.clear();
    IMessengerBroker& broker = MessengerBroker();
    if (!broker.Connected()) return;
    const Variant packet = broker.GetSecurityData(UsersSecurityType, UsersSecuritySubType);
    if (packet.IsEmptyOrNull()) return;
    TClientDataSet users;
    users.SetData(packet);
    users.SetIndexFieldNames(QStringLiteral("Hint"));
    const QString own = m_currentUser ? GUIDToString(m_currentUser->GetUserID()) : QString();
    TField* idField = users.FieldByName(QStringLiteral("ID"));
    TField* nameField = users.FieldByName(QStringLiteral("Name"));
    TField* hintField = users.FieldByName(QStringLiteral("Hint"));
    for (users.First(); !users.Eof(); users.Next()) {
        const QString idText = idField->AsString();
        if (idText == own) continue;
        TGUID id;
        if (!TryStringToGUID(idText, id)) {
            qCWarning(lcMessenger) << "a user of the security store has no valid ID:" << idText;
            continue;
        }
        m_users.push_back(std::make_shared<TUserData>(id, nameField->AsString(), hintField->AsString()));
    }
}

void TMessengerManager::UpdateUsersStatus(bool forceOffline) {
    const QStringList before = m_onlineNames;
    IMessengerBroker& broker = MessengerBroker();
    if (broker.Connected() && !forceOffline) {
        m_onlineNames = broker.GetOnlineUsers();
        for (const IUserDataPtr& user : std::vector<IUserDataPtr>(m_users)) {
            const bool wasOnline = before.contains(user->GetUserName(), Qt::CaseInsensitive);
            if (IsUserOnline(user) != wasOnline) NotifyUserStatusChanged(user);
        }
        return;
    }
    m_onlineNames.clear();
    for (const IUserDataPtr& user : std::vector<IUserDataPtr>(m_users))
        NotifyUserStatusChanged(user);
}

void TMessengerManager::ResetCache() {
    m_caches.clear();
    if (THistoryRegistry* registry = CacheRegistry()) {
        std::lock_guard guard(registry->Lock());
        registry->Clear();
    }
}

template <class F> void TMessengerManager::ForEachEventer(F&& call) {
    // The listeners registered when the loop starts; one unregistered meanwhile is skipped.
    const std::vector<IMessengerEventerPtr> eventers = m_eventers;
    for (const IMessengerEventerPtr& eventer : eventers)
        if (std::find(m_eventers.begin(), m_eventers.end(), eventer) != m_eventers.end()) call(*eventer);
}

void TMessengerManager::NotePending(std::vector<IUserDataPtr>& pending, const IUserDataPtr& user) {
    IUserDataPtr known = GetUserByID(user->GetUserID());
    if (!known) known = user;
    if (std::none_of(pending.begin(), pending.end(), [&](const IUserDataPtr& p) { return SameID(p, known); }))
        pending.push_back(known);
}

void TMessengerManager::NotifyUserStatusChanged(const IUserDataPtr& user) {
    const bool online = IsUserOnline(user);
    if (IsUpdating()) {
        NotePending(m_pendingStatus, user);
        return;
    }
    ForEachEventer([&](IMessengerEventer& eventer) { eventer.UserStatusChanged(user, online); });
}

void TMessengerManager::NotifyUserCacheChanged(const IUserDataPtr& user) {
    if (IsUpdating()) {
        NotePending(m_pendingCache, user);
        return;
    }
    bool handled = false;
    ForEachEventer([&](IMessengerEventer& eventer) { eventer.UserCacheChanged(user, handled); });
    if (handled) GetUserCache(user)->Clear();
}

void TMessengerManager::NotifyAfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) {
    ForEachEventer([&](IMessengerEventer& eventer) { eventer.AfterPutMessage(user, msg); });
}
