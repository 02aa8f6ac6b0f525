#pragma once
// A dataset whose records are the rows of a row store (RowStore.h): what the client dataset and
// the ADO dataset do alike. The store is shared with every other dataset attached to it (clones,
// views of one recordset), each with its own cursor, filter and order; a change one of them
// makes is announced to the others, which re-read the rows.
//
// The visible rows are those whose update status passes the status filter (deleted rows are
// hidden by default) and that lie in the master range, ordered by the current order. The order
// comes from an index definition (IndexFieldNames by default; descendants may name others).
// A detail dataset's master range holds the rows whose first order columns (or, beyond the
// order, the columns named like the MasterFields) equal the master's MasterFields; a new record
// takes those values.

#include "dataset/DataSet.h"
#include "dataset/IndexDefs.h"
#include "dataset/RowOrder.h"
#include "dataset/RowStore.h"

#include <functional>
#include <memory>

class TDataSource;
class TMasterDataLink;

class TRowDataSet : public TDataSet {
public:
    ~TRowDataSet() override;

    // "A;B", ascending: the order of the records; empty keeps the stored order.
    const QString& IndexFieldNames() const noexcept { return m_indexFieldNames; }
    const QString& MasterFields() const;
    void SetMasterFields(const QString& fields);
    TDataSource* MasterDataSource() const override;

protected:
    TRowDataSet();

    // The store shown; null while closed.
    const std::shared_ptr<TRowStore>& Store() const noexcept { return m_store; }
    void AttachStore(std::shared_ptr<TRowStore> store);
    void DetachStore();
    // Tells the other datasets of the store that the rows changed; `removed` left the store.
    void NotifyStore(const TStoredRow* removed);
    static TStoredRow* Row(TRecordRef record) { return reinterpret_cast<TStoredRow*>(record); }
    static TRecordRef Ref(const TStoredRow* row) { return reinterpret_cast<TRecordRef>(row); }
    // The record being edited, else the current one; nullptr for none (and for a new record).
    TStoredRow* CurrentRow() const;
    // The values of the record being posted, one per column of the store (Null for dataset
    // fields, whose rows the store keeps apart).
    std::vector<Variant> PostedValues() const;
    // The row that a new record is stored before in the stored order; nullptr for the end.
    TStoredRow* InsertionPoint() const;

    // Which update states are visible.
    TUpdateStatusSet VisibleStates() const noexcept { return m_visibleStates; }
    void SetVisibleStates(TUpdateStatusSet states) noexcept { m_visibleStates = states; }
    bool RowVisible(const TStoredRow& row) const;

    // The order. OrderIndex says which index orders the records; RebuildOrder reads it again
    // (raising for a field that is not there or cannot be ordered by).
    virtual TIndexDef OrderIndex() const;
    void RebuildOrder();
    void ClearOrder() { m_order = TRowOrder(); }
    const TRowOrder& Order() const noexcept { return m_order; }
    // A setting of the order changed: the order is rebuilt and the records re-read; when the
    // new order cannot be built, `restore` puts the previous settings back and the error stands.
    void Reorder(const std::function<void()>& restore);
    void SetIndexFieldNamesValue(const QString& names) { m_indexFieldNames = names; }
    void CheckUniqueKeys(const TIndexDefs& indexes, const std::vector<Variant>& values,
                         const TStoredRow* self) const;

    // Master-detail.
    TMasterDataLink& MasterLink() const noexcept { return *m_masterLink; }
    void SetMasterDataSource(TDataSource* source);
    const std::vector<Variant>& MasterValues() const noexcept { return m_masterValues; }
    // Reads the master's values (none while the link is inactive).
    void CaptureMasterValues();
    void ClearMasterValues() { m_masterValues.clear(); }
    // The master moved or closed: the detail shows its new range from the first record.
    virtual void MasterChanged();
    // Whether the master's values narrow the rows shown (an active link with master fields).
    bool MasterRangeActive() const;
    bool InMasterRange(const TStoredRow& row) const;

    TRecordList InternalRecords() override;
    Variant InternalGetValue(TRecordRef record, int column) final;
    TRowValues InternalValuesInPlace(TRecordRef record) final { return m_store->Values(*Row(record)); }
    Variant InternalGetOldValue(TRecordRef record, int column) override;
    TBookmark InternalBookmark(TRecordRef record) const override;
    bool InternalBookmarkRecord(const TBookmark& bookmark, TRecordRef& record) const override;
    int ViewPosition(TRecordRef record, int hint) override;
    void DoOnNewRecord() override;

private:
    friend class TRowStore;
    // Another dataset of the store changed its rows.
    void StoreChanged(const TStoredRow* removed);
    int ColumnOfMasterValue(std::size_t i, const QStringList& masterNames) const;

    std::shared_ptr<TRowStore> m_store;
    TUpdateStatusSet m_visibleStates = DefaultStatusFilter;
    QString m_indexFieldNames;
    TRowOrder m_order;
    std::unique_ptr<TMasterDataLink> m_masterLink;
    std::vector<Variant> m_masterValues;
};
