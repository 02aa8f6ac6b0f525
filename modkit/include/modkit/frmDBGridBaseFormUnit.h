#pragma once
// Unit frmDBGridBaseFormUnit: a ready document form that shows one dataset in a data grid, with
// a quick "contains" filter over a chosen text field, a group panel switch, buttons that expand
// and collapse the groups, and OK/Отмена so that it serves as a picker (a double click on the
// grid confirms it).
//
// Columns: built once per dataset, when it is set open or on its after-open event (the
// dataset's own after-open handler runs first and gets its place back when the form lets the
// dataset go). With a forms-and-queries table node (the explicit one, else the run node of the
// form's module) the columns follow that node's column definitions as a dictionary grid shows
// them (NodeGridColumns.h, lookup mode); otherwise the grid makes
// its default columns and the first field is its key field.
//
// The quick filter: the text typed is looked for literally in the chosen field; with a filter of
// the dataset's own (taken when the form shows) the dataset filter becomes
// "(<own filter>) and (<contains condition>)". Emptying the box puts the dataset's own filter
// back exactly.

#include "modkit/fmFormBase.h"

#include <dataset/DataSet.h>
#include <variant/TObject.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QToolBar;
class TDataSource;
class TMDColumnItem;
class TMDTableNode;
class TQzButtonsPanel;
class TQzDBGrid;
class TQzFormEventHandler;

class TfrmDBGridBaseForm : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmDBGridBaseForm(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmDBGridBaseForm() override;

    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);
    // The explicit table node, else the module's run node when it is a table node; else nullptr.
    TMDTableNode* MDTableNode() const;
    void SetMDTableNode(TMDTableNode* node);

    // Rebuilds the grid's columns for the dataset.
    virtual void RecreateGridColumns();
    // Builds the columns once the dataset is open (once per dataset).
    virtual void Prepare();
    bool Prepared() const noexcept { return m_prepared; }

    // The columns of the table node `nodeID` (looked up in the catalog of MDTableNode) over the
    // dataset, then the dataset's fields shown and labelled as the node's definitions say.
    void UpdateFields(const TGUID& nodeID, TDataSet* dataSet, TQzDBGrid* grid);
    static void CheckDataSetFields(TDataSet* dataSet, const TMDTableNode& node);
    // The names the node's key columns show for their keys (NodeGridColumns.h); unset: the keys.
    std::function<void(const TMDColumnItem& column, QStringList& keys, QStringList& names)> LookupNames;

    TQzDBGrid* dgrBrowser() const noexcept { return m_grid; }
    TDataSource* dsrBrowser() const noexcept { return m_dataSource.get(); }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }
    QComboBox* edtFields() const noexcept { return m_fields; }
    QLineEdit* edtFilter() const noexcept { return m_filter; }
    // Empties the filter box (its button).
    QAction* edtFilterButton() const noexcept { return m_filterButton; }
    QAction* actShowGroupPanel() const noexcept { return m_showGroupPanel; }
    QAction* btExpand() const noexcept { return m_expand; }
    QAction* btColps() const noexcept { return m_collapse; }
    // The grid's group panel, shown while actShowGroupPanel is on.
    QWidget* GroupPanel() const;
    // The dataset's own filter, taken when the form shows.
    const QString& BaseFilter() const noexcept { return m_baseFilter; }

protected:
    void DoShow() override;

private:
    void DoBrowserAfterOpen(TDataSet& dataSet);
    void ReleaseDataSet();
    void edtFilterChange();

    TQzDBGrid* m_grid;
    std::unique_ptr<TDataSource> m_dataSource;
    TQzFormEventHandler* m_eventHandler;
    TQzButtonsPanel* m_buttons;
    QComboBox* m_fields;
    QLineEdit* m_filter;
    QAction* m_filterButton;
    QToolBar* m_bar;
    QAction* m_showGroupPanel;
    QAction* m_expand;
    QAction* m_collapse;

    bool m_prepared = false;
    std::shared_ptr<TObjectGuard> m_dataSet;
    TDataSet::TDataSetNotifyEvent m_savedAfterOpen;
    QString m_baseFilter;
    std::shared_ptr<TObjectGuard> m_tableNode;
};
