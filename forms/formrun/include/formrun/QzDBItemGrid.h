#pragma once
// The data grid of the controls library (ctrlkit/QzDBGrid.h) as the grid of a form's item
// (MDItemGrid.h): what the forms hand each item. Layouts go to the node's settings file through
// the grid's own stored layout; the footer state is kept here for the form's summaries.

#include "formrun/MDItemGrid.h"

#include <QPointer>

class TQzDBGrid;

class TQzDBItemGrid : public TMDItemGrid {
public:
    // The grid stays the form's; a grid that closes first leaves this one doing nothing.
    explicit TQzDBItemGrid(TQzDBGrid* grid);
    TQzDBGrid* Grid() const { return m_grid.data(); }

    QString KeyFieldName() const override;
    void SetKeyFieldName(const QString& name) override;
    void SetEditing(bool editing) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void CloseEditor() override;
    std::vector<TBookmark> SelectedRows() const override;
    void ClearSelection() override;
    TDataSet* DataSet() const override;
    QString Name() const override;
    void SaveLayout(TCustomIniFile& file, const QString& section) override;
    void LoadLayout(TCustomIniFile& file, const QString& section) override;
    void FitColumnWidths() override;
    bool FilterActive() const override;
    Variant FocusedValue(const QString& fieldName) const override;
    bool FooterVisible() const override { return m_footerVisible; }
    void SetFooterVisible(bool visible) override { m_footerVisible = visible; }
    void SetLoadAllRecords(bool value) override;
    void HideColumn(const QString& fieldName) override;
    void SetColors(TGridColors* rules) override;

private:
    QPointer<TQzDBGrid> m_grid;
    int m_updates = 0;
    bool m_footerVisible = false;
};
