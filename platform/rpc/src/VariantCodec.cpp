/*
 * Turns Variant values into a little-endian byte stream and back. A value is a 32-bit type word,
 * with flag bits for arrays and references, followed by its data. WriteValue and WriteArray call
 * each other for nested arrays, and ReadValue, ReadScalar and ReadArray mirror them, so a change
 * of layout on one side needs the same change on the other. The reader moves one cursor through
 * its data and checks lengths against what remains before using them. It also charges non-empty
 * strings, arrays and objects to a memory bound before building them, backed by a shared budget if
 * one is given.
 */
#include "rpc/VariantCodec.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr quint32 kRefBit = varByRef;
constexpr quint32 kArrayBit = varArray;
constexpr TVarType kWireString = varOleStr;

// Byte width of a value on the wire; 0 for types without fixed-size data.
int WireSize(quint32 type) {
    switch (type) {
    case varShortInt:
    case varByte:
        return 1;
    case varSmallint:
    case varBoolean:
    case varWord:
        return 2;
    case varInteger:
    case varSingle:
    case varError:
    case varLongWord:
        return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
        return 8;
    default:
        return 0;
    }
}

// Element types sent as raw bytes (the rest element by element).
bool IsRawElement(quint32 type) {
    // varError has a width of 4 but is excluded, so in an array each error code travels with its
    // own type word.
    return type != varError && WireSize(type) > 0;
}

// What building a value takes besides its variant, as the heap gives it: a string's header and
// terminator, an array's shared storage, an object's proxy.
constexpr qint64 kStringCost = 40;
constexpr qint64 kArrayCost = 160;
constexpr qint64 kObjectCost = 160;
// Whatever the budget is, reserved at least this much at a time beyond the free part.
constexpr qint64 kReserveStep = 256 * 1024;

QString Megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

[[noreturn]] void Corrupt(const QString& what) {
    throw EDataBlockError(QStringLiteral("Повреждён блок данных: %1").arg(what));
}

// Visits every index of an array. With `lastFastest` the last dimension changes fastest (the
// element order of the wire), else the first (the order of raw element data).
template <class F> void ForEachIndex(const std::vector<TVarArrayBound>& bounds, bool lastFastest, F&& visit) {
    qint64 total = 1;
    for (const auto& b : bounds)
        total *= b.ElementCount;
    // One empty dimension makes the whole array empty, so nothing is visited.
    if (total == 0) return;
    std::vector<int> idx;
    for (const auto& b : bounds)
        idx.push_back(b.LowBound);
    const int dims = int(bounds.size());
    for (qint64 n = 0; n < total; ++n) {
        visit(idx);
        // Counts like an odometer: a dimension at its high bound returns to its low bound and
        // carries into the next. For bounds 0..1 and 0..2, `lastFastest` visits (0,0), (0,1),
        // (0,2), (1,0); otherwise the order is (0,0), (1,0), (0,1), (1,1).
        for (int k = 0; k < dims; ++k) {
            const int d = lastFastest ? dims - 1 - k : k;
            if (idx[d] < bounds[d].HighBound()) {
                ++idx[d];
                break;
            }
            idx[d] = bounds[d].LowBound;
        }
    }
}

std::vector<TVarArrayBound> BoundsOf(const Variant& v) {
    std::vector<TVarArrayBound> bounds;
    // Variant numbers dimensions from 1. Bounds 1..3 give a count of 3, and 0..-1 gives 0, an
    // empty dimension.
    for (int d = 1; d <= v.DimCount(); ++d)
        bounds.push_back({v.LowBound(d), v.HighBound(d) - v.LowBound(d) + 1});
    return bounds;
}

// The caller must have WireSize(type) readable bytes at `p` and a type of non-zero width, because
// the default branch reads eight bytes as a double.
Variant RawElement(quint32 type, const char* p) {
    switch (type) {
    case varShortInt:
        return Variant::OfOrdinal(varShortInt, qint8(p[0]));
    case varByte:
        return Variant::OfOrdinal(varByte, quint8(p[0]));
    case varSmallint:
        return Variant::OfOrdinal(varSmallint, qFromLittleEndian<qint16>(p));
    case varWord:
        return Variant::OfOrdinal(varWord, qFromLittleEndian<quint16>(p));
    case varBoolean:
        return Variant(qFromLittleEndian<qint16>(p) != 0);
    case varInteger:
        return Variant::OfOrdinal(varInteger, qFromLittleEndian<qint32>(p));
    case varLongWord:
        return Variant::OfOrdinal(varLongWord, qFromLittleEndian<quint32>(p));
    case varError:
        return Variant::FromError(qFromLittleEndian<quint32>(p));
    case varInt64:
        return Variant::OfOrdinal(varInt64, qFromLittleEndian<qint64>(p));
    case varCurrency:
        return Variant::FromCurrencyScaled(qFromLittleEndian<qint64>(p));
    case varSingle: {
        // The byte order is fixed on the integer first and the bits are then copied, since a float
        // cannot be byte-swapped as a number.
        const quint32 bits = qFromLittleEndian<quint32>(p);
        float f;
        std::memcpy(&f, &bits, 4);
        return Variant(f);
    }
    default: { // Double, Date
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double d;
        std::memcpy(&d, &bits, 8);
        return type == varDate ? Variant::FromDate(d) : Variant(d);
    }
    }
}

} // namespace

// Only the low 16 bits are shown, padded to four hex digits, so a type word of 9 appears as $0009.
EVariantBadVarTypeError::EVariantBadVarTypeError(quint32 typeWord)
    : EVariantError(
          QStringLiteral("Недопустимый тип варианта ($%1)")
              .arg(QString::number(typeWord & 0xFFFF, 16).rightJustified(4, QLatin1Char('0')).toUpper())) {}

// --- writing ---

void TVariantWriter::PutInt32(qint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    m_data.append(b, 4);
}

void TVariantWriter::WriteVariant(const Variant& v) {
    WriteValue(v, 0, 0);
}

// Sends a bare reference word followed by a complete value with its own type word; ReadValue
// recognises that lone word and reads the nested value.
void TVariantWriter::WriteVariantRef(const Variant& v) {
    PutInt32(qint32(kRefBit));
    WriteValue(v, 0, 0);
}

// Puts the reference bit into the value's own type word. Empty and null take the nested form
// instead: varEmpty is zero, so with the bit added it would look just like the bare reference
// word, and the reader refuses a null type marked as a reference.
void TVariantWriter::WriteTypedRef(const Variant& v) {
    if (v.IsEmpty() || v.IsNull()) { // a reference needs a value to point at
        WriteVariantRef(v);
        return;
    }
    WriteValue(v, kRefBit, 0);
}

// `refBit` applies to the outermost value only, as array elements are written with 0. `depth`
// grows by one per array level and bounds the recursion.
void TVariantWriter::WriteValue(const Variant& v, quint32 refBit, int depth) {
    if (depth > kMaxVariantDepth)
        throw EVariantError(QStringLiteral("Слишком глубокая вложенность массивов"));
    if (v.IsArray()) return WriteArray(v, refBit, depth);
    const TVarType t = v.VarType();
    switch (t) {
    case varEmpty:
    case varNull:
        PutInt32(qint32(t | refBit));
        return;
    case varOleStr:
    case varString: {
        const QString s = v.ToString();
        PutInt32(qint32(kWireString | refBit));
        // The length counts UTF-16 units, not bytes: "ab" is sent as 2 and then four bytes.
        PutInt32(qint32(s.size()));
        for (QChar c : s) {
            char b[2];
            qToLittleEndian(c.unicode(), b);
            m_data.append(b, 2);
        }
        return;
    }
    case varDispatch: {
        const auto object = v.ToInterface<IDispatch>();
        // Objects go by value only and need a marshaller to give them an id. The test comes before
        // the type word so that a refused object leaves no partial value behind.
        if (refBit || !m_marshal || !object) throw EVariantBadVarTypeError(t | refBit);
        PutInt32(qint32(t));
        PutInt32(m_marshal->ExportObject(object));
        return;
    }
    default:
        break;
    }
    const int size = WireSize(t);
    if (size == 0) throw EVariantBadVarTypeError(t | refBit);
    PutInt32(qint32(t | refBit));
    char b[8];
    switch (t) {
    case varError:
        qToLittleEndian(v.ErrorCode(), b);
        break;
    case varBoolean:
        // True is sent as -1, all 16 bits set; the reader takes any non-zero value as true.
        qToLittleEndian(qint16(v.ToBool() ? -1 : 0), b);
        break;
    case varSingle: {
        const float f = float(v.ToDouble());
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        qToLittleEndian(bits, b);
        break;
    }
    case varDouble:
    case varDate: {
        const double d = v.ToDouble();
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        qToLittleEndian(bits, b);
        break;
    }
    case varCurrency:
        qToLittleEndian(v.ToCurrencyScaled(), b);
        break;
    default:
        // The value is widened to 64 bits and only the first `size` bytes are sent. A varSmallint
        // of -2 fills the buffer with FE FF FF and so on, and FE FF goes out.
        qToLittleEndian(quint64(v.ToInt64()), b);
        break; // the low bytes of an ordinal
    }
    PutRaw(b, size);
}

// The layout is type word, number of dimensions, all low bounds, all high bounds, and then either
// a byte count with one raw block or the elements one by one, each with its type word.
void TVariantWriter::WriteArray(const Variant& v, quint32 refBit, int depth) {
    TVarType et = v.ElementType();
    if (et == varString) et = kWireString;
    if (et == varUnknown) throw EVariantBadVarTypeError(et | kArrayBit | refBit);
    PutInt32(qint32(et | kArrayBit | refBit));
    const auto bounds = BoundsOf(v);
    PutInt32(qint32(bounds.size()));
    for (const auto& b : bounds)
        PutInt32(b.LowBound);
    for (const auto& b : bounds)
        PutInt32(b.HighBound());
    if (IsRawElement(et)) {
        // The reader takes this block as little-endian elements with the first dimension changing
        // fastest, and rejects it unless its size is the element count times the element width.
        const QByteArray raw = v.RawArrayData();
        PutInt32(qint32(raw.size()));
        m_data.append(raw);
        return;
    }
    ForEachIndex(bounds, true, [&](const std::vector<int>& idx) {
        const Variant e = v.GetElement(idx);
        if (et == varVariant)
            WriteValue(e, 0, depth + 1);
        else
            WriteValue(et == varError ? e : e.AsType(et), 0, depth + 1);
    });
}

// --- reading ---

TVariantReader::TVariantReader(const QByteArray& data, IObjectMarshal* marshal,
                               std::shared_ptr<TRpcMemoryBudget> budget)
    : m_data(data), m_marshal(marshal), m_budget(std::move(budget)) {
    // The bound is the smaller of an allowance that grows with the block's size and a ceiling. The
    // ceiling is the budget's limit, but not below the free part that Charge never reserves, or a
    // fixed maximum when there is no budget.
    m_bound = std::min(kDecodedFloor + kDecodedPerByte * qint64(data.size()),
                       m_budget ? std::max(m_budget->Limit(), kDecodedFree) : kDecodedMost);
}

// The reservation lasts as long as the reader, and m_reserved counts only what Reserve granted, so
// the release matches it.
TVariantReader::~TVariantReader() {
    if (m_budget && m_reserved > 0) m_budget->Release(m_reserved);
}

// Call this before allocating, so that an oversized value is refused while it is still only a
// length in the block.
void TVariantReader::Charge(qint64 bytes) {
    if (bytes <= 0) return;
    // Compared by subtraction because m_decoded stays within m_bound, while adding `bytes` first
    // could overflow.
    if (bytes > m_bound - m_decoded)
        throw EDecodedSizeError(
            QStringLiteral("Блок данных отклонён: его значения заняли бы в памяти больше %1 МБ "
                           "(допустимо %2 МБ для блока размером %3 МБ)")
                .arg(Megabytes(m_decoded + bytes), Megabytes(m_bound), Megabytes(m_data.size())));
    m_decoded += bytes;
    // What lies beyond the free part and is not yet reserved. If that is 100000 bytes, a step of
    // 262144 is reserved, and the next 162144 bytes need no call to the budget.
    const qint64 owed = m_decoded - kDecodedFree - m_reserved;
    if (!m_budget || owed <= 0) return;
    const qint64 step = std::max(owed, kReserveStep);
    if (!m_budget->Reserve(step)) {
        // When the budget cannot spare a whole step, the exact amount may still fit.
        if (!m_budget->Reserve(owed))
            throw EBlockBudgetError(
                QStringLiteral("Сервер перегружен: не хватает памяти, чтобы разобрать блок данных (%1 МБ)")
                    .arg(Megabytes(m_decoded)));
        m_reserved += owed;
        return;
    }
    m_reserved += step;
}

// Returns a pointer into m_data, not a copy, and leaves the cursor where it was on failure.
// Comparing with the remainder avoids overflow in a position sum.
const char* TVariantReader::Take(qsizetype size) {
    if (size < 0 || size > Remaining()) Corrupt(QStringLiteral("данные кончились раньше времени"));
    const char* p = m_data.constData() + m_pos;
    m_pos += size;
    return p;
}

quint32 TVariantReader::GetUInt32() {
    return qFromLittleEndian<quint32>(Take(4));
}

Variant TVariantReader::ReadVariant() {
    bool byRef = false;
    TVarType refType = varVariant;
    return ReadVariant(byRef, refType);
}

Variant TVariantReader::ReadVariant(bool& byRef, TVarType& refType) {
    // ReadValue sets these only when it meets a reference, so they need defaults here.
    byRef = false;
    refType = varVariant;
    return ReadValue(byRef, refType, 0);
}

qint32 TVariantReader::ReadInteger() {
    const Variant v = ReadVariant();
    if (!v.IsOrdinal()) Corrupt(QStringLiteral("ожидалось целое число"));
    const qint64 n = v.ToInt64();
    // Any ordinal type is accepted, so a 64-bit value may arrive; 3000000000, for example, is
    // refused rather than cut down.
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        Corrupt(QStringLiteral("число вне допустимых пределов"));
    return qint32(n);
}

bool TVariantReader::ReadBoolean() {
    const Variant v = ReadVariant();
    if (!v.IsOrdinal()) Corrupt(QStringLiteral("ожидалось логическое значение"));
    return v.ToInt64() != 0;
}

QString TVariantReader::ReadString() {
    const Variant v = ReadVariant();
    if (!v.IsString()) Corrupt(QStringLiteral("ожидалась строка"));
    return v.ToString();
}

Variant TVariantReader::ReadValue(bool& byRef, TVarType& refType, int depth) {
    if (depth > kMaxVariantDepth) Corrupt(QStringLiteral("слишком глубокая вложенность"));
    const quint32 word = GetUInt32();
    if (word == kRefBit) {
        bool innerRef = false;
        TVarType innerType = varVariant;
        // The depth grows here too: a reference to a reference is detected only after the inner
        // call returns, so the depth limit is what stops a long run of reference words.
        Variant v = ReadValue(innerRef, innerType, depth + 1);
        if (innerRef) Corrupt(QStringLiteral("ссылка на ссылку"));
        byRef = true;
        refType = varVariant;
        return v;
    }
    // Unknown bits are refused here, since the masks below would silently drop them.
    if (word & ~quint32(kRefBit | kArrayBit | varTypeMask)) throw EVariantBadVarTypeError(word);
    const bool ref = word & kRefBit;
    const quint32 type = word & varTypeMask;
    Variant v;
    if (word & kArrayBit) {
        v = ReadArray(type, depth);
    } else {
        // Mirrors the writer, which never marks these types as references in their own type word.
        if (ref && (type == varDispatch || type == varEmpty || type == varNull))
            throw EVariantBadVarTypeError(word);
        v = ReadScalar(type);
    }
    if (ref) {
        byRef = true;
        // The array bit is kept, so a referenced array reports both its element type and that it
        // is an array.
        refType = TVarType(word & ~kRefBit);
    }
    return v;
}

Variant TVariantReader::ReadScalar(quint32 type) {
    switch (type) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varOleStr: {
        const qint32 length = GetInt32();
        // Doubled in 64 bits: a length of 1073741824 makes 2147483648 bytes, which a qint32 cannot
        // hold.
        if (length < 0 || qint64(length) * 2 > Remaining()) Corrupt(QStringLiteral("неверная длина строки"));
        // Five characters cost 40 + 10 = 50 bytes; an empty string is not charged.
        if (length > 0) Charge(kStringCost + qint64(length) * 2);
        const char* p = Take(qsizetype(length) * 2);
        QString s(length, Qt::Uninitialized);
        for (qint32 i = 0; i < length; ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        return Variant(std::move(s));
    }
    case varDispatch: {
        const qint32 id = GetInt32();
        if (!m_marshal) throw EVariantBadVarTypeError(type);
        // Charged before the import, so a refusal comes before the marshaller is asked for an
        // object.
        Charge(kObjectCost);
        auto object = m_marshal->ImportObject(id);
        if (!object) Corrupt(QStringLiteral("неизвестный объект %1").arg(id));
        return Variant::FromInterface(std::move(object), varDispatch);
    }
    case varError:
        return Variant::FromError(GetUInt32());
    default:
        break;
    }
    const int size = WireSize(type);
    if (size == 0) throw EVariantBadVarTypeError(type);
    return RawElement(type, Take(size));
}

Variant TVariantReader::ReadArray(quint32 et, int depth) {
    const bool raw = IsRawElement(et);
    if (!raw && et != varOleStr && et != varDispatch && et != varError && et != varVariant)
        throw EVariantBadVarTypeError(et | kArrayBit);
    const qint32 dims = GetInt32();
    // Each dimension needs two 4-byte bounds, so 1000 dimensions require 8000 remaining bytes.
    // This is checked before the vector is sized from the number.
    if (dims < 1 || qint64(dims) * 8 > Remaining())
        Corrupt(QStringLiteral("неверное число измерений массива"));
    std::vector<TVarArrayBound> bounds(static_cast<std::size_t>(dims));
    for (auto& b : bounds)
        b.LowBound = GetInt32();
    qint64 total = 1;
    for (auto& b : bounds) {
        // Worked out in 64 bits, as the full qint32 range would give 4294967296 elements. Bounds
        // 0..-1 give 0, which is a valid empty dimension.
        const qint64 count = qint64(GetInt32()) - b.LowBound + 1;
        if (count < 0 || count > std::numeric_limits<int>::max())
            Corrupt(QStringLiteral("неверные границы массива"));
        b.ElementCount = int(count);
        total *= count;
        // Checked after every multiplication: both factors then fit in 31 bits, so the product
        // cannot overflow a qint64.
        if (total > std::numeric_limits<int>::max()) Corrupt(QStringLiteral("неверные границы массива"));
    }
    if (raw) {
        const qint32 bytes = GetInt32();
        // Three varDouble elements must announce exactly 24 bytes. A negative count never matches,
        // so it fails here as well.
        if (qint64(bytes) != total * WireSize(et) || bytes > Remaining())
            Corrupt(QStringLiteral("неверный размер данных массива"));
        // A one-dimensional byte array stays one block and is charged by its bytes; other raw
        // arrays are charged a whole Variant per element.
        const bool bytesAsTheyCame = et == varByte && dims == 1;
        Charge(kArrayCost + qint64(dims) * qint64(sizeof(TVarArrayBound)) +
               (bytesAsTheyCame ? bytes : total * qint64(sizeof(Variant))));
        const char* p = Take(bytes);
        if (bytesAsTheyCame) return Variant::FromBytes(QByteArray(p, bytes), bounds[0].LowBound);
        Variant a = Variant::CreateArray(bounds, TVarType(et));
        const int size = WireSize(et);
        // The visiting order must match the raw block, because `p` simply moves on by one element
        // per visit.
        ForEachIndex(bounds, false, [&](const std::vector<int>& idx) {
            a.SetElement(idx, RawElement(et, p));
            p += size;
        });
        return a;
    }
    // Every element needs at least its type word.
    if (total * 4 > Remaining()) Corrupt(QStringLiteral("неверные границы массива"));
    // Covers only the array and its element slots. Strings, objects and nested arrays add their
    // own charges as ReadValue reaches them.
    Charge(kArrayCost + qint64(dims) * qint64(sizeof(TVarArrayBound)) + total * qint64(sizeof(Variant)));
    Variant a = Variant::CreateArray(bounds, TVarType(et));
    ForEachIndex(bounds, true, [&](const std::vector<int>& idx) {
        bool byRef = false;
        TVarType refType = varVariant;
        Variant e = ReadValue(byRef, refType, depth + 1);
        // An element of a variant array may come by reference; it holds the value referred to.
        // Elements of a typed array are values of that type.
        if (byRef && et != varVariant) Corrupt(QStringLiteral("ссылка внутри массива"));
        if (et != varVariant && e.VarType() != et) Corrupt(QStringLiteral("элемент массива другого типа"));
        a.SetElement(idx, e);
    });
    return a;
}
