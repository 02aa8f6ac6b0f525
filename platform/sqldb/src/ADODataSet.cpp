#include "sqldb/ADODataSet.h"

#include "ParamParser.h"
#include "sqldb/SqlError.h"
#include "sqldb/SqlErrorText.h"
#include "sqldb/SqlStatement.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSource.h>
#include <dataset/FilterExpression.h>
#include <dataset/SqlChangeStatement.h>
#include <dataset/SqlQuoting.h>

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace {

const QString RowSavepoint = QStringLiteral("vorna_row");

const std::array<const char*, 6> kCommandTypeNames = {"cmdUnknown",    "cmdText", "cmdTable",
                                                      "cmdStoredProc", "cmdFile", "cmdTableDirect"};

QString QuoteName(const QString& name) {
    return SqlQuotedName(name, {.Always = true});
}

// The field type a column is shown as.
TFieldType ShownType(TFieldType type, bool enableBCD) {
    if (type == TFieldType::ftUnknown) return TFieldType::ftVariant;
    if (!enableBCD && (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd)) return TFieldType::ftFloat;
    return type;
}

std::vector<TADOFieldDesc> Describe(const std::vector<TSqlColumn>& columns, bool enableBCD) {
    std::vector<TADOFieldDesc> result;
    for (const TSqlColumn& c : columns) {
        TADOFieldDesc d;
        // Two columns of one name (a join) are told apart as the platform does: "ID", "ID_1".
        d.Name = c.Name;
        for (int n = 1; std::any_of(
                 result.begin(), result.end(),
                 [&](const TADOFieldDesc& x) { return x.Name.compare(d.Name, Qt::CaseInsensitive) == 0; });
             ++n)
            d.Name = c.Name + QLatin1Char('_') + QString::number(n);
        d.DataType = ShownType(c.DataType, enableBCD);
        d.DefinedSize = IsBlobFieldType(d.DataType) ? ADOLongFieldSize : c.Size;
        d.Precision = c.Precision;
        d.NumericScale = c.Scale;
        const auto attribute = [](bool has, std::uint32_t attributes) { return has ? attributes : 0u; };
        d.Attributes = attribute(c.Nullable, adFldIsNullable | adFldMayBeNull) |
                       attribute(c.Key, adFldKeyColumn) | attribute(!c.ReadOnly, adFldUpdatable) |
                       attribute(IsBlobFieldType(d.DataType), adFldLong);
        d.BaseTable = c.BaseTable;
        d.BaseColumn = c.BaseColumn;
        result.push_back(std::move(d));
    }
    return result;
}

// The size a field definition takes from a recordset field.
int DefSize(const TADOFieldDesc& d) {
    if (IsBlobFieldType(d.DataType)) return 0;
    if (d.DataType == TFieldType::ftBCD || d.DataType == TFieldType::ftFMTBcd) return d.NumericScale;
    // A decimal column shown as a float: its scale, so that the field knows how many digits the
    // column holds before the point.
    if (d.DataType == TFieldType::ftFloat && d.Precision > 0) return d.NumericScale;
    if (d.DataType == TFieldType::ftGuid) return 38;
    if (IsStringFieldType(d.DataType) || d.DataType == TFieldType::ftBytes ||
        d.DataType == TFieldType::ftVarBytes)
        return d.DefinedSize;
    return 0;
}

// A row's state and values, kept aside to put the row back when sending its change fails.
class RowSnapshot {
public:
    RowSnapshot(const TRowStore& store, const TStoredRow& row)
        : m_state(row.state), m_values(store.Values(row).ToVector()), m_original(row.Original()) {}
    void Restore(TRowStore& store, TStoredRow& row) const {
        row.state = m_state;
        store.AssignValues(row, m_values);
        row.SetOriginal(m_original);
    }

private:
    std::uint8_t m_state;
    std::vector<Variant> m_values;
    std::vector<Variant> m_original;
};

// The values of a result's rows as the recordset keeps them: numeric columns shown as ftFloat
// (EnableBCD off) hold doubles.
class ResultValues {
public:
    ResultValues(TSqlStatement& statement, const std::vector<TADOFieldDesc>& fields)
        : m_statement(statement), m_count(fields.size()) {
        const std::vector<TSqlColumn>& columns = statement.Columns();
        for (std::size_t c = 0; c < m_count; ++c)
            if (fields[c].DataType == TFieldType::ftFloat && columns[c].DataType != TFieldType::ftFloat)
                m_toFloat.push_back(c);
    }
    std::size_t Count() const noexcept { return m_count; }
    // The values of the current row, read straight into their places.
    void Read(std::span<Variant> row) const {
        m_statement.RowValues(row);
        ToFloat(row);
    }
    // The same, but texts in text columns as their UTF-8 bytes in `texts`, as the statement's
    // RowValuesOrTexts gives them.
    void Read(std::span<Variant> row, std::span<std::string_view> texts) const {
        m_statement.RowValuesOrTexts(row, texts);
        // Such a column's texts become numbers: as strings first, as RowValues reads them.
        for (std::size_t c : m_toFloat) {
            if (!texts[c].data()) continue;
            row[c] = Variant(QString::fromUtf8(texts[c].data(), qsizetype(texts[c].size())));
            texts[c] = {};
        }
        ToFloat(row);
    }

private:
    void ToFloat(std::span<Variant> row) const {
        for (std::size_t c : m_toFloat)
            if (!row[c].IsEmptyOrNull()) row[c] = Variant(row[c].ToDouble());
    }

    const TSqlStatement& m_statement;
    const std::size_t m_count;
    std::vector<std::size_t> m_toFloat; // columns the engine reads as another type than ftFloat
};

// Moves the statement through its rows, at most `maxRecords` of them (0: all), calling `row`
// on each.
template <class OnRow> void ForEachRow(TSqlStatement& statement, int maxRecords, OnRow row) {
    for (int count = 0; (maxRecords <= 0 || count < maxRecords) && statement.Next(); ++count)
        row();
}

// Puts the command time-out of a dataset on its connection while a statement runs.
class TimeoutScope {
public:
    TimeoutScope(TSqlConnection& connection, int seconds)
        : m_connection(connection), m_saved(connection.CommandTimeout()) {
        connection.SetCommandTimeout(seconds);
    }
    ~TimeoutScope() { m_connection.SetCommandTimeout(m_saved); }
    TimeoutScope(const TimeoutScope&) = delete;
    TimeoutScope& operator=(const TimeoutScope&) = delete;

private:
    TSqlConnection& m_connection;
    int m_saved;
};

} // namespace

QString CommandTypeName(TCommandType type) {
    const auto i = std::size_t(type);
    return i < kCommandTypeNames.size() ? QLatin1String(kCommandTypeNames[i]) : QString();
}

bool CommandTypeFromName(const QString& name, TCommandType& type) {
    for (std::size_t i = 0; i < kCommandTypeNames.size(); ++i)
        if (name.trimmed().compare(QLatin1String(kCommandTypeNames[i]), Qt::CaseInsensitive) == 0) {
            type = TCommandType(i);
            return true;
        }
    return false;
}

TCustomADODataSet::TCustomADODataSet() = default;

TCustomADODataSet::~TCustomADODataSet() {
    BeginDestroy();
    try {
        Close();
    } catch (const Exception& e) {
        qWarning("%s", qUtf8Printable(e.Message()));
    }
    Detach();
}

// ---- settings --------------------------------------------------------------------------------

void TCustomADODataSet::SetCommandText(const QString& text) {
    if (text == m_commandText) return;
    if (Active()) Close();
    m_commandText = text;
    m_pendingRecordset.reset();
    if (!m_paramCheck ||
        (m_commandType != TCommandType::cmdText && m_commandType != TCommandType::cmdUnknown))
        return;
    const bool brackets = !m_connection || m_connection->Engine() == TSqlEngine::SQLite;
    const QStringList names = ParseParams(
                                  text, [](int) { return QStringLiteral("?"); }, brackets)
                                  .Names;
    TParams fresh;
    for (const QString& name : names) {
        TParam* p = fresh.Add();
        if (const TParam* old = name.isEmpty() ? nullptr : m_parameters.FindParam(name)) {
            p->Assign(*old);
        } else {
            p->SetName(name);
            p->SetParamType(TParamType::ptInput);
        }
    }
    m_parameters.Assign(fresh);
}

void TCustomADODataSet::SetLockType(TADOLockType type) {
    CheckInactive();
    m_lockType = type;
}

void TCustomADODataSet::SetIndexFieldNames(const QString& names) {
    if (Active()) CheckBrowseMode();
    const QString old = IndexFieldNames();
    SetIndexFieldNamesValue(names);
    Reorder([&] { SetIndexFieldNamesValue(old); });
}

void TCustomADODataSet::SetSort(const QString& sort) {
    // "NAME [ASC|DESC]" items, comma separated; a name is a plain identifier.
    static const QRegularExpression item(
        QStringLiteral("^\\s*([\\p{L}_][\\p{L}\\p{N}_$]*)(?:\\s+(ASC|DESC))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    TIndexDef index;
    QStringList fields, descending;
    if (!sort.trimmed().isEmpty()) {
        for (const QString& part : sort.split(u',')) {
            const QRegularExpressionMatch match = item.match(part);
            if (!match.hasMatch())
                throw EDatabaseError(ErrorPrefix() +
                                     QStringLiteral("Неверный порядок сортировки '%1'").arg(sort));
            fields << match.captured(1);
            if (match.captured(2).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                descending << match.captured(1);
        }
    }
    index.Fields = fields.join(u';');
    index.DescFields = descending.join(u';');
    if (Active()) CheckBrowseMode();
    const QString oldSort = m_sort;
    const TIndexDef oldIndex = m_sortIndex;
    m_sort = sort.trimmed();
    m_sortIndex = index;
    Reorder([&] {
        m_sort = oldSort;
        m_sortIndex = oldIndex;
    });
}

TIndexDef TCustomADODataSet::OrderIndex() const {
    return m_sortIndex.Fields.isEmpty() ? TRowDataSet::OrderIndex() : m_sortIndex;
}

void TCustomADODataSet::GetIndexNames(QStringList& list) {
    const QString table = BaseTable();
    m_indexDefs.Clear();
    list.clear();
    if (table.isEmpty()) return;
    list = RequireConnection().GetIndexNames(table);
    for (const QString& name : list)
        m_indexDefs.Add(name, QString());
}

// ---- the command -----------------------------------------------------------------------------

TSqlConnection& TCustomADODataSet::RequireConnection() const {
    if (!m_connection)
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задано соединение с базой данных"));
    return *m_connection;
}

QString TCustomADODataSet::CommandSQL() {
    switch (m_commandType) {
    case TCommandType::cmdUnknown:
    case TCommandType::cmdText:
        if (m_commandText.trimmed().isEmpty())
            throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан текст команды"));
        return m_commandText;
    case TCommandType::cmdTable:
    case TCommandType::cmdTableDirect: {
        // A table name is an identifier, never SQL text: it must name a table of the database.
        const QString name = m_commandText.trimmed();
        for (const QString& table : RequireConnection().GetTableNames())
            if (table.compare(name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("SELECT * FROM ") + QuoteName(table);
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Таблица '%1' не найдена").arg(name));
    }
    case TCommandType::cmdStoredProc:
    case TCommandType::cmdFile:
        break;
    }
    throw EDatabaseError(
        ErrorPrefix() +
        QStringLiteral("Тип команды %1 не поддерживается").arg(CommandTypeName(m_commandType)));
}

void TCustomADODataSet::BindParameters(TSqlStatement& statement, const TParams& params) const {
    int positional = 0;
    for (int i = 0; i < statement.ParamCount(); ++i) {
        const QString& name = statement.ParamNames()[i];
        const TParam* p = nullptr;
        if (name.isEmpty()) {
            if (positional >= params.Count())
                throw EDatabaseError(
                    ErrorPrefix() +
                    QStringLiteral("Не задано значение параметра номер %1").arg(positional + 1));
            p = params.Items(positional++);
        } else {
            p = params.ParamByName(name);
        }
        statement.SetParam(i, p->Value().IsEmpty() ? Variant::Null() : p->Value());
    }
}

std::shared_ptr<TADORecordset> TCustomADODataSet::RunCommand(bool deferRows) {
    TSqlConnection& connection = RequireConnection();
    auto statement = std::make_unique<TSqlStatement>(connection, CommandSQL());
    BindParameters(*statement, m_parameters);
    const TimeoutScope timeout(connection, m_commandTimeout);
    statement->Open();
    auto recordset = std::make_shared<TADORecordset>(Describe(statement->Columns(), m_enableBCD));
    recordset->m_fromCommand = true;
    if (deferRows) {
        m_directRows = std::move(statement);
        return recordset;
    }
    const ResultValues result(*statement, recordset->m_fields);
    // Each row is read into the same values, which then move into the store.
    std::vector<Variant> row(result.Count());
    ForEachRow(*statement, m_maxRecords, [&] {
        result.Read(row);
        recordset->m_store.LoadMoved(row);
    });
    return recordset;
}

// ---- records read straight from the statement ------------------------------------------------

bool TCustomADODataSet::CanReadDirect() const {
    return !m_pendingRecordset && !RecordWalkObserved() && IndexFieldNames().isEmpty() && m_sort.isEmpty() &&
           !MasterDataSource();
}

bool TCustomADODataSet::OpenForDirectRead() {
    if (Active() || !CanReadDirect()) return false;
    m_openDirect = true;
    try {
        Open();
    } catch (...) {
        m_openDirect = false;
        throw;
    }
    m_openDirect = false;
    return true;
}

void TCustomADODataSet::ReadDirect(const std::vector<TField*>& fields, const TRecordSink& sink) {
    const std::unique_ptr<TSqlStatement> statement = std::move(m_directRows);
    if (!statement || !m_recordset)
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Набор данных не открыт для чтения записей"));
    const ResultValues result(*statement, m_recordset->m_fields);
    // Each row is read as the store would keep it, but for texts, which are handed on as the
    // engine's bytes; each field reads its column in place.
    std::vector<Variant> row(result.Count());
    std::vector<std::string_view> texts(result.Count());
    std::vector<const Variant*> values;
    std::vector<const std::string_view*> fieldTexts;
    for (const TField* f : fields) {
        const auto c = std::size_t(f->FieldNo() - 1);
        if (f->DataSet() != this || c >= row.size())
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Поле '%1' не хранится в записях").arg(f->FieldName()));
        values.push_back(&row[c]);
        fieldTexts.push_back(&texts[c]);
    }
    const TimeoutScope timeout(RequireConnection(), m_commandTimeout);
    ForEachRow(*statement, m_maxRecords, [&] {
        result.Read(row, texts);
        sink(values, fieldTexts);
    });
}

qint64 TCustomADODataSet::ExecSQL() {
    TSqlConnection& connection = RequireConnection();
    TSqlStatement statement(connection, CommandSQL());
    BindParameters(statement, m_parameters);
    const TimeoutScope timeout(connection, m_commandTimeout);
    return statement.Execute();
}

// ---- the recordset ---------------------------------------------------------------------------

void TCustomADODataSet::Attach(std::shared_ptr<TADORecordset> recordset) {
    if (recordset == m_recordset) return;
    Detach();
    m_recordset = std::move(recordset);
    // The store lives inside the recordset: sharing it keeps the recordset alive.
    if (m_recordset) AttachStore(std::shared_ptr<TRowStore>(m_recordset, &m_recordset->m_store));
}

void TCustomADODataSet::Detach() {
    DetachStore();
    m_recordset.reset();
}

void TCustomADODataSet::SetRecordset(std::shared_ptr<TADORecordset> recordset) {
    Close();
    m_pendingRecordset = std::move(recordset);
    if (m_pendingRecordset) Open();
}

void TCustomADODataSet::Clone(TCustomADODataSet& source, TADOLockType lockType) {
    source.CheckActive();
    if (&source == this)
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Набор данных не может быть копией самого себя"));
    Close();
    m_connection = source.m_connection;
    m_enableBCD = source.m_enableBCD;
    m_lockType = lockType == TADOLockType::ltUnspecified ? source.m_lockType : lockType;
    m_pendingRecordset = source.m_recordset;
    Open();
}

bool TCustomADODataSet::Find(const QString& criterion) {
    CheckBrowseMode();
    // As the platform's recordsets search: texts compared ignoring case, "=" never partial.
    TFilterExpression expression =
        TFilterExpression::Parse(criterion, foCaseInsensitive | foNoPartialCompare);
    expression.Bind([this](const QString& name) {
        const TField* f = FindField(name);
        return f ? f->Index() : -1;
    });
    const int count = int(VisibleRecords().size());
    for (int i = std::max(RecNo(), 1) - 1; i < count; ++i)
        if (expression.Evaluate([&](int slot) { return FieldValueAt(i, Fields(slot)); })) {
            SetRecNo(i + 1);
            return true;
        }
    Last();
    Next();
    return false;
}

// ---- opening ---------------------------------------------------------------------------------

void TCustomADODataSet::InternalInitFieldDefs() {
    const TADORecordset* recordset = m_pendingRecordset ? m_pendingRecordset.get() : m_recordset.get();
    if (!recordset) return;
    FieldDefs().Clear();
    const QString table = recordset->m_fromCommand ? BaseTable() : QString();
    for (const TADOFieldDesc& d : recordset->m_fields) {
        const bool readOnly =
            recordset->m_fromCommand && !(d.Attributes & (adFldUpdatable | adFldUnknownUpdatable));
        const bool required =
            !(d.Attributes & adFldMayBeNull) && !readOnly && d.DataType != TFieldType::ftAutoInc;
        TFieldDef& def = FieldDefs().Add(d.Name, d.DataType, DefSize(d), required);
        def.Precision = d.Precision;
        def.ReadOnly = readOnly;
        // A column the command computes, or reads from another table than the one its changes
        // go to, is written and searched by no statement.
        const bool foreign = !table.isEmpty() && !d.BaseTable.isEmpty() &&
                             d.BaseTable.compare(table, Qt::CaseInsensitive) != 0;
        if (readOnly || foreign) def.ProviderFlags &= ~(pfInUpdate | pfInWhere);
        if (d.Attributes & adFldKeyColumn) def.ProviderFlags |= pfInKey;
    }
}

void TCustomADODataSet::InternalOpen() {
    if (m_pendingRecordset) {
        Attach(std::move(m_pendingRecordset));
        m_pendingRecordset.reset();
    } else {
        if (MasterLink().Active() && m_parameters.Count() > 0) {
            const TDataSet* master = MasterLink().DataSet();
            for (int i = 0; i < m_parameters.Count(); ++i)
                if (const TField* f = master->FindField(m_parameters.Items(i)->Name()))
                    m_parameters.Items(i)->SetValue(f->Value());
        }
        Attach(RunCommand(m_openDirect));
    }
    InternalInitFieldDefs();
    RebuildOrder();
    // A detail with parameters takes the master's values through them, not as a range.
    if (m_parameters.Count() == 0)
        CaptureMasterValues();
    else
        ClearMasterValues();
}

void TCustomADODataSet::InternalClose() {
    m_directRows.reset();
    DestroyLookupCursor();
    ClearOrder();
    ClearMasterValues();
    // Without a command to run again, the rows would be lost: the next Open shows them again.
    if (m_commandText.trimmed().isEmpty() && !m_pendingRecordset) m_pendingRecordset = m_recordset;
    Detach();
}

bool TCustomADODataSet::GetCanModify() const {
    return TDataSet::GetCanModify() && m_recordset && m_lockType != TADOLockType::ltReadOnly;
}

// ---- master-detail ---------------------------------------------------------------------------

void TCustomADODataSet::MasterChanged() {
    if (!Active() || m_parameters.Count() == 0) {
        TRowDataSet::MasterChanged();
        return;
    }
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) CheckBrowseMode();
    if (!MasterLink().Active() || m_commandText.isEmpty()) return;
    if (PendingCount() > 0)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Перед обновлением нужно сохранить или отменить изменения"));
    Close();
    Open();
}

// ---- changes ---------------------------------------------------------------------------------

bool TCustomADODataSet::SendsAtOnce() const {
    return m_connection &&
           (m_lockType == TADOLockType::ltOptimistic || m_lockType == TADOLockType::ltPessimistic);
}

TRecordRef TCustomADODataSet::InternalPost() {
    if (!m_recordset) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Нет данных набора"));
    TRowStore& store = *Store();
    std::vector<Variant> values = PostedValues();
    TRecordRef record;
    TStoredRow* row;
    if (EditingRecord(record)) {
        row = Row(record);
        const RowSnapshot saved(*Store(), *row);
        store.Modify(row, std::move(values));
        if (SendsAtOnce() && row->Changed()) {
            try {
                ApplyRows({row});
            } catch (...) {
                saved.Restore(*Store(), *row);
                throw;
            }
        }
    } else {
        row = store.Insert(std::move(values), {}, InsertionPoint());
        if (SendsAtOnce()) {
            try {
                ApplyRows({row});
            } catch (...) {
                store.Remove(row);
                throw;
            }
        }
    }
    NotifyStore(nullptr);
    return Ref(row);
}

void TCustomADODataSet::InternalDelete() {
    TRecordRef record;
    if (!m_recordset || !CurrentRecord(record)) return;
    TStoredRow* row = Row(record);
    if (row->state & rsInserted) {
        // Never sent: it simply goes.
        RemoveFromView(record);
        Store()->Remove(row);
        NotifyStore(row);
        return;
    }
    const RowSnapshot saved(*Store(), *row);
    Store()->Delete(row);
    const bool sent = SendsAtOnce();
    if (sent) {
        try {
            ApplyRows({row});
        } catch (...) {
            saved.Restore(*Store(), *row);
            throw;
        }
    }
    RemoveFromView(record);
    NotifyStore(sent ? row : nullptr);
}

TUpdateStatus TCustomADODataSet::RecordStatus() const {
    if (State() == TDataSetState::dsInsert) return TUpdateStatus::usInserted;
    TRecordRef record;
    return Active() && CurrentRecord(record) ? Row(record)->Status() : TUpdateStatus::usUnmodified;
}

QString TCustomADODataSet::BaseTable() const {
    if (m_commandType == TCommandType::cmdTable || m_commandType == TCommandType::cmdTableDirect) {
        if (m_connection)
            for (const QString& table : m_connection->GetTableNames())
                if (table.compare(m_commandText.trimmed(), Qt::CaseInsensitive) == 0) return table;
    }
    const TADORecordset* recordset = m_recordset ? m_recordset.get() : m_pendingRecordset.get();
    if (!recordset) return QString();
    for (const TADOFieldDesc& d : recordset->m_fields)
        if ((d.Attributes & adFldKeyColumn) && !d.BaseTable.isEmpty()) return d.BaseTable;
    for (const TADOFieldDesc& d : recordset->m_fields)
        if (!d.BaseTable.isEmpty()) return d.BaseTable;
    return QString();
}

void TCustomADODataSet::UpdateBatch() {
    CheckBrowseMode();
    if (!m_recordset) return;
    std::vector<TStoredRow*> rows;
    for (TStoredRow* r : Store()->rows)
        if (r->Changed()) rows.push_back(r);
    if (rows.empty()) return;
    ApplyRows(rows);
    Resync();
    NotifyStore(nullptr);
}

void TCustomADODataSet::CancelBatch() {
    CheckActive();
    Cancel();
    if (!m_recordset) return;
    for (TRowDataSet* view : std::vector<TRowDataSet*>(Store()->observers))
        if (view != this) view->Cancel();
    Store()->CancelAll();
    Resync();
    NotifyStore(nullptr);
}

// ---- writing changes to the database ---------------------------------------------------------

struct TCustomADODataSet::BaseColumns {
    QString name;             // the table's name
    QString table;            // as statements name it
    std::vector<int> columns; // the fields read from the table
    std::vector<int> where;   // those that find a row: its key, else every searchable column
};

TCustomADODataSet::BaseColumns TCustomADODataSet::ColumnsOf(const QString& table) const {
    const auto& fields = m_recordset->m_fields;
    BaseColumns base;
    base.name = table;
    base.table = QuoteName(table);
    for (std::size_t c = 0; c < fields.size(); ++c)
        if (fields[c].BaseTable.compare(table, Qt::CaseInsensitive) == 0) base.columns.push_back(int(c));
    for (int c : base.columns)
        if (fields[std::size_t(c)].Attributes & adFldKeyColumn) base.where.push_back(c);
    if (base.where.empty())
        for (int c : base.columns)
            if (!IsBlobFieldType(fields[std::size_t(c)].DataType)) base.where.push_back(c);
    return base;
}

void TCustomADODataSet::ApplyRows(const std::vector<TStoredRow*>& rows) {
    if (m_connection) {
        const QString table = BaseTable();
        if (table.isEmpty())
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Не удалось определить таблицу для сохранения изменений"));
        const BaseColumns base = ColumnsOf(table);
        TSqlConnection& connection = *m_connection;
        const bool own = !connection.InTransaction();
        if (own) connection.BeginTrans();
        try {
            const TimeoutScope timeout(connection, m_commandTimeout);
            for (TStoredRow* r : rows)
                ApplyRow(*r, base);
            if (own) connection.CommitTrans();
        } catch (...) {
            if (own && connection.InTransaction()) {
                try {
                    connection.RollbackTrans();
                } catch (const Exception& e) {
                    // The error that ended the batch is the one to report.
                    qWarning("%s", qUtf8Printable(e.Message()));
                }
            }
            throw;
        }
    }
    for (TStoredRow* r : rows)
        Store()->MergeRow(r);
}

void TCustomADODataSet::ApplyRow(TStoredRow& row, const BaseColumns& base) {
    switch (row.Status()) {
    case TUpdateStatus::usUnmodified:
        return;
    case TUpdateStatus::usDeleted:
        DeleteRow(row, base);
        return;
    case TUpdateStatus::usModified:
        UpdateRow(row, base);
        return;
    case TUpdateStatus::usInserted:
        InsertRow(row, base);
        return;
    }
}

std::vector<TSqlColumnValue> TCustomADODataSet::RowCondition(const TStoredRow& row,
                                                             const BaseColumns& base) const {
    if (base.where.empty())
        throw EDatabaseError(
            ErrorPrefix() +
            QStringLiteral("Не удалось определить строку таблицы '%1' для сохранения изменений")
                .arg(base.name));
    const auto& fields = m_recordset->m_fields;
    std::vector<TSqlColumnValue> condition;
    for (int c : base.where) {
        const TADOFieldDesc& f = fields[std::size_t(c)];
        condition.push_back({QuoteName(f.BaseColumn), QStringLiteral("OLD_") + f.BaseColumn, f.DataType,
                             Store()->OldValue(row, std::size_t(c))});
    }
    return condition;
}

qint64 TCustomADODataSet::RunChange(const QStringList& sql, const TParams& params) {
    TSqlStatement statement(*m_connection, sql.join(u'\n'));
    BindParameters(statement, params);
    try {
        return statement.Execute();
    } catch (const ESqlError& e) {
        throw ESqlError(SqlChangeErrorText(e, params), e.NativeError(), e.Outage());
    }
}

void TCustomADODataSet::RequireOneRow(qint64 affected) const {
    if (affected != 1)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Не удалось найти строку для обновления: значения "
                                            "могли измениться с момента чтения"));
}

void TCustomADODataSet::DeleteRow(const TStoredRow& row, const BaseColumns& base) {
    QStringList sql;
    TParams params;
    TSqlChangeStatement statement(sql, params);
    statement.Delete(base.table);
    statement.Where(RowCondition(row, base));
    RequireOneRow(RunChange(sql, params));
}

void TCustomADODataSet::UpdateRow(const TStoredRow& row, const BaseColumns& base) {
    const auto& fields = m_recordset->m_fields;
    std::vector<TSqlColumnValue> changed;
    for (int c : base.columns) {
        const TADOFieldDesc& f = fields[std::size_t(c)];
        const Variant value = Store()->Value(row, std::size_t(c));
        if ((f.Attributes & (adFldUpdatable | adFldUnknownUpdatable)) &&
            !value.Identical(row.Original()[std::size_t(c)]))
            changed.push_back({QuoteName(f.BaseColumn), f.BaseColumn, f.DataType, value});
    }
    if (changed.empty()) return;
    QStringList sql;
    TParams params;
    TSqlChangeStatement statement(sql, params);
    statement.Update(base.table, changed);
    statement.Where(RowCondition(row, base));
    RequireOneRow(RunChange(sql, params));
}

void TCustomADODataSet::InsertRow(TStoredRow& row, const BaseColumns& base) {
    const auto& fields = m_recordset->m_fields;
    std::vector<TSqlColumnValue> given;
    QStringList returning;
    std::vector<int> returned;
    for (int c : base.columns) {
        const TADOFieldDesc& f = fields[std::size_t(c)];
        const Variant value = Store()->Value(row, std::size_t(c));
        if ((f.Attributes & (adFldUpdatable | adFldUnknownUpdatable)) && !value.IsEmptyOrNull()) {
            given.push_back({QuoteName(f.BaseColumn), f.BaseColumn, f.DataType, value});
        } else {
            // Values the database gives the row itself (keys, defaults) come back into it.
            returning << QuoteName(f.BaseColumn);
            returned.push_back(c);
        }
    }
    QStringList sql;
    TParams params;
    TSqlChangeStatement statement(sql, params);
    statement.Insert(base.table, given);
    if (returned.empty()) {
        RunChange(sql, params);
        return;
    }
    statement.Returning(returning);
    TSqlStatement query(*m_connection, sql.join(u'\n'));
    BindParameters(query, params);
    query.Open();
    if (query.Next())
        for (std::size_t k = 0; k < returned.size(); ++k)
            Store()->SetValue(row, std::size_t(returned[k]), query.Value(int(k)));
    query.Close();
}

void TCustomADODataSet::InternalRefresh() {
    if (!m_connection || m_commandText.isEmpty()) return;
    if (PendingCount() > 0)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Перед обновлением нужно сохранить или отменить изменения"));
    DestroyLookupCursor();
    Attach(RunCommand());
}

void TCustomADODataSet::Requery() {
    CheckBrowseMode();
    if (PendingCount() > 0)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Перед обновлением нужно сохранить или отменить изменения"));
    Close();
    Open();
}

// ---- provider support ------------------------------------------------------------------------

void TCustomADODataSet::PSStartTransaction() {
    RequireConnection().BeginTrans();
}

void TCustomADODataSet::PSEndTransaction(bool commit) {
    TSqlConnection& connection = RequireConnection();
    if (!connection.InTransaction()) return;
    if (commit)
        connection.CommitTrans();
    else
        connection.RollbackTrans();
}

bool TCustomADODataSet::PSInTransaction() {
    return m_connection && m_connection->InTransaction();
}

void TCustomADODataSet::PSStartRow() {
    RequireConnection().Savepoint(RowSavepoint);
}

void TCustomADODataSet::PSEndRow(bool keep) {
    TSqlConnection& connection = RequireConnection();
    if (!keep) connection.RollbackToSavepoint(RowSavepoint);
    connection.ReleaseSavepoint(RowSavepoint);
}

bool TCustomADODataSet::PSIsSQLBased() {
    return m_connection != nullptr;
}

bool TCustomADODataSet::PSIsSQLSupported() {
    return m_connection != nullptr;
}

QString TCustomADODataSet::PSGetQuoteChar() {
    return QStringLiteral("\"");
}

QString TCustomADODataSet::PSGetTableName() {
    return BaseTable();
}

QString TCustomADODataSet::PSGetKeyFields() {
    const TADORecordset* recordset = m_recordset ? m_recordset.get() : m_pendingRecordset.get();
    QStringList keys;
    if (recordset)
        for (const TADOFieldDesc& d : recordset->m_fields)
            if (d.Attributes & adFldKeyColumn) keys << d.Name;
    return keys.join(QLatin1Char(';'));
}

TParams* TCustomADODataSet::PSGetParams() {
    return &m_parameters;
}

void TCustomADODataSet::PSSetParams(const TParams& params) {
    if (m_parameters.Count() == 0)
        m_parameters.Assign(params);
    else
        m_parameters.AssignValues(params);
}

QString TCustomADODataSet::PSGetCommandText() {
    return m_commandText;
}

void TCustomADODataSet::PSSetCommandText(const QString& text) {
    SetCommandText(text);
}

void TCustomADODataSet::PSExecute() {
    ExecSQL();
}

void TCustomADODataSet::PSReset() {
    if (Active()) First();
}

qint64 TCustomADODataSet::PSExecuteStatement(const QString& sql, const TParams& params,
                                             std::unique_ptr<TDataSet>* resultSet) {
    TSqlConnection& connection = RequireConnection();
    if (resultSet) {
        auto rows = std::make_unique<TADODataSet>();
        rows->SetConnection(&connection);
        rows->SetEnableBCD(m_enableBCD);
        rows->SetCommandTimeout(m_commandTimeout);
        rows->SetParamCheck(false);
        rows->SetCommandText(sql);
        rows->Parameters().Assign(params);
        rows->Open();
        *resultSet = std::move(rows);
        return 0;
    }
    TSqlStatement statement(connection, sql);
    BindParameters(statement, params);
    const TimeoutScope timeout(connection, m_commandTimeout);
    try {
        return statement.Execute();
    } catch (const ESqlError& e) {
        throw ESqlError(SqlChangeErrorText(e, params), e.NativeError(), e.Outage());
    }
}
