/*
 * Finds out whether the web engine can be started here, before anything starts it.
 * CurrentFlashPlayerConditions gathers the facts from the files, the environment, the console ini
 * and the process; DecideFlashPlayerStart turns them into reasons against a start, or a request to
 * switch the sandbox off, without touching the system itself. The caller acts on that decision.
 */
#include "flashview/FlashPlayerStart.h"

#include "FlashViewLog.h"
#include "WebPlayerSeam.h"
#include "flashview/FlashPlayer.h"
#include "flashview/FlashScriptPolicy.h"

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <unistd.h>

namespace {

const QString NoSandboxSwitch = QStringLiteral("--no-sandbox");

// The engine's helper program, where the engine looks for it.
QString EngineHelperProgram() {
    // A path given here wins even when nothing is there; the helper then fails the executable
    // check and the player counts as not installed.
    const QString given = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    return given.isEmpty() ? QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                 QStringLiteral("/QtWebEngineProcess")
                           : given;
}

bool RootWithoutSandboxAllowed() {
    const QString file = DeskClientSettings().GetBinPath() + ClientIniFileName;
    if (!QFileInfo(file).isFile()) return false;
    return TMemIniFile(file).ReadBool(FlashViewSection, FlashRootWithoutSandboxKey, false);
}

// The engine draws through OpenGL unless the software scene graph is chosen.
bool GraphicsAvailable() {
    if (qEnvironmentVariable("QT_QUICK_BACKEND") == u"software" ||
        qEnvironmentVariable("QMLSCENE_DEVICE") == u"softwarecontext")
        return true;
    // A throwaway context shows whether the platform can give one at all; it is gone again on
    // return.
    QOpenGLContext probe;
    return probe.create();
}

} // namespace

TFlashPlayerStart DecideFlashPlayerStart(const TFlashPlayerConditions& conditions) {
    TFlashPlayerStart start;
    // Without the player nothing else matters: the engine is never touched.
    if (!conditions.webPlayerBuilt || !conditions.playerInstalled) {
        start.reasons << RSFlashPlayerNotInstalled;
        return start;
    }
    // Root matters only while the sandbox is on. The ini setting then turns the refusal into a
    // request to switch it off.
    if (conditions.runningAsRoot && !conditions.sandboxOff) {
        if (conditions.rootWithoutSandbox)
            start.switchSandboxOff = true;
        else
            start.reasons << RSFlashPlayerAsRoot;
    }
    // Added beside a root reason, not instead of it, so the user sees both at once.
    if (!conditions.graphics) start.reasons << RSFlashPlayerNoGraphics;
    // Root allowed by the ini but no graphics: the switch was requested above and is taken back
    // here, so a refused start leaves the environment unchanged.
    if (!start.CanStart()) start.switchSandboxOff = false;
    return start;
}

bool FlashEngineSandboxOff(const QStringList& arguments) {
    // The engine's own rules: the variable switches it off, as does a machine without user
    // namespaces; its switches come from QTWEBENGINE_CHROMIUM_FLAGS when that is set, else from
    // the program's arguments after "--webEngineArgs".
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return true;
    if (!QFileInfo::exists(QStringLiteral("/proc/self/ns/user"))) return true;
    // Once this variable is set, the program's arguments are not looked at. Whole words are
    // compared: "--a --no-sandbox" matches, "--no-sandbox=1" does not.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
            .split(u' ', Qt::SkipEmptyParts)
            .contains(NoSandboxSwitch);
    const qsizetype engineArgs = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    // For "Cockpit --webEngineArgs --no-sandbox" the marker is at 1 and the search begins at 2;
    // the same switch before the marker does not count.
    return engineArgs >= 0 && arguments.mid(engineArgs + 1).contains(NoSandboxSwitch);
}

TFlashPlayerConditions CurrentFlashPlayerConditions(const QString& playerFolder) {
    TFlashPlayerConditions conditions;
    conditions.webPlayerBuilt = FlashWebPlayerBuilt();
    conditions.playerInstalled =
        FlashPlayerFilesPresent(playerFolder) && QFileInfo(EngineHelperProgram()).isExecutable();
    // The remaining conditions keep their defaults, which the decision does not read in this case,
    // and no OpenGL context is probed in vain.
    if (!conditions.webPlayerBuilt || !conditions.playerInstalled) {
        qCInfo(lcFlashView, "No movie player here (web player built: %s, player folder %s, engine helper %s)",
               conditions.webPlayerBuilt ? "yes" : "no", qUtf8Printable(playerFolder),
               qUtf8Printable(EngineHelperProgram()));
        return conditions;
    }
    conditions.runningAsRoot = ::geteuid() == 0;
    conditions.sandboxOff = FlashEngineSandboxOff(QCoreApplication::arguments());
    conditions.rootWithoutSandbox = RootWithoutSandboxAllowed();
    conditions.graphics = GraphicsAvailable();
    return conditions;
}
