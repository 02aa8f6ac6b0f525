#include "sqldb/ADORecordset.h"

#include <dataset/DBErrors.h>

#include <algorithm>

void TADORecordset::AppendField(const TADOFieldDesc& field) {
    if (!m_rows.empty())
        throw EDatabaseError(
            QStringLiteral("Нельзя добавить поле '%1' в набор записей, содержащий строки").arg(field.Name));
    if (field.Name.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Не задано имя поля"));
    if (FieldIndex(field.Name) >= 0)
        throw EDatabaseError(QStringLiteral("Поле '%1' описано дважды").arg(field.Name));
    m_fields.push_back(field);
}

int TADORecordset::FieldIndex(const QString& name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TADORecordset::RecordCount() const {
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [](const auto& r) { return r->status != TUpdateStatus::usDeleted; }));
}

int TADORecordset::PendingCount() const {
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [](const auto& r) { return r->status != TUpdateStatus::usUnmodified; }));
}

TADORecordset::Row* TADORecordset::Add(std::vector<Variant> values, TUpdateStatus status, const Row* before) {
    auto row = std::make_unique<Row>();
    row->id = m_nextId++;
    row->status = status;
    row->values = std::move(values);
    row->values.resize(m_fields.size(), Variant::Null());
    Row* added = row.get();
    const auto at =
        std::find_if(m_rows.begin(), m_rows.end(), [before](const auto& r) { return r.get() == before; });
    m_rows.insert(at, std::move(row));
    return added;
}

void TADORecordset::Remove(const Row* row) {
    m_rows.erase(
        std::remove_if(m_rows.begin(), m_rows.end(), [row](const auto& r) { return r.get() == row; }),
        m_rows.end());
}

TADORecordset::Row* TADORecordset::Find(std::uint32_t id) const {
    for (const auto& r : m_rows)
        if (r->id == id) return r.get();
    return nullptr;
}

const TADORecordset::Row& TADORecordset::RowAt(int row) const {
    if (row < 0 || row >= int(m_rows.size()))
        throw EDatabaseError(QStringLiteral("Строка %1 вне набора записей").arg(row));
    return *m_rows[std::size_t(row)];
}

TUpdateStatus TADORecordset::RowStatus(int row) const {
    return RowAt(row).status;
}

const std::vector<Variant>& TADORecordset::RowValues(int row) const {
    return RowAt(row).values;
}

const std::vector<Variant>& TADORecordset::RowOriginal(int row) const {
    return RowAt(row).original;
}

void TADORecordset::AppendLoaded(TUpdateStatus status, std::vector<Variant> values,
                                 std::vector<Variant> original) {
    const bool keepsOriginal = status == TUpdateStatus::usModified || status == TUpdateStatus::usDeleted;
    if (values.size() != m_fields.size() || original.size() != (keepsOriginal ? m_fields.size() : 0))
        throw EDataPacketError(
            QStringLiteral("Повреждённый набор записей: число значений строки не совпадает с числом полей"));
    Row* row = Add(std::move(values), status, nullptr);
    row->original = std::move(original);
}
