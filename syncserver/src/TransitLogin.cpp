/*
 * Answers the login from stored credentials and refuses the other dialogs. The login connects,
 * signs in and then selects the profile, in that order, and reports the outcome as a dialog
 * result.
 */
#include "TransitLogin.h"

#include <dataclient/QzDBClient.h>

namespace {

const QString TransitRoleName = QStringLiteral("TRANSIT");

} // namespace

TTransitLogin::TTransitLogin(TSiteCredentials credentials, QString section)
    : m_credentials(std::move(credentials)), m_section(std::move(section)) {}

TTransitLogin::~TTransitLogin() = default;

int TTransitLogin::ShowLoginProfileDialog(TComponent*, TQzConnectionBroker&, bool, const QString&) {
    TIntrConnectionBroker& session = *GetBrokerEntry();
    session.GetDispatchConnection().SetConnected(true);
    Variant profiles;
    if (session.LoginOnServer(m_credentials.Login, m_credentials.Pass, profiles) != 0) return mrAbort;
    // One of the two GUIDs is enough; the other is then passed on as the null GUID. With neither,
    // or when GetSimpleLogin is 1, no profile is selected.
    const bool profileGiven = m_credentials.Profile != TGUID{} || m_credentials.Domain != TGUID{};
    if (profileGiven && session.GetSimpleLogin() != 1)
        session.SelectProfileOnServer(m_credentials.Profile, m_credentials.Domain, TransitRoleName, m_section);
    return mrOk;
}

int TTransitLogin::ShowConfirmActionDialog(TComponent*, TQzConnectionBroker&, int, const QString&) {
    return mrCancel;
}

bool TTransitLogin::ShowChangePasswordDialog(TComponent*, QString&, QString&) {
    return false;
}
