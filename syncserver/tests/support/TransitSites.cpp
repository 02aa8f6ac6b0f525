/*
 * Builds the two-site setup that each transit test runs on. SetUp starts both servers and then
 * writes site A's servers file and SyncServer.ini, which steer the sync process started by
 * RunSync. Queue and Execute put rows straight into a site's database, and Column reads the
 * results back the same way, so checks do not pass through the servers under test. Without a test
 * database a site falls back to its own SQLite file.
 */
#include "support/TransitSites.h"

#include <sqldb/SqlStatement.h>
#include <variant/Guid.h>
#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

namespace {

// QCoreApplication keeps references to argc and argv, so both are static and live as long as the
// application. Later calls return the same instance.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "syncserver_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void UseDatabase(TServerProcess& site, const TestDatabase* db) {
    if (!db) return;
    site.Write(QStringLiteral("Bin/dbconnect.ini"),
               QStringLiteral("[DEMO]\nConnectionString=%1\nDriverFamily=dfADO\n").arg(db->ConnectionString()).toUtf8());
}

// With `plain` the client is told to skip TLS; otherwise it gets the certificate file of the site
// whose server listens on that port, so `site` and `port` must belong together.
QString Description(const QString& name, quint16 port, const TServerProcess& site, bool plain = false) {
    return QStringLiteral("[%1]\nConnectionType=2\nHost=localhost\nPort=%2\n%3\nQzDB=DEMO\n")
        .arg(name)
        .arg(port)
        .arg(plain ? QStringLiteral("TlsPlain=1") : QStringLiteral("TlsCaFile=") + site.Path(QStringLiteral("Bin/ServerHost.crt")));
}

} // namespace

// Lets a test binary link this fixture without instantiating it; GoogleTest would otherwise report
// a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TransitSites);

void TransitSites::SetUp() {
    App();
    if (GetParam() == TSqlEngine::PostgreSQL) {
        VORNA_OPEN_TEST_DATABASE(m_dbA, TSqlEngine::PostgreSQL);
        VORNA_OPEN_TEST_DATABASE(m_dbB, TSqlEngine::PostgreSQL);
    }
    UseDatabase(m_siteA, m_dbA.get());
    UseDatabase(m_siteB, m_dbB.get());
    m_siteA.InstallDemo(TransitAdminPassword, TransitUserPassword);
    m_siteB.InstallDemo(TransitAdminPassword, TransitUserPassword);
    m_portA = m_siteA.StartOnFreePort();
    m_portB = m_siteB.StartOnFreePort();
    // The servers file below needs both port numbers, which are known only once the servers have
    // started.
    ASSERT_TRUE(m_portA && m_portB);
    // The sync machine is site A's: its servers file names both servers, twice each.
    m_siteA.Write(QStringLiteral("Bin/appserver.ini"),
                  (Description(QStringLiteral("A"), m_portA, m_siteA) + Description(QStringLiteral("B"), m_portB, m_siteB) +
                   Description(QStringLiteral("C"), m_portA, m_siteA) + Description(QStringLiteral("D"), m_portB, m_siteB))
                      .toUtf8());
    m_siteA.AddSettings(QStringLiteral("SMTP"),
                        QStringLiteral("Host=127.0.0.1\nPort=%1\nFromAddress=transit@a.example").arg(m_smtp.Port()));
    WriteSyncSettings();
}

void TransitSites::TearDown() {
    if (HasFailure()) {
        std::fprintf(stderr, "ServerHost A:\n%s\n", m_siteA.Output().toUtf8().constData());
        std::fprintf(stderr, "ServerHost B:\n%s\n", m_siteB.Output().toUtf8().constData());
    }
}

std::unique_ptr<TSqlConnection> TransitSites::Database(const TServerProcess& site) const {
    // Sites are told apart by address: anything other than the m_siteA object itself, even a copy,
    // gets site B's database.
    const TestDatabase* db = &site == &m_siteA ? m_dbA.get() : m_dbB.get();
    auto connection = std::make_unique<TSqlConnection>(
        db ? db->ConnectionString() : QStringLiteral("Provider=SQLite;Data Source=") + site.Path(QStringLiteral("DB/demo.db")));
    connection->Open();
    return connection;
}

void TransitSites::Execute(const TServerProcess& site, const QString& sql, const std::vector<Variant>& values) const {
    auto db = Database(site);
    // Declared after the connection, so it is destroyed before the connection it refers to.
    TSqlStatement st(*db, sql);
    st.SetParams(values);
    st.Execute();
}

QStringList TransitSites::Column(const TServerProcess& site, const QString& sql,
                                 const std::vector<Variant>& values) const {
    auto db = Database(site);
    TSqlStatement st(*db, sql);
    st.SetParams(values);
    st.Open();
    QStringList texts;
    while (st.Next())
        texts << VarToStr(st.Value(0));
    return texts;
}

void TransitSites::Queue(const QString& id, const QString& name, const QString& fromTo, const QString& packet,
                         const QString& fpath, double ageDays) {
    // The packet is named after the row's ID, braces included, and is written first so that no row
    // exists without its file. An ageDays of 2 dates the document two days back, ahead of one
    // queued with 1.
    m_siteA.Write(QStringLiteral("Public/TRANSIT/") + id + QStringLiteral(".sql"), packet.toUtf8());
    Execute(m_siteA,
            QStringLiteral("insert into TRANSIT (ID, PARTITION, POSTDATE, PRNAME, FROMTO, LOGIN, FPATH) "
                           "values (?, 'OUTBOX', ?, ?, ?, 'ivanova', ?)"),
            {Variant(id), Variant::FromDate(QDateTimeToDateTime(QDateTime::currentDateTime()) - ageDays), Variant(name),
             Variant(fromTo), Variant(fpath)});
}

void TransitSites::WriteSyncSettings(bool open) {
    QString text = QStringLiteral("[SRCDATA]\nIniSection=DEMO\nSender=A\n[SENDER]\nSection=A\n");
    // [SENDER] is already open, so its pass adds only the login lines, while A, B and C get
    // headers too. A test replaces this exact run of text to plant a wrong password, so reordering
    // the keys would leave the right one in place.
    for (const char* section : {"SENDER", "A", "B", "C"})
        text += (qstrcmp(section, "SENDER") == 0 ? QString() : QStringLiteral("[%1]\n").arg(QLatin1String(section))) +
                QStringLiteral("Login=admin\nPass=%1\n").arg(TransitAdminPassword);
    const QString path = m_siteA.Path(QStringLiteral("Bin/SyncServer.ini"));
    m_siteA.Write(QStringLiteral("Bin/SyncServer.ini"), text.toUtf8());
    QFile::setPermissions(path, open ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                     : QFile::ReadOwner | QFile::WriteOwner);
}

// D still points at m_portB directly, so the restarted server has to come back on its earlier
// port; only B goes through the relay. A and C keep TLS.
void TransitSites::ReachBThrough(quint16 relayPort) {
    m_siteB.Stop();
    m_siteB.AddSettings(QStringLiteral("Socket Server"), QStringLiteral("TlsPlain=1"));
    ASSERT_TRUE(m_siteB.Start()) << m_siteB.Ended().err.toStdString();
    m_siteA.Write(QStringLiteral("Bin/appserver.ini"),
                  (Description(QStringLiteral("A"), m_portA, m_siteA) +
                   Description(QStringLiteral("B"), relayPort, m_siteB, true) +
                   Description(QStringLiteral("C"), m_portA, m_siteA) +
                   Description(QStringLiteral("D"), m_portB, m_siteB, true))
                      .toUtf8());
}

TServerProcess::TRun TransitSites::RunSync() const {
    return m_siteA.RunToEnd(QStringLiteral(VORNA_SYNCSERVER_EXE), {});
}
