#pragma once
// Byte-level pieces shared by the packet forms: a bounds-checked reader, a writer, the
// self-describing variant encoding and the per-type value encoding of fields.

#include "dataset/DataPacket.h"

#include <variant/Utf8Check.h>

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

class TTextBlocks;

namespace packet {

[[noreturn]] void Corrupt(const QString& what);

// The most bytes a LEB128 number of 64 bits takes.
inline constexpr qsizetype MaxVarUIntBytes = 10;

// A UTF-16 unit takes three bytes of UTF-8 at most (a surrogate pair four bytes for two units).
inline constexpr qsizetype MaxUtf8BytesPerUnit = 3;
// Texts shorter than this many units have a one-byte length however they encode, so that they
// are encoded once, straight into the packet.
inline constexpr qsizetype ShortTextUnits = (0x80 + MaxUtf8BytesPerUnit - 1) / MaxUtf8BytesPerUnit;
// The most bytes a short text takes, its length included.
inline constexpr qsizetype ShortTextRoom = 1 + MaxUtf8BytesPerUnit * (ShortTextUnits - 1);

// Items written at `p` into room made beforehand (Writer::Free); each gives the end of what it
// wrote. A run of items whose largest size is known checks its room once rather than per item.
inline char* PutVarUInt(char* p, std::uint64_t v) {
    while (v >= 0x80) {
        *p++ = char(v | 0x80);
        v >>= 7;
    }
    *p++ = char(v);
    return p;
}
inline char* PutVarInt(char* p, std::int64_t v) {
    return PutVarUInt(p, (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63));
}
inline char* PutF64(char* p, double v) {
    qToLittleEndian(std::bit_cast<std::uint64_t>(v), p);
    return p + 8;
}
// A text of fewer than ShortTextUnits units, with room for ShortTextRoom bytes at `p`; nullptr
// where it holds a surrogate, which Qt's converter is left to settle.
char* PutShortText(char* p, const QString& s);

// Packets run to megabytes of mostly one- and two-byte items: the writer keeps a raw pointer
// into room it has already allocated, so that an item is a store rather than a call into
// QByteArray's general insertion.
class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    // Room for `bytes` more without growing.
    void Reserve(qsizetype bytes);
    // Room for `bytes` more, written in place from the pointer given; Commit(end) then takes
    // the bytes up to `end`.
    char* Free(qsizetype bytes) {
        if (m_capacity - m_size < bytes) Grow(bytes);
        return m_data + m_size;
    }
    void Commit(const char* end) noexcept { m_size = end - m_data; }
    qsizetype Size() const noexcept { return m_size; }
    const char* Data() const noexcept { return m_data; }
    char* Data() noexcept { return m_data; }
    // A copy of the bytes written so far.
    QByteArray Buffer() const { return QByteArray(m_data, m_size); }
    // The bytes written, leaving the writer empty.
    QByteArray Take();
    // The bytes written from `first` on, leaving the writer empty.
    QByteArray Take(qsizetype first);

    void U8(std::uint8_t v) { *Room(1) = char(v); }
    void U16(std::uint16_t v) {
        char* p = Room(2);
        p[0] = char(v);
        p[1] = char(v >> 8);
    }
    void U32(std::uint32_t v);
    void VarUInt(std::uint64_t v) {
        if (v < 0x80) {
            U8(std::uint8_t(v));
            return;
        }
        LongVarUInt(v);
    }
    void VarInt(std::int64_t v) { VarUInt((std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63)); }
    void F64(double v);
    void Raw(const char* data, qsizetype n);
    void Bytes(const QByteArray& b); // length-prefixed
    void Str(const QString& s);      // length-prefixed UTF-8

private:
    char* Room(qsizetype n) {
        if (m_capacity - m_size < n) Grow(n);
        char* p = m_data + m_size;
        m_size += n;
        return p;
    }
    void Grow(qsizetype n);
    void GrowBlock(qsizetype bytes);
    void FreeBlock() noexcept;
    void LongVarUInt(std::uint64_t v);

    // The room: m_capacity bytes at m_data, the first m_size of them written. It is m_buf's, or
    // a large block once a packet not sized in advance outgrows the heap (see Grow).
    QByteArray m_buf;
    char* m_block = nullptr;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

// The single bytes and one-byte numbers that make up most of a packet are read inline.
class Reader {
public:
    Reader(const char* data, qsizetype size) : m_p(data), m_end(data + size) {}
    qsizetype Remaining() const noexcept { return m_end - m_p; }
    std::uint8_t U8() {
        if (m_p == m_end) Short();
        return std::uint8_t(*m_p++);
    }
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t VarUInt() {
        if (m_p != m_end && !(*m_p & 0x80)) return std::uint8_t(*m_p++);
        return LongVarUInt();
    }
    std::int64_t VarInt() { return FromZigZag(VarUInt()); }
    // A count of items that each take at least `minBytes` of what is left.
    int Count(int minBytes = 1);
    double F64() { return F64At(Take(8)); }
    QByteArray Bytes();
    QString Str();
    // The bytes of a length-prefixed UTF-8 text, read in place.
    std::string_view Utf8();
    // The next n bytes, read in place.
    const char* Take(qsizetype n) {
        Need(n);
        return std::exchange(m_p, m_p + n);
    }

    // Items read in place, without a check of their own, by a caller that made sure once that
    // the most bytes each of them may take are there; it then moves the reader past them.
    const char* Position() const noexcept { return m_p; }
    void MoveTo(const char* p) noexcept { m_p = p; }
    // A LEB128 number at `p`, which is moved past it. Always inline: it is called for most values
    // of a row, and the compiler would rather call it for its loop.
    [[gnu::always_inline]] static std::uint64_t VarUIntAt(const char*& p) {
        std::uint64_t v = std::uint8_t(*p++);
        if (v < 0x80) return v;
        v &= 0x7F;
        for (int shift = 7;; shift += 7) {
            const std::uint8_t b = std::uint8_t(*p++);
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
            if (shift + 7 >= 64) LongNumber();
        }
    }
    static std::int64_t FromZigZag(std::uint64_t u) { return std::int64_t(u >> 1) ^ -std::int64_t(u & 1); }
    // The eight bytes at `p` as a double.
    static double F64At(const char* p) {
        const auto u = qFromLittleEndian<std::uint64_t>(p);
        double d;
        std::memcpy(&d, &u, 8);
        // One NaN for all: the text form cannot keep a NaN's payload bits.
        return std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d;
    }

private:
    void Need(qsizetype n) const {
        if (n < 0 || m_end - m_p < n) Short();
    }
    [[noreturn]] static void Short();
    [[noreturn]] static void LongNumber();
    std::uint64_t LongVarUInt();
    const char* m_p;
    const char* m_end;
};

// A variant of any type (arrays included, objects written as Null).
void WriteVariant(Writer& w, const Variant& v);
Variant ReadVariant(Reader& r, int depth = 0);

// How a value of a field type is carried, the same in the binary and the XML form.
enum class ValueForm { Int32, Int64, Boolean, Double, Scaled, Date, Variant, Bytes, Text };

inline ValueForm ValueFormOf(TFieldType type) {
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return ValueForm::Int32;
    case TFieldType::ftLargeint:
        return ValueForm::Int64;
    case TFieldType::ftBoolean:
        return ValueForm::Boolean;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftFMTBcd:
        return ValueForm::Double;
    case TFieldType::ftBCD:
        return ValueForm::Scaled;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return ValueForm::Date;
    case TFieldType::ftVariant:
        return ValueForm::Variant;
    default:
        return IsBinaryFieldType(type) ? ValueForm::Bytes : ValueForm::Text;
    }
}

// The room PutValue needs for a value of a form: the most its fixed forms and short texts take.
constexpr qsizetype MaxValueBytes(ValueForm form) {
    switch (form) {
    case ValueForm::Int32:
    case ValueForm::Int64:
    case ValueForm::Scaled:
        return MaxVarUIntBytes;
    case ValueForm::Boolean:
        return 1;
    case ValueForm::Double:
    case ValueForm::Date:
        return 8;
    case ValueForm::Text:
        return ShortTextRoom;
    case ValueForm::Variant:
    case ValueForm::Bytes:
        break;
    }
    return 0;
}

// A field value in its stored form at `p`, with room for MaxValueBytes(form) there: the end of
// what was written, or nullptr for a value whose size its form leaves open (variants, bytes,
// texts not short or not text), which WriteValue writes. The value is neither Null nor Empty.
// Inline in every row writer, so that each form's path is a branch of the row's loop.
[[gnu::always_inline]] inline char* PutValue(char* p, ValueForm form, const Variant& v) {
    switch (form) {
    case ValueForm::Int32:
    case ValueForm::Int64:
        return PutVarInt(p, v.ToInt64());
    case ValueForm::Boolean:
        *p = char(v.ToBool() ? 1 : 0);
        return p + 1;
    case ValueForm::Double:
        return PutF64(p, v.ToDouble());
    case ValueForm::Scaled:
        return PutVarInt(p, v.ToCurrencyScaled());
    case ValueForm::Date:
        return PutF64(p, v.ToDate());
    case ValueForm::Text: {
        const QString* text = v.Text();
        return text && text->size() < ShortTextUnits ? PutShortText(p, *text) : nullptr;
    }
    case ValueForm::Variant:
    case ValueForm::Bytes:
        break;
    }
    return nullptr;
}

// `size` bytes, as memcpy copies them, of a text short enough for the row's room: a few moves
// of fixed size that overlap where the size falls between, rather than a call per text.
[[gnu::always_inline]] inline void CopyShortBytes(char* to, const char* from, qsizetype size) {
    const auto move = [&](qsizetype at, auto word) {
        std::memcpy(&word, from + at, sizeof word);
        std::memcpy(to + at, &word, sizeof word);
    };
    if (size >= 16) {
        struct Block {
            std::uint64_t half[2];
        };
        for (qsizetype at = 0; at < size - 16; at += 16)
            move(at, Block{});
        move(size - 16, Block{});
    } else if (size >= 8) {
        move(0, std::uint64_t{});
        move(size - 8, std::uint64_t{});
    } else if (size >= 4) {
        move(0, std::uint32_t{});
        move(size - 4, std::uint32_t{});
    } else {
        for (qsizetype at = 0; at < size; ++at)
            to[at] = from[at];
    }
}

// A field value given as UTF-8 bytes (not checked) in its stored form at `p`, as PutValue puts
// the string QString::fromUtf8 makes of them: the end of what was written, or nullptr where
// WriteUtf8 writes it. Plain UTF-8 is what that string encodes to again, so a short text of it
// is copied as it is.
[[gnu::always_inline]] inline char* PutUtf8(char* p, ValueForm form, std::string_view text) {
    const auto size = qsizetype(text.size());
    // A length below 0x80 takes the one byte the room keeps for it.
    constexpr qsizetype ShortTextBytes = ShortTextRoom - 1;
    if (form != ValueForm::Text || size > ShortTextBytes || !IsPlainUtf8(text.data(), size)) return nullptr;
    *p++ = char(size);
    CopyShortBytes(p, text.data(), size);
    return p + size;
}
// The same as WriteValue writes it.
void WriteUtf8(Writer& w, ValueForm form, std::string_view text);

// A field value in its stored form, by field type; the value is neither Null nor Empty.
void WriteValue(Writer& w, ValueForm form, const Variant& v);
inline void WriteValue(Writer& w, TFieldType type, const Variant& v) {
    WriteValue(w, ValueFormOf(type), v);
}
// Short texts go into `texts`' blocks.
Variant ReadValue(Reader& r, ValueForm form, TTextBlocks& texts);

// Field types whose values a packet can carry (ftDataSet values travel as nested tables).
bool IsPersistedType(TFieldType type);

inline constexpr int MaxNesting = 16;

// The row states a packet may carry.
inline constexpr std::uint8_t KnownRowStates = rsDeleted | rsInserted | rsModified | rsDetailUpdated;

// The part of TDataPacket::Validate that concerns the fields (names, types, nested fields): a
// reader that makes every row with a value per field checks only that, and the row states.
void ValidateMetadata(const TPacketMetadata& m);

// What writing and reading rows needs of the fields, worked out once per table rather than per
// value.
struct Columns {
    explicit Columns(const TPacketMetadata& m);
    std::vector<TFieldType> types;
    std::vector<ValueForm> forms;
    std::vector<std::uint8_t> persisted;
    std::vector<const TPacketField*> nested; // the ftDataSet fields in order
};

// The binary form of a data packet of unmodified rows, written row by row as they are read: the
// bytes TDataPacket::ToBinary gives for the same packet, without holding its rows.
class RowPacketWriter {
public:
    // `expectedRows` sizes the buffer.
    RowPacketWriter(std::shared_ptr<const TPacketMetadata> meta, std::size_t expectedRows);
    // A row with its identity and one value per field (Empty and Null carry no value).
    void Row(std::uint32_t id, const std::vector<Variant>& values);
    // The same, of values the caller keeps where they are.
    void Row(std::uint32_t id, std::span<const Variant* const> values);
    // The same, where a field's text with data is its value as UTF-8 bytes (not checked), in
    // place of its entry in `values`, which is not read: the row comes out as it would with the
    // string QString::fromUtf8 makes of the bytes for its value.
    void Row(std::uint32_t id, std::span<const Variant* const> values,
             std::span<const std::string_view* const> texts);
    // Room for `bytes` more of rows without growing.
    void Reserve(qsizetype bytes) { m_w.Reserve(bytes); }
    std::size_t RowCount() const noexcept { return m_rows; }
    QByteArray Finish();

private:
    template <class ValueAt, class TextAt>
    void WriteRow(std::uint32_t id, std::size_t count, ValueAt at, TextAt textAt);
    std::shared_ptr<const TPacketMetadata> m_meta;
    Columns m_columns;
    QByteArray m_nestedTables; // the empty nested tables that close every row
    // The most a row takes but for the values WriteValue writes, which make their own room: the
    // room made once per row.
    qsizetype m_rowRoom = 0;
    Writer m_w;
    qsizetype m_countAt = 0; // room for the longest row count, between the head and the rows
    std::size_t m_rows = 0;
};

} // namespace packet
