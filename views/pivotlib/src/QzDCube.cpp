/*
 * Connects a pivot control to a dataset and adds editing, percent display, colour markers, a
 * filter and layout commands to it. Prepare turns the field items into cube fields, DoFetchData
 * feeds the dataset's rows into them, and m_prepared records whether the cube's fields come from
 * the items. A mouse press stores the hit type and the data field under the cursor, and the popup
 * menu's commands act on these. Fields can be removed while pointers to them are still held, so
 * stored field pointers are checked against the cube before use.
 */
#include "pivotlib/QzDCube.h"

#include "pivotlib/QzDCubeFilterDlg.h"
#include "pivotlib/QzDataMarker.h"

#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <dataset/DataSet.h>
#include <dataset/DataSource.h>
#include <variant/SysUtils.h>

#include <QAction>

namespace {

// Rows are addressed by position: RowAction, DoPopupItemClick and UpdateIntItems use fixed row
// numbers, so inserting or moving a row means changing those too.
struct TPopupRow {
    const char* Caption;
    const char* Name;
};

// The rows the cube adds to its popup menu, in order; "-" is a separator.
const TPopupRow PopupRows[] = {{"Редактировать ячейку...", "_mni_EditCell"},
                               {"-", "_mni_EditCell_Delimiter"},
                               {"Нормальное значение", "_mni_Normal"},
                               {"% от строк", "_mni_RowPercent"},
                               {"% от колонок", "_mni_ColPercent"},
                               {"-", ""},
                               {"Выделение цветом...", "_mni_DataMarker"},
                               {"Фильтр...", "_mni_Filter"},
                               {"-", ""},
                               {"Сохранить представление...", "mni_SaveLayout"},
                               {"Загрузить представление...", "mni_LoadLayout"},
                               {"Эспорт в Excel...", "mni_XlsExport"}};

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Finds a row by caption and tag together, so a host menu's own item with the same text is passed
// over. A row that was removed or renamed gives nullptr, which the callers check.
QAction* RowAction(QMenu* menu, int row) {
    const QString caption = U(PopupRows[row].Caption);
    for (QAction* action : menu->actions())
        if (action->text() == caption && action->property("Tag").toInt() == QzDCubePopupTag) return action;
    return nullptr;
}

TPivotFooterType FooterOf(TQzDCubeGroupFooterType type) {
    // Converts by number, so both enumerations must keep the same order.
    return TPivotFooterType(int(type));
}

} // namespace

TQzDcube::TQzDcube(QWidget* owner)
    : TPivotControl(owner), m_fieldItems(std::make_unique<TQzDCubeFieldItems>(this)),
      m_markers(std::make_unique<TMarkerCollection>()) {
    // The connections are stored so that the destructor can cut them before anything is torn down.
    m_connections = {connect(this, &TPivotControl::FetchData, this, [this] { DoFetchData(this); }),
                     connect(this, &TPivotControl::DblClick, this, [this] { DoOnDblClick(this); }),
                     connect(this, &TPivotControl::MouseDown, this,
                             [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
                                 DoOnMouseDown(this, b, s, x, y);
                             }),
                     connect(this, &TPivotControl::FetchAttributes, this,
                             [this](TPivotCellAttributes* a) { DoFetchAttributes(this, a); }),
                     connect(this, &TPivotControl::Pivot, this, [this] { Reordered(); })};
}

TQzDcube::~TQzDcube() {
    // With the signals cut first, removing the popup and destroying the base can't call handlers
    // that use members already gone.
    for (const auto& c : m_connections)
        disconnect(c);
    InternalDestroyPopup();
    SetPopupMenu(nullptr);
}

TDataSource* TQzDcube::DataSource() const {
    return m_dataSource ? static_cast<TDataSource*>(m_dataSource->object.load()) : nullptr;
}

void TQzDcube::SetDataSource(TDataSource* source) {
    // Keeps the source's guard and not the plain pointer; DataSource reads the object from it anew
    // on each call.
    m_dataSource = source ? source->Guard() : nullptr;
}

void TQzDcube::SetFieldItems(const TQzDCubeFieldItems& items) {
    m_fieldItems->Assign(items);
}

void TQzDcube::SetMarkers(const TMarkerCollection& markers) {
    m_markers->Assign(markers);
}

// Must run before the popup exists, and running it again would add the rows twice. In design mode
// no menu is built.
void TQzDcube::Loaded() {
    m_loading = false;
    SetAutoDataRefresh(false);
    SetDCConnectType(99);
    if (!m_designing) InternalCreatePopup();
}

// Compares addresses only and never reads through the pointer, so it can be asked about a field
// that has since been removed.
bool TQzDcube::OwnsField(const TPivotField* field) const {
    if (!field) return false;
    for (int i = 0; i < Cube().FieldCount(); ++i)
        if (Cube().Field(i) == field) return true;
    return false;
}

TPivotField* TQzDcube::CurrentDataField() const {
    // The pointer dates from the last mouse press, and the cube may have dropped its fields since
    // then.
    return OwnsField(m_currentDataField) ? m_currentDataField : nullptr;
}

// Rebuilds the cube's fields from the enabled items. Without a source or dataset it stops with the
// cube emptied and m_prepared false, so the next refresh tries again.
void TQzDcube::Prepare() {
    m_prepared = false;
    m_currentDataField = nullptr;
    // Cleared before the fields are removed, so that no item keeps a pointer to a deleted field.
    for (int i = 0; i < m_fieldItems->Count(); ++i)
        m_fieldItems->GetItem(i)->SetControlField(nullptr);
    Cube().RemoveAllFields();
    TDataSource* source = DataSource();
    if (!source || !source->DataSet()) return;
    // Data fields are added last because LocateEditRec takes the fields before them as its key.
    // Within one orientation the collection order is kept.
    for (const TQzDCubeFieldOrientation o : {foRow, foColumn, foPage, foHidden, foData}) {
        for (int i = 0; i < m_fieldItems->Count(); ++i) {
            TQzDCubeFieldItem* item = m_fieldItems->GetItem(i);
            if (!item->Enabled() || item->Orientation() != o) continue;
            TPivotField* field =
                Cube().AddField(item->FieldName(), item->Caption(), TPivotOrientation(int(o)));
            item->SetControlField(field);
            field->SetDataType(TPivotDataType(int(item->DataType()) + 1));
            field->SetGroupFooterType(FooterOf(item->GroupFooterType()));
            field->SetGroupFooterCaption(item->GroupFooterCaption());
            field->SetAggregateFunc(TPivotAggregate(int(item->AggregateFunc())));
            field->SetCalculated(item->Calculated());
            field->SetSummaryExpr(item->SummaryExpr());
            field->SetNumberFormat(item->NumberFormat());
            // Without a field to rank on, the item's rank style is ignored and ranking is off.
            if (item->RankOn() < 0) {
                field->SetRankStyle(TPivotRankStyle::None);
            } else {
                field->SetRankStyle(TPivotRankStyle(int(item->RankStyle())));
                field->SetRankOn(item->RankOn());
            }
        }
    }
    // A second pass, since it needs the control fields of the first. A data item with
    // fopUseGroupFooterTypeEx imposes its own footer type on each row, column and page field, for
    // that data field only; the other data fields keep the grouping field's type.
    for (int i = 0; i < m_fieldItems->Count(); ++i) {
        const TQzDCubeFieldItem* item = m_fieldItems->GetItem(i);
        if (!item->Enabled() || !item->ControlField()) continue;
        if (item->Orientation() != foRow && item->Orientation() != foColumn && item->Orientation() != foPage)
            continue;
        for (int d = 0; d < m_fieldItems->Count(); ++d) {
            const TQzDCubeFieldItem* data = m_fieldItems->GetItem(d);
            if (data->Enabled() && data->Orientation() == foData &&
                (data->Options() & fopUseGroupFooterTypeEx))
                item->ControlField()->SetGroupFooterTypeFor(data->FieldName(),
                                                            FooterOf(data->GroupFooterType()));
        }
    }
    // Set last, so an exception on the way leaves the pivot unprepared and the next refresh builds
    // it again.
    m_prepared = true;
}

void TQzDcube::RefreshData() {
    if (!m_prepared) Prepare();
    TPivotControl::RefreshData();
}

void TQzDcube::Refresh() {
    // The number formats must match the display modes before the control redraws.
    UpdateEx();
    TPivotControl::Refresh();
}

// Picks each field's format by its display mode: the item's number format for normal values, its
// percent format for row or column percentages. In other modes the format stays as it is.
void TQzDcube::UpdateEx() {
    for (int i = 0; i < m_fieldItems->Count(); ++i) {
        const TQzDCubeFieldItem* item = m_fieldItems->GetItem(i);
        TPivotField* field = item->ControlField();
        if (!item->Enabled() || !OwnsField(field)) continue;
        switch (field->DisplayMode()) {
        case pdmNormal:
            field->SetNumberFormat(item->NumberFormat());
            break;
        case pdmRowPercent:
        case pdmColPercent:
            field->SetNumberFormat(item->PercentFormat());
            break;
        default:
            break;
        }
    }
}

// Feeds the dataset's rows into the cube. A missing or inactive dataset adds no rows, but
// OnFetchData still runs, so a handler can supply data by itself.
void TQzDcube::DoFetchData(QObject* sender) {
    TDataSource* source = DataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (dataSet && dataSet->Active()) {
        if (!m_prepared) Prepare();
        std::vector<TPivotField*> fed;
        // Calculated fields take no value from the dataset, so they get no place in the row.
        for (int i = 0; i < Cube().FieldCount(); ++i)
            if (!Cube().Field(i)->Calculated()) fed.push_back(Cube().Field(i));
        Variant row = Variant::CreateArray(0, int(fed.size()) - 1, varVariant);
        const TBookmark bookmark = dataSet->Bookmark();
        dataSet->DisableControls();
        // Run on success and on failure alike: it returns the dataset to the row it was on, if
        // that row still exists, and ends the DisableControls begun above.
        const auto restore = [&] {
            if (dataSet->BookmarkValid(bookmark)) dataSet->GotoBookmark(bookmark);
            dataSet->EnableControls();
        };
        try {
            std::vector<TField*> fields;
            // Looked up once before the loop and not per row. It stands inside the try, so an
            // unknown field name also goes through restore.
            for (TPivotField* f : fed)
                fields.push_back(dataSet->FieldByName(f->SourceName()));
            for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    TField* field = fields[i];
                    Variant value = field->Value();
                    // Dates become text with the year first, so that sorting by text gives the
                    // order of the dates. Any time of day is dropped, and empty values stay empty.
                    if (IsDateTimeFieldType(field->DataType()) && !value.IsEmptyOrNull())
                        value = Variant(FormatDateTime(QStringLiteral("yyyy/mm/dd"), value.ToDate()));
                    row.SetElement(int(i), value);
                }
                AddRowEx(row);
            }
        } catch (...) {
            restore();
            throw;
        }
        restore();
    }
    if (OnFetchData) OnFetchData(sender);
}

// The caller's handler runs first; editing follows only when both the double-click and the edit
// option are set.
void TQzDcube::DoOnDblClick(QObject* sender) {
    if (OnDblClick) OnDblClick(sender);
    if ((m_options & dcoDblClickEdit) && (m_options & dcoEnableEditCell)) DoOnEditCell(sender);
}

void TQzDcube::DoOnEditCell(QObject* sender) {
    // LocateEditRec moves the dataset to the record behind the cell, so the handler finds it
    // current. The handler is tested last, so the dataset moves even when none is set.
    if (!AllowEdit() || !LocateEditRec() || !OnEditCell) return;
    OnEditCell(sender);
    SaveCellPos();
    RefreshData();
    RestoreCellPos();
}

// Records what was pressed for the menu commands and the menu state. OnMouseDown is called last,
// so the handler sees the new state.
void TQzDcube::DoOnMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                             int y) {
    const TPivotHit hit = CalcHit();
    m_hitType = hit.HitType;
    if (m_hitType == phtDataCell) {
        // A right press moves the selection to the cell under the cursor, so the menu that follows
        // acts on the cell that was clicked.
        if (button == Qt::RightButton) {
            SetSelStartCol(hit.Col);
            SetSelEndCol(hit.Col);
            SetSelStartRow(hit.Row);
            SetSelEndRow(hit.Row);
        }
        m_currentDataField = Cube().DataFieldAt(hit.Row, hit.Col);
    } else {
        m_currentDataField = nullptr;
    }
    if (OnMouseDown) OnMouseDown(sender, button, shift, x, y);
}

bool TQzDcube::AllowEdit() {
    if (!(m_options & dcoEnableEditCell) || Empty() || Cube().FieldCount(TPivotOrientation::Page) > 0)
        return false;
    int row = 0, col = 0;
    GetRC(row, col);
    const int r = Cube().FieldCount(TPivotOrientation::Row);
    const int c = Cube().FieldCount(TPivotOrientation::Column);
    const int d = Cube().FieldCount(TPivotOrientation::Data);
    // The cell must lie at full depth on both sides. From two data fields on, the columns have one
    // more level: two column fields need depth 2 with one data field but 3 with three.
    return Cube().RowDepth(row) == r && Cube().ColDepth(col) == (d < 2 ? c : c + 1);
}

// Gives the start of the selection, or -1 for both on an empty pivot. SetRC ignores -1, so saving
// and restoring around an empty pivot does nothing.
void TQzDcube::GetRC(int& row, int& col) {
    if (Empty()) {
        row = col = -1;
        return;
    }
    row = SelStartRow();
    col = SelStartCol();
}

// Shrinks the selection to this single cell.
void TQzDcube::SetRC(int row, int col) {
    if (row == -1 || col == -1 || Empty()) return;
    SetSelStartRow(row);
    SetSelEndRow(row);
    SetSelStartCol(col);
    SetSelEndCol(col);
}

void TQzDcube::SaveCellPos() {
    GetRC(m_savedRow, m_savedCol);
}

void TQzDcube::RestoreCellPos() {
    SetRC(m_savedRow, m_savedCol);
}

bool TQzDcube::Empty() const {
    return Cube().RowCount() == 0;
}

// With five columns, moving right is allowed from columns 0 to 3. For an empty pivot the answer
// may still be true, but SetRC then drops the move.
bool TQzDcube::AllowNextCell(TQzNextCellDirection direction) {
    int row = 0, col = 0;
    GetRC(row, col);
    switch (direction) {
    case cellLeft:
        return col > 0;
    case cellRight:
        return col < Cube().ColCount() - 1;
    case cellUp:
        return row > 0;
    case cellDown:
        return row < Cube().RowCount() - 1;
    }
    return false;
}

void TQzDcube::NextCell(TQzNextCellDirection direction) {
    if (!AllowNextCell(direction)) return;
    int row = 0, col = 0;
    GetRC(row, col);
    switch (direction) {
    case cellLeft:
        --col;
        break;
    case cellRight:
        ++col;
        break;
    case cellUp:
        --row;
        break;
    case cellDown:
        ++row;
        break;
    }
    SetRC(row, col);
}

// Finds the dataset record of the selected cell, using the fields that are not data as the key.
// With two row fields, one column field and one data field the key has 4 - 1 = 3 parts. False when
// there is no dataset, no key field or no match.
bool TQzDcube::LocateEditRec() {
    TDataSource* source = DataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    const int keys = Cube().FieldCount() - Cube().FieldCount(TPivotOrientation::Data);
    if (!dataSet || keys <= 0) return false;
    int row = 0, col = 0;
    GetRC(row, col);
    // Has to precede the loop, as CurrentValue reads the cell set here.
    Cube().SetCurrentCell(row, col);
    QStringList names;
    std::vector<Variant> values;
    for (int i = 0; i < keys; ++i) {
        const TPivotField* field = Cube().Field(i);
        names.append(field->SourceName());
        values.push_back(Variant(VarToStr(field->CurrentValue())));
    }
    // A single key is passed as a plain value, several as an array in the order of the names.
    const Variant key = values.size() == 1 ? values.front() : Variant::ArrayOf(values);
    return dataSet->Locate(names.join(QLatin1Char(';')), key, 0);
}

void TQzDcube::DoDisplayAs(int mode) {
    TPivotField* field = CurrentDataField();
    if (!field) return;
    field->SetDisplayMode(mode);
    // A pivot not prepared from items has no item formats for UpdateEx to apply, so the format is
    // set here. In a prepared one, Refresh takes it from the item.
    if (!m_prepared) {
        if (mode == pdmNormal)
            field->SetNumberFormat(QString());
        else if (mode == pdmRowPercent || mode == pdmColPercent)
            field->SetNumberFormat(DefaultPercentFormat);
    }
    Refresh();
}

void TQzDcube::DoDataMarkerDlg() {
    TPivotField* field = CurrentDataField();
    if (!field) return;
    TfrmDataMarker dialog(this);
    dialog.SetFieldName(field->SourceName());
    // The dialog edits a copy, so closing it without OK leaves the pivot's markers as they were.
    dialog.Markers().Assign(*m_markers);
    dialog.FillListBox();
    dialog.SetEndText(VarToStr(field->CurrentValue()));
    if (dialog.ShowModal() != mrOk) return;
    m_markers->Assign(dialog.Markers());
    SaveCellPos();
    // RefreshData on an unprepared pivot would run Prepare and remove the existing fields, so that
    // case only redraws.
    if (m_prepared)
        RefreshData();
    else
        Refresh();
    RestoreCellPos();
}

bool TQzDcube::DoFilterDlg() {
    return TfrmDCubeFilterDlg::Execute(QzFilterDialogClass<TfrmDCubeFilterDlg>(), *this);
}

// Colours the text of a data cell by its marker. An invalid marker colour leaves the text colour
// alone, and OnFetchAttributes runs afterwards and can override the result.
void TQzDcube::DoFetchAttributes(QObject* sender, TPivotCellAttributes* attributes) {
    const TPivotField* field = Cube().DataFieldAt(attributes->Row, attributes->Col);
    if (field && (m_options & dcoEnableMarkers)) {
        TColor color = clNone;
        if (m_markers->ColorFor(field->SourceName(), attributes->Value, color)) {
            const QColor qcolor = ColorToQColor(color);
            if (qcolor.isValid()) attributes->ForeColor = qcolor;
        }
    }
    if (OnFetchAttributes) OnFetchAttributes(sender, attributes);
}

void TQzDcube::InternalCreatePopup() {
    QMenu* menu = PopupMenu();
    // A menu already assigned gets the rows appended. Otherwise one is created and remembered in
    // m_ownPopup, which tells InternalDestroyPopup whether to delete the whole menu or just the
    // added rows.
    if (!menu) {
        menu = new QMenu(this);
        m_ownPopup = menu;
        SetPopupMenu(menu);
    }
    for (const TPopupRow& row : PopupRows) {
        auto* action = new QAction(U(row.Caption), menu);
        if (U(row.Caption) == QStringLiteral("-")) action->setSeparator(true);
        action->setObjectName(U(row.Name));
        // The tag marks the action as added by the cube, both for RowAction and for the removal
        // later.
        action->setProperty("Tag", QzDCubePopupTag);
        if (!action->isSeparator())
            connect(action, &QAction::triggered, this, [this, action] { DoPopupItemClick(action); });
        menu->addAction(action);
    }
    connect(menu, &QMenu::aboutToShow, this, &TQzDcube::UpdateIntItems, Qt::UniqueConnection);
}

void TQzDcube::InternalDestroyPopup() {
    if (m_ownPopup) {
        if (PopupMenu() == m_ownPopup) SetPopupMenu(nullptr);
        delete m_ownPopup.data();
        return;
    }
    QMenu* menu = PopupMenu();
    if (!menu) return;
    disconnect(menu, &QMenu::aboutToShow, this, &TQzDcube::UpdateIntItems);
    // actions() returns a list of its own, so removing actions inside the loop doesn't disturb it.
    // Untagged items belong to the host and stay.
    for (QAction* action : menu->actions())
        if (action->property("Tag").toInt() == QzDCubePopupTag) {
            menu->removeAction(action);
            delete action;
        }
}

// Finds the row by object name, so a changed caption still works here. An unknown action leaves
// the row at -1 and does nothing.
void TQzDcube::DoPopupItemClick(QObject* sender) {
    const auto* action = qobject_cast<QAction*>(sender);
    if (!action || action->isSeparator()) return;
    int row = -1;
    for (int i = 0; i < int(std::size(PopupRows)) && row < 0; ++i)
        if (U(PopupRows[i].Name) == action->objectName()) row = i;
    switch (row) {
    case 0:
        DoOnEditCell(this);
        break;
    case 2:
    case 3:
    case 4:
        // Menu rows 2, 3 and 4 become display modes 0, 1 and 2, the same numbers UpdateIntItems
        // uses for the check marks.
        DoDisplayAs(row - 2);
        break;
    case 6:
        DoDataMarkerDlg();
        break;
    case 7:
        DoFilterDlg();
        break;
    case 9:
    case 10:
    case 11:
        // A menu command has no caller to pass a failure to: the user is told.
        try {
            if (row == 9) DoSaveLayout();
            if (row == 10) DoLoadLayout();
            if (row == 11) DoExportToExcel();
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
        break;
    default:
        break;
    }
}

void TQzDcube::UpdateIntItems() {
    QMenu* menu = PopupMenu();
    if (!menu) return;
    // The menu depends on the last mouse press: cell commands are enabled only if it hit a data
    // cell of a pivot with rows.
    const bool ready = !Empty() && m_hitType == phtDataCell;
    const TPivotField* field = CurrentDataField();
    if (QAction* edit = RowAction(menu, 0)) {
        const bool visible = (m_options & dcoEnableEditCell) != 0;
        edit->setVisible(visible);
        edit->setEnabled(visible && ready && AllowEdit());
    }
    for (int mode = 0; mode < 3; ++mode)
        if (QAction* action = RowAction(menu, 2 + mode)) {
            action->setCheckable(true);
            // The field can be missing even when the cell is ready, for example after a rebuild;
            // then no mode is checked.
            action->setChecked(ready && field && field->DisplayMode() == mode);
            action->setEnabled(ready);
        }
    if (QAction* marker = RowAction(menu, 6)) marker->setEnabled(ready);
}

// Runs on the control's Pivot signal, so that the items follow when the fields are rearranged.
void TQzDcube::Reordered() {
    m_fieldItems->Reorder();
}

// Rewrites the texts of a field's values that parse as dates, year first and with slashes: 5 March
// 2024 becomes 2024/03/05. Other texts stay as they are.
void FixDates(TQzDcube& cube, int fieldIndex) {
    TPivotField* field = cube.Cube().Field(fieldIndex);
    if (!field) return;
    TFormatSettings slash = FormatSettings();
    // Changed in a local copy, so the slash holds whatever the regional date separator is and the
    // global settings are untouched.
    slash.DateSeparator = QLatin1Char('/');
    for (int id = 0; id < field->ValueCount(); ++id) {
        TPivotFieldValue& value = field->ValueAt(id);
        double date = 0.0;
        if (TryStrToDate(value.Text(), date))
            value.SetText(FormatDateTime(QStringLiteral("yyyy/mm/dd"), date, slash));
    }
}
