#include "sqldb/ADODataSet.h"

#include "ParamParser.h"
#include "sqldb/SqlError.h"
#include "sqldb/SqlStatement.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSource.h>
#include <dataset/FilterExpression.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const std::array<const char*, 6> kCommandTypeNames = {"cmdUnknown",    "cmdText", "cmdTable",
                                                      "cmdStoredProc", "cmdFile", "cmdTableDirect"};

// Orders two stored values: Null first, then by kind.
int CompareValues(const Variant& a, const Variant& b) {
    const bool an = a.IsEmptyOrNull(), bn = b.IsEmptyOrNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (a.IsString() && b.IsString()) {
        const int c = a.ToString().compare(b.ToString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.IsByteArray() && b.IsByteArray()) {
        const int c = a.Bytes().compare(b.Bytes());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    try {
        switch (a.Compare(b)) {
        case TVariantRelationship::vrLessThan:
            return -1;
        case TVariantRelationship::vrGreaterThan:
            return 1;
        case TVariantRelationship::vrEqual:
            return 0;
        default:
            break;
        }
    } catch (const Exception&) {
    }
    return a.VarType() < b.VarType() ? -1 : (a.VarType() > b.VarType() ? 1 : 0);
}

QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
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
        d.Attributes = (c.Nullable ? adFldIsNullable | adFldMayBeNull : 0) | (c.Key ? adFldKeyColumn : 0) |
                       (c.ReadOnly ? 0 : adFldUpdatable) | (IsBlobFieldType(d.DataType) ? adFldLong : 0);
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
    if (d.DataType == TFieldType::ftGuid) return 38;
    if (IsStringFieldType(d.DataType) || d.DataType == TFieldType::ftBytes ||
        d.DataType == TFieldType::ftVarBytes)
        return d.DefinedSize;
    return 0;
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

TCustomADODataSet::TCustomADODataSet() : m_masterLink(std::make_unique<TMasterDataLink>(this)) {
    m_masterLink->OnMasterChange = [this] { MasterChanged(); };
    m_masterLink->OnMasterDisable = [this] { MasterChanged(); };
}

TCustomADODataSet::~TCustomADODataSet() {
    BeginDestroy();
    try {
        Close();
    } catch (const Exception&) {
    }
    m_masterLink.reset();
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
    const QString old = m_indexFieldNames;
    m_indexFieldNames = names;
    if (!Active()) return;
    try {
        RebuildOrder();
    } catch (...) {
        m_indexFieldNames = old;
        RebuildOrder();
        throw;
    }
    Resync();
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

TDataSource* TCustomADODataSet::DataSource() const {
    return m_masterLink ? m_masterLink->DataSource() : nullptr;
}

void TCustomADODataSet::SetDataSource(TDataSource* source) {
    m_masterLink->SetDataSource(source);
    if (Active()) MasterChanged();
}

const QString& TCustomADODataSet::MasterFields() const {
    return m_masterLink->FieldNames();
}

void TCustomADODataSet::SetMasterFields(const QString& fields) {
    m_masterLink->SetFieldNames(fields);
    if (Active()) MasterChanged();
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

std::shared_ptr<TADORecordset> TCustomADODataSet::RunCommand() {
    TSqlConnection& connection = RequireConnection();
    TSqlStatement statement(connection, CommandSQL());
    BindParameters(statement, m_parameters);
    const TimeoutScope timeout(connection, m_commandTimeout);
    statement.Open();
    const std::vector<TSqlColumn>& columns = statement.Columns();
    auto recordset = std::make_shared<TADORecordset>(Describe(columns, m_enableBCD));
    recordset->m_fromCommand = true;
    const std::size_t n = columns.size();
    std::vector<bool> toFloat(n);
    for (std::size_t c = 0; c < n; ++c)
        toFloat[c] = recordset->m_fields[c].DataType == TFieldType::ftFloat &&
                     columns[c].DataType != TFieldType::ftFloat;
    for (int count = 0; (m_maxRecords <= 0 || count < m_maxRecords) && statement.Next(); ++count) {
        std::vector<Variant> values(n);
        for (std::size_t c = 0; c < n; ++c) {
            Variant v = statement.Value(int(c));
            if (toFloat[c] && !v.IsEmptyOrNull()) v = Variant(v.ToDouble());
            values[c] = std::move(v);
        }
        recordset->Add(std::move(values), TUpdateStatus::usUnmodified, nullptr);
    }
    return recordset;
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
    if (m_recordset) m_recordset->m_views.push_back(this);
}

void TCustomADODataSet::Detach() {
    if (!m_recordset) return;
    auto& views = m_recordset->m_views;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    m_recordset.reset();
}

void TCustomADODataSet::NotifyViews(const Row* removed) {
    if (!m_recordset) return;
    const std::vector<TCustomADODataSet*> views = m_recordset->m_views;
    for (TCustomADODataSet* view : views)
        if (view != this) view->RecordsetChanged(removed);
}

void TCustomADODataSet::RecordsetChanged(const Row* removed) {
    if (!Active()) return;
    TRecordRef r;
    if ((State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) && EditingRecord(r) &&
        (!removed || RowOf(r) == removed))
        Cancel();
    RebuildView();
    DataEvent(TDataEvent::deDataSetChange);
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
    for (const TADOFieldDesc& d : recordset->m_fields) {
        const bool readOnly =
            recordset->m_fromCommand && !(d.Attributes & (adFldUpdatable | adFldUnknownUpdatable));
        const bool required =
            !(d.Attributes & adFldMayBeNull) && !readOnly && d.DataType != TFieldType::ftAutoInc;
        TFieldDef& def = FieldDefs().Add(d.Name, d.DataType, DefSize(d), required);
        def.Precision = d.Precision;
        def.ReadOnly = readOnly;
        if (d.Attributes & adFldKeyColumn) def.ProviderFlags |= pfInKey;
    }
}

void TCustomADODataSet::InternalOpen() {
    if (m_pendingRecordset) {
        Attach(std::move(m_pendingRecordset));
        m_pendingRecordset.reset();
    } else {
        if (m_masterLink->Active() && m_parameters.Count() > 0) {
            const TDataSet* master = m_masterLink->DataSet();
            for (int i = 0; i < m_parameters.Count(); ++i)
                if (const TField* f = master->FindField(m_parameters.Items(i)->Name()))
                    m_parameters.Items(i)->SetValue(f->Value());
        }
        Attach(RunCommand());
    }
    InternalInitFieldDefs();
    RebuildOrder();
    m_masterValues.clear();
    if (m_masterLink->Active() && m_parameters.Count() == 0 && !MasterFields().isEmpty())
        for (TField* f : m_masterLink->Fields())
            m_masterValues.push_back(f->Value());
}

void TCustomADODataSet::InternalClose() {
    DestroyLookupCursor();
    m_order.clear();
    m_masterValues.clear();
    // Without a command to run again, the rows would be lost: the next Open shows them again.
    if (m_commandText.trimmed().isEmpty() && !m_pendingRecordset) m_pendingRecordset = m_recordset;
    Detach();
}

void TCustomADODataSet::RebuildOrder() {
    m_order.clear();
    for (const QString& name : SplitFieldNames(m_indexFieldNames)) {
        const int c = FieldDefs().IndexOf(name);
        if (c < 0) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Поле '%1' не найдено").arg(name));
        m_order.push_back(c);
    }
}

std::vector<TRecordRef> TCustomADODataSet::InternalRecords() {
    std::vector<TRecordRef> result;
    if (!m_recordset) return result;
    std::vector<Row*> rows;
    rows.reserve(m_recordset->m_rows.size());
    for (const auto& r : m_recordset->m_rows)
        if (r->status != TUpdateStatus::usDeleted && InMasterRange(*r)) rows.push_back(r.get());
    if (!m_order.empty())
        std::stable_sort(rows.begin(), rows.end(), [this](const Row* a, const Row* b) {
            for (int c : m_order)
                if (const int x = CompareValues(a->values[std::size_t(c)], b->values[std::size_t(c)]))
                    return x < 0;
            return false;
        });
    result.reserve(rows.size());
    for (const Row* r : rows)
        result.push_back(Ref(r));
    return result;
}

Variant TCustomADODataSet::InternalGetValue(TRecordRef record, int column) {
    const Row* row = RowOf(record);
    if (column < 0 || std::size_t(column) >= row->values.size()) return Variant::Null();
    return row->values[std::size_t(column)];
}

Variant TCustomADODataSet::InternalGetOldValue(TRecordRef record, int column) {
    const Row* row = RowOf(record);
    if (row->status == TUpdateStatus::usInserted) return Variant::Null();
    const auto& values = row->original.empty() ? row->values : row->original;
    if (column < 0 || std::size_t(column) >= values.size()) return Variant::Null();
    return values[std::size_t(column)];
}

TBookmark TCustomADODataSet::InternalBookmark(TRecordRef record) const {
    const std::uint32_t id = RowOf(record)->id;
    return QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
}

bool TCustomADODataSet::InternalBookmarkRecord(const TBookmark& bookmark, TRecordRef& record) const {
    std::uint32_t id = 0;
    if (!m_recordset || bookmark.size() != sizeof id) return false;
    std::memcpy(&id, bookmark.constData(), sizeof id);
    const Row* row = m_recordset->Find(id);
    if (!row) return false;
    record = Ref(row);
    return true;
}

int TCustomADODataSet::ViewPosition(TRecordRef record, int hint) {
    const Row* row = RowOf(record);
    if (row->status == TUpdateStatus::usDeleted || !InMasterRange(*row)) return -1;
    const auto& view = VisibleRecords();
    if (m_order.empty()) return std::clamp(hint, 0, int(view.size()));
    const auto it = std::upper_bound(view.begin(), view.end(), record, [this](TRecordRef a, TRecordRef b) {
        for (int c : m_order)
            if (const int x =
                    CompareValues(RowOf(a)->values[std::size_t(c)], RowOf(b)->values[std::size_t(c)]))
                return x < 0;
        return false;
    });
    return int(it - view.begin());
}

bool TCustomADODataSet::GetCanModify() const {
    return TDataSet::GetCanModify() && m_recordset && m_lockType != TADOLockType::ltReadOnly;
}

// ---- master-detail ---------------------------------------------------------------------------

bool TCustomADODataSet::InMasterRange(const Row& row) const {
    if (m_masterValues.empty()) return true;
    const QStringList names = SplitFieldNames(MasterFields());
    for (std::size_t i = 0; i < m_masterValues.size(); ++i) {
        const int column = i < m_order.size() ? m_order[i] : FieldDefs().IndexOf(names.value(int(i)));
        if (column < 0) return false;
        const Variant& m = m_masterValues[i];
        const Variant& v = row.values[std::size_t(column)];
        if (m.IsEmptyOrNull() || v.IsEmptyOrNull() || CompareValues(v, m) != 0) return false;
    }
    return true;
}

void TCustomADODataSet::MasterChanged() {
    if (!Active() || !m_masterLink) return;
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) CheckBrowseMode();
    if (m_parameters.Count() > 0) {
        if (!m_masterLink->Active() || m_commandText.isEmpty()) return;
        if (PendingCount() > 0)
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Перед обновлением нужно сохранить или отменить изменения"));
        Close();
        Open();
        return;
    }
    m_masterValues.clear();
    if (m_masterLink->Active() && !MasterFields().isEmpty())
        for (TField* f : m_masterLink->Fields())
            m_masterValues.push_back(f->Value());
    RebuildView();
    First();
}

void TCustomADODataSet::DoOnNewRecord() {
    if (!m_masterValues.empty()) {
        const QStringList names = SplitFieldNames(MasterFields());
        for (std::size_t i = 0; i < m_masterValues.size(); ++i) {
            const QString name = i < m_order.size() ? FieldDefs()[m_order[i]].Name : names.value(int(i));
            TField* f = FindField(name);
            if (f && !f->ReadOnly()) f->SetValue(m_masterValues[i]);
        }
    }
    TDataSet::DoOnNewRecord();
}

// ---- changes ---------------------------------------------------------------------------------

TRecordRef TCustomADODataSet::InternalPost() {
    if (!m_recordset) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Нет данных набора"));
    const bool immediate = m_connection && (m_lockType == TADOLockType::ltOptimistic ||
                                            m_lockType == TADOLockType::ltPessimistic);
    const int n = int(m_recordset->m_fields.size());
    std::vector<Variant> values(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c)
        values[std::size_t(c)] = BufferValue(c);
    TRecordRef record;
    Row* row;
    if (EditingRecord(record)) {
        row = RowOf(record);
        const Row saved = *row;
        if (row->status == TUpdateStatus::usUnmodified) row->original = row->values;
        row->values = std::move(values);
        if (row->status != TUpdateStatus::usInserted) {
            bool same = true;
            for (std::size_t c = 0; c < row->values.size() && same; ++c)
                same = row->values[c].Identical(row->original[c]);
            row->status = same ? TUpdateStatus::usUnmodified : TUpdateStatus::usModified;
            if (same) row->original.clear();
        }
        if (immediate && row->status != TUpdateStatus::usUnmodified) {
            try {
                ApplyRows({row});
            } catch (...) {
                *row = saved;
                throw;
            }
        }
    } else {
        const Row* before = nullptr;
        const auto& view = VisibleRecords();
        if (m_order.empty() && InsertPosition() >= 0 && std::size_t(InsertPosition()) < view.size())
            before = RowOf(view[std::size_t(InsertPosition())]);
        row = m_recordset->Add(std::move(values), TUpdateStatus::usInserted, before);
        if (immediate) {
            try {
                ApplyRows({row});
            } catch (...) {
                m_recordset->Remove(row);
                throw;
            }
        }
    }
    NotifyViews(nullptr);
    return Ref(row);
}

void TCustomADODataSet::InternalDelete() {
    TRecordRef record;
    if (!m_recordset || !CurrentRecord(record)) return;
    Row* row = RowOf(record);
    if (row->status == TUpdateStatus::usInserted) {
        // Never sent: it simply goes.
        RemoveFromView(record);
        m_recordset->Remove(row);
        NotifyViews(row);
        return;
    }
    const Row saved = *row;
    if (row->original.empty()) row->original = row->values;
    row->status = TUpdateStatus::usDeleted;
    if (m_connection &&
        (m_lockType == TADOLockType::ltOptimistic || m_lockType == TADOLockType::ltPessimistic)) {
        try {
            ApplyRows({row});
        } catch (...) {
            *row = saved;
            throw;
        }
        RemoveFromView(record);
        NotifyViews(row);
        return;
    }
    RemoveFromView(record);
    NotifyViews(nullptr);
}

TUpdateStatus TCustomADODataSet::RecordStatus() const {
    if (State() == TDataSetState::dsInsert) return TUpdateStatus::usInserted;
    TRecordRef record;
    return Active() && CurrentRecord(record) ? RowOf(record)->status : TUpdateStatus::usUnmodified;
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
    std::vector<Row*> rows;
    for (const auto& r : m_recordset->m_rows)
        if (r->status != TUpdateStatus::usUnmodified) rows.push_back(r.get());
    if (rows.empty()) return;
    ApplyRows(rows);
    Resync();
    NotifyViews(nullptr);
}

void TCustomADODataSet::CancelBatch() {
    CheckActive();
    Cancel();
    if (!m_recordset) return;
    std::vector<const Row*> inserted;
    for (const auto& r : m_recordset->m_rows) {
        if (r->status == TUpdateStatus::usInserted) {
            inserted.push_back(r.get());
        } else if (r->status != TUpdateStatus::usUnmodified) {
            r->values = std::move(r->original);
            r->original.clear();
            r->status = TUpdateStatus::usUnmodified;
        }
    }
    for (TCustomADODataSet* view : m_recordset->m_views)
        if (view != this) view->Cancel();
    for (const Row* r : inserted)
        m_recordset->Remove(r);
    Resync();
    NotifyViews(nullptr);
}

void TCustomADODataSet::AcceptRow(Row* row) {
    if (row->status == TUpdateStatus::usDeleted) {
        m_recordset->Remove(row);
        return;
    }
    row->original.clear();
    row->status = TUpdateStatus::usUnmodified;
}

void TCustomADODataSet::ApplyRows(const std::vector<Row*>& rows) {
    if (!m_connection) {
        for (Row* r : rows)
            AcceptRow(r);
        return;
    }
    const QString table = BaseTable();
    if (table.isEmpty())
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Не удалось определить таблицу для сохранения изменений"));
    std::vector<int> columns;
    for (std::size_t c = 0; c < m_recordset->m_fields.size(); ++c)
        if (m_recordset->m_fields[c].BaseTable.compare(table, Qt::CaseInsensitive) == 0)
            columns.push_back(int(c));
    TSqlConnection& connection = *m_connection;
    const bool own = !connection.InTransaction();
    if (own) connection.BeginTrans();
    try {
        const TimeoutScope timeout(connection, m_commandTimeout);
        for (Row* r : rows)
            ApplyRow(*r, table, columns);
        if (own) connection.CommitTrans();
    } catch (...) {
        if (own && connection.InTransaction()) {
            try {
                connection.RollbackTrans();
            } catch (const Exception&) {
                // The error that ended the batch is the one to report.
            }
        }
        throw;
    }
    for (Row* r : rows)
        AcceptRow(r);
}

void TCustomADODataSet::ApplyRow(Row& row, const QString& table, const std::vector<int>& columns) {
    const auto& fields = m_recordset->m_fields;
    auto column = [&](int c) { return QuoteName(fields[std::size_t(c)].BaseColumn); };
    auto updatable = [&](int c) {
        return (fields[std::size_t(c)].Attributes & (adFldUpdatable | adFldUnknownUpdatable)) != 0;
    };

    // The row is found by its key columns as read, or by every searchable column when it has none.
    std::vector<int> where;
    for (int c : columns)
        if (fields[std::size_t(c)].Attributes & adFldKeyColumn) where.push_back(c);
    if (where.empty())
        for (int c : columns)
            if (!IsBlobFieldType(fields[std::size_t(c)].DataType)) where.push_back(c);
    std::vector<Variant> binds;
    auto whereText = [&] {
        const std::vector<Variant>& old = row.original.empty() ? row.values : row.original;
        QStringList terms;
        for (int c : where) {
            const Variant& v = old[std::size_t(c)];
            if (v.IsEmptyOrNull()) {
                terms << column(c) + QStringLiteral(" IS NULL");
            } else {
                terms << column(c) + QStringLiteral(" = ?");
                binds.push_back(v);
            }
        }
        return terms.join(QStringLiteral(" AND "));
    };
    auto run = [&](const QString& sql) {
        TSqlStatement statement(*m_connection, sql);
        statement.SetParams(binds);
        return statement.Execute();
    };
    auto requireOne = [&](qint64 affected) {
        if (affected != 1)
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Не удалось найти строку для обновления: значения "
                                                "могли измениться с момента чтения"));
    };

    switch (row.status) {
    case TUpdateStatus::usUnmodified:
        return;
    case TUpdateStatus::usDeleted:
        if (where.empty()) break;
        {
            const QString condition = whereText();
            requireOne(run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(QuoteName(table), condition)));
        }
        return;
    case TUpdateStatus::usModified: {
        QStringList sets;
        for (int c : columns)
            if (updatable(c) && !row.values[std::size_t(c)].Identical(row.original[std::size_t(c)])) {
                sets << column(c) + QStringLiteral(" = ?");
                binds.push_back(row.values[std::size_t(c)]);
            }
        if (sets.isEmpty()) return;
        if (where.empty()) break;
        const QString condition = whereText();
        requireOne(run(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                           .arg(QuoteName(table), sets.join(QStringLiteral(", ")), condition)));
        return;
    }
    case TUpdateStatus::usInserted: {
        QStringList names, marks, returning;
        std::vector<int> returned;
        for (int c : columns) {
            if (updatable(c) && !row.values[std::size_t(c)].IsEmptyOrNull()) {
                names << column(c);
                marks << QStringLiteral("?");
                binds.push_back(row.values[std::size_t(c)]);
            } else {
                // Values the database gives the row itself (keys, defaults) come back into it.
                returning << column(c);
                returned.push_back(c);
            }
        }
        QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteName(table))
                                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(QuoteName(table), names.join(QStringLiteral(", ")),
                                                 marks.join(QStringLiteral(", ")));
        if (returned.empty()) {
            run(sql);
            return;
        }
        sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
        TSqlStatement statement(*m_connection, sql);
        statement.SetParams(binds);
        statement.Open();
        if (statement.Next())
            for (std::size_t k = 0; k < returned.size(); ++k)
                row.values[std::size_t(returned[k])] = statement.Value(int(k));
        statement.Close();
        return;
    }
    }
    throw EDatabaseError(
        ErrorPrefix() +
        QStringLiteral("Не удалось определить строку таблицы '%1' для сохранения изменений").arg(table));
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
    return statement.Execute();
}
