// The pivot's own file. Every number is little-endian; a text is its UTF-8 byte count (32 bits)
// and the bytes:
//
//   "VRNPIVOT" 8 bytes, version 32 bits (1)
//   field count; per field: source name, caption, number format, footer caption, summary
//     expression (texts); orientation, data type, footer type, aggregate, calculated, rank
//     style, visible (8 bits each); position, rank-on, display mode (32 bits each); the number
//     of per-data-field footer types and each as a text and 8 bits; the value count and per
//     value its kind (0 Null, 1 number, 2 integer, 3 text, 4 Boolean, 5 date), the value (64
//     bits or a text), its shown text and its visible flag (8 bits)
//   record count; per fed field, in field order, one value index (32 bits) per record
//
// The reader checks every count against the bytes left before it allocates anything.

#include "pivot/PivotCube.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace {

// Exactly eight characters with no terminating zero, so the array must be passed on together with
// its length.
const char Magic[8] = {'V', 'R', 'N', 'P', 'I', 'V', 'O', 'T'};
constexpr std::uint32_t Version = 1;
// Larger files are refused before they are read.
constexpr qint64 MaxFileSize = qint64(1) << 31;

// Collects the whole file in memory, so an exception while the cube is being encoded leaves the
// device untouched.
class TOut {
public:
    void U8(std::uint8_t v) { m_bytes.append(char(v)); }
    void U32(std::uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        m_bytes.append(b, 4);
    }
    void U64(std::uint64_t v) {
        char b[8];
        qToLittleEndian(v, b);
        m_bytes.append(b, 8);
    }
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    // Copies the bit pattern instead of converting the number, so a double comes back exactly, NaN
    // included, and U64 settles the byte order.
    void F64(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        U64(bits);
    }
    void Text(const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        // The count is in UTF-8 bytes, not characters: "Да" is stored as the count 4 and four
        // bytes. A null string and an empty one both become a bare count of 0.
        U32(std::uint32_t(utf8.size()));
        m_bytes.append(utf8);
    }
    void Raw(const char* data, int size) { m_bytes.append(data, size); }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A cursor over the file's bytes. Reads go through Need before they touch the data, so m_pos never
// passes the end, and a short file ends in the Corrupt exception.
class TIn {
public:
    explicit TIn(const QByteArray& bytes) : m_bytes(bytes) {}

    [[noreturn]] static void Corrupt() {
        throw EPivotError(QStringLiteral("Файл сводной таблицы повреждён"));
    }
    void Need(qint64 size) const {
        // Comparing with the bytes left, instead of adding size to m_pos, keeps a huge size from
        // overflowing the sum.
        if (size < 0 || size > m_bytes.size() - m_pos) Corrupt();
    }
    std::uint8_t U8() {
        Need(1);
        return std::uint8_t(m_bytes[m_pos++]);
    }
    std::uint32_t U32() {
        Need(4);
        const auto v = qFromLittleEndian<std::uint32_t>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    std::uint64_t U64() {
        Need(8);
        const auto v = qFromLittleEndian<std::uint64_t>(m_bytes.constData() + m_pos);
        m_pos += 8;
        return v;
    }
    std::int32_t I32() { return std::int32_t(U32()); }
    double F64() {
        const std::uint64_t bits = U64();
        double v = 0.0;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QString Text() {
        const std::uint32_t size = U32();
        Need(size);
        const QString v = QString::fromUtf8(m_bytes.constData() + m_pos, qsizetype(size));
        m_pos += size;
        return v;
    }
    // A count of items each at least `itemSize` bytes long.
    std::uint32_t Count(qint64 itemSize) {
        const std::uint32_t n = U32();
        // Widened to 64 bits before multiplying, so a count near 4294967295 cannot wrap round to a
        // small product and pass.
        Need(qint64(n) * itemSize);
        return n;
    }
    // An enumeration value below `limit`.
    std::uint8_t Enum(std::uint8_t limit) {
        const std::uint8_t v = U8();
        if (v >= limit) Corrupt();
        return v;
    }
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    void Expect(const char* data, int size) {
        Need(size);
        if (std::memcmp(m_bytes.constData() + m_pos, data, std::size_t(size)) != 0) Corrupt();
        m_pos += size;
    }

private:
    // Only a reference: the byte array must outlive the reader.
    const QByteArray& m_bytes;
    qint64 m_pos = 0;
};

// The order of the tests decides the kind. Boolean and date come before the more general ordinal
// and numeric tests, so they keep kinds of their own. Ordinals come before numbers because a
// double is exact only up to 2^53: 9007199254740993 would return as 9007199254740992. Whatever is
// left is stored as text.
void WriteValue(TOut& out, const Variant& v) {
    if (v.IsEmptyOrNull()) {
        out.U8(0);
    } else if (v.VarType() == varBoolean) {
        out.U8(4);
        out.U8(v.ToBool() ? 1 : 0);
    } else if (v.VarType() == varDate) {
        out.U8(5);
        out.F64(v.ToDouble());
    } else if (v.IsOrdinal()) {
        out.U8(2);
        out.U64(std::uint64_t(v.ToInt64()));
    } else if (v.IsNumeric()) {
        out.U8(1);
        out.F64(v.ToDouble());
    } else {
        out.U8(3);
        out.Text(VarToStr(v));
    }
}

Variant ReadValue(TIn& in) {
    switch (in.Enum(6)) {
    case 0:
        // Empty and Null share kind 0 when written, so an empty value comes back as Null.
        return Variant::Null();
    case 1:
        return Variant(in.F64());
    case 2:
        return Variant(static_cast<long long>(in.U64()));
    case 3:
        return Variant(in.Text());
    case 4:
        return Variant(in.U8() != 0);
    // Enum(6) has already refused kinds above 5, so only the date kind gets here.
    default:
        return Variant::FromDate(in.F64());
    }
}

} // namespace

// Nothing in the file tags its members, so these writes must match the reads of LoadFromStream one
// for one. A change here needs the same change there and a new Version.
void TPivotCube::SaveToStream(QIODevice& device) const {
    TOut out;
    out.Raw(Magic, 8);
    out.U32(Version);
    out.U32(std::uint32_t(m_fields.size()));
    for (const auto& f : m_fields) {
        out.Text(f->m_sourceName);
        out.Text(f->m_caption);
        out.Text(f->m_numberFormat);
        out.Text(f->m_footerCaption);
        out.Text(f->m_summaryExpr);
        // Enumerations are stored as their numeric values, so renumbering the enumerators would
        // change the meaning of files already saved.
        out.U8(std::uint8_t(f->m_orientation));
        out.U8(std::uint8_t(f->m_dataType));
        out.U8(std::uint8_t(f->m_footerType));
        out.U8(std::uint8_t(f->m_aggregate));
        out.U8(f->m_calculated ? 1 : 0);
        out.U8(std::uint8_t(f->m_rankStyle));
        out.U8(f->m_visible ? 1 : 0);
        out.I32(f->m_position);
        out.I32(f->m_rankOn);
        out.I32(f->m_displayMode);
        out.U32(std::uint32_t(f->m_footerFor.size()));
        for (auto it = f->m_footerFor.cbegin(); it != f->m_footerFor.cend(); ++it) {
            out.Text(it.key());
            out.U8(std::uint8_t(it.value()));
        }
        // Written in index order, because the record columns below refer to a value by its
        // position in this list.
        out.U32(std::uint32_t(f->m_values.size()));
        for (const auto& v : f->m_values) {
            WriteValue(out, v->Value());
            out.Text(v->Text());
            out.U8(v->Visible() ? 1 : 0);
        }
    }
    out.U32(std::uint32_t(m_recordCount));
    for (const auto& f : m_fields) {
        // Calculated fields have no column in the file; the reader skips them by the flag it has
        // just loaded. No column length is written, so each fed column must hold m_recordCount
        // entries.
        if (f->m_calculated) continue;
        for (const std::int32_t id : f->m_column)
            out.U32(std::uint32_t(id));
    }
    if (device.write(out.Bytes()) != out.Bytes().size())
        throw EPivotError(QStringLiteral("Не удалось записать файл сводной таблицы"));
}

// Replaces the cube's content. The old fields go first and are not restored: after a failure the
// cube is empty, not half loaded.
void TPivotCube::LoadFromStream(QIODevice& device) {
    RemoveAllFields();
    if (!device.isSequential() && device.size() - device.pos() > MaxFileSize) TIn::Corrupt();
    const QByteArray bytes = device.readAll();
    // A sequential device has no size to ask for beforehand, so its limit is applied to what was
    // read.
    if (bytes.size() > MaxFileSize) TIn::Corrupt();
    try {
        TIn in(bytes);
        in.Expect(Magic, 8);
        if (in.U32() != Version) TIn::Corrupt();
        // The least a field can take: five empty texts, seven single bytes, three 32-bit numbers
        // and two zero counts, 47 bytes. With 100 bytes left, a count of 3 needs 141 and is
        // refused.
        const std::uint32_t fieldCount = in.Count(5 * 4 + 7 + 3 * 4 + 4 + 4);
        for (std::uint32_t i = 0; i < fieldCount; ++i) {
            const QString source = in.Text();
            const QString caption = in.Text();
            auto* f = new TPivotField(this, source, caption, TPivotOrientation::Hidden);
            // The cube owns the field before the rest of it is read, so the handler below can free
            // it if a later read throws.
            m_fields.push_back(std::unique_ptr<TPivotField>(f));
            f->m_numberFormat = in.Text();
            f->m_footerCaption = in.Text();
            f->m_summaryExpr = in.Text();
            f->m_orientation = TPivotOrientation(in.Enum(PivotOrientationCount));
            f->m_dataType = TPivotDataType(in.Enum(3));
            // Enum(3) lets 0 to 2 through and 0 is refused here, leaving 1 and 2.
            if (int(f->m_dataType) == 0) TIn::Corrupt();
            f->m_footerType = TPivotFooterType(in.Enum(5));
            f->m_aggregate = TPivotAggregate(in.Enum(9));
            f->m_calculated = in.Enum(2) != 0;
            f->m_rankStyle = TPivotRankStyle(in.Enum(3));
            f->m_visible = in.Enum(2) != 0;
            f->m_position = in.I32();
            f->m_rankOn = in.I32();
            f->m_displayMode = in.I32();
            const std::uint32_t overrides = in.Count(5);
            for (std::uint32_t k = 0; k < overrides; ++k) {
                const QString name = in.Text();
                f->m_footerFor.insert(name, TPivotFooterType(in.Enum(5)));
            }
            // A value takes at least its kind, an empty text's count and the flag, 6 bytes; a Null
            // has no payload.
            const std::uint32_t values = in.Count(1 + 4 + 1);
            for (std::uint32_t k = 0; k < values; ++k) {
                const Variant value = ReadValue(in);
                // Record columns hold positions in the file's list, so value k must land at index
                // k. This also makes back() below the value just read.
                if (f->Intern(value) != std::int32_t(k)) TIn::Corrupt(); // a value given twice
                TPivotFieldValue& v = *f->m_values.back();
                v.Name();
                v.m_text = in.Text();
                v.m_visible = in.Enum(2) != 0;
                // The flag is set directly, so the count of hidden values has to be kept in step
                // by hand.
                if (!v.m_visible) ++f->m_hiddenCount;
            }
        }
        // Positions must number each orientation's fields 0, 1, 2 ...
        for (int o = 0; o < PivotOrientationCount; ++o) {
            // This has to wait until every field is loaded. Three fields at 0, 1 and 3 fail at p =
            // 2, and two fields both at 0 fail at p = 1, so gaps and duplicates are both caught.
            const int count = FieldCount(TPivotOrientation(o));
            for (int p = 0; p < count; ++p)
                if (!Field(TPivotOrientation(o), p)) TIn::Corrupt();
        }
        int fed = 0;
        for (const auto& f : m_fields)
            if (!f->m_calculated) ++fed;
        // Each record takes 4 bytes per fed field: 3 fields and 1000 records need 12000 bytes.
        // With no fed field there are no bytes to check against, and only the int limit below
        // applies.
        const std::uint32_t records = fed == 0 ? in.U32() : in.Count(qint64(fed) * 4);
        if (records > std::uint32_t(std::numeric_limits<int>::max())) TIn::Corrupt();
        for (const auto& f : m_fields) {
            if (f->m_calculated) continue;
            f->m_column.resize(records);
            for (std::uint32_t r = 0; r < records; ++r) {
                const std::uint32_t id = in.U32();
                // The comparison is unsigned, so a stored -1 reads as 4294967295 and is refused
                // too. Every id kept is a valid index into m_values.
                if (id >= f->m_values.size()) TIn::Corrupt();
                f->m_column[r] = std::int32_t(id);
            }
        }
        // Bytes left over after the last column also count as damage.
        if (!in.AtEnd()) TIn::Corrupt();
        m_recordCount = int(records);
        Invalidate();
    } catch (...) {
        RemoveAllFields();
        throw;
    }
}
