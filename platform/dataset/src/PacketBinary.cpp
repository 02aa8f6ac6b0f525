// The binary form of a data packet:
//   "VDPK", u16 version, u8 kind, u8 flags (bit 0: applied), metadata, table, [errors], u32 CRC-32
// of everything before it. Numbers are little-endian; counts and lengths are LEB128, signed
// integers zig-zag LEB128. A row is: u8 state, u8 parts (1 original, 2 changed mask), id, the
// values (a null bitmap, then each non-null value by its field type), the original values, the
// mask, then one nested table per dataset field.

#include "PacketChecksum.h"
#include "PacketCodec.h"
#include "dataset/DBErrors.h"
#include "dataset/RowStore.h"

#include <variant/TextBlocks.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

using namespace packet;

namespace {

constexpr char Magic[4] = {'V', 'D', 'P', 'K'};

void WriteMetadata(Writer& w, const TPacketMetadata& m, int depth) {
    if (depth > MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность наборов данных"));
    w.VarUInt(m.Fields.size());
    for (const TPacketField& f : m.Fields) {
        w.Str(f.Name);
        w.U8(std::uint8_t(f.DataType));
        w.VarUInt(std::uint32_t(f.Size));
        w.VarUInt(std::uint32_t(f.Precision));
        w.U8(f.Attributes);
        w.U8(f.ProviderFlags);
        if (f.DataType == TFieldType::ftDataSet)
            WriteMetadata(w, f.Nested ? *f.Nested : TPacketMetadata(), depth + 1);
    }
    w.VarUInt(m.Indexes.size());
    for (const TPacketIndex& i : m.Indexes) {
        w.Str(i.Name);
        w.Str(i.Fields);
        w.Str(i.DescFields);
        w.Str(i.CaseInsFields);
        w.U8(i.Options);
    }
    w.VarUInt(m.Properties.size());
    for (const auto& [name, value] : m.Properties) {
        w.Str(name);
        WriteVariant(w, value);
    }
}

std::shared_ptr<TPacketMetadata> ReadMetadata(Reader& r, int depth) {
    if (depth > MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность наборов данных"));
    auto m = std::make_shared<TPacketMetadata>();
    const int fields = r.Count(6);
    m->Fields.reserve(std::size_t(fields));
    for (int i = 0; i < fields; ++i) {
        TPacketField f;
        f.Name = r.Str();
        if (!FieldTypeFromOrdinal(r.U8(), f.DataType)) Corrupt(QStringLiteral("неизвестный тип поля"));
        const std::uint64_t size = r.VarUInt();
        const std::uint64_t precision = r.VarUInt();
        if (size > 0x7FFFFFFF || precision > 0x7FFFFFFF) Corrupt(QStringLiteral("неправильный размер поля"));
        f.Size = int(size);
        f.Precision = int(precision);
        f.Attributes = r.U8();
        f.ProviderFlags = r.U8();
        if (f.DataType == TFieldType::ftDataSet) f.Nested = ReadMetadata(r, depth + 1);
        m->Fields.push_back(std::move(f));
    }
    const int indexes = r.Count(5);
    for (int i = 0; i < indexes; ++i) {
        TPacketIndex x;
        x.Name = r.Str();
        x.Fields = r.Str();
        x.DescFields = r.Str();
        x.CaseInsFields = r.Str();
        x.Options = r.U8();
        m->Indexes.push_back(std::move(x));
    }
    const int props = r.Count(3);
    for (int i = 0; i < props; ++i) {
        QString name = r.Str();
        m->Properties.emplace_back(std::move(name), ReadVariant(r));
    }
    return m;
}

void WriteValues(Writer& w, const Columns& c, std::span<const Variant> values) {
    const std::size_t n = c.types.size();
    const auto absent = [&](std::size_t i) {
        return i >= values.size() || values[i].IsEmptyOrNull() || !c.persisted[i];
    };
    // The null bitmap goes straight into the packet, a byte at a time.
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint8_t b = 0;
        for (std::size_t k = 0; k < 8 && i + k < n; ++k)
            if (absent(i + k)) b |= std::uint8_t(1u << k);
        w.U8(b);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!absent(i)) WriteValue(w, c.forms[i], values[i]);
}

// The items of a row's values read in place, without a check each: the caller checked once
// that the most bytes they may take are there (see RowValueReader).
class InPlace {
public:
    explicit InPlace(const char* p) : m_p(p) {}
    const char* Position() const noexcept { return m_p; }
    std::uint8_t U8() { return std::uint8_t(*m_p++); }
    [[gnu::always_inline]] std::uint64_t VarUInt() { return Reader::VarUIntAt(m_p); }
    [[gnu::always_inline]] std::int64_t VarInt() { return Reader::FromZigZag(VarUInt()); }
    double F64() { return Reader::F64At(std::exchange(m_p, m_p + 8)); }
    std::string_view Utf8() {
        const std::uint64_t size = Reader::VarUIntAt(m_p);
        return {std::exchange(m_p, m_p + size), std::size_t(size)};
    }
    // Whether the text that comes next ends at `limit` or before it.
    bool TextEndsBy(const char* limit) const {
        const char* p = m_p;
        const std::uint64_t size = Reader::VarUIntAt(p);
        return size <= std::uint64_t(limit - p);
    }

private:
    const char* m_p;
};

// What comes before a row's values: its state, the parts that follow the values (1 the original
// values, 2 a mask of the changed fields) and its identity.
struct RowHead {
    std::uint8_t state;
    std::uint8_t parts;
    std::uint32_t id;
};
// The most bytes a row's head takes: state, parts and the identity as a var-int.
constexpr qsizetype MaxRowHeadBytes = 2 + MaxVarUIntBytes;

// Its items read from `in` (a Reader or an InPlace).
template <class In> RowHead RowHeadFrom(In& in) {
    RowHead head;
    head.state = in.U8();
    head.parts = in.U8();
    if (head.parts & ~3u) Corrupt(QStringLiteral("неизвестные части строки"));
    const std::uint64_t id = in.VarUInt();
    if (id > 0xFFFFFFFFu) Corrupt(QStringLiteral("неправильный номер строки"));
    head.id = std::uint32_t(id);
    return head;
}

// A row's head, read in place where the packet has room for the longest one.
RowHead ReadRowHead(Reader& r) {
    if (r.Remaining() < MaxRowHeadBytes) return RowHeadFrom(r);
    InPlace in(r.Position());
    const RowHead head = RowHeadFrom(in);
    r.MoveTo(in.Position());
    return head;
}

// A value of any form but Variant and Bytes, its items read from `in` (a Reader or an InPlace).
template <class In> Variant ReadPlainValue(In& in, ValueForm form, TTextBlocks& texts) {
    switch (form) {
    case ValueForm::Int32: {
        const qint64 v = in.VarInt();
        if (v < INT32_MIN || v > INT32_MAX) Corrupt(QStringLiteral("целое вне диапазона поля"));
        return Variant(int(v));
    }
    case ValueForm::Int64:
        return Variant(static_cast<long long>(in.VarInt()));
    case ValueForm::Boolean:
        return Variant(in.U8() != 0);
    case ValueForm::Double:
        return Variant(in.F64());
    case ValueForm::Scaled:
        return Variant::FromCurrencyScaled(in.VarInt());
    case ValueForm::Date:
        return Variant::FromDate(in.F64());
    case ValueForm::Variant:
    case ValueForm::Bytes:
    case ValueForm::Text:
        break;
    }
    const std::string_view text = in.Utf8();
    return Variant(texts.Text(text.data(), qsizetype(text.size())));
}

// Where a row's values are made as they are read. Each is made where nothing is to be released
// (rather than assigned over a value made apart, a call per text value of a large read); a read
// that throws makes nothing there: it fails before it makes its value.
//   VariantsAt  variants at `out`, which holds no values yet or Empty ones, texts made strings;
//   CellsOf     a new stored row, whose values are all Empty, texts left in the packet's bytes.
struct VariantsAt {
    Variant* out;
    void Null(std::size_t i) const { ::new (static_cast<void*>(out + i)) Variant(Variant::Null()); }
    template <class Read> void Make(std::size_t i, Read read) const {
        ::new (static_cast<void*>(out + i)) Variant(read());
    }
    void Text(std::size_t i, std::string_view text, TTextBlocks& texts) const {
        ::new (static_cast<void*>(out + i)) Variant(texts.Text(text.data(), qsizetype(text.size())));
    }
    // After a failed read, the values it did not make.
    void EmptyFrom(std::size_t i, std::size_t n) const {
        std::uninitialized_value_construct(out + i, out + n);
    }
};
struct CellsOf {
    const TRowLayout& layout;
    TStoredRow& row;
    void Null(std::size_t i) const { layout.StoreNull(row, i); }
    template <class Read> void Make(std::size_t i, Read read) const { layout.Store(row, i, read()); }
    // A text stays in the packet's bytes, which the store keeps, until its value is asked for.
    void Text(std::size_t i, std::string_view text, TTextBlocks& texts) const {
        if (layout.TextCell(i))
            layout.StoreUtf8(row, i, text.data(), qsizetype(text.size()));
        else
            layout.Store(row, i, Variant(texts.Text(text.data(), qsizetype(text.size()))));
    }
    void EmptyFrom(std::size_t, std::size_t) const {} // Empty already
};

// The values of rows: a null bitmap, then each value that is not null in its field's form. The
// numbers, dates and texts of a row are decoded in place after one check that the most bytes
// they may take (a text by its length) are there, each text then checked against what is left.
// A row near the end of the packet, and a row's values from a variant or a byte array on, are
// read item by item.
class RowValueReader {
public:
    explicit RowValueReader(const TPacketMetadata& m);
    const Columns& Fields() const noexcept { return m_columns; }
    // One value per field made at `out` (VariantsAt, CellsOf). Should the read fail, the values
    // it did not make are made Empty, so that `out` holds a value per field either way.
    template <class Out> void Into(Reader& r, TTextBlocks& texts, const Out& out) const;
    std::vector<Variant> Read(Reader& r, TTextBlocks& texts) const;
    // A row's values in a list cut from `blocks`.
    TPacketValues Read(Reader& r, TTextBlocks& texts, TValueBlocks& blocks) const;

private:
    // Null made at out[i] where the bitmap says so.
    template <class Out> static bool IsNull(const std::uint8_t* nulls, std::size_t i, const Out& out);
    // The values read in place, from out[i] on; `i` ends at the first value left to read.
    template <class Out>
    void ReadInPlace(Reader& r, const std::uint8_t* nulls, TTextBlocks& texts, const Out& out,
                     std::size_t& i) const;

    Columns m_columns;
    qsizetype m_nullBytes;
    std::vector<qsizetype> m_roomFrom;   // the most bytes the values from a field on take in place
    std::vector<std::uint8_t> m_inPlace; // the field keeps values, and they are read in place
};

// The most bytes a value of the form takes when it is read in place (a text: its length); 0 for
// one that is not.
qsizetype RoomInPlace(ValueForm form) {
    return form == ValueForm::Text ? MaxVarUIntBytes : MaxValueBytes(form);
}

RowValueReader::RowValueReader(const TPacketMetadata& m)
    : m_columns(m), m_nullBytes(qsizetype((m_columns.forms.size() + 7) / 8)),
      m_roomFrom(m_columns.forms.size() + 1), m_inPlace(m_columns.forms.size()) {
    for (std::size_t i = m_columns.forms.size(); i-- > 0;) {
        const qsizetype room = RoomInPlace(m_columns.forms[i]);
        m_roomFrom[i] = m_roomFrom[i + 1] + room;
        m_inPlace[i] = m_columns.persisted[i] && room > 0;
    }
}

template <class Out> bool RowValueReader::IsNull(const std::uint8_t* nulls, std::size_t i, const Out& out) {
    if (!(nulls[i / 8] & (1u << (i % 8)))) return false;
    out.Null(i);
    return true;
}

template <class Out>
void RowValueReader::ReadInPlace(Reader& r, const std::uint8_t* nulls, TTextBlocks& texts, const Out& out,
                                 std::size_t& i) const {
    if (r.Remaining() < m_roomFrom[0]) return;
    const char* const end = r.Position() + r.Remaining();
    InPlace in(r.Position());
    const std::size_t n = m_columns.forms.size();
    for (; i < n; ++i) {
        if (IsNull(nulls, i, out)) continue;
        if (!m_inPlace[i]) break; // a value refused or read item by item
        const ValueForm form = m_columns.forms[i];
        // What the text leaves must still hold the rest of the row at its longest.
        if (form == ValueForm::Text) {
            if (!in.TextEndsBy(end - m_roomFrom[i + 1])) break;
            out.Text(i, in.Utf8(), texts);
            continue;
        }
        out.Make(i, [&] { return ReadPlainValue(in, form, texts); });
    }
    r.MoveTo(in.Position());
}

template <class Out> void RowValueReader::Into(Reader& r, TTextBlocks& texts, const Out& out) const {
    const std::size_t n = m_columns.forms.size();
    std::size_t i = 0;
    try {
        const auto* nulls = reinterpret_cast<const std::uint8_t*>(r.Take(m_nullBytes));
        for (ReadInPlace(r, nulls, texts, out, i); i < n; ++i) {
            if (IsNull(nulls, i, out)) continue;
            if (!m_columns.persisted[i]) Corrupt(QStringLiteral("значение у поля без значений"));
            if (m_columns.forms[i] == ValueForm::Text)
                out.Text(i, r.Utf8(), texts);
            else
                out.Make(i, [&] { return ReadValue(r, m_columns.forms[i], texts); });
        }
    } catch (...) {
        out.EmptyFrom(i, n);
        throw;
    }
}

std::vector<Variant> RowValueReader::Read(Reader& r, TTextBlocks& texts) const {
    std::vector<Variant> values(m_columns.forms.size());
    Into(r, texts, VariantsAt{values.data()});
    return values;
}

TPacketValues RowValueReader::Read(Reader& r, TTextBlocks& texts, TValueBlocks& blocks) const {
    TPacketValues values = blocks.Take(m_columns.forms.size());
    Into(r, texts, VariantsAt{values.data()});
    return values;
}

void WriteMask(Writer& w, const std::vector<bool>& mask, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint8_t b = 0;
        for (std::size_t k = 0; k < 8 && i + k < n; ++k)
            if (i + k < mask.size() && mask[i + k]) b |= std::uint8_t(1u << k);
        w.U8(b);
    }
}

std::vector<bool> ReadMask(Reader& r, std::size_t n) {
    std::vector<bool> mask(n);
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint8_t b = r.U8();
        for (std::size_t k = 0; k < 8 && i + k < n; ++k)
            mask[i + k] = (b >> k) & 1;
    }
    return mask;
}

void WriteTable(Writer& w, const TPacketMetadata& m, const TPacketTable& t, int depth);

void WriteRow(Writer& w, const Columns& c, const TPacketRow& row, int depth) {
    w.U8(row.State);
    w.U8(std::uint8_t((row.Original.empty() ? 0 : 1) | (row.Changed.empty() ? 0 : 2)));
    w.VarUInt(row.RowId);
    WriteValues(w, c, row.Values);
    if (!row.Original.empty()) WriteValues(w, c, row.Original);
    if (!row.Changed.empty()) WriteMask(w, row.Changed, c.types.size());
    std::size_t slot = 0;
    for (const TPacketField* f : c.nested) {
        const TPacketMetadata empty;
        const TPacketMetadata& nm = f->Nested ? *f->Nested : empty;
        if (slot < row.Nested.size() && row.Nested[slot])
            WriteTable(w, nm, *row.Nested[slot], depth + 1);
        else
            WriteTable(w, nm, TPacketTable(), depth + 1);
        ++slot;
    }
}

void WriteTable(Writer& w, const TPacketMetadata& m, const TPacketTable& t, int depth) {
    if (depth > MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность наборов данных"));
    w.VarUInt(t.Rows.size());
    if (t.Rows.empty() && t.Log.empty()) {
        w.VarUInt(0);
        return;
    }
    const Columns columns(m);
    for (const TPacketRow& row : t.Rows)
        WriteRow(w, columns, row, depth);
    w.VarUInt(t.Log.size());
    for (const TPacketLogEntry& e : t.Log) {
        w.VarUInt(e.Row);
        w.U8(std::uint8_t(e.Kind));
        w.U8(e.PreviousState);
        w.U8(std::uint8_t((e.PreviousValues.empty() ? 0 : 1) | (e.PreviousOriginal.empty() ? 0 : 2)));
        if (!e.PreviousValues.empty()) WriteValues(w, columns, e.PreviousValues);
        if (!e.PreviousOriginal.empty()) WriteValues(w, columns, e.PreviousOriginal);
    }
}

TPacketTable ReadTable(Reader& r, const TPacketMetadata& m, TTextBlocks& texts, TValueBlocks& blocks,
                       int depth) {
    if (depth > MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность наборов данных"));
    TPacketTable t;
    const RowValueReader values(m);
    const std::size_t n = m.Fields.size();
    const int rows = r.Count(3);
    t.Rows.reserve(std::size_t(rows));
    blocks.Expect(std::size_t(rows) * n);
    for (int i = 0; i < rows; ++i) {
        TPacketRow& row = t.Rows.emplace_back();
        const RowHead head = ReadRowHead(r);
        if (head.state & ~KnownRowStates) Corrupt(QStringLiteral("неизвестное состояние строки"));
        row.State = head.state;
        row.RowId = head.id;
        row.Values = values.Read(r, texts, blocks);
        if (head.parts & 1) row.Original = values.Read(r, texts, blocks);
        if (head.parts & 2) row.Changed = ReadMask(r, n);
        for (const TPacketField* f : values.Fields().nested) {
            const TPacketMetadata empty;
            row.Nested.push_back(std::make_shared<TPacketTable>(
                ReadTable(r, f->Nested ? *f->Nested : empty, texts, blocks, depth + 1)));
        }
    }
    const int log = r.Count(4);
    t.Log.reserve(std::size_t(log));
    for (int i = 0; i < log; ++i) {
        TPacketLogEntry e;
        const std::uint64_t row = r.VarUInt();
        if (row >= t.Rows.size()) Corrupt(QStringLiteral("шаг журнала ссылается на несуществующую строку"));
        e.Row = std::uint32_t(row);
        const std::uint8_t kind = r.U8();
        if (kind > 2) Corrupt(QStringLiteral("неизвестный вид изменения"));
        e.Kind = static_cast<TUpdateKind>(kind);
        e.PreviousState = r.U8();
        if (e.PreviousState & ~KnownRowStates) Corrupt(QStringLiteral("неизвестное состояние строки"));
        const std::uint8_t parts = r.U8();
        if (parts & ~3u) Corrupt(QStringLiteral("неизвестные части шага журнала"));
        if (parts & 1) e.PreviousValues = values.Read(r, texts);
        if (parts & 2) e.PreviousOriginal = values.Read(r, texts);
        t.Log.push_back(std::move(e));
    }
    return t;
}

// Room for rows of short values up front: growing a large packet copies it again and again.
void ReserveRows(Writer& w, std::size_t rows, const TPacketMetadata& m) {
    w.Reserve(64 + qsizetype(rows) * qsizetype(4 + 12 * m.Fields.size()));
}

void WriteHead(Writer& w, TPacketKind kind, bool applied, const TPacketMetadata& m) {
    for (char c : Magic)
        w.U8(std::uint8_t(c));
    w.U16(DataPacketVersion);
    w.U8(std::uint8_t(kind));
    w.U8(applied ? 1 : 0);
    WriteMetadata(w, m, 0);
}

void WriteCrc(Writer& w) {
    w.U32(Checksum(w.Data(), w.Size()));
}

// No field of the row has its value as a text of bytes.
constexpr std::string_view NoText(std::size_t) {
    return {};
}

} // namespace

namespace packet {

Variant ReadValue(Reader& r, ValueForm form, TTextBlocks& texts) {
    switch (form) {
    case ValueForm::Variant:
        return ReadVariant(r);
    case ValueForm::Bytes:
        return Variant::FromBytes(r.Bytes());
    default:
        return ReadPlainValue(r, form, texts);
    }
}

RowPacketWriter::RowPacketWriter(std::shared_ptr<const TPacketMetadata> meta, std::size_t expectedRows)
    : m_meta(std::move(meta)), m_columns(*m_meta) {
    TDataPacket head;
    head.Metadata = m_meta;
    head.Validate();
    Writer nested;
    const TPacketMetadata noFields;
    for (const TPacketField* f : m_columns.nested)
        WriteTable(nested, f->Nested ? *f->Nested : noFields, {}, 1);
    m_nestedTables = nested.Take();
    m_rowRoom = MaxRowHeadBytes + qsizetype(m_columns.forms.size() + 7) / 8 + m_nestedTables.size();
    for (std::size_t i = 0; i < m_columns.forms.size(); ++i)
        if (m_columns.persisted[i]) m_rowRoom += MaxValueBytes(m_columns.forms[i]);
    ReserveRows(m_w, expectedRows, *m_meta);
    WriteHead(m_w, TPacketKind::pkData, true, *m_meta);
    // The row count comes before the rows: room for the longest, filled in by Finish.
    m_countAt = m_w.Size();
    m_w.Commit(m_w.Free(MaxVarUIntBytes) + MaxVarUIntBytes);
}

void RowPacketWriter::Row(std::uint32_t id, const std::vector<Variant>& values) {
    WriteRow(
        id, values.size(), [&](std::size_t i) -> const Variant& { return values[i]; }, NoText);
}

void RowPacketWriter::Row(std::uint32_t id, std::span<const Variant* const> values) {
    WriteRow(
        id, values.size(), [&](std::size_t i) -> const Variant& { return *values[i]; }, NoText);
}

void RowPacketWriter::Row(std::uint32_t id, std::span<const Variant* const> values,
                          std::span<const std::string_view* const> texts) {
    if (texts.size() != values.size())
        Corrupt(QStringLiteral("число текстов строки не совпадает с числом значений"));
    WriteRow(
        id, values.size(), [&](std::size_t i) -> const Variant& { return *values[i]; },
        [&](std::size_t i) { return *texts[i]; });
}

template <class ValueAt, class TextAt>
void RowPacketWriter::WriteRow(std::uint32_t id, std::size_t count, ValueAt at, TextAt textAt) {
    const std::size_t n = m_columns.forms.size();
    if (count != n) Corrupt(QStringLiteral("число значений строки не совпадает с числом полей"));
    // Written in place after room made once for the row: locals the stores cannot alias.
    const ValueForm* forms = m_columns.forms.data();
    const std::uint8_t* persisted = m_columns.persisted.data();
    char* p = m_w.Free(m_rowRoom);
    *p++ = char(rsUnmodified);
    *p++ = 0; // neither original values nor a mask of changes
    p = PutVarUInt(p, id);
    // The null bitmap ahead of the values, each byte of it filled in once its eight values are
    // written.
    char* nulls = p;
    p += qsizetype(n + 7) / 8;
    std::uint8_t absent = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view text = textAt(i);
        const bool isText = text.data() != nullptr;
        const Variant& v = at(i);
        if (!persisted[i] || (!isText && v.IsEmptyOrNull())) {
            absent |= std::uint8_t(1u << (i % 8));
        } else if (char* end = isText ? PutUtf8(p, forms[i], text) : PutValue(p, forms[i], v)) {
            p = end;
        } else {
            // Written by the writer, which makes its own room and may move the bytes.
            const qsizetype nullsAt = nulls - m_w.Data();
            m_w.Commit(p);
            if (isText)
                WriteUtf8(m_w, forms[i], text);
            else
                WriteValue(m_w, forms[i], v);
            p = m_w.Free(m_rowRoom);
            nulls = m_w.Data() + nullsAt;
        }
        if (i % 8 == 7 || i + 1 == n) nulls[i / 8] = char(std::exchange(absent, 0));
    }
    if (!m_nestedTables.isEmpty()) p = std::copy(m_nestedTables.cbegin(), m_nestedTables.cend(), p);
    m_w.Commit(p);
    ++m_rows;
}

QByteArray RowPacketWriter::Finish() {
    // The count goes at the end of its room, against the rows, and the head moves up to it: the
    // room left over before the head is dropped without moving the rows.
    char count[MaxVarUIntBytes];
    const qsizetype countSize = PutVarUInt(count, m_rows) - count;
    const qsizetype first = MaxVarUIntBytes - countSize;
    char* data = m_w.Data();
    std::memmove(data + first, data, std::size_t(m_countAt));
    std::memcpy(data + m_countAt + first, count, std::size_t(countSize));
    m_w.VarUInt(0); // no undo log
    m_w.U32(Checksum(m_w.Data() + first, m_w.Size() - first));
    return m_w.Take(first);
}

} // namespace packet

bool TDataPacket::IsBinary(const QByteArray& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.constData(), Magic, 4) == 0;
}

QByteArray TDataPacket::ToBinary() const {
    Validate();
    Writer w;
    ReserveRows(w, Data.Rows.size(), *Metadata);
    WriteHead(w, Kind, Applied, *Metadata);
    WriteTable(w, *Metadata, Data, 0);
    if (Kind == TPacketKind::pkErrors) {
        w.VarUInt(Errors.size());
        for (const TRowError& e : Errors) {
            w.VarUInt(e.RowId);
            w.Str(e.Message);
            w.Str(e.Context);
            w.VarInt(e.ErrorCode);
            w.VarInt(e.PreviousError);
            WriteValues(w, Columns(*Metadata), e.CurValues);
            WriteMask(w, e.CurAssigned, Metadata->Fields.size());
        }
    }
    WriteCrc(w);
    return w.Take();
}

namespace {

// The head of a binary packet, its checksum checked: what comes before the table.
struct Head {
    TPacketKind kind;
    bool applied;
    std::shared_ptr<TPacketMetadata> meta;
};

Head ReadHead(const QByteArray& bytes, Reader& r) {
    if (!TDataPacket::IsBinary(bytes)) Corrupt(QStringLiteral("это не пакет данных"));
    if (bytes.size() < 12) Corrupt(QStringLiteral("неожиданный конец данных"));
    const qsizetype body = bytes.size() - 4;
    Reader tail(bytes.constData() + body, 4);
    const std::uint32_t stored = tail.U32();
    if (Checksum(bytes.constData(), body) != stored)
        Corrupt(QStringLiteral("контрольная сумма не совпадает"));

    r = Reader(bytes.constData() + 4, body - 4);
    const std::uint16_t version = r.U16();
    if (version < 1 || version > DataPacketVersion)
        Corrupt(QStringLiteral("неподдерживаемая версия %1").arg(version));
    const std::uint8_t kind = r.U8();
    if (kind > 2) Corrupt(QStringLiteral("неизвестный вид пакета"));
    const std::uint8_t flags = r.U8();
    if (flags & ~1u) Corrupt(QStringLiteral("неизвестные флаги пакета"));
    return {static_cast<TPacketKind>(kind), (flags & 1) != 0, ReadMetadata(r, 0)};
}

} // namespace

TDataPacket TDataPacket::FromBinary(const QByteArray& bytes) {
    Reader r(nullptr, 0);
    Head head = ReadHead(bytes, r);
    TDataPacket p;
    p.Kind = head.kind;
    p.Applied = head.applied;
    auto meta = std::move(head.meta);
    p.Metadata = meta;
    TTextBlocks texts;
    TValueBlocks blocks;
    p.Data = ReadTable(r, *meta, texts, blocks, 0);
    if (p.Kind == TPacketKind::pkErrors) {
        const RowValueReader values(*meta);
        const int errors = r.Count(6);
        for (int i = 0; i < errors; ++i) {
            TRowError e;
            const std::uint64_t id = r.VarUInt();
            if (id > 0xFFFFFFFFu) Corrupt(QStringLiteral("неправильный номер строки"));
            e.RowId = std::uint32_t(id);
            e.Message = r.Str();
            e.Context = r.Str();
            const qint64 code = r.VarInt();
            const qint64 prev = r.VarInt();
            if (code < INT32_MIN || code > INT32_MAX || prev < INT32_MIN || prev > INT32_MAX)
                Corrupt(QStringLiteral("неправильный код ошибки"));
            e.ErrorCode = int(code);
            e.PreviousError = int(prev);
            e.CurValues = values.Read(r, texts);
            e.CurAssigned = ReadMask(r, meta->Fields.size());
            p.Errors.push_back(std::move(e));
        }
    }
    if (r.Remaining() != 0) Corrupt(QStringLiteral("лишние данные в конце пакета"));
    // The rows were made with a value per field, a mask per field, a table per nested field and
    // their states checked (ReadTable): what Validate would check of them again holds, and a
    // second pass over a large packet's rows would take them all through the cache once more.
    ValidateMetadata(*meta);
    return p;
}

// ---- straight into a row store ---------------------------------------------------------------

std::shared_ptr<TRowStore> TRowStore::FromPacket(const QByteArray& bytes) {
    if (TDataPacket::IsBinary(bytes)) {
        try {
            if (auto store = FromBinaryRows(bytes)) return store;
        } catch (const EDataPacketError&) {
            // The packet is not sound; reading it whole says what is wrong with it, in the order
            // the reader meets it.
        }
    }
    TDataPacket p = TDataPacket::FromBytes(bytes);
    return FromTable(p.Metadata, std::move(p.Data));
}

std::shared_ptr<TRowStore> TRowStore::FromPacket(const Variant& value) {
    if (!value.IsByteArray()) Corrupt(QStringLiteral("пакет данных должен быть массивом байтов"));
    return FromPacket(value.Bytes());
}

std::shared_ptr<TRowStore> TRowStore::FromBinaryRows(const QByteArray& packet) {
    // The texts stay in the packet's bytes, which the store keeps: bytes the array does not own
    // (its capacity is none) are copied first.
    const QByteArray bytes =
        packet.capacity() < packet.size() ? QByteArray(packet.constData(), packet.size()) : packet;
    Reader r(nullptr, 0);
    Head head = ReadHead(bytes, r);
    if (head.kind == TPacketKind::pkErrors) return nullptr; // its errors are read with the packet
    TDataPacket fields;
    fields.Metadata = head.meta;
    fields.Validate();
    auto store = std::make_shared<TRowStore>(std::move(head.meta));
    TTextBlocks texts;
    store->ReadRows(r, bytes, texts, 0);
    if (r.Remaining() != 0) Corrupt(QStringLiteral("лишние данные в конце пакета"));
    return store;
}

// What TRowStore::AppendTable makes of the table TDataPacket::FromBinary reads, checked as
// TDataPacket::Validate checks it.
void TRowStore::ReadRows(packet::Reader& r, const QByteArray& packet, TTextBlocks& texts, int depth) {
    if (depth > MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность наборов данных"));
    if (m_packets.empty() || m_packets.back().constData() != packet.constData()) m_packets.push_back(packet);
    const RowValueReader values(*m_meta);
    const packet::Columns& columns = values.Fields();
    const std::size_t n = columns.types.size();
    const std::size_t first = rows.size();
    const int count = r.Count(3);
    rows.reserve(first + std::size_t(count));
    m_rowMemory.Reserve(std::size_t(count), m_layout.RowBytes());
    for (int i = 0; i < count; ++i) {
        const RowHead head = ReadRowHead(r);
        if (head.state & ~KnownRowStates) Corrupt(QStringLiteral("неизвестное состояние строки"));
        NewRowHold row(*this, NewRow());
        values.Into(r, texts, CellsOf{m_layout, *row});
        row->id = head.id;
        row->state = head.state & (rsInserted | rsModified | rsDeleted);
        m_rowsChanged |= row->state != rsUnmodified;
        if (head.parts & 1) row->SetOriginal(values.Read(r, texts));
        if (head.parts & 2) ReadMask(r, n); // the store works the changed fields out itself
        if (!columns.nested.empty()) {
            TStoredRow::NestedStores nested;
            nested.reserve(columns.nested.size());
            for (const TPacketField* f : columns.nested) {
                auto store = std::make_shared<TRowStore>(
                    f->Nested ? f->Nested : std::make_shared<const TPacketMetadata>());
                store->ReadRows(r, packet, texts, depth + 1);
                store->m_tracking = m_tracking;
                nested.push_back(std::move(store));
            }
            row->SetNested(std::move(nested));
        }
        Append(row);
    }
    const int steps = r.Count(4);
    for (int i = 0; i < steps; ++i) {
        const std::uint64_t at = r.VarUInt();
        if (at >= std::uint64_t(count))
            Corrupt(QStringLiteral("шаг журнала ссылается на несуществующую строку"));
        const std::uint8_t kind = r.U8();
        if (kind > 2) Corrupt(QStringLiteral("неизвестный вид изменения"));
        const std::uint8_t previousState = r.U8();
        if (previousState & ~KnownRowStates) Corrupt(QStringLiteral("неизвестное состояние строки"));
        const std::uint8_t parts = r.U8();
        if (parts & ~3u) Corrupt(QStringLiteral("неизвестные части шага журнала"));
        TLogStep step{rows[first + std::size_t(at)],
                      static_cast<TUpdateKind>(kind),
                      std::uint8_t(previousState & (rsInserted | rsModified | rsDeleted)),
                      {},
                      {}};
        if (parts & 1) step.previousValues = values.Read(r, texts);
        if (parts & 2) step.previousOriginal = values.Read(r, texts);
        log.push_back(std::move(step));
    }
}
