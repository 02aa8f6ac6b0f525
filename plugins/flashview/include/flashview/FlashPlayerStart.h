#pragma once
// Whether the web player may start in this process, decided before the web engine is touched.
// The engine cannot be asked: where it cannot start it ends the whole process (as root with its
// sandbox on it refuses to run and takes the console with it). Where it cannot, the movie window
// shows the placeholder with the reasons, and the console goes on.
//
// Running as root is the site's decision, in the console ini ("Bin/Cockpit.ini"):
//   [FlashView]
//   RootWithoutSandbox=1   (0 or absent: as root the movies show the placeholder)
// With it the viewer switches the engine's sandbox off for this process before the engine starts.

#include <QString>
#include <QStringList>

inline const QString FlashRootWithoutSandboxKey = QStringLiteral("RootWithoutSandbox");

// What the web player needs of this process and machine.
struct TFlashPlayerConditions {
    bool webPlayerBuilt = false;
    bool playerInstalled = false;    // the player's files and the engine's helper program
    bool runningAsRoot = false;
    bool sandboxOff = false;         // switched off for this process already
    bool rootWithoutSandbox = false; // the site lets the player run as root without the sandbox
    bool graphics = false;           // the engine can draw here
};

struct TFlashPlayerStart {
    QStringList reasons;           // why it cannot start, in Russian; empty: it can
    bool switchSandboxOff = false; // before the engine starts
    bool CanStart() const noexcept { return reasons.isEmpty(); }
};

inline const QString RSFlashPlayerNotInstalled =
    QStringLiteral("Проигрыватель роликов в этой установке не установлен.");
inline const QString RSFlashPlayerAsRoot = QStringLiteral(
    "Консоль запущена от имени root, а от имени root проигрыватель роликов работает только без защитной "
    "песочницы. Чтобы разрешить это, укажите в файле Cockpit.ini в разделе [FlashView] параметр "
    "RootWithoutSandbox=1; лучше запустить консоль от имени обычного пользователя.");
inline const QString RSFlashPlayerNoGraphics = QStringLiteral(
    "На этом компьютере недоступна графика OpenGL, без которой проигрыватель роликов не работает.");

TFlashPlayerStart DecideFlashPlayerStart(const TFlashPlayerConditions& conditions);

// The conditions of this process: the player in `playerFolder`, the engine's helper program, the
// user, the engine's sandbox switches (its environment and its arguments), the console ini's
// setting, and whether an OpenGL context can be made (not needed with the software scene graph).
TFlashPlayerConditions CurrentFlashPlayerConditions(const QString& playerFolder);
// Whether the engine's switches that this process was started with turn its sandbox off.
bool FlashEngineSandboxOff(const QStringList& arguments);
