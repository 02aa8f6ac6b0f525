/*
 * Runs the program from reading the settings to the closing of the window, and returns the exit
 * code of the step that ended it. The service has to run before the user is asked for a name and
 * password, and the client is opened only after that. A refused login ends the run, while a failed
 * connection still leads to the window, which then works over a closed client.
 */
#include "MonitorStartup.h"

#include "MonitorSettings.h"
#include "MonitorWindow.h"
#include "ServerService.h"
#include "ServiceControlClient.h"
#include "SrvMonitorLog.h"

#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <srvcore/SvrIni.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QApplication>
#include <QEventLoop>

namespace {

// A box captioned with the program's title.
int Box(const std::vector<TQzButtonType>& buttons, TQzButtonType defButton, TDlgImage image,
        const QString& text) {
    return GlobalMsgDialogClass()->ExecuteEx(nullptr, buttons, defButton, image, MonitorTitle, text, 0);
}

} // namespace

// Running() is asked before Start(), so a service that already runs is not started again. After a
// "yes" the loop asks Running() once more, so a service that came up in the meantime counts as
// success without another start.
bool EnsureServiceRunning(const TMonitorTarget& target, IServerService& service) {
    if (!target.Service || !service.Installed()) {
        Box({btOk}, btOk, diStop, SNotInstalledAsService);
        return false;
    }
    while (!service.Running()) {
        if (service.Start()) return true;
        if (Box({btYes, btNo}, btYes, diQuestion, SStartRetry) != mrYes) return false;
    }
    return true;
}

TMonitorLogin ConnectMonitor(TServiceControlClient& client, const TMonitorTarget& target, const QString& name,
                             const QString& password, QString& reason) {
    // Opening and logging in have separate try blocks because the caller ends the program on a
    // refusal but goes on after a failed connection.
    try {
        client.Open(target.Channel);
    } catch (const std::exception& e) {
        reason = ExceptionText(e);
        qCWarning(lcSrvMonitor) << "No connection to the control object:" << reason;
        return TMonitorLogin::mlNotConnected;
    }
    try {
        client.Login(name, password);
    } catch (const std::exception& e) {
        reason = ExceptionText(e);
        qCWarning(lcSrvMonitor) << "Login refused for" << name << ":" << reason;
        // The channel is open at this point, so it is closed before the refusal is reported.
        client.Close();
        return TMonitorLogin::mlRefused;
    }
    return TMonitorLogin::mlLoggedIn;
}

int RunSrvMonitor(const TMonitorLoginPrompt& prompt, IServerService& service) {
    const TServerHostIni settings(false, false);
    const TMonitorTarget target = ReadMonitorTarget(settings);
    if (!EnsureServiceRunning(target, service)) return mcNoService;

    QString name;
    QString password;
    if (!prompt(MonitorTitle, name, password)) return mcNormal;
    QApplication::setApplicationDisplayName(MonitorTitle);

    TServiceControlClient client;
    QString reason;
    const TMonitorLogin login = ConnectMonitor(client, target, name, password, reason);
    password.fill(u'\0');
    if (login == TMonitorLogin::mlRefused) {
        Box({btOk}, btOk, diStop, reason);
        return mcLoginRefused;
    }
    // The window keeps a reference to the client, so the client is declared first and thus
    // destroyed last.
    TfrmMain window(client);
    if (login == TMonitorLogin::mlNotConnected) window.ShowNotConnected(reason);
    // On a closed client this returns at once, with no second error after the status bar message.
    window.Refresh();
    window.show();
    // The program ends with its window, whatever other windows its process shows.
    QEventLoop loop;
    QObject::connect(&window, &TfrmMain::Closed, &loop, &QEventLoop::quit);
    loop.exec();
    return mcNormal;
}
