/*
 * Presents the rows of a TRowStore as a dataset, filtered by update status and master values and
 * sorted by the index fields. A dataset registers as an observer of its store, and StoreChanged
 * rebuilds its view when the rows change. InternalRecords builds the list of visible rows from
 * m_visibleStates, m_masterValues and m_order, so these must be current before the view is
 * rebuilt: MasterChanged first captures the master's values, and Reorder first rebuilds the order.
 * Rows stay in the store, and the view holds only references to them.
 */
#include "dataset/RowDataSet.h"

#include "dataset/DBErrors.h"
#include "dataset/DataSource.h"

#include <algorithm>
#include <cstring>

namespace {

bool StatusVisible(const TStoredRow& row, TUpdateStatusSet filter) {
    // A dropped row is hidden under every filter, even one that shows deleted rows.
    if (row.Dropped()) return false;
    switch (row.Status()) {
    case TUpdateStatus::usUnmodified:
        return filter & usfUnmodified;
    case TUpdateStatus::usModified:
        return filter & usfModified;
    case TUpdateStatus::usInserted:
        return filter & usfInserted;
    case TUpdateStatus::usDeleted:
        return filter & usfDeleted;
    }
    return false;
}

} // namespace

TRowDataSet::TRowDataSet() : m_masterLink(std::make_unique<TMasterDataLink>(this)) {
    m_masterLink->OnMasterChange = [this] { MasterChanged(); };
    m_masterLink->OnMasterDisable = [this] { MasterChanged(); };
}

TRowDataSet::~TRowDataSet() {
    // The link goes first, so its callbacks cannot reach a dataset that has already lost its
    // store. From here on MasterDataSource returns null.
    m_masterLink.reset();
    DetachStore();
}

// ---- the store -------------------------------------------------------------------------------

void TRowDataSet::AttachStore(std::shared_ptr<TRowStore> store) {
    if (m_store == store) return;
    DetachStore();
    m_store = std::move(store);
    if (m_store) m_store->observers.push_back(this);
}

void TRowDataSet::DetachStore() {
    if (!m_store) return;
    // The store refers to its observers by plain pointer, so a dataset left in the list would be
    // notified after its destruction.
    auto& o = m_store->observers;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
    m_store.reset();
}

void TRowDataSet::NotifyStore(const TStoredRow* removed) {
    if (m_store) m_store->Notify(this, removed);
}

void TRowDataSet::StoreChanged(const TStoredRow* removed) {
    if (!Active()) return;
    TRecordRef r;
    // If the removed row is the one being edited, the edit has to be cancelled before the view is
    // rebuilt, as there is no row left to post to. An edit of another row goes on.
    if ((State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) && removed &&
        EditingRecord(r) && Row(r) == removed)
        Cancel();
    RebuildView();
    DataEvent(TDataEvent::deDataSetChange);
}

TStoredRow* TRowDataSet::CurrentRow() const {
    TRecordRef r;
    // During an edit the row comes from the editing record, not from the position in the view. A
    // record without a stored row gives null.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        return EditingRecord(r) ? Row(r) : nullptr;
    return CurrentRecord(r) ? Row(r) : nullptr;
}

std::vector<Variant> TRowDataSet::PostedValues() const {
    const auto& fields = m_store->Meta()->Fields;
    std::vector<Variant> values(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c)
        values[c] = fields[c].DataType == TFieldType::ftDataSet ? Variant::Null() : BufferValue(int(c));
    return values;
}

TStoredRow* TRowDataSet::InsertionPoint() const {
    const auto& view = VisibleRecords();
    // Only in the stored order does a position in the view name a neighbour to insert before. With
    // a key order the values decide the place, so null is returned, as it is for a position past
    // the last row.
    if (!m_order.Empty() || InsertPosition() < 0 || std::size_t(InsertPosition()) >= view.size())
        return nullptr;
    return Row(view[std::size_t(InsertPosition())]);
}

// ---- the visible rows ------------------------------------------------------------------------

bool TRowDataSet::RowVisible(const TStoredRow& row) const {
    return StatusVisible(row, m_visibleStates) && InMasterRange(row);
}

TRecordList TRowDataSet::InternalRecords() {
    TRecordList result;
    if (!m_store) return result;
    if (m_order.Empty()) {
        // The stored order: the records straight from the rows.
        result.reserve(m_store->rows.size());
        // Without a master range InMasterRange would accept every row, so the status alone is
        // tested and the call for each row is saved.
        if (!MasterRangeActive()) {
            // Only the status filter chooses. The rows of a read nobody has changed yet are all
            // unmodified: they are taken without reading a row (a cache miss each).
            const bool unmodifiedVisible = m_visibleStates & usfUnmodified;
            if (m_store->AllRowsUnmodified()) {
                if (unmodifiedVisible)
                    for (TStoredRow* r : m_store->rows)
                        result.push_back(Ref(r));
                return result;
            }
            for (TStoredRow* r : m_store->rows)
                if (r->state == rsUnmodified ? unmodifiedVisible : StatusVisible(*r, m_visibleStates))
                    result.push_back(Ref(r));
            return result;
        }
        for (TStoredRow* r : m_store->rows)
            if (RowVisible(*r)) result.push_back(Ref(r));
        return result;
    }
    std::vector<TStoredRow*, TLargeAllocator<TStoredRow*>> rows;
    std::vector<TRowValues, TLargeAllocator<TRowValues>> values;
    rows.reserve(m_store->rows.size());
    values.reserve(m_store->rows.size());
    for (TStoredRow* r : m_store->rows)
        if (RowVisible(*r)) {
            rows.push_back(r);
            values.push_back(m_store->Values(*r));
        }
    // Sorted returns positions in values, and rows runs parallel to it. Ascending keys 30, 10, 20
    // give the positions 1, 2, 0, which pick the rows with 10, 20 and 30.
    const TRowOrder::Positions sorted = m_order.Sorted(std::span<const TRowValues>(values));
    result.reserve(rows.size());
    for (std::uint32_t at : sorted)
        result.push_back(Ref(rows[at]));
    return result;
}

Variant TRowDataSet::InternalGetValue(TRecordRef record, int column) {
    if (column < 0 || std::size_t(column) >= m_store->Layout().Columns()) return Variant::Null();
    return m_store->Value(*Row(record), std::size_t(column));
}

Variant TRowDataSet::InternalGetOldValue(TRecordRef record, int column) {
    const TStoredRow* row = Row(record);
    // An inserted row has no earlier version, so its old values read as null.
    if (row->state & rsInserted) return Variant::Null();
    if (column < 0 || std::size_t(column) >= m_store->Layout().Columns()) return Variant::Null();
    return m_store->OldValue(*row, std::size_t(column));
}

TBookmark TRowDataSet::InternalBookmark(TRecordRef record) const {
    // A bookmark stores the row's id, not its address, so it stays usable after the view is
    // rebuilt, and for a row that is gone the lookup fails instead of following a stale pointer.
    const std::uint32_t id = Row(record)->id;
    return QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
}

bool TRowDataSet::InternalBookmarkRecord(const TBookmark& bookmark, TRecordRef& record) const {
    std::uint32_t id = 0;
    // The size test rejects an empty bookmark or one of another format before its bytes are copied
    // into the id.
    if (!m_store || bookmark.size() != sizeof id) return false;
    std::memcpy(&id, bookmark.constData(), sizeof id);
    TStoredRow* row = m_store->Find(id);
    if (!row) return false;
    record = Ref(row);
    return true;
}

// Returns the place of the record in the view, or -1 if it is hidden. The hint is kept while both
// neighbours allow it, so a record does not jump among equal keys; otherwise it goes behind its
// equals. With keys 10, 20, 20, 30 and a record of 20, hint 2 stays 2, while hint 0 would put it
// before 10 and becomes 3.
int TRowDataSet::ViewPosition(TRecordRef record, int hint) {
    const TStoredRow* row = Row(record);
    if (!RowVisible(*row)) return -1;
    const auto& view = VisibleRecords();
    const int size = int(view.size());
    hint = std::clamp(hint, 0, size);
    if (m_order.Empty()) return hint;
    auto less = [this](TRecordRef a, TRecordRef b) {
        return m_order.Compare(m_store->Values(*Row(a)), m_store->Values(*Row(b))) < 0;
    };
    const bool fitsBefore = hint == 0 || !less(record, view[std::size_t(hint - 1)]);
    const bool fitsAfter = hint == size || !less(view[std::size_t(hint)], record);
    if (fitsBefore && fitsAfter) return hint;
    return int(std::upper_bound(view.begin(), view.end(), record, less) - view.begin());
}

// ---- the order -------------------------------------------------------------------------------

TIndexDef TRowDataSet::OrderIndex() const {
    TIndexDef index;
    index.Fields = m_indexFieldNames;
    return index;
}

void TRowDataSet::RebuildOrder() {
    // Emptied first, so an unknown or unsortable field below leaves no order at all instead of the
    // old one; Reorder relies on restore to recover from that.
    m_order = TRowOrder();
    const TIndexDef index = OrderIndex();
    const QStringList descending = SplitFieldNames(index.DescFields);
    const QStringList caseInsensitive = SplitFieldNames(index.CaseInsFields);
    std::vector<TRowOrder::Key> keys;
    for (const QString& name : SplitFieldNames(index.Fields)) {
        const int c = FieldDefs().IndexOf(name);
        if (c < 0) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Поле '%1' не найдено").arg(name));
        if (FieldDefs()[c].DataType == TFieldType::ftDataSet)
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("По полю '%1' нельзя упорядочить записи").arg(name));
        // A column is descending if the whole index is or if DescFields lists it. Without
        // ixDescending, Fields "A;B" with DescFields "B" sorts A upwards and B downwards. Case is
        // handled the same way.
        keys.push_back(
            {c, (index.Options & ixDescending) || descending.contains(name, Qt::CaseInsensitive),
             (index.Options & ixCaseInsensitive) || caseInsensitive.contains(name, Qt::CaseInsensitive)});
    }
    m_order = TRowOrder(std::move(keys));
}

void TRowDataSet::Reorder(const std::function<void()>& restore) {
    if (!Active()) return;
    try {
        RebuildOrder();
    } catch (...) {
        // restore must put back the former index definition, because RebuildOrder reads it again
        // through OrderIndex. The view has not been touched yet and needs no Resync.
        restore();
        RebuildOrder();
        throw;
    }
    Resync();
}

void TRowDataSet::CheckUniqueKeys(const TIndexDefs& indexes, const std::vector<Variant>& values,
                                  const TStoredRow* self) const {
    for (int i = 0; i < indexes.Count(); ++i) {
        const TIndexDef& x = indexes[i];
        if (!(x.Options & (ixUnique | ixPrimary))) continue;
        std::vector<TRowOrder::Key> keys;
        for (const QString& n : SplitFieldNames(x.Fields))
            if (const int c = FieldDefs().IndexOf(n); c >= 0)
                keys.push_back({c, false, (x.Options & ixCaseInsensitive) != 0});
        if (keys.empty()) continue;
        const TRowOrder key(std::move(keys));
        // The scan covers the whole store, including rows hidden by the filter or the master
        // range. A deleted row frees its key for reuse, and self is passed over so that posting a
        // row with an unchanged key does not clash with itself.
        for (const TStoredRow* r : m_store->rows)
            if (r != self && !r->Deleted() && key.Compare(m_store->Values(*r), values) == 0)
                throw EDBClient(ErrorPrefix() + QStringLiteral("Нарушение уникальности ключа"),
                                DBERR_KEYVIOL);
    }
}

// ---- master-detail ---------------------------------------------------------------------------

const QString& TRowDataSet::MasterFields() const {
    return m_masterLink->FieldNames();
}

void TRowDataSet::SetMasterFields(const QString& fields) {
    m_masterLink->SetFieldNames(fields);
}

TDataSource* TRowDataSet::MasterDataSource() const {
    return m_masterLink ? m_masterLink->DataSource() : nullptr;
}

void TRowDataSet::SetMasterDataSource(TDataSource* source) {
    m_masterLink->SetDataSource(source);
    if (Active()) MasterChanged();
}

void TRowDataSet::CaptureMasterValues() {
    // If the master link is inactive or names no fields, the list stays empty, which switches the
    // range off and lets the rows of all masters show.
    m_masterValues.clear();
    if (m_masterLink->Active() && !MasterFields().isEmpty())
        for (TField* f : m_masterLink->Fields())
            m_masterValues.push_back(f->Value());
}

void TRowDataSet::MasterChanged() {
    if (!Active()) return;
    // The edit in progress is finished while the old master values still stand; afterwards its row
    // might no longer belong to the view.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) CheckBrowseMode();
    CaptureMasterValues();
    RebuildView();
    First();
}

// Pairs master value i with order column i, and falls back to the field named like the master's
// once the order has no more columns. With the order "CustNo" and master fields "ID;Region", ID is
// compared with CustNo and Region with Region.
int TRowDataSet::ColumnOfMasterValue(std::size_t i, const QStringList& masterNames) const {
    if (i < m_order.Keys().size()) return m_order.Keys()[i].column;
    return FieldDefs().IndexOf(masterNames.value(int(i)));
}

bool TRowDataSet::MasterRangeActive() const {
    return !m_masterValues.empty() && m_masterLink->Active();
}

bool TRowDataSet::InMasterRange(const TStoredRow& row) const {
    if (!MasterRangeActive()) return true;
    const QStringList masterNames = SplitFieldNames(MasterFields());
    for (std::size_t i = 0; i < m_masterValues.size(); ++i) {
        const int column = ColumnOfMasterValue(i, masterNames);
        // A master value with no matching column hides all rows, rather than showing rows that
        // belong to other masters.
        if (column < 0) return false;
        const Variant& m = m_masterValues[i];
        const TStoredValue v = m_store->Layout().At(row, std::size_t(column));
        // Null matches nothing, not even another null, so a master record with an empty key has no
        // detail rows.
        if (m.IsEmptyOrNull() || v.IsEmptyOrNull() || CompareStoredValues(v, m) != 0) return false;
    }
    return true;
}

void TRowDataSet::DoOnNewRecord() {
    // A new record takes over the master's values so that it falls inside the current range;
    // without them it would drop out of the view after posting.
    if (MasterRangeActive()) {
        const QStringList masterNames = SplitFieldNames(MasterFields());
        for (std::size_t i = 0; i < m_masterValues.size(); ++i) {
            // The field of the order column that the value selects, else the one named like the
            // master's field.
            const QString name = i < Order().Keys().size() ? FieldDefs()[Order().Keys()[i].column].Name
                                                           : masterNames.value(int(i));
            TField* f = FindField(name);
            if (f && !f->ReadOnly()) f->SetValue(m_masterValues[i]);
        }
    }
    // The base method runs last, so its handling of the new record finds the master values already
    // in place.
    TDataSet::DoOnNewRecord();
}
