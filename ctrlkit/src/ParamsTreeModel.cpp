/*
 * Presents a parameter collection to Qt views as a flat table: each row is one parameter, and the
 * column definitions given at construction choose which of its texts a cell shows. Cells go
 * through one bounds-checked lookup, and without a collection the table is simply empty. Nothing
 * here watches the collection, so code that adds, removes or renames parameters has to call
 * Refresh, which makes attached views read everything again.
 */
#include "ctrlkit/ParamsTreeModel.h"

TObject* NodeObject(const QModelIndex& index) {
    return static_cast<TObject*>(index.data(NodeObjectRole).value<void*>());
}

TQzParamsTreeModel::TQzParamsTreeModel(std::vector<TQzParamColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

void TQzParamsTreeModel::SetParams(TQzParams* params) {
    beginResetModel();
    m_params = params;
    endResetModel();
}

void TQzParamsTreeModel::Refresh() {
    beginResetModel();
    endResetModel();
}

TQzParam* TQzParamsTreeModel::ParamAt(int row) const {
    return m_params && row >= 0 && row < m_params->Count() ? m_params->Items(row) : nullptr;
}

int TQzParamsTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_params ? 0 : m_params->Count();
}

int TQzParamsTreeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TQzParamsTreeModel::data(const QModelIndex& index, int role) const {
    const TQzParam* param = ParamAt(index.row());
    // An invalid index has row -1, so ParamAt gives null and the column, also -1, is never used as
    // a subscript.
    if (!param || index.column() >= int(m_columns.size())) return {};
    if (role == NodeObjectRole) return QVariant::fromValue(static_cast<void*>(const_cast<TQzParam*>(param)));
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (m_columns[size_t(index.column())].column) {
    case TQzParamColumn::pcName:
        return param->Name();
    case TQzParamColumn::pcDisplayName:
        return param->OwnDisplayName();
    case TQzParamColumn::pcBinding:
        return param->GroupName();
    }
    return {};
}

QVariant TQzParamsTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(m_columns.size()))
        return {};
    return m_columns[size_t(section)].caption;
}

Qt::ItemFlags TQzParamsTreeModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the area outside the rows, so a drop there is allowed too.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}
