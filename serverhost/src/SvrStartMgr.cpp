/*
 * Turns the command line into registration switches and tries the single-instance lock, with no
 * state shared between the two.
 */
#include "SvrStartMgr.h"

#include <corelib/Systems.h>
#include <service/InstanceLock.h>

TServerSwitches TServerSwitches::Parse(const QStringList& arguments) {
    TServerSwitches switches;
    switches.Install = CmdLineSwitchExistsIn(arguments, QStringLiteral("INSTALL"));
    switches.Uninstall = CmdLineSwitchExistsIn(arguments, QStringLiteral("UNINSTALL"));
    switches.RegServer = CmdLineSwitchExistsIn(arguments, QStringLiteral("REGSERVER"));
    switches.UnregServer = CmdLineSwitchExistsIn(arguments, QStringLiteral("UNREGSERVER"));
    return switches;
}

// Only HeldElsewhere gives true; after any other state the caller may go on as the server.
bool CheckServerInstance(TInstanceLock& lock) {
    return lock.Acquire() == TInstanceLockState::HeldElsewhere;
}
