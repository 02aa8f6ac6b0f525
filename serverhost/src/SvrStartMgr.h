#pragma once
// Unit SvrStartMgr: what decides how the server process runs: the switches of its command line,
// the start mode of its settings, and the rule of one server per machine (a lock file named by
// the server's GUID in the runtime folder, held until the process ends).

#include <QString>
#include <QStringList>

class TInstanceLock;

inline const QString ServerTitle = QStringLiteral("Сервер приложений VORNA");
inline const QString ServerInstanceName = QStringLiteral("{72949217-7B91-4DD4-ACC8-97D8A3D74C2A}");

// The registration switches, matched as command-line switches ("-" or "/" and the word, in any
// case).
struct TServerSwitches {
    bool Install = false;
    bool Uninstall = false;
    bool RegServer = false;
    bool UnregServer = false;

    static TServerSwitches Parse(const QStringList& arguments); // element 0 is the program
    bool IsServiceSwitch() const noexcept { return Install || Uninstall; }
    bool IsRegistrationSwitch() const noexcept { return IsServiceSwitch() || RegServer || UnregServer; }
};

// Takes the single-instance lock when it is free: true when another server holds it. Raises
// EServiceError with the system's reason when the lock cannot be tried at all. The lock stays
// with `lock` either way.
bool CheckServerInstance(TInstanceLock& lock);
