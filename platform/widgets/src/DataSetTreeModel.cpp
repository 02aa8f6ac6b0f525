/*
 * Presents the records of a dataset to Qt item views as a tree, placing a record under the one
 * whose key field holds its parent field's value. Build fills arrays indexed by record number
 * (key, parent, children, row). Full loading links all records at once in BuildAll; smart loading
 * lets MakeChildren and ParentOf fill the arrays when a view asks, by binary search, so it needs a
 * dataset ordered by the parent field. When records change, Rebuild carries persistent indexes
 * over by key, or Reload resets the model. A record being inserted is not in the arrays: it is an
 * extra last row under m_insertParent.
 */
#include "widgets/DataSetTreeModel.h"

#include "RecordColumn.h"

#include <dataset/DataSet.h>
#include <dataset/RowOrder.h>

#include <QSet>
#include <algorithm>
#include <limits>

namespace {

// Node identifiers in model indexes: record + 2, so that the record being inserted (-2) is 0.
quintptr IdOf(int node) {
    return quintptr(node + 2);
}
// An invalid index has internal id 0 as well, so it comes out as -2, the insert node. Callers have
// to test isValid() first where the difference matters.
int NodeOf(const QModelIndex& index) {
    return int(index.internalId()) - 2;
}

// Children returns a reference, so its empty answer for a record out of range needs an object that
// outlives the call.
const std::vector<int> NoRecords;

} // namespace

TDataSetTreeModel::TDataSetTreeModel(QObject* parent) : TCustomDataSetModel(parent) {}

TDataSetTreeModel::~TDataSetTreeModel() = default;

void TDataSetTreeModel::SetKeyFieldName(const QString& name) {
    if (m_keyField == name) return;
    m_keyField = name;
    // Rebuild matches old indexes to records by key text, which says nothing once another field is
    // the key, so the model is reset instead.
    Reload();
}

void TDataSetTreeModel::SetParentFieldName(const QString& name) {
    if (m_parentField == name) return;
    m_parentField = name;
    Reload();
}

void TDataSetTreeModel::SetSmartLoad(bool smart) {
    if (m_smart == smart) return;
    m_smart = smart;
    Reload();
}

void TDataSetTreeModel::sort(int column, Qt::SortOrder order) {
    m_sortColumn = column >= 0 && column < columnCount() ? column : -1;
    m_sortOrder = order;
    // Sorting moves records but leaves their keys alone, so persistent indexes can be carried over
    // and no reset is needed.
    Rebuild();
}

void TDataSetTreeModel::DataSetOpened() {
    Reload();
}

// m_totals gets one entry per summary item in Build, and SummaryValue uses one number for both
// lists. Changed items therefore need a new Build before the next SummaryValue.
void TDataSetTreeModel::SummariesChanged() {
    Reload();
}

// Unlike Rebuild this drops the indexes the views hold, and it is the path that calls
// ResolveFields, so a change of the dataset's fields has to come through here.
void TDataSetTreeModel::Reload() {
    const TFollowing following(*this);
    beginResetModel();
    ResolveFields();
    Build();
    endResetModel();
    Q_EMIT CurrentIndexChanged(CurrentIndex(0));
}

QString TDataSetTreeModel::KeyText(int record) const {
    if (record < 0 || std::size_t(record) >= m_keys.size()) return QString();
    // Smart loading reads a key when the record's node is made: a node the views hold has it.
    return m_keyRead[std::size_t(record)] ? m_keys[std::size_t(record)] : QString();
}

// m_valuesRead counts reads made for keys, parents and sorting. The summary loop in Build calls
// RecordValue directly and is not counted.
Variant TDataSetTreeModel::ReadValue(int record, const TField* field) const {
    ++m_valuesRead;
    return RecordValue(record, field);
}

// Reads the key on first use; m_keyRead marks it as read even if it turns out empty. When records
// share a key, the first one read keeps the entry in m_recordOfKey and the others cannot be found
// by key. The record must be within 0..m_count-1, which is not tested here.
const QString& TDataSetTreeModel::ReadKey(int record) const {
    const auto at = std::size_t(record);
    if (!m_keyRead[at]) {
        m_keyRead[at] = 1;
        TDataSet* ds = DataSet();
        if (const TField* key = ds ? ds->FindField(m_keyField) : nullptr)
            m_keys[at] = StoredValueText(ReadValue(record, key));
        if (!m_keys[at].isEmpty() && !m_recordOfKey.contains(m_keys[at]))
            m_recordOfKey.insert(m_keys[at], record);
    }
    return m_keys[at];
}

void TDataSetTreeModel::ReadAllKeys() const {
    if (m_allKeysRead) return;
    m_allKeysRead = true;
    for (int r = 0; r < m_count; ++r)
        ReadKey(r);
}

int TDataSetTreeModel::RecordOfKey(const QString& key) const {
    if (key.isEmpty()) return -1;
    if (const auto found = m_recordOfKey.constFind(key); found != m_recordOfKey.cend()) return found.value();
    // With smart loading a miss may just mean that the key has not been read yet. The first miss
    // reads the whole key column; m_allKeysRead then lets later misses return at once.
    if (!m_smart || m_allKeysRead) return -1;
    ReadAllKeys();
    return m_recordOfKey.value(key, -1);
}

// Looks up the parent key typed into the new record. The answer is -1, the top level, when the key
// is empty, names no record, or names one that has no place in the tree itself.
int TDataSetTreeModel::InsertParent() const {
    TDataSet* ds = DataSet();
    const TField* parent = ds ? ds->FindField(m_parentField) : nullptr;
    if (!parent || ds->State() != TDataSetState::dsInsert) return -1;
    const int record = RecordOfKey(StoredValueText(parent->Value()));
    return record >= 0 && ParentOf(record) != NoPlace ? record : -1;
}

// Puts all per-record state back to its start for the current record count and version. Record
// numbers and references to child lists obtained before this call are no longer valid after it.
void TDataSetTreeModel::Build() {
    TDataSet* ds = DataSet();
    m_count = ds ? ds->RecordCount() : 0;
    m_version = ds ? ds->ViewVersion() : 0;
    m_keys.assign(std::size_t(m_count), QString());
    m_keyRead.assign(std::size_t(m_count), 0);
    // UnknownParent means "not looked up yet" and occurs with smart loading; -1 means a root, and
    // NoPlace a record that is not reachable from a root.
    m_parentOf.assign(std::size_t(m_count), m_smart ? UnknownParent : -1);
    m_children.assign(std::size_t(m_count), {});
    m_made.assign(std::size_t(m_count), m_smart ? 0 : 1);
    m_roots.clear();
    m_rootsMade = !m_smart;
    m_rowOf.assign(std::size_t(m_count), 0);
    m_recordOfKey.clear();
    m_allKeysRead = !m_smart;
    m_totals.assign(SummaryItems().size(), TSummaryTotals());
    m_inserting = false;
    m_insertParent = -1;
    if (!ds) return;
    if (!m_smart) BuildAll();
    for (std::size_t i = 0; i < SummaryItems().size(); ++i) {
        const TField* field = ds->FindField(SummaryItems()[i].FieldName);
        const TRecordColumn::TType type =
            field ? TRecordColumn::TypeOf(field->DataType()) : TRecordColumn::rcText;
        // Totals run over all records, including those smart loading has not placed, so this loop
        // reads the summary fields of the whole dataset even then.
        for (int r = 0; r < m_count; ++r)
            m_totals[i].Add(field ? TRecordColumn::NumberOf(RecordValue(r, field), type)
                                  : std::numeric_limits<double>::quiet_NaN());
    }
    m_inserting = ds->State() == TDataSetState::dsInsert;
    // Has to come last: InsertParent searches the keys and parents set up above.
    m_insertParent = m_inserting ? InsertParent() : -1;
}

void TDataSetTreeModel::BuildAll() {
    TDataSet* ds = DataSet();
    const TField* key = ds->FindField(m_keyField);
    const TField* parent = ds->FindField(m_parentField);
    std::vector<QString> parentKeys(static_cast<std::size_t>(m_count));
    for (int r = 0; r < m_count; ++r) {
        if (key) m_keys[std::size_t(r)] = StoredValueText(ReadValue(r, key));
        m_keyRead[std::size_t(r)] = 1;
        if (parent) parentKeys[std::size_t(r)] = StoredValueText(ReadValue(r, parent));
        if (!m_keys[std::size_t(r)].isEmpty() && !m_recordOfKey.contains(m_keys[std::size_t(r)]))
            m_recordOfKey.insert(m_keys[std::size_t(r)], r);
    }
    // A second pass, because a parent may come after its child in the dataset: all keys must be in
    // m_recordOfKey before parents are looked up.
    for (int r = 0; r < m_count; ++r) {
        const QString& p = parentKeys[std::size_t(r)];
        // An empty parent key, or one that names no record, makes a root here, so full loading
        // shows orphans at the top level. Smart loading gives them NoPlace instead.
        const int of = p.isEmpty() ? -1 : m_recordOfKey.value(p, -1);
        m_parentOf[std::size_t(r)] = of == r ? -1 : of;
    }
    // A chain of parents that comes back to itself is broken where it closes: that record is a root.
    std::vector<std::uint8_t> state(std::size_t(m_count), 0); // 0 unseen, 1 on the walk, 2 done
    std::vector<int> walk;
    for (int r = 0; r < m_count; ++r) {
        walk.clear();
        int at = r;
        while (at >= 0 && state[std::size_t(at)] == 0) {
            state[std::size_t(at)] = 1;
            walk.push_back(at);
            at = m_parentOf[std::size_t(at)];
        }
        // State 1 can only belong to the present walk, since finished walks are set to 2. With
        // parents 0->1, 1->2, 2->0 the walk is 0, 1, 2 and meets 0 again: record 2 becomes a root,
        // with 1 below it and 0 below 1. Without this the three would hang under each other and be
        // reachable from no root.
        if (at >= 0 && state[std::size_t(at)] == 1) m_parentOf[std::size_t(walk.back())] = -1;
        for (int w : walk)
            state[std::size_t(w)] = 2;
    }
    for (int r = 0; r < m_count; ++r) {
        const int p = m_parentOf[std::size_t(r)];
        (p < 0 ? m_roots : m_children[std::size_t(p)]).push_back(r);
    }
    if (const TField* sortField = ColumnField(m_sortColumn)) {
        TRecordColumn keys;
        keys.Reset(TRecordColumn::TypeOf(sortField->DataType()), m_count);
        for (int r = 0; r < m_count; ++r)
            keys.Set(r, ReadValue(r, sortField));
        const auto less = [&](int a, int b) {
            const int c = keys.Compare(a, b);
            if (c != 0) return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
            // Equal values stay in record order in both directions, which also makes the result of
            // the unstable std::sort definite.
            return a < b;
        };
        std::sort(m_roots.begin(), m_roots.end(), less);
        for (std::vector<int>& children : m_children)
            std::sort(children.begin(), children.end(), less);
    }
    // Rows are numbered after sorting, because m_rowOf must agree with the position in the sorted
    // list.
    for (std::size_t i = 0; i < m_roots.size(); ++i)
        m_rowOf[std::size_t(m_roots[i])] = int(i);
    for (const std::vector<int>& children : m_children)
        for (std::size_t i = 0; i < children.size(); ++i)
            m_rowOf[std::size_t(children[i])] = int(i);
}

// Returns the half-open range [first, last) of records whose parent key equals the value. With
// parent keys Null, Null, 5, 5, 7 the value 5 gives {2, 4} and Null gives {0, 2}; 6 gives the
// empty range {4, 4}. The result is meaningless if the records are not ordered by the parent
// field.
std::pair<int, int> TDataSetTreeModel::ChildRange(const Variant& value) const {
    TDataSet* ds = DataSet();
    const TField* parent = ds ? ds->FindField(m_parentField) : nullptr;
    // Without a parent field all records are roots and none has children.
    if (!parent) return {0, value.IsEmptyOrNull() ? m_count : 0};
    // The records are ordered by the parent key, Null first: the first record at or after
    // `value`, then the first one after it.
    const auto bound = [&](int from, bool after) {
        int low = from, high = m_count;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            const Variant at = ReadValue(middle, parent);
            const bool before = value.IsEmptyOrNull() ? (after && at.IsEmptyOrNull())
                                                      : (at.IsEmptyOrNull() ||
                                                         CompareStoredValues(at, value) < (after ? 1 : 0));
            if (before)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    const int first = value.IsEmptyOrNull() ? 0 : bound(0, false);
    return {first, bound(first, true)};
}

// Fills the child list of one record, or the roots for a negative owner, at most once per Build.
// It is const because views trigger it through index() and rowCount().
void TDataSetTreeModel::MakeChildren(int owner) const {
    if (owner < 0 ? m_rootsMade : m_made[std::size_t(owner)] != 0) return;
    // Marked before the lookup, so that an owner without a usable key, which returns early below,
    // is not looked up again.
    if (owner < 0)
        m_rootsMade = true;
    else
        m_made[std::size_t(owner)] = 1;
    TDataSet* ds = DataSet();
    const TField* key = ds ? ds->FindField(m_keyField) : nullptr;
    Variant value = Variant::Null();
    if (owner >= 0) {
        if (!key) return;
        value = ReadValue(owner, key);
        if (value.IsEmptyOrNull()) return;
    }
    const auto [first, last] = ChildRange(value);
    std::vector<int>& children = owner < 0 ? m_roots : m_children[std::size_t(owner)];
    for (int r = first; r < last; ++r)
        // A record that names itself, or was placed already (keys given twice), is not a child.
        if (r != owner && m_parentOf[std::size_t(r)] == UnknownParent) children.push_back(r);
    // Sort values are read once per child into keys and an order of positions is sorted, so
    // comparisons do not go back to the dataset.
    if (const TField* sortField = ColumnField(m_sortColumn); sortField && children.size() > 1) {
        std::vector<Variant> keys(children.size());
        for (std::size_t i = 0; i < children.size(); ++i)
            keys[i] = ReadValue(children[i], sortField);
        std::vector<std::size_t> order(children.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // The list was collected in record order, and the stable sort keeps that order among equal
        // values, as BuildAll does.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const int c = CompareStoredValues(keys[a], keys[b]);
            return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        std::vector<int> sorted(children.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            sorted[i] = children[order[i]];
        children = std::move(sorted);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Setting the parent also claims the record: another owner with the same key finds it
        // placed and leaves it out.
        m_parentOf[std::size_t(children[i])] = owner;
        m_rowOf[std::size_t(children[i])] = int(i);
    }
}

bool TDataSetTreeModel::HasAnyChild(int owner) const {
    if (!m_smart || owner < 0 || m_made[std::size_t(owner)] != 0) return !Children(owner).empty();
    // Whether a record names this one, without making the children.
    TDataSet* ds = DataSet();
    const TField* key = ds ? ds->FindField(m_keyField) : nullptr;
    if (!key) return false;
    const Variant value = ReadValue(owner, key);
    if (value.IsEmptyOrNull()) return false;
    const auto [first, last] = ChildRange(value);
    // Two or more records must include one besides the owner; a single one counts unless it is the
    // owner naming itself. For owner 4 the range {4, 5} gives false and {4, 6} gives true.
    return last - first > 1 || (last - first == 1 && first != owner);
}

// Any negative owner means the roots, so callers holding the insert node (-2) have to sort it out
// before calling.
const std::vector<int>& TDataSetTreeModel::Children(int owner) const {
    if (owner >= m_count) return NoRecords;
    if (m_smart) MakeChildren(owner);
    return owner < 0 ? m_roots : m_children[std::size_t(owner)];
}

// Returns the parent record, -1 for a root, or NoPlace for a number out of range or a record that
// hangs under no root. With smart loading the first call for a record may place its whole line of
// ancestors.
int TDataSetTreeModel::ParentOf(int record) const {
    if (record < 0 || record >= m_count) return NoPlace;
    if (m_parentOf[std::size_t(record)] != UnknownParent) return m_parentOf[std::size_t(record)];
    // Smart loading: up the parent keys to a record already placed or to a root, then the
    // children made on the way down. A chain that names no record or closes on itself is not
    // under a root.
    TDataSet* ds = DataSet();
    const TField* parent = ds ? ds->FindField(m_parentField) : nullptr;
    std::vector<std::pair<int, int>> chain; // record, its parent (-1: a root)
    QSet<int> onChain;
    bool placed = true;
    for (int at = record;;) {
        const Variant value = parent ? ReadValue(at, parent) : Variant::Null();
        if (value.IsEmptyOrNull()) {
            chain.push_back({at, -1});
            break;
        }
        const int of = RecordOfKey(StoredValueText(value));
        // onChain holds the records already passed, so a loop such as 3->8->3 stops when 3 comes
        // up again instead of running for ever.
        if (of < 0 || of == at || onChain.contains(of)) {
            placed = false;
            chain.push_back({at, NoPlace});
            break;
        }
        chain.push_back({at, of});
        onChain.insert(at);
        if (m_parentOf[std::size_t(of)] != UnknownParent) break;
        at = of;
    }
    // From the topmost ancestor down, so that the parent of each step is settled before the step
    // itself and ParentOf(of) answers from m_parentOf.
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
        const auto [at, of] = *step;
        if (m_parentOf[std::size_t(at)] != UnknownParent) continue;
        if (placed && (of == -1 || ParentOf(of) != NoPlace)) MakeChildren(of);
        // Still unknown means that the parent's list did not take the record in, or that the chain
        // has no root. Storing NoPlace ends the search for good until the next Build.
        if (m_parentOf[std::size_t(at)] == UnknownParent) m_parentOf[std::size_t(at)] = NoPlace;
    }
    return m_parentOf[std::size_t(record)];
}

int TDataSetTreeModel::RowOf(int record) const {
    return ParentOf(record) == NoPlace ? -1 : m_rowOf[std::size_t(record)];
}

void TDataSetTreeModel::Rebuild() {
    const TFollowing following(*this);
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    struct Was {
        QString Key;
        bool Inserting;
        int Column;
    };
    std::vector<Was> was;
    was.reserve(std::size_t(before.size()));
    // Has to run before Build, which clears the keys and may give the same record another number.
    for (const QModelIndex& index : before)
        was.push_back({KeyText(NodeOf(index)), NodeOf(index) == InsertNode, index.column()});
    Build();
    QModelIndexList after;
    after.reserve(before.size());
    for (const Was& w : was) {
        if (w.Inserting) {
            after << (m_inserting ? IndexOfNode(InsertNode, w.Column) : QModelIndex());
            continue;
        }
        // An empty key, or one that is gone, gives -1 and so an invalid index: the view loses that
        // row.
        after << IndexOfRecord(RecordOfKey(w.Key), w.Column);
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
    Q_EMIT CurrentIndexChanged(CurrentIndex(0));
}

void TDataSetTreeModel::DataSetChanged() {
    TDataSet* ds = DataSet();
    if (!ds) {
        // Once the model is empty, further notifications without a dataset need no reset.
        if (m_count > 0 || m_inserting) Reload();
        return;
    }
    const bool inserting = ds->State() == TDataSetState::dsInsert;
    // Records read again (a dataset closed and opened while its controls were disabled) may
    // come with new fields: the columns find theirs again.
    if (ds->ViewVersion() != m_version) {
        std::vector<TDataSet::TViewChange> changes;
        if (!ds->ViewChangesSince(m_version, changes) ||
            std::any_of(changes.begin(), changes.end(), [](const TDataSet::TViewChange& c) {
                return c.Kind == TDataSet::TViewChange::vcReset;
            })) {
            Reload();
            return;
        }
    }
    // Build stores the version and the insert state it worked from, so a difference here means the
    // tree is out of date. Otherwise the current record is all that is passed on.
    if (ds->ViewVersion() != m_version || inserting != m_inserting ||
        (inserting && InsertParent() != m_insertParent)) {
        Rebuild();
        return;
    }
    TCustomDataSetModel::CurrentRecordChanged();
    Q_EMIT CurrentIndexChanged(CurrentIndex(0));
}

void TDataSetTreeModel::CurrentRecordChanged() {
    // A new record whose parent key was set moves under its parent.
    if (m_inserting && InsertParent() != m_insertParent) {
        Rebuild();
        return;
    }
    TCustomDataSetModel::CurrentRecordChanged();
}

Variant TDataSetTreeModel::SummaryValue(int item) const {
    if (item < 0 || std::size_t(item) >= m_totals.size()) return Variant::Null();
    return m_totals[std::size_t(item)].Result(SummaryItems()[std::size_t(item)].Kind);
}

QModelIndex TDataSetTreeModel::IndexOfNode(int node, int column) const {
    if (column < 0 || column >= columnCount()) return {};
    if (node == InsertNode) {
        if (!m_inserting) return {};
        // The new record comes after the existing children: with three of them it is row 3.
        return createIndex(int(Children(m_insertParent).size()), column, IdOf(InsertNode));
    }
    const int row = RowOf(node);
    if (row < 0) return {};
    // KeyText does not read keys itself. Without this, smart loading could hand out an index whose
    // key Rebuild later finds empty, and the row would be lost.
    ReadKey(node);
    return createIndex(row, column, IdOf(node));
}

QModelIndex TDataSetTreeModel::IndexOfRecord(int record, int column) const {
    return record >= 0 ? IndexOfNode(record, column) : QModelIndex();
}

int TDataSetTreeModel::ParentRecord(int record) const {
    const int parent = ParentOf(record);
    return parent >= 0 ? parent : -1;
}

const std::vector<int>& TDataSetTreeModel::ChildRecords(int record) const {
    return Children(record);
}

int TDataSetTreeModel::RecordOfIndex(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    const int node = NodeOf(index);
    return node >= 0 && node < m_count ? node : -1;
}

bool TDataSetTreeModel::IsInsertingIndex(const QModelIndex& index) const {
    // Validity comes first because an invalid index also maps to InsertNode.
    return index.isValid() && NodeOf(index) == InsertNode && m_inserting;
}

QModelIndex TDataSetTreeModel::CurrentIndex(int column) const {
    TDataSet* ds = DataSet();
    if (!ds) return {};
    if (m_inserting) return IndexOfNode(InsertNode, column);
    // RecNo counts from 1 and records here from 0; a RecNo of 0 means there is no current record.
    return ds->RecNo() > 0 ? IndexOfRecord(ds->RecNo() - 1, column) : QModelIndex();
}

QModelIndex TDataSetTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    int owner = -1;
    if (parent.isValid()) {
        owner = NodeOf(parent);
        // The insert node has no children. Passed on as -2 it would be taken for the roots, and
        // the whole tree would appear again beneath it.
        if (owner < 0) return {};
    }
    const std::vector<int>& children = Children(owner);
    if (row < int(children.size())) {
        ReadKey(children[std::size_t(row)]);
        return createIndex(row, column, IdOf(children[std::size_t(row)]));
    }
    // One row past the last child is the record being inserted; rowCount adds 1 under the same
    // condition, and the two must stay in step.
    if (row == int(children.size()) && m_inserting && m_insertParent == owner)
        return createIndex(row, column, IdOf(InsertNode));
    return {};
}

QModelIndex TDataSetTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const int node = NodeOf(child);
    // The insert node needs its own case, since ParentOf answers NoPlace for negative numbers.
    const int parent = node == InsertNode ? m_insertParent : ParentOf(node);
    return parent < 0 ? QModelIndex() : IndexOfRecord(parent, 0);
}

int TDataSetTreeModel::rowCount(const QModelIndex& parent) const {
    // Children hang on column 0 alone, which matches parent(), where indexes are made with column
    // 0.
    if (parent.isValid() && parent.column() != 0) return 0;
    const int owner = parent.isValid() ? NodeOf(parent) : -1;
    if (parent.isValid() && (owner < 0 || owner >= m_count)) return 0;
    return int(Children(owner).size()) + (m_inserting && m_insertParent == owner ? 1 : 0);
}

// Answers without making the child list where it can, so that drawing expand marks does not load a
// further level under smart loading.
bool TDataSetTreeModel::hasChildren(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return false;
    const int owner = parent.isValid() ? NodeOf(parent) : -1;
    if (parent.isValid() && (owner < 0 || owner >= m_count)) return false;
    if (m_inserting && m_insertParent == owner) return true;
    return HasAnyChild(owner);
}
