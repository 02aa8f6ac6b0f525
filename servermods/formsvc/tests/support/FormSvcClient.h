#pragma once
// The console's side of the forms-and-queries module on a running demo site: a logged-in session
// that opens "MDBROWSER" and "MD_SYSTEM", reads providers, sends changed rows and calls the
// module's procedures, with the packets protected by the session's key.

#include "support/DemoClient.h"
#include "support/ServerProcess.h"

#include <catalog/QzContents.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Params.h>
#include <sqldb/ADODataSet.h>

#include <QStringList>
#include <memory>

inline const QString FormSvcAdminPassword = QStringLiteral("admin-1");
inline const QString FormSvcUserPassword = QStringLiteral("продавец-1");

class TFormSvcClient {
public:
    // Logs in through the site's description "Демо" ("admin" without a profile, anyone else with
    // the demo's role) and opens the two modules; raises std::runtime_error when it cannot.
    TFormSvcClient(const TServerProcess& site, const QString& user, const QString& password);
    // The same, choosing the demo's role (or not) whoever logs in: the console's login chooses
    // the only profile of the tree for the administrator too.
    TFormSvcClient(const TServerProcess& site, const QString& user, const QString& password,
                   bool chooseProfile);

    // The same on a connection of its own, apart from the broker of a console in the same
    // process.
    struct TOwnLine {};
    TFormSvcClient(const TServerProcess& site, const QString& user, const QString& password, TOwnLine);

    // The catalog the console's catalog pane gets for the session (no design); null when refused.
    std::unique_ptr<TQzContents> Catalog(const QString& fileName);

    QStringList ProviderNames();
    // The rows of an ADO provider, shown by a dataset without a connection (so that changes
    // stay in its recordset).
    std::unique_ptr<TADODataSet> Read(const QString& provider, const TParams* params = nullptr);
    // Asks for rows with a command text of the client's own; the server's error text.
    QString ReadWithCommand(const QString& provider, const QString& commandText);
    // The rows of a data-packet provider.
    void ReadPacket(const QString& provider, const TParams* params, TClientDataSet& rows);
    // Sends the changed rows of `rows`; empty when every row was applied, else the server's
    // error text.
    QString Apply(const QString& provider, TADODataSet& rows, int maxErrors = 0);
    // The same with owner data of the caller's (the changes of linked documents).
    QString ApplyWith(const QString& provider, TADODataSet& rows, Variant ownerData, int maxErrors = 0);
    // Calls a procedure; the flag, the result and the parameters as they came back.
    bool Exec(const QString& procedure, TParams& params, Variant& result);

private:
    void OpenModules();
    SessionClient& Session() { return m_client.Session(); }

    TDemoClient m_client;
};

// A site with the demo installed and its server running: on PostgreSQL when `connectionString`
// names one (the module's own section "QzDB" on that database too), else on SQLite (with "QzDB"
// an empty database of its own).
void StartDemoSite(TServerProcess& site, const QString& connectionString = QString());
