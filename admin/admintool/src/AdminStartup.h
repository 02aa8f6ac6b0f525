#pragma once
// How the administration manager runs:
//   1. one instance per user and machine: the lock file named AdminToolInstanceName in the
//      runtime folder (InstanceLock.h). A second start says "Повторный запуск приложения!", asks
//      the first through its local socket to come forward (service/ShowChannel.h) and ends with
//      ecAlreadyRunning;
//   2. the site's settings and stores (AdminSite.h); when they cannot be opened the reason goes
//      to a box and to the standard error, and the program ends with ecUnusable. A server running
//      here is named in a warning: it keeps its own copy of the stores, so it must be told to
//      reload what is changed here;
//   3. the login loop: only the built-in administrator passes; a cancelled login, or No to
//      trying again, ends the program with ecNormal;
//   4. the main window (fmUserMgr.h) until "Выход".
// Boxes are shown where a user can see them: on the offscreen platform their texts go to the
// standard error only, so that a program started without a screen never waits on one.

#include <QString>
#include <functional>

class TQzAppServerSecurity;

inline const QString AdminToolInstanceName = QStringLiteral("{FD2C8012-D939-4B88-825C-7409789A168B}");
inline const QString SSecondStart = QStringLiteral("Повторный запуск приложения!");
inline const QString SNotAdministrator = QStringLiteral("Пользователь %1 не является Администратором !");
inline const QString SServerRunningAtStart = QStringLiteral(
    "На этом компьютере запущен Сервер приложений VORNA. Он хранит свою копию учетных записей и "
    "содержаний: после изменений обновите конфигурацию сервера");

enum TAdminExitCode : int { ecNormal = 0, ecUnusable = 1, ecAlreadyRunning = 3 };

// Asks for a name and password with the caption; false when cancelled.
using TLoginPrompt = std::function<bool(const QString& caption, QString& name, QString& password)>;

// The login loop over the security store: true once the built-in administrator logged in,
// false when the user gave up.
bool AdminLogin(TQzAppServerSecurity& security, const TLoginPrompt& prompt);

// The whole program after the QApplication exists: the single instance, the site, the login and
// the main window. `prompt` answers the login (the login dialog in the program).
int RunAdminTool(const TLoginPrompt& prompt);
