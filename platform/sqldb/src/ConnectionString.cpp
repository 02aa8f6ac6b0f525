/*
 * Parses "key=value" entries separated by semicolons into pairs, which are looked up without
 * regard to case, the first match winning. The engine is derived from the Provider pair, while the
 * libpq string is rebuilt from the original text, so its quotes stay as written.
 */
#include "sqldb/ConnectionString.h"

#include "sqldb/SqlError.h"

namespace {

// Splits on ";" outside quotes; quotes stay in the pieces.
QStringList SplitEntries(const QString& text) {
    QStringList entries;
    QString current;
    QChar quote;
    for (QChar c : text) {
        // Only the quote that opened a stretch closes it, so a semicolon inside does not split. A
        // doubled quote closes and reopens at once, which keeps "a"";b" in one piece.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            entries << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece has no semicolon after it; empty text therefore yields one empty entry, which
    // callers skip.
    entries << current;
    return entries;
}

QString Unquote(const QString& value) {
    const QString v = value.trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front()) {
        const QString q = v.front();
        // Doubled quotes inside become single ones: 'it''s' gives it's.
        return v.mid(1, v.size() - 2).replace(q + q, q);
    }
    return v;
}

bool IsProviderEntry(const QString& entry) {
    const int eq = entry.indexOf(QLatin1Char('='));
    return eq > 0 && entry.left(eq).trimmed().compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString SqlEngineName(TSqlEngine engine) {
    switch (engine) {
    case TSqlEngine::SQLite: return QStringLiteral("SQLite");
    case TSqlEngine::PostgreSQL: return QStringLiteral("PostgreSQL");
    }
    return QString();
}

std::optional<TSqlEngine> SqlEngineNamed(const QString& name) {
    for (TSqlEngine engine : {TSqlEngine::SQLite, TSqlEngine::PostgreSQL})
        if (name.trimmed().compare(SqlEngineName(engine), Qt::CaseInsensitive) == 0) return engine;
    return std::nullopt;
}

TConnectionString::TConnectionString(const QString& text) : m_text(text) {
    for (const QString& entry : SplitEntries(text)) {
        const int eq = entry.indexOf(QLatin1Char('='));
        // Entries with no "=" or with nothing before it are dropped. The first "=" divides, so
        // "a=b=c" gives key "a" and value "b=c".
        if (eq <= 0) continue;
        m_pairs.emplace_back(entry.left(eq).trimmed(), Unquote(entry.mid(eq + 1)));
    }
}

QString TConnectionString::Value(const QString& key) const {
    for (const auto& [k, v] : m_pairs)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    // A missing key and an empty value look alike here; Contains tells them apart.
    return QString();
}

bool TConnectionString::Contains(const QString& key) const {
    for (const auto& pair : m_pairs)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString TConnectionString::Provider() const {
    const QString p = Value(QStringLiteral("Provider"));
    // A missing or empty provider means SQLite, so Engine throws only for a name it does not know.
    return p.isEmpty() ? QStringLiteral("SQLite") : p;
}

TSqlEngine TConnectionString::Engine() const {
    const QString p = Provider();
    if (const std::optional<TSqlEngine> engine = SqlEngineNamed(p)) return *engine;
    throw ESqlError(QStringLiteral("Поставщик данных \"%1\" не поддерживается").arg(p));
}

QString TConnectionString::DataSource() const {
    return Value(QStringLiteral("Data Source")).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TConnectionString::LibpqConnInfo() const {
    QStringList parts;
    // "Provider=PostgreSQL;host=db;port=5432" becomes "host=db port=5432": libpq separates
    // settings by spaces and has no Provider setting.
    for (const QString& entry : SplitEntries(m_text)) {
        if (IsProviderEntry(entry) || entry.trimmed().isEmpty()) continue;
        parts << entry.trimmed();
    }
    return parts.join(QLatin1Char(' '));
}
