#pragma once
// A dataset of parent and child records as the tree model of a tree list: every record names its
// parent through a parent-key field holding the key field's value of another record. Records
// with a Null parent, with a parent no record has, or whose chain of parents runs in a circle are
// roots. Children stand in the dataset's order, or in the order of the sort column.
//
// Columns, display, summaries (over all records) and editing are those of CustomDataSetModel.h.
// The tree follows every change of the dataset's records by rebuilding its nodes and moving the
// views' indexes to the records with the same keys, so expanded branches stay expanded. A record
// being inserted is a node of its own at the end of the children of the record its parent-key
// field names (a root while that is empty), until it is posted or cancelled.
//
// Smart loading (SetSmartLoad) makes the nodes as the views ask for them instead of reading every
// record when the dataset opens or changes: the dataset must then be ordered by the parent-key
// field (Null first, as its index orders it), so that the children of a record are found by a
// binary search. The roots are the records with a Null parent key; a record whose parent key
// names no record, or whose parents run in a circle, is not shown. Summaries still read every
// record; moving an index to its record after a change reads the keys of all records once.

#include "widgets/CustomDataSetModel.h"

#include <QHash>
#include <QString>
#include <vector>

struct TSummaryTotals;

class TDataSetTreeModel : public TCustomDataSetModel {
    Q_OBJECT
public:
    explicit TDataSetTreeModel(QObject* parent = nullptr);
    ~TDataSetTreeModel() override;

    const QString& KeyFieldName() const noexcept { return m_keyField; }
    void SetKeyFieldName(const QString& name);
    // "PARENTID" unless set.
    const QString& ParentFieldName() const noexcept { return m_parentField; }
    void SetParentFieldName(const QString& name);

    bool SmartLoad() const noexcept { return m_smart; }
    void SetSmartLoad(bool smart);
    // How many values the tree read from the dataset's records to make its nodes, since it was
    // made: the work of loading, which smart loading keeps to what is shown.
    std::uint64_t ValuesRead() const noexcept { return m_valuesRead; }

    int SortColumn() const noexcept { return m_sortColumn; }
    Qt::SortOrder SortOrder() const noexcept { return m_sortOrder; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The index of a record (its position among the dataset's records); invalid for none.
    QModelIndex IndexOfRecord(int record, int column = 0) const;
    // The record of a node's parent, -1 for a root.
    int ParentRecord(int record) const;
    // The records of a node's children (of the roots for -1), in the tree's order.
    const std::vector<int>& ChildRecords(int record) const;
    // Reads the dataset again.
    void Reload();

    Variant SummaryValue(int item) const override;

    int RecordOfIndex(const QModelIndex& index) const override;
    bool IsInsertingIndex(const QModelIndex& index) const override;
    QModelIndex CurrentIndex(int column) const override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

Q_SIGNALS:
    // The dataset's cursor moved (or the nodes were rebuilt): the index of its current record.
    void CurrentIndexChanged(const QModelIndex& index);

protected:
    void DataSetOpened() override;
    void DataSetChanged() override;
    void CurrentRecordChanged() override;
    void SummariesChanged() override;

private:
    // Nodes are identified by their record; the record being inserted by InsertNode.
    static constexpr int InsertNode = -2;
    // Parents not known yet (smart loading), and of records not under a root.
    static constexpr int UnknownParent = -3;
    static constexpr int NoPlace = -4;
    void Build();
    void BuildAll();
    void Rebuild();
    int InsertParent() const;
    QModelIndex IndexOfNode(int node, int column) const;
    QString KeyText(int record) const;
    // The tree's structure, made on demand with smart loading.
    const std::vector<int>& Children(int owner) const;
    int ParentOf(int record) const; // -1 for a root, NoPlace for a record not shown
    int RowOf(int record) const;
    int RecordOfKey(const QString& key) const;
    Variant ReadValue(int record, const TField* field) const;
    const QString& ReadKey(int record) const;
    void ReadAllKeys() const;
    // Smart loading: the records whose parent key equals `value` ([first, last)).
    std::pair<int, int> ChildRange(const Variant& value) const;
    void MakeChildren(int owner) const;
    bool HasAnyChild(int owner) const;

    QString m_keyField;
    QString m_parentField = QStringLiteral("PARENTID");
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_smart = false;

    std::uint64_t m_version = 0;
    int m_count = 0;
    bool m_inserting = false;
    int m_insertParent = -1;
    mutable std::uint64_t m_valuesRead = 0;
    // Per record; with smart loading filled as the nodes are made (m_keyRead, m_made).
    mutable std::vector<QString> m_keys; // as text
    mutable std::vector<std::uint8_t> m_keyRead;
    mutable std::vector<int> m_parentOf;              // -1 for a root
    mutable std::vector<std::vector<int>> m_children; // per record
    mutable std::vector<std::uint8_t> m_made;         // the record's children are known
    mutable std::vector<int> m_roots;
    mutable bool m_rootsMade = false;
    mutable std::vector<int> m_rowOf; // among its siblings
    mutable QHash<QString, int> m_recordOfKey;
    mutable bool m_allKeysRead = false;
    mutable std::vector<TSummaryTotals> m_totals;
};
