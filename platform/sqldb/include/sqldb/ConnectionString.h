#pragma once
// Connection strings of the form "Key=Value;Key=Value". Keys are looked up ignoring case;
// a value may be enclosed in double or single quotes (a doubled quote inside stands for
// itself) to hold ";" or blanks.
//
//   Provider=SQLite;Data Source=<file>      the embedded default; no Provider means SQLite
//   Provider=PostgreSQL;<libpq keywords>    e.g. "host=/run/pg port=5432 dbname=site"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

enum class TSqlEngine { SQLite, PostgreSQL };

// The engine's name as users and the wire read it: "SQLite", "PostgreSQL".
QString SqlEngineName(TSqlEngine engine);
// The engine SqlEngineName calls `name` (ignoring case and blanks at either end); none for any
// other text.
std::optional<TSqlEngine> SqlEngineNamed(const QString& name);

class TConnectionString {
public:
    TConnectionString() = default;
    explicit TConnectionString(const QString& text);

    const QString& Text() const noexcept { return m_text; }
    // The value of a key, or empty when the key is absent.
    QString Value(const QString& key) const;
    bool Contains(const QString& key) const;

    // Raises ESqlError for a provider this layer does not serve.
    TSqlEngine Engine() const;
    // The provider name as written ("SQLite" when none is given).
    QString Provider() const;
    // SQLite: the database file ("\" read as "/").
    QString DataSource() const;
    // PostgreSQL: everything after the Provider entry, as libpq keywords separated by blanks.
    QString LibpqConnInfo() const;

private:
    QString m_text;
    std::vector<std::pair<QString, QString>> m_pairs;
};
