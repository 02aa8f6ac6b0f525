/*
 * Keeps a set of rows, each with its update status and, for modified and deleted rows, its
 * original values, in a store that is described by the field list. The field list lives twice, in
 * m_fields and in the store's metadata, and both must change together. Changed rows of another set
 * come in through AppendPendingRows, which hands each one to AppendLoaded, where the value counts
 * are checked before the store takes the row.
 */
#include "sqldb/ADORecordset.h"

#include <dataset/DBErrors.h>

namespace {

// The store's view of the fields: their names and types.
std::shared_ptr<const TPacketMetadata> MetadataOf(const std::vector<TADOFieldDesc>& fields) {
    auto meta = std::make_shared<TPacketMetadata>();
    for (const TADOFieldDesc& f : fields) {
        TPacketField field;
        field.Name = f.Name;
        field.DataType = f.DataType;
        meta->Fields.push_back(std::move(field));
    }
    return meta;
}

} // namespace

TADORecordset::TADORecordset() : m_store(MetadataOf({}), TChangeTracking::ctPending) {}

// The metadata is built from m_fields because the parameter has been moved from by then, so
// m_fields has to be declared before m_store in the class.
TADORecordset::TADORecordset(std::vector<TADOFieldDesc> fields)
    : m_fields(std::move(fields)), m_store(MetadataOf(m_fields), TChangeTracking::ctPending) {}

void TADORecordset::AppendField(const TADOFieldDesc& field) {
    // A row holds one value per field, so a field added after the first row would leave the rows
    // already there a value short.
    if (!m_store.rows.empty())
        throw EDatabaseError(
            QStringLiteral("Нельзя добавить поле '%1' в набор записей, содержащий строки").arg(field.Name));
    if (field.Name.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Не задано имя поля"));
    // The lookup ignores case, so "ID" and "id" count as the same field; FieldIndex could only
    // ever find the first of them.
    if (FieldIndex(field.Name) >= 0)
        throw EDatabaseError(QStringLiteral("Поле '%1' описано дважды").arg(field.Name));
    m_fields.push_back(field);
    m_store.SetMeta(MetadataOf(m_fields));
}

int TADORecordset::FieldIndex(const QString& name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TADORecordset::RecordCount() const {
    return m_store.RecordCount();
}

int TADORecordset::PendingCount() const {
    return m_store.PendingCount();
}

const TStoredRow& TADORecordset::RowAt(int row) const {
    if (row < 0 || row >= RowCount())
        throw EDatabaseError(QStringLiteral("Строка %1 вне набора записей").arg(row));
    return *m_store.rows[std::size_t(row)];
}

TUpdateStatus TADORecordset::RowStatus(int row) const {
    return RowAt(row).Status();
}

std::vector<Variant> TADORecordset::RowValues(int row) const {
    return m_store.Values(RowAt(row)).ToVector();
}

const std::vector<Variant>& TADORecordset::RowOriginal(int row) const {
    return RowAt(row).Original();
}

void TADORecordset::AppendPendingRows(const TADORecordset& other, TUpdateStatusSet states) {
    // Unequal sizes skip the loop altogether, which keeps the index within both lists. Fields must
    // agree by position, as values are carried over by position too.
    bool same = other.m_fields.size() == m_fields.size();
    for (std::size_t i = 0; same && i < m_fields.size(); ++i)
        same = other.m_fields[i].DataType == m_fields[i].DataType &&
               other.m_fields[i].Name.compare(m_fields[i].Name, Qt::CaseInsensitive) == 0;
    if (!same)
        throw EDatabaseError(QStringLiteral("Изменения наборов записей с разными полями не соединяются"));
    for (const TStoredRow* row : other.m_store.rows) {
        if (!row->Changed() || row->Dropped()) continue;
        const TUpdateStatus status = row->Status();
        // Unchanged rows were skipped above, so a status that is neither inserted nor deleted is
        // taken as modified.
        const TUpdateStatusSet bit = status == TUpdateStatus::usInserted  ? usfInserted
                                     : status == TUpdateStatus::usDeleted ? usfDeleted
                                                                          : usfModified;
        if (!(states & bit)) continue;
        std::vector<Variant> values = other.m_store.Values(*row).ToVector();
        std::vector<Variant> original;
        // A changed row without kept original values gets a copy of its current ones, since
        // AppendLoaded requires a full set here. An inserted row passes an empty list.
        if (status == TUpdateStatus::usModified || status == TUpdateStatus::usDeleted)
            original = row->Original().empty() ? values : row->Original();
        AppendLoaded(status, std::move(values), std::move(original));
    }
}

void TADORecordset::AppendLoaded(TUpdateStatus status, std::vector<Variant> values,
                                 std::vector<Variant> original) {
    const bool keepsOriginal = status == TUpdateStatus::usModified || status == TUpdateStatus::usDeleted;
    // With three fields, a modified or deleted row must bring 3 values and 3 originals, an
    // inserted one 3 and 0.
    if (values.size() != m_fields.size() || original.size() != (keepsOriginal ? m_fields.size() : 0))
        throw EDataPacketError(
            QStringLiteral("Повреждённый набор записей: число значений строки не совпадает с числом полей"));
    m_store.Load(std::move(values), RowStateOf(status), std::move(original));
}
