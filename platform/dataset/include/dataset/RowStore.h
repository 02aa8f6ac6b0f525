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
#include "dataset/StoredValues.h"

#include <variant/LargeBlocks.h>

#include <QHash>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

class TRowDataSet;
class TTextBlocks;
class TRowStore;
namespace packet {
class Reader;
} // namespace packet

enum class TChangeTracking : std::uint8_t { ctNone, ctUndoLog, ctPending };

// A stored row's header. Its values follow it in the same block of memory (TRowLayout says
// where), so a large read costs one allocation per row, not two, and the row keeps no pointer to
// them. What only edited rows and rows of tables with nested datasets have (the values before the
// changes, the nested stores) lives apart, made when first needed: the rows of a plain read stay
// small, and every pass over them streams less memory.
struct TStoredRow {
    using NestedStores = std::vector<std::shared_ptr<TRowStore>>;

private:
    friend class TRowStore;
    struct RareParts {
        std::vector<Variant> original;
        NestedStores nested;
    };
    std::unique_ptr<RareParts> m_rare;

public:
    std::uint32_t id = 0;
    std::uint8_t state = rsUnmodified; // rsInserted, rsModified, rsDeleted

    bool Dropped() const noexcept { return (state & rsInserted) && (state & rsDeleted); }
    bool Deleted() const noexcept { return state & rsDeleted; }
    bool Changed() const noexcept { return state != rsUnmodified; }
    TUpdateStatus Status() const noexcept;

    // The values before the pending changes (modified and deleted rows); empty when there are none.
    const std::vector<Variant>& Original() const noexcept { return Rare().original; }
    void SetOriginal(std::vector<Variant> original) {
        if (!original.empty() || m_rare) MakeRare().original = std::move(original);
    }
    // Takes the values before the pending changes out, leaving none.
    std::vector<Variant> TakeOriginal() noexcept;
    // The stores of the row's nested dataset fields, one per such field in column order.
    const NestedStores& Nested() const noexcept { return Rare().nested; }
    void SetNested(NestedStores nested) {
        if (!nested.empty() || m_rare) MakeRare().nested = std::move(nested);
    }

private:
    static const RareParts NoRareParts;

    TStoredRow() = default;
    const RareParts& Rare() const noexcept { return m_rare ? *m_rare : NoRareParts; }
    RareParts& MakeRare();
};
// The values start right after the header (TRowLayout).
static_assert(sizeof(TStoredRow) == StoredRowHeaderBytes && alignof(TStoredRow) == 8);

// The memory of the rows of one store: rows of one size, cut from chunks that grow with the
// store, so that a large read costs a few allocations, not one per row; a large store's chunks
// are large blocks (variant/LargeBlocks.h). A row given back is reused by the next one.
class TRowMemory {
public:
    TRowMemory() = default;
    TRowMemory(const TRowMemory&) = delete;
    TRowMemory& operator=(const TRowMemory&) = delete;
    ~TRowMemory() { Release(); }

    void* Allocate(std::size_t bytes) {
        // A read cuts row after row from the last chunk: that much is done in place.
        if (bytes == m_rowBytes && !m_free && m_next != m_end) {
            ++m_live;
            return std::exchange(m_next, m_next + bytes);
        }
        return AllocateElsewhere(bytes);
    }
    void Deallocate(void* row, std::size_t bytes) noexcept {
        if (bytes != m_rowBytes) return ::operator delete(row);
        --m_live;
        m_free = new (row) FreeRow{m_free};
    }
    // Room for `rows` more rows of `bytes` in one chunk of their size, where the chunk being cut
    // lacks it: a read that knows how many rows it stores takes them from one chunk, rather than
    // from chunks that double up to a large block, most of which a read of some thousand rows
    // would leave unused. A large count is taken as far as ReservedChunkBytes only.
    void Reserve(std::size_t rows, std::size_t bytes);
    // Gives back every chunk; the rows cut from them must be gone.
    void Release() noexcept;

private:
    // A row given back before, one of a new chunk, or one of another size.
    void* AllocateElsewhere(std::size_t bytes);
    struct FreeRow {
        FreeRow* next;
    };
    struct Chunk {
        void* memory;
        std::size_t bytes;
    };
    std::size_t m_rowBytes = 0; // the size of the rows cut from the chunks
    std::vector<Chunk> m_chunks;
    char* m_next = nullptr; // the part of the last chunk not cut yet
    char* m_end = nullptr;
    FreeRow* m_free = nullptr;
    std::size_t m_live = 0;
};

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
    // Declared first, so that it outlives the rows.
    TRowMemory m_rowMemory;

public:
    TRowStore(std::shared_ptr<const TPacketMetadata> meta,
              TChangeTracking tracking = TChangeTracking::ctUndoLog)
        : m_tracking(tracking) {
        SetMeta(std::move(meta));
    }
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;
    ~TRowStore() { DropRows(); }

    // The rows in their stored order, the store's own: they go with it, or when it removes them.
    using Rows = std::vector<TStoredRow*, TLargeAllocator<TStoredRow*>>;
    Rows rows;
    std::vector<TLogStep> log;
    std::vector<TRowDataSet*> observers; // datasets with a cursor on this store

    // The table's fields; they change only while the store holds no rows (raises otherwise).
    const std::shared_ptr<const TPacketMetadata>& Meta() const noexcept { return m_meta; }
    void SetMeta(std::shared_ptr<const TPacketMetadata> meta);
    const TRowLayout& Layout() const noexcept { return m_layout; }

    // A row's values, one per column.
    TRowValues Values(const TStoredRow& row) const noexcept { return {m_layout, row}; }
    Variant Value(const TStoredRow& row, std::size_t column) const { return m_layout.Get(row, column); }
    // A new value of one column, not a change: the row's state and log stay as they are.
    void SetValue(TStoredRow& row, std::size_t column, Variant value) {
        m_layout.Put(row, column, std::move(value));
    }
    // The value a column had before the row's pending changes (the current one when it has none).
    Variant OldValue(const TStoredRow& row, std::size_t column) const;
    // New values of every column, not a change: one per column from `values`, the columns it
    // lacks Empty, those beyond the columns dropped.
    void AssignValues(TStoredRow& row, std::vector<Variant>&& values);
    void AssignValues(TStoredRow& row, std::span<const Variant> values);
    TChangeTracking Tracking() const noexcept { return m_tracking; }
    void SetTracking(TChangeTracking tracking) noexcept { m_tracking = tracking; }
    int Columns() const noexcept { return int(m_meta->Fields.size()); }
    TStoredRow* Find(std::uint32_t id) const;
    std::vector<std::shared_ptr<TRowStore>> NewNested() const;

    // Stores a row as it was read or loaded (not a change), after the others; `state` and
    // `original` are the pending change it carries.
    TStoredRow* Load(std::vector<Variant> values, std::uint8_t state = rsUnmodified,
                     std::vector<Variant> original = {});
    // Stores an unmodified row after the others, its values moved out of `values` (a reader's
    // row of values used again for the next row): a read stores every row through it.
    TStoredRow* LoadMoved(std::span<Variant> values);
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
    // True when no row has carried a change since the store was made, cleared or merged: every
    // row is then unmodified, and a view can take them all without looking at each (false says
    // nothing about the rows).
    bool AllRowsUnmodified() const noexcept { return !m_rowsChanged; }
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
    // A data packet in either form (a variant: a byte array) as a store, as FromTable makes it
    // of the packet's table; the binary form goes into the rows straight from its bytes, and the
    // store keeps them (a shared copy): their texts become strings only when asked for.
    static std::shared_ptr<TRowStore> FromPacket(const QByteArray& bytes);
    static std::shared_ptr<TRowStore> FromPacket(const Variant& value);
    // Appends the rows of a table with the same layout (records fetched later).
    void AppendTable(const TPacketTable& table);
    void AppendTable(TPacketTable&& table);

    // Tells every observer but `except` that the records changed; `removed` is a row that left
    // the store (nullptr for any change).
    void Notify(TRowDataSet* except, const TStoredRow* removed);

private:
    // Moves the values out of a non-const table; a table that cannot be appended whole (out of
    // memory) leaves none of its rows.
    template <class Table> void AppendRows(Table& table);
    // The rows and log steps of the table after the rows from `first` on.
    template <class Table> void AppendRowsFrom(Table& table, std::size_t first);
    // Null for a packet that is not of rows (an error packet).
    static std::shared_ptr<TRowStore> FromBinaryRows(const QByteArray& bytes);
    // The rows of a table of `packet`, whose bytes `r` reads and the store keeps for its texts.
    void ReadRows(packet::Reader& r, const QByteArray& packet, TTextBlocks& texts, int depth);
    // A new row not yet stored, freed with the holder unless the store takes it (Append, Add).
    class NewRowHold {
    public:
        NewRowHold(TRowStore& store, TStoredRow* row) noexcept : m_store(store), m_row(row) {}
        NewRowHold(const NewRowHold&) = delete;
        NewRowHold& operator=(const NewRowHold&) = delete;
        ~NewRowHold() {
            if (m_row) m_store.FreeRow(m_row);
        }
        TStoredRow* operator->() const noexcept { return m_row; }
        TStoredRow& operator*() const noexcept { return *m_row; }
        TStoredRow* Take() noexcept { return std::exchange(m_row, nullptr); }

    private:
        TRowStore& m_store;
        TStoredRow* m_row;
    };
    // A row of Empty values, not yet stored. Inline, as are Append and the common case of
    // Identify: a read stores every row through them (always inline: the compiler would rather
    // call it from a read's long loop).
    [[gnu::always_inline]] TStoredRow* NewRow() {
        void* place = m_rowMemory.Allocate(m_layout.RowBytes());
        auto* row = new (place) TStoredRow();
        m_layout.MakeEmpty(*row);
        return row;
    }
    // A row goes back to the store's memory, with what its values held.
    void FreeRow(TStoredRow* row) noexcept;
    // Every row goes, and the memory they took with them.
    void DropRows() noexcept;
    // Stores a row before `before` (nullptr: after the others), giving it the next free identity
    // where it has none or one already taken; Append stores it after the others.
    TStoredRow* Add(NewRowHold& row, TStoredRow* before);
    TStoredRow* Append(NewRowHold& row) {
        Identify(*row);
        rows.push_back(row.operator->());
        return row.Take();
    }
    void Identify(TStoredRow& row) {
        ++m_work;
        // Every identity in the store is below m_nextId: a larger one is free, and while the
        // store keeps no index, rows read in order of their identities need nothing more.
        if (row.id >= m_nextId && !m_indexed) {
            m_nextId = std::uint64_t(row.id) + 1;
            return;
        }
        IdentifyElsewhere(row);
    }
    // A row without an identity, with one that may be taken, or of an indexed store.
    void IdentifyElsewhere(TStoredRow& row);
    // AssignValues, the values moved out of `values`.
    void MoveValuesIn(TStoredRow& row, std::span<Variant> values);
    // Whether a row's values differ from others (nested dataset columns aside).
    bool ValuesDiffer(const TStoredRow& row, std::span<const Variant> values) const;
    void DropSteps(const TStoredRow* row);
    // The rows by identity, indexed on first use: rows read in order of their identities never
    // need it.
    const QHash<std::uint32_t, TStoredRow*>& ById() const;
    std::uint32_t FreeId() const;
    std::shared_ptr<const TPacketMetadata> m_meta;
    TRowLayout m_layout;
    // The packets whose bytes hold texts of the rows (TUtf8Cell), kept until the rows go.
    std::vector<QByteArray> m_packets;
    bool m_hasNestedFields = false; // fields of type ftDataSet, whose rows keep nested stores
    TChangeTracking m_tracking;
    std::uint64_t m_nextId = 1; // above every identity in the store
    bool m_rowsChanged = false; // a row was given a state other than unmodified
    mutable QHash<std::uint32_t, TStoredRow*> m_byId;
    mutable bool m_indexed = false;
    mutable std::uint64_t m_work = 0;
};
