#pragma once
// The records of a client dataset and their change log, shared by the dataset and its clones.
// One store per table: nested dataset fields keep a store per parent record.

#include "dataset/DataPacket.h"

#include <QHash>
#include <memory>
#include <vector>

class TCustomClientDataSet;
class TRowStore;

struct TStoredRow {
    std::uint32_t id = 0;
    std::uint8_t state = rsUnmodified; // rsInserted, rsModified, rsDeleted
    std::vector<Variant> values;
    std::vector<Variant> original; // values before the pending changes (modified rows)
    std::vector<std::shared_ptr<TRowStore>> nested;

    bool Dropped() const noexcept { return (state & rsInserted) && (state & rsDeleted); }
    bool Deleted() const noexcept { return state & rsDeleted; }
    TUpdateStatus Status() const noexcept;
};

struct TLogStep {
    TStoredRow* row;
    TUpdateKind kind;
    std::uint8_t previousState;
    std::vector<Variant> previousValues;
    std::vector<Variant> previousOriginal;
};

class TRowStore {
public:
    explicit TRowStore(std::shared_ptr<const TPacketMetadata> meta) : meta(std::move(meta)) {}

    std::shared_ptr<const TPacketMetadata> meta;
    std::vector<std::unique_ptr<TStoredRow>> rows; // the stored order
    std::vector<TLogStep> log;
    bool logChanges = true;
    std::vector<TCustomClientDataSet*> observers; // datasets with a cursor on this store

    int Columns() const noexcept { return int(meta->Fields.size()); }
    TStoredRow* Find(std::uint32_t id) const;
    std::vector<std::shared_ptr<TRowStore>> NewNested() const;

    // Stores a row before `before` (nullptr: at the end); logged as an insert.
    TStoredRow* Insert(std::vector<Variant> values, std::vector<std::shared_ptr<TRowStore>> nested,
                       TStoredRow* before);
    // New values of a row; false when they equal the current ones (nothing logged).
    bool Modify(TStoredRow* row, std::vector<Variant> values);
    // Marks the row deleted (logged), or removes it when changes are not logged. True when the
    // row is gone from the store.
    bool Delete(TStoredRow* row);
    // Undoes the last step; `row` is the row it concerned, `removed` whether that row is gone.
    bool UndoLast(TStoredRow*& row, bool& removed);
    // Undoes every change of the row; true when the row is gone (it was inserted).
    bool Revert(TStoredRow* row);
    // Accepts the row's changes (a deleted row goes); true when the row is gone.
    bool MergeRow(TStoredRow* row);
    void Merge();
    void CancelAll();
    void Clear();
    int ChangeCount() const;
    bool HasChanges(const TStoredRow& row) const;

    // Packets: the whole table with its undo log, or only the pending changes.
    TPacketTable ToTable(bool deltaOnly) const;
    // The values of a table passed as an rvalue move into the store (nested tables, which
    // packets share, are copied either way).
    static std::shared_ptr<TRowStore> FromTable(std::shared_ptr<const TPacketMetadata> meta,
                                                const TPacketTable& table);
    static std::shared_ptr<TRowStore> FromTable(std::shared_ptr<const TPacketMetadata> meta,
                                                TPacketTable&& table);
    // Appends the rows of a table with the same layout (records fetched later).
    void AppendTable(const TPacketTable& table);
    void AppendTable(TPacketTable&& table);

    // Tells every observer but `except` that the records changed; `removed` is a row that left
    // the store (nullptr for any change).
    void Notify(TCustomClientDataSet* except, const TStoredRow* removed);

private:
    template <class Table>
    void AppendRows(Table& table);  // moves the values out of a non-const table
    TStoredRow* Add(std::unique_ptr<TStoredRow> row, TStoredRow* before);
    void Remove(TStoredRow* row);
    void DropSteps(const TStoredRow* row);
    std::uint32_t m_nextId = 1;
    QHash<std::uint32_t, TStoredRow*> m_byId;  // open addressing: no allocation per row
};
