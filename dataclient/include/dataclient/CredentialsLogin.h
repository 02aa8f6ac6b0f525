#pragma once
// A login service without a user: logs the session in with credentials given in advance, for
// programs that talk to an application server unattended and for tests.
//
// The profile: the role and enterprise given (SetProfile); without them the previous profile when
// the broker asks to restore it, else the one role in an enterprise the server offers. A
// choice it cannot make is refused with "Профиль не определен". Confirmations of actions are
// asked of the server with the same credentials; a password change hands over the passwords set
// with SetPasswordChange (none set: the change is declined).

#include "dataclient/LoginService.h"

#include <variant/Guid.h>

class TQzProfilesTree;

class TCredentialsLogin : public ILoginService {
public:
    TCredentialsLogin(QString userName, QString password);
    ~TCredentialsLogin() override;

    void SetProfile(const TGUID& roleID, const TGUID& enterpriseID);
    void SetPasswordChange(const QString& oldPassword, const QString& newPassword);

    // Opens the transport of the broker's current description, logs in and chooses the profile.
    // mrOk on success, mrAbort when the server refused (its reason is its last error); a transport
    // that cannot be opened raises its error.
    int ShowLoginProfileDialog(TComponent* owner, TQzConnectionBroker& broker, bool profileChanged,
                               const QString& oldSection) override;
    int ShowConfirmActionDialog(TComponent* owner, TQzConnectionBroker& broker, int actionType,
                                const QString& actionCode) override;
    bool ShowChangePasswordDialog(TComponent* owner, QString& oldPassword, QString& newPassword) override;

private:
    struct TChoice {
        TGUID roleID, enterpriseID;
        QString roleName, enterpriseName;
    };
    // `previousRole` and `previousEnterprise` are null unless the previous profile is to be restored.
    TChoice ChooseProfile(int simpleLogin, const TQzProfilesTree& profiles, const TGUID& previousRole,
                          const TGUID& previousEnterprise) const;

    QString m_userName;
    QString m_password;
    TGUID m_roleID;
    TGUID m_enterpriseID;
    QString m_oldPassword;
    QString m_newPassword;
};
