#pragma once
// How the remote server control runs:
//   1. the server's settings of this site (MonitorSettings.h);
//   2. a server that does not start as a service, or whose service the manager does not know for
//      this site: the box "Сервер приложений VORNA не установлен как служба на этом компютере!",
//      and the program ends with mcNoService;
//   3. a service that does not run is started (ServerService.h); while a start does not succeed
//      the program asks "Ошибка при подключении к Серверу приложений VORNA!\nПопробовать еще
//      раз?": "Нет" ends it with mcNoService, "Да" looks again and starts again;
//   4. the login dialog captioned "Консоль Сервера приложений VORNA"; cancelled, the program ends
//      with mcNormal;
//   5. the connection to the control object and its login: a refusal is shown in an error box
//      (the server's reason) and the program ends with mcLoginRefused; a connection that cannot
//      be made leaves the window empty with the reason in its status bar;
//   6. the main window (MonitorWindow.h), refreshed once, until "Выход".

#include <QString>
#include <functional>

class IServerService;
class TServiceControlClient;
struct TMonitorTarget;

enum TMonitorExitCode : int { mcNormal = 0, mcNoService = 1, mcLoginRefused = 2 };

// Asks for a name and password with the caption; false when cancelled.
using TMonitorLoginPrompt = std::function<bool(const QString& caption, QString& name, QString& password)>;

// Steps 2 and 3: true once the service of this site runs.
bool EnsureServiceRunning(const TMonitorTarget& target, IServerService& service);

enum class TMonitorLogin { mlLoggedIn, mlRefused, mlNotConnected };
// Step 5 without the window: opens the client and logs in. `reason` tells why when it did not.
TMonitorLogin ConnectMonitor(TServiceControlClient& client, const TMonitorTarget& target, const QString& name,
                             const QString& password, QString& reason);

// The whole program after the QApplication exists, with the service manager given (the
// system's in the program).
int RunSrvMonitor(const TMonitorLoginPrompt& prompt, IServerService& service);
