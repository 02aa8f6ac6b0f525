#pragma once
// A dataset as the table model of a grid: one model column per column field, one model row per
// node.
//
// In the plain mode the nodes are the dataset's visible records in their order and every value
// is read from the dataset when it is shown. The model keeps nodes of its own instead when it is
// asked to load all records, to group rows by fields or to filter them with a text of its own:
// it then reads every record once, keeps the records that pass its filter with the values of the
// column fields, sorts them by the group fields (stably) and puts one group node before each run
// of records with the same value on each group level. A group node is a node with child nodes;
// the children of a collapsed group are not shown.
//
// The model follows the dataset through a data link: a changed set of records, structure or
// state reloads the nodes, a changed record refreshes its row, a move of the cursor reports the
// current row.

#include <dataset/FilterExpression.h>
#include <variant/Variant.h>

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TField;

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    // The data source shown; the model lets go of it when it is destroyed.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The data source's dataset when it is open, else nullptr.
    TDataSet* DataSet() const;

    // The field of each column, by name; a name the dataset lacks shows an empty column.
    const QStringList& ColumnFields() const noexcept { return m_columns; }
    void SetColumnFields(const QStringList& names);
    // Header captions of the columns; an empty or missing caption shows the field's display label.
    void SetColumnCaptions(const QStringList& captions);
    TField* ColumnField(int column) const;
    // The column of a field name ignoring case; -1 when none.
    int ColumnOfField(const QString& name) const;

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

    bool IsGroupRow(int row) const;
    // 0 for the outermost group and for records when there are no groups; records sit one level
    // below their innermost group.
    int Level(int row) const;
    // The record of a row as its 0-based position among the dataset's visible records; -1 for
    // a group row or a row outside the model.
    int RecordOfRow(int row) const;
    // The row that shows a record; -1 when none does (filtered out or collapsed).
    int RowOfRecord(int record) const;
    // The value of a column in a record row: the node's own when nodes are kept, else read from
    // the dataset. Null for group rows. In a group row the group value is GroupValue.
    Variant Value(int row, int column) const;
    Variant GroupValue(int row) const;
    // Records under a group row (all levels), 1 for a record row.
    int RecordCount(int row) const;
    bool Expanded(int row) const;
    void SetExpanded(int row, bool expanded);
    void ExpandAll(bool expanded);
    // The row of the dataset's current record; -1 when it is not shown.
    int CurrentRow() const;
    // Reads the dataset again.
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The dataset's cursor moved (or the rows were rebuilt): the row of its current record.
    void CurrentRowChanged(int row);

private:
    struct Node {
        int Record = -1; // -1 for a group node
        int Level = 0;
        int Parent = -1;
        int Count = 0; // records below a group node
        bool Expanded = true;
        Variant GroupValue;
        std::vector<Variant> Values; // per column, kept records only
    };
    class Link;
    friend class Link;

    void BuildNodes();
    void BuildVisible();
    void RefreshCurrentRecord();
    void CheckFilter(const QString& text) const;
    TField* FieldByName(const QString& name) const;

    std::unique_ptr<Link> m_link;
    QStringList m_columns;
    QStringList m_captions;
    QStringList m_groupFields;
    QString m_filterText;
    bool m_filterActive = false;
    bool m_loadAll = false;
    std::vector<Node> m_nodes;  // the kept nodes in display order
    std::vector<int> m_visible; // indexes into m_nodes of the rows shown
    int m_plainRows = 0;        // rows of the plain mode
};
