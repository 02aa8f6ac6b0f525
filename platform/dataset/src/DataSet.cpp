#include "dataset/DataSet.h"

#include "dataset/DBErrors.h"
#include "dataset/DataSource.h"
#include "variant/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Gives a variable a value for as long as it lives and puts the old one back, also when the code
// in between raises.
template <class T> class TemporaryValue {
public:
    TemporaryValue(T& variable, T value) : m_variable(variable), m_saved(std::exchange(variable, value)) {}
    ~TemporaryValue() { m_variable = m_saved; }
    TemporaryValue(const TemporaryValue&) = delete;
    TemporaryValue& operator=(const TemporaryValue&) = delete;

private:
    T& m_variable;
    T m_saved;
};

} // namespace

struct TDataSet::Buffer {
    bool hasRecord = false;
    TRecordRef record = 0;
    // The record's stored values where the descendant keeps them in place (LoadBuffer asks).
    TRowValues stored;
    std::vector<Variant> values;        // per field
    std::vector<std::uint8_t> fetched;  // the value was read (or written)
    std::vector<std::uint8_t> assigned; // written during the current edit
    bool calculated = false;
    bool touched = false; // a value, a fetched or an assigned mark was set since the last Reset

    // The value of field `i`, read or written.
    void Store(std::size_t i, Variant value) {
        values[i] = std::move(value);
        fetched[i] = 1;
        touched = true;
    }
    void Reset(std::size_t fields) {
        calculated = false;
        // Moving from record to record: the fields stay, and a buffer whose values were all read
        // in place has nothing to clear.
        if (!touched && values.size() == fields) return;
        Clear(fields);
    }
    void Clear(std::size_t fields);
};

void TDataSet::Buffer::Clear(std::size_t fields) {
    if (values.size() == fields) {
        for (Variant& v : values)
            if (!v.IsEmpty()) v = Variant();
        std::fill(fetched.begin(), fetched.end(), std::uint8_t(0));
        std::fill(assigned.begin(), assigned.end(), std::uint8_t(0));
    } else {
        values.assign(fields, Variant());
        fetched.assign(fields, 0);
        assigned.assign(fields, 0);
    }
    touched = false;
}

TDataSet::TDataSet() : m_current(std::make_unique<Buffer>()) {
    m_active = m_current.get();
}

TDataSet::~TDataSet() {
    m_destroying = true;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->SetDataSet(nullptr);
    for (auto& f : m_fields)
        if (auto* df = dynamic_cast<TDataSetField*>(f.get()); df && df->m_nested && !df->m_ownedNested) {
            df->m_nested = nullptr;
        }
}

QString TDataSet::ErrorPrefix() const {
    if (!m_errorCaption.isEmpty()) return QStringLiteral("«%1»: ").arg(m_errorCaption);
    return m_name.isEmpty() ? QString() : m_name + QStringLiteral(": ");
}

// ---- structure -------------------------------------------------------------------------------

void TDataSet::RaiseFieldIndexOutOfRange(int index) const {
    throw EDatabaseError(ErrorPrefix() +
                         QStringLiteral("Номер поля вне допустимого диапазона (%1)").arg(index));
}

TField* TDataSet::FindField(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return f;
    throw EDatabaseError(ErrorPrefix() + QStringLiteral("Поле '%1' не найдено").arg(name));
}

TField* TDataSet::CreateField(const QString& name, TFieldType type, int size, TFieldKind kind) {
    CheckInactive();
    if (name.trimmed().isEmpty()) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задано имя поля"));
    if (FindField(name))
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Поле '%1' уже существует").arg(name));
    std::unique_ptr<TField> f;
    if (type == TFieldType::ftDataSet)
        f.reset(new TDataSetField(this, name, size < 0 ? 0 : size, kind));
    else
        f.reset(new TField(this, name, type, size, kind));
    f->m_persistent = true;
    m_fields.push_back(std::move(f));
    IndexFields();
    return m_fields.back().get();
}

void TDataSet::DestroyFields() {
    CheckInactive();
    SetFields({});
}

Variant TDataSet::FieldValues(const QString& names) const {
    const QStringList list = SplitFieldNames(names);
    if (list.size() == 1) return FieldByName(list[0])->Value();
    std::vector<Variant> values;
    for (const QString& n : list)
        values.push_back(FieldByName(n)->Value());
    return Variant::ArrayOf(values);
}

void TDataSet::SetFieldValues(const QString& names, const Variant& values) {
    const QStringList list = SplitFieldNames(names);
    if (list.size() == 1) {
        FieldByName(list[0])->SetValue(values);
        return;
    }
    if (!values.IsArray() || values.ElementCount() != list.size())
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Число значений не совпадает с числом полей"));
    for (int i = 0; i < list.size(); ++i)
        FieldByName(list[i])->SetValue(values.GetElement(values.LowBound() + i));
}

void TDataSet::CreateDefaultFields() {
    for (const auto& f : m_fields)
        if (f->m_persistent &&
            (f->FieldKind() == TFieldKind::fkData || f->FieldKind() == TFieldKind::fkInternalCalc))
            return;
    std::vector<std::unique_ptr<TField>> made;
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        const TFieldDef& d = m_fieldDefs[i];
        if (d.Hidden || FindField(d.Name)) continue;
        const TFieldKind kind = d.InternalCalc ? TFieldKind::fkInternalCalc : TFieldKind::fkData;
        std::unique_ptr<TField> f;
        if (d.DataType == TFieldType::ftDataSet)
            f.reset(new TDataSetField(this, d.Name, d.Size, kind));
        else
            f.reset(new TField(this, d.Name, d.DataType, d.Size, kind));
        f->m_precision = d.Precision;
        f->m_required = d.Required;
        f->m_readOnly = d.ReadOnly;
        f->m_providerFlags = d.ProviderFlags;
        made.push_back(std::move(f));
    }
    if (made.empty()) return;
    for (auto& f : m_fields)
        made.push_back(std::move(f));
    SetFields(std::move(made));
}

void TDataSet::SetFields(std::vector<std::unique_ptr<TField>> fields) {
    m_fields.swap(fields);
    IndexFields();
    // The fields no longer kept go here, once the list of dataset fields no longer names them.
}

void TDataSet::IndexFields() {
    m_dataSetFields.clear();
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->m_index = int(i);
        if (auto* df = dynamic_cast<TDataSetField*>(m_fields[i].get())) m_dataSetFields.push_back(df);
    }
}

void TDataSet::BindFields() {
    for (auto& f : m_fields) {
        f->m_index = f->m_index < 0 ? 0 : f->m_index;
        f->m_columnInPlace = -1;
        if (f->FieldKind() != TFieldKind::fkData && f->FieldKind() != TFieldKind::fkInternalCalc) {
            f->m_fieldNo = 0;
            continue;
        }
        const int i = m_fieldDefs.IndexOf(f->FieldName());
        if (i < 0)
            throw EDatabaseError(ErrorPrefix() + QStringLiteral("Поле '%1' не найдено").arg(f->FieldName()));
        const TFieldDef& d = m_fieldDefs[i];
        const bool intLike = [](TFieldType a, TFieldType b) {
            return (a == TFieldType::ftAutoInc && b == TFieldType::ftInteger) ||
                   (a == TFieldType::ftInteger && b == TFieldType::ftAutoInc);
        }(f->DataType(), d.DataType);
        if (f->DataType() != d.DataType && !intLike)
            throw EDatabaseError(
                ErrorPrefix() +
                QStringLiteral("Тип поля '%1' не совпадает: ожидается %2, получен %3")
                    .arg(f->FieldName(), FieldTypeName(f->DataType()), FieldTypeName(d.DataType)));
        f->m_fieldNo = i + 1;
        if (d.DataType != TFieldType::ftDataSet) f->m_columnInPlace = i;
        f->m_size = d.Size;
        if (f->m_precision == 0) f->m_precision = d.Precision;
    }
    IndexFields();
    m_columnFields.assign(std::size_t(m_fieldDefs.Count()), -1);
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->m_fieldNo > 0) m_columnFields[std::size_t(m_fields[i]->m_fieldNo - 1)] = int(i);
}

TField* TDataSet::FieldOfColumn(int column) const {
    if (column < 0 || std::size_t(column) >= m_columnFields.size() || m_columnFields[std::size_t(column)] < 0)
        return nullptr;
    return m_fields[std::size_t(m_columnFields[std::size_t(column)])].get();
}

void TDataSet::CloseQuietly() {
    const TemporaryValue destroying(m_destroying, true);
    Close();
}

// ---- opening ---------------------------------------------------------------------------------

void TDataSet::SetActive(bool active) {
    if (active == Active()) return;
    if (active) {
        DoBeforeOpen();
        m_state = TDataSetState::dsOpening;
        try {
            OpenCursor(false);
        } catch (...) {
            m_state = TDataSetState::dsInactive;
            try {
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        m_state = TDataSetState::dsBrowse;
        m_modified = false;
        m_bof = true;
        m_eof = m_view.empty();
        DataEvent(TDataEvent::deUpdateState);
        DoAfterOpen();
    } else {
        if (!m_destroying) {
            DoBeforeClose();
            FlushBeforeClose();
        }
        for (auto& f : m_fields)
            if (auto* df = dynamic_cast<TDataSetField*>(f.get()); df && df->m_nested) df->m_nested->Close();
        m_state = TDataSetState::dsInactive;
        CloseCursor();
        DataEvent(TDataEvent::deUpdateState);
        if (!m_destroying) DoAfterClose();
    }
}

bool TDataSet::RecordWalkObserved() const {
    if (BeforeOpen || AfterOpen || BeforeScroll || AfterScroll || BeforeClose || AfterClose || OnCalcFields ||
        m_filtered || !m_dataSources.empty())
        return true;
    return std::any_of(m_fields.begin(), m_fields.end(), [](const std::unique_ptr<TField>& f) {
        return f->FieldKind() != TFieldKind::fkData || f->DataType() == TFieldType::ftDataSet;
    });
}

void TDataSet::DoAfterOpen() {
    if (AfterOpen) AfterOpen(*this);
    if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::OpenCursor(bool infoQuery) {
    if (infoQuery) {
        InternalInitFieldDefs();
        return;
    }
    InternalOpen();
    CreateDefaultFields();
    BindFields();
    m_current->Reset(m_fields.size());
    m_active = m_current.get();
    m_cursor = -1;
    ApplyFilterText();
    RebuildView();
}

void TDataSet::CloseCursor() {
    InternalClose();
    std::vector<std::unique_ptr<TField>> kept;
    for (auto& f : m_fields) {
        if (f->m_persistent) {
            f->m_fieldNo = 0;
            f->m_columnInPlace = -1;
            kept.push_back(std::move(f));
        }
    }
    SetFields(std::move(kept));
    m_columnFields.clear();
    m_view.clear();
    LogViewChange(TViewChange::vcReset, -1);
    m_cursor = -1;
    m_bof = m_eof = true;
    m_current->Reset(m_fields.size());
    // Its record went with the cursor: a reopened cursor starts without one.
    m_current->hasRecord = false;
    m_current->stored = {};
    m_active = m_current.get();
}

void TDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Операция невозможна: набор данных закрыт"));
}

void TDataSet::CheckInactive() const {
    if (Active())
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Операция невозможна: набор данных открыт"));
}

void TDataSet::CheckEditing() const {
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Набор данных не в режиме редактирования или вставки"));
}

void TDataSet::SetState(TDataSetState state) {
    if (m_state == state) return;
    m_state = state;
    m_modified = false;
    DataEvent(TDataEvent::deUpdateState);
}

// ---- buffers ---------------------------------------------------------------------------------

TDataSet::Buffer& TDataSet::ActiveBuffer() {
    return *m_active;
}
const TDataSet::Buffer& TDataSet::ActiveBufferConst() const {
    return *m_active;
}

void TDataSet::LoadBuffer(Buffer& buffer, int viewIndex) {
    buffer.Reset(m_fields.size());
    buffer.hasRecord = viewIndex >= 0 && std::size_t(viewIndex) < m_view.size();
    buffer.record = buffer.hasRecord ? m_view[std::size_t(viewIndex)] : 0;
    buffer.stored = buffer.hasRecord ? InternalValuesInPlace(buffer.record) : TRowValues();
}

void TDataSet::SetCursor(int index) {
    m_cursor = index;
    LoadBuffer(*m_current, index);
}

void TDataSet::ReloadCurrent() {
    if (m_state == TDataSetState::dsBrowse) LoadBuffer(*m_current, m_cursor);
}

Variant TDataSet::ReadBuffer(Buffer& b, const TField* field) {
    const std::size_t i = std::size_t(field->m_index);
    if (i >= b.values.size()) return Variant::Null();
    switch (field->FieldKind()) {
    case TFieldKind::fkData:
    case TFieldKind::fkInternalCalc:
        if (!b.fetched[i]) {
            const bool stored =
                b.hasRecord && field->m_fieldNo > 0 && field->DataType() != TFieldType::ftDataSet;
            // A browsed record is read in place: its buffer is loaded again whenever the records
            // change, so a copy kept there would only cost a copy more per value.
            if (stored && &b == m_current.get() && m_state == TDataSetState::dsBrowse &&
                std::size_t(field->m_fieldNo - 1) < b.stored.size()) {
                const TStoredValue v = b.stored.At(std::size_t(field->m_fieldNo - 1));
                return v.IsEmpty() ? Variant::Null() : v.Value();
            }
            b.Store(i, stored ? InternalGetValue(b.record, field->m_fieldNo - 1) : Variant::Null());
        }
        break;
    default:
        if (!b.calculated) Calculate(b);
        break;
    }
    const Variant& v = b.values[i];
    return v.IsEmpty() ? Variant::Null() : v;
}

std::optional<TStoredValue> TDataSet::CurrentValueInPlace(const TField* field) {
    // The conditions under which ReadBuffer reads the current record in place (a buffer without
    // a record has no stored values; a field read otherwise has no column in place).
    const Buffer& b = *m_current;
    const auto column = std::size_t(field->m_columnInPlace);
    const auto i = std::size_t(field->m_index);
    if (m_active != &b || m_state != TDataSetState::dsBrowse || column >= b.stored.size() ||
        i >= b.fetched.size() || b.fetched[i])
        return std::nullopt;
    return b.stored.At(column);
}

void TDataSet::Calculate(Buffer& b) {
    b.calculated = true;
    b.touched = true;
    bool hasCalc = false;
    for (auto& f : m_fields) {
        const std::size_t i = std::size_t(f->m_index);
        if (f->FieldKind() == TFieldKind::fkCalculated) {
            hasCalc = true;
            b.values[i] = Variant::Null();
        } else if (f->FieldKind() == TFieldKind::fkLookup) {
            b.values[i] = Variant::Null();
            TDataSet* source = f->LookupDataSet();
            if (!source || !source->Active() || f->KeyFields().isEmpty()) continue;
            const QStringList keys = SplitFieldNames(f->KeyFields());
            std::vector<Variant> values;
            bool anyNull = false;
            for (const QString& k : keys) {
                values.push_back(ReadBuffer(b, FieldByName(k)));
                anyNull = anyNull || values.back().IsNull();
            }
            if (anyNull) continue;
            b.values[i] = source->Lookup(f->LookupKeyFields(),
                                         values.size() == 1 ? values[0] : Variant::ArrayOf(values),
                                         f->LookupResultField());
        } else if (f->FieldKind() == TFieldKind::fkInternalCalc) {
            hasCalc = true;
        }
    }
    if (!hasCalc || !OnCalcFields) return;
    const TemporaryValue active(m_active, &b);
    const TemporaryValue state(m_state, TDataSetState::dsCalcFields);
    DoOnCalcFields();
}

Variant TDataSet::GetFieldValue(const TField* field) {
    // A record walk reads each value where the record keeps it, without the buffer's bookkeeping
    // (a browsed dataset is open).
    if (const auto v = CurrentValueInPlace(field)) return v->IsEmpty() ? Variant::Null() : v->Value();
    CheckActive();
    return ReadBuffer(ActiveBuffer(), field);
}

// Defined next to the dataset's read, which it then takes without a call of its own: a record walk
// reads every value through it.
Variant TField::Value() const {
    return m_dataSet->GetFieldValue(this);
}

void TDataSet::SetFieldValue(TField* field, const Variant& value) {
    CheckActive();
    Buffer& b = ActiveBuffer();
    const std::size_t i = std::size_t(field->m_index);
    const bool calcKind = field->FieldKind() == TFieldKind::fkCalculated ||
                          field->FieldKind() == TFieldKind::fkLookup ||
                          field->FieldKind() == TFieldKind::fkInternalCalc;
    if (m_state == TDataSetState::dsCalcFields) {
        if (!calcKind)
            throw EDatabaseError(
                ErrorPrefix() +
                QStringLiteral("Поле '%1' нельзя изменить при вычислении полей").arg(field->DisplayName()));
        b.Store(i, field->ConvertValue(value));
        return;
    }
    CheckEditing();
    if (field->FieldKind() != TFieldKind::fkData && field->FieldKind() != TFieldKind::fkInternalCalc)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Поле '%1' нельзя изменить").arg(field->DisplayName()));
    if (field->ReadOnly())
        throw EDatabaseError(
            ErrorPrefix() + QStringLiteral("Поле '%1' доступно только для чтения").arg(field->DisplayName()));
    const Variant converted = field->ConvertValue(value);
    const Variant previous = ReadBuffer(b, field);
    b.Store(i, converted);
    if (field->OnValidate) {
        try {
            field->OnValidate(*field);
        } catch (...) {
            b.values[i] = previous;
            throw;
        }
    }
    b.assigned[i] = 1;
    m_modified = true;
    if (m_autoCalcFields) b.calculated = false;
    DataEvent(TDataEvent::deFieldChange, field);
}

Variant TDataSet::GetOldValue(const TField* field) {
    CheckActive();
    const Buffer& b = ActiveBufferConst();
    if (!b.hasRecord || field->m_fieldNo <= 0) return Variant::Null();
    const Variant v = InternalGetOldValue(b.record, field->m_fieldNo - 1);
    return v.IsEmpty() ? Variant::Null() : v;
}

Variant TDataSet::GetNewValue(const TField* field) {
    return GetFieldValue(field);
}

void TDataSet::SetNewValue(TField* field, const Variant& value) {
    SetFieldValue(field, value);
}

Variant TDataSet::GetCurValue(const TField*) {
    return Variant();
}

bool TDataSet::EditingRecord(TRecordRef& record) const {
    record = m_current->record;
    return m_current->hasRecord;
}

Variant TDataSet::BufferValue(int column) const {
    TField* f = FieldOfColumn(column);
    Buffer& b = *m_current;
    if (f) {
        const std::size_t i = std::size_t(f->m_index);
        if (b.fetched[i]) return b.values[i].IsEmpty() ? Variant::Null() : b.values[i];
    }
    if (!b.hasRecord) return Variant::Null();
    return const_cast<TDataSet*>(this)->InternalGetValue(b.record, column);
}

bool TDataSet::BufferAssigned(int column) const {
    TField* f = FieldOfColumn(column);
    return f && m_current->assigned[std::size_t(f->m_index)];
}

bool TDataSet::CurrentRecord(TRecordRef& record) const {
    if (m_cursor < 0 || std::size_t(m_cursor) >= m_view.size()) return false;
    record = m_view[std::size_t(m_cursor)];
    return true;
}

Variant TDataSet::FieldValueAt(int recIndex, const TField* field) {
    CheckActive();
    if (recIndex < 0 || std::size_t(recIndex) >= m_view.size())
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Номер записи вне допустимого диапазона (%1)").arg(recIndex));
    if (recIndex == m_cursor && (m_state == TDataSetState::dsBrowse || m_state == TDataSetState::dsEdit))
        return ReadBuffer(*m_current, field); // the record being edited shows its new values
    // A stored value needs no buffer: a view reading a column of every record reads it in place.
    if (field->FieldKind() == TFieldKind::fkData && field->m_fieldNo > 0 &&
        field->DataType() != TFieldType::ftDataSet) {
        const TRecordRef record = m_view[std::size_t(recIndex)];
        const TRowValues stored = InternalValuesInPlace(record);
        const std::size_t column = std::size_t(field->m_fieldNo - 1);
        const Variant v = column < stored.size() ? stored.Get(column) : InternalGetValue(record, int(column));
        return v.IsEmpty() ? Variant::Null() : v;
    }
    Buffer temp;
    LoadBuffer(temp, recIndex);
    const TemporaryValue active(m_active, &temp);
    return ReadBuffer(temp, field);
}

bool TDataSet::StoredValueAt(int recIndex, const TField* field, Variant& value) {
    if (!Active() || recIndex < 0 || std::size_t(recIndex) >= m_view.size()) return false;
    if (recIndex == m_cursor && m_state != TDataSetState::dsBrowse) return false;
    if (field->FieldKind() != TFieldKind::fkData || field->m_fieldNo <= 0 ||
        field->DataType() == TFieldType::ftDataSet)
        return false;
    const TRowValues stored = InternalValuesInPlace(m_view[std::size_t(recIndex)]);
    const std::size_t column = std::size_t(field->m_fieldNo - 1);
    if (column >= stored.size()) return false;
    value = stored.Get(column);
    return true;
}

// ---- the visible records ---------------------------------------------------------------------

void TDataSet::ApplyFilterText() {
    if (!Active() && m_state != TDataSetState::dsOpening) return;
    m_filterExpr.Bind([this](const QString& name) {
        const TField* f = FindField(name);
        return f ? f->m_index : -1;
    });
}

bool TDataSet::RecordPassesFilter(TRecordRef record) {
    if (!m_filtered || (m_filterExpr.IsEmpty() && !OnFilterRecord)) return true;
    Buffer temp;
    temp.Reset(m_fields.size());
    temp.hasRecord = true;
    temp.record = record;
    const TemporaryValue active(m_active, &temp);
    const TemporaryValue state(m_state, TDataSetState::dsFilter);
    bool accept = true;
    if (!m_filterExpr.IsEmpty())
        accept = m_filterExpr.Evaluate(
            [&](int slot) { return ReadBuffer(temp, m_fields[std::size_t(slot)].get()); });
    if (accept && OnFilterRecord) OnFilterRecord(*this, accept);
    return accept;
}

int TDataSet::IndexInView(TRecordRef record) const {
    if (m_cursor >= 0 && std::size_t(m_cursor) < m_view.size() && m_view[std::size_t(m_cursor)] == record)
        return m_cursor;
    const auto it = std::find(m_view.begin(), m_view.end(), record);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

void TDataSet::RebuildView() {
    TRecordRef current = 0;
    const bool had = m_state == TDataSetState::dsBrowse
                         ? CurrentRecord(current)
                         : (m_current->hasRecord ? (current = m_current->record, true) : false);
    const int oldCursor = m_cursor;
    TRecordList records = InternalRecords();
    if (m_filtered && (!m_filterExpr.IsEmpty() || OnFilterRecord)) {
        TRecordList kept;
        kept.reserve(records.size());
        for (TRecordRef r : records)
            if (RecordPassesFilter(r)) kept.push_back(r);
        records = std::move(kept);
    }
    m_view = std::move(records);
    LogViewChange(TViewChange::vcReset, -1);
    int index = -1;
    if (had) {
        const auto it = std::find(m_view.begin(), m_view.end(), current);
        if (it != m_view.end()) index = int(it - m_view.begin());
    }
    if (index < 0 && !m_view.empty()) index = std::clamp(oldCursor, 0, int(m_view.size()) - 1);
    m_cursor = index;
    if (m_view.empty()) m_bof = m_eof = true;
    if (m_state == TDataSetState::dsBrowse || m_state == TDataSetState::dsOpening)
        LoadBuffer(*m_current, m_cursor);
}

void TDataSet::RemoveFromView(TRecordRef record) {
    const int i = IndexInView(record);
    if (i < 0) return;
    m_view.erase(m_view.begin() + i);
    LogViewChange(TViewChange::vcRemoved, i);
    if (m_cursor > i || m_cursor >= int(m_view.size())) --m_cursor;
    if (m_view.empty()) m_cursor = -1;
}

int TDataSet::ViewPosition(TRecordRef, int hint) {
    return std::clamp(hint, 0, int(m_view.size()));
}

int TDataSet::PlaceRecord(TRecordRef record, int hint, bool inView) {
    if (inView) RemoveFromView(record);
    if (!RecordPassesFilter(record)) return -1;
    const int pos = ViewPosition(record, hint);
    if (pos < 0) return -1;
    const int at = int(std::min<std::size_t>(std::size_t(pos), m_view.size()));
    m_view.insert(m_view.begin() + at, record);
    LogViewChange(TViewChange::vcInserted, at);
    if (m_cursor >= pos) ++m_cursor;
    return pos;
}

void TDataSet::LogViewChange(TViewChange::TKind kind, int position) {
    const std::size_t slot = std::size_t(m_viewVersion % ViewLogCapacity);
    if (m_viewLog.size() < std::size_t(ViewLogCapacity)) m_viewLog.resize(std::size_t(ViewLogCapacity));
    m_viewLog[slot] = TViewChange{kind, position};
    ++m_viewVersion;
}

bool TDataSet::ViewChangesSince(std::uint64_t version, std::vector<TViewChange>& changes) const {
    changes.clear();
    if (version > m_viewVersion || m_viewVersion - version > std::uint64_t(ViewLogCapacity)) return false;
    for (std::uint64_t v = version; v < m_viewVersion; ++v)
        changes.push_back(m_viewLog[std::size_t(v % ViewLogCapacity)]);
    return true;
}

void TDataSet::MoveToRecord(TRecordRef record) {
    const int i = IndexInView(record);
    if (i >= 0) SetCursor(i);
}

// ---- navigation ------------------------------------------------------------------------------

bool TDataSet::IsEmpty() const {
    return m_view.empty();
}

int TDataSet::RecordCount() const {
    return Active() ? int(m_view.size()) : 0;
}

int TDataSet::RecNo() const {
    if (!Active() || m_state == TDataSetState::dsInsert || m_cursor < 0) return -1;
    return m_cursor + 1;
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (m_view.empty()) return;
    const int target = std::clamp(recNo, 1, int(m_view.size())) - 1;
    if (target == m_cursor) return;
    DoBeforeScroll();
    SetCursor(target);
    m_bof = m_eof = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    if (m_view.empty()) {
        m_cursor = -1;
        LoadBuffer(*m_current, -1);
        m_bof = m_eof = true;
    } else {
        SetCursor(0);
        m_bof = true;
        m_eof = false;
    }
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    while (FetchMore()) {
    }
    if (m_view.empty()) {
        m_cursor = -1;
        LoadBuffer(*m_current, -1);
        m_bof = m_eof = true;
    } else {
        SetCursor(int(m_view.size()) - 1);
        m_eof = true;
        m_bof = false;
    }
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    if (distance == 0 || (distance > 0 && m_eof) || (distance < 0 && m_bof)) return 0;
    m_bof = m_eof = false;
    DoBeforeScroll();
    int moved = 0;
    int cursor = m_cursor;
    if (distance > 0) {
        while (moved < distance) {
            if (cursor + 1 < int(m_view.size())) {
                ++cursor;
                ++moved;
            } else if (!FetchMore()) {
                m_eof = true;
                break;
            }
        }
    } else {
        while (moved > distance) {
            if (cursor > 0) {
                --cursor;
                --moved;
            } else {
                m_bof = true;
                break;
            }
        }
    }
    if (m_view.empty()) m_bof = m_eof = true;
    if (moved != 0) SetCursor(cursor);
    DataEvent(TDataEvent::deDataSetScroll, nullptr, moved);
    DoAfterScroll();
    return moved;
}

TBookmark TDataSet::InternalBookmark(TRecordRef record) const {
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

bool TDataSet::InternalBookmarkRecord(const TBookmark& bookmark, TRecordRef& record) const {
    if (bookmark.size() != sizeof record) return false;
    std::memcpy(&record, bookmark.constData(), sizeof record);
    return true;
}

TBookmark TDataSet::Bookmark() const {
    TRecordRef r;
    if (!Active() || m_state == TDataSetState::dsInsert || !CurrentRecord(r)) return TBookmark();
    return InternalBookmark(r);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    TRecordRef r;
    return Active() && !bookmark.isEmpty() && InternalBookmarkRecord(bookmark, r) && IndexInView(r) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    TRecordRef r;
    const int i = (!bookmark.isEmpty() && InternalBookmarkRecord(bookmark, r)) ? IndexInView(r) : -1;
    if (i < 0) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Запись не найдена"));
    DoBeforeScroll();
    SetCursor(i);
    m_bof = m_eof = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    TRecordRef ra, rb;
    const int ia = InternalBookmarkRecord(a, ra) ? IndexInView(ra) : -1;
    const int ib = InternalBookmarkRecord(b, rb) ? IndexInView(rb) : -1;
    if (ia >= 0 && ib >= 0) return ia < ib ? -1 : (ia > ib ? 1 : 0);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- editing ---------------------------------------------------------------------------------

bool TDataSet::CanModify() const {
    return Active() && GetCanModify();
}

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& handler) {
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = TDataAction::daFail;
            if (handler) handler(*this, e, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) throw EAbort(QString());
        }
    }
}

void TDataSet::Edit() {
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) return;
    CheckActive();
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Набор данных доступен только для чтения"));
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    std::fill(m_current->assigned.begin(), m_current->assigned.end(), 0);
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    DoAfterEdit();
}

void TDataSet::Insert() {
    BeginInsertAppend(false);
}
void TDataSet::Append() {
    BeginInsertAppend(true);
}

void TDataSet::BeginInsertAppend(bool append) {
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Набор данных доступен только для чтения"));
    DoBeforeInsert();
    DoBeforeScroll();
    if (append) {
        while (FetchMore()) {
        }
    }
    m_insertPos = append ? int(m_view.size()) : std::max(m_cursor, 0);
    InternalInsert();
    m_current->Reset(m_fields.size());
    m_current->hasRecord = false;
    m_current->stored = {};
    for (auto& f : m_fields)
        if (f->FieldKind() == TFieldKind::fkData || f->FieldKind() == TFieldKind::fkInternalCalc) {
            m_current->Store(std::size_t(f->m_index), Variant::Null());
        }
    SetState(TDataSetState::dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        InternalCancel();
        m_state = TDataSetState::dsBrowse;
        LoadBuffer(*m_current, m_cursor);
        DataEvent(TDataEvent::deUpdateState);
        DataEvent(TDataEvent::deDataSetChange);
        throw;
    }
    m_modified = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::CheckRecordBeforePost() {
    for (auto& f : m_fields) {
        if (f->FieldKind() != TFieldKind::fkData || !f->Required() || f->ReadOnly() ||
            f->DataType() == TFieldType::ftAutoInc || f->DataType() == TFieldType::ftDataSet)
            continue;
        if (ReadBuffer(*m_current, f.get()).IsNull())
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Поле '%1' должно иметь значение").arg(f->DisplayName()));
    }
}

void TDataSet::Post() {
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert) return;
    UpdateRecord();
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforePost();
    const bool inserting = m_state == TDataSetState::dsInsert;
    const int hint = inserting ? m_insertPos : std::max(m_cursor, 0);
    TRecordRef record = 0;
    CheckOperation(
        [&] {
            CheckRecordBeforePost();
            record = InternalPost();
        },
        OnPostError);
    m_state = TDataSetState::dsBrowse;
    int pos = PlaceRecord(record, hint, !inserting);
    if (pos < 0) pos = m_view.empty() ? -1 : std::clamp(hint, 0, int(m_view.size()) - 1);
    SetCursor(pos);
    if (m_view.empty())
        m_bof = m_eof = true;
    else
        m_bof = m_eof = false;
    m_modified = false;
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterPost();
}

void TDataSet::CancelInternal() {
    InternalCancel();
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    LoadBuffer(*m_current, m_cursor);
}

void TDataSet::Cancel() {
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert) return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeCancel();
    CancelInternal();
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty())
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Операция невозможна: в наборе данных нет записей"));
    if (!CanModify())
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Набор данных доступен только для чтения"));
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    m_state = TDataSetState::dsBrowse;
    if (m_cursor >= int(m_view.size())) m_cursor = int(m_view.size()) - 1;
    SetCursor(m_cursor);
    if (m_view.empty()) m_bof = m_eof = true;
    m_modified = false;
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert) return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::UpdateRecord() {
    CheckEditing();
    DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::ClearFields() {
    CheckEditing();
    for (auto& f : m_fields)
        if (f->FieldKind() == TFieldKind::fkData && !f->ReadOnly() && f->DataType() != TFieldType::ftDataSet)
            f->SetValue(Variant::Null());
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
    Insert();
    for (std::size_t i = 0; i < values.size() && i < m_fields.size(); ++i)
        if (!values[i].IsEmpty()) m_fields[i]->SetValue(values[i]);
    Post();
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
    Append();
    for (std::size_t i = 0; i < values.size() && i < m_fields.size(); ++i)
        if (!values[i].IsEmpty()) m_fields[i]->SetValue(values[i]);
    Post();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    InternalRefresh();
    RebuildView();
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterRefresh();
}

void TDataSet::Resync() {
    CheckActive();
    RebuildView();
    DataEvent(TDataEvent::deDataSetChange);
}

// ---- search ----------------------------------------------------------------------------------

std::vector<int> TDataSet::ResolveFields(const QString& names) const {
    std::vector<int> result;
    for (const QString& n : SplitFieldNames(names))
        result.push_back(FieldByName(n)->m_index);
    if (result.empty()) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не заданы поля поиска"));
    return result;
}

bool TDataSet::RecordMatches(Buffer& buffer, const std::vector<int>& fields,
                             const std::vector<Variant>& values, TLocateOptions options) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const TField* f = m_fields[std::size_t(fields[k])].get();
        const Variant v = ReadBuffer(buffer, f);
        const Variant& key = values[k];
        if (key.IsEmptyOrNull()) {
            if (!v.IsNull()) return false;
            continue;
        }
        if (v.IsNull()) return false;
        if (IsTextFieldType(f->DataType()) || key.IsString()) {
            const QString a = v.IsByteArray() ? QString::fromUtf8(v.Bytes()) : v.ToString();
            QString b;
            try {
                b = key.ToString();
            } catch (const Exception&) {
                return false;
            }
            const Qt::CaseSensitivity cs =
                (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (options & loPartialKey) {
                if (!a.startsWith(b, cs)) return false;
            } else if (a.compare(b, cs) != 0) {
                if (IsTextFieldType(f->DataType())) return false;
                // A text key for a typed field: compare after converting the key.
                try {
                    if (!f->ConvertValue(key).Identical(v)) return false;
                } catch (const Exception&) {
                    return false;
                }
            }
            continue;
        }
        try {
            const Variant converted = f->ConvertValue(key);
            if (converted.Compare(v) != TVariantRelationship::vrEqual) return false;
        } catch (const Exception&) {
            return false;
        }
    }
    return true;
}

bool TDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    const std::vector<int> fields = ResolveFields(keyFields);
    std::vector<Variant> values;
    if (fields.size() == 1) {
        values.push_back(keyValues.IsArray() && !keyValues.IsByteArray() && keyValues.ElementCount() == 1
                             ? keyValues.GetElement(keyValues.LowBound())
                             : keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.ElementCount() != int(fields.size()))
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Число значений не совпадает с числом полей"));
        for (int i = 0; i < int(fields.size()); ++i)
            values.push_back(keyValues.GetElement(keyValues.LowBound() + i));
    }
    while (FetchMore()) {
    }
    Buffer temp;
    for (std::size_t i = 0; i < m_view.size(); ++i) {
        LoadBuffer(temp, int(i));
        bool match;
        {
            const TemporaryValue active(m_active, &temp);
            match = RecordMatches(temp, fields, values, options);
        }
        if (match) {
            DoBeforeScroll();
            SetCursor(int(i));
            m_bof = m_eof = false;
            DataEvent(TDataEvent::deDataSetChange);
            DoAfterScroll();
            return true;
        }
    }
    return false;
}

Variant TDataSet::Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields) {
    CheckActive();
    const std::vector<int> fields = ResolveFields(keyFields);
    const std::vector<int> results = ResolveFields(resultFields);
    std::vector<Variant> values;
    if (fields.size() == 1) {
        values.push_back(keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.ElementCount() != int(fields.size()))
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Число значений не совпадает с числом полей"));
        for (int i = 0; i < int(fields.size()); ++i)
            values.push_back(keyValues.GetElement(keyValues.LowBound() + i));
    }
    Buffer temp;
    const TemporaryValue active(m_active, &temp);
    const TemporaryValue state(m_state, TDataSetState::dsBrowse);
    for (std::size_t i = 0; i < m_view.size(); ++i) {
        LoadBuffer(temp, int(i));
        if (!RecordMatches(temp, fields, values, 0)) continue;
        if (results.size() == 1) return ReadBuffer(temp, m_fields[std::size_t(results[0])].get());
        std::vector<Variant> out;
        for (int r : results)
            out.push_back(ReadBuffer(temp, m_fields[std::size_t(r)].get()));
        return Variant::ArrayOf(out);
    }
    return Variant::Null();
}

// ---- filtering -------------------------------------------------------------------------------

void TDataSet::SetFilter(const QString& text) {
    TFilterExpression e = TFilterExpression::Parse(text, m_filterOptions);
    if (Active()) {
        CheckBrowseMode();
        e.Bind([this](const QString& name) {
            const TField* f = FindField(name);
            return f ? f->m_index : -1;
        });
    }
    m_filterText = text;
    m_filterExpr = std::move(e);
    if (Active() && m_filtered) {
        RebuildView();
        First();
    }
}

void TDataSet::SetFiltered(bool filtered) {
    if (m_filtered == filtered) return;
    if (Active()) CheckBrowseMode();
    m_filtered = filtered;
    if (Active()) {
        RebuildView();
        First();
    }
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    if (m_filterOptions == options) return;
    m_filterOptions = options;
    SetFilter(m_filterText);
}

// ---- notification ----------------------------------------------------------------------------

void TDataSet::DisableControls() {
    ++m_disableCount;
}

void TDataSet::EnableControls() {
    if (m_disableCount == 0) return;
    if (--m_disableCount == 0 && m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        DataEvent(TDataEvent::deUpdateState);
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::NotifyNestedDataSets() {
    for (TDataSetField* f : m_dataSetFields)
        if (f->m_nested) f->m_nested->NestedParentChanged();
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int info) {
    if (event == TDataEvent::deFieldChange && field && field->OnChange) field->OnChange(*field);
    if (event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll ||
        event == TDataEvent::deUpdateState || event == TDataEvent::deRecordChange)
        NotifyNestedDataSets();
    if (m_disableCount > 0) {
        if (event != TDataEvent::deUpdateRecord && event != TDataEvent::deCheckBrowseMode)
            m_changedWhileDisabled = true;
        return;
    }
    if (!m_dataSources.empty()) NotifyDataSources(event, field, info);
}

void TDataSet::NotifyDataSources(TDataEvent event, TField* field, int info) {
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        if (std::find(m_dataSources.begin(), m_dataSources.end(), s) != m_dataSources.end())
            s->Notify(event, field, info);
}

std::unique_ptr<TDataSet> TDataSet::CreateNestedDataSet(TDataSetField* field) {
    throw EDatabaseError(
        ErrorPrefix() +
        QStringLiteral("Набор данных не поддерживает вложенные наборы (поле '%1')").arg(field->FieldName()));
}
