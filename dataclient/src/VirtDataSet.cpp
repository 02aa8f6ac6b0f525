/*
 * Implements a dataset that stores no records of its own: handlers supply the record count and the
 * values and carry out posts and deletes. A record is known only by its index, from 0 to the count
 * less one; InternalRecords lists those indexes, and InternalGetValue gets a value through
 * FetchValue. After a delete or a post the view is rebuilt, since the handlers may have moved
 * records. A master link makes the open dataset resync when its master changes or is disabled.
 */
#include "dataclient/VirtDataSet.h"

#include <coreui/QzDialogs.h>
#include <dataset/DBErrors.h>
#include <variant/ExceptionText.h>

namespace {

// The field types whose values a virtual dataset hands out.
bool IsVirtualFieldType(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftWideString:
    case TFieldType::ftLargeint:
    case TFieldType::ftVariant:
    case TFieldType::ftInterface:
    case TFieldType::ftIDispatch:
    case TFieldType::ftGuid:
        return true;
    default:
        return false;
    }
}

} // namespace

void HandleVirtualDatasetException(const std::exception& error) {
    try {
        ErrorMsg(ExceptionText(error));
    } catch (...) {
        // Called where nothing may escape (destructors): the box itself failing is dropped.
    }
}

// ---- master link -----------------------------------------------------------------------------

TQzVirtualMasterDataLink::TQzVirtualMasterDataLink(TCustomQzVirtualDataset* dataSet)
    : TMasterDataLink(dataSet) {
    // A master that is closed or being destroyed is ignored, so the detail does not resync against
    // it.
    const auto masterOpen = [this] {
        const TDataSet* master = DataSet();
        return master && master->Active() && !master->Destroying();
    };
    OnMasterChange = [this, dataSet, masterOpen] {
        if (masterOpen()) dataSet->MasterChanged(DataSet());
    };
    OnMasterDisable = [this, dataSet, masterOpen] {
        if (masterOpen()) dataSet->MasterDisabled(DataSet());
    };
}

// ---- the dataset -----------------------------------------------------------------------------

TCustomQzVirtualDataset::TCustomQzVirtualDataset()
    : m_masterLink(std::make_unique<TQzVirtualMasterDataLink>(this)) {}

TCustomQzVirtualDataset::~TCustomQzVirtualDataset() {
    BeginDestroy();
    // The link's handlers hold a plain pointer to this dataset, so the link is detached from its
    // source while the dataset's members still exist.
    m_masterLink->SetDataSource(nullptr);
}

void TCustomQzVirtualDataset::VirtualError(const QString& text) const {
    throw EQzVirtualDatasetError(Name().isEmpty() ? text : Name() + QStringLiteral(": ") + text);
}

int TCustomQzVirtualDataset::RecordCount() const {
    // Without a handler the count stays -1: InternalRecords then yields no records and SetIndex
    // rejects every value.
    int count = -1;
    if (OnGetRecordCount) OnGetRecordCount(const_cast<TCustomQzVirtualDataset&>(*this), count);
    return count;
}

void TCustomQzVirtualDataset::SetIndex(int value) {
    if (value < 0 || value >= RecordCount()) VirtualError(SVirtualIndexOutOfRange);
    // Indexes count from 0 and record numbers from 1: with 5 records, index 4 becomes record
    // number 5 and index 5 is refused.
    SetRecNo(value + 1);
}

void TCustomQzVirtualDataset::DoDeleteRecord(int index) {
    if (OnDeleteRecord) OnDeleteRecord(*this, index);
}

void TCustomQzVirtualDataset::DoGetFieldValue(TField* field, int index, Variant& value) {
    if (OnGetFieldValue) OnGetFieldValue(*this, field, index, value);
}

void TCustomQzVirtualDataset::DoPostData(int index) {
    if (OnPostData) OnPostData(*this, index);
}

void TCustomQzVirtualDataset::MasterChanged(TObject*) {
    if (Active()) Resync();
}

void TCustomQzVirtualDataset::MasterDisabled(TObject*) {
    if (Active()) Resync();
}

void TCustomQzVirtualDataset::InternalInitFieldDefs() {
    // The definitions are derived from the fields already made. Kinds other than data and
    // internally calculated are left out, as is a second field of the same name.
    FieldDefs().Clear();
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* f = Fields(i);
        if (f->FieldKind() != TFieldKind::fkData && f->FieldKind() != TFieldKind::fkInternalCalc) continue;
        if (FieldDefs().IndexOf(f->FieldName()) >= 0) continue;
        TFieldDef& d = FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        d.ReadOnly = f->ReadOnly();
        d.InternalCalc = f->FieldKind() == TFieldKind::fkInternalCalc;
        if (f->DataType() == TFieldType::ftBCD) d.Precision = f->Precision();
    }
}

void TCustomQzVirtualDataset::InternalOpen() {
    // Fields must exist beforehand, because the definitions come from them and not the other way
    // round.
    if (FieldCount() == 0) VirtualError(SVirtualPersistentFields);
    InternalInitFieldDefs();
}

TRecordList TCustomQzVirtualDataset::InternalRecords() {
    const int count = RecordCount();
    TRecordList records;
    for (int i = 0; i < count; ++i)
        records.push_back(TRecordRef(i));
    return records;
}

Variant TCustomQzVirtualDataset::FetchValue(TField* field, int index) {
    Variant value;
    // The handler runs before the type check, so it is called even for a field type that is then
    // refused. A value it leaves Empty becomes Null; others are converted by the field.
    DoGetFieldValue(field, index, value);
    if (!IsVirtualFieldType(field->DataType()))
        VirtualError(
            SVirtualUnsupportedFieldType.arg(FieldTypeName(field->DataType()), field->DisplayName()));
    return value.IsEmpty() ? Variant::Null() : field->ConvertValue(value);
}

Variant TCustomQzVirtualDataset::InternalGetValue(TRecordRef record, int column) {
    TField* field = FieldOfColumn(column);
    if (!field) return Variant::Null();
    try {
        return FetchValue(field, int(record));
    } catch (...) {
        // A value that cannot be read leaves no half-shown record behind.
        const TDataSetState state = State();
        // In other states the dataset is not closed and only the error goes on.
        if (state == TDataSetState::dsBrowse || state == TDataSetState::dsEdit ||
            state == TDataSetState::dsInsert) {
            // A failure of Close is dropped so that the throw below passes on the original error.
            try {
                Close();
            } catch (...) {
            }
        }
        throw;
    }
}

Variant TCustomQzVirtualDataset::GetOldValue(const TField* field) {
    CheckActive();
    const TDataSetState state = State();
    const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
    // Outside editing, or for a field with nothing assigned in the edit buffer, the current value
    // is also the old one.
    if (!editing || field->FieldNo() <= 0 || !BufferAssigned(field->FieldNo() - 1))
        return GetFieldValue(field);
    TRecordRef record;
    // With no existing record under edit, as in an insert, there is no earlier value to ask the
    // handler for.
    if (!EditingRecord(record)) return Variant::Null();
    // The handler's data is not changed before the post: it still holds the previous value.
    return FetchValue(const_cast<TField*>(field), int(record));
}

TRecordRef TCustomQzVirtualDataset::InternalPost() {
    TRecordRef record;
    if (EditingRecord(record)) {
        DoPostData(int(record));
        return record;
    }
    // A record appended after the last one is posted with -1; one inserted before a record takes
    // that record's index.
    const TRecordList& visible = VisibleRecords();
    // The insert position counts visible records, so it is translated into the record's own index:
    // at position 2, where visible[2] is record 4, the handler gets 4. A negative position or one
    // past the end posts -1; if the handler then reports 6 records, the result is record 5, and it
    // never falls below 0.
    const int position = InsertPosition();
    if (position >= 0 && std::size_t(position) < visible.size()) {
        record = visible[std::size_t(position)];
        DoPostData(int(record));
        return record;
    }
    DoPostData(-1);
    return TRecordRef(std::max(RecordCount() - 1, 0));
}

void TCustomQzVirtualDataset::InternalDelete() {
    TRecordRef record;
    if (CurrentRecord(record)) DoDeleteRecord(int(record));
    // Indexes behind a deleted record may have shifted, so the old list cannot be kept; this runs
    // even when there was no current record.
    RebuildView();
}

int TCustomQzVirtualDataset::ViewPosition(TRecordRef, int) {
    // The handler decides where a posted record lands: the records are read anew and the cursor
    // goes to the position the record was posted at.
    RebuildView();
    return -1;
}
