#pragma once
// Unit QzDBTreeList: the data tree list of tree browsers. A tree view over a parent and child
// dataset (DataSetTreeModel.h): each record under the record its parent-key field names, with
// the columns, bands, header lines, footer summaries, stored layout and editing of the data grid
// (QzGridColumns.h, QzDBGrid.h). Expanded branches stay expanded while records are edited, added
// and deleted. The tree follows the dataset's cursor and moves it.

#include "ctrlkit/QzGridColumns.h"

#include <widgets/DataControls.h>
#include <widgets/DataEditing.h>
#include <widgets/DataSetTreeModel.h>

#include <QTreeView>
#include <functional>
#include <memory>

class TDataEditorDelegate;
class TDataSource;
class TDataViewEditing;

class TQzDBTreeList : public QTreeView, public IDataSourceControl {
    Q_OBJECT
public:
    explicit TQzDBTreeList(QWidget* parent = nullptr);
    ~TQzDBTreeList() override;

    TDataSource* DataSource() const override;
    void SetDataSource(TDataSource* source);
    TDataSetTreeModel* Model() const noexcept { return m_model; }
    TQzGridColumns& Columns() const noexcept { return *m_columns; }

    // The key and parent-key fields (PARENTID unless set).
    const QString& KeyFieldName() const { return m_model->KeyFieldName(); }
    void SetKeyFieldName(const QString& name) { m_model->SetKeyFieldName(name); }
    const QString& ParentFieldName() const { return m_model->ParentFieldName(); }
    void SetParentFieldName(const QString& name) { m_model->SetParentFieldName(name); }

    int ColumnCount() const { return m_columns->Count(); }
    const TQzDBGridColumn& Column(int index) const { return m_columns->Column(index); }
    void SetColumn(int index, const TQzDBGridColumn& column) { m_columns->Set(index, column); }
    void AddColumn(const TQzDBGridColumn& column) { m_columns->Add(column); }
    void ClearColumns() { m_columns->Clear(); }
    void CreateDefaultColumns();
    int ColumnOfField(const QString& fieldName) const { return m_columns->OfField(fieldName); }

    bool ShowFooter() const { return m_columns->ShowFooter(); }
    void SetShowFooter(bool show);
    void SetHeaderLines(int lines);

    // The index of a record and the record of an index (positions among the dataset's records).
    QModelIndex IndexOfRecord(int record, int column = 0) const { return m_model->IndexOfRecord(record, column); }
    // Expands or collapses every branch.
    void FullExpand() { expandAll(); }
    void FullCollapse() { collapseAll(); }

    // Editing (as in the data grid); on by default.
    bool EditingEnabled() const { return !m_model->ReadOnly(); }
    void SetEditingEnabled(bool enabled);
    TDataViewEditing* Editing() const noexcept { return m_editing; }
    TDataEditorDelegate* Delegate() const noexcept;
    void SetEditFeedback(IDataEditFeedback* feedback);
    bool CustomizeColumns();

    void SaveLayout(TQzGridSettingsStore& store, const QString& base) const { m_columns->SaveLayout(store, base); }
    void LoadLayout(TQzGridSettingsStore& store, const QString& base) { m_columns->LoadLayout(store, base); }

    // Drawing of a record's cells: OnDrawCell may change what is drawn (Node is the record).
    std::function<void(TQzDBTreeList& sender, TQzDrawCellArgs& args)> OnDrawCell;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    void FollowDataSet(const QModelIndex& index);

    TDataSetTreeModel* m_model;
    TQzGridColumns* m_columns = nullptr;
    TDataViewEditing* m_editing = nullptr;
    std::unique_ptr<IDataEditFeedback> m_ownFeedback;
    bool m_inGeometries = false;
};
