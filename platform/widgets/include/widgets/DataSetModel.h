#pragma once
// A dataset as the table model of a grid: one model column per column (CustomDataSetModel.h),
// one model row per node.
//
// In the plain mode the nodes are the dataset's visible records and every value is read from the
// dataset when it is shown: the model stays virtual, whatever the number of records. Sorting by
// a column keeps an index of the records in the order of that column's values (read once into a
// typed key per record); summaries keep one typed value per record and running totals that each
// change of the records adjusts, so neither re-reads the dataset when records are edited, added
// or deleted.
//
// The model keeps nodes of its own instead when it is asked to load all records, to group rows
// by fields or to filter them with a text of its own: it then keeps, per record, the values of
// the group fields and whether the record passes its filter, orders the records that pass by the
// group fields (stably; within a group by the sort column) and puts one group node before each
// run of records with the same value on each group level. A group node is a node with child
// nodes; the children of a collapsed group are not shown.
//
// The model follows the dataset through a data link and the dataset's record of view changes
// (DataSet.h, ViewChangesSince): a record that left or came changes one row; a changed set of
// records, structure or state reads the records again; a move of the cursor reports the current
// row. A record being inserted is a row of its own where the dataset will put it (before the
// current record, or at the end), until it is posted or cancelled.

#include "widgets/CustomDataSetModel.h"

#include <dataset/DataSet.h>
#include <dataset/FilterExpression.h>

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class TRecordColumn;
struct TSummaryTotals;

class TDataSetModel : public TCustomDataSetModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    bool LoadAllRecords() const noexcept { return m_loadAll; }
    void SetLoadAllRecords(bool value);
    // Field names of the group levels, outermost first.
    const QStringList& GroupFields() const noexcept { return m_groupFields; }
    void SetGroupFields(const QStringList& names);
    // The model's own filter in the filter language of the datasets, applied while active;
    // a bad text raises EFilterError when it is set or activated and leaves the filter as it was.
    const QString& FilterText() const noexcept { return m_filterText; }
    void SetFilterText(const QString& text);
    bool FilterActive() const noexcept { return m_filterActive; }
    void SetFilterActive(bool active);
    // Nodes are the model's own (see above).
    bool KeepsNodes() const;

    // The column the rows are sorted by (-1: the dataset's order) and its direction. Records
    // with equal values keep the dataset's order; Null comes first.
    int SortColumn() const noexcept { return m_sortColumn; }
    Qt::SortOrder SortOrder() const noexcept { return m_sortOrder; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void ClearSort() { sort(-1); }

    bool IsGroupRow(int row) const;
    // The row of the record being inserted.
    bool IsInsertingRow(int row) const { return m_insertRow >= 0 && row == m_insertRow; }
    // 0 for the outermost group and for records when there are no groups; records sit one level
    // below their innermost group.
    int Level(int row) const;
    // The record of a row as its 0-based position among the dataset's visible records; -1 for
    // a group row, the row being inserted or a row outside the model.
    int RecordOfRow(int row) const;
    // The row that shows a record; -1 when none does (filtered out or collapsed).
    int RowOfRecord(int record) const;
    // The value of a column in a record row (IndexValue); Null for group rows, whose value is
    // GroupValue.
    Variant Value(int row, int column) const;
    Variant GroupValue(int row) const;
    // Records under a group row (all levels, those passing the filter), 1 for a record row.
    int RecordCount(int row) const;
    bool Expanded(int row) const;
    void SetExpanded(int row, bool expanded);
    void ExpandAll(bool expanded);
    // The row of the dataset's current record (or of the record being inserted); -1 when it is
    // not shown.
    int CurrentRow() const;
    // Reads the dataset again.
    void Reload();

    Variant SummaryValue(int item) const override;
    // A summary item over the records of the group of a group row; Null for other rows.
    Variant GroupSummaryValue(int row, int item) const;
    // The texts of the group-row summaries of a column (items with InGroups bound to it),
    // joined by ", "; empty when it has none.
    QString GroupColumnText(int row, int column) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    int RecordOfIndex(const QModelIndex& index) const override { return RecordOfRow(index.row()); }
    bool IsInsertingIndex(const QModelIndex& index) const override { return IsInsertingRow(index.row()); }
    QModelIndex CurrentIndex(int column) const override;

Q_SIGNALS:
    // The dataset's cursor moved (or the rows were rebuilt): the row of its current record.
    void CurrentRowChanged(int row);

protected:
    void DataSetOpened() override;
    void DataSetChanged() override;
    void SummariesChanged() override;
    QVariant GroupData(const QModelIndex& index, int role) const override;
    bool IsGroupIndex(const QModelIndex& index) const override { return IsGroupRow(index.row()); }

private:
    struct Node {
        int Record = -1; // -1 for a group node
        int Level = 0;
        int Parent = -1;
        int Count = 0; // records below a group node
        bool Expanded = true;
        QString Path; // the group values of a group node and its parents, to keep it collapsed
        Variant GroupValue;
        std::vector<TSummaryTotals> Totals; // group nodes: per summary item
    };

    // The model's rows without the row being inserted, and back.
    int DataRow(int row) const;
    int ShownRow(int dataRow) const;
    int DataRowCount() const;
    // The caches per record and what fills them.
    bool KeepsSortIndex() const;
    void ResetCaches();
    void ReadRecord(int record);
    void ReadInto(TRecordColumn& column, int record, const TField* field);
    void ApplyChanges(const std::vector<TDataSet::TViewChange>& changes);
    void BuildSortIndex();
    int SortedRowFor(int record) const;
    bool SortLess(int a, int b) const;
    void BuildNodes();
    void BuildVisible();
    void CountTotals() const;
    void SyncInsertRow();
    int InsertRowFor(int position) const;
    // The filter text bound to the dataset's fields; EFilterError for a bad one.
    TFilterExpression ParseFilter(const QString& text) const;
    void PrepareFilter();
    QString GroupText(int row) const;

    QStringList m_groupFields;
    QString m_filterText;
    bool m_filterActive = false;
    bool m_loadAll = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    // What the model knows of the dataset: the view version it follows and its records.
    std::uint64_t m_version = 0;
    int m_count = 0;
    int m_insertRow = -1;
    TFilterExpression m_filter;
    // Per record, by position: the summary items' values, the sort key, the group fields'
    // values and whether the record passes the filter.
    std::vector<TRecordColumn> m_summaryValues;
    std::vector<const TField*> m_summaryFields; // per summary item
    std::unique_ptr<TRecordColumn> m_sortKeys;
    std::vector<TRecordColumn> m_groupValues;
    std::vector<std::uint8_t> m_passes;
    // Plain mode sorted: the record of each row and the row of each record.
    std::vector<int> m_rowToRecord;
    std::vector<int> m_recordToRow;
    // Totals of the summary items over the records shown.
    mutable std::vector<TSummaryTotals> m_totals;
    // Kept nodes.
    std::vector<Node> m_nodes;  // in display order
    std::vector<int> m_visible; // indexes into m_nodes of the rows shown
    std::vector<int> m_nodeOfRecord;
    std::vector<int> m_rowOfNode; // -1 for hidden nodes
    QSet<QString> m_collapsed;
};
