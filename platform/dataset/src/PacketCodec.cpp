#include "PacketCodec.h"

#include "dataset/DBErrors.h"

#include <variant/Utf8Text.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packet {

void Corrupt(const QString& what) {
    throw EDataPacketError(QStringLiteral("Пакет данных повреждён: %1").arg(what));
}

void Writer::Grow(qsizetype n) {
    // Half again as much: a packet outgrowing its estimate stays well below twice its size.
    Reserve(std::max({n, m_capacity / 2, qsizetype(256)}));
}

void Writer::Reserve(qsizetype bytes) {
    if (m_capacity - m_size >= bytes) return;
    // Exactly the room asked for (resize alone would round it up to a power of two).
    m_buf.reserve(m_size + bytes);
    m_buf.resize(m_buf.capacity());
    m_data = m_buf.data();
    m_capacity = m_buf.size();
}

QByteArray Writer::Take() {
    m_buf.resize(m_size);
    m_data = nullptr;
    m_size = m_capacity = 0;
    return std::move(m_buf);
}

QByteArray Writer::Take(qsizetype first) {
    QByteArray bytes = Take();
    bytes.remove(0, first);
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

// A 16-bit pattern repeated over a word of eight or four bytes.
template <class Word> constexpr Word Repeated(std::uint16_t pattern) {
    return Word(~Word(0) / 0xFFFFu * pattern);
}

// A word of UTF-16 units at a time where they are all ASCII or all two-byte letters (Latin and
// Cyrillic), the runs short texts mostly consist of; false where the word is neither, whose
// units are then written one at a time. The units are read in the machine's order, so this is
// for little-endian machines only.
template <class Word> bool WordOfLetters(const char16_t* units, std::uint8_t*& out) {
    Word word;
    std::memcpy(&word, units, sizeof word);
    if ((word & Repeated<Word>(0xFF80)) == 0) {
        // The low byte of each unit, side by side.
        Word packed = word;
        if constexpr (sizeof(Word) == 8) packed = (packed | packed >> 8) & 0x0000FFFF0000FFFFu;
        packed = packed | packed >> (sizeof(Word) == 8 ? 16 : 8);
        std::memcpy(out, &packed, sizeof word / 2);
        out += sizeof word / 2;
        return true;
    }
    // Every unit from 0x80 to 0x7FF: nothing above bit 10, something in bits 7 to 10.
    if ((word & Repeated<Word>(0xF800)) != 0) return false;
    const Word top = Repeated<Word>(0x8000);
    if ((((word & Repeated<Word>(0x0780)) + Repeated<Word>(0x7F80)) & top) != top) return false;
    // A lead byte 110xxxxx, then a continuation byte 10xxxxxx.
    const Word pairs =
        (word >> 6 & Repeated<Word>(0x001F)) | (word & Repeated<Word>(0x003F)) << 8 | Repeated<Word>(0x80C0);
    std::memcpy(out, &pairs, sizeof pairs);
    out += sizeof pairs;
    return true;
}

#if defined(__SSE2__)

constexpr qsizetype WindowUnits = 8;
// The mask of a window's units, two bits each.
constexpr unsigned AllUnits = 0xFFFF;

// Two mask bits for each unit of `window` that is ASCII.
unsigned AsciiUnits(__m128i window) {
    const __m128i high = _mm_and_si128(window, _mm_set1_epi16(std::int16_t(0xFF80)));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
}

// Two mask bits for each unit of `window` below 0x800 (ASCII or a two-byte letter).
unsigned UnitsBelowThreeBytes(__m128i window) {
    const __m128i high = _mm_and_si128(window, _mm_set1_epi16(std::int16_t(0xF800)));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
}

// The two-byte letters of `window` as pairs of a lead byte 110xxxxx and a continuation byte
// 10xxxxxx.
__m128i LetterPairs(__m128i window) {
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(window, 6),
                                     _mm_slli_epi16(_mm_and_si128(window, _mm_set1_epi16(0x003F)), 8)),
                        _mm_set1_epi16(std::int16_t(0x80C0)));
}

// Eight units at `units`, else the first four of them, as UTF-8 at `out` (room for at least
// nine bytes) where they are all ASCII or all two-byte letters: the units taken, 0 where the
// first four are neither. Like the words' steps, a window moves on by a fixed number of units.
int WindowOfLetters(const char16_t* units, std::uint8_t*& out) {
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    constexpr unsigned FirstHalf = 0xFF;
    const unsigned ascii = AsciiUnits(window);
    if ((ascii & FirstHalf) == FirstHalf) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(window, window));
        if (ascii != AllUnits) {
            out += WindowUnits / 2;
            return WindowUnits / 2;
        }
        out += WindowUnits;
        return WindowUnits;
    }
    const unsigned letters = UnitsBelowThreeBytes(window) & ~ascii;
    if ((letters & FirstHalf) != FirstHalf) return 0;
    const __m128i pairs = LetterPairs(window);
    if (letters != AllUnits) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pairs);
        out += WindowUnits;
        return WindowUnits / 2;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pairs);
    out += 2 * WindowUnits;
    return WindowUnits;
}

// The last eight units of a text of at least eight, `left` of them still to write, when they
// are two-byte letters followed by ASCII (either may be none), the common end of a text, written
// whole in one step from where the first of them was written before (the bytes written again
// come out the same), never past the text's last byte. False where the units are of another
// kind.
bool EncodeLastWindow(const char16_t* units, int left, std::uint8_t*& out) {
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const unsigned ascii = AsciiUnits(window);
    const int letters = std::countr_one(UnitsBelowThreeBytes(window) & ~ascii) / 2;
    if (ascii >> 2 * letters != AllUnits >> 2 * letters) return false;
    // What was written already starts at a unit of its own: its letters took two bytes each.
    const int written = WindowUnits - left;
    std::uint8_t* const start = out - written - std::min(written, letters);
    out = start + WindowUnits + letters;
    const __m128i packed = _mm_packus_epi16(window, window);
    if (letters == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(start), packed);
        return true;
    }
    const __m128i pairs = LetterPairs(window);
    if (letters == WindowUnits) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start), pairs);
        return true;
    }
    // The first eight bytes, then the last eight: the letters' bytes from the `letters`th on
    // moved down to their place, and after them the ASCII, which packing left in its place.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(start), pairs);
    const int bits = 8 * letters;
    const __m128i down = _mm_or_si128(_mm_srl_epi64(pairs, _mm_cvtsi32_si128(bits)),
                                      _mm_sll_epi64(_mm_srli_si128(pairs, 8), _mm_cvtsi32_si128(64 - bits)));
    const __m128i keep = _mm_cvtsi64_si128(std::int64_t((std::uint64_t(1) << bits) - 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(start + letters),
                     _mm_or_si128(_mm_and_si128(keep, down), _mm_andnot_si128(keep, packed)));
    return true;
}

#endif

// One unit as UTF-8 at `out`: false at a surrogate.
bool EncodeUnit(char16_t u, std::uint8_t*& out) {
    if (u < 0x80) {
        *out++ = std::uint8_t(u);
    } else if (u < 0x800) {
        *out++ = std::uint8_t(0xC0 | (u >> 6));
        *out++ = std::uint8_t(0x80 | (u & 0x3F));
    } else {
        if (QChar::isSurrogate(u)) return false;
        *out++ = std::uint8_t(0xE0 | (u >> 12));
        *out++ = std::uint8_t(0x80 | ((u >> 6) & 0x3F));
        *out++ = std::uint8_t(0x80 | (u & 0x3F));
    }
    return true;
}

// Two units, else one. False at a surrogate.
bool ShortStepOfUnits(const char16_t* units, qsizetype& i, qsizetype n, std::uint8_t*& out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (i + 2 <= n && WordOfLetters<std::uint32_t>(units + i, out)) {
            i += 2;
            return true;
        }
    }
    return EncodeUnit(units[i++], out);
}

// Four units, else two, else one: the end of a text of letters and digits mostly mixes them.
// Each step moves on by a fixed number of units that the processor foresees, rather than by one
// worked out from the units, so that it reads on while the units before are still being
// encoded. False at a surrogate.
bool StepOfUnits(const char16_t* units, qsizetype& i, qsizetype n, std::uint8_t*& out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (i + 4 <= n && WordOfLetters<std::uint64_t>(units + i, out)) {
            i += 4;
            return true;
        }
    }
    return ShortStepOfUnits(units, i, n, out);
}

// UTF-16 as UTF-8 at `out`: the end of what was written, nullptr at a surrogate (what was
// written up to it is to be dropped).
std::uint8_t* EncodeUtf8(const char16_t* units, qsizetype n, std::uint8_t* out) {
    qsizetype i = 0;
#if defined(__SSE2__)
    while (n - i > WindowUnits) {
        if (const int taken = WindowOfLetters(units + i, out)) {
            i += taken;
            continue;
        }
        if (!ShortStepOfUnits(units, i, n, out)) return nullptr;
    }
    if (n >= WindowUnits && i < n && EncodeLastWindow(units + n - WindowUnits, int(n - i), out)) return out;
#endif
    while (i < n) {
        if (!StepOfUnits(units, i, n, out)) return nullptr;
    }
    return out;
}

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
    const std::uint8_t* end = EncodeUtf8(reinterpret_cast<const char16_t*>(s.constData()), s.size(), text);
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
    EncodeUtf8(units, n, reinterpret_cast<std::uint8_t*>(Room(bytes)));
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
