#pragma once
// One statement with bound parameters on a connection, and its result rows.
//
// Parameters are written ":name" (the same name twice is one parameter; names ignore case)
// or "?" (each one its own, in order); values are never pasted into the text. Quoted texts,
// comments, dollar-quoted bodies and "::" casts hold no parameters. Unset parameters are
// Null.
//
//   TSqlStatement st(connection, "SELECT id, name FROM person WHERE name = :name");
//   st.SetParam("name", Variant("O'Neil"));
//   st.Open();
//   while (st.Next()) use(st.Value(0), st.Value(1));
//
// Threads: a statement, like its connection, is used by one thread at a time. Its reads are
// const but not free of state: a column of texts keeps the last string it handed out to decode
// the next one into, and a column of dates the last day it read (SqlCursor), so two threads
// must not read one statement at the same time, not even through const access. Values handed
// out are plain strings and variants that any thread may keep.

#include "sqldb/SqlColumn.h"

#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class SqlCursor;
class SqlDriver;
class TSqlConnection;

class TSqlStatement {
public:
    TSqlStatement(TSqlConnection& connection, const QString& sql);
    ~TSqlStatement();
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    const QString& SQL() const noexcept { return m_sql; }

    int ParamCount() const noexcept { return int(m_names.size()); }
    // One name per parameter in order; "" for a "?".
    const QStringList& ParamNames() const noexcept { return m_names; }
    void SetParam(int index, const Variant& value);
    // ESqlError when the statement has no parameter of that name.
    void SetParam(const QString& name, const Variant& value);
    void SetParams(const std::vector<Variant>& values);
    const Variant& Param(int index) const;

    // Runs the statement, dropping any rows; returns the rows it changed.
    qint64 Execute();
    // Runs the statement and keeps its rows: Next moves to the first, then on.
    void Open();
    bool Next();
    bool Active() const noexcept { return m_active; }
    void Close();

    // After Open: the columns of the result and the values of the current row.
    const std::vector<TSqlColumn>& Columns();
    int ColumnCount() const;
    int ColumnIndex(const QString& name) const; // -1 when there is none (names ignore case)
    Variant Value(int column) const;
    Variant Value(const QString& name) const; // ESqlError when there is no such column
    // The values of the current row into `values`, one per column (as many as both have): what
    // Value gives for each, without finding the row again for every one.
    void RowValues(std::span<Variant> values) const;
    // The same, but a value the engine holds as text in a column of a text type comes as its
    // UTF-8 bytes in `texts` (not checked; valid until Next), its place in `values` left as it
    // was; every other column's entry in `texts` is set to one without data. For a reader that
    // passes texts on without a string of their own.
    void RowValuesOrTexts(std::span<Variant> values, std::span<std::string_view> texts) const;
    qint64 RowsAffected() const noexcept { return m_rowsAffected; }

private:
    friend class TSqlConnection;
    void Detach();     // the connection closed
    void DropCursor(); // the connection was lost: prepared again on the next one
    SqlCursor& Cursor(SqlDriver& driver);

    TSqlConnection* m_connection;
    QString m_sql;
    QStringList m_names;
    std::vector<Variant> m_params;
    std::unique_ptr<SqlCursor> m_cursor;
    bool m_active = false;
    qint64 m_rowsAffected = 0;
};
