/*
 * A login service that shows no dialogs: it answers the login, confirmation and password questions
 * from values handed over beforehand. A login connects the broker entry, sends the credentials,
 * picks a profile from the list the server returns and selects it, and only then remembers the
 * credentials in the global variables. Confirming an action checks the same credentials with the
 * server and then asks it for the confirmation. SetProfile and SetPasswordChange must therefore be
 * called before the question they answer is asked.
 */
#include "dataclient/CredentialsLogin.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/QzDBClient.h"

#include <corelib/QzTreeProfiles.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

#include <optional>
#include <vector>

namespace {

const QString SNoProfile = QStringLiteral("Профиль не определен");

// Looks at direct children only and returns the first match, or null. Enterprises are the root's
// children and roles are the children of an enterprise, so the two searches in ChooseProfile are
// made one level at a time.
TQzProfileNode* FindChild(const TQzProfileNode* parent, const TGUID& guid) {
    for (TQzProfileNode* node = parent->GetFirstChild(); node; node = node->GetNextSibling())
        if (node->GUID() == guid) return node;
    return nullptr;
}

} // namespace

TCredentialsLogin::TCredentialsLogin(QString userName, QString password)
    : m_userName(std::move(userName)), m_password(std::move(password)) {}

TCredentialsLogin::~TCredentialsLogin() {
    m_password.fill(u'\0');
    m_oldPassword.fill(u'\0');
    m_newPassword.fill(u'\0');
}

// The enterprise decides whether a login profile was asked for: with an empty enterpriseID,
// ChooseProfile ignores the role. ShowConfirmActionDialog, by contrast, uses the role on its own.
void TCredentialsLogin::SetProfile(const TGUID& roleID, const TGUID& enterpriseID) {
    m_roleID = roleID;
    m_enterpriseID = enterpriseID;
}

void TCredentialsLogin::SetPasswordChange(const QString& oldPassword, const QString& newPassword) {
    m_oldPassword = oldPassword;
    m_newPassword = newPassword;
}

// The role and enterprise asked for, else the previous ones when they are to be restored, else
// the one role the user has in any enterprise (with SimpleLogin 2 the one enterprise).
TCredentialsLogin::TChoice TCredentialsLogin::ChooseProfile(int simpleLogin, const TQzProfilesTree& profiles,
                                                            const TGUID& previousRole,
                                                            const TGUID& previousEnterprise) const {
    const bool enterpriseOnly = simpleLogin == 2;
    const TQzProfileNode* root = profiles.GetRootNode();
    // Yields nothing when the enterprise or the role is missing, and leaves it to the caller
    // whether that is an error. In enterprise-only mode the role is not looked up and comes back
    // empty.
    const auto pick = [&](const TGUID& enterpriseID, const TGUID& roleID) -> std::optional<TChoice> {
        const TQzProfileNode* enterprise = FindChild(root, enterpriseID);
        if (!enterprise) return std::nullopt;
        if (enterpriseOnly) return TChoice{TGUID{}, enterpriseID, QString(), enterprise->GetText()};
        const TQzProfileNode* role = FindChild(enterprise, roleID);
        if (!role) return std::nullopt;
        return TChoice{roleID, enterpriseID, role->GetText(), enterprise->GetText()};
    };
    // A profile asked for by name has no substitute: if it is not in the list the login fails
    // rather than falling back to another one.
    if (m_enterpriseID != TGUID{}) {
        if (auto chosen = pick(m_enterpriseID, m_roleID)) return *chosen;
        throw EDBClientError(SNoProfile);
    }
    // A previous profile that has since gone is not an error; the search goes on with what the
    // server offers now.
    if (previousEnterprise != TGUID{} && previousRole != TGUID{})
        if (auto previous = pick(previousEnterprise, previousRole)) return *previous;
    // The profiles list every enterprise, also those where the user has no role.
    std::vector<TChoice> offered;
    for (const TQzProfileNode* enterprise = root->GetFirstChild(); enterprise;
         enterprise = enterprise->GetNextSibling()) {
        if (enterpriseOnly) {
            offered.push_back({TGUID{}, enterprise->GUID(), QString(), enterprise->GetText()});
            continue;
        }
        for (const TQzProfileNode* role = enterprise->GetFirstChild(); role; role = role->GetNextSibling())
            offered.push_back({role->GUID(), enterprise->GUID(), role->GetText(), enterprise->GetText()});
    }
    // With three enterprises and a single role in one of them, one choice is offered and taken.
    // Two roles, or none, leave no clear answer and raise the error. In enterprise-only mode the
    // same three enterprises make three choices and so fail too.
    if (offered.size() != 1) throw EDBClientError(SNoProfile);
    return offered.front();
}

int TCredentialsLogin::ShowLoginProfileDialog(TComponent*, TQzConnectionBroker&, bool profileChanged,
                                              const QString& oldSection) {
    TIntrConnectionBroker& session = *GetBrokerEntry();
    // Taken before the login replaces the session information.
    const TGUID previousRole = profileChanged ? TGUID{} : session.GetGUIDs(1);
    const TGUID previousEnterprise = profileChanged ? TGUID{} : session.GetGUIDs(2);
    // The old section is put back before connecting, and only when the same profile is to be
    // restored.
    if (!profileChanged && !oldSection.isEmpty()) session.SetIniSection(oldSection);
    session.GetDispatchConnection().SetConnected(true);
    Variant profileData;
    // A refused login leaves the previously remembered credentials as they were.
    if (session.LoginOnServer(m_userName, m_password, profileData) != 0) return mrAbort;
    // With SimpleLogin 1 no profile is chosen at all. The value is read after the login call, not
    // before it.
    if (session.GetSimpleLogin() != 1) {
        TQzProfilesTree profiles;
        profiles.LoadFromVariant(profileData);
        const TChoice choice =
            ChooseProfile(session.GetSimpleLogin(), profiles, previousRole, previousEnterprise);
        session.SelectProfileOnServer(choice.roleID, choice.enterpriseID, choice.roleName,
                                      choice.enterpriseName);
    }
    vSaveUserName = m_userName;
    vSavePassword = m_password;
    return mrOk;
}

// The server is asked with the same credentials, for the session's own role unless one was given.
int TCredentialsLogin::ShowConfirmActionDialog(TComponent*, TQzConnectionBroker& broker, int actionType,
                                               const QString& actionCode) {
    const auto server = broker.GetAppServer().ToInterface<IDispatch>();
    if (!server) return mrCancel;
    auto check = MemberArgs<QzSession::CheckUserProfiles>(Variant(m_userName), Variant(m_password),
                                                          TDispArg::ByRef(Variant()));
    // The credentials are checked first, so a wrong password ends here and the action is not put
    // to the server.
    if (!DispatchMember<QzSession::CheckUserProfiles>(*server, check).ToBool()) return mrCancel;
    const TGUID role = m_roleID != TGUID{} ? m_roleID : broker.GetGUIDs(1);
    auto confirm = MemberArgs<QzSession::ConfirmAction>(
        Variant(m_userName), Variant(m_password), TDispArg::ByRef(Variant(actionType)),
        TDispArg::ByRef(Variant(actionCode)), Variant(GUIDToString(role)), TDispArg::ByRef(Variant()));
    const bool confirmed = DispatchMember<QzSession::ConfirmAction>(*server, confirm).ToBool();
    // Two things must hold: the call returns true, and its sixth argument, index 5, passed empty
    // by reference, has come back with a value.
    return confirmed && !confirm[5].value.IsEmptyOrNull() ? mrOk : mrCancel;
}

bool TCredentialsLogin::ShowChangePasswordDialog(TComponent*, QString& oldPassword, QString& newPassword) {
    // One non-empty password is enough to go on, so an empty old password can be changed. On false
    // the caller's strings stay untouched.
    if (m_newPassword.isEmpty() && m_oldPassword.isEmpty()) return false;
    oldPassword = m_oldPassword;
    newPassword = m_newPassword;
    return true;
}
