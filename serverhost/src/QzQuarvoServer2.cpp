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
#include <srvcore/SvrTreeInfo.h>

#include <registry/Registry.h>

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

std::atomic<int> NextRDMID{1};

const QString SLoggedFail = QStringLiteral("Logged fail");
const QString SAdminOnly = QStringLiteral("Эта операция разрешена только Администратору");

QStringList ListOf(TStrings& strings) {
    QStringList list;
    for (int i = 0; i < strings.Count(); ++i)
        list << strings[i];
    return list;
}

TGUID RandomKey() {
    TGUID key;
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    key.Data1 = words[0];
    key.Data2 = quint16(words[1]);
    key.Data3 = quint16(words[1] >> 16);
    for (int i = 0; i < 4; ++i) {
        key.Data4[std::size_t(i)] = quint8(words[2] >> (8 * i));
        key.Data4[std::size_t(i + 4)] = quint8(words[3] >> (8 * i));
    }
    return key;
}

// One line per registered update: its key (a GUID text) followed by its version.
QString UpdatesLines() {
    QStringList lines;
    const RegKey updates =
        RegKey(HKEY_LOCAL_MACHINE).Open(TDeskClientSettings::GetRegistryBase(4).mid(1), true);
    if (!updates.IsOpen()) return QString();
    for (const QString& name : updates.SubKeyNames()) {
        const RegKey update = updates.Open(name, true);
        if (!update.Value(QStringLiteral("FileName"))) continue;
        const auto version = update.Value(QStringLiteral("Version"));
        lines << name + QString::number(version && version->Type == rdInteger ? version->Number : 0u);
    }
    return lines.join(QStringLiteral("\r\n"));
}

void AddParam(TParams& params, TFieldType type, const char* name, const Variant& value) {
    params.CreateParam(type, QString::fromLatin1(name), TParamType::ptInput)->SetValue(value);
}

} // namespace

TQzQuarvoServer2::TQzQuarvoServer2() : TQzQuarvoServer2(SharedObject()) {}

TQzQuarvoServer2::TQzQuarvoServer2(TRDMSharedObject* shared) : m_shared(shared), m_rdmid(NextRDMID++) {
    m_lastActivity = GetTickCount();
    AddMembers();
}

TQzQuarvoServer2::~TQzQuarvoServer2() {
    try {
        if (LoggedIn()) Logout();
        TSessionLock lock(*this);
        FreeIntResource();
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer FreeIntResource: ") + ExcepInfoFromException(e).description);
    }
}

// Session state -----------------------------------------------------------------------------

bool TQzQuarvoServer2::LoggedCheck() {
    if (!LoggedIn()) {
        m_lastError = SLoggedFail;
        return false;
    }
    if (m_shared) m_shared->TouchSession(*this);
    return true;
}

bool TQzQuarvoServer2::CheckAdmin(bool raiseIfNot) {
    if (!LoggedIn() || !m_shared || !m_shared->Security()) return false;
    const bool admin = m_shared->IsAdmin(m_userInfo.UserID);
    if (!admin && raiseIfNot) RaiseFailure(SAdminOnly);
    return admin;
}

void TQzQuarvoServer2::RaiseFailure(const QString& text) {
    m_lastError = text;
    throw Exception(text);
}

QString TQzQuarvoServer2::SessionUserName() const {
    return m_userInfo.UserName;
}

int TQzQuarvoServer2::ClientInfoInt(const char* name) const {
    TParam* param = m_clientInfo.FindParam(QString::fromLatin1(name));
    if (!param || param->Value().IsEmptyOrNull()) return 0;
    try {
        return param->Value().ToInt();
    } catch (const std::exception&) {
        return 0;
    }
}

Variant TQzQuarvoServer2::GetSessionInfo() const {
    TParams info;
    AddParam(info, TFieldType::ftString, "UserID", Variant(GUIDToString(m_userInfo.UserID)));
    AddParam(info, TFieldType::ftString, "RoleID", Variant(GUIDToString(m_userInfo.RoleID)));
    AddParam(info, TFieldType::ftString, "EnterpriseID", Variant(GUIDToString(m_userInfo.EnterpriseID)));
    AddParam(info, TFieldType::ftString, "User", Variant(m_userInfo.UserName));
    AddParam(info, TFieldType::ftString, "Role", Variant(m_userInfo.RoleName));
    AddParam(info, TFieldType::ftString, "Enterprise", Variant(m_userInfo.EnterpriseName));
    AddParam(info, TFieldType::ftInteger, "Weight", Variant(m_userInfo.Weight));
    AddParam(info, TFieldType::ftString, "SessionKey", Variant(GUIDToString(m_packetKey)));
    return PackProviderParams(info);
}

void TQzQuarvoServer2::ClearIdentity() {
    m_userInfo = TUserInfo{};
    m_clientInfo.Clear();
    m_packetKey = TGUID{};
}

// Packet protection: only a logged-in session protects, with its own random key.
TGUID TQzQuarvoServer2::GetCryptGUID() {
    TSessionLock lock(*this);
    return m_packetKey;
}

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
    return LoggedIn() ? std::clamp(ClientInfoInt("CompressionDataPackets"), 0, 3) : 0;
}

// Inspection points --------------------------------------------------------------------------

void TQzQuarvoServer2::Inspect(const QString& providerName, const Variant& data, bool updates) {
    if (!m_shared || !m_shared->Inspector) return;
    auto* provider = dynamic_cast<TQzProvider*>(FindProvider(providerName));
    if (!provider || provider->InspectOption() == TQzInspectOption::ioNone) return;
    m_shared->Inspector(TProviderInspection{providerName, data, updates, m_userInfo});
}

void TQzQuarvoServer2::DoAfterApplyUpdates(const QString& providerName, const Variant& delta, Variant&,
                                           const Variant&) {
    Inspect(providerName, delta, true);
}

void TQzQuarvoServer2::DoAfterGetRecords(const QString& providerName, const QString&, bool,
                                         const Variant& result, int, int, Variant&, Variant&) {
    Inspect(providerName, result, false);
}

// Modules ------------------------------------------------------------------------------------

void TQzQuarvoServer2::StartModule(const QString& moduleName, const QString& fileName,
                                   const Variant& aliases) {
    if (!m_shared) return;
    try {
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
    auto module = std::move(m_modules[std::size_t(index)].second);
    m_modules.erase(m_modules.begin() + index);
    try {
        module->Stop();
        module.reset();
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer StopModule: ") + ExcepInfoFromException(e).description);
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
    if (m_freed) return;
    m_freed = true;
    if (m_shared) m_shared->RemoveSession(this);
    StopModules();
    m_clientInfo.Clear();
}

void TQzQuarvoServer2::FillTreeInfo(TSvrTreeInfo& tree) {
    TSessionLock lock(*this);
    TSvrTreeInfoNode* node = tree.AddChild(nullptr, m_userInfo.UserName, &m_clientInfo);
    for (const auto& [name, module] : m_modules) {
        TParams info;
        TRDMSharedObject::GetModuleInfo(*module, info);
        tree.AddChild(node, name, &info);
    }
}

void TQzQuarvoServer2::ForceDisconnect() {
    Logout();
    {
        TSessionLock lock(*this);
        FreeIntResource();
    }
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

// Login and identity --------------------------------------------------------------------------

TxLoginResult TQzQuarvoServer2::Login(const QString& userName, const QString& password,
                                      const Variant& clientInfo, Variant& serverInfo, Variant& sessionInfo,
                                      Variant& profiles) {
    if (!m_shared) return TxLoginResult::lrAccessDenied;
    TSessionLock lock(*this);
    if (LoggedIn()) Logout();
    m_lastError.clear();
    TGUID userID;
    int weight = 0;
    QString hint;
    if (!m_shared->CheckUser(userName, password, userID, weight, profiles, m_lastError, hint))
        return TxLoginResult::lrAccessDenied;
    const TServerHostMainSettings& main = m_shared->Settings().Main;
    m_clientInfo.Clear();
    if (!clientInfo.IsEmptyOrNull()) UnpackProviderParams(clientInfo, m_clientInfo);
    m_userInfo = TUserInfo{};
    m_userInfo.UserID = userID;
    m_userInfo.UserName = userName;
    m_userInfo.Weight = weight;
    m_userInfo.UserHint = hint;
    if (TParam* connect = m_clientInfo.FindParam(QStringLiteral("ConnectName")))
        m_userInfo.ConnectName = connect->AsString();
    AddParam(m_clientInfo, TFieldType::ftInteger, "RDMID", Variant(m_rdmid));
    AddParam(m_clientInfo, TFieldType::ftString, "UserID", Variant(GUIDToString(userID)));
    m_packetKey = RandomKey();
    m_freed = false;
    m_state = main.SimpleLogin == 1 ? TSessionState::ssWithoutProfiles : TSessionState::ssLoggedIn;
    sessionInfo = GetSessionInfo();

    TParams server;
    GetAppServerInfo(&server);
    AddParam(server, TFieldType::ftInteger, "SimpleLogin", Variant(main.SimpleLogin));
    AddParam(server, TFieldType::ftBoolean, "IsAdmin", Variant(m_shared->IsAdmin(userID)));
    AddParam(server, TFieldType::ftString, "Security", Variant(m_shared->GetStoreName(0)));
    AddParam(server, TFieldType::ftInteger, "DisconnectTimeout",
             Variant(main.ForceDisconnectTimeout * 60000));
    AddParam(server, TFieldType::ftString, "ServerID", Variant(GUIDToString(TGUID{})));
    AddParam(server, TFieldType::ftMemo, "Updates", Variant(UpdatesLines()));
    serverInfo = PackProviderParams(server);

    m_shared->AddSession(userName, TSharedSession::shared_from_this());
    return TxLoginResult::lrSuccess;
}

void TQzQuarvoServer2::Logout() {
    TSessionLock lock(*this);
    m_state = TSessionState::ssLoggedOut;
    m_lastError.clear();
    try {
        if (m_shared) m_shared->RemoveSession(this);
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer Logout: ") + ExcepInfoFromException(e).description);
    }
    ClearIdentity();
}

QString TQzQuarvoServer2::LastError() {
    TSessionLock lock(*this);
    if (LoggedIn() && m_shared) m_shared->TouchSession(*this);
    return m_lastError;
}

// The role and enterprise must be one of the user's own profiles: a client cannot take a role
// it was not given.
void TQzQuarvoServer2::SelectProfile(const QString& roleID, const QString& enterpriseID,
                                     const QString& roleName, const QString& enterpriseName,
                                     Variant& sessionInfo) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    const TGUID role = StringToGUID(roleID);
    const TGUID enterprise = StringToGUID(enterpriseID);
    QString error;
    if (!m_shared->CheckRole(m_userInfo.UserID, role, enterprise, error)) RaiseFailure(error);
    m_userInfo.RoleID = role;
    m_userInfo.EnterpriseID = enterprise;
    m_userInfo.RoleName = roleName;
    m_userInfo.EnterpriseName = enterpriseName;
    AddParam(m_clientInfo, TFieldType::ftString, "RoleID", Variant(GUIDToString(role)));
    AddParam(m_clientInfo, TFieldType::ftString, "EnterpriseID", Variant(GUIDToString(enterprise)));
    AddParam(m_clientInfo, TFieldType::ftString, "RoleName", Variant(roleName));
    AddParam(m_clientInfo, TFieldType::ftString, "EnterpriseName", Variant(enterpriseName));
    for (auto& entry : m_modules)
        entry.second->ProfileChanged();
    sessionInfo = GetSessionInfo();
    m_state = TSessionState::ssProfileChosen;
}

void TQzQuarvoServer2::GetProfiles(Variant& profiles) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    m_shared->GetProfile(m_userInfo, profiles);
}

bool TQzQuarvoServer2::ChangePassword(const QString& oldPassword, const QString& newPassword) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    m_lastError.clear();
    return m_shared->ChangePassword(m_userInfo.UserID, oldPassword, newPassword, m_lastError);
}

bool TQzQuarvoServer2::CheckUserProfiles(const QString& userName, const QString& password,
                                         Variant& profileData) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    m_lastError.clear();
    TGUID id;
    int weight = 0;
    QString hint;
    return m_shared->CheckUser(userName, password, id, weight, profileData, m_lastError, hint);
}

bool TQzQuarvoServer2::ConfirmAction() {
    return false;
}

void TQzQuarvoServer2::GetOnlineUsers(Variant& userList) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    userList = StringArray(m_shared->OnlineUserNames());
}

void TQzQuarvoServer2::GetUsers(Variant& users) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    TStringList list;
    m_shared->GetUserList(&list);
    users = StringArray(ListOf(list));
}

void TQzQuarvoServer2::GetUsersEx(Variant& users) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    TStringList list;
    m_shared->GetUserListEx(&list);
    users = StringArray(ListOf(list));
}

// The store's tables are for logged-in sessions only.
Variant TQzQuarvoServer2::GetSecurityData(int securityType, int subType) {
    if (!LoggedIn() || !m_shared) return Variant();
    return m_shared->GetSecurityData(TSecurityType(securityType), subType);
}

bool TQzQuarvoServer2::SetSecurityData(int securityType, int subType, const Variant& data) {
    if (!LoggedIn() || !m_shared) return false;
    CheckAdmin(true);
    return m_shared->SetSecurityData(TSecurityType(securityType), subType, data);
}

TGUID TQzQuarvoServer2::SecurityObjectID(const QString& text, const char* logContext) {
    TGUID id;
    if (TryStringToGUID(text, id)) return id;
    if (logContext)
        WriteServerLog(QString::fromLatin1(logContext) +
                       QStringLiteral("'%1' is not a valid GUID value").arg(text));
    RaiseFailure(QStringLiteral("Неизвестный идентификатор"));
    return id;
}

// Enterprises, roles, users and counters are the administrator's to change.
bool TQzQuarvoServer2::EditSecurityObject(int objectType, const QString& objectID, const QString& objectName,
                                          Variant& objectParams) {
    if (!LoggedCheck()) return false;
    m_lastError.clear();
    TSessionLock lock(*this);
    CheckAdmin(true);
    const auto type = TSecurityType(objectType);
    if (objectType >= int(TSecurityType::stCounter))
        return m_shared->EditCounterObject(type, objectID, objectParams, objectName);
    TParams params;
    if (!objectParams.IsEmptyOrNull()) UnpackProviderParams(objectParams, params);
    const TGUID id = SecurityObjectID(objectID, nullptr);
    const bool result = m_shared->EditSecurityObject(type, id, params, objectName);
    if (result) objectParams = PackProviderParams(params);
    return result;
}

bool TQzQuarvoServer2::DeleteSecurityObject(int objectType, const QString& objectID) {
    if (!LoggedCheck()) return false;
    m_lastError.clear();
    TSessionLock lock(*this);
    CheckAdmin(true);
    const auto type = TSecurityType(objectType);
    if (objectType >= int(TSecurityType::stCounter)) return m_shared->DeleteCounterObject(type, objectID);
    return m_shared->DeleteSecurityObject(type, SecurityObjectID(objectID, "dmServer DelSecObject: "));
}

int TQzQuarvoServer2::CheckSecurityObject(int objectType, const QString& objectID) {
    if (!m_shared || !LoggedCheck()) return -1;
    m_lastError.clear();
    const TGUID id = SecurityObjectID(objectID, "dmServer CheckSecObject: ");
    TSessionLock lock(*this);
    return m_shared->CheckSecurityObject(TSecurityType(objectType), GUIDToString(id), &m_userInfo);
}

// Business modules and procedures ---------------------------------------------------------------

void TQzQuarvoServer2::CreateBusinessModule(const QString& moduleName, const Variant& aliases) {
    if (!LoggedCheck() || !m_shared || moduleName.isEmpty()) return;
    TSessionLock lock(*this);
    for (const auto& entry : m_modules)
        if (entry.first.compare(moduleName, Qt::CaseInsensitive) == 0) return;
    m_shared->Lock(); // an administrator's session may be registering a module meanwhile
    const QString file = m_shared->Settings().GetBusinessModule(m_userInfo.ConnectName, moduleName);
    m_shared->Unlock();
    if (file.isEmpty()) {
        StartModule(moduleName, QString(), aliases);
        return;
    }
    // A module file of the settings, which only the administrator writes: the Bin folder, the
    // units folder, or the path as written there.
    const QStringList candidates{DeskClientSettings().GetBinPath() + file,
                                 DeskClientSettings().GetCommonFullPath(0) + file, file};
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
    TSessionLock lock(*this);
    TCustomProvider* provider = FindProvider(providerName);
    if (!provider) throw Exception(QStringLiteral("Поставщик не опубликован: %1").arg(providerName));
    if (auto* qz = dynamic_cast<TQzProvider*>(provider))
        ownerData = qz->PrepareProviderData(providerData, tag);
}

void TQzQuarvoServer2::GetProviderHints(Variant& providerNames, Variant& providerHints) {
    TSessionLock lock(*this);
    TStringList names, hints;
    for (const auto& entry : m_modules)
        entry.second->GetProviders(&names, &hints);
    providerNames = StringArray(ListOf(names));
    providerHints = StringArray(ListOf(hints));
}

void TQzQuarvoServer2::GetProcHints(Variant& procNames, Variant& procHints) {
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
    if (lockState < 0 || lockState > 2) return false;
    TSessionLock lock(*this);
    QString holder;
    const auto state = TLockObjectState(lockState);
    m_shared->LockObject(m_userInfo.UserID, m_userInfo.UserName, holder, lockMsg, state, objectID);
    // Letting go of one's own lock names oneself as the holder; an unlock fails only when
    // another user holds the object.
    if (state == TLockObjectState::lsUnlock)
        return holder.isEmpty() || holder == GUIDToString(m_userInfo.UserID);
    return holder.isEmpty();
}

Variant TQzQuarvoServer2::GetLockData() {
    if (!LoggedCheck()) return Variant();
    TSessionLock lock(*this);
    return m_shared->GetLockData();
}

QString TQzQuarvoServer2::NextNumerator(const QString& code) {
    if (!LoggedCheck()) return QString();
    TSessionLock lock(*this);
    return m_shared->NextNumerator(code);
}

void TQzQuarvoServer2::GetNumeratorList(Variant& codeList) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    TStringList list;
    m_shared->GetNumeratorList(&list);
    codeList = StringArray(ListOf(list));
}
