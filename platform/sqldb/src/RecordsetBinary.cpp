// The binary forms of a recordset (the saved form "VARS" and the marshalled form "VARM"):
//   magic, u16 version, u8 flags, fields, rows, u32 CRC-32 of everything before it.
// Numbers are little-endian; counts and lengths are LEB128, signed numbers zig-zag LEB128.
//   field: name, u8 field type, defined size, precision, numeric scale, attributes, base table,
//          base column (texts are a length and UTF-8 bytes)
//   row:   u8 status, the values, then the values it was read with when modified or deleted
//   value: u8 tag, then by the tag's form: a signed number, 8 bytes of a double, a signed
//          currency number (value * 10000), a text or a length and bytes; nothing for Null, Empty

#include "RecordsetValues.h"

#include <dataset/DBErrors.h>
#include <variant/SaveFileCommit.h>

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <zlib.h>

using namespace recordset;

namespace {

constexpr qsizetype HeaderSize = 4 + 2 + 1;
constexpr qsizetype CrcSize = 4;

// Appends each part to one growing buffer. ToBinary also reaches that buffer directly, for the
// magic and for the checksum taken over what is already written.
class Writer {
public:
    QByteArray& Buffer() noexcept { return m_buf; }
    void U8(std::uint8_t v) { m_buf.append(char(v)); }
    void U16(std::uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        m_buf.append(b, 2);
    }
    void U32(std::uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        m_buf.append(b, 4);
    }
    // Seven bits a byte, lowest first, with 0x80 set while more follow: 300 becomes AC 02. The
    // loop tests at its end so that 0 still takes one byte.
    void VarUInt(std::uint64_t v) {
        do {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            if (v) b |= 0x80;
            U8(b);
        } while (v);
    }
    // Zig-zag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The right shift
    // gives all ones for a negative number, and the left shift is done unsigned so that it cannot
    // overflow.
    void VarInt(std::int64_t v) { VarUInt((std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63)); }
    void F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        m_buf.append(b, 8);
    }
    void Bytes(const QByteArray& b) {
        VarUInt(std::uint64_t(b.size()));
        m_buf.append(b);
    }
    void Str(const QString& s) { Bytes(s.toUtf8()); }

private:
    QByteArray m_buf;
};

// Walks over bytes it does not own, so they must outlive it. Its reads advance through Take, which
// is where running past the end is caught.
class Reader {
public:
    Reader(const char* data, qsizetype size) : m_p(data), m_end(data + size) {}
    qsizetype Remaining() const noexcept { return m_end - m_p; }
    const char* Take(qsizetype n) {
        // The size is compared with what is left, before the pointer moves, so no pointer beyond
        // the end is ever formed.
        if (n < 0 || n > Remaining()) Corrupt(QStringLiteral("данные обрываются"));
        const char* p = m_p;
        m_p += n;
        return p;
    }
    std::uint8_t U8() { return std::uint8_t(*Take(1)); }
    std::uint16_t U16() { return qFromLittleEndian<std::uint16_t>(Take(2)); }
    std::uint64_t VarUInt() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = U8();
            // The tenth byte has room for bit 63 alone, so it may be only 0 or 1. A larger one,
            // including one that says more bytes follow, is refused instead of losing bits.
            if (shift == 63 && b > 1) break;
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        Corrupt(QStringLiteral("неправильное число"));
    }
    std::int64_t VarInt() {
        const std::uint64_t u = VarUInt();
        // Undoes the zig-zag: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
        return std::int64_t(u >> 1) ^ -std::int64_t(u & 1);
    }
    // A number that must fit a non-negative int.
    int Int() {
        const std::int64_t v = VarInt();
        if (v < 0 || v > 0x7FFFFFFF) Corrupt(QStringLiteral("недопустимое число %1").arg(v));
        return int(v);
    }
    // A count of items that each take at least `minBytes` of what is left.
    int Count(int minBytes) {
        const std::uint64_t n = VarUInt();
        // Dividing what is left avoids a product that could overflow: with 100 bytes left and 9 an
        // item, 11 is the highest count accepted. This stops a damaged count before anything is
        // looped over or reserved by it.
        if (n > std::uint64_t(Remaining()) / std::uint64_t(minBytes))
            Corrupt(QStringLiteral("счётчик %1 больше оставшихся данных").arg(n));
        return int(n);
    }
    double F64() {
        const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(Take(8));
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QByteArray Bytes() {
        const std::uint64_t n = VarUInt();
        // Compared while still unsigned: a huge length cast first could turn negative.
        if (n > std::uint64_t(Remaining()))
            Corrupt(QStringLiteral("длина %1 больше оставшихся данных").arg(n));
        const qsizetype size = qsizetype(n);
        return QByteArray(Take(size), size);
    }
    QString Str() {
        const QByteArray bytes = Bytes();
        QString s = QString::fromUtf8(bytes);
        // fromUtf8 puts a replacement character in place of invalid bytes and reports no error, so
        // the text is encoded again and compared to find them.
        if (s.toUtf8() != bytes) Corrupt(QStringLiteral("текст не в кодировке UTF-8"));
        return s;
    }

private:
    const char* m_p;
    const char* m_end;
};

// The tag goes first because ReadValue chooses by it how to read the rest. TagOf throws for a
// variant type that has no tag, which abandons the whole form being written.
void WriteValue(Writer& w, const Variant& v) {
    const ValueTag tag = TagOf(v);
    w.U8(tag);
    switch (FormOf(tag)) {
    case TagForm::none:
        break;
    case TagForm::integer:
        w.VarInt(IntegerPayload(v));
        break;
    case TagForm::floating:
        w.F64(v.ToDouble());
        break;
    case TagForm::currency:
        // The scaled whole number keeps a currency exact: 12.34 is written as 123400, with no
        // double in between.
        w.VarInt(v.ToCurrencyScaled());
        break;
    case TagForm::text:
        w.Str(v.ToString());
        break;
    case TagForm::bytes:
        w.Bytes(v.Bytes());
        break;
    }
}

Variant ReadValue(Reader& r) {
    const std::uint8_t tag = r.U8();
    switch (FormOf(tag)) {
    // FormOf gives `none` for unknown tags as well as for Empty and Null, so the two are told
    // apart here and the rest refused. Corrupt throws, so control does not run on into the integer
    // case.
    case TagForm::none:
        if (tag == tagEmpty) return Variant();
        if (tag == tagNull) return Variant::Null();
        Corrupt(QStringLiteral("неизвестный тип значения %1").arg(tag));
    case TagForm::integer:
        return IntegerValue(tag, r.VarInt());
    case TagForm::floating:
        return FloatValue(tag, r.F64());
    case TagForm::currency:
        return Variant::FromCurrencyScaled(r.VarInt());
    case TagForm::text:
        return Variant::FromString(r.Str(), tag == tagString ? varString : varOleStr);
    case TagForm::bytes:
        return Variant::FromBytes(r.Bytes());
    }
    Corrupt(QStringLiteral("неизвестный тип значения %1").arg(tag));
}

void WriteValues(Writer& w, std::span<const Variant> values) {
    for (const Variant& v : values)
        WriteValue(w, v);
}

std::vector<Variant> ReadValues(Reader& r, std::size_t count) {
    // Each value takes at least its tag's byte, so a count above the bytes left cannot be met. It
    // is checked before memory is reserved.
    if (count > std::size_t(r.Remaining())) Corrupt(QStringLiteral("данные обрываются"));
    std::vector<Variant> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(ReadValue(r));
    return values;
}

bool HasMagic(const QByteArray& bytes, const char* magic) {
    return bytes.size() >= 4 && std::memcmp(bytes.constData(), magic, 4) == 0;
}

} // namespace

// Both forms share this layout and differ in their magic. The order of the writes must match the
// order of the reads in FromBinary, and a change to either needs the other changed with it.
QByteArray TADORecordset::ToBinary(const char* magic, bool modifiedOnly) const {
    Writer w;
    w.Buffer().append(magic, 4);
    w.U16(FormVersion);
    w.U8(m_fromCommand ? FlagFromCommand : 0);
    w.VarUInt(m_fields.size());
    for (const TADOFieldDesc& f : m_fields) {
        w.Str(f.Name);
        w.U8(std::uint8_t(f.DataType));
        w.VarInt(f.DefinedSize);
        w.VarInt(f.Precision);
        w.VarInt(f.NumericScale);
        w.VarUInt(f.Attributes);
        w.Str(f.BaseTable);
        w.Str(f.BaseColumn);
    }
    // The count stands before the rows, so PendingCount must agree with the Changed test in the
    // loop. Otherwise the reader would stop early or run past the last row.
    w.VarUInt(std::size_t(modifiedOnly ? PendingCount() : RowCount()));
    for (const TStoredRow* r : m_store.rows) {
        if (modifiedOnly && !r->Changed()) continue;
        const TUpdateStatus status = r->Status();
        w.U8(std::uint8_t(status));
        WriteValues(w, m_store.Values(*r).ToVector());
        // The status byte already tells the reader whether a second set of values follows, so no
        // length is written. FromBinary must make the same choice by status.
        if (status == TUpdateStatus::usModified || status == TUpdateStatus::usDeleted)
            WriteValues(w, r->Original());
    }
    QByteArray& out = w.Buffer();
    // The checksum is computed before U32 appends it, so it does not cover itself. `out` refers to
    // the writer's own buffer and therefore includes the four bytes added here.
    w.U32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size()))));
    return out;
}

// The magic is checked first, so other data is reported as the wrong form and not as damage. The
// length comes next, since the checksum is read from the end, and nothing is parsed until the
// checksum agrees.
std::shared_ptr<TADORecordset> TADORecordset::FromBinary(const QByteArray& bytes, const char* magic) {
    if (!HasMagic(bytes, magic)) Corrupt(QStringLiteral("это не набор записей в ожидаемой форме"));
    if (bytes.size() < HeaderSize + CrcSize) Corrupt(QStringLiteral("данные обрываются"));
    const qsizetype body = bytes.size() - CrcSize;
    const std::uint32_t stored = qFromLittleEndian<std::uint32_t>(bytes.constData() + body);
    if (stored != std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(body))))
        Corrupt(QStringLiteral("не совпадает контрольная сумма"));
    // The reader ends where the checksum begins, so the checksum cannot be taken for row data.
    Reader r(bytes.constData(), body);
    r.Take(4); // the magic, checked above
    const int version = r.U16();
    if (version != FormVersion) Corrupt(QStringLiteral("неизвестная версия %1").arg(version));
    const std::uint8_t flags = r.U8();
    if (flags & ~FlagFromCommand) Corrupt(QStringLiteral("неизвестные признаки"));

    auto result = std::make_shared<TADORecordset>();
    const int fields = r.Count(9);
    for (int i = 0; i < fields; ++i) {
        TADOFieldDesc f;
        f.Name = r.Str();
        if (!FieldTypeFromOrdinal(r.U8(), f.DataType)) Corrupt(QStringLiteral("неизвестный тип поля"));
        f.DefinedSize = r.Int();
        f.Precision = r.Int();
        f.NumericScale = r.Int();
        const std::uint64_t attributes = r.VarUInt();
        // Attributes are kept in 32 bits; a wider number is refused, since the cast would silently
        // drop its high bits.
        if (attributes > 0xFFFFFFFFu) Corrupt(QStringLiteral("неправильные признаки поля"));
        f.Attributes = std::uint32_t(attributes);
        f.BaseTable = r.Str();
        f.BaseColumn = r.Str();
        try {
            // A field the recordset itself will not accept is reported as damaged data, with the
            // original message as the detail.
            result->AppendField(f);
        } catch (const EDatabaseError& e) {
            Corrupt(e.Message());
        }
    }
    // A row takes at least a status byte and one tag a field: with 3 fields that is 4 bytes, so 40
    // bytes left allow 10 rows at most.
    const int rows = r.Count(1 + fields);
    for (int i = 0; i < rows; ++i) {
        const std::uint8_t status = r.U8();
        // Checked before the cast, so that `s` is not given an ordinal above the last status.
        if (status > std::uint8_t(TUpdateStatus::usDeleted))
            Corrupt(QStringLiteral("неизвестное состояние строки"));
        const auto s = TUpdateStatus(status);
        std::vector<Variant> values = ReadValues(r, result->m_fields.size());
        std::vector<Variant> original;
        if (s == TUpdateStatus::usModified || s == TUpdateStatus::usDeleted)
            original = ReadValues(r, result->m_fields.size());
        result->AppendLoaded(s, std::move(values), std::move(original));
    }
    // A matching checksum does not prove that the counts describe the whole body, so leftover
    // bytes are an error too.
    if (r.Remaining() != 0) Corrupt(QStringLiteral("лишние данные после строк"));
    result->m_fromCommand = (flags & FlagFromCommand) != 0;
    return result;
}

// Looks at the first four bytes only: a true answer does not promise that the rest can be loaded.
bool TADORecordset::IsBinary(const QByteArray& bytes) {
    return HasMagic(bytes, "VARS");
}

bool TADORecordset::IsMarshalled(const QByteArray& bytes) {
    return HasMagic(bytes, "VARM");
}

QByteArray TADORecordset::Marshal(bool modifiedOnly) const {
    return ToBinary("VARM", modifiedOnly);
}

std::shared_ptr<TADORecordset> TADORecordset::Unmarshal(const QByteArray& bytes) {
    return FromBinary(bytes, "VARM");
}

QByteArray TADORecordset::Save(TPersistFormat format) const {
    return format == TPersistFormat::pfXML ? ToXml() : ToBinary("VARS", false);
}

std::shared_ptr<TADORecordset> TADORecordset::Load(const QByteArray& bytes) {
    // Anything without the saved form's magic is handed to the XML reader, the marshalled form
    // included.
    if (IsBinary(bytes)) return FromBinary(bytes, "VARS");
    return FromXml(bytes);
}

void TADORecordset::SaveToFile(const QString& fileName, TPersistFormat format) const {
    // The bytes are made before the file is touched, so a value that cannot be saved throws with
    // the old file unchanged.
    const QByteArray bytes = Save(format);
    // Through a temporary file that then replaces the old one: a save cut short leaves it whole.
    QSaveFile file(fileName);
    if (!SaveWholeFile(file, bytes))
        throw EDatabaseError(
            QStringLiteral("Не удалось записать файл '%1': %2").arg(fileName, file.errorString()));
}

std::shared_ptr<TADORecordset> TADORecordset::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(
            QStringLiteral("Не удалось открыть файл '%1': %2").arg(fileName, file.errorString()));
    return Load(file.readAll());
}
