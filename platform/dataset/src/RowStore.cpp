/*
 * Keeps the rows of a data set in memory and records what changes in them. Each row is one block
 * with a header, a tag per column and the columns' cells: the layout turns Variants into tagged
 * cells, the row memory cuts the blocks from chunks, and the store loads, edits, undoes and frees
 * rows on top of both. Under change tracking an edit leaves a state and original values in the
 * row, and in undo-log mode also a step in the log. Whole tables come in through AppendTable and
 * leave through ToTable, nested stores with them.
 */
#include "dataset/RowStore.h"

#include "dataset/RowDataSet.h"

#include <variant/TextBlocks.h>
#include <variant/Utf8Text.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>

// The flags can stand together, so their order decides: a row inserted and then deleted under the
// undo log carries both and counts as deleted.
TUpdateStatus TStoredRow::Status() const noexcept {
    if (state & rsDeleted) return TUpdateStatus::usDeleted;
    if (state & rsInserted) return TUpdateStatus::usInserted;
    if (state & rsModified) return TUpdateStatus::usModified;
    return TUpdateStatus::usUnmodified;
}

const TStoredRow::RareParts TStoredRow::NoRareParts;

// The rare parts, the original values among them, are allocated on first need, so that a row
// without them carries only a null pointer.
TStoredRow::RareParts& TStoredRow::MakeRare() {
    if (!m_rare) m_rare = std::make_unique<RareParts>();
    return *m_rare;
}

// Moves the original values out and leaves an empty vector, which is how a row without originals
// looks. The rare parts themselves stay allocated.
std::vector<Variant> TStoredRow::TakeOriginal() noexcept {
    return m_rare ? std::exchange(m_rare->original, {}) : std::vector<Variant>();
}

std::uint8_t RowStateOf(TUpdateStatus status) noexcept {
    switch (status) {
    case TUpdateStatus::usModified:
        return rsModified;
    case TUpdateStatus::usInserted:
        return rsInserted;
    case TUpdateStatus::usDeleted:
        return rsDeleted;
    case TUpdateStatus::usUnmodified:
        break;
    }
    return rsUnmodified;
}

namespace {

// A store's chunks double from a few rows (small stores, such as nested ones, stay small) up to
// this size; the next are large blocks, all alike.
constexpr std::size_t LastGrowingChunkBytes = std::size_t(256) << 10;

} // namespace

// Gives every column a fixed offset within a row. With a header of 40 bytes and 3 fields, say, the
// first cell is at (40 + 3 + 7) / 8 * 8 = 48, and each cell starts where the one before ends.
TRowLayout::TRowLayout(const TPacketMetadata& meta) {
    const std::size_t n = meta.Fields.size();
    m_cellAt.reserve(n);
    m_textCell.reserve(n);
    // The tags, then the cells, each at a multiple of 8.
    std::size_t at = (StoredRowHeaderBytes + n + 7) / 8 * 8;
    for (const TPacketField& f : meta.Fields) {
        // Columns of any type (SQLite's expressions) mostly hold texts too.
        const bool text = IsTextFieldType(f.DataType) || f.DataType == TFieldType::ftVariant ||
                          f.DataType == TFieldType::ftUnknown;
        m_cellAt.push_back(std::uint32_t(at));
        m_textCell.push_back(text);
        // Eight bytes are enough for the pointer to a Variant on the heap, which StoreOther leaves
        // in a cell for a value it has no closer form for.
        at += text ? sizeof(QString) : sizeof(std::uint64_t);
    }
    m_rowBytes = at;
}

// A UTF-8 text and the string that later replaces it use the same cell, see Text, so the first has
// to fit the room and alignment of the second.
static_assert(sizeof(TUtf8Cell) <= sizeof(QString) && alignof(TUtf8Cell) <= alignof(QString));

// Decodes afresh at each call and leaves the cell as it is. The cell holds only a pointer and a
// size, so the bytes must still be there.
QString TStoredValue::Utf8String() const {
    TUtf8Cell text;
    std::memcpy(&text, m_cell, sizeof text);
    return ::Utf8Text(text.bytes, text.size);
}

// The string inside the cell, or null when the value is no text. The first call on a UTF-8 cell
// writes to the row although the view is const; later calls find the string made. The pointer
// holds only as long as the cell keeps its value.
const QString* TStoredValue::Text() const {
    const std::uint8_t tag = TagNow();
    if (tag == OleText || tag == PlainText) return static_cast<const QString*>(m_cell);
    if (tag == Utf8Text) {
        // The row's memory is its store's, never const itself: a view only reads it, but the
        // string takes the text's place once made.
        QString text = Utf8String();
        // The text is decoded before this line because the new string overwrites the pointer and
        // size it was read from. The tag changes last: from then on the cell owns a string that
        // must be destroyed.
        auto* string = ::new (const_cast<void*>(m_cell)) QString(std::move(text));
        *const_cast<std::uint8_t*>(m_tagAt) = OleText;
        return string;
    }
    // A text in a column without text cells is kept as a whole Variant, which is asked for its own
    // string.
    return tag == Whole ? WholeValue().Text() : nullptr;
}

// Writes over the cell without letting go of what was in it, so it must hold nothing that needs
// releasing. The value is consumed.
void TRowLayout::StoreOther(TStoredRow& row, std::size_t column, Variant&& value) const {
    std::uint8_t& tag = Tags(row)[column];
    char* const cell = Cell(row, column);
    if (value.IsEmpty()) {
        tag = TStoredValue::Empty;
    } else if (value.IsNull()) {
        tag = TStoredValue::Null;
    } else if (m_textCell[column] && value.IsString()) {
        // The tag remembers whether the text came as varString, which the QString alone could not
        // tell.
        tag = value.VarType() == varString ? TStoredValue::PlainText : TStoredValue::OleText;
        value.TakeText(*::new (static_cast<void*>(cell)) QString());
    } else {
        // A text for a column with an eight-byte cell also ends here. The tag is set after the
        // allocation, so that a failed one does not leave a tag promising a pointer.
        auto* whole = new Variant(std::move(value));
        std::memcpy(cell, &whole, sizeof whole);
        tag = TStoredValue::Whole;
    }
}

// Frees what a cell owns but leaves the tag, so the caller must set a new one or give up the row.
// A tag that is neither Whole nor Utf8Text is taken for a string: this must not be called for a
// cell that holds a plain number.
void TRowLayout::ReleaseHeld(TStoredRow& row, std::size_t column, std::uint8_t tag) const noexcept {
    char* const cell = Cell(row, column);
    if (tag == TStoredValue::Whole) {
        Variant* whole;
        std::memcpy(&whole, cell, sizeof whole);
        delete whole;
    } else if (tag != TStoredValue::Utf8Text) { // a text in its packet's bytes holds nothing
        std::launder(reinterpret_cast<QString*>(cell))->~QString();
    }
}

void TRowLayout::Destroy(TStoredRow& row, TTextRelease& texts) const noexcept {
    const std::uint8_t* const tags = Tags(row);
    for (std::size_t c = 0, n = Columns(); c < n; ++c) {
        // Strings go to the collector, which releases them in batches, instead of being destroyed
        // one at a time.
        if (tags[c] == TStoredValue::OleText || tags[c] == TStoredValue::PlainText)
            texts.End(*std::launder(reinterpret_cast<QString*>(Cell(row, c))));
        else if (tags[c] >= TStoredValue::OleText && tags[c] != TStoredValue::Utf8Text)
            ReleaseHeld(row, c, tags[c]);
    }
}

// Destroy leaves the tags naming values that are gone; without MakeEmpty after it the next release
// would free them twice.
void TRowLayout::Clear(TStoredRow& row) const noexcept {
    Destroy(row);
    MakeEmpty(row);
}

std::vector<Variant> TRowValues::ToVector() const {
    std::vector<Variant> values;
    values.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        values.push_back(Get(i));
    return values;
}

void TRowStore::AssignValues(TStoredRow& row, std::vector<Variant>&& values) {
    MoveValuesIn(row, values);
}

// Pairs values with columns by position. Surplus values are ignored and columns without a value
// are released: 3 values for 5 columns fill columns 0 to 2 and release 3 and 4.
void TRowStore::MoveValuesIn(TStoredRow& row, std::span<Variant> values) {
    const std::size_t n = std::min(m_layout.Columns(), values.size());
    for (std::size_t c = 0; c < n; ++c)
        m_layout.Put(row, c, std::move(values[c]));
    for (std::size_t c = n; c < m_layout.Columns(); ++c)
        m_layout.Release(row, c);
}

void TRowStore::AssignValues(TStoredRow& row, std::span<const Variant> values) {
    const std::size_t n = std::min(m_layout.Columns(), values.size());
    // Put consumes its argument, so it gets a temporary copy and the caller's values stay as they
    // were.
    for (std::size_t c = 0; c < n; ++c)
        m_layout.Put(row, c, Variant(values[c]));
    for (std::size_t c = n; c < m_layout.Columns(); ++c)
        m_layout.Release(row, c);
}

// A row without originals has its current value as the old one too. Originals shorter than the row
// give an Empty Variant for the columns they do not reach.
Variant TRowStore::OldValue(const TStoredRow& row, std::size_t column) const {
    const auto& original = row.Original();
    if (original.empty()) return m_layout.Get(row, column);
    return column < original.size() ? original[column] : Variant();
}

// Finds room for one row: a freed block first, then the rest of the current chunk, then a new
// chunk.
void* TRowMemory::AllocateElsewhere(std::size_t bytes) {
    if (bytes != m_rowBytes) {
        // The columns changed: rows of the new size take new chunks, those of another size (there
        // are none while a store's columns change) are allocated one by one.
        if (m_live > 0) return ::operator new(bytes);
        Release();
        m_rowBytes = bytes;
    }
    ++m_live;
    // The free list runs through the freed blocks themselves, each holding the pointer to the
    // next.
    if (m_free) return std::exchange(m_free, m_free->next);
    if (m_next == m_end) {
        constexpr std::size_t FirstRows = 32;
        // Chunks take 32 rows, then 64, 128 and so on; the bound on the shift keeps it from
        // overflowing. For rows of 96 bytes the seventh chunk has 196608 bytes, and the eighth, at
        // 393216, would pass the limit and becomes a large block.
        const std::size_t growing = (FirstRows << std::min<std::size_t>(m_chunks.size(), 20)) * bytes;
        const bool large = growing > LastGrowingChunkBytes || bytes > LastGrowingChunkBytes;
        const std::size_t chunkBytes = large ? std::max(LargeBlockBytes, bytes) : growing;
        // Room for the entry is made before the memory is taken, so that push_back cannot throw
        // and lose the chunk.
        m_chunks.reserve(m_chunks.size() + 1);
        m_next = static_cast<char*>(large ? AllocateLargeBlock(chunkBytes) : ::operator new(chunkBytes));
        m_chunks.push_back({m_next, chunkBytes});
        // Rounded down to whole rows, because the test for a used-up chunk is that m_next equals
        // m_end exactly.
        m_end = m_next + chunkBytes / bytes * bytes;
    }
    return std::exchange(m_next, m_next + bytes);
}

// Only a hint: it returns without effect where it cannot help, and rows beyond the reservation get
// their chunks as usual.
void TRowMemory::Reserve(std::size_t rows, std::size_t bytes) {
    // The most one reservation takes: a packet's row count is what it claims, not what it holds.
    constexpr std::size_t ReservedChunkBytes = std::size_t(32) << 20;
    if (bytes != m_rowBytes) {
        if (m_live > 0) return;
        Release();
        m_rowBytes = bytes;
    }
    // For rows of 96 bytes this allows at most 349525. A row larger than the bound gives 0 rows,
    // and the next line returns.
    rows = std::min(rows, ReservedChunkBytes / bytes);
    if (m_free || std::size_t(m_end - m_next) / bytes >= rows || rows == 0) return;
    // From half a large block on a large block (whose room past the rows is then less than the
    // rows take): it is kept for the next read, where memory from the C library would be mapped
    // and faulted in afresh every time.
    const bool large = rows * bytes >= LargeBlockBytes / 2;
    const std::size_t chunkBytes = large ? std::max(rows * bytes, LargeBlockBytes) : rows * bytes;
    m_chunks.reserve(m_chunks.size() + 1);
    // What is left of the chunk being cut stays unused.
    m_next = static_cast<char*>(large ? AllocateLargeBlock(chunkBytes) : ::operator new(chunkBytes));
    m_chunks.push_back({m_next, chunkBytes});
    m_end = m_next + chunkBytes / bytes * bytes;
}

// The size alone tells how a chunk was allocated: a large block has at least LargeBlockBytes, and
// memory from operator new must stay below that. Rows must have been destroyed before, as no
// destructor runs here.
void TRowMemory::Release() noexcept {
    for (const Chunk& chunk : m_chunks)
        if (chunk.bytes >= LargeBlockBytes)
            FreeLargeBlock(chunk.memory, chunk.bytes);
        else
            ::operator delete(chunk.memory);
    m_chunks.clear();
    m_next = m_end = nullptr;
    m_free = nullptr;
    m_live = 0;
}

// Contents first, then the row object, then its block. The row must no longer be used through the
// rows, the log or the index after this.
void TRowStore::FreeRow(TStoredRow* row) noexcept {
    m_layout.Destroy(*row);
    row->~TStoredRow();
    m_rowMemory.Deallocate(row, m_layout.RowBytes());
}

// Does not touch the log or the index, which may still point at the freed rows; Clear empties both
// around this call.
void TRowStore::DropRows() noexcept {
    // The memory goes whole with the rows: each row only lets go of what it holds, the texts of
    // the rows, read one after another into shared blocks, a block at a time.
    TTextRelease texts;
    for (TStoredRow* row : rows) {
        m_layout.Destroy(*row, texts);
        row->~TStoredRow();
    }
    texts.Flush();
    rows.clear();
    m_rowMemory.Release();
    // UTF-8 cells point into bytes of the packets, so these go only once no row is left.
    m_packets.clear();
}

void TRowStore::SetMeta(std::shared_ptr<const TPacketMetadata> meta) {
    // The rows' values lie where the fields put them.
    if (!rows.empty()) throw std::logic_error("the fields of a row store change only while it holds no rows");
    m_meta = std::move(meta);
    m_layout = TRowLayout(*m_meta);
    m_hasNestedFields = std::any_of(m_meta->Fields.begin(), m_meta->Fields.end(), [](const TPacketField& f) {
        return f.DataType == TFieldType::ftDataSet;
    });
}

TStoredRow* TRowStore::Find(std::uint32_t id) const {
    return ById().value(id, nullptr);
}

// Builds the index at the first lookup; afterwards adding and removing rows keep it current. A
// store that never looks up an identity never pays for it. m_work adds up the rows gone through by
// such linear passes.
const QHash<std::uint32_t, TStoredRow*>& TRowStore::ById() const {
    if (!m_indexed) {
        m_byId.clear();
        m_byId.reserve(qsizetype(rows.size()));
        for (TStoredRow* r : rows)
            m_byId.insert(r->id, r);
        m_work += rows.size();
        m_indexed = true;
    }
    return m_byId;
}

// m_nextId is wider than an identity: after 4294967295 it stands at 4294967296, and the search
// from 1 begins. 0 is never given out, since it means no identity.
std::uint32_t TRowStore::FreeId() const {
    if (m_nextId <= std::numeric_limits<std::uint32_t>::max()) return std::uint32_t(m_nextId);
    // Every identity up to the largest was handed out once: look for one that is free again.
    std::uint32_t id = 1;
    while (ById().contains(id))
        ++id;
    return id;
}

// One empty store for each data set field, in field order, so a nested store's position counts
// only those fields. They track changes as this store does.
std::vector<std::shared_ptr<TRowStore>> TRowStore::NewNested() const {
    std::vector<std::shared_ptr<TRowStore>> nested;
    for (const TPacketField& f : m_meta->Fields)
        if (f.DataType == TFieldType::ftDataSet) {
            auto m = f.Nested ? f.Nested : std::make_shared<const TPacketMetadata>();
            nested.push_back(std::make_shared<TRowStore>(m, m_tracking));
        }
    return nested;
}

void TRowStore::IdentifyElsewhere(TStoredRow& row) {
    // A row without an identity, or with one already taken, gets the next free one.
    if (row.id == 0 || (row.id < m_nextId && ById().contains(row.id))) row.id = FreeId();
    if (m_indexed) m_byId.insert(row.id, &row);
    m_nextId = std::max(m_nextId, std::uint64_t(row.id) + 1);
}

// Without `before`, or when it is not among the rows, the row goes to the end. The hold gives the
// row up only after the insertion has succeeded.
TStoredRow* TRowStore::Add(NewRowHold& row, TStoredRow* before) {
    if (!before) return Append(row);
    Identify(*row);
    const auto it = std::find(rows.begin(), rows.end(), before);
    m_work += std::size_t(it - rows.begin());
    rows.insert(it, row.operator->());
    return row.Take();
}

// The log and the index refer to the row, so they let go of it before it is freed. The pointer is
// dangling afterwards; a row not found among the rows is not freed.
void TRowStore::Remove(const TStoredRow* row) {
    DropSteps(row);
    if (m_indexed) m_byId.remove(row->id);
    const auto it = std::find(rows.begin(), rows.end(), row);
    m_work += std::size_t(it - rows.begin());
    if (it == rows.end()) return;
    TStoredRow* const removed = *it;
    rows.erase(it);
    FreeRow(removed);
}

// The remaining steps keep their order, so undoing still runs backwards through them.
void TRowStore::DropSteps(const TStoredRow* row) {
    m_work += log.size();
    log.erase(std::remove_if(log.begin(), log.end(), [&](const TLogStep& s) { return s.row == row; }),
              log.end());
}

// Takes the row with the state and originals it already has and writes no log step, unlike Insert.
TStoredRow* TRowStore::Load(std::vector<Variant> values, std::uint8_t state, std::vector<Variant> original) {
    NewRowHold row(*this, NewRow());
    AssignValues(*row, std::move(values));
    row->state = state;
    m_rowsChanged |= state != rsUnmodified;
    row->SetOriginal(std::move(original));
    if (m_hasNestedFields) row->SetNested(NewNested());
    return Append(row);
}

TStoredRow* TRowStore::LoadMoved(std::span<Variant> values) {
    NewRowHold row(*this, NewRow());
    // Store can be used instead of Put because a new row's cells hold nothing to release. Columns
    // past the given values stay as NewRow left them.
    for (std::size_t c = 0, n = std::min(values.size(), m_layout.Columns()); c < n; ++c)
        m_layout.Store(*row, c, std::move(values[c]));
    if (m_hasNestedFields) row->SetNested(NewNested());
    return Append(row);
}

TStoredRow* TRowStore::Insert(std::vector<Variant> values, std::vector<std::shared_ptr<TRowStore>> nested,
                              TStoredRow* before) {
    NewRowHold row(*this, NewRow());
    AssignValues(*row, std::move(values));
    row->SetNested(nested.empty() ? NewNested() : std::move(nested));
    row->state = m_tracking == TChangeTracking::ctNone ? rsUnmodified : rsInserted;
    m_rowsChanged |= row->state != rsUnmodified;
    TStoredRow* p = Add(row, before);
    if (m_tracking == TChangeTracking::ctUndoLog)
        log.push_back({p, TUpdateKind::ukInsert, rsUnmodified, {}, {}});
    return p;
}

// Compares only the columns that have a value given. Data set columns are skipped, as their
// changes are kept by the nested stores.
bool TRowStore::ValuesDiffer(const TStoredRow& row, std::span<const Variant> values) const {
    for (std::size_t i = 0; i < m_layout.Columns() && i < values.size(); ++i) {
        if (m_meta->Fields[i].DataType == TFieldType::ftDataSet) continue;
        if (!m_layout.Get(row, i).Identical(values[i])) return true;
    }
    return false;
}

// Returns false, with nothing logged, when no value differs. Everything to be remembered is copied
// before AssignValues overwrites it.
bool TRowStore::Modify(TStoredRow* row, std::vector<Variant> values) {
    if (!ValuesDiffer(*row, values)) return false;
    if (m_tracking == TChangeTracking::ctUndoLog)
        log.push_back({row, TUpdateKind::ukModify, row->state, Values(*row).ToVector(), row->Original()});
    if (m_tracking != TChangeTracking::ctNone) {
        m_rowsChanged = true;
        // Only the first change saves the originals: after 1, 2, 3 the original is still 1, while
        // the undo log holds 1 and 2. An inserted row has no earlier values to return to.
        if (!(row->state & (rsInserted | rsModified))) row->SetOriginal(Values(*row).ToVector());
        if (!(row->state & rsInserted)) row->state |= rsModified;
    }
    AssignValues(*row, std::move(values));
    // Under ctPending a row changed from 1 to 2 and back to 1 is unmodified again. Under the undo
    // log it stays modified, because its steps are still there.
    if (m_tracking == TChangeTracking::ctPending && row->state == rsModified &&
        !ValuesDiffer(*row, row->Original())) {
        row->state = rsUnmodified;
        row->SetOriginal({});
    }
    return true;
}

// Returns true when the row is gone and the pointer must not be used, false when it stays among
// the rows marked as deleted.
bool TRowStore::Delete(TStoredRow* row) {
    switch (m_tracking) {
    case TChangeTracking::ctNone:
        Remove(row);
        return true;
    case TChangeTracking::ctUndoLog:
        log.push_back({row, TUpdateKind::ukDelete, row->state, Values(*row).ToVector(), row->Original()});
        row->state |= rsDeleted;
        m_rowsChanged = true;
        return false;
    case TChangeTracking::ctPending:
        // An insertion that was still pending cancels out with its deletion, so nothing is kept.
        if (row->state & rsInserted) {
            Remove(row);
            return true;
        }
        // A row modified before keeps its first originals; an untouched one saves its current
        // values, so that Revert can restore either.
        if (row->Original().empty()) row->SetOriginal(Values(*row).ToVector());
        row->state = rsDeleted;
        m_rowsChanged = true;
        return false;
    }
    return false;
}

bool TRowStore::UndoLast(TStoredRow*& row, bool& removed) {
    if (log.empty()) return false;
    // The step is taken out of the log first, because Remove drops the steps of its row from the
    // same log. When `removed` is set, `row` points to freed memory and serves only to tell which
    // row it was.
    TLogStep step = std::move(log.back());
    log.pop_back();
    row = step.row;
    removed = step.kind == TUpdateKind::ukInsert;
    if (removed) {
        Remove(row);
    } else {
        row->state = step.previousState;
        m_rowsChanged |= row->state != rsUnmodified;
        AssignValues(*row, std::move(step.previousValues));
        row->SetOriginal(std::move(step.previousOriginal));
    }
    return true;
}

// Takes back all changes of one row at once, so its steps go too. Returns true when the row was an
// insertion and is now freed.
bool TRowStore::Revert(TStoredRow* row) {
    DropSteps(row);
    if (row->state & rsInserted) {
        Remove(row);
        return true;
    }
    if (auto original = row->TakeOriginal(); !original.empty()) AssignValues(*row, std::move(original));
    row->state = rsUnmodified;
    return false;
}

// Makes the current values the new starting point, nested stores included. Returns true when the
// row was deleted and is now freed.
bool TRowStore::MergeRow(TStoredRow* row) {
    DropSteps(row);
    if (row->Deleted()) {
        Remove(row);
        return true;
    }
    row->state = rsUnmodified;
    row->SetOriginal({});
    for (const auto& n : row->Nested())
        n->Merge();
    return false;
}

// One pass that collects the rows to keep, where Remove would search the whole list for each
// deleted row. The log goes first, since its steps point at rows about to be freed.
void TRowStore::Merge() {
    log.clear();
    Rows kept;
    // Reserved before any row is freed, so that the list need not grow halfway through.
    kept.reserve(rows.size());
    for (TStoredRow* r : rows) {
        if (r->Deleted()) {
            if (m_indexed) m_byId.remove(r->id);
            FreeRow(r);
            continue;
        }
        r->state = rsUnmodified;
        r->SetOriginal({});
        for (const auto& n : r->Nested())
            n->Merge();
        kept.push_back(r);
    }
    rows = std::move(kept);
    m_rowsChanged = false;
}

void TRowStore::CancelAll() {
    if (m_tracking == TChangeTracking::ctPending) {
        // Collected first, because Revert may erase from the rows, which would invalidate a loop
        // over them.
        std::vector<TStoredRow*> changed;
        for (TStoredRow* r : rows)
            if (r->Changed()) changed.push_back(r);
        for (TStoredRow* r : changed)
            Revert(r);
    }
    TStoredRow* row;
    bool removed;
    while (UndoLast(row, removed)) {
    }
    for (auto& r : rows)
        for (const auto& n : r->Nested())
            n->CancelAll();
}

void TRowStore::Clear() {
    log.clear();
    DropRows();
    m_byId.clear();
    m_indexed = false;
    m_rowsChanged = false;
}

// Counts log steps, not rows: two edits of one row count as two. Edits under ctPending write no
// step and show in PendingCount instead. Nested stores of deleted rows are left out.
int TRowStore::ChangeCount() const {
    int n = int(log.size());
    for (const auto& r : rows)
        if (!r->Deleted())
            for (const auto& s : r->Nested())
                n += s->ChangeCount();
    return n;
}

int TRowStore::PendingCount() const {
    return int(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r->Changed(); }));
}

int TRowStore::RecordCount() const {
    return int(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return !r->Deleted(); }));
}

bool TRowStore::HasChanges(const TStoredRow& row) const {
    if (row.state != rsUnmodified) return !row.Dropped();
    for (const auto& s : row.Nested())
        if (s->ChangeCount() > 0) return true;
    return false;
}

// Copies the store into a table. A delta has only the rows with changes, their own or nested, and
// carries no log.
TPacketTable TRowStore::ToTable(bool deltaOnly) const {
    TPacketTable t;
    std::unordered_map<const TStoredRow*, std::uint32_t> index;
    const std::size_t n = m_meta->Fields.size();
    if (!deltaOnly) t.Rows.reserve(rows.size());
    for (const auto& r : rows) {
        if (deltaOnly && !HasChanges(*r)) continue;
        TPacketRow p;
        p.State = r->state;
        // The row itself is unchanged and is here only for the changes in its nested stores.
        if (deltaOnly && r->state == rsUnmodified) p.State = rsDetailUpdated;
        p.RowId = r->id;
        const TRowValues values = Values(*r);
        p.Values.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            p.Values.push_back(i < values.size() ? values.Get(i) : Variant());
        p.Original = r->Original();
        // Brought to the number of fields, so that the comparison below can go by index. Originals
        // (1, a) and values (1, b) give the flags (false, true).
        if (!p.Original.empty()) p.Original.resize(n);
        if ((r->state & rsModified) && !p.Original.empty()) {
            p.Changed.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                p.Changed[i] = !p.Values[i].Identical(p.Original[i]);
        }
        for (const auto& s : r->Nested())
            p.Nested.push_back(std::make_shared<TPacketTable>(s->ToTable(deltaOnly)));
        // Steps name their row by position in the table, since a pointer would mean nothing
        // outside this store.
        if (!deltaOnly && !log.empty()) index[r] = std::uint32_t(t.Rows.size());
        t.Rows.push_back(std::move(p));
    }
    if (!deltaOnly)
        for (const TLogStep& s : log) {
            const auto it = index.find(s.row);
            if (it == index.end()) continue;
            t.Log.push_back({it->second, s.kind, s.previousState, s.previousValues, s.previousOriginal});
        }
    return t;
}

std::shared_ptr<TRowStore> TRowStore::FromTable(std::shared_ptr<const TPacketMetadata> meta,
                                                const TPacketTable& table) {
    auto store = std::make_shared<TRowStore>(std::move(meta));
    store->AppendTable(table);
    return store;
}

std::shared_ptr<TRowStore> TRowStore::FromTable(std::shared_ptr<const TPacketMetadata> meta,
                                                TPacketTable&& table) {
    auto store = std::make_shared<TRowStore>(std::move(meta));
    store->AppendTable(std::move(table));
    return store;
}

void TRowStore::AppendTable(const TPacketTable& table) {
    AppendRows(table);
}

void TRowStore::AppendTable(TPacketTable&& table) {
    // A named rvalue reference is not const, so AppendRows is instantiated for a table it may move
    // from; the const overload above gets the copying one.
    AppendRows(table);
}

template <class Table> void TRowStore::AppendRows(Table& table) {
    const std::size_t first = rows.size();
    const std::size_t firstStep = log.size();
    try {
        AppendRowsFrom(table, first);
    } catch (...) {
        // A table appended halfway would show some of its rows: none of them stay.
        log.erase(log.begin() + std::ptrdiff_t(firstStep), log.end());
        while (rows.size() > first) {
            TStoredRow* const row = rows.back();
            rows.pop_back();
            if (m_indexed) m_byId.remove(row->id);
            FreeRow(row);
        }
        throw;
    }
}

// Whether Table is const decides if values are copied or moved out; `first` is the number of rows
// already there.
template <class Table> void TRowStore::AppendRowsFrom(Table& table, std::size_t first) {
    constexpr bool take = !std::is_const_v<Table>;
    const auto values = [](auto& v) -> std::vector<Variant> {
        if constexpr (!take)
            return std::vector<Variant>(v.begin(), v.end());
        else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, TPacketValues>)
            return std::move(v).ToVector();
        else
            return std::move(v);
    };
    const auto assign = [&](TStoredRow& to, auto& v) {
        if constexpr (take)
            MoveValuesIn(to, std::span<Variant>(v.data(), v.size()));
        else
            AssignValues(to, std::span<const Variant>(v));
    };
    rows.reserve(rows.size() + table.Rows.size());
    std::vector<const TPacketField*> nestedFields;
    for (const TPacketField& f : m_meta->Fields)
        if (f.DataType == TFieldType::ftDataSet) nestedFields.push_back(&f);
    for (auto& p : table.Rows) {
        NewRowHold r(*this, NewRow());
        r->id = p.RowId;
        // Keeps only the three flags a stored row uses, dropping others such as the mark for
        // changed details.
        r->state = p.State & (rsInserted | rsModified | rsDeleted);
        m_rowsChanged |= r->state != rsUnmodified;
        assign(*r, p.Values);
        r->SetOriginal(values(p.Original));
        TStoredRow::NestedStores nested;
        nested.reserve(nestedFields.size());
        int slot = 0;
        for (const TPacketField* f : nestedFields) {
            auto m = f->Nested ? f->Nested : std::make_shared<const TPacketMetadata>();
            // Nested tables are matched by their position among the data set fields, so the row
            // must bring an entry for each; a null entry gives an empty store.
            const auto& table = p.Nested[std::size_t(slot++)];
            // The dereferenced table is an lvalue, so the copying FromTable is chosen even when
            // the outer table is moved from.
            auto s = table ? FromTable(m, *table) : std::make_shared<TRowStore>(m);
            s->m_tracking = m_tracking;
            nested.push_back(std::move(s));
        }
        r->SetNested(std::move(nested));
        Append(r);
    }
    for (auto& e : table.Log)
        log.push_back({rows[first + e.Row], e.Kind,
                       std::uint8_t(e.PreviousState & (rsInserted | rsModified | rsDeleted)),
                       values(e.PreviousValues), values(e.PreviousOriginal)});
}

// Runs over a copy, as an observer may register or leave while being told. Each is looked up again
// before its call, so that one that has left meanwhile is not called.
void TRowStore::Notify(TRowDataSet* except, const TStoredRow* removed) {
    for (TRowDataSet* o : std::vector<TRowDataSet*>(observers))
        if (o != except && std::find(observers.begin(), observers.end(), o) != observers.end())
            o->StoreChanged(removed);
}
