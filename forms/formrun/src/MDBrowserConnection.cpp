// The browser form: its connection to the server's module and the SQL dialect of the node's
// database connection.

#include "formrun/MDBrowserConnection.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <dataclient/QzDBClient.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

#include <QScopeGuard>

namespace {

const QString SystemModule = QStringLiteral("MD_SYSTEM");
const QString DefaultConnectKey = QStringLiteral("QzDB");
const QString CatalogConnectParam = QStringLiteral("pQzDB");

} // namespace

TMDBrowserConnection::TMDBrowserConnection(TfrmMDBrowser& browser) : m_browser(browser) {}

TMDBrowserConnection::~TMDBrowserConnection() = default;

// The first non-empty answer wins: the table node's own connection, then its catalog parameter,
// then the servers' ini file, read in the broker's section or, if that is empty, the global
// server's. Without a table node the search stops at the default key. A missing ini entry and a
// failed read both end in "QzDB" too.
QString TMDBrowserConnection::DbConnectionName() const {
    if (!m_browser.GetTableNode()) return DefaultConnectKey;
    if (const QString own = m_browser.GetTableNode()->GetDbConnection(); !own.isEmpty()) return own;
    if (const TQzParam* catalog = m_browser.GetTableNode()->Params()->FindParam(CatalogConnectParam);
        catalog && !catalog->AsString().isEmpty())
        return catalog->AsString();
    try {
        TMemIniFile servers(DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile)));
        const QString section = m_browser.ConnectionBroker().IniSection().isEmpty()
                                    ? GetGlobalAppServerName()
                                    : m_browser.ConnectionBroker().IniSection();
        return servers.ReadString(section, DefaultConnectKey, DefaultConnectKey);
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "default connection of" << m_browser.windowTitle()
                             << "not read:" << e.Message();
        return DefaultConnectKey;
    }
}

void TMDBrowserConnection::ConnectionBrokerConnect() {
    if (m_dialectLoaded) return;
    try {
        // The flag is raised after SetMode, so a failed read leaves it down and the next connect
        // tries again, while a successful one is not repeated.
        m_syntaxParams.SetMode(m_browser.ReadSQLDialect(DbConnectionName()));
        m_dialectLoaded = true;
    } catch (const Exception& e) {
        // The generated statements keep the default brackets until the next connection.
        qCWarning(lcFormRun) << "SQL dialect of" << m_browser.windowTitle() << "not read:" << e.Message();
    }
}

void TMDBrowserConnection::ConnectionBrokerDisconnect() {
    // Makes the next connect read the dialect again; until then m_syntaxParams keeps the mode set
    // before.
    m_dialectLoaded = false;
}

int TfrmMDBrowser::ReadSQLDialect(const QString& connection) {
    TQzConnectionBroker system;
    system.SetBusinessModule(SystemModule);
    system.SetConnected(true);
    // From here on the module is disconnected on every way out. The inner catch is needed because
    // an exception leaving a guard's destructor would terminate the program.
    const auto release = qScopeGuard([&system, this] {
        try {
            system.SetConnected(false);
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << "module" << SystemModule << "of" << windowTitle()
                                 << "not released:" << e.Message();
        }
    });
    const Variant server = system.GetAppServer();
    // Without an application server the pointer stays null and the mode returned is 0, with no
    // error raised.
    auto dispatch = server.IsEmptyOrNull() ? nullptr : server.ToInterface<IDispatch>();
    return dispatch ? CallMemberOf<QzSession::GetSQLDialect>(*dispatch, TDispArg(Variant(connection))).ToInt()
                    : 0;
}
