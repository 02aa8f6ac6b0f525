/*
 * Runs one SQL text with parameters on a connection and reads its result. The constructor parses
 * the text for parameter names; the driver's cursor is prepared when first needed and then reused
 * with new values. Execute resets the cursor at once, while Open leaves it active for Next and the
 * value readers until Close. The statement enters itself in the connection's m_statements, and
 * Detach or the destructor takes it out.
 */
#include "sqldb/SqlStatement.h"

#include "ParamParser.h"
#include "SqlDriver.h"
#include "sqldb/SqlConnection.h"
#include "sqldb/SqlError.h"

namespace {

TParsedSql Parse(const QString& sql, TSqlEngine engine) {
    // Parameter number 2 becomes $2 for PostgreSQL and ?2 otherwise.
    if (engine == TSqlEngine::PostgreSQL)
        return ParseParams(
            sql, [](int n) -> QString { return QLatin1Char('$') + QString::number(n); }, false);
    return ParseParams(
        sql, [](int n) -> QString { return QLatin1Char('?') + QString::number(n); }, true);
}

[[noreturn]] void NoConnection() {
    throw ESqlError(QStringLiteral("Соединение с базой данных закрыто"));
}

[[noreturn]] void NotOpen() {
    throw ESqlError(QStringLiteral("Результат команды не открыт"));
}

} // namespace

void SqlCursor::RaiseNoRow() {
    throw ESqlError(QStringLiteral("Нет текущей строки результата"));
}

void SqlCursor::RaiseNoColumn(int column) {
    throw ESqlError(QStringLiteral("Нет столбца с номером %1").arg(column));
}

TSqlStatement::TSqlStatement(TSqlConnection& connection, const QString& sql)
    : m_connection(&connection), m_sql(sql) {
    m_names = Parse(sql, connection.Engine()).Names;
    // Values share their index with m_names; a parameter that is not set goes to the driver as
    // Null.
    m_params.assign(size_t(m_names.size()), Variant::Null());
    m_connection->m_statements.insert(this);
}

TSqlStatement::~TSqlStatement() {
    if (m_connection) m_connection->m_statements.erase(this);
}

// Needs a live connection. Afterwards Execute and Open throw, and the destructor has nothing to
// erase. A caller looping over m_statements must allow for the erase.
void TSqlStatement::Detach() {
    m_cursor.reset();
    m_active = false;
    m_connection->m_statements.erase(this);
    m_connection = nullptr;
}

void TSqlStatement::SetParam(int index, const Variant& value) {
    if (index < 0 || index >= ParamCount())
        throw ESqlError(QStringLiteral("Нет параметра с номером %1").arg(index));
    m_params[size_t(index)] = value;
}

// A name may occur several times: with names Id and id, both get the value. Unnamed parameters are
// skipped and can be set only by index.
void TSqlStatement::SetParam(const QString& name, const Variant& value) {
    bool found = false;
    for (int i = 0; i < ParamCount(); ++i)
        if (!m_names[i].isEmpty() && m_names[i].compare(name, Qt::CaseInsensitive) == 0) {
            m_params[size_t(i)] = value;
            found = true;
        }
    if (!found) throw ESqlError(QStringLiteral("Параметр %1 не найден").arg(name));
}

void TSqlStatement::SetParams(const std::vector<Variant>& values) {
    if (int(values.size()) != ParamCount())
        throw ESqlError(QStringLiteral("Команде нужно параметров: %1, передано: %2")
                            .arg(ParamCount())
                            .arg(values.size()));
    m_params = values;
}

const Variant& TSqlStatement::Param(int index) const {
    if (index < 0 || index >= ParamCount())
        throw ESqlError(QStringLiteral("Нет параметра с номером %1").arg(index));
    return m_params[size_t(index)];
}

// Clearing m_active with the cursor keeps Next and the readers from using a null pointer; the next
// run prepares again.
void TSqlStatement::DropCursor() {
    m_cursor.reset();
    m_active = false;
}

SqlCursor& TSqlStatement::Cursor(SqlDriver& driver) {
    if (!m_cursor) m_cursor = driver.Prepare(Parse(m_sql, m_connection->Engine()).Sql);
    return *m_cursor;
}

qint64 TSqlStatement::Execute() {
    Close();
    if (!m_connection) NoConnection();
    return m_connection->Guarded([&](SqlDriver& driver) {
        SqlCursor& cursor = Cursor(driver);
        cursor.Execute(m_params);
        m_rowsAffected = cursor.RowsAffected();
        // The count is read first, then any rows are discarded; an SQLite statement left unreset
        // could keep its read lock.
        cursor.Reset();
        return m_rowsAffected;
    });
}

void TSqlStatement::Open() {
    Close();
    if (!m_connection) NoConnection();
    m_connection->Guarded([&](SqlDriver& driver) {
        SqlCursor& cursor = Cursor(driver);
        cursor.Execute(m_params);
        m_rowsAffected = cursor.RowsAffected();
    });
    // Set last, so a run that throws leaves the statement closed.
    m_active = true;
}

bool TSqlStatement::Next() {
    if (!m_active) return false;
    try {
        return m_cursor->Next();
    } catch (const ESqlError& e) {
        // Stepping happens outside Guarded, so the connection is told of the error here.
        m_connection->Failed(e, false);
        throw;
    }
}

// Keeps the prepared cursor for the next run; repeated calls do nothing more.
void TSqlStatement::Close() {
    if (m_active && m_cursor) m_cursor->Reset();
    m_active = false;
}

const std::vector<TSqlColumn>& TSqlStatement::Columns() {
    static const std::vector<TSqlColumn> none;
    if (!m_active) return none;
    // Table, key and nullability details cost extra queries on SQLite, so they are fetched only
    // here.
    m_cursor->Describe();
    return m_cursor->Columns();
}

int TSqlStatement::ColumnCount() const {
    return m_active ? int(m_cursor->Columns().size()) : 0;
}

// With duplicate names the first column wins.
int TSqlStatement::ColumnIndex(const QString& name) const {
    if (!m_active) return -1;
    const auto& columns = m_cursor->Columns();
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

Variant TSqlStatement::Value(int column) const {
    if (!m_active) NotOpen();
    return m_cursor->Value(column);
}

void TSqlStatement::RowValues(std::span<Variant> values) const {
    if (!m_active) NotOpen();
    m_cursor->RowValues(values);
}

// On SQLite a text view points into the engine's current row and dies with the next step or reset;
// a view with null data means the column is in values.
void TSqlStatement::RowValuesOrTexts(std::span<Variant> values, std::span<std::string_view> texts) const {
    if (!m_active) NotOpen();
    m_cursor->RowValuesOrTexts(values, texts);
}

Variant TSqlStatement::Value(const QString& name) const {
    const int i = ColumnIndex(name);
    if (i < 0) throw ESqlError(QStringLiteral("Столбец %1 не найден").arg(name));
    return Value(i);
}
