#pragma once
// Grids and filters of forms-and-queries windows prepared from the node definitions: the grid's
// columns, group fields and summaries of a view node, the field list that the filter builder
// offers for a table node, and the filter dialog that filters one item of a form's datasets.
//
// Filter-builder fields by the column's EditControl: calculator a number, calendar a date-time,
// check box a Boolean, anything else a text (pick-list columns offer their stored values).
// Expression columns and hidden columns are never offered.

#include <clientkit/QzFilterDialog.h>

#include <QByteArray>

class TCustomMDVisualNode;
class TDataSet;
class TFilterBuilder;
class TMDBrowserItem;
class TMDTableNode;
class TMDViewNode;
class TQzDBGrid;

// The node's group fields (a comma list) become the grid's group columns, in order; a name
// without a grid column is skipped. Nothing when the node names none.
void PrepareGroupFields(const TCustomMDVisualNode& node, TQzDBGrid& grid);
// Once per grid: default columns of the open dataset, for a view node its columns and groups,
// widths fitted, no editing, the key field the dataset's first; false without grid or dataset,
// with a closed dataset, or when the grid was prepared already.
bool PrepareViewGrid(const TCustomMDVisualNode* node, TQzDBGrid* grid, TDataSet* dataSet);
// Marks the grid prepared or not, so that the next PrepareViewGrid prepares it afresh.
void SetViewGridPrepared(TQzDBGrid& grid, bool prepared);
// Captions, hidden columns, check values of Boolean fields and the summaries (footer, or group
// rows with GroupHeaderSummary) of a view node's columns.
void PrepareViewColumns(const TMDViewNode& node, TQzDBGrid& grid, TDataSet& dataSet);
// Display labels and, for numbers, display formats of the view node's fields.
void PrepareViewFields(const TMDViewNode& node, TDataSet& dataSet);
// The builder's fields: the table node's data and view columns that are not hidden.
void UpdateFilterFields(TFilterBuilder& builder, const TMDTableNode& node);

// The filter dialog of one item: applying filters the item (not its dataset alone), goes to its
// first record and keeps the conditions in the saved filter (owned elsewhere, normally by the form
// event handler's entry of the item's dataset).
class TQzFilterDialogEx : public TQzFilterDialog {
    Q_OBJECT
public:
    using TQzFilterDialog::TQzFilterDialog;

    // Binds the item and its dataset (none without an item).
    void SetItem(TMDBrowserItem* item);
    TMDBrowserItem* Item() const noexcept { return m_item; }
    void DoFiltered(const QString& filterText) override;

private:
    TMDBrowserItem* m_item = nullptr;
};

// Shows the item filter dialog "Настройка фильтра" for the item.
void DoSetItemFilter(TMDBrowserItem* item);
