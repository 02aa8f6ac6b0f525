// The session's login, profile choice, keep-alive, password, user lists and security objects.
//
// Nothing of a session outlives its login: logging out (and so every new login, which logs the
// old identity out first) stops the session's business modules, and the provider calls and hint
// members refuse a session that is not logged in. The security store's tables go whole to the
// administrator only; other users see the names and hints of enterprises, roles and users.
// Passwords go to the store and nowhere else: never into the log, never back to a client.

#include "QzQuarvoServer2.h"

#include "RDMSharedObject.h"
#include "SessionLock.h"
#include "SessionValues.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/StringLists.h>
#include <corelib/Systems.h>
#include <registry/Registry.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerModuleObject.h>

#include <QRandomGenerator>
#include <array>

namespace {

// Fallback refusal text: LoggedCheck stores it in m_lastError when no better reason is known, and
// CheckProviderAccess both stores and throws it.
const QString SLoggedFail = QStringLiteral("Logged fail");
const QString SUnknownID = QStringLiteral("Неизвестный идентификатор");
const QString SSessionEndedText = QStringLiteral("Сеанс завершен сервером");
// Begins with a full stop because Login appends it directly to the reason for the session's end,
// giving "Сеанс завершен сервером. Подключитесь к серверу заново" by default.
const QString SLogInAgainText = QStringLiteral(". Подключитесь к серверу заново");

// Fills all 128 bits from the system generator. No GUID version or variant bits are set, so the
// result is a plain random key in GUID form.
TGUID RandomKey() {
    TGUID key;
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    key.Data1 = words[0];
    // The second word supplies two fields: its low half goes to Data2 and its high half to Data3.
    key.Data2 = quint16(words[1]);
    key.Data3 = quint16(words[1] >> 16);
    for (int i = 0; i < 4; ++i) {
        // Bytes are taken lowest first: words[2] = 0x11223344 gives Data4[0] = 0x44 and Data4[3] =
        // 0x11. The fourth word fills Data4[4] to Data4[7] the same way.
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
    // Without the key the list is empty, and Login still sends the "Updates" parameter with that
    // empty text.
    if (!updates.IsOpen()) return QString();
    for (const QString& name : updates.SubKeyNames()) {
        const RegKey update = updates.Open(name, true);
        // A subkey with no FileName value has no file to offer and is left out of the list.
        if (!update.Value(QStringLiteral("FileName"))) continue;
        const auto version = update.Value(QStringLiteral("Version"));
        // A version that is missing or not an integer counts as 0. Name and number are joined with
        // no separator, so key K with version 12 becomes K12, and a reader has to split the line
        // by the form of the key.
        lines << name + QString::number(version && version->Type == rdInteger ? version->Number : 0u);
    }
    return lines.join(QStringLiteral("\r\n"));
}

// The name is read as Latin-1, so parameter names must stay in that set; the value is a Variant
// and may hold Cyrillic text.
void AddParam(TParams& params, TFieldType type, const char* name, const Variant& value) {
    params.CreateParam(type, QString::fromLatin1(name), TParamType::ptInput)->SetValue(value);
}

// The same missing password has opposite effects depending on the server setting, hence two texts:
// with empty passwords allowed, anyone who knows the name gets in; otherwise the user cannot log
// in at all.
QString UserWithoutPasswordText(const QString& userName, bool emptyAllowed) {
    return emptyAllowed
               ? QStringLiteral("Учетная запись \"%1\" сохранена без пароля: войти под ней может любой, "
                                "кто знает ее имя. Задайте пароль")
                     .arg(userName)
               : QStringLiteral("Учетная запись \"%1\" сохранена без пароля: пользователь не сможет войти, "
                                "пока ему не задан пароль")
                     .arg(userName);
}

// Relies on the declared order of TSecurityType: a kind inserted between stEnterprise and stUser
// would be routed to the security store instead of the counters. It is also the range check for
// type numbers that arrive as plain integers from a call.
bool IsStoreObject(TSecurityType type) {
    return int(type) >= int(TSecurityType::stEnterprise) && int(type) <= int(TSecurityType::stUser);
}

} // namespace

// Session state -----------------------------------------------------------------------------

bool TQzQuarvoServer2::LoggedCheck() {
    // Refusal is reported by the return value and m_lastError, not by an exception, so each caller
    // has to test the result and leave at once. RpcSessionEndReason is asked only when the server
    // ended the session.
    if (!LoggedIn()) {
        const QString reason = m_sessionEnded ? RpcSessionEndReason() : QString();
        m_lastError = reason.isEmpty() ? SLoggedFail : reason;
        return false;
    }
    // A successful check also marks the session as used, so calls that pass through here keep it
    // active without a separate step.
    if (m_shared) m_shared->TouchSession(*this);
    return true;
}

bool TQzQuarvoServer2::CheckAdmin(bool raiseIfNot) {
    if (!LoggedIn() || !m_shared || !m_shared->Security()) return false;
    // Asked by user ID on every call; the session keeps no flag of its own. The "IsAdmin" value
    // that Login sends is information for the client and is not consulted here.
    const bool admin = m_shared->IsAdmin(m_userInfo.UserID);
    if (!admin && raiseIfNot) RaiseFailure(SAdminOnly);
    return admin;
}

// Unlike LoggedCheck it throws, which stops a provider call instead of letting it go on with an
// empty result. The lock is needed only on the failing path, where m_lastError is written.
void TQzQuarvoServer2::CheckProviderAccess() {
    if (LoggedIn()) return;
    TSessionLock lock(*this);
    m_lastError = SLoggedFail;
    throw Exception(SLoggedFail);
}

// Login calls this before a profile is chosen, so the role and enterprise fields are still blank
// then; SelectProfile calls it again once they are filled. The session key is the same in both
// answers, since choosing a profile does not change it.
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
    return PackCallParams(info);
}

// Leaves m_state and m_lastError alone, so the caller sets the logged-out state itself, as Logout
// and a refused Login do just before calling it.
void TQzQuarvoServer2::ClearIdentity() {
    m_userInfo = TUserInfo{};
    m_clientInfo.Clear();
    m_packetKey = TGUID{};
}

// Login and identity --------------------------------------------------------------------------

TxLoginResult TQzQuarvoServer2::Login(const QString& userName, const QString& password,
                                      const Variant& clientInfo, Variant& serverInfo, Variant& sessionInfo,
                                      Variant& profiles) {
    if (!m_shared) return TxLoginResult::lrAccessDenied;
    // Held for the whole login. Logout, called below, takes the same lock again, so the lock must
    // let one thread enter it twice.
    TSessionLock lock(*this);
    const QString peer = LoginPeer();
    // A session the server ended stays ended on its line: its client logs in on a new one, with
    // its password, so nothing of the old session is taken up again.
    if (m_sessionEnded) {
        // The end reason may be empty; the general text then stands in, so the client is still
        // told to connect anew.
        const QString reason = RpcSessionEndReason();
        m_lastError = (reason.isEmpty() ? SSessionEndedText : reason) + SLogInAgainText;
        WriteServerLog(
            QStringLiteral("dmServer Login: вход \"%1\" с адреса %2 по линии завершенного сеанса %3 "
                           "отклонен")
                .arg(LoggedLoginName(userName), peer.isEmpty() ? QStringLiteral("(сервер)") : peer)
                .arg(m_rdmid));
        return TxLoginResult::lrAccessDenied;
    }
    // Done before the password is checked: a failed attempt on a logged-in session therefore
    // leaves it logged out, not back under the old identity.
    if (LoggedIn()) Logout();
    // Logout clears the text too, but runs only for a session that was logged in. CheckUser then
    // writes its own refusal here.
    m_lastError.clear();
    TGUID userID;
    int weight = 0;
    QString hint;
    // The user ID, weight and hint go to locals, so a refusal at this point has written nothing
    // into the session's identity.
    if (!m_shared->CheckUser(userName, password, userID, weight, profiles, m_lastError, hint, peer))
        return TxLoginResult::lrAccessDenied;
    const TServerHostMainSettings& main = m_shared->Settings().Main;
    m_clientInfo.Clear();
    if (!clientInfo.IsEmptyOrNull()) UnpackCallParams(clientInfo, m_clientInfo);
    m_userInfo = TUserInfo{};
    m_userInfo.UserID = userID;
    m_userInfo.UserName = userName;
    m_userInfo.Weight = weight;
    m_userInfo.UserHint = hint;
    if (TParam* connect = m_clientInfo.FindParam(QStringLiteral("ConnectName")))
        m_userInfo.ConnectName = connect->AsString();
    // The server's own session number and the checked user ID join what the client sent about
    // itself, so m_clientInfo describes the session from both sides.
    AddParam(m_clientInfo, TFieldType::ftInteger, "RDMID", Variant(m_rdmid));
    AddParam(m_clientInfo, TFieldType::ftString, "UserID", Variant(GUIDToString(userID)));
    // A new key for each successful password check, so a key handed out by an earlier login does
    // not carry over.
    m_packetKey = RandomKey();
    m_freed = false;
    m_sessionEnded = false;
    // Only the value 1 gives a session without profiles; with any other value the session stays in
    // ssLoggedIn until SelectProfile moves it to ssProfileChosen.
    m_state = main.SimpleLogin == 1 ? TSessionState::ssWithoutProfiles : TSessionState::ssLoggedIn;
    // Must follow the assignments above, because GetSessionInfo reads the user data and the key
    // from the members.
    sessionInfo = GetSessionInfo();

    TParams server;
    GetAppServerInfo(&server);
    AddParam(server, TFieldType::ftInteger, "SimpleLogin", Variant(main.SimpleLogin));
    AddParam(server, TFieldType::ftBoolean, "IsAdmin", Variant(m_shared->IsAdmin(userID)));
    AddParam(server, TFieldType::ftString, "Security", Variant(m_shared->GetStoreName(0)));
    // The setting is sent multiplied by 60000: 5 goes out as 300000, and 0 stays 0.
    AddParam(server, TFieldType::ftInteger, "DisconnectTimeout",
             Variant(main.ForceDisconnectTimeout * 60000));
    AddParam(server, TFieldType::ftString, "ServerID", Variant(GUIDToString(TGUID{})));
    AddParam(server, TFieldType::ftMemo, "Updates", Variant(UpdatesLines()));
    serverInfo = PackCallParams(server);

    // Comes last, when the session's identity and state are complete, because from here the shared
    // object has the session. An empty answer means it was admitted; otherwise the answer is the
    // text for the client.
    const QString refusal = m_shared->AddSession(userName, TSharedSession::shared_from_this(), peer);
    if (!refusal.isEmpty()) {
        // As if the password had been wrong: nothing of the login stays.
        m_state = TSessionState::ssLoggedOut;
        ClearIdentity();
        // All three were already filled by this point, so they are emptied to keep the session key
        // and the profiles from reaching a refused client.
        serverInfo = sessionInfo = profiles = Variant();
        m_lastError = refusal;
        return TxLoginResult::lrAccessDenied;
    }
    return TxLoginResult::lrSuccess;
}

// The modules go with the identity they were opened for: their providers hold its ID, weight and
// rights.
void TQzQuarvoServer2::Logout() {
    TSessionLock lock(*this);
    // The state changes before the slower steps, so a call arriving while the modules stop already
    // finds the session logged out.
    m_state = TSessionState::ssLoggedOut;
    m_lastError.clear();
    // A failure to remove the session is logged and goes no further; otherwise the modules would
    // keep running and the identity would stay.
    try {
        if (m_shared) m_shared->RemoveSession(this);
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer Logout: ") + ExcepInfoFromException(e).description);
    }
    // Modules are stopped while m_userInfo still names the user they worked for; ClearIdentity has
    // to come after.
    StopModules();
    ClearIdentity();
}

QString TQzQuarvoServer2::LastError() {
    TSessionLock lock(*this);
    // LoggedCheck is not used here: for a session that is not logged in it would overwrite
    // m_lastError with its own text, and the client could never read why its login was refused.
    // Reading does not clear the text.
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
    // Checked before any field is written, so a refused choice leaves the earlier profile in
    // force.
    if (!m_shared->CheckRole(m_userInfo.UserID, role, enterprise, error)) RaiseFailure(error);
    m_userInfo.RoleID = role;
    m_userInfo.EnterpriseID = enterprise;
    m_userInfo.RoleName = roleName;
    m_userInfo.EnterpriseName = enterpriseName;
    AddParam(m_clientInfo, TFieldType::ftString, "RoleID", Variant(GUIDToString(role)));
    AddParam(m_clientInfo, TFieldType::ftString, "EnterpriseID", Variant(GUIDToString(enterprise)));
    AddParam(m_clientInfo, TFieldType::ftString, "RoleName", Variant(roleName));
    AddParam(m_clientInfo, TFieldType::ftString, "EnterpriseName", Variant(enterpriseName));
    // The modules are told after m_userInfo has the new role and enterprise. If one of them
    // throws, sessionInfo is not refreshed and the state does not become ssProfileChosen.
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
    // Cleared first, so that any text found afterwards belongs to this attempt.
    m_lastError.clear();
    return m_shared->ChangePassword(m_userInfo.UserID, m_userInfo.UserName, oldPassword, newPassword,
                                    m_lastError, LoginPeer());
}

// Tests a name and password without switching the session to that user: the ID, weight and hint
// land in locals and are dropped, and the caller gets only the profiles, the result and the error
// text. LoginPeer is passed just as for a real login.
bool TQzQuarvoServer2::CheckUserProfiles(const QString& userName, const QString& password,
                                         Variant& profileData) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    m_lastError.clear();
    TGUID id;
    int weight = 0;
    QString hint;
    return m_shared->CheckUser(userName, password, id, weight, profileData, m_lastError, hint, LoginPeer());
}

bool TQzQuarvoServer2::ConfirmAction() {
    return false;
}

// Users ---------------------------------------------------------------------------------------

void TQzQuarvoServer2::GetOnlineUsers(Variant& userList) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    userList = StringArray(m_shared->OnlineUserNames());
}

void TQzQuarvoServer2::GetUsers(Variant& users) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    // The shared object fills a local list, and the caller's variant is replaced only once that
    // list is complete. GetUsersEx works the same way.
    TStringList list;
    m_shared->GetUserList(&list);
    users = StringArray(list.ToStringList());
}

void TQzQuarvoServer2::GetUsersEx(Variant& users) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    TStringList list;
    m_shared->GetUserListEx(&list);
    users = StringArray(list.ToStringList());
}

// Security objects ------------------------------------------------------------------------------

// The administrator gets the tables; another user who is logged in, the names and hints of
// enterprises, roles and users.
Variant TQzQuarvoServer2::GetSecurityData(int securityType, int subType) {
    // m_shared is tested first because LoggedCheck tolerates a null one, while the calls below do
    // not.
    if (!m_shared || !LoggedCheck()) return Variant();
    TSessionLock lock(*this);
    const auto type = TSecurityType(securityType);
    if (CheckAdmin(false)) return m_shared->GetSecurityData(type, subType);
    // Everyone but the administrator is limited to subtype 0, and stAction is excluded by name
    // even where the range test would let it through. Other requests get an empty Variant, with no
    // error text set here.
    if (subType == 0 && IsStoreObject(type) && type != TSecurityType::stAction)
        return m_shared->GetNamesAndHints(type);
    return Variant();
}

bool TQzQuarvoServer2::SetSecurityData(int securityType, int subType, const Variant& data) {
    if (!m_shared || !LoggedCheck()) return false;
    {
        // The lock covers only the rights check and is released before the store is written, so
        // the write does not hold up the session.
        TSessionLock lock(*this);
        CheckAdmin(true);
    }
    return m_shared->SetSecurityData(TSecurityType(securityType), subType, data);
}

TGUID TQzQuarvoServer2::SecurityObjectID(const QString& text, const char* logContext) {
    TGUID id;
    if (TryStringToGUID(text, id)) return id;
    // A null logContext means the caller wants no log line. The log gets the text that failed to
    // parse, while the client gets only the general message.
    if (logContext)
        WriteServerLog(QString::fromLatin1(logContext) +
                       QStringLiteral("'%1' is not a valid GUID value").arg(text));
    RaiseFailure(SUnknownID);
    return id;
}

// Enterprises, roles, users and counters are the administrator's to change. Editing a user
// also lifts a lock-out of the user's name. A user saved without a password gets a warning back:
// in the parameters ("Warning") and as the session's LastError, and the log keeps it.
bool TQzQuarvoServer2::EditSecurityObject(int objectType, const QString& objectID, const QString& objectName,
                                          Variant& objectParams) {
    if (!m_shared || !LoggedCheck()) return false;
    m_lastError.clear();
    TSessionLock lock(*this);
    CheckAdmin(true);
    TParams params;
    if (!objectParams.IsEmptyOrNull()) UnpackCallParams(objectParams, params);
    const auto type = TSecurityType(objectType);
    // Counters branch off before the GUID is parsed, because their IDs are passed on as plain
    // text. They also get the parameters still packed, as the client sent them.
    if (!IsStoreObject(type)) return m_shared->EditCounterObject(type, objectID, objectParams, objectName);
    const TGUID id = SecurityObjectID(objectID, nullptr);
    const bool result = m_shared->EditSecurityObject(type, id, params, objectName);
    if (result) {
        if (type == TSecurityType::stUser) {
            // Only after a successful save, and under the name given in this edit; the
            // administrator's name goes along as the source of the lift.
            m_shared->LoginThrottle().Lift(objectName,
                                           QStringLiteral("Администратор %1").arg(m_userInfo.UserName));
            // Asked after the save, so it reflects the stored user and not the parameters sent.
            // The warning does not turn the result into a failure.
            if (!m_shared->UserHasPassword(objectName)) {
                m_lastError = UserWithoutPasswordText(objectName, m_shared->Settings().Main.AllowEmptyPasswords);
                WriteServerLog(QStringLiteral("dmServer EditSecurityObject: ") + m_lastError);
                AddParam(params, TFieldType::ftString, "Warning", Variant(m_lastError));
            }
        }
        // Repacked on success so the warning, if there is one, travels back in the same argument.
        // After a failed edit objectParams stays as it came.
        objectParams = PackCallParams(params);
    }
    return result;
}

bool TQzQuarvoServer2::DeleteSecurityObject(int objectType, const QString& objectID) {
    if (!m_shared || !LoggedCheck()) return false;
    m_lastError.clear();
    TSessionLock lock(*this);
    CheckAdmin(true);
    const auto type = TSecurityType(objectType);
    if (!IsStoreObject(type)) return m_shared->DeleteCounterObject(type, objectID);
    // The ID is parsed before the store is called, so a malformed one is logged and raised and
    // nothing is deleted.
    return m_shared->DeleteSecurityObject(type, SecurityObjectID(objectID, "dmServer DelSecObject: "));
}

int TQzQuarvoServer2::CheckSecurityObject(int objectType, const QString& objectID) {
    if (!m_shared || !LoggedCheck()) return -1;
    m_lastError.clear();
    // Needs a login but no administrator rights. The ID is parsed and then written back as text,
    // so the shared object receives one uniform spelling of it whatever form the client used.
    const TGUID id = SecurityObjectID(objectID, "dmServer CheckSecObject: ");
    TSessionLock lock(*this);
    return m_shared->CheckSecurityObject(TSecurityType(objectType), GUIDToString(id), &m_userInfo);
}
