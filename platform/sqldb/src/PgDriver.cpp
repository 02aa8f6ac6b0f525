// The PostgreSQL engine through libpq. The command time-out is kept on this side: a statement
// still running at its deadline is cancelled, so no session setting has to survive rollbacks.

#include "ColumnTexts.h"
#include "PgLibrary.h"
#include "SqlDriver.h"
#include "TypeMapping.h"
#include "ValueCodec.h"
#include "sqldb/SqlError.h"

#include <poll.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kByteaOid = 17;

QString Utf8(const char* text) { return text ? QString::fromUtf8(text).trimmed() : QString(); }

struct ResultDeleter {
    void operator()(PGresult* r) const { OpenLibPq().PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PgDriver;

class PgCursor final : public SqlCursor {
public:
    PgCursor(PgDriver& driver, QByteArray sql) : m_driver(driver), m_pq(OpenLibPq()), m_sql(std::move(sql)) {}

    void Execute(const std::vector<Variant>& params) override;
    bool Next() override { return ++m_row < m_rows; }
    const std::vector<TSqlColumn>& Columns() const override { return m_columns; }
    void Describe() override;
    Variant Value(int column) const override;
    void RowValues(std::span<Variant> values) const override;
    void RowValuesOrTexts(std::span<Variant> values, std::span<std::string_view> texts) const override;
    qint64 RowsAffected() const override { return m_rowsAffected; }
    void Reset() override {
        m_result.reset();
        m_rows = 0;
        m_row = -1;
        m_texts.DropKeptTexts();
    }

private:
    // The value of a column of the current row, both known to exist; built into each caller, as a
    // call of its own for every value read costs about as much as reading a number.
    template <TStringHolder holder> [[gnu::always_inline]] inline Variant Read(int column) const;

    PgDriver& m_driver;
    const TLibPq& m_pq;
    QByteArray m_sql;
    Result m_result;
    std::vector<TSqlColumn> m_columns;
    TColumnTexts m_texts;
    bool m_described = false;  // base tables, keys and the like are fetched on first request
    int m_rows = 0;
    int m_row = -1;
    qint64 m_rowsAffected = 0;
};

class PgDriver final : public SqlDriver {
public:
    PgDriver() : m_pq(OpenLibPq()) {}
    ~PgDriver() override {
        if (m_conn) m_pq.PQfinish(m_conn);
    }

    void Open(const TConnectionString& cs, int connectTimeout, int commandTimeout, bool) override {
        const QByteArray info = cs.LibpqConnInfo().toUtf8();
        char* parseError = nullptr;
        PQconninfoOption* options = m_pq.PQconninfoParse(info.constData(), &parseError);
        if (!options) {
            const QString why = parseError ? Utf8(parseError) : QString();
            m_pq.PQfreemem(parseError);
            throw ESqlError(QStringLiteral("Ошибка в строке подключения к PostgreSQL: %1").arg(why));
        }
        std::vector<QByteArray> keys, values;
        bool hasTimeout = false;
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (!o->val) continue;
            if (qstrcmp(o->keyword, "client_encoding") == 0) continue;
            hasTimeout |= qstrcmp(o->keyword, "connect_timeout") == 0;
            keys.emplace_back(o->keyword);
            values.emplace_back(o->val);
        }
        m_pq.PQconninfoFree(options);
        if (!hasTimeout && connectTimeout > 0) {
            keys.emplace_back("connect_timeout");
            values.emplace_back(QByteArray::number(connectTimeout));
        }
        keys.emplace_back("client_encoding");
        values.emplace_back("UTF8");
        keys.emplace_back("fallback_application_name");
        values.emplace_back("vorna");
        std::vector<const char*> k, v;
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        m_conn = m_pq.PQconnectdbParams(k.data(), v.data(), 0);
        if (m_pq.PQstatus(m_conn) != CONNECTION_OK) {
            const QString why = Utf8(m_pq.PQerrorMessage(m_conn));
            m_pq.PQfinish(m_conn);
            m_conn = nullptr;
            throw ESqlError(QStringLiteral("Не удалось подключиться к серверу PostgreSQL: %1").arg(why),
                            QStringLiteral("08001"));
        }
        m_pq.PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        m_timeout = commandTimeout;
        ExecuteDirect(QStringLiteral("SET DateStyle = ISO, YMD"));
    }

    void SetCommandTimeout(int seconds) override { m_timeout = seconds; }

    // A connection exception, the server shutting down or starting up, or a connection libpq
    // no longer holds.
    TSqlLoss Loss(const ESqlError& error) override {
        const QString& state = error.NativeError();
        if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
            state == QLatin1String("57P02") || state == QLatin1String("57P03"))
            return TSqlLoss::ServerGone;
        if (m_conn && m_pq.PQstatus(m_conn) != CONNECTION_OK) return TSqlLoss::ServerGone;
        return TSqlLoss::None;
    }

    qint64 ExecuteDirect(const QString& sql) override {
        const QByteArray text = sql.toUtf8();
        Result r = Run([&] { return m_pq.PQsendQuery(m_conn, text.constData()); });
        return r ? QByteArray(m_pq.PQcmdTuples(r.get())).toLongLong() : 0;
    }

    std::unique_ptr<SqlCursor> Prepare(const QString& sql) override {
        if (sql.trimmed().isEmpty()) throw ESqlError(QStringLiteral("Текст команды пуст"));
        return std::make_unique<PgCursor>(*this, sql.toUtf8());
    }

    bool InTransaction() override { return m_pq.PQtransactionStatus(m_conn) != PQTRANS_IDLE; }
    bool TransactionFailed() override { return m_pq.PQtransactionStatus(m_conn) == PQTRANS_INERROR; }

    QStringList TableNames() override {
        return Strings("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relkind IN ('r', 'p') AND pg_table_is_visible(c.oid) "
                       "AND n.nspname NOT IN ('pg_catalog', 'information_schema') ORDER BY 1",
                       {});
    }
    QStringList ColumnNames(const QString& table) override {
        return Strings("SELECT attname FROM pg_attribute WHERE attrelid = " + RegClass() +
                           " AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
                       {table});
    }
    QStringList IndexNames(const QString& table) override {
        return Strings("SELECT i.relname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                       "WHERE x.indrelid = " + RegClass() + " ORDER BY 1",
                       {table});
    }

    // Sends a command and waits for its results within the command time-out; the last result,
    // or the first error raised. `send` returns libpq's 1 on success.
    template <class Send>
    Result Run(Send send, bool timed = true) {
        if (!send()) RaiseConnection();
        const bool limited = timed && m_timeout > 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(m_timeout);
        bool cancelled = false;
        while (m_pq.PQisBusy(m_conn)) {
            int wait = -1;
            if (limited && !cancelled) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) {
                    Cancel();
                    cancelled = true;
                    continue;
                }
                wait = int(std::min<long long>(left, INT_MAX));
            }
            pollfd fd{m_pq.PQsocket(m_conn), POLLIN, 0};
            if (::poll(&fd, 1, wait) < 0 && errno != EINTR) RaiseConnection();
            if (!m_pq.PQconsumeInput(m_conn)) RaiseConnection();
        }
        Result last, error;
        while (PGresult* r = m_pq.PQgetResult(m_conn)) {
            const ExecStatusType status = m_pq.PQresultStatus(r);
            if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
                if (!error) error.reset(r);
                else m_pq.PQclear(r);
            } else {
                last.reset(r);
            }
        }
        if (error) {
            const QString state = QString::fromLatin1(m_pq.PQresultErrorField(error.get(), PG_DIAG_SQLSTATE));
            if (cancelled && state == QLatin1String("57014"))
                throw ESqlError(QStringLiteral("Превышено время ожидания выполнения команды"), state);
            QString message = Utf8(m_pq.PQresultErrorField(error.get(), PG_DIAG_MESSAGE_PRIMARY));
            const QString detail = Utf8(m_pq.PQresultErrorField(error.get(), PG_DIAG_MESSAGE_DETAIL));
            if (!detail.isEmpty()) message += QLatin1Char('\n') + detail;
            if (message.isEmpty()) message = Utf8(m_pq.PQresultErrorMessage(error.get()));
            throw ESqlError(message, state);
        }
        if (m_pq.PQstatus(m_conn) != CONNECTION_OK) RaiseConnection();
        return last;
    }

    PGconn* Conn() const { return m_conn; }

private:
    // The table named by parameter 1: its exact name first, then as an unquoted name folds.
    static std::string RegClass() {
        return "coalesce(to_regclass(quote_ident($1)), to_regclass(quote_ident(lower($1))))";
    }

    QStringList Strings(const std::string& sql, const std::vector<QString>& params) {
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        for (const QString& p : params) texts.push_back(p.toUtf8());
        for (const QByteArray& t : texts) values.push_back(t.constData());
        Result r = Run([&] {
            return m_pq.PQsendQueryParams(m_conn, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                                     nullptr, 0);
        });
        QStringList out;
        for (int i = 0; r && i < m_pq.PQntuples(r.get()); ++i) out << QString::fromUtf8(m_pq.PQgetvalue(r.get(), i, 0));
        return out;
    }

    void Cancel() {
        if (PGcancel* c = m_pq.PQgetCancel(m_conn)) {
            char buffer[256];
            m_pq.PQcancel(c, buffer, sizeof buffer);
            m_pq.PQfreeCancel(c);
        }
    }

    [[noreturn]] void RaiseConnection() {
        throw ESqlError(
            QStringLiteral("Соединение с сервером PostgreSQL потеряно: %1").arg(Utf8(m_pq.PQerrorMessage(m_conn))),
                        QStringLiteral("08006"));
    }

    const TLibPq& m_pq;
    PGconn* m_conn = nullptr;
    int m_timeout = 0;
};

void PgCursor::Execute(const std::vector<Variant>& params) {
    Reset();
    std::vector<QByteArray> storage(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0), formats(params.size(), 0);
    std::vector<Oid> types(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
        switch (ParamKind(params[i])) {
        case TParamKind::Null: continue;
        case TParamKind::Bytes:
            storage[i] = params[i].Bytes();
            formats[i] = 1;
            types[i] = kByteaOid;
            break;
        default: storage[i] = ParamText(params[i]).toUtf8(); break;
        }
        values[i] = storage[i].constData();
        lengths[i] = int(storage[i].size());
    }
    PGconn* conn = m_driver.Conn();
    m_result = m_driver.Run([&] {
        return m_pq.PQsendQueryParams(conn, m_sql.constData(), int(params.size()), types.data(), values.data(),
                                 lengths.data(), formats.data(), 0);
    });
    m_rows = m_result ? m_pq.PQntuples(m_result.get()) : 0;
    m_rowsAffected = m_result ? QByteArray(m_pq.PQcmdTuples(m_result.get())).toLongLong() : 0;
    const int count = m_result ? m_pq.PQnfields(m_result.get()) : 0;
    m_columns.assign(size_t(count), TSqlColumn());
    m_described = false;
    for (int i = 0; i < count; ++i) {
        TSqlColumn& c = m_columns[size_t(i)];
        c.Name = QString::fromUtf8(m_pq.PQfname(m_result.get(), i));
        MapPgType(m_pq.PQftype(m_result.get(), i), m_pq.PQfmod(m_result.get(), i), c);
        c.ReadOnly = m_pq.PQftable(m_result.get(), i) == InvalidOid;
    }
    m_texts.Choose(m_columns);
}

void PgCursor::Describe() {
    if (m_described || m_columns.empty() || !m_result) return;
    m_described = true;
    PGresult* res = m_result.get();
    QStringList types, mods, tables, cols;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        types << QString::number(m_pq.PQftype(res, i));
        mods << QString::number(m_pq.PQfmod(res, i));
        tables << QString::number(m_pq.PQftable(res, i));
        cols << QString::number(m_pq.PQftablecol(res, i));
    }
    auto array = [](const QStringList& l) { return (QLatin1Char('{') + l.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8(); };
    const QByteArray a1 = array(types), a2 = array(mods), a3 = array(tables), a4 = array(cols);
    const char* values[] = {a1.constData(), a2.constData(), a3.constData(), a4.constData()};
    static const char* const sql =
        "SELECT format_type(u.typ, nullif(u.mod, -1)), c.relname, a.attname, a.attnotnull, "
        "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false), "
        "a.attgenerated <> '', coalesce(a.attnum = ANY (x.indkey), false) "
        "FROM unnest($1::oid[], $2::int[], $3::oid[], $4::int[]) WITH ORDINALITY AS u(typ, mod, rel, col, i) "
        "LEFT JOIN pg_class c ON c.oid = u.rel "
        "LEFT JOIN pg_attribute a ON a.attrelid = u.rel AND a.attnum = u.col "
        "LEFT JOIN pg_attrdef d ON d.adrelid = u.rel AND d.adnum = u.col "
        "LEFT JOIN pg_index x ON x.indrelid = u.rel AND x.indisprimary "
        "ORDER BY u.i";
    PGconn* conn = m_driver.Conn();
    Result info;
    try {
        info = m_driver.Run([&] { return m_pq.PQsendQueryParams(conn, sql, 4, nullptr, values, nullptr, nullptr, 0); }, false);
    } catch (const ESqlError&) {
        return;  // an aborted transaction: the types stand, the rest stays unknown
    }
    for (int i = 0; info && i < m_pq.PQntuples(info.get()) && i < int(m_columns.size()); ++i) {
        TSqlColumn& c = m_columns[size_t(i)];
        auto text = [&](int col) { return QString::fromUtf8(m_pq.PQgetvalue(info.get(), i, col)); };
        auto flag = [&](int col) { return !m_pq.PQgetisnull(info.get(), i, col) && m_pq.PQgetvalue(info.get(), i, col)[0] == 't'; };
        c.NativeType = text(0);
        if (m_pq.PQgetisnull(info.get(), i, 2)) continue;
        c.BaseTable = text(1);
        c.BaseColumn = text(2);
        c.Nullable = !flag(3);
        if (flag(4) && (c.DataType == TFieldType::ftInteger || c.DataType == TFieldType::ftLargeint || c.DataType == TFieldType::ftSmallint))
            c.DataType = TFieldType::ftAutoInc;
        c.ReadOnly = flag(5);
        c.Key = flag(6);
    }
    m_texts.Choose(m_columns);
}

Variant PgCursor::Value(int column) const {
    if (unsigned(m_row) >= unsigned(m_rows)) RaiseNoRow();
    if (!m_texts.Has(column)) RaiseNoColumn(column);
    return Read<TStringHolder::Column>(column);
}

void PgCursor::RowValues(std::span<Variant> values) const {
    if (unsigned(m_row) >= unsigned(m_rows)) RaiseNoRow();
    const size_t count = std::min(values.size(), m_columns.size());
    for (size_t i = 0; i < count; ++i)
        values[i] = Read<TStringHolder::Caller>(int(i));
}

void PgCursor::RowValuesOrTexts(std::span<Variant> values, std::span<std::string_view> texts) const {
    if (unsigned(m_row) >= unsigned(m_rows)) RaiseNoRow();
    PGresult* r = m_result.get();
    const size_t count = std::min({values.size(), texts.size(), m_columns.size()});
    for (size_t i = 0; i < count; ++i) {
        const int column = int(i);
        if (m_texts.IsString(column)) {
            const char* text = m_pq.PQgetvalue(r, m_row, column);
            if (*text != '\0' || !m_pq.PQgetisnull(r, m_row, column)) {
                texts[i] = std::string_view(text);  // its length by its NUL, as Read finds it
                continue;
            }
        }
        texts[i] = {};
        values[i] = Read<TStringHolder::Caller>(column);
    }
}

template <TStringHolder holder> Variant PgCursor::Read(int column) const {
    PGresult* r = m_result.get();
    const char* text = m_pq.PQgetvalue(r, m_row, column);
    // Only an empty text can be a null.
    if (*text == '\0' && m_pq.PQgetisnull(r, m_row, column)) return Variant::Null();
    if (m_texts.IsBytes(column)) {
        size_t size = 0;
        unsigned char* bytes = m_pq.PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        Variant v = Variant::FromBytes(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
        m_pq.PQfreemem(bytes);
        return v;
    }
    // A text result holds no NUL before its end, so its length is the string's: looking for the
    // NUL costs less than asking libpq for it, even for a long text, which is then decoded anyway.
    return m_texts.ReadNulEnded<holder>(column, text, [text] { return int(std::strlen(text)); });
}

}  // namespace

std::unique_ptr<SqlDriver> CreatePgDriver() { return std::make_unique<PgDriver>(); }
