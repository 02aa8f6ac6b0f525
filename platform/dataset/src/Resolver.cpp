/*
 * Applies a delta packet row by row and gathers the rows that failed into an error packet.
 * ApplyUpdates matches packet columns to dataset fields, starts a transaction if none is running,
 * and sends each changed row through ApplyRow to DoInsert, DoUpdate or DoDelete. TDataSetResolver
 * carries these out by editing the dataset itself, TSQLResolver by building statements with
 * parameters and running them through the provider support. MatchColumns must run first, since the
 * other steps read the columns it fills in. Errors of single rows are collected, while
 * m_mustRollback marks a failure that forbids committing any of them.
 */
#include "dataset/Resolver.h"

#include "dataset/DBErrors.h"
#include "dataset/DataSet.h"
#include "dataset/Provider.h"
#include "dataset/ProviderSupport.h"
#include "dataset/SqlChangeStatement.h"

QString RecordChangedMessage() {
    return QStringLiteral("Запись не найдена или изменена другим пользователем");
}

// ---- TCustomResolver -------------------------------------------------------------------------

TCustomResolver::~TCustomResolver() = default;

TDataSet& TCustomResolver::DataSet() const {
    TDataSet* ds = m_provider->DataSet();
    if (!ds)
        throw EDatabaseError(
            QStringLiteral("Поставщик '%1': не задан набор данных").arg(m_provider->ProviderName()));
    return *ds;
}

IProviderSupport* TCustomResolver::Support() const {
    return m_provider->ProviderSupport();
}

QString TCustomResolver::ColumnName(int column) const {
    return ColumnField(column).FieldName();
}

void TCustomResolver::MatchColumns(const TPacketMetadata& metadata) {
    TDataSet& ds = DataSet();
    if (!ds.Active()) ds.Open();
    // One slot for each packet column, so the same index serves m_columns, row.Values and
    // row.Changed. A slot whose field stays null marks a column to skip.
    m_columns.assign(metadata.Fields.size(), Column());
    for (std::size_t i = 0; i < metadata.Fields.size(); ++i) {
        // Columns the dataset does not store are left out of every statement.
        TField* field = ds.FindField(metadata.Fields[i].Name);
        if (!field || field->FieldKind() != TFieldKind::fkData || field->DataType() == TFieldType::ftDataSet)
            continue;
        // Whether a column belongs to the key is decided by the provider's IsKeyField alone: the
        // field's own pfInKey is cleared first, and its other flags are kept.
        TProviderFlags flags = field->ProviderFlags() & ~pfInKey;
        if (m_provider->IsKeyField(*field)) flags |= pfInKey;
        m_columns[i] = Column{field, flags};
    }
}

// The packet's Changed flags decide if they reach this column; otherwise the new value is compared
// with the original. With no original to compare, the column counts as unchanged, so an update
// leaves it out.
bool TCustomResolver::ColumnChanged(const TPacketRow& row, int column) {
    const auto c = std::size_t(column);
    if (c < row.Changed.size()) return row.Changed[c];
    if (row.Original.empty() || c >= row.Original.size() || c >= row.Values.size()) return false;
    return !row.Values[c].Identical(row.Original[c]);
}

// Chooses the columns that identify the stored row: non-blob key columns, plus pfInWhere columns
// as the update mode asks. Say ID is the key, Name and Price have pfInWhere, and only Price
// changed: upWhereAll gives ID, Name, Price; upWhereChanged gives ID, Price; another mode gives
// just ID. The more columns take part, the more changes by other users are noticed.
std::vector<int> TCustomResolver::WhereColumns(const TPacketRow& row) const {
    std::vector<int> columns;
    const TUpdateMode mode = m_provider->UpdateMode();
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!m_columns[std::size_t(c)].Field || ColumnField(c).IsBlob()) continue;
        const TProviderFlags flags = ColumnFlags(c);
        bool use = (flags & pfInKey) != 0;
        if (!use && (flags & pfInWhere)) {
            if (mode == TUpdateMode::upWhereAll)
                use = true;
            else if (mode == TUpdateMode::upWhereChanged)
                use = ColumnChanged(row, c);
        }
        if (use) columns.push_back(c);
    }
    // With no columns there would be no condition to tell one row from another, so the row fails
    // instead.
    if (columns.empty()) throw EDatabaseError(QStringLiteral("Не удалось найти запись: не задан ключ"));
    return columns;
}

void TCustomResolver::CheckRowsAffected(qint64 rows) {
    // No row matched: it is gone, or one of the compared columns holds another value now. This is
    // an ordinary row error that counts towards maxErrors.
    if (rows < 1) throw EDatabaseError(RecordChangedMessage());
    if (rows > 1 && !(m_provider->Options() & poAllowMultiRecordUpdates)) {
        // Set before the throw because ApplyUpdates catches the exception as a row error; the flag
        // is what makes it stop and refuse the commit, even when maxErrors sets no limit.
        m_mustRollback = true;
        throw EDatabaseError(
            QStringLiteral("Оператор изменил %1 записей вместо одной: все изменения отменены").arg(rows));
    }
}

void TCustomResolver::BeginUpdate() {
    IProviderSupport* support = Support();
    // A transaction that is already running belongs to the caller. It is neither started nor ended
    // here, and the decision to commit stays with the caller.
    m_ownTransaction = support && !support->PSInTransaction();
    if (m_ownTransaction) support->PSStartTransaction();
}

void TCustomResolver::EndUpdate(bool commit) {
    if (!m_ownTransaction) return;
    // Cleared before the transaction is ended, so a repeated call does nothing even if ending it
    // throws.
    m_ownTransaction = false;
    IProviderSupport* support = Support();
    if (!support) return;
    try {
        support->PSEndTransaction(commit);
    } catch (...) {
        // A commit that failed must leave nothing half done behind it.
        if (commit && support->PSInTransaction()) support->PSEndTransaction(false);
        throw;
    }
}

void TCustomResolver::UndoRow(IProviderSupport& support) {
    try {
        support.PSEndRow(false);
    } catch (const Exception&) {
        // The failed row's changes could not be undone alone: none of the rows may stay.
        m_mustRollback = true;
    }
}

// By default an error carries no current server values; TSQLResolver reads them from the table.
void TCustomResolver::InitializeConflict(const TPacketRow&, TRowError&) {}

void TCustomResolver::ApplyRow(const TPacketRow& row) {
    const TProviderOptions options = m_provider->Options();
    // The provider's bans are checked for each row, so a forbidden operation becomes that row's
    // error and the remaining rows are still tried within maxErrors.
    switch (row.Kind()) {
    case TUpdateKind::ukInsert:
        if (options & poDisableInserts) throw EDatabaseError(QStringLiteral("Добавление записей запрещено"));
        DoInsert(row);
        break;
    case TUpdateKind::ukModify:
        if (options & poDisableEdits) throw EDatabaseError(QStringLiteral("Изменение записей запрещено"));
        DoUpdate(row);
        break;
    case TUpdateKind::ukDelete:
        if (options & poDisableDeletes) throw EDatabaseError(QStringLiteral("Удаление записей запрещено"));
        DoDelete(row);
        break;
    }
}

// Returns Null if no row failed, else a packet with the failed rows and their errors. maxErrors is
// the number of failures tolerated, and a negative value means no limit. With maxErrors 2, two
// failures still let the good rows be committed and Applied is true; the third makes errorCount 3,
// which ends the loop and turns the commit into a rollback of the transaction started here. With
// maxErrors 0 the first failure does so.
Variant TCustomResolver::ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount) {
    errorCount = 0;
    m_mustRollback = false;
    // Comes before BeginUpdate, so an exception from opening the dataset or matching its fields
    // leaves no transaction open.
    MatchColumns(*delta.Metadata);
    TDataPacket errors;
    errors.Kind = TPacketKind::pkErrors;
    errors.Metadata = delta.Metadata;

    BeginUpdate();
    IProviderSupport* support = Support();
    for (const TPacketRow& row : delta.Data.Rows) {
        if (row.IsDropped() || !(row.State & (rsInserted | rsModified | rsDeleted))) continue;
        // Rows are bracketed only inside a transaction, whether it was started here or by the
        // caller. The bracket lets a failed row be undone without losing the rows before it.
        const bool marked = support && support->PSInTransaction();
        try {
            if (marked) support->PSStartRow();
            ApplyRow(row);
            if (marked) support->PSEndRow(true);
        } catch (const Exception& e) {
            // The undo comes before InitializeConflict, so the current values are read after the
            // failed row's own partial changes have been taken back.
            if (marked) UndoRow(*support);
            TRowError error;
            error.RowId = row.RowId;
            error.Message = e.Message();
            if (const auto* db = dynamic_cast<const EDBClient*>(&e)) error.ErrorCode = db->ErrorCode();
            // An inserted row has no earlier version on the server that could be in conflict.
            if (row.Kind() != TUpdateKind::ukInsert) {
                try {
                    InitializeConflict(row, error);
                } catch (const Exception&) {
                    // The server's values are a help to the client, not a condition of the report.
                    error.CurValues.clear();
                    error.CurAssigned.clear();
                }
            }
            // Rows and errors are added in step: the error at index i belongs to the row at index
            // i.
            errors.Data.Rows.push_back(row);
            errors.Errors.push_back(std::move(error));
            ++errorCount;
            if (m_mustRollback || (maxErrors >= 0 && errorCount > maxErrors)) break;
        } catch (...) {
            // An exception of a foreign type is not reported as a row error. It ends the whole
            // update, and the transaction has to be closed before it leaves.
            EndUpdate(false);
            throw;
        }
    }
    // m_mustRollback outweighs the limit: one such failure prevents the commit even with a
    // negative maxErrors.
    const bool commit = !m_mustRollback && (maxErrors < 0 || errorCount <= maxErrors);
    EndUpdate(commit);
    if (errors.Errors.empty()) return Variant::Null();
    errors.Applied = commit;
    return errors.ToVariant();
}

// ---- TDataSetResolver ------------------------------------------------------------------------

void TDataSetResolver::PutValues(const TPacketRow& row, bool changedOnly) {
    // A row may carry fewer values than there are columns; the columns beyond them are left as
    // they are.
    for (int c = 0; c < ColumnCount() && std::size_t(c) < row.Values.size(); ++c) {
        if (!HasColumnField(c)) continue;
        if (!(ColumnFlags(c) & pfInUpdate)) continue;
        if (changedOnly && !ColumnChanged(row, c)) continue;
        ColumnField(c).SetValue(row.Values[std::size_t(c)]);
    }
}

void TDataSetResolver::LocateRow(const TPacketRow& row) {
    TDataSet& ds = DataSet();
    QStringList names;
    std::vector<Variant> values;
    for (int c : WhereColumns(row)) {
        names << ColumnName(c);
        // The old values are used for the search, because the dataset still holds the row as it
        // was before the client's change, perhaps under another key.
        values.push_back(row.OldValues()[std::size_t(c)]);
    }
    // Locate gets a bare value for a single field and an array for several: "ID" goes with 5,
    // "ID;Line" with the array of 5 and 2.
    const Variant keys = values.size() == 1 ? values.front() : Variant::ArrayOf(values);
    if (!ds.Locate(names.join(u';'), keys)) throw EDatabaseError(RecordChangedMessage());
}

void TDataSetResolver::DoInsert(const TPacketRow& row) {
    TDataSet& ds = DataSet();
    ds.Append();
    try {
        PutValues(row, false);
        ds.Post();
    } catch (...) {
        // The dataset has to leave the insert state before the error goes on, or the next row of
        // the delta would meet a half-filled record.
        ds.Cancel();
        throw;
    }
}

void TDataSetResolver::DoUpdate(const TPacketRow& row) {
    TDataSet& ds = DataSet();
    LocateRow(row);
    ds.Edit();
    try {
        // Only changed columns are written, so the others keep what the dataset holds now,
        // including changes made since the client read the row.
        PutValues(row, true);
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
}

void TDataSetResolver::DoDelete(const TPacketRow& row) {
    LocateRow(row);
    DataSet().Delete();
}

// ---- TSQLResolver ----------------------------------------------------------------------------

QString TSQLResolver::QuoteName(const QString& name) const {
    IProviderSupport* support = Support();
    return SqlQuotedName(name, {support ? support->PSGetQuoteChar() : QString(),
                                (Provider()->Options() & poUseQuoteChar) != 0, false});
}

QString TSQLResolver::TableName() const {
    IProviderSupport* support = Support();
    const QString table = support ? support->PSGetTableName() : QString();
    // Missing provider support also ends here, since it leaves the name empty. That is why support
    // can be used below without another test.
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Не удалось определить таблицу для изменения данных"));
    return SqlQuotedName(table,
                         {support->PSGetQuoteChar(), (Provider()->Options() & poUseQuoteChar) != 0, true});
}

TSqlColumnValue TSQLResolver::ColumnValue(int column, const Variant& value, bool old) const {
    const QString name = ColumnName(column);
    // The prefix keeps the two values of one column apart. When Price goes from 10 to 12 and also
    // takes part in the condition, the statement has the parameter Price with 12 and OLD_Price
    // with 10.
    return {QuoteName(name), old ? QStringLiteral("OLD_") + name : name, ColumnField(column).DataType(),
            value};
}

void TSQLResolver::GenInsertSQL(const TPacketRow& row, QStringList& sql, TParams& params) {
    std::vector<TSqlColumnValue> values;
    for (int c = 0; c < ColumnCount() && std::size_t(c) < row.Values.size(); ++c) {
        if (!HasColumnField(c)) continue;
        const Variant& value = row.Values[std::size_t(c)];
        // Empty values are left out so that the table's own defaults can apply, and an
        // auto-increment column is left to the database to fill.
        if (!(ColumnFlags(c) & pfInUpdate) || ColumnField(c).DataType() == TFieldType::ftAutoInc ||
            value.IsEmptyOrNull())
            continue;
        values.push_back(ColumnValue(c, value, false));
    }
    TSqlChangeStatement(sql, params).Insert(TableName(), values);
}

void TSQLResolver::GenUpdateSQL(const TPacketRow& row, QStringList& sql, TParams& params) {
    std::vector<TSqlColumnValue> values;
    for (int c = 0; c < ColumnCount() && std::size_t(c) < row.Values.size(); ++c) {
        if (!HasColumnField(c)) continue;
        // Unlike in an insert, a changed value is written even when it is null; otherwise clearing
        // a field would never reach the table.
        if (!(ColumnFlags(c) & pfInUpdate) || ColumnField(c).DataType() == TFieldType::ftAutoInc ||
            !ColumnChanged(row, c))
            continue;
        values.push_back(ColumnValue(c, row.Values[std::size_t(c)], false));
    }
    // Nothing to write: sql stays empty, and DoUpdate takes that as success without running a
    // statement or checking the row.
    if (values.empty()) return;
    TSqlChangeStatement(sql, params).Update(TableName(), values);
    sql << GenWhereSQL(row, params);
}

void TSQLResolver::GenDeleteSQL(const TPacketRow& row, QStringList& sql, TParams& params) {
    TSqlChangeStatement(sql, params).Delete(TableName());
    sql << GenWhereSQL(row, params);
}

QString TSQLResolver::GenWhereSQL(const TPacketRow& row, TParams& params) {
    std::vector<TSqlColumnValue> conditions;
    const TPacketValues& old = row.OldValues();
    for (int c : WhereColumns(row))
        conditions.push_back(ColumnValue(c, old[std::size_t(c)], true));
    return TSqlChangeStatement::WhereLine(conditions, params);
}

// Builds a query for one row by its key columns. The other columns are not compared, since their
// values may be just what has changed on the server. sql stays empty if there is no key column or
// a key value is unknown, and callers must test for that before executing.
void TSQLResolver::GenSelectSQL(const TPacketRow& row, bool useOld, QStringList& sql, TParams& params) {
    QStringList columns;
    std::vector<TSqlColumnValue> conditions;
    const TPacketValues& values = useOld ? row.OldValues() : row.Values;
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!HasColumnField(c)) continue;
        columns << QuoteName(ColumnName(c));
        if (!IsKeyColumn(c)) continue;
        const Variant& value = std::size_t(c) < values.size() ? values[std::size_t(c)] : Variant();
        if (value.IsEmptyOrNull()) return; // a key still unknown: nothing to read back by
        conditions.push_back(ColumnValue(c, value, useOld));
    }
    if (conditions.empty()) return;
    // Created only once all key values are known, so an early return above leaves sql and params
    // untouched.
    TSqlChangeStatement statement(sql, params);
    statement.Select(columns, TableName());
    statement.Where(conditions);
}

void TSQLResolver::DoExecSQL(QStringList& sql, TParams& params) {
    IProviderSupport* support = Support();
    if (!support || !support->PSIsSQLSupported())
        throw EDatabaseError(QStringLiteral("Набор данных поставщика не выполняет операторы SQL"));
    // Changes go through this count check, so a statement that runs without error but hits no row
    // still fails.
    CheckRowsAffected(support->PSExecuteStatement(sql.join(u'\n'), params));
}

void TSQLResolver::DoGetValues(QStringList&, TParams&, TDataSet&) {}

void TSQLResolver::RefreshRow(const TPacketRow& row) {
    QStringList sql;
    TParams params;
    // The new values supply the key, as the statement just executed may have changed it. If the
    // key is not known on this side, for example because the database generates it, the refresh is
    // skipped.
    GenSelectSQL(row, false, sql, params);
    if (sql.isEmpty()) return;
    std::unique_ptr<TDataSet> result;
    // Support cannot be null here: GenSelectSQL fills sql only after TableName has found a table
    // name through it.
    Support()->PSExecuteStatement(sql.join(u'\n'), params, &result);
    if (result) DoGetValues(sql, params, *result);
}

void TSQLResolver::DoInsert(const TPacketRow& row) {
    QStringList sql;
    TParams params;
    GenInsertSQL(row, sql, params);
    DoExecSQL(sql, params);
    if (Provider()->Options() & poAutoRefresh) RefreshRow(row);
}

void TSQLResolver::DoUpdate(const TPacketRow& row) {
    QStringList sql;
    TParams params;
    GenUpdateSQL(row, sql, params);
    if (sql.isEmpty()) return;
    DoExecSQL(sql, params);
    if (Provider()->Options() & poAutoRefresh) RefreshRow(row);
}

void TSQLResolver::DoDelete(const TPacketRow& row) {
    QStringList sql;
    TParams params;
    GenDeleteSQL(row, sql, params);
    DoExecSQL(sql, params);
}

void TSQLResolver::InitializeConflict(const TPacketRow& row, TRowError& error) {
    QStringList sql;
    TParams params;
    // The old values supply the key, because the failed change did not give the stored row a new
    // one.
    GenSelectSQL(row, true, sql, params);
    if (sql.isEmpty()) return;
    std::unique_ptr<TDataSet> result;
    Support()->PSExecuteStatement(sql.join(u'\n'), params, &result);
    // An empty result means that no row is stored under the old key any more; the error is then
    // reported without current values.
    if (!result || result->IsEmpty()) return;
    error.CurValues.assign(std::size_t(ColumnCount()), Variant());
    // CurAssigned tells a column that was read and is null from one that was not read at all; both
    // would otherwise look alike to the client.
    error.CurAssigned.assign(std::size_t(ColumnCount()), false);
    for (int c = 0; c < ColumnCount(); ++c) {
        if (!HasColumnField(c)) continue;
        if (TField* f = result->FindField(ColumnName(c))) {
            error.CurValues[std::size_t(c)] = f->IsNull() ? Variant::Null() : f->Value();
            error.CurAssigned[std::size_t(c)] = true;
        }
    }
}
