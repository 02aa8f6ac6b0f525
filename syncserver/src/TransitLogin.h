#pragma once
// The login of an unattended run: the credentials of "SyncServer.ini" for one server description,
// never a dialog. After the login the role and enterprise of the section are selected (role name
// "TRANSIT", enterprise name the description's name) when the section gives them; a session
// without them works as the server logs such a user in (an administrator without a profile).

#include "SyncSettings.h"

#include <dataclient/LoginService.h>

class TTransitLogin : public ILoginService {
public:
    TTransitLogin(TSiteCredentials credentials, QString section);
    ~TTransitLogin() override;

    int ShowLoginProfileDialog(TComponent* owner, TQzConnectionBroker& broker, bool profileChanged,
                               const QString& oldSection) override;
    // Nobody is there to confirm an action or to change a password.
    int ShowConfirmActionDialog(TComponent* owner, TQzConnectionBroker& broker, int actionType,
                                const QString& actionCode) override;
    bool ShowChangePasswordDialog(TComponent* owner, QString& oldPassword, QString& newPassword) override;

private:
    TSiteCredentials m_credentials;
    QString m_section;
};
