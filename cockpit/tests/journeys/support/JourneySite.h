#pragma once
// The ground a journey walks on: the demo site installed in a folder of the journey's own with
// the real ServerHost running on it (SQLite, or a fresh PostgreSQL schema), every setting of
// this process (the console it starts) pointed at that site, and a plain client session of its
// own for reading back what the journey saved, apart from the console's.

#include "support/FormSvcClient.h"
#include "support/ServerProcess.h"

#include <sqldb/ConnectionString.h>

#include <QString>
#include <QStringList>
#include <memory>

class TestDatabase;

class TJourneySite {
public:
    // The passwords the demo's users get here.
    static const QString AdminPassword;  // "admin"
    static const QString SellerPassword; // "ivanova" and "smirnov"

    // Installs and starts the site; throws when it cannot (a PostgreSQL cluster that is not
    // there fails the test where VORNA_REQUIRE_PG says it must be). One per process: ctest runs
    // each test of a journey program in a process of its own.
    explicit TJourneySite(TSqlEngine engine = TSqlEngine::SQLite);
    ~TJourneySite();
    TJourneySite(const TJourneySite&) = delete;
    TJourneySite& operator=(const TJourneySite&) = delete;

    TServerProcess& Server() { return m_site; }
    TSqlEngine Engine() const { return m_engine; }
    QString Path(const QString& relative) const { return m_site.Path(relative); }
    // What the server said so far (for a failure's output).
    QString Output() { return m_site.Output(); }

    // A session of its own on the server, as `user` (the administrator when empty).
    std::unique_ptr<TFormSvcClient> Session(const QString& user = QString());
    // The rows of the provider `provider` (the name a node gives its provider, or a document's
    // caption, which stands for ProviderOf it), read as the administrator: each row its fields' texts joined with "|", in the
    // order the server gives.
    QStringList Rows(const QString& provider, const QStringList& fields);
    // The value of `field` of the row whose `key` is `value`; empty when no such row.
    QString Value(const QString& provider, const QString& key, const QString& value, const QString& field);

    // The caption paths ("Справочники/Товары") of every node of the server's catalog file `file`
    // as the server gives it to `user` (the administrator when empty); empty when it gives none.
    QStringList CatalogPaths(const QString& file, const QString& user = QString());

    // The provider name the server publishes a catalog table document under when its node names
    // none: made from its caption ("Товары").
    static QString ProviderOf(const QString& caption);

private:
    TSqlEngine m_engine;
    std::unique_ptr<TestDatabase> m_db;
    TServerProcess m_site;
};
