// The embedded engine. Time-outs: the busy handler waits for locks and a progress handler
// interrupts a statement once its deadline has passed.

#include "ColumnTexts.h"
#include "PlainNumbers.h"
#include "SqlDriver.h"
#include "TypeMapping.h"
#include "ValueCodec.h"
#include "sqldb/SqlError.h"

#include <sqlite3.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <utility>

namespace {

// Command time-outs are whole seconds and every step of a result arms one again: the coarse
// monotonic clock is exact enough for them and is read without asking the kernel.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static time_point now() noexcept {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    }
};

const QString kTimeoutText = QStringLiteral("Превышено время ожидания выполнения команды");

QString Utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Rows the statement just run changed itself, as every engine reports them: rows changed by
// its triggers and foreign-key actions are not counted. The engine's own count of the last
// statement is stale after a statement that changed nothing (a DDL statement or no row
// matched), which the connection's running total tells.
qint64 DirectChanges(sqlite3* db, sqlite3_int64 totalBefore) {
    const sqlite3_int64 total = sqlite3_total_changes64(db) - totalBefore;
    return total == 0 ? 0 : std::min(total, sqlite3_changes64(db));
}

// lower() and upper() over every alphabet, as PostgreSQL's are: the engine's own change only the
// Latin letters, so a condition "ignoring case" on a Russian text would choose other rows here.
// Null stays Null; anything else is taken as its text, as the engine's own take it.
template <bool upper> void ChangeCase(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const QString value = QString::fromUtf8(text, sqlite3_value_bytes(args[0]));
    const QByteArray result = (upper ? value.toUpper() : value.toLower()).toUtf8();
    sqlite3_result_text64(context, result.constData(), sqlite3_uint64(result.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

class SqliteDriver;

class SqliteCursor final : public SqlCursor {
public:
    SqliteCursor(SqliteDriver& driver, sqlite3_stmt* stmt) : m_driver(driver), m_stmt(stmt) {}
    ~SqliteCursor() override { sqlite3_finalize(m_stmt); }

    void Execute(const std::vector<Variant>& params) override;
    bool Next() override;
    const std::vector<TSqlColumn>& Columns() const override { return m_columns; }
    void Describe() override;
    Variant Value(int column) const override;
    void RowValues(std::span<Variant> values) const override;
    void RowValuesOrTexts(std::span<Variant> values, std::span<std::string_view> texts) const override;
    qint64 RowsAffected() const override { return m_rowsAffected; }
    void Reset() override {
        sqlite3_reset(m_stmt);
        m_pending = m_hasRow = false;
        m_texts.DropKeptTexts();
    }

private:
    void Bind(const std::vector<Variant>& params);
    void TypeColumns();
    // Built into each caller, as a call of its own for every value read costs about as much as
    // reading a number. The column's value and its storage class, each asked of the engine once.
    template <TStringHolder holder>
    [[gnu::always_inline]] inline Variant StoredValue(int column, sqlite3_value* value, int storage) const;
    template <TStringHolder holder> [[gnu::always_inline]] inline Variant StoredValue(int column) const {
        sqlite3_value* const value = sqlite3_column_value(m_stmt, column);
        return StoredValue<holder>(column, value, sqlite3_value_type(value));
    }

    SqliteDriver& m_driver;
    sqlite3_stmt* m_stmt;
    std::vector<TSqlColumn> m_columns;
    TColumnTexts m_texts;
    bool m_pending = false;  // the first row is stepped to but not yet handed out
    bool m_hasRow = false;
    bool m_described = false;
    qint64 m_rowsAffected = 0;
};

class SqliteDriver final : public SqlDriver {
public:
    ~SqliteDriver() override {
        if (m_db) sqlite3_close_v2(m_db);
    }

    void Open(const TConnectionString& cs, int connectTimeout, int commandTimeout, bool mayCreate) override {
        const QString path = cs.DataSource();
        if (path.isEmpty())
            throw ESqlError(QStringLiteral("В строке подключения не указан файл базы данных (Data Source)"));
        [[maybe_unused]] static const bool uncounted = CountNoAllocations();
        const int flags = SQLITE_OPEN_READWRITE | (mayCreate ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX |
                          SQLITE_OPEN_EXRESCODE;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = m_db ? Utf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw ESqlError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, message),
                            QString::number(rc));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_progress_handler(m_db, 1000, &SqliteDriver::Progress, this);
        try {
            const int caseFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
            for (const auto& [name, change] :
                 {std::pair{"lower", &ChangeCase<false>}, std::pair{"upper", &ChangeCase<true>}}) {
                const int made = sqlite3_create_function_v2(m_db, name, 1, caseFlags, nullptr, change,
                                                            nullptr, nullptr, nullptr);
                if (made != SQLITE_OK) Raise(made);
            }
            // Reading the schema fails here, not later, for a file that is no database or is
            // locked for longer than the connect time-out.
            SetTimeout(connectTimeout);
            ExecuteDirect(QStringLiteral("PRAGMA foreign_keys = ON; SELECT count(*) FROM sqlite_master"));
        } catch (...) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw;
        }
        SetCommandTimeout(commandTimeout);
    }

    void SetCommandTimeout(int seconds) override { SetTimeout(seconds); }

    // The file gone, unreadable or no database any more, or written to while it is read-only.
    TSqlLoss Loss(const ESqlError& error) override {
        bool isCode = false;
        const int code = error.NativeError().toInt(&isCode);
        if (!isCode) return TSqlLoss::None;
        if (code == SQLITE_READONLY_DBMOVED) return TSqlLoss::FileMissing;
        switch (code & 0xff) {
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_NOTADB:
            return TSqlLoss::FileMissing;
        case SQLITE_READONLY:
            return TSqlLoss::ReadOnly;
        default:
            return TSqlLoss::None;
        }
    }

    // A file moved away or deleted under an open connection still reads and writes as it was,
    // unseen by everyone else: every command checks that the file is still in its place.
    void CheckFile() {
        int moved = 0;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
            throw ESqlError(QStringLiteral("the database file has been moved or deleted"),
                            QString::number(SQLITE_READONLY_DBMOVED));
    }

    qint64 ExecuteDirect(const QString& sql) override {
        CheckFile();
        const QByteArray text = sql.toUtf8();
        const char* tail = text.constData();
        const char* end = tail + text.size();
        qint64 affected = 0;
        while (tail < end) {
            sqlite3_stmt* stmt = nullptr;
            Arm();
            int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &stmt, &tail);
            if (rc != SQLITE_OK) Raise(rc);
            if (!stmt) break;
            const sqlite3_int64 before = sqlite3_total_changes64(m_db);
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) Raise(rc);
            affected = DirectChanges(m_db, before);
        }
        return affected;
    }

    std::unique_ptr<SqlCursor> Prepare(const QString& sql) override {
        CheckFile();
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        Arm();
        int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK) Raise(rc);
        if (!stmt) throw ESqlError(QStringLiteral("Текст команды пуст"));
        sqlite3_stmt* extra = nullptr;
        rc = sqlite3_prepare_v2(m_db, tail, int(text.constData() + text.size() - tail), &extra, nullptr);
        sqlite3_finalize(extra);
        if (rc != SQLITE_OK || extra) {
            sqlite3_finalize(stmt);
            throw ESqlError(QStringLiteral("Команда с параметрами должна содержать один оператор SQL"));
        }
        return std::make_unique<SqliteCursor>(*this, stmt);
    }

    bool InTransaction() override { return sqlite3_get_autocommit(m_db) == 0; }
    bool TransactionFailed() override { return false; }

    QStringList TableNames() override {
        return Strings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
                       {});
    }
    QStringList ColumnNames(const QString& table) override {
        return Strings(QStringLiteral("SELECT name FROM pragma_table_info(?1) ORDER BY cid"), {table});
    }
    QStringList IndexNames(const QString& table) override {
        return Strings(QStringLiteral("SELECT name FROM pragma_index_list(?1) "
                                      "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
                       {table});
    }

    sqlite3* Db() const { return m_db; }

    // Starts the command time for the next step.
    void Arm() {
        m_interrupted = false;
        m_armed = m_timeout > 0;
        if (m_armed) m_deadline = Clock::now() + std::chrono::seconds(m_timeout);
    }

    [[noreturn]] void Raise(int rc) {
        const int code = sqlite3_extended_errcode(m_db);
        if ((rc == SQLITE_INTERRUPT || code == SQLITE_INTERRUPT) && m_interrupted)
            throw ESqlError(kTimeoutText, QString::number(SQLITE_INTERRUPT));
        throw ESqlError(Utf8(sqlite3_errmsg(m_db)), QString::number(code ? code : rc));
    }

    // Generated columns (stored or virtual) cannot be written.
    bool IsGenerated(const char* schema, const char* table, const char* column) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT hidden FROM pragma_table_xinfo(?1, ?2) WHERE name = ?3", -1, &stmt,
                               nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, schema, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, column, -1, SQLITE_STATIC);
        const bool generated = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) >= 2;
        sqlite3_finalize(stmt);
        return generated;
    }

private:
    // The engine keeps statistics of its memory under one mutex of the process, taken by every
    // allocation and free of every connection: with a connection per session of the server, a
    // few hundred reads at once queue on it. Nothing here reads those statistics. The engine
    // takes the setting only before it starts, so it is given before the first connection opens;
    // when something else in the process started the engine first it keeps counting, which costs
    // speed only.
    static bool CountNoAllocations() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }

    static int Progress(void* self) {
        auto* d = static_cast<SqliteDriver*>(self);
        if (d->m_armed && Clock::now() > d->m_deadline) {
            d->m_interrupted = true;
            return 1;
        }
        return 0;
    }

    void SetTimeout(int seconds) {
        m_timeout = seconds;
        sqlite3_busy_timeout(m_db, seconds > 0 ? (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000) : INT_MAX);
    }

    QStringList Strings(const QString& sql, const std::vector<Variant>& params) {
        auto cursor = Prepare(sql);
        cursor->Execute(params);
        QStringList out;
        while (cursor->Next()) out << cursor->Value(0).ToString();
        return out;
    }

    sqlite3* m_db = nullptr;
    int m_timeout = 0;
    bool m_armed = false;
    bool m_interrupted = false;
    Clock::time_point m_deadline;
};

void SqliteCursor::Bind(const std::vector<Variant>& params) {
    sqlite3_clear_bindings(m_stmt);
    const int count = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 0; i < count && i < int(params.size()); ++i) {
        const Variant& v = params[size_t(i)];
        int rc = SQLITE_OK;
        switch (ParamKind(v)) {
        case TParamKind::Null: rc = sqlite3_bind_null(m_stmt, i + 1); break;
        case TParamKind::Integer:
            rc = v.VarType() == varCurrency ? sqlite3_bind_int64(m_stmt, i + 1, v.ToCurrencyScaled() / 10000)
                                            : sqlite3_bind_int64(m_stmt, i + 1, v.ToInt64());
            break;
        case TParamKind::Float: rc = sqlite3_bind_double(m_stmt, i + 1, v.ToDouble()); break;
        case TParamKind::Text:
            if (v.VarType() == varCurrency) {
                rc = sqlite3_bind_double(m_stmt, i + 1, double(v.ToCurrencyScaled()) / 10000.0);
            } else {
                const QByteArray text = ParamText(v).toUtf8();
                rc = sqlite3_bind_text64(m_stmt, i + 1, text.constData(), sqlite3_uint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            break;
        case TParamKind::Bytes: {
            const QByteArray& bytes = v.Bytes();
            rc = sqlite3_bind_blob64(m_stmt, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) m_driver.Raise(rc);
    }
}

void SqliteCursor::Execute(const std::vector<Variant>& params) {
    m_driver.CheckFile();
    sqlite3_reset(m_stmt);
    m_pending = m_hasRow = false;
    Bind(params);
    sqlite3* db = m_driver.Db();
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    m_driver.Arm();
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        m_driver.Raise(rc);
    }
    m_pending = rc == SQLITE_ROW;
    m_rowsAffected = sqlite3_stmt_readonly(m_stmt) ? 0 : DirectChanges(db, before);
    TypeColumns();
}

bool SqliteCursor::Next() {
    if (m_pending) {
        m_pending = false;
        m_hasRow = true;
        return true;
    }
    if (!m_hasRow) return false;
    m_driver.Arm();
    const int rc = sqlite3_step(m_stmt);
    m_hasRow = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        m_driver.Raise(rc);
    }
    return m_hasRow;
}

void SqliteCursor::TypeColumns() {
    const int count = sqlite3_column_count(m_stmt);
    m_columns.assign(size_t(count), TSqlColumn());
    m_described = false;
    for (int i = 0; i < count; ++i) {
        TSqlColumn& c = m_columns[size_t(i)];
        c.Name = Utf8(sqlite3_column_name(m_stmt, i));
        c.NativeType = Utf8(sqlite3_column_decltype(m_stmt, i));
        MapSqliteDeclaredType(c.NativeType, c);
        const bool expression = !sqlite3_column_origin_name(m_stmt, i);
        c.ReadOnly = expression;
        if (expression && c.DataType == TFieldType::ftUnknown && m_pending) {
            // An expression: typed by what its first row holds.
            switch (sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER: c.DataType = TFieldType::ftLargeint; break;
            case SQLITE_FLOAT: c.DataType = TFieldType::ftFloat; break;
            case SQLITE_TEXT: c.DataType = TFieldType::ftMemo; break;
            case SQLITE_BLOB: c.DataType = TFieldType::ftBlob; break;
            default: break;
            }
        }
    }
    m_texts.Choose(m_columns);
}

void SqliteCursor::Describe() {
    if (m_described) return;
    m_described = true;
    sqlite3* db = m_driver.Db();
    for (int i = 0; i < int(m_columns.size()); ++i) {
        TSqlColumn& c = m_columns[size_t(i)];
        const char* schema = sqlite3_column_database_name(m_stmt, i);
        const char* table = sqlite3_column_table_name(m_stmt, i);
        const char* origin = sqlite3_column_origin_name(m_stmt, i);
        if (!table || !origin) continue;
        c.BaseTable = Utf8(table);
        c.BaseColumn = Utf8(origin);
        int notNull = 0, primaryKey = 0, autoInc = 0;
        if (sqlite3_table_column_metadata(db, schema, table, origin, nullptr, nullptr, &notNull, &primaryKey,
                                          &autoInc) == SQLITE_OK) {
            c.Nullable = !notNull;
            c.Key = primaryKey;
            if (autoInc) c.DataType = TFieldType::ftAutoInc;
        }
        c.ReadOnly = m_driver.IsGenerated(schema, table, origin);
    }
    m_texts.Choose(m_columns);
}

Variant SqliteCursor::Value(int column) const {
    if (!m_hasRow) RaiseNoRow();
    if (!m_texts.Has(column)) RaiseNoColumn(column);
    return StoredValue<TStringHolder::Column>(column);
}

void SqliteCursor::RowValues(std::span<Variant> values) const {
    if (!m_hasRow) RaiseNoRow();
    const size_t count = std::min(values.size(), m_columns.size());
    for (size_t i = 0; i < count; ++i)
        values[i] = StoredValue<TStringHolder::Caller>(int(i));
}

void SqliteCursor::RowValuesOrTexts(std::span<Variant> values, std::span<std::string_view> texts) const {
    if (!m_hasRow) RaiseNoRow();
    const size_t count = std::min({values.size(), texts.size(), m_columns.size()});
    for (size_t i = 0; i < count; ++i) {
        sqlite3_value* const value = sqlite3_column_value(m_stmt, int(i));
        const int storage = sqlite3_value_type(value);
        // Only a value stored as text: a number in a text column comes out as StoredValue reads it.
        if (storage == SQLITE_TEXT && m_texts.IsString(int(i))) {
            if (const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value))) {
                texts[i] = std::string_view(text, size_t(sqlite3_value_bytes(value)));
                continue;
            }
        }
        texts[i] = {};
        values[i] = StoredValue<TStringHolder::Caller>(int(i), value, storage);
    }
}

template <TStringHolder holder>
Variant SqliteCursor::StoredValue(int i, sqlite3_value* value, int storage) const {
    const TFieldType type = m_columns[size_t(i)].DataType;
    // The column is looked up once and read as a value; every column call would look it up
    // again. Connections are opened without the engine's mutex, so the value's lack of one
    // changes nothing.
    switch (storage) {
    case SQLITE_NULL: return Variant::Null();
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_value_int64(value);
        switch (type) {
        case TFieldType::ftBoolean: return Variant(v != 0);
        case TFieldType::ftFloat: return Variant(double(v));
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            if (v >= -922337203685477LL && v <= 922337203685477LL) return Variant::FromCurrencyScaled(v * 10000);
            return Variant(double(v));
        case TFieldType::ftFMTBcd: return Variant(double(v));
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp: return Variant::FromDate(double(v));
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
            if (v >= INT_MIN && v <= INT_MAX) return Variant(int(v));
            return Variant(static_cast<long long>(v));
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo:
        case TFieldType::ftGuid: return Variant(QString::number(v));
        default: return Variant(static_cast<long long>(v));
        }
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(value);
        switch (type) {
        case TFieldType::ftBoolean: return Variant(v != 0);
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            if (std::fabs(v) < 922337203685477.0) return Variant::FromCurrencyScaled(CurrencyScaledOf(v));
            return Variant(v);
        case TFieldType::ftDate: return Variant::FromDate(std::trunc(v));
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp: return Variant::FromDate(v);
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo: return Variant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value))));
        default: return Variant(v);
        }
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_value_blob(value);
        const int size = sqlite3_value_bytes(value);
        return Variant::FromBytes(QByteArray(static_cast<const char*>(data), size));
    }
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int size = sqlite3_value_bytes(value);
        if (m_texts.IsBytes(i)) return Variant::FromBytes(QByteArray(text, size));
        return m_texts.Read<holder>(i, text, size);
    }
    }
}

}  // namespace

std::unique_ptr<SqlDriver> CreateSqliteDriver() { return std::make_unique<SqliteDriver>(); }
