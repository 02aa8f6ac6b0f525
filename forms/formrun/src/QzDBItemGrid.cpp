#include "formrun/QzDBItemGrid.h"

#include <ctrlkit/QzDBGrid.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QSet>
#include <utility>

TQzDBItemGrid::TQzDBItemGrid(TQzDBGrid* grid) : m_grid(grid) {}

QString TQzDBItemGrid::KeyFieldName() const {
    return m_grid ? m_grid->KeyFieldName() : QString();
}

void TQzDBItemGrid::SetKeyFieldName(const QString& name) {
    if (m_grid) m_grid->SetKeyFieldName(name);
}

void TQzDBItemGrid::SetEditing(bool editing) {
    if (!m_grid) return;
    m_grid->setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
}

void TQzDBItemGrid::BeginUpdate() {
    if (m_grid && m_updates++ == 0) m_grid->setUpdatesEnabled(false);
}

void TQzDBItemGrid::EndUpdate() {
    if (m_updates == 0) return;
    if (--m_updates == 0 && m_grid) m_grid->setUpdatesEnabled(true);
}

void TQzDBItemGrid::CloseEditor() {
    if (!m_grid) return;
    // Moving the focus to the grid itself commits what the open editor holds. Without an editor
    // of the grid's in the focus there is nothing to commit, and the focus stays where the user
    // has it.
    QWidget* focus = QApplication::focusWidget();
    QWidget* editor = m_grid->indexWidget(m_grid->currentIndex());
    if (!editor && !(focus && focus != m_grid && m_grid->isAncestorOf(focus))) return;
    if (editor) editor->clearFocus();
    m_grid->setFocus();
}

std::vector<TBookmark> TQzDBItemGrid::SelectedRows() const {
    std::vector<TBookmark> rows;
    TDataSet* dataSet = DataSet();
    if (!m_grid || !dataSet || !dataSet->Active() || !m_grid->selectionModel()) return rows;
    QModelIndexList selected;
    if (m_grid->MultiSelect()) {
        // In the group selection a row counts as soon as one of its cells is selected: the user
        // marks rows without first switching to whole-row selection.
        QSet<int> seen;
        for (const QModelIndex& index : m_grid->selectionModel()->selectedIndexes())
            if (!seen.contains(index.row())) {
                seen.insert(index.row());
                selected << index;
            }
    } else {
        selected = m_grid->selectionModel()->selectedRows();
    }
    if (selected.isEmpty()) return rows;
    // The bookmarks are the records', read by visiting them; the cursor comes back afterwards,
    // and so do the marks, which the grid's following of the cursor would clear. The marks are
    // kept as places: the grid may read its rows again meanwhile.
    const TBookmark current = dataSet->Bookmark();
    std::vector<std::pair<int, int>> marks;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedIndexes())
        marks.emplace_back(index.row(), index.column());
    dataSet->DisableControls();
    const auto back = qScopeGuard([&] {
        if (dataSet->BookmarkValid(current)) dataSet->GotoBookmark(current);
        dataSet->EnableControls();
        QItemSelection selection;
        for (const auto& [row, column] : marks)
            if (const QModelIndex index = m_grid->model()->index(row, column); index.isValid())
                selection.select(index, index);
        m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    });
    for (const QModelIndex& index : selected) {
        const int record = m_grid->Model()->RecordOfRow(index.row());
        if (record < 0) continue;
        dataSet->SetRecNo(record + 1);
        rows.push_back(dataSet->Bookmark());
    }
    return rows;
}

void TQzDBItemGrid::ClearSelection() {
    if (m_grid) m_grid->clearSelection();
}

TDataSet* TQzDBItemGrid::DataSet() const {
    return m_grid ? m_grid->Model()->DataSet() : nullptr;
}

QString TQzDBItemGrid::Name() const {
    return m_grid ? m_grid->objectName() : QString();
}

void TQzDBItemGrid::SaveLayout(TCustomIniFile& file, const QString& section) {
    if (!m_grid) return;
    TQzIniGridSettings store(file);
    m_grid->SaveLayout(store, section);
}

void TQzDBItemGrid::LoadLayout(TCustomIniFile& file, const QString& section) {
    if (!m_grid) return;
    TQzIniGridSettings store(file);
    m_grid->LoadLayout(store, section);
}

void TQzDBItemGrid::FitColumnWidths() {
    if (!m_grid) return;
    // The fitted widths become the columns' own, so that a saved layout keeps them.
    for (int c = 0; c < m_grid->ColumnCount(); ++c) {
        ApplyBestFit(m_grid, c);
        TQzDBGridColumn column = m_grid->Column(c);
        column.Width = m_grid->columnWidth(c);
        m_grid->SetColumn(c, column);
    }
}

bool TQzDBItemGrid::FilterActive() const {
    return m_grid && m_grid->FilterActive();
}

Variant TQzDBItemGrid::FocusedValue(const QString& fieldName) const {
    TDataSet* dataSet = DataSet();
    const TField* field = dataSet && dataSet->Active() ? dataSet->FindField(fieldName) : nullptr;
    return field ? field->Value() : Variant::Null();
}

void TQzDBItemGrid::SetLoadAllRecords(bool value) {
    if (m_grid) m_grid->SetLoadAllRecords(value);
}

void TQzDBItemGrid::HideColumn(const QString& fieldName) {
    if (!m_grid) return;
    const int index = m_grid->ColumnOfField(fieldName);
    if (index < 0) return;
    TQzDBGridColumn column = m_grid->Column(index);
    column.Visible = false;
    m_grid->SetColumn(index, column);
}

void TQzDBItemGrid::SetColors(TGridColors* rules) {
    if (m_grid) m_grid->SetPSCGridColors(rules);
}
