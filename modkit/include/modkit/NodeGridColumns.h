#pragma once
// The columns of a data grid built from a forms-and-queries table node's column definitions: one
// builder for every grid that shows a table node's rows (the grid base form and its pickers, the
// browser's linked, overview, dictionary and pick grids). What only a window knows (its editor
// items, what a button click does, pick lists, pictures, its quick-filter list) comes in through
// the context.
//
// Per definition, in order:
//   EditControl        column                                   editor item (normal mode)
//   input              with details (normal mode): gckButton,   yes
//                      no buttons of its own, no text cursor
//                      for a view column; with an edit mask
//                      (normal mode): gckMask; else gckPlain
//   calculator         gckCalculator                            yes
//   calendar           gckDate (the calendar drop-down)         yes
//   dictionary list    gckButton                                yes
//   pick list          gckImage                                 no
//   graphics           gckGraphic                               no
//   memo               gckMemo                                  no
//   custom editor,     gckButton                                yes
//     file name
//   check box          gckCheck                                 yes
//   spin               gckSpin                                  yes
//
// Buttons (normal mode; OnButtonClick gets the number):
//   0  dictionary list, custom editor, file name with AllowEdit   drop-down: pick, edit, choose
//   1  as 0                                                       clear glyph: clear the value
//   2  file name with AllowEdit                                   open-file glyph: open the file
//   next  a button column with details (IsDetailsExists)          play glyph: run the details
// A dictionary list, custom editor or file name column (but a file name) of a view column hides
// its text cursor. A button column with details keeps its editor.
//
// Editing: a column with details is read-only unless AllowEdit, any other has no editor unless
// AllowEdit; in normal mode a formula column of the master dataset is read-only (with details) or
// has no editor. The filter drop-down follows AllowAutoFilter.
// Visibility: hidden columns never show; otherwise DictionaryOutput in lookup mode, GridOutput in
// normal mode. A column not shown is left out of the column customisation.
// Summaries: a column with a summary type sums its SummaryField (else its own field) in its
// footer with its SummaryFormat, and the same item joins the grid's summary group: under the
// column, or with GroupHeaderSummary in the text of the group rows.
// Bands: a column with a band text goes to the band of that caption (ignoring case, from band 1
// on), made when missing; with more than one band the band captions show.
// Pick lists: lines description=value; with ImageIndexes (comma text) the values show the
// context's pictures and no descriptions. A key column with a lookup (HasLookupNames) shows the
// names the context gives for its keys; its key stays what is stored and typed. Check boxes store "True"/"False" in Boolean fields,
// "1"/"0" in any other.
// The key field is the node's when the dataset has it, else the dataset's first field.

#include <catalog/MDColumns.h>
#include <widgets/DataColumn.h>

#include <QString>
#include <QStringList>
#include <functional>

class QIcon;
class TCustomImageList;
class TDataSet;
class TMDColumnItem;
class TMDTableNode;
class TQzDBGrid;
class TQzGridColumns;
class Variant;
struct TQzDBGridColumn;

// A click on a column's button: the definition, the button's number, and where the column is.
struct TNodeGridButtonClick {
    TMDColumnItem* Column = nullptr;
    int Button = 0;
    TQzDBGrid* Grid = nullptr;
    TDataSet* DataSet = nullptr;
    QString FieldName;
    // The grid column takes no typed value (read-only or without editor).
    bool ReadOnly = false;
};

struct TNodeGridColumnsContext {
    // Lookup mode (dictionary and pick grids): no buttons, no editor items, plain input columns,
    // visibility by DictionaryOutput.
    bool LookupMode = true;
    // The form's master dataset: its text columns go to the quick-filter list and its formula
    // columns take no typed values.
    TDataSet* MasterDataSet = nullptr;
    // A master text column that is not hidden: its caption and field name.
    std::function<void(const QString& caption, const QString& fieldName)> AddQuickFilterField;
    // Registers a column's editor item (its lookup or custom editor) for the dataset.
    std::function<void(TDataSet* dataSet, TMDColumnItem* column)> AddColumnEditorItem;
    // The buttons of dictionary list columns, and of the other button columns.
    std::function<void(const TNodeGridButtonClick& click)> OnDictLookup;
    std::function<void(const TNodeGridButtonClick& click)> OnCustomEditor;
    // A pick-list column's lines description=value; unset: the column's own PickList.
    std::function<QString(const TMDColumnItem& column)> PickList;
    // The names a key column with a lookup shows for its keys (pairwise); unset: the keys show.
    std::function<void(const TMDColumnItem& column, QStringList& keys, QStringList& names)> LookupNames;
    // The pictures of pick lists with image indexes (not owned).
    TCustomImageList* Images = nullptr;
    // A graphic column's picture class of a value (QzGraphicClasses.h).
    std::function<void(const Variant& value, QString& graphicClass)> GetGraphicClass;
};

// The grid column of one definition over the dataset (without its band and summary item).
TQzDBGridColumn NodeGridColumn(TMDColumnItem& definition, TDataSet* dataSet, TQzDBGrid* grid,
                               const TNodeGridColumnsContext& context);
// Replaces the grid's columns, bands and summary group by those of the node's definitions, and
// sets its key field; the widths are fitted to the contents.
void BuildNodeGridColumns(const TMDTableNode& node, TDataSet* dataSet, TQzDBGrid& grid,
                          const TNodeGridColumnsContext& context);
// The same columns, bands and summary group into the columns of any data view (the tree list of
// the tree browsers); `grid` is what the buttons report (nullptr for a view that is no grid).
// The key field and the widths are the view's to set.
void BuildNodeColumns(const TMDTableNode& node, TDataSet* dataSet, TQzGridColumns& columns, TQzDBGrid* grid,
                      const TNodeGridColumnsContext& context);

// Whether a column shows its keys by the names its lookup node gives them: a dictionary list or
// custom editor column with a lookup node, a key field and a result field.
bool HasLookupNames(const TMDColumnItem& definition);

// The grid's summary kind of a column definition's summary type.
TDataSummaryKind SummaryKindOf(TSummaryType type);

// The glyphs of the column buttons (11 x 11): clear the value, open the file, run the details.
QIcon ClearValueGlyph();
QIcon OpenFileGlyph();
QIcon PlayGlyph();
