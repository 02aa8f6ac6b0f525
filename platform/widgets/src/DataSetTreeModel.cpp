#include "widgets/DataSetTreeModel.h"

#include "RecordColumn.h"

#include <dataset/DataSet.h>

#include <algorithm>
#include <limits>

namespace {

// Node identifiers in model indexes: record + 2, so that the record being inserted (-2) is 0.
quintptr IdOf(int node) {
    return quintptr(node + 2);
}
int NodeOf(const QModelIndex& index) {
    return int(index.internalId()) - 2;
}

const std::vector<int> NoRecords;

} // namespace

TDataSetTreeModel::TDataSetTreeModel(QObject* parent) : TCustomDataSetModel(parent) {}

TDataSetTreeModel::~TDataSetTreeModel() = default;

void TDataSetTreeModel::SetKeyFieldName(const QString& name) {
    if (m_keyField == name) return;
    m_keyField = name;
    Reload();
}

void TDataSetTreeModel::SetParentFieldName(const QString& name) {
    if (m_parentField == name) return;
    m_parentField = name;
    Reload();
}

void TDataSetTreeModel::sort(int column, Qt::SortOrder order) {
    m_sortColumn = column >= 0 && column < columnCount() ? column : -1;
    m_sortOrder = order;
    Rebuild();
}

void TDataSetTreeModel::DataSetOpened() {
    Reload();
}

void TDataSetTreeModel::SummariesChanged() {
    Reload();
}

void TDataSetTreeModel::Reload() {
    const TFollowing following(*this);
    beginResetModel();
    ResolveFields();
    Build();
    endResetModel();
    Q_EMIT CurrentIndexChanged(CurrentIndex(0));
}

QString TDataSetTreeModel::KeyText(int record) const {
    return record >= 0 && std::size_t(record) < m_keys.size() ? m_keys[std::size_t(record)] : QString();
}

int TDataSetTreeModel::InsertParent() const {
    TDataSet* ds = DataSet();
    const TField* parent = ds ? ds->FindField(m_parentField) : nullptr;
    if (!parent || ds->State() != TDataSetState::dsInsert) return -1;
    const QString key = StoredValueText(parent->Value());
    return key.isEmpty() ? -1 : m_recordOfKey.value(key, -1);
}

void TDataSetTreeModel::Build() {
    TDataSet* ds = DataSet();
    m_count = ds ? ds->RecordCount() : 0;
    m_version = ds ? ds->ViewVersion() : 0;
    m_keys.assign(std::size_t(m_count), QString());
    m_parentOf.assign(std::size_t(m_count), -1);
    m_children.assign(std::size_t(m_count), {});
    m_roots.clear();
    m_rowOf.assign(std::size_t(m_count), 0);
    m_recordOfKey.clear();
    m_totals.assign(SummaryItems().size(), TSummaryTotals());
    m_inserting = false;
    m_insertParent = -1;
    if (!ds) return;

    const TField* key = ds->FindField(m_keyField);
    const TField* parent = ds->FindField(m_parentField);
    std::vector<QString> parentKeys(static_cast<std::size_t>(m_count));
    for (int r = 0; r < m_count; ++r) {
        if (key) m_keys[std::size_t(r)] = StoredValueText(RecordValue(r, key));
        if (parent) parentKeys[std::size_t(r)] = StoredValueText(RecordValue(r, parent));
        if (!m_keys[std::size_t(r)].isEmpty() && !m_recordOfKey.contains(m_keys[std::size_t(r)]))
            m_recordOfKey.insert(m_keys[std::size_t(r)], r);
    }
    for (int r = 0; r < m_count; ++r) {
        const QString& p = parentKeys[std::size_t(r)];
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
            keys.Set(r, RecordValue(r, sortField));
        const auto less = [&](int a, int b) {
            const int c = keys.Compare(a, b);
            if (c != 0) return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
            return a < b;
        };
        std::sort(m_roots.begin(), m_roots.end(), less);
        for (std::vector<int>& children : m_children)
            std::sort(children.begin(), children.end(), less);
    }
    for (std::size_t i = 0; i < m_roots.size(); ++i)
        m_rowOf[std::size_t(m_roots[i])] = int(i);
    for (const std::vector<int>& children : m_children)
        for (std::size_t i = 0; i < children.size(); ++i)
            m_rowOf[std::size_t(children[i])] = int(i);

    for (std::size_t i = 0; i < SummaryItems().size(); ++i) {
        const TField* field = ds->FindField(SummaryItems()[i].FieldName);
        const TRecordColumn::TType type =
            field ? TRecordColumn::TypeOf(field->DataType()) : TRecordColumn::rcText;
        for (int r = 0; r < m_count; ++r)
            m_totals[i].Add(field ? TRecordColumn::NumberOf(RecordValue(r, field), type)
                                  : std::numeric_limits<double>::quiet_NaN());
    }
    m_inserting = ds->State() == TDataSetState::dsInsert;
    m_insertParent = m_inserting ? InsertParent() : -1;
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
        const int record = w.Key.isEmpty() ? -1 : m_recordOfKey.value(w.Key, -1);
        after << IndexOfRecord(record, w.Column);
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
    Q_EMIT CurrentIndexChanged(CurrentIndex(0));
}

void TDataSetTreeModel::DataSetChanged() {
    TDataSet* ds = DataSet();
    if (!ds) {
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
        const std::vector<int>& siblings =
            m_insertParent < 0 ? m_roots : m_children[std::size_t(m_insertParent)];
        return createIndex(int(siblings.size()), column, IdOf(InsertNode));
    }
    if (node < 0 || node >= m_count) return {};
    return createIndex(m_rowOf[std::size_t(node)], column, IdOf(node));
}

QModelIndex TDataSetTreeModel::IndexOfRecord(int record, int column) const {
    return record >= 0 ? IndexOfNode(record, column) : QModelIndex();
}

int TDataSetTreeModel::ParentRecord(int record) const {
    return record >= 0 && record < m_count ? m_parentOf[std::size_t(record)] : -1;
}

const std::vector<int>& TDataSetTreeModel::ChildRecords(int record) const {
    if (record < 0) return m_roots;
    return record < m_count ? m_children[std::size_t(record)] : NoRecords;
}

int TDataSetTreeModel::RecordOfIndex(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    const int node = NodeOf(index);
    return node >= 0 && node < m_count ? node : -1;
}

bool TDataSetTreeModel::IsInsertingIndex(const QModelIndex& index) const {
    return index.isValid() && NodeOf(index) == InsertNode && m_inserting;
}

QModelIndex TDataSetTreeModel::CurrentIndex(int column) const {
    TDataSet* ds = DataSet();
    if (!ds) return {};
    if (m_inserting) return IndexOfNode(InsertNode, column);
    return ds->RecNo() > 0 ? IndexOfRecord(ds->RecNo() - 1, column) : QModelIndex();
}

QModelIndex TDataSetTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    int owner = -1;
    if (parent.isValid()) {
        owner = NodeOf(parent);
        if (owner < 0) return {};
    }
    const std::vector<int>& children = owner < 0 ? m_roots : m_children[std::size_t(owner)];
    if (row < int(children.size())) return createIndex(row, column, IdOf(children[std::size_t(row)]));
    if (row == int(children.size()) && m_inserting && m_insertParent == owner)
        return createIndex(row, column, IdOf(InsertNode));
    return {};
}

QModelIndex TDataSetTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const int node = NodeOf(child);
    const int parent = node == InsertNode
                           ? m_insertParent
                           : (node >= 0 && node < m_count ? m_parentOf[std::size_t(node)] : -1);
    return parent < 0 ? QModelIndex() : IndexOfRecord(parent, 0);
}

int TDataSetTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    const int owner = parent.isValid() ? NodeOf(parent) : -1;
    if (parent.isValid() && (owner < 0 || owner >= m_count)) return 0;
    const std::vector<int>& children = owner < 0 ? m_roots : m_children[std::size_t(owner)];
    return int(children.size()) + (m_inserting && m_insertParent == owner ? 1 : 0);
}

bool TDataSetTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}
