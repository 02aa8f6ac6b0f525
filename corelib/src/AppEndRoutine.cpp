#include "corelib/AppEndRoutine.h"

#include <QCoreApplication>

TAppEndRoutine::TAppEndRoutine(TRoutine routine) : Routine(routine) {}

TAppEndRoutine::~TAppEndRoutine() {
    // Unloaded while the application lives on (or after it ran its post routines, which leaves the
    // routine out of Qt's list already): take the pointer out and do the routine's work now.
    if (!Registered) return;
    qRemovePostRoutine(Routine);
    if (QCoreApplication::instance()) Routine();
}

bool TAppEndRoutine::Register() {
    if (Registered) return true;
    if (!QCoreApplication::instance()) return false;
    qAddPostRoutine(Routine);
    Registered = true;
    return true;
}
