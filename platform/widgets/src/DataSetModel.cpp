/*
 * Presents the records of a dataset as a flat Qt table that can be sorted, filtered and grouped.
 * Rows come from one of three layouts: the records in dataset order, a sorted index held in two
 * inverse arrays, or a list of nodes for groups and the records that pass the filter. Reload
 * rebuilds everything in a fixed order, while DataSetChanged replays the changes made since
 * m_version and reloads only when they can't be replayed. A record being inserted takes one extra
 * row at m_insertRow, so a shown row is first turned into a data row and then into a record.
 * Changing a layout means keeping the per-record columns, the index arrays and the insert row in
 * step, between the matching Qt begin and end calls.
 */
#include "widgets/DataSetModel.h"

#include "RecordColumn.h"
#include "WidgetsLog.h"

#include <dataset/DataSource.h>
#include <variant/Exceptions.h>

#include <algorithm>
#include <cmath>

namespace {

// The text a group value keeps its group collapsed under.
QString PathPart(const Variant& value) {
    // Null, empty and unconvertible values share the empty text, so under the same parent they
    // have one collapsed state between them.
    try {
        return value.IsEmptyOrNull() ? QString() : value.ToString();
    } catch (const Exception&) {
        return QString();
    }
}

} // namespace

TDataSetModel::TDataSetModel(QObject* parent) : TCustomDataSetModel(parent) {}

TDataSetModel::~TDataSetModel() = default;

// ---- options ---------------------------------------------------------------------------------

void TDataSetModel::SetLoadAllRecords(bool value) {
    // Setting the same value again must not reset the model, since a reload reads the records anew
    // and resets the attached views.
    if (m_loadAll == value) return;
    m_loadAll = value;
    Reload();
}

// The collapsed paths are left alone here, so a group whose path comes up again under the new
// fields starts out collapsed.
void TDataSetModel::SetGroupFields(const QStringList& names) {
    m_groupFields = names;
    Reload();
}

// Names are bound to field indexes, with -1 for a name the dataset lacks; ReadRecord later gets
// such an index back as the slot to read. Without a dataset the expression is returned parsed but
// unbound.
TFilterExpression TDataSetModel::ParseFilter(const QString& text) const {
    TFilterExpression expression = TFilterExpression::Parse(text);
    if (TDataSet* ds = DataSet())
        expression.Bind([ds](const QString& name) {
            const TField* field = ds->FindField(name);
            return field ? field->Index() : -1;
        });
    return expression;
}

void TDataSetModel::SetFilterText(const QString& text) {
    // The result is dropped: the call is there for its exception. A text that can't be parsed
    // throws before m_filterText changes, so the filter in force stays as it was. While the filter
    // is inactive the text is stored unchecked, and SetFilterActive checks it when it is switched
    // on.
    if (m_filterActive) ParseFilter(text);
    m_filterText = text;
    Reload();
}

void TDataSetModel::SetFilterActive(bool active) {
    if (m_filterActive == active) return;
    // Throws before the flag changes, so a bad text leaves the filter inactive.
    if (active) ParseFilter(m_filterText);
    m_filterActive = active;
    Reload();
}

// Decides the layout for the whole class. A filter text of blanks alone counts as no filter, the
// same test PrepareFilter makes, so nodes are not built for it.
bool TDataSetModel::KeepsNodes() const {
    return m_loadAll || !m_groupFields.isEmpty() || (m_filterActive && !m_filterText.trimmed().isEmpty());
}

// The index arrays are used only without nodes. When nodes are kept, the sort keys exist too but
// serve BuildNodes, which orders the records inside their groups.
bool TDataSetModel::KeepsSortIndex() const {
    return !KeepsNodes() && m_sortKeys != nullptr;
}

// Column -1 stands for dataset order, and a column out of range is treated the same. In that case
// the direction has no meaning, so a call that changes only the direction returns early.
void TDataSetModel::sort(int column, Qt::SortOrder order) {
    if (column < -1 || column >= columnCount()) column = -1;
    if (column == m_sortColumn && (column < 0 || order == m_sortOrder)) return;
    TDataSet* ds = DataSet();
    // Kept nodes have to be ordered again within their groups, which is left to a full reload;
    // without a dataset there are no records to map.
    if (KeepsNodes() || !ds) {
        m_sortColumn = column;
        m_sortOrder = order;
        Reload();
        return;
    }
    // Only the order of the rows changes: the views keep their current cells and selections on
    // the same records.
    const TFollowing following(*this);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after layoutAboutToBeChanged, because views may create persistent indexes in answer to
    // that signal and these must be mapped as well.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> records;
    records.reserve(std::size_t(before.size()));
    // The insert row has no record, and RecordOfRow would give -1 for it as for a row without one.
    // The mark -2 tells them apart, so the index can be moved to the new insert row below.
    for (const QModelIndex& index : before)
        records.push_back(IsInsertingRow(index.row()) ? -2 : RecordOfRow(index.row()));
    // Turning the order of the sorted column turns its rows: the keys follow every record's
    // change, so the rows are still in order.
    const bool turns = column >= 0 && column == m_sortColumn && m_sortKeys &&
                       m_rowToRecord.size() == std::size_t(m_count);
    m_sortColumn = column;
    m_sortOrder = order;
    if (turns) {
        m_sortKeys->Turn(m_rowToRecord);
        // Only the row order was turned, so the inverse array is written again to match it.
        for (int row = 0; row < m_count; ++row)
            m_recordToRow[std::size_t(m_rowToRecord[std::size_t(row)])] = row;
    } else if (const TField* field = ColumnField(column)) {
        m_sortKeys = std::make_unique<TRecordColumn>();
        m_sortKeys->Reset(TRecordColumn::TypeOf(field->DataType()), m_count);
        for (int r = 0; r < m_count; ++r)
            ReadInto(*m_sortKeys, r, field);
        BuildSortIndex();
    } else {
        // Without keys KeepsSortIndex turns false, and rows and records are the same numbers
        // again.
        m_sortKeys.reset();
        m_rowToRecord.clear();
        m_recordToRow.clear();
    }
    // The insert row is looked up only now, because InsertRowFor reads the new m_recordToRow. The
    // mapping of the saved indexes below relies on it in turn, through ShownRow.
    m_insertRow = -1;
    if (ds->State() == TDataSetState::dsInsert) m_insertRow = InsertRowFor(ds->PendingInsertPosition());
    QModelIndexList after;
    after.reserve(before.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int row = records[i] == -2 ? m_insertRow : RowOfRecord(records[i]);
        // Columns stay put in a sort. An index whose record has no row becomes invalid.
        after << (row >= 0 ? index(row, before[qsizetype(i)].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT CurrentRowChanged(CurrentRow());
}

// ---- following the dataset -------------------------------------------------------------------

void TDataSetModel::DataSetOpened() {
    Reload();
}

void TDataSetModel::SummariesChanged() {
    // The summary columns and totals run parallel to SummaryItems(), so a changed list of items
    // needs all of them built again.
    Reload();
}

// Leaves an empty expression when there is nothing to filter by; ReadRecord takes that as every
// record passing.
void TDataSetModel::PrepareFilter() {
    m_filter = TFilterExpression();
    TDataSet* ds = DataSet();
    if (!ds || !m_filterActive || m_filterText.trimmed().isEmpty()) return;
    try {
        m_filter = ParseFilter(m_filterText);
    } catch (const Exception& e) {
        // The dataset's fields changed under an active filter: no record passes it.
        qCWarning(lcWidgets, "%s", qUtf8Printable(e.Message()));
        // This text names no field, so it needs no binding and can't fail for the reason the first
        // one did.
        m_filter = TFilterExpression::Parse(QStringLiteral("1 = 0"));
    }
}

// Sizes the per-record columns but reads no values; ReadRecord fills them afterwards. m_count must
// be set before the call, since the columns get their length from it.
void TDataSetModel::ResetCaches() {
    TDataSet* ds = DataSet();
    const int count = m_count;
    m_summaryValues.clear();
    m_summaryFields.clear();
    m_sortKeys.reset();
    m_groupValues.clear();
    m_passes.clear();
    m_rowToRecord.clear();
    m_recordToRow.clear();
    m_totals.assign(SummaryItems().size(), TSummaryTotals());
    if (!ds) return;
    for (const TDataSummaryItem& item : SummaryItems()) {
        const TField* field = ds->FindField(item.FieldName);
        // An item whose field is not found still gets an entry, with a null field and a text
        // column. Skipping it would shift the later items away from their positions in
        // SummaryItems().
        m_summaryFields.push_back(field);
        m_summaryValues.emplace_back();
        m_summaryValues.back().Reset(field ? TRecordColumn::TypeOf(field->DataType()) : TRecordColumn::rcText,
                                     count);
    }
    // The keys stay null when the sort column is -1 or shows no field, and that alone makes the
    // model unsorted.
    if (const TField* field = ColumnField(m_sortColumn)) {
        m_sortKeys = std::make_unique<TRecordColumn>();
        m_sortKeys->Reset(TRecordColumn::TypeOf(field->DataType()), count);
    }
    if (KeepsNodes()) {
        for (const QString& name : m_groupFields) {
            const TField* field = ds->FindField(name);
            m_groupValues.emplace_back();
            m_groupValues.back().Reset(
                field ? TRecordColumn::TypeOf(field->DataType()) : TRecordColumn::rcText, count);
        }
        m_passes.assign(std::size_t(count), 1);
    }
}

// A null field stores a null value, so columns of unknown fields stay as long as the others and
// can be compared without a special case.
void TDataSetModel::ReadInto(TRecordColumn& column, int record, const TField* field) {
    if (!field) {
        column.Set(record, Variant::Null());
        return;
    }
    // A value the dataset keeps in place is read without a buffer.
    if (Variant stored; DataSet()->StoredValueAt(record, field, stored))
        column.Set(record, std::move(stored));
    else
        column.Set(record, RecordValue(record, field));
}

// Refreshes the cached values of one record: summary values, sort key, group values and pass mark.
// Totals and rows are not touched; the callers bring those up to date.
void TDataSetModel::ReadRecord(int record) {
    TDataSet* ds = DataSet();
    for (std::size_t i = 0; i < m_summaryValues.size(); ++i)
        ReadInto(m_summaryValues[i], record, m_summaryFields[i]);
    if (m_sortKeys) ReadInto(*m_sortKeys, record, ColumnField(m_sortColumn));
    for (std::size_t l = 0; l < m_groupValues.size(); ++l)
        ReadInto(m_groupValues[l], record, ds->FindField(m_groupFields[qsizetype(l)]));
    // Every record has its pass mark while the model keeps its rows, also those that came to a
    // dataset read with none.
    if (KeepsNodes()) {
        bool passes = true;
        if (!m_filter.IsEmpty()) {
            try {
                passes = m_filter.Evaluate([&](int slot) { return RecordValue(record, ds->Fields(slot)); });
            } catch (const Exception& e) {
                qCWarning(lcWidgets, "%s", qUtf8Printable(e.Message()));
                // A record on which the filter fails is left out and the message logged, so one
                // bad value doesn't stop the loading of the rest.
                passes = false;
            }
        }
        m_passes[std::size_t(record)] = passes ? 1 : 0;
    }
}

// The order matters: the count comes before ResetCaches, which sizes the columns by it; the filter
// comes before ReadRecord, which evaluates it; and the values come before BuildNodes and
// BuildSortIndex, which compare them.
void TDataSetModel::Reload() {
    const TFollowing following(*this);
    beginResetModel();
    ResolveFields();
    PrepareFilter();
    TDataSet* ds = DataSet();
    m_count = ds ? ds->RecordCount() : 0;
    m_version = ds ? ds->ViewVersion() : 0;
    m_insertRow = -1;
    m_nodes.clear();
    m_visible.clear();
    m_nodeOfRecord.clear();
    m_rowOfNode.clear();
    ResetCaches();
    if (ds) {
        // A plain view without summaries, sorting or nodes reads no record here, which keeps
        // opening a large dataset cheap.
        const bool reads = !m_summaryValues.empty() || m_sortKeys || KeepsNodes();
        if (reads)
            for (int r = 0; r < m_count; ++r)
                ReadRecord(r);
        if (KeepsNodes())
            BuildNodes();
        else if (m_sortKeys)
            BuildSortIndex();
        // BuildNodes has already added up the totals of the records that pass, so only the other
        // layouts count them here.
        if (!KeepsNodes()) CountTotals();
        // Needs the finished nodes or index, since the row to insert at is found through them.
        if (ds->State() == TDataSetState::dsInsert) m_insertRow = InsertRowFor(ds->PendingInsertPosition());
    }
    endResetModel();
    Q_EMIT CurrentRowChanged(CurrentRow());
}

// Brings the model up to the dataset's present state with as few row signals as it can. The
// version is stored only after the changes are applied, so the next call starts where this one
// ended.
void TDataSetModel::DataSetChanged() {
    TDataSet* ds = DataSet();
    if (!ds) {
        // When the dataset is gone, the model is reset only if it still shows something.
        if (m_count > 0 || m_insertRow >= 0) Reload();
        return;
    }
    if (ds->ViewVersion() != m_version) {
        std::vector<TDataSet::TViewChange> changes;
        // Changes can be replayed only if the dataset still lists them all and none is a reset;
        // otherwise everything is read again.
        const bool known = ds->ViewChangesSince(m_version, changes) &&
                           std::none_of(changes.begin(), changes.end(), [](const TDataSet::TViewChange& c) {
                               return c.Kind == TDataSet::TViewChange::vcReset;
                           });
        if (!known) {
            Reload();
            return;
        }
        // The insert row goes first, so that shown rows and data rows are the same numbers while
        // changes are applied. SyncInsertRow puts it back at the place that fits the new
        // positions.
        if (m_insertRow >= 0) {
            beginRemoveRows(QModelIndex(), m_insertRow, m_insertRow);
            m_insertRow = -1;
            endRemoveRows();
        }
        ApplyChanges(changes);
        m_version = ds->ViewVersion();
    }
    // Runs even when the version is unchanged, because the dataset can enter or leave insert state
    // without any change to its records.
    SyncInsertRow();
    // A cancelled edit shows the stored values again.
    CurrentRecordChanged();
    Q_EMIT CurrentRowChanged(CurrentRow());
}

// Replays the changes in the order they happened. Each position holds for the moment of its own
// change, so the positions collected in pending are shifted by the later ones: with 5 pending, a
// removal at 2 makes it 4, and an insertion at 4 then makes it 5 again.
void TDataSetModel::ApplyChanges(const std::vector<TDataSet::TViewChange>& changes) {
    const bool keeps = KeepsNodes();
    const bool sorted = KeepsSortIndex();
    std::vector<int> pending; // records that came, by their positions now
    const auto eraseAt = [&](int p) {
        for (TRecordColumn& c : m_summaryValues)
            c.Erase(p);
        if (m_sortKeys) m_sortKeys->Erase(p);
        for (TRecordColumn& c : m_groupValues)
            c.Erase(p);
        if (keeps) m_passes.erase(m_passes.begin() + p);
    };
    // Opens an empty slot in every per-record column so they stay equally long. The pass mark is 0
    // only until ReadRecord fills the slot.
    const auto insertAt = [&](int p) {
        for (TRecordColumn& c : m_summaryValues)
            c.Insert(p);
        if (m_sortKeys) m_sortKeys->Insert(p);
        for (TRecordColumn& c : m_groupValues)
            c.Insert(p);
        if (keeps) m_passes.insert(m_passes.begin() + p, 0);
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const TDataSet::TViewChange& change = changes[k];
        const int p = change.Position;
        // A posted edit: the record left its place and came back to it. Its values are read
        // again where it stands; a sorted index places it anew.
        if (change.Kind == TDataSet::TViewChange::vcRemoved && k + 1 < changes.size() &&
            changes[k + 1].Kind == TDataSet::TViewChange::vcInserted && changes[k + 1].Position == p &&
            p >= 0 && p < m_count) {
            ++k;
            // A record already pending has no counted value and no sorted row left, so doing this
            // twice would subtract from the totals twice.
            if (std::find(pending.begin(), pending.end(), p) != pending.end()) continue;
            // The old number has to leave the totals while it is still in the column, because
            // ReadRecord overwrites it later.
            if (!keeps)
                for (std::size_t i = 0; i < m_summaryValues.size(); ++i)
                    m_totals[i].Remove(m_summaryValues[i].Number(p));
            if (sorted) {
                // The record is taken out of the index because its key may change. Left in its old
                // place, it could break the order that the binary search in SortedRowFor depends
                // on.
                const int row = m_recordToRow[std::size_t(p)];
                if (row >= 0) {
                    beginRemoveRows(QModelIndex(), row, row);
                    m_rowToRecord.erase(m_rowToRecord.begin() + row);
                    m_recordToRow[std::size_t(p)] = -1;
                    for (int& r : m_recordToRow)
                        if (r > row) --r;
                    endRemoveRows();
                }
            }
            pending.push_back(p);
            continue;
        }
        if (change.Kind == TDataSet::TViewChange::vcRemoved) {
            if (p < 0 || p >= m_count) continue;
            const auto came = std::find(pending.begin(), pending.end(), p);
            const bool wasPending = came != pending.end();
            // A record that came and went within the same batch was never read or counted, so it
            // only has to leave the list.
            if (wasPending) pending.erase(came);
            for (int& q : pending)
                if (q > p) --q;
            if (!keeps && !wasPending)
                for (std::size_t i = 0; i < m_summaryValues.size(); ++i)
                    m_totals[i].Remove(m_summaryValues[i].Number(p));
            // No row signals are sent with kept nodes, since the model is reset as a whole at the
            // end.
            if (keeps) {
                eraseAt(p);
                --m_count;
            } else if (sorted) {
                const int row = m_recordToRow[std::size_t(p)];
                // Row -1 means the record is waiting to be placed and views know no row for it, so
                // no removal is announced.
                if (row >= 0) beginRemoveRows(QModelIndex(), ShownRow(row), ShownRow(row));
                if (row >= 0) m_rowToRecord.erase(m_rowToRecord.begin() + row);
                // Closes both gaps, in record numbers and in rows. With rows {2, 0, 1} and records
                // {1, 2, 0}, removing record 0 at row 1 leaves rows {2, 1}, renumbered to {1, 0},
                // and records {2, 0}, renumbered to {1, 0}.
                for (int& r : m_rowToRecord)
                    if (r > p) --r;
                m_recordToRow.erase(m_recordToRow.begin() + p);
                if (row >= 0)
                    for (int& r : m_recordToRow)
                        if (r > row) --r;
                eraseAt(p);
                --m_count;
                if (row >= 0) endRemoveRows();
            } else {
                beginRemoveRows(QModelIndex(), p, p);
                eraseAt(p);
                --m_count;
                endRemoveRows();
            }
        } else if (change.Kind == TDataSet::TViewChange::vcInserted) {
            // A position equal to m_count is valid and appends.
            if (p < 0 || p > m_count) continue;
            for (int& q : pending)
                if (q >= p) ++q;
            pending.push_back(p);
            // A sorted record gets no row yet: its key is unread, so its place is unknown. Until
            // then it holds -1 in m_recordToRow.
            if (keeps || sorted) {
                insertAt(p);
                if (sorted) {
                    for (int& r : m_rowToRecord)
                        if (r >= p) ++r;
                    m_recordToRow.insert(m_recordToRow.begin() + p, -1);
                }
                ++m_count;
            } else {
                beginInsertRows(QModelIndex(), p, p);
                insertAt(p);
                ++m_count;
                endInsertRows();
            }
        }
    }
    // Values are read only after the whole replay. The dataset is already in its final state, so
    // only now do the positions here name the same records as there.
    for (int p : pending) {
        ReadRecord(p);
        if (!keeps)
            for (std::size_t i = 0; i < m_summaryValues.size(); ++i)
                m_totals[i].Add(m_summaryValues[i].Number(p));
    }
    if (keeps) {
        // New values may open, close or move groups, so the nodes are built anew instead of being
        // patched.
        beginResetModel();
        BuildNodes();
        endResetModel();
        return;
    }
    if (sorted) {
        // Records are placed one at a time, each found by binary search among those already in
        // order. The keys of all of them were read above.
        for (int p : pending) {
            const int row = SortedRowFor(p);
            beginInsertRows(QModelIndex(), ShownRow(row), ShownRow(row));
            for (int& r : m_recordToRow)
                if (r >= row) ++r;
            m_rowToRecord.insert(m_rowToRecord.begin() + row, p);
            m_recordToRow[std::size_t(p)] = row;
            endInsertRows();
        }
        return;
    }
    // Records that came between rows already shown are there; their values may have changed.
    for (int p : pending)
        RowChanged(index(ShownRow(p), 0));
}

// ---- the record being inserted ---------------------------------------------------------------

int TDataSetModel::InsertRowFor(int position) const {
    // Gives the data row a new record goes in front of, or the row after the last when the
    // position lies outside the records. With m_recordToRow {2, 0, 1}, position 0 gives row 2.
    const int rows = KeepsNodes() ? int(m_visible.size()) : DataRowCount();
    if (position < 0 || position >= m_count) return rows;
    if (KeepsNodes()) {
        // The record at the position may be filtered out, with no node, or inside a collapsed
        // group, with no row. The new record is then shown at the end.
        const int node = m_nodeOfRecord.empty() ? -1 : m_nodeOfRecord[std::size_t(position)];
        const int row = node >= 0 ? m_rowOfNode[std::size_t(node)] : -1;
        return row >= 0 ? row : rows;
    }
    return KeepsSortIndex() ? m_recordToRow[std::size_t(position)] : position;
}

// Moves, adds or removes the extra row to match the dataset's state. A move is announced as a
// removal and an insertion, and m_insertRow changes between the begin and end calls because
// rowCount depends on it.
void TDataSetModel::SyncInsertRow() {
    TDataSet* ds = DataSet();
    const int wanted =
        ds && ds->State() == TDataSetState::dsInsert ? InsertRowFor(ds->PendingInsertPosition()) : -1;
    if (wanted == m_insertRow) return;
    if (m_insertRow >= 0) {
        beginRemoveRows(QModelIndex(), m_insertRow, m_insertRow);
        m_insertRow = -1;
        endRemoveRows();
    }
    if (wanted >= 0) {
        beginInsertRows(QModelIndex(), wanted, wanted);
        m_insertRow = wanted;
        endInsertRows();
    }
}

// Takes the insert row out of the count. With m_insertRow at 2, shown rows 0 and 1 stay, 2 gives
// -1 and 3 gives 2.
int TDataSetModel::DataRow(int row) const {
    if (m_insertRow < 0 || row < m_insertRow) return row;
    return row == m_insertRow ? -1 : row - 1;
}

// The reverse of DataRow: with m_insertRow at 2, data row 1 stays 1 and data row 2 is shown at 3.
int TDataSetModel::ShownRow(int dataRow) const {
    return m_insertRow >= 0 && dataRow >= m_insertRow ? dataRow + 1 : dataRow;
}

int TDataSetModel::DataRowCount() const {
    if (KeepsNodes()) return int(m_visible.size());
    // The size of the index is used instead of m_count, because during ApplyChanges records
    // waiting for their place are counted but have no row.
    return KeepsSortIndex() ? int(m_rowToRecord.size()) : m_count;
}

// ---- sorting ---------------------------------------------------------------------------------

bool TDataSetModel::SortLess(int a, int b) const {
    const int c = m_sortKeys->Compare(a, b);
    if (c != 0) return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    // Equal keys are ordered by record number in both directions, so two different records never
    // tie and SortedRowFor finds one definite place.
    return a < b;
}

// Sorts the record numbers by key and then writes the inverse. Keys 30, 10, 20 in ascending order
// give m_rowToRecord {1, 2, 0} and m_recordToRow {2, 0, 1}.
void TDataSetModel::BuildSortIndex() {
    m_rowToRecord.resize(std::size_t(m_count));
    for (int r = 0; r < m_count; ++r)
        m_rowToRecord[std::size_t(r)] = r;
    m_sortKeys->Sort(m_rowToRecord, m_sortOrder == Qt::DescendingOrder);
    m_recordToRow.assign(std::size_t(m_count), -1);
    for (int row = 0; row < m_count; ++row)
        m_recordToRow[std::size_t(m_rowToRecord[std::size_t(row)])] = row;
}

// The record's key must be read and the record must not be in the index yet. The result is a data
// row, which may be one past the last.
int TDataSetModel::SortedRowFor(int record) const {
    const auto at = std::lower_bound(m_rowToRecord.begin(), m_rowToRecord.end(), record,
                                     [this](int placed, int r) { return SortLess(placed, r); });
    return int(at - m_rowToRecord.begin());
}

// ---- totals ----------------------------------------------------------------------------------

void TDataSetModel::CountTotals() const {
    m_totals.assign(SummaryItems().size(), TSummaryTotals());
    for (std::size_t i = 0; i < m_summaryValues.size(); ++i) {
        TSummaryTotals& totals = m_totals[i];
        const TRecordColumn& values = m_summaryValues[i];
        const bool keeps = KeepsNodes();
        // With kept nodes only the records that pass the filter are counted.
        for (int r = 0; r < values.Count(); ++r)
            if (!keeps || m_passes[std::size_t(r)]) totals.Add(values.Number(r));
    }
}

// Totals marked stale are recounted on the first request and stored, so a run of removals costs
// one recount at most per item, and only if its value is asked for.
Variant TDataSetModel::SummaryValue(int item) const {
    if (item < 0 || std::size_t(item) >= m_totals.size()) return Variant::Null();
    if (m_totals[std::size_t(item)].Stale) {
        // The least or the greatest left: count them again from the kept values.
        const TRecordColumn& values = m_summaryValues[std::size_t(item)];
        TSummaryTotals fresh;
        for (int r = 0; r < values.Count(); ++r)
            if (!KeepsNodes() || m_passes[std::size_t(r)]) fresh.Add(values.Number(r));
        m_totals[std::size_t(item)] = fresh;
    }
    return m_totals[std::size_t(item)].Result(SummaryItems()[std::size_t(item)].Kind);
}

Variant TDataSetModel::GroupSummaryValue(int row, int item) const {
    if (!IsGroupRow(row) || item < 0 || std::size_t(item) >= SummaryItems().size()) return Variant::Null();
    const Node& node = m_nodes[std::size_t(m_visible[std::size_t(DataRow(row))])];
    return std::size_t(item) < node.Totals.size()
               ? node.Totals[std::size_t(item)].Result(SummaryItems()[std::size_t(item)].Kind)
               : Variant::Null();
}

// Handles the items tied to a column; those without one appear in GroupText instead. Empty texts
// are dropped so that no stray commas are left.
QString TDataSetModel::GroupColumnText(int row, int column) const {
    QStringList texts;
    for (std::size_t i = 0; i < SummaryItems().size(); ++i) {
        const TDataSummaryItem& item = SummaryItems()[i];
        if (item.InGroups && item.Column == column && column >= 0)
            texts << SummaryText(int(i), GroupSummaryValue(row, int(i)));
    }
    texts.removeAll(QString());
    return texts.join(QStringLiteral(", "));
}

// ---- kept nodes ------------------------------------------------------------------------------

void TDataSetModel::BuildNodes() {
    // Lays out groups and records in one list, with a parent always ahead of its children, which
    // BuildVisible relies on. ReadRecord must have filled the pass marks, group values and summary
    // values first.
    TDataSet* ds = DataSet();
    m_nodes.clear();
    m_nodeOfRecord.assign(std::size_t(m_count), -1);
    std::vector<int> order;
    order.reserve(std::size_t(m_count));
    for (int r = 0; r < m_count; ++r)
        if (m_passes[std::size_t(r)]) order.push_back(r);
    const int levels = int(m_groupValues.size());
    // Groups run in ascending order whatever the sort direction, which applies only to records
    // within the same group. Records equal in everything keep the dataset's order, as the sort is
    // stable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const TRecordColumn& level : m_groupValues) {
            const int c = level.Compare(a, b);
            if (c != 0) return c < 0;
        }
        if (m_sortKeys) {
            const int c = m_sortKeys->Compare(a, b);
            if (c != 0) return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        return false;
    });

    const std::size_t items = SummaryItems().size();
    m_totals.assign(items, TSummaryTotals());
    std::vector<int> open(std::size_t(levels), -1); // the group node of each level now open
    int previous = -1;
    for (const int record : order) {
        // Finds the outermost level at which the record differs from the one before; groups are
        // opened from there inwards. After (A, x), a record (A, y) opens only the inner group,
        // while (B, y) after that opens both, though y is the same.
        int first = levels;
        for (int l = 0; l < levels; ++l)
            if (previous < 0 || m_groupValues[std::size_t(l)].Compare(previous, record) != 0) {
                first = l;
                break;
            }
        for (int l = first; l < levels; ++l) {
            Node group;
            group.Level = l;
            group.Parent = l > 0 ? open[std::size_t(l - 1)] : -1;
            group.GroupValue = RecordValue(record, ds->FindField(m_groupFields[l]));
            // The separator keeps paths apart that would otherwise run together: "a" with "bc" and
            // "ab" with "c" would both read "abc".
            group.Path =
                (group.Parent >= 0 ? m_nodes[std::size_t(group.Parent)].Path + QChar(0x1F) : QString()) +
                PathPart(group.GroupValue);
            // Nodes are thrown away on each rebuild, so a collapsed group is recognised again by
            // its path.
            group.Expanded = !m_collapsed.contains(group.Path);
            group.Totals.assign(items, TSummaryTotals());
            // The index is noted before the push, when the size of the list is the position the
            // group is about to take.
            open[std::size_t(l)] = int(m_nodes.size());
            m_nodes.push_back(std::move(group));
        }
        Node node;
        node.Record = record;
        node.Level = levels;
        node.Parent = levels > 0 ? open[std::size_t(levels - 1)] : -1;
        // Adds the record to each group around it, from the innermost out, so the count and totals
        // of an outer group include its nested ones.
        for (int p = node.Parent; p >= 0; p = m_nodes[std::size_t(p)].Parent) {
            Node& group = m_nodes[std::size_t(p)];
            ++group.Count;
            for (std::size_t i = 0; i < items; ++i)
                group.Totals[i].Add(m_summaryValues[i].Number(record));
        }
        for (std::size_t i = 0; i < items; ++i)
            m_totals[i].Add(m_summaryValues[i].Number(record));
        m_nodeOfRecord[std::size_t(record)] = int(m_nodes.size());
        m_nodes.push_back(std::move(node));
        previous = record;
    }
    BuildVisible();
}

// One pass is enough, because a parent's visibility is settled before its children are reached.
// With node 0 a collapsed group, 1 its record, 2 an expanded group and 3 its record, m_visible is
// {0, 2, 3} and m_rowOfNode is {0, -1, 1, 2}.
void TDataSetModel::BuildVisible() {
    m_visible.clear();
    m_rowOfNode.assign(m_nodes.size(), -1);
    std::vector<bool> shown(m_nodes.size(), false);
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const int parent = m_nodes[i].Parent;
        shown[i] = parent < 0 || (shown[std::size_t(parent)] && m_nodes[std::size_t(parent)].Expanded);
        if (!shown[i]) continue;
        m_rowOfNode[i] = int(m_visible.size());
        m_visible.push_back(int(i));
    }
}

bool TDataSetModel::IsGroupRow(int row) const {
    if (!KeepsNodes()) return false;
    const int data = DataRow(row);
    if (data < 0 || data >= int(m_visible.size())) return false;
    // A node without a record is a group.
    return m_nodes[std::size_t(m_visible[std::size_t(data)])].Record < 0;
}

int TDataSetModel::Level(int row) const {
    if (!KeepsNodes()) return 0;
    // The insert row has no node, so it is given the level of a record inside all the groups.
    if (IsInsertingRow(row)) return int(m_groupFields.size());
    const int data = DataRow(row);
    if (data < 0 || data >= int(m_visible.size())) return 0;
    return m_nodes[std::size_t(m_visible[std::size_t(data)])].Level;
}

// Gives -1 for the insert row, for a group row and for a row out of range, so callers can't tell
// these apart by the result alone.
int TDataSetModel::RecordOfRow(int row) const {
    const int data = DataRow(row);
    if (data < 0 || data >= DataRowCount()) return -1;
    if (KeepsNodes()) return m_nodes[std::size_t(m_visible[std::size_t(data)])].Record;
    return KeepsSortIndex() ? m_rowToRecord[std::size_t(data)] : data;
}

// Gives -1 also for a record that exists but isn't shown, either filtered out or inside a
// collapsed group.
int TDataSetModel::RowOfRecord(int record) const {
    if (record < 0 || record >= m_count) return -1;
    int data;
    if (KeepsNodes()) {
        const int node = m_nodeOfRecord[std::size_t(record)];
        data = node >= 0 ? m_rowOfNode[std::size_t(node)] : -1;
    } else {
        data = KeepsSortIndex() ? m_recordToRow[std::size_t(record)] : record;
    }
    return data < 0 ? -1 : ShownRow(data);
}

Variant TDataSetModel::Value(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return Variant::Null();
    return IndexValue(index(row, column));
}

Variant TDataSetModel::GroupValue(int row) const {
    return IsGroupRow(row) ? m_nodes[std::size_t(m_visible[std::size_t(DataRow(row))])].GroupValue
                           : Variant::Null();
}

// A group counts the records under it that pass the filter, even while collapsed; the record being
// inserted counts as one.
int TDataSetModel::RecordCount(int row) const {
    if (IsGroupRow(row)) return m_nodes[std::size_t(m_visible[std::size_t(DataRow(row))])].Count;
    return RecordOfRow(row) >= 0 || IsInsertingRow(row) ? 1 : 0;
}

bool TDataSetModel::Expanded(int row) const {
    return IsGroupRow(row) && m_nodes[std::size_t(m_visible[std::size_t(DataRow(row))])].Expanded;
}

// Only the visible list is rebuilt; nodes and totals stay as they are. The state goes into
// m_collapsed as well, or the next BuildNodes would lose it.
void TDataSetModel::SetExpanded(int row, bool expanded) {
    if (!IsGroupRow(row)) return;
    const TFollowing following(*this);
    Node& node = m_nodes[std::size_t(m_visible[std::size_t(DataRow(row))])];
    if (node.Expanded == expanded) return;
    beginResetModel();
    node.Expanded = expanded;
    if (expanded)
        m_collapsed.remove(node.Path);
    else
        m_collapsed.insert(node.Path);
    BuildVisible();
    // Hiding or showing rows moves the place of the insert row, so it is found again from the new
    // visible list.
    m_insertRow = -1;
    if (TDataSet* ds = DataSet(); ds && ds->State() == TDataSetState::dsInsert)
        m_insertRow = InsertRowFor(ds->PendingInsertPosition());
    endResetModel();
    Q_EMIT CurrentRowChanged(CurrentRow());
}

void TDataSetModel::ExpandAll(bool expanded) {
    const TFollowing following(*this);
    beginResetModel();
    // Also forgets the paths of groups that are not present now, so after this call only groups in
    // the current nodes can be marked collapsed.
    m_collapsed.clear();
    for (Node& node : m_nodes)
        if (node.Record < 0) {
            node.Expanded = expanded;
            if (!expanded) m_collapsed.insert(node.Path);
        }
    BuildVisible();
    m_insertRow = -1;
    if (TDataSet* ds = DataSet(); ds && ds->State() == TDataSetState::dsInsert)
        m_insertRow = InsertRowFor(ds->PendingInsertPosition());
    endResetModel();
    Q_EMIT CurrentRowChanged(CurrentRow());
}

int TDataSetModel::CurrentRow() const {
    TDataSet* ds = DataSet();
    if (!ds) return -1;
    // While inserting, the current record is the new one, which has a row but no record number.
    if (ds->State() == TDataSetState::dsInsert) return m_insertRow;
    // RecNo counts from 1 and records here from 0: RecNo 3 is record 2. Zero or less means there
    // is no current record.
    return ds->RecNo() > 0 ? RowOfRecord(ds->RecNo() - 1) : -1;
}

QModelIndex TDataSetModel::CurrentIndex(int column) const {
    const int row = CurrentRow();
    return row >= 0 && column >= 0 && column < columnCount() ? index(row, column) : QModelIndex();
}

// ---- group rows ------------------------------------------------------------------------------

QString TDataSetModel::GroupText(int row) const {
    const int level = Level(row);
    TDataSet* ds = DataSet();
    TField* field = ds && level < m_groupFields.size() ? ds->FindField(m_groupFields[level]) : nullptr;
    const Variant value = GroupValue(row);
    const int column = ColumnOfField(m_groupFields.value(level));
    // The caption is the header of the column showing the field, then the field's own label, and
    // at last the bare field name.
    QString caption = column >= 0 ? headerData(column, Qt::Horizontal).toString() : QString();
    if (caption.isEmpty()) caption = field ? field->DisplayLabel() : m_groupFields.value(level);
    QString text;
    // A shown column formats the value as its cells do, so the group text agrees with them.
    if (column >= 0)
        text = DisplayText(column, value);
    else
        text = field ? field->DisplayTextOf(value) : PathPart(value);
    QStringList summaries;
    for (std::size_t i = 0; i < SummaryItems().size(); ++i) {
        const TDataSummaryItem& item = SummaryItems()[i];
        if (item.InGroups && item.Column < 0)
            summaries << SummaryText(int(i), GroupSummaryValue(row, int(i)));
    }
    summaries.removeAll(QString());
    // Without any summary text the number of records stands in the brackets, as in "City : Oslo
    // (3)".
    const QString tail =
        summaries.isEmpty() ? QString::number(RecordCount(row)) : summaries.join(QStringLiteral(", "));
    // The three texts are filled in by a single arg call, so a "%1" inside a value is not taken
    // for a placeholder.
    return QStringLiteral("%1 : %2 (%3)").arg(caption.simplified(), text, tail);
}

QVariant TDataSetModel::GroupData(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole) return {};
    // The whole text goes into the first column; the others stay empty.
    if (index.column() == 0) return GroupText(index.row());
    return {};
}

// ---- the item model --------------------------------------------------------------------------

QModelIndex TDataSetModel::index(int row, int column, const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no children. The index carries only row and column,
    // and the record is looked up from the row when needed.
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex TDataSetModel::parent(const QModelIndex&) const {
    return {};
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The insert row is not part of the data rows, so it is added here; begin and end calls must
    // therefore enclose each change of m_insertRow.
    return DataRowCount() + (m_insertRow >= 0 ? 1 : 0);
}
