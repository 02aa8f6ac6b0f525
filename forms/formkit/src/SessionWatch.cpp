/*
 * Hooks a callback into the connection's events from construction to destruction. A standard
 * exception from the callback is logged and answered with 1 instead of reaching the caller; an
 * empty callback answers 0.
 */
#include "SessionWatch.h"

#include "FormKitLog.h"

#include <dataclient/QzDBClient.h>
#include <variant/Exceptions.h>
#include <variant/ExceptionText.h>

TSessionWatch::TSessionWatch(std::function<void(bool connected)> changed) : m_changed(std::move(changed)) {
    AddConnectionHookerInterface(this);
}

TSessionWatch::~TSessionWatch() {
    RemoveConnectionHookerInterface(this);
}

int TSessionWatch::Notify(bool connected) {
    try {
        if (m_changed) m_changed(connected);
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcFormKit) << "session" << (connected ? "connect" : "disconnect")
                             << "not followed:" << ExceptionText(e);
        return 1;
    }
}
