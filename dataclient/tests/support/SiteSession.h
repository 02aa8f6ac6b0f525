#pragma once
// The client side of a test's session with its own demo site: the process's session connected to
// the site's section of the servers file, and ended again with the login service, the server
// connections and the AppData folder put back as they were.

#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/ServerConnections.h"
#include "support/ServerProcess.h"

#include <corelib/ConsoleSettings.h>

#include <QString>
#include <gtest/gtest.h>
#include <iostream>

// The login service answers the login dialog.
inline void ConnectSiteSession(TIntrConnectionBroker& session, const QString& section) {
    session.SetIniSection(QString());
    session.SetIniSection(section);
    // A sanitized server on a busy machine may take long over a call.
    session.GetDispatchConnection().SetCallTimeoutMs(300000);
    ASSERT_FALSE(DoConnect(true, section, QString()).IsEmptyOrNull());
}

// The test's own brokers must be gone first. A failed test shows what the server wrote.
inline void EndSiteSession(const QString& savedAppData, TServerProcess* site, bool failed) {
    try {
        DoDisconnect();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "disconnect: " << e.what();
    }
    SetLoginService(nullptr);
    CloseServerConnections();
    DeskClientSettings().SetValue(TDeskValue::AppDataDir, savedAppData);
    if (failed && site) std::cerr << "ServerHost:\n" << site->Output().toStdString();
}
