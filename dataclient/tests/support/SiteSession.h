#pragma once
// What a test keeps of its session with a demo site of its own: the site (its database the
// site's SQLite file, or the PostgreSQL test database when the test opened one), the servers file
// that describes it as "Демо" with packets enciphered and compressed, the process's session
// connected to it, and the end of it all, with the login service, the server connections and the
// AppData folder put back as they were.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/ServerConnections.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <TestDatabase.h>
#include <corelib/ConsoleSettings.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

struct TSiteSession {
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TServerProcess> site;
    TServersFile servers;
    QTemporaryDir appData;
    QString savedAppData = DeskClientSettings().Value(TDeskValue::AppDataDir);
    TIntrConnectionBroker& session = *GetBrokerEntry();

    // The process's Qt application (made once: the session's timers need one), the login service
    // logging the demo's seller in with `password`, and the session's cached copies in a folder
    // of the test's own.
    void LogInAsSeller(const QString& password) {
        static int argc = 1;
        static char name[] = "site_session";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), password));
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, appData.path());
    }

    // A new demo site whose connection DEMO is the test database when there is one; answers the
    // connection string of the site's database.
    QString MakeSite(const QString& adminPassword, const QString& userPassword) {
        site = std::make_unique<TServerProcess>();
        if (db)
            site->Write(
                Q("Bin/dbconnect.ini"),
                Q("[DEMO]\nConnectionString=%1\nDriverFamily=dfADO\n").arg(db->ConnectionString()).toUtf8());
        site->InstallDemo(adminPassword, userPassword);
        return db ? db->ConnectionString() : Q("Provider=SQLite;Data Source=") + site->Path(Q("DB/demo.db"));
    }

    // Starts the site with these business-module libraries ("NAME=library" lines) for the connect
    // name CT_BROKER, and describes it in the servers file, with `extra` lines.
    void StartSite(const QString& modules, const QStringList& extra = {}) {
        QString ini = QString::fromUtf8(site->Read(Q("Bin/ServerHost.ini")));
        ini += Q("\n[CT_BROKER]\n") + modules + u'\n';
        site->Write(Q("Bin/ServerHost.ini"), ini.toUtf8());
        const quint16 port = site->StartOnFreePort();
        servers.Write(
            QStringList{Q("[Демо]"), Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=%1").arg(port),
                        Q("TlsCaFile=") + site->Path(Q("Bin/ServerHost.crt")), Q("ConnectName=CT_BROKER"),
                        Q("CipherDataPackets=1"), Q("CompressionDataPackets=2")} +
            extra);
    }

    // The login service answers the login dialog.
    void ConnectSession() {
        session.SetIniSection(QString());
        session.SetIniSection(Q("Демо"));
        // A sanitized server on a busy machine may take long over a call.
        session.GetDispatchConnection().SetCallTimeoutMs(300000);
        ASSERT_FALSE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull());
    }

    // The test's own brokers must be gone first. A failed test shows what the server wrote.
    void EndSession(bool failed) {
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
};
