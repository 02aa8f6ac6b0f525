#pragma once
// Resolvers: how a provider applies a client's delta.
//
// `TCustomResolver` walks the changed rows of a delta inside one transaction of the dataset's
// connection. Each column of the delta is matched by name with a field of the provider's dataset;
// from then on only the server's field (its name, type and provider flags) is used. A row that
// fails becomes an entry of the error packet (message, error code and, where they can be read,
// the values now on the server); after more than maxErrors failures (-1: no limit) the walk stops
// and the transaction is rolled back, otherwise it is committed. A statement that changed more
// than one row without poAllowMultiRecordUpdates rolls everything back.
//
// `TSQLResolver` writes one statement per row through PSExecuteStatement with bound parameters,
// as the list of lines that SqlChangeStatement.h describes, so that a descendant can recognise
// and extend a statement by its lines. Parameters are named after the columns: new values by the column name,
// the values the row had when read by "OLD_" + the column name. The condition follows the provider's
// UpdateMode: key columns only, every column flagged pfInWhere, or the key and the changed pfInWhere columns
// (blob and memo columns never); a Null old value is written "<column> is null". A row without any condition
// column is refused rather than written without WHERE. A statement that touched no row is
// reported as changed by another user. With poAutoRefresh an inserted or updated row is read back
// by its key (select ... where <key>) and handed to DoGetValues.
//
// `TDataSetResolver` applies the rows through the dataset itself: Append and Post, or Locate by
// the condition columns, then Edit and Post, or Delete.

#include "dataset/DataPacket.h"
#include "dataset/Params.h"
#include "dataset/SqlQuoting.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class IProviderSupport;
class TDataSet;
class TDataSetProvider;
class TField;
struct TSqlColumnValue;

class TCustomResolver {
public:
    explicit TCustomResolver(TDataSetProvider& provider) : m_provider(&provider) {}
    virtual ~TCustomResolver();
    TCustomResolver(const TCustomResolver&) = delete;
    TCustomResolver& operator=(const TCustomResolver&) = delete;

    TDataSetProvider* Provider() const noexcept { return m_provider; }
    // Applies the changed rows of `delta`; answers the error packet as a variant, Null when every
    // row was applied and committed.
    Variant ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount);

protected:
    virtual void BeginUpdate();
    virtual void EndUpdate(bool commit);
    virtual void DoInsert(const TPacketRow& row) = 0;
    virtual void DoUpdate(const TPacketRow& row) = 0;
    virtual void DoDelete(const TPacketRow& row) = 0;
    // Fills the values now on the server of a row that failed; nothing here.
    virtual void InitializeConflict(const TPacketRow& row, TRowError& error);

    // The delta's columns as the dataset knows them; a column the dataset does not store has no
    // field and takes part in no statement.
    int ColumnCount() const noexcept { return int(m_columns.size()); }
    bool HasColumnField(int column) const noexcept { return m_columns[std::size_t(column)].Field != nullptr; }
    TField& ColumnField(int column) const { return *m_columns[std::size_t(column)].Field; }
    QString ColumnName(int column) const;
    TProviderFlags ColumnFlags(int column) const noexcept { return m_columns[std::size_t(column)].Flags; }
    bool IsKeyColumn(int column) const noexcept { return (ColumnFlags(column) & pfInKey) != 0; }
    // The columns that find the row a modify or delete means (UpdateMode; see above).
    std::vector<int> WhereColumns(const TPacketRow& row) const;
    // Whether an update changed the column.
    static bool ColumnChanged(const TPacketRow& row, int column);
    // A statement changed `rows` rows where one was meant: raises for none; for more than one
    // (without poAllowMultiRecordUpdates) marks the whole apply for rollback and raises.
    void CheckRowsAffected(qint64 rows);

    TDataSet& DataSet() const;
    IProviderSupport* Support() const;

private:
    struct Column {
        TField* Field = nullptr;
        TProviderFlags Flags = 0;
    };
    void MatchColumns(const TPacketMetadata& metadata);
    void ApplyRow(const TPacketRow& row);
    // Undoes the statements of a failed row alone; when that fails the whole apply is rolled back.
    void UndoRow(IProviderSupport& support);

    TDataSetProvider* m_provider;
    std::vector<Column> m_columns;
    bool m_mustRollback = false;
    bool m_ownTransaction = false; // BeginUpdate started the transaction that EndUpdate ends
};

class TDataSetResolver : public TCustomResolver {
public:
    using TCustomResolver::TCustomResolver;

protected:
    void DoInsert(const TPacketRow& row) override;
    void DoUpdate(const TPacketRow& row) override;
    void DoDelete(const TPacketRow& row) override;
    // Moves the dataset to the record a modify or delete means; raises when there is none.
    virtual void LocateRow(const TPacketRow& row);

private:
    void PutValues(const TPacketRow& row, bool changedOnly);
};

class TSQLResolver : public TCustomResolver {
public:
    using TCustomResolver::TCustomResolver;

protected:
    void DoInsert(const TPacketRow& row) override;
    void DoUpdate(const TPacketRow& row) override;
    void DoDelete(const TPacketRow& row) override;
    void InitializeConflict(const TPacketRow& row, TRowError& error) override;

    // The statements, as lines and bound parameters. GenUpdateSQL leaves `sql` empty when the
    // row changed no column the provider may update.
    virtual void GenInsertSQL(const TPacketRow& row, QStringList& sql, TParams& params);
    virtual void GenUpdateSQL(const TPacketRow& row, QStringList& sql, TParams& params);
    virtual void GenDeleteSQL(const TPacketRow& row, QStringList& sql, TParams& params);
    // "where <condition>" over the old values; raises when there is no condition column.
    virtual QString GenWhereSQL(const TPacketRow& row, TParams& params);
    // Reads the row back by its key: `useOld` takes the old key values, else the new ones.
    virtual void GenSelectSQL(const TPacketRow& row, bool useOld, QStringList& sql, TParams& params);
    // Runs one generated statement and checks the rows it changed.
    virtual void DoExecSQL(QStringList& sql, TParams& params);
    // After a row was read back: `dataSet` holds the server's values; nothing here.
    virtual void DoGetValues(QStringList& sql, TParams& params, TDataSet& dataSet);

    // An identifier as it goes into SQL (SqlQuotedName): as written when it is plain and
    // poUseQuoteChar is off, else quoted with the dialect's quote character.
    QString QuoteName(const QString& name) const;
    QString TableName() const;

private:
    void RefreshRow(const TPacketRow& row);
    // A column of a statement with its value: an old one binds as "OLD_" + the column name.
    TSqlColumnValue ColumnValue(int column, const Variant& value, bool old) const;
};

// The message of a row that a statement did not touch or a search did not find: "Запись не
// найдена или изменена другим пользователем".
QString RecordChangedMessage();
