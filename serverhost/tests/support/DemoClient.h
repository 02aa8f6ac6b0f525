#pragma once
// The console's side of the demo site as far as a server test needs it: the site's own server
// description "Демо" (its appserver.ini, TLS checked against the certificate the server made),
// the login and profile of a user, the shop's business module, rows read from its providers and
// changes applied through them, the packets protected with the session's key.

#include "support/ServerProcess.h"
#include "support/SessionClient.h"

#include <dataset/ClientDataSet.h>
#include <rpc/RpcConnection.h>

#include <memory>

inline const QString DemoRoleID = QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A02}");
inline const QString DemoEnterpriseID = QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A01}");

class TDemoClient {
public:
    // The client settings name the site's servers file until the client goes; `section` is the
    // server description it connects through.
    explicit TDemoClient(const TServerProcess& site, const QString& section = QStringLiteral("Демо"));
    ~TDemoClient();

    // Connects through the server description, logs in and, with `chooseProfile`, chooses the
    // demo's role; raises std::runtime_error with the server's reason when something fails.
    void Login(const QString& user, const QString& password, bool chooseProfile = true);
    // The same on a connection of its own to the site's first port, apart from the broker that
    // a console in the same process holds.
    void LoginOnOwnLine(const QString& user, const QString& password, bool chooseProfile = true);
    // Login, then the module SHOP.
    void Open(const QString& user, const QString& password);
    SessionClient& Session() { return *m_session; }
    // The provider's rows.
    void Read(const QString& provider, TClientDataSet& rows);
    // Applies the changes of `rows` through the provider; the number of refused rows.
    int Apply(const QString& provider, TClientDataSet& rows);
    void Close();

private:
    void ChooseProfile();

    const TServerProcess& m_site;
    std::shared_ptr<TRpcConnection> m_line;
    QString m_savedServers;
    QString m_section;
    std::unique_ptr<SessionClient> m_session;
};

// The demo site installed on `site` (its dbconnect.ini as the test wrote it, if it did): the
// seller reads the goods, changes one row and is refused one the weight rule keeps from her;
// the server stops on SIGTERM with the client still connected and starts again; the change is
// there, the refused row is not changed.
void CheckDemoSurvivesRestart(TServerProcess& site);
