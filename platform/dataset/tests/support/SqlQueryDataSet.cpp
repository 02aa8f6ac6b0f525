/*
 * Runs an SQL statement on open, copies the whole result into memory and serves records from that
 * copy, so no statement stays open while the dataset is read. Field definitions are rebuilt from
 * the result's columns at each open. The provider calls use the same connection, and so the same
 * transaction, and note what they run in m_ran.
 */
#include "support/SqlQueryDataSet.h"

#include "dataset/DBErrors.h"

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

TSqlQueryDataSet::TSqlQueryDataSet(TSqlConnection& connection, const QString& commandText,
                                   const QString& tableName, const QString& keyFields)
    : m_connection(connection), m_commandText(commandText), m_tableName(tableName), m_keyFields(keyFields) {}

// Closed here rather than left to the base class: in the base destructor a virtual call no longer
// reaches this class's InternalClose, and m_rows is already gone.
TSqlQueryDataSet::~TSqlQueryDataSet() {
    BeginDestroy();
    CloseQuietly();
}

void TSqlQueryDataSet::Bind(TSqlStatement& statement, const TParams& params) {
    int next = 0;
    const QStringList& names = statement.ParamNames();
    for (int i = 0; i < names.size(); ++i) {
        // Unnamed placeholders take parameters in order, named ones by name, and only the unnamed
        // advance `next`. Placeholders "", "ID", "" take item 0, the parameter ID and item 1.
        const TParam* p = names[i].isEmpty() ? params.Items(next++) : params.ParamByName(names[i]);
        statement.SetParam(i, p->Value());
    }
}

void TSqlQueryDataSet::InternalOpen() {
    TSqlStatement st(m_connection, m_commandText);
    Bind(st, m_params);
    st.Open();
    FieldDefs().Clear();
    for (const TSqlColumn& c : st.Columns()) {
        TFieldType type = c.DataType == TFieldType::ftUnknown ? TFieldType::ftVariant : c.DataType;
        int size = c.Size;
        // A string column that reports no length gets 255; a GUID keeps the size it came with.
        if (IsStringFieldType(type) && type != TFieldType::ftGuid && size <= 0) size = 255;
        TFieldDef& d = FieldDefs().Add(c.Name, type, IsStringFieldType(type) ? size : -1);
        d.Precision = c.Precision;
        if (c.Key) d.ProviderFlags |= pfInKey;
    }
    m_rows.clear();
    while (st.Next()) {
        std::vector<Variant> row;
        for (int i = 0; i < st.ColumnCount(); ++i)
            row.push_back(st.Value(i));
        m_rows.push_back(std::move(row));
    }
}

void TSqlQueryDataSet::InternalClose() {
    m_rows.clear();
}

TRecordList TSqlQueryDataSet::InternalRecords() {
    TRecordList refs;
    // References count from 1, so row 0 is reference 1; InternalGetValue takes the 1 off again.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        refs.push_back(TRecordRef(i + 1));
    return refs;
}

Variant TSqlQueryDataSet::InternalGetValue(TRecordRef record, int column) {
    return m_rows.at(std::size_t(record - 1)).at(std::size_t(column));
}

TRecordRef TSqlQueryDataSet::InternalPost() {
    throw EDatabaseError(QStringLiteral("Набор данных только для чтения"));
}

void TSqlQueryDataSet::InternalDelete() {
    throw EDatabaseError(QStringLiteral("Набор данных только для чтения"));
}

void TSqlQueryDataSet::PSStartTransaction() {
    m_connection.BeginTrans();
}

void TSqlQueryDataSet::PSEndTransaction(bool commit) {
    if (commit)
        m_connection.CommitTrans();
    else
        m_connection.RollbackTrans();
}

bool TSqlQueryDataSet::PSInTransaction() {
    return m_connection.InTransaction();
}

void TSqlQueryDataSet::PSSetCommandText(const QString& text) {
    // The rows held belong to the old text, so the dataset closes first and must be opened again
    // to show the new one.
    Close();
    m_commandText = text;
}

void TSqlQueryDataSet::PSExecute() {
    TSqlStatement st(m_connection, m_commandText);
    Bind(st, m_params);
    st.Execute();
    // Noted only after Execute returns, so a statement that throws is not listed, and without the
    // bound values.
    m_ran.push_back({m_commandText, {}});
}

void TSqlQueryDataSet::PSReset() {
    // Only rewinds; the query is not run again.
    if (Active()) First();
}

qint64 TSqlQueryDataSet::PSExecuteStatement(const QString& sql, const TParams& params,
                                            std::unique_ptr<TDataSet>* resultSet) {
    Ran ran{sql, {}};
    for (int i = 0; i < params.Count(); ++i)
        ran.Values.push_back(params.Items(i)->Value());
    // Noted before running, unlike PSExecute, so a statement that fails is still listed with its
    // values.
    m_ran.push_back(std::move(ran));
    if (resultSet) {
        // The caller owns the opened dataset. It is handed over only after Open succeeds, so an
        // error leaves *resultSet as it was; the answer is then 0, not a row count.
        auto result = std::make_unique<TSqlQueryDataSet>(m_connection, sql);
        result->Params().Assign(params);
        result->Open();
        *resultSet = std::move(result);
        return 0;
    }
    TSqlStatement st(m_connection, sql);
    Bind(st, params);
    return st.Execute();
}
