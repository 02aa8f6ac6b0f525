#pragma once
// The login of the session runs through one replaceable service: the console installs its
// dialogs, a program without a user (or a test) installs a service that logs in with given
// credentials (CredentialsLogin.h). The broker calls it when the session connects, when an action
// needs another user's confirmation and when the user changes the password.
//
// A login service ends with mrOk once the session is logged in and its profile chosen (the
// broker's LoginOnServer and SelectProfileOnServer do the server's part), with mrCancel when the
// user gave up (the session stays offline without an error), and with any other result for a
// refusal: the broker then raises the server's last error text.

#include <corelib/Components.h>
#include <coreui/ModalResults.h>

#include <QString>
#include <memory>

class TQzConnectionBroker;

class ILoginService {
public:
    virtual ~ILoginService() = default;

    // Logs the session of `broker` in. `profileChanged` false asks to restore the previous
    // profile (the broker's SessionInfo still holds it) on the previous server description
    // `oldSection`.
    virtual int ShowLoginProfileDialog(TComponent* owner, TQzConnectionBroker& broker, bool profileChanged,
                                       const QString& oldSection) = 0;
    // Asks a user with the right to the action to confirm it (the session is connected and works
    // in a role of an enterprise).
    virtual int ShowConfirmActionDialog(TComponent* owner, TQzConnectionBroker& broker, int actionType,
                                        const QString& actionCode) = 0;
    // Reads the old and the new password; false when the user gave up.
    virtual bool ShowChangePasswordDialog(TComponent* owner, QString& oldPassword, QString& newPassword) = 0;
};

// The service of the process; nullptr until one is installed.
ILoginService* LoginService();
void SetLoginService(std::shared_ptr<ILoginService> service);

// The login of the session through the installed service (EDBClientError without one).
int ShowLoginProfileDialog(TComponent* owner, TQzConnectionBroker& broker, bool profileChanged,
                           const QString& oldSection);
// mrCancel at once while the session is offline, mrOk at once when the server logs users in
// without a role of an enterprise (SimpleLogin not 0); otherwise the installed service's answer.
int ShowConfirmActionDialog(TComponent* owner, TQzConnectionBroker& broker, int actionType,
                            const QString& actionCode);
bool ShowChangePasswordDialog(TComponent* owner, QString& oldPassword, QString& newPassword);

// The user name of the last successful login, in memory only (a service that logs in with given
// credentials keeps their password too). The login dialog keeps no password: a session is never
// logged in again unless its user types the password. The broker clears both on an explicit
// disconnect, when the server ended the session and when a business module cannot be created.
extern QString vSaveUserName;
extern QString vSavePassword;
// Forgets both, overwriting the password's characters first.
void ClearSavedLogin();
