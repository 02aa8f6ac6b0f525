/*
 * Runs a callback on each connect event while the object exists and stays hooked, turning a
 * standard exception into an error message and result 1 instead of 0.
 */
#include "serveradmin/ConnectWatch.h"

#include <coreui/QzDialogs.h>
#include <dataclient/QzDBClient.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

TConnectWatch::TConnectWatch(std::function<void()> onConnect) : m_onConnect(std::move(onConnect)) {
    AddConnectionHookerInterface(this);
}

TConnectWatch::~TConnectWatch() {
    RemoveConnectionHookerInterface(this);
}

int TConnectWatch::AppServerConnectEvent() {
    try {
        if (m_onConnect) m_onConnect();
        return 0;
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
        return 1;
    }
}
