#pragma once
// What the dataset model of the forms (FormRunUtils.h) asks of the grid that shows an item. The
// forms hand each item its grid through this seam, with the data grid of the controls library
// behind it; the model itself needs no widget. The grid is also what scripts get as the Sender of
// OnGridInitialized and give to UpdateSelected.

#include <dataset/DataSet.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <vector>

class TCustomIniFile;
class TGridColors;

class TMDItemGrid : public TObject {
public:
    // The field that identifies a row of the grid (its selection keeps rows by it).
    virtual QString KeyFieldName() const = 0;
    virtual void SetKeyFieldName(const QString& name) = 0;
    // Editing in the grid's cells on or off.
    virtual void SetEditing(bool editing) = 0;
    // Repainting held back between the two (nested).
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Ends an in-place edit, keeping what was typed in the record.
    virtual void CloseEditor() = 0;
    // The rows the user selected, in the order of selection (in the group selection, every row
    // with a selected cell), and their clearing.
    virtual std::vector<TBookmark> SelectedRows() const = 0;
    virtual void ClearSelection() = 0;
    // The dataset of the grid's data source (nullptr without one).
    virtual TDataSet* DataSet() const = 0;

    // The grid's name: its layout's section in the node's settings file.
    virtual QString Name() const = 0;
    // The layout (columns, bands, filter, view) in the sections below `section` of the file.
    virtual void SaveLayout(TCustomIniFile& file, const QString& section) = 0;
    virtual void LoadLayout(TCustomIniFile& file, const QString& section) = 0;
    virtual void FitColumnWidths() = 0;
    // The grid's own filter is on; the value of a field in its focused row.
    virtual bool FilterActive() const = 0;
    virtual Variant FocusedValue(const QString& fieldName) const = 0;
    // Footer summaries shown; reading all records (so that filters and summaries see them all).
    virtual bool FooterVisible() const = 0;
    virtual void SetFooterVisible(bool visible) = 0;
    virtual void SetLoadAllRecords(bool value) = 0;
    virtual void HideColumn(const QString& fieldName) = 0;
    // The colour rules the grid shows (not owned; nullptr: none).
    virtual void SetColors(TGridColors* rules) = 0;
};
