#pragma once
// The ADO dataset: a dataset over the rows of a command run on a TSqlConnection, held in a
// client-side recordset (ADORecordset.h) with batch-optimistic changes.
//
// Opening runs CommandText with the bound Parameters (a table name for cmdTable and
// cmdTableDirect, checked against the database's tables and quoted) and describes the fields by
// the result's columns: their field types (numeric columns are ftFloat unless EnableBCD),
// declared widths, required (not nullable and not generated), read-only (expressions and
// generated columns) and key (pfInKey). Values are never pasted into the text.
//
// Changes stay in the recordset until UpdateBatch sends them: one statement per changed row
// (delete, update of the changed columns, insert; dataset/SqlChangeStatement.h) against the base
// table of the columns, with bound values, the row found by its key columns (or by every
// searchable column as it was read when the result has no key), all in one transaction; a row
// that is no longer found fails the batch. CancelBatch drops them. With ltOptimistic or ltPessimistic each
// post and delete is sent at once; ltReadOnly refuses changes. Without a connection UpdateBatch accepts the
// changes locally.
//
// Clone shows the recordset of another dataset: both see every change of the other. A detail
// dataset follows its DataSource: with parameters, those named like the master's MasterFields
// take their values and the command runs again; without, its rows are those whose first
// IndexFieldNames fields (or the fields named in MasterFields) equal the master's.
//
// A provider that sends every record may have them read straight from the statement into its
// packet (dataset/DirectRecords.h) when nothing of this dataset would see them: no events, filter,
// data sources, calculated fields, order, master, or recordset set from outside.
//
// The connection, the data source and a clone's source are not owned and must outlive the
// dataset (or be cleared from it first).

#include "sqldb/ADORecordset.h"
#include "sqldb/SqlConnection.h"

#include <dataset/DirectRecords.h>
#include <dataset/IndexDefs.h>
#include <dataset/Params.h>
#include <dataset/ProviderSupport.h>
#include <dataset/RowDataSet.h>

#include <QString>
#include <QStringList>
#include <memory>

class TSqlStatement;
struct TSqlColumnValue;

enum class TCommandType : std::uint8_t {
    cmdUnknown,
    cmdText,
    cmdTable,
    cmdStoredProc,
    cmdFile,
    cmdTableDirect
};
enum class TADOLockType : std::uint8_t {
    ltUnspecified,
    ltReadOnly,
    ltPessimistic,
    ltOptimistic,
    ltBatchOptimistic
};
enum class TMarshalOption : std::uint8_t { moMarshalAll, moMarshalModifiedOnly };

// Enumeration names ("cmdText") and back, ignoring case; false for a name of no member.
QString CommandTypeName(TCommandType type);
bool CommandTypeFromName(const QString& name, TCommandType& type);

class TCustomADODataSet : public TRowDataSet, public IProviderSupport, public IDirectRecordSource {
public:
    TCustomADODataSet();
    ~TCustomADODataSet() override;
    QString ClassName() const override { return QStringLiteral("TCustomADODataSet"); }

    TSqlConnection* Connection() const noexcept { return m_connection; }
    void SetConnection(TSqlConnection* connection) { m_connection = connection; }

    // The command. With ParamCheck a new text makes Parameters anew from its ":name" and "?"
    // placeholders, keeping the values of parameters that stay.
    const QString& CommandText() const noexcept { return m_commandText; }
    void SetCommandText(const QString& text);
    TCommandType CommandType() const noexcept { return m_commandType; }
    void SetCommandType(TCommandType type) { m_commandType = type; }
    int CommandTimeout() const noexcept { return m_commandTimeout; }
    void SetCommandTimeout(int seconds) { m_commandTimeout = seconds; }
    // Bound by name for ":name" placeholders, in order for "?" ones (the k-th "?" takes the k-th
    // parameter); a placeholder without a parameter raises.
    TParams& Parameters() noexcept { return m_parameters; }
    const TParams& Parameters() const noexcept { return m_parameters; }
    bool ParamCheck() const noexcept { return m_paramCheck; }
    void SetParamCheck(bool value) { m_paramCheck = value; }
    bool Prepared() const noexcept { return m_prepared; }
    void SetPrepared(bool value) { m_prepared = value; }
    // Changed only while closed.
    TADOLockType LockType() const noexcept { return m_lockType; }
    void SetLockType(TADOLockType type);
    TMarshalOption MarshalOptions() const noexcept { return m_marshalOptions; }
    void SetMarshalOptions(TMarshalOption value) { m_marshalOptions = value; }
    bool EnableBCD() const noexcept { return m_enableBCD; }
    void SetEnableBCD(bool value) { m_enableBCD = value; }
    // At most this many rows are read (0: all).
    int MaxRecords() const noexcept { return m_maxRecords; }
    void SetMaxRecords(int value) { m_maxRecords = value; }
    bool StoreDefs() const noexcept { return m_storeDefs; }
    void SetStoreDefs(bool value) { m_storeDefs = value; }

    // Order: IndexFieldNames ("A;B", ascending); IndexName names an index of the base table.
    void SetIndexFieldNames(const QString& names);
    // Order as a recordset sort: "A ASC,B DESC" (no direction: ascending; empty: none). It goes
    // before IndexFieldNames. A text of another shape, or a name no field has, raises
    // EDatabaseError and leaves the order as it was.
    const QString& Sort() const noexcept { return m_sort; }
    void SetSort(const QString& sort);
    const QString& IndexName() const noexcept { return m_indexName; }
    void SetIndexName(const QString& name) { m_indexName = name; }
    TIndexDefs& IndexDefs() noexcept { return m_indexDefs; }
    // Reads the base table's indexes into IndexDefs and lists their names.
    void GetIndexNames(QStringList& list);

    // Master-detail.
    TDataSource* DataSource() const { return MasterDataSource(); }
    void SetDataSource(TDataSource* source) { SetMasterDataSource(source); }

    // The recordset shown; null while closed. Setting one closes the dataset and opens it on
    // that recordset. A dataset without command text shows the same recordset when it is opened
    // again.
    std::shared_ptr<TADORecordset> Recordset() const noexcept { return m_recordset; }
    void SetRecordset(std::shared_ptr<TADORecordset> recordset);
    // Shows the recordset of `source` (which must be open), without its filter or order, with
    // this lock type (ltUnspecified: the source's); ltReadOnly makes this view refuse changes.
    void Clone(TCustomADODataSet& source, TADOLockType lockType = TADOLockType::ltUnspecified);
    // Moves forward from the current record to the first one that meets `criterion` (the
    // filter language; texts compared ignoring case, "=" never a partial match); false, at the
    // end, when none does.
    bool Find(const QString& criterion);

    // Pending changes.
    TUpdateStatus RecordStatus() const;
    int PendingCount() const { return m_recordset ? m_recordset->PendingCount() : 0; }
    void UpdateBatch();
    void CancelBatch();
    // Runs the command again; pending changes must be sent or dropped first.
    void Requery();
    // Runs the command without opening the dataset; answers the rows it changed.
    qint64 ExecSQL();

    // IProviderSupport
    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    bool PSInTransaction() override;
    // A savepoint around one row of an apply.
    void PSStartRow() override;
    void PSEndRow(bool keep) override;
    bool PSIsSQLBased() override;
    bool PSIsSQLSupported() override;
    QString PSGetQuoteChar() override;
    QString PSGetTableName() override;
    QString PSGetKeyFields() override;
    TParams* PSGetParams() override;
    void PSSetParams(const TParams& params) override;
    QString PSGetCommandText() override;
    void PSSetCommandText(const QString& text) override;
    void PSExecute() override;
    void PSReset() override;
    qint64 PSExecuteStatement(const QString& sql, const TParams& params,
                              std::unique_ptr<TDataSet>* resultSet = nullptr) override;

    // IDirectRecordSource
    bool OpenForDirectRead() override;
    void ReadDirect(const std::vector<TField*>& fields, const TRecordSink& sink) override;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    TRecordRef InternalPost() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    bool GetCanModify() const override;
    void MasterChanged() override;
    // The sort when there is one, else IndexFieldNames.
    TIndexDef OrderIndex() const override;

    // Drops what a descendant keeps for searching the recordset; called at close and requery.
    virtual void DestroyLookupCursor() {}
    // Whether the records may be read straight from the statement (OpenForDirectRead); a
    // descendant that sees the records in hooks of its own says no.
    virtual bool CanReadDirect() const;
    // The recordset that the next Open shows instead of running the command.
    void SetPendingRecordset(std::shared_ptr<TADORecordset> recordset) {
        m_pendingRecordset = std::move(recordset);
    }

private:
    // Runs the command into a new recordset; with `deferRows` the rows are left in the
    // statement kept for ReadDirect.
    std::shared_ptr<TADORecordset> RunCommand(bool deferRows = false);
    QString CommandSQL();
    void BindParameters(TSqlStatement& statement, const TParams& params) const;
    TSqlConnection& RequireConnection() const;
    void Attach(std::shared_ptr<TADORecordset> recordset);
    void Detach();
    // Whether each post and delete goes to the database at once.
    bool SendsAtOnce() const;
    // Sends the changes of these rows in one transaction and accepts them.
    void ApplyRows(const std::vector<TStoredRow*>& rows);
    QString BaseTable() const;
    // The columns of the base table, as the change statements name them.
    struct BaseColumns;
    BaseColumns ColumnsOf(const QString& table) const;
    // One row's statement: its text and bound values built together, then run.
    void ApplyRow(TStoredRow& row, const BaseColumns& base);
    void DeleteRow(const TStoredRow& row, const BaseColumns& base);
    void UpdateRow(const TStoredRow& row, const BaseColumns& base);
    void InsertRow(TStoredRow& row, const BaseColumns& base);
    std::vector<TSqlColumnValue> RowCondition(const TStoredRow& row, const BaseColumns& base) const;
    qint64 RunChange(const QStringList& sql, const TParams& params);
    void RequireOneRow(qint64 affected) const;

    TSqlConnection* m_connection = nullptr;
    QString m_commandText;
    TCommandType m_commandType = TCommandType::cmdText;
    int m_commandTimeout = TSqlConnection::DefaultCommandTimeout;
    TParams m_parameters;
    bool m_paramCheck = true;
    bool m_prepared = false;
    TADOLockType m_lockType = TADOLockType::ltOptimistic;
    TMarshalOption m_marshalOptions = TMarshalOption::moMarshalAll;
    bool m_enableBCD = true;
    int m_maxRecords = 0;
    bool m_storeDefs = false;
    QString m_indexName;
    QString m_sort;
    TIndexDef m_sortIndex; // the sort as fields and descending fields
    TIndexDefs m_indexDefs;
    std::shared_ptr<TADORecordset> m_recordset;
    std::shared_ptr<TADORecordset> m_pendingRecordset;
    bool m_openDirect = false;                   // the open under way leaves the rows unread
    std::unique_ptr<TSqlStatement> m_directRows; // the statement whose rows ReadDirect reads
};

class TADODataSet : public TCustomADODataSet {
public:
    QString ClassName() const override { return QStringLiteral("TADODataSet"); }
};

// A dataset whose command is the text of the SQL lines.
class TADOQuery : public TCustomADODataSet {
public:
    QString ClassName() const override { return QStringLiteral("TADOQuery"); }
    QStringList SQL() const { return CommandText().split(QLatin1Char('\n')); }
    void SetSQL(const QStringList& lines) { SetCommandText(lines.join(QLatin1Char('\n'))); }
};
