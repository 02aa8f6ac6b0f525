#pragma once
// Two real demo sites on loopback ports and an SMTP sink, with SyncServer run as a process on the
// first site's machine: site A is this site ("A"), its server is described a second time as "C";
// site B's server is described as "B" and again as "D", which SyncServer.ini does not name. Each
// test gets sites of its own on the engine of its parameter (PostgreSQL: a schema per site).

#include "support/ServerProcess.h"
#include "support/SmtpSink.h"

#include <TestDatabase.h>
#include <sqldb/SqlConnection.h>
#include <variant/Variant.h>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

inline const QString TransitAdminPassword = QStringLiteral("admin-1");
inline const QString TransitUserPassword = QStringLiteral("продавец-1");

class TransitSites : public ::testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The database of a site, open.
    std::unique_ptr<TSqlConnection> Database(const TServerProcess& site) const;
    // Runs SQL with values bound in order on a site's database.
    void Execute(const TServerProcess& site, const QString& sql, const std::vector<Variant>& values = {}) const;
    // The first column of every row of a query, as texts.
    QStringList Column(const TServerProcess& site, const QString& sql, const std::vector<Variant>& values = {}) const;
    // A document in site A's outbox with its packet file.
    void Queue(const QString& id, const QString& name, const QString& fromTo, const QString& packet,
               const QString& fpath = QString(), double ageDays = 0);
    // SyncServer.ini of site A (owner-only unless `open`).
    void WriteSyncSettings(bool open = false);
    TServerProcess::TRun RunSync() const;
    // Site B's server without TLS, and "B" of site A's servers file at a relay's port before it.
    void ReachBThrough(quint16 relayPort);

    std::unique_ptr<TestDatabase> m_dbA, m_dbB;
    TServerProcess m_siteA, m_siteB;
    TSmtpSink m_smtp;
    quint16 m_portA = 0, m_portB = 0;
};
