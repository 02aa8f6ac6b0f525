// SyncServer: one transit run between sites (export, tasks, notifications), then the end.
//
//   SyncServer
//
// Settings: "SyncServer.ini" in the Bin folder of VORNA_INSTALL_ROOT (readable by its owner
// only). Every line of the run goes with its time to the standard output and, at the end, to
// "SYNCSERVER.log" in the user's AppData folder. Exit codes: 0 the run was made (what failed for
// single documents is in the log), 1 the settings or the local database cannot be used, 3 another
// run holds the lock.

#include "SyncSettings.h"
#include "TransitLog.h"
#include "TransitRun.h"

#include <adokit/QzADOConnection.h>
#include <service/InstanceLock.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QCoreApplication>
#include <cstdio>

namespace {

// One run at a time on this machine.
const QString SyncLockName = QStringLiteral("{B4547772-9BA3-403C-8D5C-BB67F4D98595}");
constexpr int ExitDone = 0;
constexpr int ExitUnusable = 1;
constexpr int ExitLocked = 3;

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("SyncServer"));
    TInstanceLock lock(SyncLockName);
    try {
        if (lock.Acquire() == TInstanceLockState::HeldElsewhere) return ExitLocked;
    } catch (const std::exception& e) {
        std::fputs((ExceptionText(e) + u'\n').toUtf8().constData(), stderr);
        return ExitUnusable;
    }

    TTransitLog log;
    int code = ExitDone;
    try {
        const TSyncSettings settings = TSyncSettings::Load(TSyncSettings::DefaultFileName());
        const auto local = CreateQzADOConnection(settings.LocalSection());
        local->Open();
        TTransitRun run(settings, *local, log);
        run.Run();
    } catch (const std::exception& e) {
        log.Add(ExceptionText(e));
        code = ExitUnusable;
    }
    if (const QString failure = log.Save(); !failure.isEmpty())
        std::fputs(QStringLiteral("Журнал \"%1\" не записан: %2\n")
                       .arg(TTransitLog::DefaultFileName(), failure)
                       .toUtf8()
                       .constData(),
                   stderr);
    return code;
}
