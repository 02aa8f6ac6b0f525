/*
 * Sends the service's state through sd_notify, or compiles to nothing without libsystemd.
 */
#include "service/ServiceNotify.h"

#ifdef VORNA_HAVE_LIBSYSTEMD
#include <systemd/sd-daemon.h>
#endif

bool ServiceNotifySupported() {
#ifdef VORNA_HAVE_LIBSYSTEMD
    return true;
#else
    return false;
#endif
}

void NotifyServiceReady(const QString& status) {
#ifdef VORNA_HAVE_LIBSYSTEMD
    // simplified() turns line breaks into spaces, keeping the status on its one line.
    const QByteArray state = "READY=1\nSTATUS=" + status.simplified().toUtf8();
    sd_notify(0, state.constData());
#else
    (void)status;
#endif
}

void NotifyServiceStopping() {
#ifdef VORNA_HAVE_LIBSYSTEMD
    sd_notify(0, "STOPPING=1");
#endif
}
