#pragma once
// The row engine of the datasets that keep their records in memory (the client dataset and the
// ADO dataset, RowDataSet.h): the rows of one table in their stored order, each with its values,
// its change state and the values it had before its pending changes, shared by every dataset
// that shows them (clones, views of one recordset). One store per table: nested dataset fields
// keep a store per parent record.
//
// How a store keeps changes is its TChangeTracking:
//   ctNone     posts, inserts and deletes change the rows and leave no trace;
//   ctUndoLog  every post, insert and delete is a step of a log that can be undone; an inserted
//              row that is deleted stays (inserted and deleted) until its steps go;
//   ctPending  a changed row keeps its state and the values it was read with until its change
//              is accepted or dropped; no log: an inserted row that is deleted simply goes, and a
//              row edited back to the values it was read with is unchanged again.

#include "dataset/DataPacket.h"

#include <QHash>
#include <memory>
#include <memory_resource>
#include <vector>

class TRowDataSet;
class TRowStore;

enum class TChangeTracking : std::uint8_t { ctNone, ctUndoLog, ctPending };

struct TStoredRow {
    std::uint32_t id = 0;
    std::uint8_t state = rsUnmodified; // rsInserted, rsModified, rsDeleted
    std::vector<Variant> values;
    std::vector<Variant> original; // values before the pending changes (modified and deleted rows)
    std::vector<std::shared_ptr<TRowStore>> nested;

    bool Dropped() const noexcept { return (state & rsInserted) && (state & rsDeleted); }
    bool Deleted() const noexcept { return state & rsDeleted; }
    bool Changed() const noexcept { return state != rsUnmodified; }
    TUpdateStatus Status() const noexcept;
    // The values before the pending changes (the current ones when there are none).
    const std::vector<Variant>& OldValues() const noexcept { return original.empty() ? values : original; }
};

// A stored row goes back to the memory of its store.
struct TStoredRowDeleter {
    std::pmr::memory_resource* memory = nullptr;
    void operator()(TStoredRow* row) const noexcept;
};
using TStoredRowPtr = std::unique_ptr<TStoredRow, TStoredRowDeleter>;

// The state bits of an update status.
std::uint8_t RowStateOf(TUpdateStatus status) noexcept;

struct TLogStep {
    TStoredRow* row;
    TUpdateKind kind;
    std::uint8_t previousState;
    std::vector<Variant> previousValues;
    std::vector<Variant> previousOriginal;
};

class TRowStore {
    // The rows live in blocks of many rows each rather than one heap object apiece: reading a
    // large table costs a few allocations, not one per row. Declared first, so that it outlives
    // the rows.
    std::pmr::unsynchronized_pool_resource m_rowMemory;

public:
    TRowStore(std::shared_ptr<const TPacketMetadata> meta,
              TChangeTracking tracking = TChangeTracking::ctUndoLog)
        : meta(std::move(meta)), m_tracking(tracking) {}
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;

    std::shared_ptr<const TPacketMetadata> meta;
    std::vector<TStoredRowPtr> rows; // the stored order
    std::vector<TLogStep> log;
    std::vector<TRowDataSet*> observers; // datasets with a cursor on this store

    TChangeTracking Tracking() const noexcept { return m_tracking; }
    void SetTracking(TChangeTracking tracking) noexcept { m_tracking = tracking; }
    int Columns() const noexcept { return int(meta->Fields.size()); }
    TStoredRow* Find(std::uint32_t id) const;
    std::vector<std::shared_ptr<TRowStore>> NewNested() const;

    // Stores a row as it was read or loaded (not a change), after the others; `state` and
    // `original` are the pending change it carries.
    TStoredRow* Load(std::vector<Variant> values, std::uint8_t state = rsUnmodified,
                     std::vector<Variant> original = {});
    // Stores a new row before `before` (nullptr: at the end).
    TStoredRow* Insert(std::vector<Variant> values, std::vector<std::shared_ptr<TRowStore>> nested,
                       TStoredRow* before);
    // New values of a row; false when they equal the current ones (nothing changes).
    bool Modify(TStoredRow* row, std::vector<Variant> values);
    // Deletes the row as the tracking says; true when the row is gone from the store.
    bool Delete(TStoredRow* row);
    // Removes the row, whatever its state (its log steps go with it).
    void Remove(const TStoredRow* row);
    // Undoes the last step; `row` is the row it concerned, `removed` whether that row is gone.
    bool UndoLast(TStoredRow*& row, bool& removed);
    // Undoes every change of the row; true when the row is gone (it was inserted).
    bool Revert(TStoredRow* row);
    // Accepts the row's changes (a deleted row goes); true when the row is gone.
    bool MergeRow(TStoredRow* row);
    void Merge();
    // Drops every pending change (the whole log, or every changed row).
    void CancelAll();
    void Clear();
    // Steps of the log, nested stores included.
    int ChangeCount() const;
    // Rows with a pending change, deleted ones included; rows not deleted.
    int PendingCount() const;
    int RecordCount() const;
    bool HasChanges(const TStoredRow& row) const;
    // Rows and log steps the store's own operations have gone over or indexed since it was made:
    // what they cost, so that tests can hold it linear in the rows read.
    std::uint64_t Work() const noexcept { return m_work; }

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
    void Notify(TRowDataSet* except, const TStoredRow* removed);

private:
    template <class Table> void AppendRows(Table& table); // moves the values out of a non-const table
    TStoredRowPtr NewRow();
    TStoredRow* Add(TStoredRowPtr row, TStoredRow* before);
    bool ValuesDiffer(const std::vector<Variant>& a, const std::vector<Variant>& b) const;
    void DropSteps(const TStoredRow* row);
    // The rows by identity, indexed on first use: rows read in order of their identities never
    // need it.
    const QHash<std::uint32_t, TStoredRow*>& ById() const;
    std::uint32_t FreeId() const;
    TChangeTracking m_tracking;
    std::uint64_t m_nextId = 1; // above every identity in the store
    mutable QHash<std::uint32_t, TStoredRow*> m_byId;
    mutable bool m_indexed = false;
    mutable std::uint64_t m_work = 0;
};
