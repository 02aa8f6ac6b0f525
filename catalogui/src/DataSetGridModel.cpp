/*
 * Presents a dataset as a Qt table in which row r stands for record r + 1 and column c for the
 * field named at position c. Cell reads fetch a value by row number, while setData moves the
 * cursor to the edited record before it writes. Notifications from the dataset arrive through the
 * data link and reset the model, refresh its cells or move the view's current row. Cursor and
 * current row drive each other, so m_moving is raised around each move to stop one from answering
 * the other.
 */
#include "DataSetGridModel.h"

#include <coreui/QzDialogs.h>
#include <dataset/Fields.h>
#include <variant/Exceptions.h>

#include <QItemSelectionModel>
#include <QTableView>

TDataSetGridModel::TDataSetGridModel(TDataSet* dataSet, QStringList fields, QStringList captions,
                                     QObject* parent)
    : QAbstractTableModel(parent), m_fields(std::move(fields)), m_captions(std::move(captions)) {
    m_source.SetDataSet(dataSet);
    SetDataSource(&m_source);
}

TDataSetGridModel::~TDataSetGridModel() {
    // Members are destroyed before base classes, so m_source goes before the TDataLink part; the
    // link is taken off it while both still exist.
    SetDataSource(nullptr);
}

void TDataSetGridModel::Attach(QTableView* view) {
    m_view = view;
    view->setModel(this);
    // setModel gives the view a new selection model, so this connection has to come after it.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current) {
                         TDataSet* dataSet = DataSet();
                         if (m_moving || !current.isValid() || !dataSet || !dataSet->Active()) return;
                         // RecNo counts from 1: row 4 is record 5. A cursor already on that record
                         // is left alone, pending edits included.
                         if (dataSet->RecNo() == current.row() + 1) return;
                         m_moving = true;
                         dataSet->CheckBrowseMode();
                         dataSet->SetRecNo(current.row() + 1);
                         m_moving = false;
                     });
}

int TDataSetGridModel::rowCount(const QModelIndex& parent) const {
    const TDataSet* dataSet = DataSet();
    return parent.isValid() || !dataSet || !dataSet->Active() ? 0 : dataSet->RecordCount();
}

int TDataSetGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TDataSetGridModel::data(const QModelIndex& index, int role) const {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) return {};
    const TField* field = dataSet->FindField(m_fields.value(index.column()));
    if (!field) return {};
    const bool check = IsCheckField(field);
    // A check field answers only the check state role, so its cell shows a box without text; other
    // fields answer only for display and editing.
    if (check ? role != Qt::CheckStateRole : role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const Variant value = dataSet->FieldValueAt(index.row(), field);
    // A null boolean shows as an unchecked box and is never converted.
    if (check) return !value.IsEmptyOrNull() && value.ToBool() ? Qt::Checked : Qt::Unchecked;
    return VarToStr(value);
}

QVariant TDataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const TDataSet* dataSet = DataSet();
    const TField* field = dataSet ? dataSet->FindField(m_fields.value(index.column())) : nullptr;
    if (!field || field->ReadOnly()) return flags;
    return flags | (IsCheckField(field) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool TDataSetGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) return false;
    TField* field = dataSet->FindField(m_fields.value(index.column()));
    if (!field || field->ReadOnly()) return false;
    const bool check = IsCheckField(field);
    if (role != (check ? Qt::CheckStateRole : Qt::EditRole)) return false;
    m_moving = true;
    dataSet->CheckBrowseMode();
    // Edit works on the current record, so the cursor goes to the edited row first; m_moving keeps
    // FollowCursor quiet meanwhile.
    dataSet->SetRecNo(index.row() + 1);
    m_moving = false;
    try {
        dataSet->Edit();
        // The view sends the check state as a number: 2 (Qt::Checked) stores true, while 0 and the
        // partial state 1 store false.
        if (check)
            field->SetAsBoolean(value.toInt() == Qt::Checked);
        else
            field->SetAsString(value.toString());
        dataSet->Post();
    } catch (const Exception& e) {
        dataSet->Cancel();
        ErrorMsg(e.Message());
        return false;
    }
    return true;
}

bool TDataSetGridModel::IsCheckField(const TField* field) {
    return field->DataType() == TFieldType::ftBoolean;
}

void TDataSetGridModel::DataSetChanged() {
    // Nothing happens between the two calls because the model caches no rows; the reset only makes
    // views ask again. It also drops the view's current index, which is why FollowCursor comes
    // after it.
    beginResetModel();
    endResetModel();
    FollowCursor();
}

void TDataSetGridModel::DataSetScrolled(int) {
    FollowCursor();
}

void TDataSetGridModel::RecordChanged(TField*) {
    const int rows = rowCount();
    // Every cell is refreshed, whichever field changed. With no rows the bottom corner would be
    // row -1, hence the check.
    if (rows > 0) Q_EMIT dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

void TDataSetGridModel::FollowCursor() {
    TDataSet* dataSet = DataSet();
    // m_view is null before Attach and again once the view is destroyed.
    if (!m_view || m_moving || !dataSet || !dataSet->Active()) return;
    const int row = dataSet->RecNo() - 1;
    if (row < 0 || row >= rowCount()) return;
    m_moving = true;
    m_view->selectionModel()->setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    m_moving = false;
}
