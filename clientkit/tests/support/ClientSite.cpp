/*
 * Builds the surroundings that client tests run in and takes them down again. TSqliteSite fills a
 * database file and publishes it through a provider to client datasets, while TConnectedSession
 * starts a local server and connects the process's broker to it. TAnsweringFiles replies to file
 * prompts from preset fields, and TOwnAppData redirects a setting for as long as it lives.
 */
#include "support/ClientSite.h"

#include "support/ServersFixture.h"

#include <corelib/ConsoleSettings.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/ServerConnections.h>
#include <rpc/ClassRegistry.h>
#include <rpc/SocketServer.h>
#include <sqldb/SqlStatement.h>

TSqliteSite::TSqliteSite()
    : m_db(QStringLiteral("Provider=SQLite;Data Source=") + m_dir.filePath(QStringLiteral("site.db"))),
      m_server(std::make_shared<TProviderAppServer>()) {
    m_db.Execute(
        QStringLiteral("create table person (ID integer primary key, NAME varchar(40), QTY integer)"));
    m_db.Execute(U("insert into person values (1, 'Иванов', 3), (2, 'Петров', 7), (3, 'Сидоров', 9), "
                   "(4, 'Орлов', 1)"));
    // The query and the provider hold pointers to other members, so the order in the class
    // matters: the connection is declared before the query, and the query before the provider.
    m_query.SetConnection(&m_db);
    m_query.SetCommandText(QStringLiteral("select * from person order by ID"));
    m_provider.SetProviderName(QStringLiteral("pvdPerson"));
    m_provider.SetDataSet(&m_query);
    m_provider.SetUpdateMode(TUpdateMode::upWhereKeyOnly);
    m_server->RegisterProvider(&m_provider);
}

TSqliteSite::~TSqliteSite() {
    // The server is shared and is handed to the datasets, whereas the provider is a plain member
    // that ends with this object.
    m_server->UnRegisterProvider(&m_provider);
}

std::unique_ptr<TClientDataSet> TSqliteSite::OpenPersons(const QString& name) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(name);
    ds->SetAppServer(m_server);
    ds->SetProviderName(QStringLiteral("pvdPerson"));
    ds->Open();
    return ds;
}

QStringList TSqliteSite::StoredNames() {
    TSqlStatement st(m_db, QStringLiteral("select NAME from person order by ID"));
    st.Open();
    QStringList names;
    while (st.Next())
        names << st.Value(0).ToString();
    return names;
}

TConnectedSession::TConnectedSession()
    : m_registry(std::make_unique<TRpcClassRegistry>()), m_file(std::make_unique<TServersFile>()) {
    RegisterSessionStandIn(*m_registry);
    TRpcServerSettings s;
    s.address = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port, so the real number is known only after Open.
    s.port = 0;
    s.classes = m_registry.get();
    s.tls.plain = true;
    m_server = std::make_unique<TRpcSocketServer>(s);
    m_server->Open();
    // A section of its own for each server: the broker does not read a section again that it
    // already has, so a second session under the same name would reach the first one's port.
    const QString section = QStringLiteral("Local%1").arg(m_server->Port());
    m_file->Write({QLatin1Char('[') + section + QLatin1Char(']'), QStringLiteral("ConnectionType=2"),
                   QStringLiteral("Host=127.0.0.1"), QStringLiteral("Port=%1").arg(m_server->Port()),
                   QStringLiteral("TlsPlain=1")});
    GetBrokerEntry()->SetIniSection(section);
    GetBrokerEntry()->GetDispatchConnection().SetConnected(true);
}

TConnectedSession::~TConnectedSession() {
    // The client side disconnects first; the server is destroyed after this body, and the registry
    // it points to goes last.
    GetBrokerEntry()->SetConnected(false);
    CloseServerConnections();
}

TAnsweringFiles::TAnsweringFiles() = default;
TAnsweringFiles::~TAnsweringFiles() = default;

bool TAnsweringFiles::Take(TQzFilePrompt& prompt) {
    // The prompt is recorded before it is changed, so Prompts also keeps cancelled ones and shows
    // each as it was asked.
    Prompts.push_back(prompt);
    if (Answer.isEmpty()) return false;
    prompt.FileName = QzWithDefaultExt(Answer, prompt.DefaultExt);
    prompt.FilterIndex = FilterIndex;
    return true;
}

TOwnAppData::TOwnAppData() : m_previous(DeskClientSettings().Value(TDeskValue::AppDataDir)) {
    DeskClientSettings().SetValue(TDeskValue::AppDataDir, m_dir.path());
}

TOwnAppData::~TOwnAppData() {
    // Restored before m_dir is destroyed, so the setting doesn't point at a removed folder.
    DeskClientSettings().SetValue(TDeskValue::AppDataDir, m_previous);
}

QString TOwnAppData::Path() const {
    return m_dir.path();
}
