/*
 * Sets up grids, dataset fields and filter builders from the column descriptions of a document
 * node, and runs the filter dialog of a browser item. PrepareViewGrid rebuilds a grid's columns,
 * applies a view node's captions, visibility, summaries and grouping, and then marks the grid with
 * a property, so that later calls leave it alone until SetViewGridPrepared clears the mark. The
 * filter dialog passes its result to the item and keeps the conditions in a byte array owned by
 * the form's event handler.
 */
#include "formrun/GridPreparation.h"

#include "formrun/FormRunUtils.h"

#include <catalog/MDTrees.h>
#include <clientkit/QzFormEventHandler.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <modkit/NodeGridColumns.h>
#include <widgets/FilterBuilder.h>

namespace {

// The grid property that marks a grid prepared once.
const char* const PreparedProperty = "vornaViewGridPrepared";

bool IsNumeric(TFieldType type) {
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
        return true;
    default:
        return false;
    }
}

} // namespace

void PrepareGroupFields(const TCustomMDVisualNode& node, TQzDBGrid& grid) {
    const QString text = node.GroupFields().trimmed();
    // An empty setting leaves the grid's grouping alone, while a list with no matching column sets
    // an empty grouping.
    if (text.isEmpty()) return;
    QStringList groups;
    // Names without a grid column are dropped: "Region, Foo" groups by Region alone when there is
    // no Foo column.
    for (const QString& name : text.split(u',', Qt::SkipEmptyParts))
        if (grid.ColumnOfField(name.trimmed()) >= 0) groups << name.trimmed();
    grid.SetGroupFields(groups);
}

bool PrepareViewGrid(const TCustomMDVisualNode* node, TQzDBGrid* grid, TDataSet* dataSet) {
    // A closed dataset returns before the mark is set, so a later call with the dataset open can
    // still prepare the grid.
    if (!grid || !dataSet || !dataSet->Active() || grid->property(PreparedProperty).toBool()) return false;
    grid->ClearColumns();
    grid->CreateDefaultColumns();
    // A null node or one of another class fails the cast, and the grid then keeps its default
    // columns.
    if (const auto* view = dynamic_cast<const TMDViewNode*>(node)) {
        PrepareViewColumns(*view, *grid, *dataSet);
        PrepareGroupFields(*view, *grid);
    }
    grid->SetShowGroupPanel(false);
    for (int i = 0; i < grid->ColumnCount(); ++i)
        ApplyBestFit(grid, i);
    grid->SetEditingEnabled(false);
    grid->setProperty(PreparedProperty, true);
    // The first field serves as the row key, so the query is expected to put the identifying
    // column first.
    if (dataSet->FieldCount() > 0) grid->SetKeyFieldName(dataSet->Fields(0)->FieldName());
    return true;
}

void SetViewGridPrepared(TQzDBGrid& grid, bool prepared) {
    grid.setProperty(PreparedProperty, prepared);
}

void PrepareViewColumns(const TMDViewNode& node, TQzDBGrid& grid, TDataSet& dataSet) {
    std::vector<TQzGridSummaryItem> groupSummaries;
    bool footer = false;
    const TMDViewColumns& columns = *node.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const auto& viewColumn = *columns.Item(i);
        TField* field = dataSet.FindField(viewColumn.Name());
        const int index = field ? grid.ColumnOfField(field->FieldName()) : -1;
        // Node columns that have no field in the dataset or no column in the grid are passed over.
        if (index < 0) continue;
        // This is a copy. Nothing below reaches the grid until SetColumn puts it back at the end
        // of the pass.
        TQzDBGridColumn column = grid.Column(index);
        column.Caption = viewColumn.Caption();
        if (viewColumn.Hidden()) {
            field->SetVisible(false);
            column.Visible = false;
            column.DisableCustomizing = true;
        }
        if (field->DataType() == TFieldType::ftBoolean) {
            column.Kind = gckCheck;
            column.ValueChecked = QStringLiteral("True");
            column.ValueUnchecked = QStringLiteral("False");
        }
        const TDataSummaryKind kind = SummaryKindOf(viewColumn.SummaryType());
        column.SummaryField = field->FieldName();
        column.SummaryFormat = viewColumn.SummaryFormat();
        if (kind != dskNone) {
            // A summary goes either to the group headers or to the footer, not both, and only the
            // second kind makes the footer show.
            if (viewColumn.GroupHeaderSummary()) {
                groupSummaries.push_back({field->FieldName(), kind, viewColumn.SummaryFormat(), QString()});
            } else {
                column.FooterKind = kind;
                footer = true;
            }
        }
        grid.SetColumn(index, column);
    }
    // Set even when the list is empty, so summaries from an earlier setup do not stay behind.
    grid.SetSummaryGroup(groupSummaries);
    if (footer) grid.SetShowFooter(true);
}

void PrepareViewFields(const TMDViewNode& node, TDataSet& dataSet) {
    const TMDViewColumns& columns = *node.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const auto& column = *columns.Item(i);
        TField* field = dataSet.FindField(column.Name());
        if (!field) continue;
        field->SetDisplayLabel(column.Caption());
        // A format given for a text or date field is ignored.
        if (IsNumeric(field->DataType()) && !column.DisplayFormat().isEmpty())
            field->SetDisplayFormat(column.DisplayFormat());
    }
}

void UpdateFilterFields(TFilterBuilder& builder, const TMDTableNode& node) {
    builder.ClearFields();
    const TMDColumns& columns = *node.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TMDColumnItem& column = *columns.Item(i);
        if (column.Hidden() || column.ColumnType() == ctExpression) continue;
        // The filter type follows the column's edit control, not its stored type: a calculator
        // gives a float, a calendar a date with time, a check box a boolean, and other controls a
        // string.
        TFieldType type = TFieldType::ftString;
        bool dateTime = false;
        switch (column.EditControl()) {
        case ectCalculator:
            type = TFieldType::ftFloat;
            break;
        case ectCalendar:
            type = TFieldType::ftDateTime;
            dateTime = true;
            break;
        case ectCheckBox:
            type = TFieldType::ftBoolean;
            break;
        default:
            break;
        }
        builder.AddField(column.Name(), column.Caption(), type).DateTime = dateTime;
    }
}

void TQzFilterDialogEx::SetItem(TMDBrowserItem* item) {
    m_item = item;
    SetDataSet(item ? item->DataSet() : nullptr);
}

// With an item set, the filter goes through the item instead of the base dialog, and the dataset
// moves to its first record. The builder's conditions are then saved, if a place for them was
// given.
void TQzFilterDialogEx::DoFiltered(const QString& filterText) {
    if (!m_item) {
        TQzFilterDialog::DoFiltered(filterText);
        return;
    }
    m_item->SetFilter(filterText);
    m_item->SetFiltered(true);
    if (TDataSet* dataSet = m_item->DataSet(); dataSet && dataSet->Active()) dataSet->First();
    if (QByteArray* saved = SavedFilter()) {
        // Cleared first, so that without a dialog box no outdated conditions remain.
        saved->clear();
        if (TQzFormFilterDialog* form = GetDialogBox()) *saved = form->PSCFltBld().SaveToBytes();
    }
}

void DoSetItemFilter(TMDBrowserItem* item) {
    if (!item) return;
    TQzFilterDialogEx dialog;
    dialog.SetCaption(QStringLiteral("Настройка фильтра"));
    dialog.SetItem(item);
    // The saved conditions live in the handler's entry for this dataset. If any link of this chain
    // is missing, the dialog still filters but keeps nothing for the next time.
    if (TMDBrowserItems* items = dynamic_cast<TMDBrowserItems*>(item->Collection()))
        if (TQzFormEventHandler* handler = items->GetEventHandler())
            if (TQzDataSetsOrderItem* entry = handler->DataSetsOrder().Find(item->DataSet()))
                dialog.SetSavedFilter(&entry->FilterStream());
    dialog.Execute(nullptr);
}
