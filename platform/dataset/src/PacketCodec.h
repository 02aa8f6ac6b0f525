#pragma once
// Byte-level pieces shared by the packet forms: a bounds-checked reader, a writer, the
// self-describing variant encoding and the per-type value encoding of fields.

#include "dataset/DataPacket.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace packet {

[[noreturn]] void Corrupt(const QString& what);

class Writer {
public:
    QByteArray& Buffer() noexcept { return m_buf; }
    void U8(std::uint8_t v) { m_buf.append(char(v)); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void VarUInt(std::uint64_t v);
    void VarInt(std::int64_t v) { VarUInt((std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63)); }
    void F64(double v);
    void Bytes(const QByteArray& b); // length-prefixed
    void Str(const QString& s); // length-prefixed UTF-8

private:
    QByteArray m_buf;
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
    std::int64_t VarInt() {
        const std::uint64_t u = VarUInt();
        return std::int64_t(u >> 1) ^ -std::int64_t(u & 1);
    }
    // A count of items that each take at least `minBytes` of what is left.
    int Count(int minBytes = 1);
    double F64();
    QByteArray Bytes();
    QString Str();
    // The next n bytes, read in place.
    const char* Take(qsizetype n);

private:
    void Need(qsizetype n) const;
    [[noreturn]] static void Short();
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

// A field value in its stored form, by field type; the value is neither Null nor Empty.
void WriteValue(Writer& w, TFieldType type, const Variant& v);
Variant ReadValue(Reader& r, TFieldType type);

// Field types whose values a packet can carry (ftDataSet values travel as nested tables).
bool IsPersistedType(TFieldType type);

inline constexpr int MaxNesting = 16;

// The binary form of a data packet of unmodified rows, written row by row as they are read: the
// bytes TDataPacket::ToBinary gives for the same packet, without holding its rows.
class RowPacketWriter {
public:
    // `expectedRows` sizes the buffer and the room for the row count ahead of the rows.
    RowPacketWriter(std::shared_ptr<const TPacketMetadata> meta, std::size_t expectedRows);
    // A row with its identity and one value per field (Empty and Null carry no value).
    void Row(std::uint32_t id, const std::vector<Variant>& values);
    std::size_t RowCount() const noexcept { return m_rows; }
    QByteArray Finish();

private:
    std::shared_ptr<const TPacketMetadata> m_meta;
    Writer m_w;
    qsizetype m_countAt = 0;
    qsizetype m_countSize = 0;
    std::size_t m_rows = 0;
};

} // namespace packet
