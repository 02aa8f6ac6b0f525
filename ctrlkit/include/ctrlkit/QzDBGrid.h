#pragma once
// Unit QzDBGrid: the data grid of data forms and editors. A table view over a dataset model
// (DataSetModel.h): columns bound to fields (QzGridColumns.h) with their in-place editors, bands
// above the column captions, grouping by fields with group rows spanning the grid, a filter of
// the grid's own (also built from the columns' filter drop-downs), sorting by a header click,
// summaries in a footer and in group rows, a stored layout, and colour rules.
//
// Editing goes through the dataset (DataViewEditing.h): a cell's editor opens on a key, a click
// on the current cell, Enter or F2; Enter writes the value and posts at the last column, leaving
// a row posts it, Esc puts the record back, Insert begins a new record and Ctrl+Delete deletes
// the selected ones after "Удалить выбранную запись ?" ("Удалить выделенные записи?" for several).
// A refused value, post or delete is shown as an error message and keeps the record in edit.
// Editing is off while the grid's editing option is off or the dataset is read-only.
//
// The grid does not own its colour rules: its owner binds a rule set (GridColors.h). Every cell
// of a record row is drawn through DoDrawCell, which loads the record's values into the rule set
// once per row and applies the rule set's verdict: a selected or focused cell takes only the
// rules' font styles (its selection colours stay), any other cell the font colour, the added
// font styles and the background. Group rows keep their normal look.
//
// The layout is that of QzGridColumns.h, and, in ini files only:
//   base + "\Filter"                 "Active"
//   base + "\View"                   "AutoSearch", "InvertSelect", "AutoHeight"

#include "ctrlkit/GridColors.h"
#include "ctrlkit/QzGridColumns.h"

#include <widgets/DataControls.h>
#include <widgets/DataEditing.h>
#include <widgets/DataSetModel.h>

#include <QString>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TDataEditorDelegate;
class TDataSource;
class TDataViewEditing;

class TQzDBGrid : public QTableView, public IDataSourceControl {
    Q_OBJECT
public:
    explicit TQzDBGrid(QWidget* parent = nullptr);
    ~TQzDBGrid() override;

    TDataSource* DataSource() const override;
    void SetDataSource(TDataSource* source);
    TDataSetModel* Model() const noexcept { return m_model; }
    TQzGridColumns& Columns() const noexcept { return *m_columns; }

    // Columns.
    int ColumnCount() const { return m_columns->Count(); }
    const TQzDBGridColumn& Column(int index) const { return m_columns->Column(index); }
    void SetColumn(int index, const TQzDBGridColumn& column) { m_columns->Set(index, column); }
    void AddColumn(const TQzDBGridColumn& column) { m_columns->Add(column); }
    // Every column and the summary group of the group rows at once.
    void SetColumns(std::vector<TQzDBGridColumn> columns, std::vector<TQzGridSummaryItem> summaryGroup) {
        m_columns->Assign(std::move(columns), std::move(summaryGroup));
    }
    void ClearColumns() { m_columns->Clear(); }
    // One column per visible field of the dataset.
    void CreateDefaultColumns();
    int ColumnOfField(const QString& fieldName) const { return m_columns->OfField(fieldName); }
    // The field that identifies a record of the grid (pickers read their choice from it).
    const QString& KeyFieldName() const noexcept { return m_keyFieldName; }
    void SetKeyFieldName(const QString& name) { m_keyFieldName = name; }

    // Bands (one at first).
    const std::vector<TQzDBGridBand>& Bands() const { return m_columns->Bands(); }
    void SetBands(const std::vector<TQzDBGridBand>& bands) { m_columns->SetBands(bands); }
    // The band captioned so (ignoring case, from band 1 on); added when none is.
    int BandOfCaption(const QString& caption) { return m_columns->BandOfCaption(caption); }
    bool ShowBands() const { return m_columns->ShowBands(); }
    void SetShowBands(bool show) { m_columns->SetShowBands(show); }
    // Lines of the column captions; 0: as many as the captions have.
    int HeaderLines() const { return m_columns->HeaderLines(); }
    void SetHeaderLines(int lines) { m_columns->SetHeaderLines(lines); }

    // Summaries: the footer with the columns' footer summaries, and the summary group of the
    // group rows.
    bool ShowFooter() const { return m_columns->ShowFooter(); }
    void SetShowFooter(bool show) { m_columns->SetShowFooter(show); }
    const std::vector<TQzGridSummaryItem>& SummaryGroup() const { return m_columns->SummaryGroup(); }
    void SetSummaryGroup(const std::vector<TQzGridSummaryItem>& items) { m_columns->SetSummaryGroup(items); }

    // Options.
    bool LoadAllRecords() const { return m_model->LoadAllRecords(); }
    void SetLoadAllRecords(bool value) { m_model->SetLoadAllRecords(value); }
    // The panel above the captions that shows the group fields; a caption dropped on it groups
    // by its column.
    bool ShowGroupPanel() const noexcept { return m_showGroupPanel; }
    void SetShowGroupPanel(bool show);
    QWidget* GroupPanel() const noexcept;
    QStringList GroupFields() const { return m_model->GroupFields(); }
    void SetGroupFields(const QStringList& fieldNames) { m_model->SetGroupFields(fieldNames); }
    int GroupColumnCount() const { return int(m_model->GroupFields().size()); }
    void FullExpand() { m_model->ExpandAll(true); }
    void FullCollapse() { m_model->ExpandAll(false); }
    // The grid's own filter; setting a text drops the conditions of the filter drop-downs.
    QString FilterText() const { return m_model->FilterText(); }
    void SetFilterText(const QString& text);
    bool FilterActive() const { return m_model->FilterActive(); }
    void SetFilterActive(bool active) { m_model->SetFilterActive(active); }
    // The filter drop-downs of the column headers (columns with AllowAutoFilter).
    bool AutoFilter() const noexcept { return m_autoFilter; }
    void SetAutoFilter(bool value);
    // Filters the grid to the records whose column holds this value (Null: holds none); an
    // Empty value removes the column's condition. The conditions of all columns hold together.
    void SetColumnFilter(int column, const Variant& value);
    bool ColumnFiltered(int column) const { return m_columnFilters.count(column) != 0; }
    // The distinct values of a column, in order, as its drop-down offers them.
    std::vector<Variant> ColumnFilterValues(int column) const;
    // Sorting by a click on a column's header.
    bool AutoSort() const { return isSortingEnabled(); }
    void SetAutoSort(bool value);
    // Typing searches the current column.
    bool AutoSearch() const noexcept { return m_autoSearch; }
    void SetAutoSearch(bool value);
    // Selection marks whole rows.
    bool InvertSelect() const noexcept { return m_invertSelect; }
    void SetInvertSelect(bool value);
    // Rows grow to show wrapped texts whole.
    bool AutoHeight() const noexcept { return m_autoHeight; }
    void SetAutoHeight(bool value);
    // Several rows may be selected (Ctrl and Shift with the mouse and the keys).
    bool MultiSelect() const;
    void SetMultiSelect(bool value);

    // Editing through the grid (see above); on by default.
    bool EditingEnabled() const { return !m_model->ReadOnly(); }
    void SetEditingEnabled(bool enabled);
    TDataViewEditing* Editing() const noexcept { return m_editing; }
    TDataEditorDelegate* Delegate() const noexcept;
    // Where refusals and the delete question go; the system's message boxes unless set.
    void SetEditFeedback(IDataEditFeedback* feedback) { m_columns->SetEditFeedback(feedback); }
    // The column customisation (QzGridColumns.h).
    bool CustomizeColumns() { return m_columns->Customize(); }

    // The bound colour rules (not owned); the grid lets go of a rule set that is destroyed.
    TGridColors* PSCGridColors() const;
    void SetPSCGridColors(TGridColors* rules);

    // The layout.
    void SaveLayout(TQzGridSettingsStore& store, const QString& base);
    void LoadLayout(TQzGridSettingsStore& store, const QString& base);
    virtual void WriteSettings(TQzGridSettingsStore& store, const QString& base);
    virtual void ReadSettings(TQzGridSettingsStore& store, const QString& base);

    // Drawing of cells: routed through DoDrawCell when a rule set is bound or OnDrawCell is set.
    virtual bool AssignedDrawCellEvent() const;
    virtual void DoDrawCell(TQzDrawCellArgs& args);
    std::function<void(TQzDBGrid& sender, TQzDrawCellArgs& args)> OnDrawCell;

Q_SIGNALS:
    // The grid's filter changed (its text; empty when none applies).
    void FilterChanged(const QString& filterText);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    void ModelReset();
    void FollowDataSet(int row);
    void LoadRuleValues(int node);
    void ApplyColumnFilters();
    void ShowFilterMenu(int column, const QRect& button);
    void UpdateEditTriggers();

    TDataSetModel* m_model;
    TQzGridColumns* m_columns = nullptr;
    TDataViewEditing* m_editing = nullptr;
    class TQzGroupPanel* m_groupPanel = nullptr;
    bool m_showGroupPanel = false;
    QString m_keyFieldName;
    bool m_autoSearch = false;
    bool m_invertSelect = false;
    bool m_autoHeight = false;
    bool m_autoFilter = false;
    std::map<int, Variant> m_columnFilters;
    QString m_baseFilter; // a filter set as text, under the drop-downs' conditions
    std::shared_ptr<TObjectGuard> m_rules;
    int m_rulesKey = 0;
    int m_lastNode = -1;
    bool m_inGeometries = false;
};

// Opens the colour rules dialog over a grid (the grid's own rule set when `rules` is nullptr).
bool EditGridColors(TQzDBGrid* grid, TGridColors* rules);
// Fits one column's width to its contents, and all columns into the grid's width.
void ApplyBestFit(TQzDBGrid* grid, int column);
void AdjustColumnsWidth(TQzDBGrid* grid);
