/*
 * Routes the login questions to the one installed service and keeps the last successful login's
 * credentials in two globals. A service must be set before a question is passed on, or an
 * exception is raised.
 */
#include "dataclient/LoginService.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/QzDBClient.h"

QString vSaveUserName;
QString vSavePassword;

namespace {

// A local static exists from its first use, so a service can be installed even during static
// initialisation.
std::shared_ptr<ILoginService>& InstalledService() {
    static std::shared_ptr<ILoginService> service;
    return service;
}

ILoginService& RequiredService() {
    ILoginService* service = InstalledService().get();
    if (!service) throw EDBClientError(QStringLiteral("Вход в систему невозможен: не задан способ входа"));
    return *service;
}

} // namespace

ILoginService* LoginService() {
    return InstalledService().get();
}

void SetLoginService(std::shared_ptr<ILoginService> service) {
    InstalledService() = std::move(service);
}

int ShowLoginProfileDialog(TComponent* owner, TQzConnectionBroker& broker, bool profileChanged,
                           const QString& oldSection) {
    return RequiredService().ShowLoginProfileDialog(owner, broker, profileChanged, oldSection);
}

int ShowConfirmActionDialog(TComponent* owner, TQzConnectionBroker& broker, int actionType,
                            const QString& actionCode) {
    // Without a connection the answer is a refusal; with a non-zero SimpleLogin it is consent, and
    // neither case needs a service.
    if (!broker.GetConnected()) return mrCancel;
    if (broker.GetSimpleLogin() != 0) return mrOk;
    return RequiredService().ShowConfirmActionDialog(owner, broker, actionType, actionCode);
}

bool ShowChangePasswordDialog(TComponent* owner, QString& oldPassword, QString& newPassword) {
    return RequiredService().ShowChangePasswordDialog(owner, oldPassword, newPassword);
}

void ClearSavedLogin() {
    vSaveUserName.clear();
    // Overwritten before clear(), which lets go of the buffer without wiping it.
    vSavePassword.fill(u'\0');
    vSavePassword.clear();
}
