#include "PacketCodec.h"

#include "dataset/DBErrors.h"

#include <variant/LargeBlocks.h>
#include <variant/Utf8Codec.h>
#include <variant/Utf8Text.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace packet {

void Corrupt(const QString& what) {
    throw EDataPacketError(QStringLiteral("Пакет данных повреждён: %1").arg(what));
}

namespace {

// A packet that passes this size without having been sized in advance (the rows of a read whose
// count nobody knew) may run to a hundred megabytes: its room moves to large blocks.
constexpr qsizetype LargePacketBytes = qsizetype(LargeBlockBytes);

} // namespace

Writer::~Writer() {
    FreeBlock();
}

void Writer::FreeBlock() noexcept {
    if (!m_block) return;
    FreeLargeBlock(m_block, std::size_t(m_capacity));
    m_block = nullptr;
}

void Writer::Grow(qsizetype n) {
    // Half again as much: a packet outgrowing its estimate stays well below twice its size.
    const qsizetype room = std::max({n, m_capacity / 2, qsizetype(256)});
    if (m_block || (m_capacity < LargePacketBytes && m_size + room >= LargePacketBytes))
        return GrowBlock(m_size + std::max(n, m_capacity));
    Reserve(room);
}

// Grown in the heap, a packet of a million rows was copied again and again, into fresh pages each
// time that faulted in one by one. Large blocks double, so that the copies add up to less than the
// packet; they are in huge pages, and those given back are kept for the next read, so that a read
// of a few megabytes finds its room written already. Take then copies the packet once more, into
// the byte array it gives.
void Writer::GrowBlock(qsizetype bytes) {
    const std::size_t size = LargeBlockSize(std::size_t(bytes));
    char* const block = static_cast<char*>(AllocateLargeBlock(size));
    if (m_size > 0) std::memcpy(block, m_data, std::size_t(m_size));
    FreeBlock();
    m_buf = QByteArray();
    m_block = block;
    m_data = block;
    m_capacity = qsizetype(size);
}

void Writer::Reserve(qsizetype bytes) {
    if (m_capacity - m_size >= bytes) return;
    if (m_block) return GrowBlock(m_size + bytes);
    // Exactly the room asked for (resize alone would round it up to a power of two).
    m_buf.reserve(m_size + bytes);
    m_buf.resize(m_buf.capacity());
    m_data = m_buf.data();
    m_capacity = m_buf.size();
    // The room of a large packet is written once, front to back: in huge pages, a fault each.
    AdviseHugePages(m_data + m_size, std::size_t(m_capacity - m_size));
}

QByteArray Writer::Take() {
    return Take(0);
}

QByteArray Writer::Take(qsizetype first) {
    QByteArray bytes;
    if (m_block) {
        bytes = QByteArray(m_size - first, Qt::Uninitialized);
        AdviseHugePages(bytes.data(), std::size_t(bytes.size()));
        std::memcpy(bytes.data(), m_data + first, std::size_t(bytes.size()));
        FreeBlock();
    } else {
        m_buf.resize(m_size);
        bytes = std::move(m_buf);
        m_buf = QByteArray();
        // Qt moves the array's start rather than the bytes after it.
        bytes.remove(0, first);
        // Room made for a packet far larger (as the last read was) goes back rather than travel
        // with a small one; the bytes moved then are fewer than those given back.
        const qsizetype unused = bytes.capacity() - bytes.size();
        if (unused >= LargePacketBytes && unused > bytes.size()) bytes.squeeze();
    }
    m_data = nullptr;
    m_size = m_capacity = 0;
    return bytes;
}

void Writer::U32(std::uint32_t v) {
    char* p = Room(4);
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}

void Writer::LongVarUInt(std::uint64_t v) {
    Commit(PutVarUInt(Free(MaxVarUIntBytes), v));
}

void Writer::F64(double v) {
    Commit(PutF64(Free(8), v));
}

void Writer::Raw(const char* data, qsizetype n) {
    if (n > 0) std::memcpy(Room(n), data, std::size_t(n));
}

void Writer::Bytes(const QByteArray& b) {
    VarUInt(std::uint64_t(b.size()));
    Raw(b.constData(), b.size());
}

namespace {

void WriteText(Writer& w, const Variant& v) {
    // A text value's own string, rather than a copy, which would change the string's shared
    // count twice.
    if (const QString* text = v.Text()) return w.Str(*text);
    w.Str(v.ToString());
}

} // namespace

char* PutShortText(char* p, const QString& s) {
    // Encoded once, after room for the longest it could be: its length takes one byte whatever
    // it comes to.
    auto* text = reinterpret_cast<std::uint8_t*>(p + 1);
    const std::uint8_t* end =
        EncodeUtf8Units(reinterpret_cast<const char16_t*>(s.constData()), s.size(), text);
    if (!end) return nullptr;
    *p = char(end - text);
    return p + 1 + (end - text);
}

void Writer::Str(const QString& s) {
    // Text without surrogates (nearly all of it) is encoded straight into the packet, without a
    // UTF-8 copy of its own; the rest takes Qt's converter, which settles lone surrogates.
    const auto* units = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    if (n < ShortTextUnits) {
        // Short text (most of it).
        if (char* end = PutShortText(Free(1 + n * MaxUtf8BytesPerUnit), s)) return Commit(end);
        return Bytes(s.toUtf8());
    }
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = units[i];
        if (QChar::isSurrogate(u)) return Bytes(s.toUtf8());
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    VarUInt(std::uint64_t(bytes));
    EncodeUtf8Units(units, n, reinterpret_cast<std::uint8_t*>(Room(bytes)));
}

void Reader::Short() {
    Corrupt(QStringLiteral("неожиданный конец данных"));
}

void Reader::LongNumber() {
    Corrupt(QStringLiteral("неправильное число"));
}

std::uint16_t Reader::U16() {
    Need(2);
    const std::uint16_t v = std::uint16_t(std::uint8_t(m_p[0]) | (std::uint8_t(m_p[1]) << 8));
    m_p += 2;
    return v;
}

std::uint32_t Reader::U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(std::uint8_t(m_p[i])) << (8 * i);
    m_p += 4;
    return v;
}

std::uint64_t Reader::LongVarUInt() {
    // Away from the end a number is read with one check. Near it, from a copy of the bytes left
    // followed by zeros, which end any number: one that runs into them runs past the end.
    if (Remaining() >= MaxVarUIntBytes) return VarUIntAt(m_p);
    if (m_p == m_end) Short();
    char rest[MaxVarUIntBytes] = {};
    std::memcpy(rest, m_p, std::size_t(Remaining()));
    const char* p = rest;
    const std::uint64_t v = VarUIntAt(p);
    Take(p - rest);
    return v;
}

int Reader::Count(int minBytes) {
    const std::uint64_t n = VarUInt();
    if (n > std::uint64_t(Remaining() / (minBytes > 0 ? minBytes : 1)) || n > 0x7FFFFFFF)
        Corrupt(QStringLiteral("число элементов больше размера данных"));
    return int(n);
}

QByteArray Reader::Bytes() {
    const std::uint64_t n = VarUInt();
    if (n > std::uint64_t(Remaining())) Corrupt(QStringLiteral("длина больше размера данных"));
    QByteArray b(m_p, qsizetype(n));
    m_p += n;
    return b;
}

std::string_view Reader::Utf8() {
    const std::uint64_t n = VarUInt();
    if (n > std::uint64_t(Remaining())) Corrupt(QStringLiteral("длина больше размера данных"));
    return {std::exchange(m_p, m_p + n), std::size_t(n)};
}

QString Reader::Str() {
    const std::string_view text = Utf8();
    return Utf8Text(text.data(), qsizetype(text.size()));
}

// ---- variants --------------------------------------------------------------------------------

namespace {

bool IsOrdinalType(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varError:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

} // namespace

void WriteVariant(Writer& w, const Variant& v) {
    const TVarType type = v.VarType();
    if (type & varArray) {
        w.U16(type);
        const int dims = v.DimCount();
        w.U8(std::uint8_t(dims));
        for (int d = 1; d <= dims; ++d) {
            w.VarInt(v.LowBound(d));
            w.VarUInt(std::uint64_t(v.HighBound(d) - v.LowBound(d) + 1));
        }
        // Only a one-dimensional byte array is one run of bytes; the reader takes any other
        // array element by element.
        if (dims == 1 && v.IsByteArray()) {
            w.Bytes(v.Bytes());
            return;
        }
        // Elements in row-major order of the index vector.
        std::vector<int> idx(static_cast<std::size_t>(dims));
        for (int d = 0; d < dims; ++d)
            idx[std::size_t(d)] = v.LowBound(d + 1);
        const int total = v.ElementCount();
        for (int k = 0; k < total; ++k) {
            WriteVariant(w, dims == 1 ? v.GetElement(idx[0]) : v.GetElement(idx));
            for (int d = dims - 1; d >= 0; --d) {
                if (++idx[std::size_t(d)] <= v.HighBound(d + 1)) break;
                idx[std::size_t(d)] = v.LowBound(d + 1);
            }
        }
        return;
    }
    const TVarType base = type & varTypeMask;
    if (IsOrdinalType(base)) {
        w.U16(base);
        w.VarInt(base == varError ? qint64(v.ErrorCode()) : v.ToInt64());
        return;
    }
    switch (base) {
    case varEmpty:
    case varNull:
        w.U16(base);
        return;
    case varSingle:
    case varDouble:
    case varDate:
        w.U16(base);
        w.F64(base == varDate ? v.ToDate() : v.ToDouble());
        return;
    case varCurrency:
        w.U16(base);
        w.VarInt(v.ToCurrencyScaled());
        return;
    case varOleStr:
    case varString:
        w.U16(base);
        WriteText(w, v);
        return;
    default:
        w.U16(varNull); // objects and interfaces live in one process only
        return;
    }
}

Variant ReadVariant(Reader& r, int depth) {
    if (depth > MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность массивов"));
    const TVarType type = r.U16();
    if (type & varArray) {
        const TVarType elem = type & varTypeMask;
        const bool elemOk = elem == varVariant || elem == varByte || elem == varOleStr || elem == varString ||
                            elem == varDouble || elem == varSingle || elem == varDate ||
                            elem == varCurrency || elem == varBoolean || IsOrdinalType(elem);
        if ((type & ~(varArray | varTypeMask)) || !elemOk) Corrupt(QStringLiteral("неизвестный тип массива"));
        const int dims = r.U8();
        if (dims < 1 || dims > 8) Corrupt(QStringLiteral("неправильное число измерений массива"));
        std::vector<TVarArrayBound> bounds;
        qint64 total = 1;
        for (int d = 0; d < dims; ++d) {
            const qint64 low = r.VarInt();
            const std::uint64_t count = r.VarUInt();
            if (low < INT32_MIN || low > INT32_MAX || count > std::uint64_t(r.Remaining()) + 1 ||
                low + qint64(count) - 1 > INT32_MAX || low + qint64(count) - 1 < INT32_MIN)
                Corrupt(QStringLiteral("неправильные границы массива"));
            total *= qint64(count);
            if (total > r.Remaining() + 1) Corrupt(QStringLiteral("массив больше размера данных"));
            bounds.push_back({int(low), int(count)});
        }
        if (type == (varArray | varByte) && dims == 1) {
            const QByteArray bytes = r.Bytes();
            if (bytes.size() != bounds[0].ElementCount)
                Corrupt(QStringLiteral("неправильная длина массива байтов"));
            return Variant::FromBytes(bytes, bounds[0].LowBound);
        }
        if (total > 0 && total > r.Remaining() / 2) Corrupt(QStringLiteral("массив больше размера данных"));
        Variant a = Variant::CreateArray(bounds, elem);
        std::vector<int> idx(static_cast<std::size_t>(dims));
        for (int d = 0; d < dims; ++d)
            idx[std::size_t(d)] = bounds[std::size_t(d)].LowBound;
        for (qint64 k = 0; k < total; ++k) {
            const Variant e = ReadVariant(r, depth + 1);
            try {
                if (dims == 1)
                    a.SetElement(idx[0], e);
                else
                    a.SetElement(idx, e);
            } catch (const EVariantError&) {
                Corrupt(QStringLiteral("элемент массива не того типа"));
            }
            for (int d = dims - 1; d >= 0; --d) {
                if (idx[std::size_t(d)] < bounds[std::size_t(d)].HighBound()) {
                    ++idx[std::size_t(d)];
                    break;
                }
                idx[std::size_t(d)] = bounds[std::size_t(d)].LowBound;
            }
        }
        return a;
    }
    if (IsOrdinalType(type)) {
        const qint64 v = r.VarInt();
        try {
            return Variant::OfOrdinal(type, v);
        } catch (const EVariantError&) {
            Corrupt(QStringLiteral("неправильное целое значение"));
        }
    }
    switch (type) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varSingle:
        return Variant(float(r.F64()));
    case varDouble:
        return Variant(r.F64());
    case varDate:
        return Variant::FromDate(r.F64());
    case varCurrency:
        return Variant::FromCurrencyScaled(r.VarInt());
    case varOleStr:
    case varString:
        return Variant::FromString(r.Str(), type);
    default:
        Corrupt(QStringLiteral("неизвестный тип значения %1").arg(type));
    }
}

// ---- field values ----------------------------------------------------------------------------

bool IsPersistedType(TFieldType t) {
    return IsStorableFieldType(t) && t != TFieldType::ftDataSet && t != TFieldType::ftInterface &&
           t != TFieldType::ftIDispatch;
}

Columns::Columns(const TPacketMetadata& m) {
    types.reserve(m.Fields.size());
    forms.reserve(m.Fields.size());
    persisted.reserve(m.Fields.size());
    for (const TPacketField& f : m.Fields) {
        types.push_back(f.DataType);
        forms.push_back(ValueFormOf(f.DataType));
        persisted.push_back(IsPersistedType(f.DataType));
        if (f.DataType == TFieldType::ftDataSet) nested.push_back(&f);
    }
}

void WriteValue(Writer& w, ValueForm form, const Variant& v) {
    if (char* end = PutValue(w.Free(MaxValueBytes(form)), form, v)) return w.Commit(end);
    switch (form) {
    case ValueForm::Variant:
        WriteVariant(w, v);
        return;
    case ValueForm::Bytes:
        w.Bytes(v.IsByteArray() ? v.Bytes() : v.ToString().toUtf8());
        return;
    default: // a text PutValue leaves: long, with a surrogate, or a value of another type
        WriteText(w, v);
        return;
    }
}

void WriteUtf8(Writer& w, ValueForm form, std::string_view text) {
    const auto size = qsizetype(text.size());
    if (char* end = PutUtf8(w.Free(MaxValueBytes(form)), form, text)) return w.Commit(end);
    // A text or bytes field takes the string's UTF-8 with its length, the bytes as they are
    // where they are plain UTF-8.
    if ((form == ValueForm::Text || form == ValueForm::Bytes) && IsPlainUtf8(text.data(), size)) {
        w.VarUInt(std::uint64_t(size));
        return w.Raw(text.data(), size);
    }
    WriteValue(w, form, Variant(QString::fromUtf8(text.data(), size)));
}

} // namespace packet
