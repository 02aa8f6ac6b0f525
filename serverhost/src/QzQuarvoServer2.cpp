/*
 * Runs one client's session on the server: its business modules, packet protection settings,
 * object locks and numbers. The client calls test LoggedCheck, and those that walk or change
 * m_modules take the session lock before doing so; locks and numbers are passed on to the shared
 * object. A session ends through ForceDisconnect or the destructor, and both run FreeIntResource
 * under the session lock, which does its work once. Failures in starting, stopping or remaking a
 * module are logged and not raised, so one failing module leaves the others in place.
 */
#include "QzQuarvoServer2.h"

#include "RDMSharedObject.h"
#include "SessionLock.h"
#include "SessionValues.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/StringLists.h>
#include <corelib/Systems.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerModuleObject.h>
#include <srvcore/QzProvider.h>
#include <rpc/SocketServer.h>
#include <srvcore/SvrTreeInfo.h>

#include <QFileInfo>

namespace {

// Atomic, so that sessions constructed at the same time on different threads get different
// numbers; the first session gets 1.
std::atomic<int> NextRDMID{1};

QStringList ListOf(TStrings& strings) {
    QStringList list;
    for (int i = 0; i < strings.Count(); ++i)
        list << strings[i];
    return list;
}

} // namespace

TQzQuarvoServer2::TQzQuarvoServer2() : TQzQuarvoServer2(SharedObject()) {}

TQzQuarvoServer2::TQzQuarvoServer2(TRDMSharedObject* shared) : m_shared(shared), m_rdmid(NextRDMID++) {
    m_lastActivity = GetTickCount();
    AddMembers();
}

TQzQuarvoServer2::~TQzQuarvoServer2() {
    // An exception leaving a destructor would end the process, so failures are only logged. After
    // a ForceDisconnect the FreeIntResource call returns at once, because m_freed is already set.
    try {
        if (LoggedIn()) Logout();
        TSessionLock lock(*this);
        FreeIntResource();
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer FreeIntResource: ") + ExcepInfoFromException(e).description);
    }
}

// Session state -----------------------------------------------------------------------------

void TQzQuarvoServer2::RaiseFailure(const QString& text) {
    // The text is stored before the throw, so it can still be read once the exception has been
    // handled.
    m_lastError = text;
    throw Exception(text);
}

QString TQzQuarvoServer2::SessionUserName() const {
    return m_userInfo.UserName;
}

// A missing, empty or unconvertible value counts as 0, which the packet switches below take as
// off.
int TQzQuarvoServer2::ClientInfoInt(const char* name) const {
    TParam* param = m_clientInfo.FindParam(QString::fromLatin1(name));
    if (!param || param->Value().IsEmptyOrNull()) return 0;
    try {
        return param->Value().ToInt();
    } catch (const std::exception&) {
        return 0;
    }
}

// Packet protection: only a logged-in session protects, with its own random key.
TGUID TQzQuarvoServer2::GetCryptGUID() {
    TSessionLock lock(*this);
    return m_packetKey;
}

// The base class derives CipherSwitch from this getter, while here the getter derives from
// CipherSwitch. Both must therefore stay overridden together: dropping only the CipherSwitch
// override would make the two call each other without end. The compression pair works the same
// way.
bool TQzQuarvoServer2::GetCipherDataPackets() {
    return CipherSwitch() != 0;
}

bool TQzQuarvoServer2::GetCompressionDataPackets() {
    return CompressionLevel() != 0;
}

int TQzQuarvoServer2::CipherSwitch() {
    TSessionLock lock(*this);
    return LoggedIn() && ClientInfoInt("CipherDataPackets") != 0 ? 1 : 0;
}

int TQzQuarvoServer2::CompressionLevel() {
    TSessionLock lock(*this);
    // The level comes from the client, so it is forced into 0 to 3: a sent 7 becomes 3, and a sent
    // -1 becomes 0.
    return LoggedIn() ? std::clamp(ClientInfoInt("CompressionDataPackets"), 0, 3) : 0;
}

// Inspection points --------------------------------------------------------------------------

void TQzQuarvoServer2::Inspect(const QString& providerName, const Variant& data, bool updates) {
    if (!m_shared || !m_shared->Inspector) return;
    // The cast gives null both for an unknown name and for a provider of another class, so neither
    // is inspected.
    auto* provider = dynamic_cast<TQzProvider*>(FindProvider(providerName));
    if (!provider || provider->InspectOption() == TQzInspectOption::ioNone) return;
    m_shared->Inspector(TProviderInspection{providerName, data, updates, m_userInfo});
}

void TQzQuarvoServer2::DoAfterApplyUpdates(const QString& providerName, const Variant& delta, Variant&,
                                           const Variant&) {
    Inspect(providerName, delta, true);
}

// The unnamed bool tells whether the provider was asked. It is ignored, so an answer supplied by
// DoBeforeGetRecords is inspected as well.
void TQzQuarvoServer2::DoAfterGetRecords(const QString& providerName, const QString&, bool,
                                         const Variant& result, int, int, Variant&, Variant&) {
    Inspect(providerName, result, false);
}

// Modules ------------------------------------------------------------------------------------

void TQzQuarvoServer2::StartModule(const QString& moduleName, const QString& fileName,
                                   const Variant& aliases) {
    if (!m_shared) return;
    try {
        // The entry is added only after the constructor has succeeded, so a module that fails to
        // start leaves no trace in m_modules, and the caller learns of it only from the log.
        auto module =
            std::make_unique<TQzAppServerModuleObject>(this, m_userInfo.ConnectName, moduleName, fileName,
                                                       aliases, m_shared->CryptKey(), m_shared->Contents());
        m_modules.emplace_back(moduleName, std::move(module));
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer StartModule: ") + ExcepInfoFromException(e).description);
    }
}

void TQzQuarvoServer2::StopModule(int index) {
    if (index < 0 || index >= int(m_modules.size())) return;
    // The module leaves the list before Stop runs, so the entry is gone even when Stop throws; the
    // local pointer then destroys the module on return. StopModules relies on this, since its loop
    // ends only because each call shortens the list by one.
    auto module = std::move(m_modules[std::size_t(index)].second);
    m_modules.erase(m_modules.begin() + index);
    try {
        module->Stop();
        module.reset();
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer StopModule: ") + ExcepInfoFromException(e).description);
    }
}

void TQzQuarvoServer2::RemakeDynamicModules() {
    if (!m_shared) return;
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        if (!m_modules[i].second->GetIsDynamic()) continue;
        // Name and aliases are copied, because the old module is destroyed before the new one is
        // built from them.
        const QString name = m_modules[i].first;
        const Variant aliases = m_modules[i].second->Aliases();
        // The old module lets go of its provider names before the new one takes them.
        try {
            m_modules[i].second->Stop();
            m_modules[i].second.reset();
            m_modules[i].second = std::make_unique<TQzAppServerModuleObject>(
                this, m_userInfo.ConnectName, name, QString(), aliases, m_shared->CryptKey(),
                m_shared->Contents());
        } catch (const std::exception& e) {
            WriteServerLog(QStringLiteral("dmServer RemakeModule: ") + ExcepInfoFromException(e).description);
            // After a failed constructor the slot holds a null pointer, which the other loops over
            // m_modules would dereference, so the entry has to go. The next module moves into its
            // place, and stepping back visits it: if the first of two modules fails, i wraps below
            // 0, the loop's increment brings it back to 0, and the second module is handled there.
            m_modules.erase(m_modules.begin() + std::ptrdiff_t(i));
            --i;
        }
    }
}

void TQzQuarvoServer2::StopModules() {
    try {
        while (!m_modules.empty())
            StopModule(0);
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer StopModules: ") + ExcepInfoFromException(e).description);
    }
}

void TQzQuarvoServer2::FreeIntResource() {
    // Both ForceDisconnect and the destructor come here, so the flag lets only the first call do
    // the work. Callers hold the session lock, which also guards the flag.
    if (m_freed) return;
    m_freed = true;
    if (m_shared) m_shared->RemoveSession(this);
    StopModules();
    m_clientInfo.Clear();
}

void TQzQuarvoServer2::FillTreeInfo(TSvrTreeInfo& tree) {
    // The lock keeps the module list from changing under the loop while another thread starts or
    // stops a module.
    TSessionLock lock(*this);
    TSvrTreeInfoNode* node = tree.AddChild(nullptr, m_userInfo.UserName, &m_clientInfo);
    for (const auto& [name, module] : m_modules) {
        TParams info;
        TRDMSharedObject::GetModuleInfo(*module, info);
        tree.AddChild(node, name, &info);
    }
}

void TQzQuarvoServer2::RpcConnectionGone(bool gone) {
    // The lowest bit is set so that a tick count of 0 is not mistaken for a carried session: 0 is
    // stored as 1 and 1000 as 1001, at most one millisecond off.
    m_connectionGoneAt = gone ? (GetTickCount() | 1u) : 0u; // 0 means carried
}

QString TQzQuarvoServer2::RpcSessionEndReason() const {
    // The reason has its own mutex, so it can be read while a long call holds the session lock.
    std::lock_guard guard(m_endReasonLock);
    return m_endReason;
}

void TQzQuarvoServer2::RpcEndSession(const QString& reason) {
    if (!LoggedIn()) return;
    // Logged before ForceDisconnect, while the login still stands.
    WriteServerLog(
        QStringLiteral("Сеанс %1 пользователя %2 завершен: %3").arg(m_rdmid).arg(SessionUserName(), reason));
    ForceDisconnect(reason);
}

// The order matters: the reason is stored before m_sessionEnded is set, so whoever reacts to the
// flag finds it. Logout and the release of the modules follow, and the session lock taken here is
// let go before the wake-up and the callback, so that neither has to run inside it.
void TQzQuarvoServer2::ForceDisconnect(const QString& reason) {
    {
        std::lock_guard guard(m_endReasonLock);
        m_endReason = reason;
    }
    m_sessionEnded = true;
    Logout();
    {
        TSessionLock lock(*this);
        FreeIntResource();
    }
    WakeRpcServing(); // its client is told now, not at its next call
    if (OnForcedDisconnect) OnForcedDisconnect();
}

void TQzQuarvoServer2::GetBusinessModuleList(PUserInfo userInfo, QStringList& list, const Variant&) {
    if (LoggedIn() && m_shared) m_shared->GetBusinessModuleAliases(userInfo, list);
}

std::shared_ptr<TObject> TQzQuarvoServer2::CreateBusinessModule(PUserInfo userInfo, const QString& moduleName,
                                                                const Variant& aliases) {
    if (!LoggedIn() || !m_shared) return nullptr;
    return m_shared->CreateBusinessModule(userInfo, moduleName, aliases);
}

void TQzQuarvoServer2::SetCryptFileSystem(const TGUID&) {}

// Business modules and procedures ---------------------------------------------------------------

void TQzQuarvoServer2::CreateBusinessModule(const QString& moduleName, const Variant& aliases) {
    if (!LoggedCheck() || !m_shared || moduleName.isEmpty()) return;
    TSessionLock lock(*this);
    // Names are compared without regard to case, and a module already started is kept: a second
    // request changes nothing, even if its aliases differ.
    for (const auto& entry : m_modules)
        if (entry.first.compare(moduleName, Qt::CaseInsensitive) == 0) return;
    m_shared->Lock(); // an administrator's session may be registering a module meanwhile
    const QString file = m_shared->Settings().GetBusinessModule(m_userInfo.ConnectName, moduleName);
    m_shared->Unlock();
    // With no file in the settings the module is started by its name alone.
    if (file.isEmpty()) {
        StartModule(moduleName, QString(), aliases);
        return;
    }
    // A module file of the settings, which only the administrator writes: the Bin folder, the
    // units folder, or the path as written there.
    const QStringList candidates{DeskClientSettings().GetBinPath() + file,
                                 DeskClientSettings().GetCommonFullPath(0) + file, file};
    // The first path that exists decides: a file present in both the Bin and the units folder is
    // taken from Bin. If it then fails to start, StartModule logs that and the remaining paths are
    // not tried.
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) {
            StartModule(moduleName, path, aliases);
            return;
        }
    WriteServerLog(QStringLiteral("dmServer StartModule: файл модуля \"%1\" не найден").arg(file));
}

void TQzQuarvoServer2::DestroyBusinessModule(const QString& moduleName) {
    if (!LoggedCheck() || moduleName.isEmpty()) return;
    TSessionLock lock(*this);
    for (int i = 0; i < int(m_modules.size()); ++i)
        if (m_modules[std::size_t(i)].first.compare(moduleName, Qt::CaseInsensitive) == 0) {
            // StopModule erases the entry and shifts the later ones, so the loop must not go on
            // with the old index. One match is enough, because CreateBusinessModule keeps names
            // unique.
            StopModule(i);
            return;
        }
}

void TQzQuarvoServer2::GetBusinessModuleList(Variant& moduleList) {
    if (!LoggedCheck()) return;
    QStringList list;
    m_shared->GetBusinessModuleAliases(&m_userInfo, list);
    moduleList = StringArray(list);
}

void TQzQuarvoServer2::PrepareProviderData(const QString& providerName, const Variant& providerData, int tag,
                                           Variant& ownerData) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    TCustomProvider* provider = FindProvider(providerName);
    if (!provider) throw Exception(QStringLiteral("Поставщик не опубликован: %1").arg(providerName));
    // A provider of another class is no error; ownerData then stays as the caller passed it.
    if (auto* qz = dynamic_cast<TQzProvider*>(provider))
        ownerData = qz->PrepareProviderData(providerData, tag);
}

void TQzQuarvoServer2::GetProviderHints(Variant& providerNames, Variant& providerHints) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    // The same two lists are handed to each module in turn, so the answer gathers the providers of
    // the whole session in the order of m_modules.
    TStringList names, hints;
    for (const auto& entry : m_modules)
        entry.second->GetProviders(&names, &hints);
    providerNames = StringArray(ListOf(names));
    providerHints = StringArray(ListOf(hints));
}

void TQzQuarvoServer2::GetProcHints(Variant& procNames, Variant& procHints) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    TStringList names, hints;
    for (const auto& entry : m_modules)
        entry.second->GetProcedures(&names, &hints);
    procNames = StringArray(ListOf(names));
    procHints = StringArray(ListOf(hints));
}

bool TQzQuarvoServer2::ExecProc(const QString& procName, Variant& params, Variant& ownerData) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    // Modules are asked in list order and the first to return true ends the search, so a procedure
    // of the same name in a later module is not reached. The session lock is held while the
    // procedure runs, and other calls that need it wait.
    for (auto& entry : m_modules)
        if (entry.second->ExecProc(procName, params, ownerData)) return true;
    return false;
}

bool TQzQuarvoServer2::IsUnitRunning(const QString& unitName) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    return m_shared->IsProcessRunning(unitName);
}

// Locks and numbers -----------------------------------------------------------------------------

bool TQzQuarvoServer2::LockObject(const QString& objectID, int lockState, QString& lockMsg) {
    if (!LoggedCheck()) return false;
    // The number comes from the client, so it is checked before the cast; only 0 to 2 are taken as
    // lock states.
    if (lockState < 0 || lockState > 2) return false;
    TSessionLock lock(*this);
    QString holder;
    const auto state = TLockObjectState(lockState);
    try {
        m_shared->LockObject(m_userInfo.UserID, m_userInfo.UserName, holder, lockMsg, state, objectID,
                             m_rdmid);
    } catch (const ELockLimitError& e) {
        // Turned into a plain Exception through RaiseFailure, which also keeps the text in
        // m_lastError.
        RaiseFailure(e.Message());
    }
    // Letting go of one's own lock names oneself as the holder; an unlock fails only when
    // another user holds the object.
    if (state == TLockObjectState::lsUnlock)
        return holder.isEmpty() || holder == GUIDToString(m_userInfo.UserID);
    // For the other states any holder named means refusal. If user B holds the object, A gets
    // false both here and when unlocking.
    return holder.isEmpty();
}

bool TQzQuarvoServer2::ReleaseLock(const QString& objectID, const QString& holderID) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    // Unlike the unlock in LockObject, this call names the holder whose lock is to go, so the
    // administrator check has to come before it.
    CheckAdmin(true);
    return m_shared->ReleaseLock(objectID, holderID, WhoAdministers(m_userInfo.UserName, LoginPeer()));
}

Variant TQzQuarvoServer2::GetLockData() {
    if (!LoggedCheck()) return Variant();
    TSessionLock lock(*this);
    return m_shared->GetLockData();
}

QString TQzQuarvoServer2::NextNumerator(const QString& code) {
    // When the check returns false, the shared numerator is not touched and no number is used up;
    // the caller gets an empty string.
    if (!LoggedCheck()) return QString();
    TSessionLock lock(*this);
    return m_shared->NextNumerator(code);
}

QString TQzQuarvoServer2::NextCounter(const QString& code) {
    if (!LoggedCheck()) return QString();
    TSessionLock lock(*this);
    return m_shared->NextCounter(code);
}

QString TQzQuarvoServer2::GetCounter(const QString& code) {
    if (!LoggedCheck()) return QString();
    TSessionLock lock(*this);
    return m_shared->GetCounter(code);
}

void TQzQuarvoServer2::GetNumeratorList(Variant& codeList) {
    // On a false check codeList keeps the value the caller passed in.
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    TStringList list;
    m_shared->GetNumeratorList(&list);
    codeList = StringArray(ListOf(list));
}
