#pragma once
// Unit QzDBTreeList: the data tree list of tree browsers. A tree view over a parent and child
// dataset (DataSetTreeModel.h): each record under the record its parent-key field names, with
// the columns, bands, header lines, footer summaries, stored layout and editing of the data grid
// (Columns(), QzGridColumns.h; DataViewEditing.h). Expanded branches stay expanded while records
// are edited, added and deleted. The tree follows the dataset's cursor (opening the branches
// above the current record) and moves it.

#include "ctrlkit/QzGridColumns.h"

#include <widgets/DataControls.h>
#include <widgets/DataSetTreeModel.h>

#include <QTreeView>
#include <functional>
#include <vector>

class TDataEditorDelegate;
class TDataSource;
class TDataViewEditing;

class TQzDBTreeList : public QTreeView, public IDataSourceControl {
    Q_OBJECT
public:
    explicit TQzDBTreeList(QWidget* parent = nullptr);

    TDataSource* DataSource() const override;
    void SetDataSource(TDataSource* source);
    TDataSetTreeModel* Model() const noexcept { return m_model; }
    TQzGridColumns& Columns() const noexcept { return *m_columns; }

    // The key and parent-key fields (PARENTID unless set).
    void SetKeyFieldName(const QString& name) { m_model->SetKeyFieldName(name); }
    void SetParentFieldName(const QString& name) { m_model->SetParentFieldName(name); }

    // Editing as in the data grid; on by default.
    void SetEditingEnabled(bool enabled);
    TDataViewEditing* Editing() const noexcept { return m_editing; }
    TDataEditorDelegate* Delegate() const noexcept;

    // Sizes a column to its widest cell over every record, those of collapsed branches too, with
    // the indentation of its level when the column holds the branches, `extra` pixels (a picture
    // drawn before the text) and the header's text when the header shows. Asked while the tree
    // has no rows (the dataset's records have not reached it yet, its controls disabled), the fit
    // waits for the first rows, unless the column's width is set meanwhile (a stored layout).
    void ApplyBestFit(int column, int extra = 0);

    // Drawing of a record's cells: OnDrawCell may change what is drawn (Node is the record).
    std::function<void(TQzDBTreeList& sender, TQzDrawCellArgs& args)> OnDrawCell;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    void FollowDataSet(const QModelIndex& index);
    // The branches stand in the first column that shows: a hidden key column before it would
    // take them out of sight.
    void PlaceBranches();

    TDataSetTreeModel* m_model;
    TQzGridColumns* m_columns = nullptr;
    TDataViewEditing* m_editing = nullptr;
    bool m_inGeometries = false;
    struct TPendingFit {
        int Column;
        int Extra;
        int Width; // the column's width when the fit was asked
    };
    std::vector<TPendingFit> m_pendingFits;
};
