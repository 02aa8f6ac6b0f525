#include "widgets/DataSetModel.h"

#include "NumberFields.h"

#include <dataset/DataSource.h>
#include <variant/Exceptions.h>

#include <algorithm>

namespace {

// The order of group values; values that cannot be compared go by their texts.
bool ValueLess(const Variant& a, const Variant& b) {
    try {
        return a < b;
    } catch (const Exception&) {
        return a.ToString() < b.ToString();
    }
}

bool ValueEqual(const Variant& a, const Variant& b) {
    return !ValueLess(a, b) && !ValueLess(b, a);
}

} // namespace

class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel& model) : m_model(model) {}

protected:
    void ActiveChanged() override { m_model.Reload(); }
    void DataSetChanged() override { m_model.Reload(); }
    void LayoutChanged() override { m_model.Reload(); }
    void DataSetScrolled(int) override { Q_EMIT m_model.CurrentRowChanged(m_model.CurrentRow()); }
    void RecordChanged(TField*) override { m_model.RefreshCurrentRecord(); }

private:
    TDataSetModel& m_model;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(*this)) {}

TDataSetModel::~TDataSetModel() = default;

TDataSource* TDataSetModel::DataSource() const {
    return m_link->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource* source) {
    m_link->SetDataSource(source);
    Reload();
}

TDataSet* TDataSetModel::DataSet() const {
    return m_link->Active() ? m_link->DataSet() : nullptr;
}

void TDataSetModel::SetColumnFields(const QStringList& names) {
    m_columns = names;
    Reload();
}

void TDataSetModel::SetColumnCaptions(const QStringList& captions) {
    m_captions = captions;
    if (!m_columns.isEmpty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

TField* TDataSetModel::FieldByName(const QString& name) const {
    TDataSet* ds = DataSet();
    return ds && !name.isEmpty() ? ds->FindField(name) : nullptr;
}

TField* TDataSetModel::ColumnField(int column) const {
    return column >= 0 && column < m_columns.size() ? FieldByName(m_columns[column]) : nullptr;
}

int TDataSetModel::ColumnOfField(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TDataSetModel::SetLoadAllRecords(bool value) {
    if (m_loadAll == value) return;
    m_loadAll = value;
    Reload();
}

void TDataSetModel::SetGroupFields(const QStringList& names) {
    m_groupFields = names;
    Reload();
}

void TDataSetModel::CheckFilter(const QString& text) const {
    TFilterExpression expression = TFilterExpression::Parse(text);
    if (TDataSet* ds = DataSet())
        expression.Bind([ds](const QString& name) {
            const TField* field = ds->FindField(name);
            return field ? field->Index() : -1;
        });
}

void TDataSetModel::SetFilterText(const QString& text) {
    if (m_filterActive) CheckFilter(text);
    m_filterText = text;
    Reload();
}

void TDataSetModel::SetFilterActive(bool active) {
    if (m_filterActive == active) return;
    if (active) CheckFilter(m_filterText);
    m_filterActive = active;
    Reload();
}

bool TDataSetModel::KeepsNodes() const {
    return m_loadAll || !m_groupFields.isEmpty() || (m_filterActive && !m_filterText.trimmed().isEmpty());
}

void TDataSetModel::Reload() {
    beginResetModel();
    m_nodes.clear();
    m_visible.clear();
    m_plainRows = 0;
    if (TDataSet* ds = DataSet()) {
        if (KeepsNodes())
            BuildNodes();
        else
            m_plainRows = ds->RecordCount();
    }
    endResetModel();
    Q_EMIT CurrentRowChanged(CurrentRow());
}

void TDataSetModel::BuildNodes() {
    TDataSet* ds = DataSet();
    TFilterExpression filter;
    if (m_filterActive && !m_filterText.trimmed().isEmpty()) {
        filter = TFilterExpression::Parse(m_filterText);
        filter.Bind([ds](const QString& name) {
            const TField* field = ds->FindField(name);
            return field ? field->Index() : -1;
        });
    }
    std::vector<TField*> groups;
    for (const QString& name : m_groupFields)
        groups.push_back(FieldByName(name));
    const int levels = int(groups.size());

    struct Row {
        int record;
        std::vector<Variant> groupValues;
    };
    std::vector<Row> rows;
    const int count = ds->RecordCount();
    for (int r = 0; r < count; ++r) {
        if (!filter.IsEmpty() &&
            !filter.Evaluate([&](int slot) { return ds->FieldValueAt(r, ds->Fields(slot)); }))
            continue;
        Row row{r, {}};
        for (TField* g : groups)
            row.groupValues.push_back(g ? ds->FieldValueAt(r, g) : Variant::Null());
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        for (std::size_t i = 0; i < a.groupValues.size(); ++i) {
            if (ValueLess(a.groupValues[i], b.groupValues[i])) return true;
            if (ValueLess(b.groupValues[i], a.groupValues[i])) return false;
        }
        return false;
    });

    std::vector<int> open(std::size_t(levels), -1); // the group node of each level now open
    const std::vector<Variant>* previous = nullptr;
    for (const Row& row : rows) {
        int first = levels;
        for (int l = 0; l < levels; ++l) {
            if (!previous || !ValueEqual((*previous)[std::size_t(l)], row.groupValues[std::size_t(l)])) {
                first = l;
                break;
            }
        }
        for (int l = first; l < levels; ++l) {
            Node group;
            group.Level = l;
            group.Parent = l > 0 ? open[std::size_t(l - 1)] : -1;
            group.GroupValue = row.groupValues[std::size_t(l)];
            open[std::size_t(l)] = int(m_nodes.size());
            m_nodes.push_back(std::move(group));
        }
        Node node;
        node.Record = row.record;
        node.Level = levels;
        node.Parent = levels > 0 ? open[std::size_t(levels - 1)] : -1;
        for (const QString& name : m_columns) {
            TField* field = FieldByName(name);
            node.Values.push_back(field ? ds->FieldValueAt(row.record, field) : Variant::Null());
        }
        for (int p = node.Parent; p >= 0; p = m_nodes[std::size_t(p)].Parent)
            ++m_nodes[std::size_t(p)].Count;
        m_nodes.push_back(std::move(node));
        previous = &row.groupValues;
    }
    BuildVisible();
}

void TDataSetModel::BuildVisible() {
    m_visible.clear();
    std::vector<bool> shown(m_nodes.size(), false);
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const int parent = m_nodes[i].Parent;
        shown[i] = parent < 0 || (shown[std::size_t(parent)] && m_nodes[std::size_t(parent)].Expanded);
        if (shown[i]) m_visible.push_back(int(i));
    }
}

bool TDataSetModel::IsGroupRow(int row) const {
    if (!KeepsNodes() || row < 0 || row >= int(m_visible.size())) return false;
    return m_nodes[std::size_t(m_visible[std::size_t(row)])].Record < 0;
}

int TDataSetModel::Level(int row) const {
    if (!KeepsNodes() || row < 0 || row >= int(m_visible.size())) return 0;
    return m_nodes[std::size_t(m_visible[std::size_t(row)])].Level;
}

int TDataSetModel::RecordOfRow(int row) const {
    if (!KeepsNodes()) return row >= 0 && row < m_plainRows ? row : -1;
    if (row < 0 || row >= int(m_visible.size())) return -1;
    return m_nodes[std::size_t(m_visible[std::size_t(row)])].Record;
}

int TDataSetModel::RowOfRecord(int record) const {
    if (record < 0) return -1;
    if (!KeepsNodes()) return record < m_plainRows ? record : -1;
    for (std::size_t i = 0; i < m_visible.size(); ++i)
        if (m_nodes[std::size_t(m_visible[i])].Record == record) return int(i);
    return -1;
}

Variant TDataSetModel::Value(int row, int column) const {
    if (column < 0 || column >= m_columns.size()) return Variant::Null();
    if (!KeepsNodes()) {
        TField* field = ColumnField(column);
        TDataSet* ds = DataSet();
        return field && ds && row >= 0 && row < m_plainRows ? ds->FieldValueAt(row, field) : Variant::Null();
    }
    if (row < 0 || row >= int(m_visible.size())) return Variant::Null();
    const Node& node = m_nodes[std::size_t(m_visible[std::size_t(row)])];
    return node.Record < 0 ? Variant::Null() : node.Values[std::size_t(column)];
}

Variant TDataSetModel::GroupValue(int row) const {
    return IsGroupRow(row) ? m_nodes[std::size_t(m_visible[std::size_t(row)])].GroupValue : Variant::Null();
}

int TDataSetModel::RecordCount(int row) const {
    return IsGroupRow(row) ? m_nodes[std::size_t(m_visible[std::size_t(row)])].Count
                           : (RecordOfRow(row) >= 0 ? 1 : 0);
}

bool TDataSetModel::Expanded(int row) const {
    return IsGroupRow(row) && m_nodes[std::size_t(m_visible[std::size_t(row)])].Expanded;
}

void TDataSetModel::SetExpanded(int row, bool expanded) {
    if (!IsGroupRow(row)) return;
    Node& node = m_nodes[std::size_t(m_visible[std::size_t(row)])];
    if (node.Expanded == expanded) return;
    beginResetModel();
    node.Expanded = expanded;
    BuildVisible();
    endResetModel();
    Q_EMIT CurrentRowChanged(CurrentRow());
}

void TDataSetModel::ExpandAll(bool expanded) {
    beginResetModel();
    for (Node& node : m_nodes)
        if (node.Record < 0) node.Expanded = expanded;
    BuildVisible();
    endResetModel();
    Q_EMIT CurrentRowChanged(CurrentRow());
}

int TDataSetModel::CurrentRow() const {
    TDataSet* ds = DataSet();
    return ds && ds->RecNo() > 0 ? RowOfRecord(ds->RecNo() - 1) : -1;
}

void TDataSetModel::RefreshCurrentRecord() {
    TDataSet* ds = DataSet();
    if (!ds || ds->RecNo() <= 0) return;
    const int record = ds->RecNo() - 1;
    if (KeepsNodes()) {
        for (Node& node : m_nodes) {
            if (node.Record != record) continue;
            for (int c = 0; c < m_columns.size(); ++c)
                if (TField* field = ColumnField(c)) node.Values[std::size_t(c)] = field->Value();
        }
    }
    const int row = RowOfRecord(record);
    if (row >= 0 && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return KeepsNodes() ? int(m_visible.size()) : m_plainRows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    const int column = index.column();
    if (IsGroupRow(row)) {
        if (role != Qt::DisplayRole || column != 0) return {};
        const int level = Level(row);
        TField* field = level < m_groupFields.size() ? FieldByName(m_groupFields[level]) : nullptr;
        const Variant value = GroupValue(row);
        const QString caption = field ? field->DisplayLabel() : m_groupFields.value(level);
        const QString text = field ? field->DisplayTextOf(value) : value.ToString();
        return QStringLiteral("%1 : %2 (%3)").arg(caption, text).arg(RecordCount(row));
    }
    TField* field = ColumnField(column);
    if (!field) return {};
    switch (role) {
    case Qt::DisplayRole:
        return field->DisplayTextOf(Value(row, column));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(IsNumberFieldType(field->DataType())
                                                     ? Qt::AlignRight | Qt::AlignVCenter
                                                     : Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return {};
    if (!m_captions.value(section).isEmpty()) return m_captions[section];
    const TField* field = ColumnField(section);
    return field ? field->DisplayLabel() : m_columns[section];
}
