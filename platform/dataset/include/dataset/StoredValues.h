#pragma once
// How the datasets that keep their records in memory keep a row's values (RowStore.h): packed by
// type after the row's header, and read in place through views that make variants only when
// asked.

#include "variant/Variant.h"

#include <QString>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

struct TPacketMetadata;
struct TStoredRow;
class TTextRelease;

// The bytes of a stored row's header, after which its values lie.
inline constexpr std::size_t StoredRowHeaderBytes = 16;

// One value of a stored row, where it lies: a view, good while the row keeps that value.
//
// A row keeps its values packed by type, each with a tag byte: Empty and Null are their tag alone;
// a scalar (number, date, Boolean, error code) is its type code as the tag and its 8 bytes
// (Variant::ScalarBits) in its cell; a text in a text column's cell is the string itself, or, as a
// packet's read leaves it, where its UTF-8 bytes lie in the packet the store keeps (TUtf8Cell),
// made into a string each time its value is asked for; any other value (text in another column,
// arrays, references) is kept whole apart, the cell pointing to it.
class TStoredValue {
public:
    enum Tag : std::uint8_t {
        Empty = 0,
        Null = 1,
        OleText = 0xF0,
        PlainText = 0xF1,
        Utf8Text = 0xF2,
        Whole = 0xFF
    };

    // The value whose tag lies at `tag`, its cell at `cell`.
    TStoredValue(const std::uint8_t* tag, const void* cell) noexcept : m_tagAt(tag), m_cell(cell) {}

    bool IsEmpty() const noexcept { return TagNow() == Empty; }
    bool IsEmptyOrNull() const noexcept { return TagNow() <= Null; }
    bool IsScalar() const noexcept { return TagNow() > Null && TagNow() < OleText; }
    // The scalar as a variant (no allocation); IsScalar must hold.
    Variant Scalar() const noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, m_cell, sizeof bits);
        return Variant::FromScalarBits(TagNow(), bits);
    }
    // The string of a text value, in place; null for other values. A text still in its packet's
    // bytes is made a string in its cell here, once: an order or a search that compares it again
    // and again then decodes it once.
    const QString* Text() const;
    // A copy of the value (scalars, the most common, first).
    Variant Value() const {
        if (IsScalar()) return Scalar();
        if (TagNow() == Empty) return Variant();
        if (TagNow() == Null) return Variant::Null();
        if (TagNow() == Utf8Text) return Variant(Utf8String());
        if (TagNow() == OleText) return Variant(*static_cast<const QString*>(m_cell));
        if (TagNow() == PlainText)
            return Variant::FromString(*static_cast<const QString*>(m_cell), varString);
        return WholeValue();
    }

    // The variant tests an order asks of a value, answered in place.
    TVarType VarType() const noexcept {
        if (TagNow() == OleText || TagNow() == Utf8Text) return varOleStr;
        if (TagNow() == PlainText) return varString;
        return TagNow() == Whole ? WholeValue().VarType() : TVarType(TagNow());
    }
    bool IsOrdinal() const noexcept { return IsScalar() ? Scalar().IsOrdinal() : false; }
    bool IsFloatType() const noexcept { return IsScalar() ? Scalar().IsFloatType() : false; }
    bool IsString() const noexcept {
        return TagNow() == OleText || TagNow() == PlainText || TagNow() == Utf8Text ||
               (TagNow() == Whole && WholeValue().Text() != nullptr);
    }
    qint64 ToInt64() const { return IsScalar() ? Scalar().ToInt64() : Value().ToInt64(); }
    double ToDouble() const { return IsScalar() ? Scalar().ToDouble() : Value().ToDouble(); }

private:
    const Variant& WholeValue() const noexcept {
        const Variant* whole;
        std::memcpy(&whole, m_cell, sizeof whole);
        return *whole;
    }
    // The string of a text still in its packet's bytes.
    QString Utf8String() const;
    // The tag is read where it lies each time: a text made a string in its cell (Text) changes it
    // under every view of that value.
    std::uint8_t TagNow() const noexcept { return *m_tagAt; }
    const std::uint8_t* m_tagAt;
    const void* m_cell;
};

// Where a text read from a packet lies: its UTF-8 bytes, in the packet the store keeps.
struct TUtf8Cell {
    const char* bytes;
    qsizetype size;
};

// Where the values of a store's rows lie in the rows' memory: the tags, one byte per column,
// right after the row's header; then the cells, 24 bytes for a column of texts or of values of
// any type (a string in place, or a text's place in its packet), 8 for any other.
class TRowLayout {
public:
    TRowLayout() = default;
    explicit TRowLayout(const TPacketMetadata& meta);

    std::size_t Columns() const noexcept { return m_cellAt.size(); }
    // The memory a row takes, its values after it.
    std::size_t RowBytes() const noexcept { return m_rowBytes; }

    TStoredValue At(const TStoredRow& row, std::size_t column) const noexcept {
        return {Tags(row) + column, Cell(row, column)};
    }
    // Whether the column's cell holds a string (or a text's place in its packet).
    bool TextCell(std::size_t column) const noexcept { return m_textCell[column]; }
    // A text of the platform's wide type as its UTF-8 bytes, which stay where they are while the
    // row keeps the value, into a text column that holds nothing.
    void StoreUtf8(TStoredRow& row, std::size_t column, const char* bytes, qsizetype size) const noexcept {
        ::new (static_cast<void*>(Cell(row, column))) TUtf8Cell{bytes, size};
        Tags(row)[column] = TStoredValue::Utf8Text;
    }
    Variant Get(const TStoredRow& row, std::size_t column) const { return At(row, column).Value(); }
    // Replaces the value of a column.
    void Put(TStoredRow& row, std::size_t column, Variant&& value) const {
        Release(row, column);
        Store(row, column, std::move(value));
    }
    // Puts a value into a column that holds nothing (a row just made, or one Released). Inline
    // for scalars and texts: a read stores every value through it.
    void Store(TStoredRow& row, std::size_t column, Variant&& value) const {
        std::uint8_t& tag = Tags(row)[column];
        char* const cell = Cell(row, column);
        if (value.IsScalar()) {
            const std::uint64_t bits = value.ScalarBits();
            std::memcpy(cell, &bits, sizeof bits);
            tag = std::uint8_t(value.VarType());
        } else if (m_textCell[column] && value.VarType() == varOleStr) {
            value.TakeText(*::new (static_cast<void*>(cell)) QString());
            tag = TStoredValue::OleText;
        } else {
            StoreOther(row, column, std::move(value));
        }
    }
    // Null in a column that holds nothing: a read's Null values need no variant.
    void StoreNull(TStoredRow& row, std::size_t column) const noexcept {
        Tags(row)[column] = TStoredValue::Null;
    }
    // Lets go of what a column holds, leaving it Empty.
    void Release(TStoredRow& row, std::size_t column) const noexcept {
        const std::uint8_t tag = Tags(row)[column];
        if (tag >= TStoredValue::OleText && tag != TStoredValue::Utf8Text) ReleaseHeld(row, column, tag);
        Tags(row)[column] = TStoredValue::Empty;
    }
    // Every value of a row's new memory Empty.
    void MakeEmpty(TStoredRow& row) const noexcept { std::memset(Tags(row), 0, Columns()); }
    // Lets go of every value of the row, leaving them Empty.
    void Clear(TStoredRow& row) const noexcept;
    // Lets go of every value of a row that goes (they are left as they are).
    void Destroy(TStoredRow& row) const noexcept {
        const std::uint8_t* const tags = Tags(row);
        for (std::size_t c = 0, n = Columns(); c < n; ++c)
            if (tags[c] >= TStoredValue::OleText && tags[c] != TStoredValue::Utf8Text)
                ReleaseHeld(row, c, tags[c]);
    }
    // The same for one of many rows that go together: their strings end through `texts`.
    void Destroy(TStoredRow& row, TTextRelease& texts) const noexcept;

private:
    static std::uint8_t* Tags(TStoredRow& row) noexcept {
        return reinterpret_cast<std::uint8_t*>(&row) + StoredRowHeaderBytes;
    }
    static const std::uint8_t* Tags(const TStoredRow& row) noexcept {
        return reinterpret_cast<const std::uint8_t*>(&row) + StoredRowHeaderBytes;
    }
    char* Cell(TStoredRow& row, std::size_t column) const noexcept {
        return reinterpret_cast<char*>(&row) + m_cellAt[column];
    }
    const char* Cell(const TStoredRow& row, std::size_t column) const noexcept {
        return reinterpret_cast<const char*>(&row) + m_cellAt[column];
    }
    void ReleaseHeld(TStoredRow& row, std::size_t column, std::uint8_t tag) const noexcept;
    // Empty, Null, a text of the platform's 8-bit type, a text in a column of numbers, the rest.
    void StoreOther(TStoredRow& row, std::size_t column, Variant&& value) const;

    std::vector<std::uint32_t> m_cellAt;  // where each column's cell starts, from the row's start
    std::vector<std::uint8_t> m_textCell; // the column's cell holds a string
    std::size_t m_rowBytes = StoredRowHeaderBytes;
};

// The values of one stored row, read through its store's layout; empty when it has none (a
// default one). Good while the row is there.
class TRowValues {
public:
    TRowValues() = default;
    TRowValues(const TRowLayout& layout, const TStoredRow& row) noexcept : m_layout(&layout), m_row(&row) {}

    std::size_t size() const noexcept { return m_layout ? m_layout->Columns() : 0; }
    TStoredValue At(std::size_t i) const noexcept { return m_layout->At(*m_row, i); }
    Variant Get(std::size_t i) const { return m_layout->Get(*m_row, i); }
    std::vector<Variant> ToVector() const;

private:
    const TRowLayout* m_layout = nullptr;
    const TStoredRow* m_row = nullptr;
};
