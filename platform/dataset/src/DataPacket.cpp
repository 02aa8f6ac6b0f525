/*
 * Looks up fields and properties in packet metadata, compares metadata, checks a packet's
 * structure and picks a decoder for raw bytes. Validation runs over the metadata first and the
 * rows second, since the row checks take their expected counts from the field list. Both walks
 * recurse through nested datasets with a depth limit. Failures go to Corrupt, and the code after
 * each check relies on that call not returning.
 */
#include "dataset/DataPacket.h"

#include "PacketCodec.h"
#include "dataset/DBErrors.h"

#include <QSet>

using packet::Corrupt;

// Ignores case and returns the first match, or -1 when no field has the name.
int TPacketMetadata::IndexOfField(const QString& name) const {
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Converts a field index to a position in TPacketRow::Nested, which holds entries for dataset
// fields only. With fields integer, dataset, string, dataset, index 3 gives slot 1, while index 2
// gives -1 because it is not a dataset.
int TPacketMetadata::NestedSlot(int fieldIndex) const {
    if (fieldIndex < 0 || std::size_t(fieldIndex) >= Fields.size() ||
        Fields[std::size_t(fieldIndex)].DataType != TFieldType::ftDataSet)
        return -1;
    int slot = 0;
    for (int i = 0; i < fieldIndex; ++i)
        if (Fields[std::size_t(i)].DataType == TFieldType::ftDataSet) ++slot;
    return slot;
}

int TPacketMetadata::NestedCount() const {
    int n = 0;
    for (const TPacketField& f : Fields)
        if (f.DataType == TFieldType::ftDataSet) ++n;
    return n;
}

// An absent property yields a default Variant, so callers cannot tell it from a stored value of
// that kind.
Variant TPacketMetadata::Property(const QString& name) const {
    for (const auto& [n, v] : Properties)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return Variant();
}

// Replacing a value keeps the entry's position and the original spelling of its name, and
// operator== depends on both.
void TPacketMetadata::SetProperty(const QString& name, const Variant& value) {
    for (auto& [n, v] : Properties)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    Properties.emplace_back(name, value);
}

// Order matters for fields, indexes and properties, and names compare case-sensitively here,
// unlike in the lookups above.
bool TPacketMetadata::operator==(const TPacketMetadata& other) const {
    if (Fields.size() != other.Fields.size() || Indexes.size() != other.Indexes.size() ||
        Properties.size() != other.Properties.size())
        return false;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TPacketField& a = Fields[i];
        const TPacketField& b = other.Fields[i];
        if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size || a.Precision != b.Precision ||
            a.Attributes != b.Attributes || a.ProviderFlags != b.ProviderFlags)
            return false;
        // A dataset field without nested metadata equals one whose nested metadata is present but
        // empty.
        const TPacketMetadata empty;
        if (a.DataType == TFieldType::ftDataSet &&
            !((a.Nested ? *a.Nested : empty) == (b.Nested ? *b.Nested : empty)))
            return false;
    }
    for (std::size_t i = 0; i < Indexes.size(); ++i) {
        const TPacketIndex& a = Indexes[i];
        const TPacketIndex& b = other.Indexes[i];
        if (a.Name != b.Name || a.Fields != b.Fields || a.DescFields != b.DescFields ||
            a.CaseInsFields != b.CaseInsFields || a.Options != b.Options)
            return false;
    }
    for (std::size_t i = 0; i < Properties.size(); ++i)
        if (Properties[i].first != other.Properties[i].first ||
            !Properties[i].second.Identical(other.Properties[i].second))
            return false;
    return true;
}

// Insertion wins when both flags are set, and a row with neither flag reports ukModify even if
// nothing in it changed.
TUpdateKind TPacketRow::Kind() const noexcept {
    if (State & rsInserted) return TUpdateKind::ukInsert;
    if (State & rsDeleted) return TUpdateKind::ukDelete;
    return TUpdateKind::ukModify;
}

namespace {

constexpr std::uint8_t KnownStates = packet::KnownRowStates;

// Optional lists may be absent but never partial: for three fields, sizes 0 and 3 pass and 2
// fails.
void CheckValues(std::span<const Variant> values, std::size_t n, bool optional) {
    if (values.size() == n) return;
    if (optional && values.empty()) return;
    Corrupt(QStringLiteral("число значений строки не совпадает с числом полей"));
}

// Names travel in XML attributes: control characters and non-characters have no place in them.
void CheckName(const QString& name) {
    // Surrogates are judged by the whole name, so proper pairs pass and an unpaired one fails. The
    // message shows the offending character as a question mark.
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF ||
            (c.isSurrogate() && !QStringView(name).isValidUtf16()))
            Corrupt(QStringLiteral("недопустимый символ в имени '%1'")
                        .arg(QString(name).replace(c, QLatin1Char('?'))));
}

// The top level has depth 0 and a depth equal to MaxNesting is still accepted. Each nested level
// gets its own name set, so a nested field may reuse a parent's name.
void ValidateMetadata(const TPacketMetadata& m, int depth) {
    if (depth > packet::MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность наборов данных"));
    QSet<QString> names;
    for (const TPacketIndex& i : m.Indexes)
        for (const QString* s : {&i.Name, &i.Fields, &i.DescFields, &i.CaseInsFields})
            CheckName(*s);
    for (const auto& p : m.Properties)
        CheckName(p.first);
    for (const TPacketField& f : m.Fields) {
        if (f.Name.isEmpty()) Corrupt(QStringLiteral("поле без имени"));
        CheckName(f.Name);
        // Names differing only in case count as duplicates, because IndexOfField could never reach
        // the second one.
        const QString key = f.Name.toUpper();
        if (names.contains(key)) Corrupt(QStringLiteral("поле '%1' описано дважды").arg(f.Name));
        names.insert(key);
        if (static_cast<int>(f.DataType) >= FieldTypeCount) Corrupt(QStringLiteral("неизвестный тип поля"));
        if (f.DataType == TFieldType::ftDataSet && f.Nested) ValidateMetadata(*f.Nested, depth + 1);
    }
}

// Checks each row against the field list, then recurses into its nested tables with the matching
// nested metadata.
void ValidateTable(const TPacketMetadata& m, const TPacketTable& t, int depth) {
    if (depth > packet::MaxNesting) Corrupt(QStringLiteral("слишком глубокая вложенность наборов данных"));
    const std::size_t n = m.Fields.size();
    const std::size_t nested = std::size_t(m.NestedCount());
    for (const TPacketRow& row : t.Rows) {
        if (row.State & ~KnownStates) Corrupt(QStringLiteral("неизвестное состояние строки"));
        CheckValues(row.Values, n, false);
        CheckValues(row.Original, n, true);
        if (!row.Changed.empty() && row.Changed.size() != n)
            Corrupt(QStringLiteral("маска изменённых полей не совпадает с числом полей"));
        // This must precede the loop below, which indexes Nested without a bounds check.
        if (row.Nested.size() != nested) Corrupt(QStringLiteral("число вложенных наборов не совпадает"));
        // Counts dataset fields in field order, the same numbering NestedSlot produces.
        int slot = 0;
        for (const TPacketField& f : m.Fields) {
            if (f.DataType != TFieldType::ftDataSet) continue;
            const auto& table = row.Nested[std::size_t(slot++)];
            if (!table) Corrupt(QStringLiteral("нет вложенного набора"));
            // Without nested metadata the table is checked against zero fields, so its rows must
            // carry no values.
            const TPacketMetadata empty;
            ValidateTable(f.Nested ? *f.Nested : empty, *table, depth + 1);
        }
    }
    // Log entries refer to rows by index: with three rows, 0 to 2 are valid, and an empty table
    // allows no entries.
    for (const TPacketLogEntry& e : t.Log) {
        if (e.Row >= t.Rows.size()) Corrupt(QStringLiteral("шаг журнала ссылается на несуществующую строку"));
        if (static_cast<int>(e.Kind) > 2) Corrupt(QStringLiteral("неизвестный вид изменения"));
        if (e.PreviousState & ~KnownStates) Corrupt(QStringLiteral("неизвестное состояние строки"));
        CheckValues(e.PreviousValues, n, true);
        CheckValues(e.PreviousOriginal, n, true);
    }
}

} // namespace

// The leading :: selects the two-argument overload, which this function's own name would otherwise
// hide inside packet.
void packet::ValidateMetadata(const TPacketMetadata& m) {
    ::ValidateMetadata(m, 0);
}

void TDataPacket::Validate() const {
    if (!Metadata) Corrupt(QStringLiteral("нет описания полей"));
    ValidateMetadata(*Metadata, 0);
    ValidateTable(*Metadata, Data, 0);
    const std::size_t n = Metadata->Fields.size();
    // Errors sit outside the row table, so their value lists are checked here against the
    // top-level field count; empty lists are allowed.
    for (const TRowError& e : Errors) {
        CheckValues(e.CurValues, n, true);
        if (!e.CurAssigned.empty() && e.CurAssigned.size() != n)
            Corrupt(QStringLiteral("маска значений сервера не совпадает с числом полей"));
    }
}

// The binary test comes first. Otherwise the first byte that is neither whitespace nor part of a
// UTF-8 byte order mark decides: '<' means XML, anything else is rejected. The XML decoder
// receives the bytes with that prefix still in place.
TDataPacket TDataPacket::FromBytes(const QByteArray& bytes) {
    if (IsBinary(bytes)) return FromBinary(bytes);
    for (char c : bytes) {
        if (c == '<') return FromXml(bytes);
        if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xEF' || c == '\xBB' || c == '\xBF'))
            break;
    }
    Corrupt(QStringLiteral("это не пакет данных"));
}

Variant TDataPacket::ToVariant() const {
    return Variant::FromBytes(ToBinary());
}

// Accepts more than ToVariant produces, since the bytes go through format detection and may also
// hold XML.
TDataPacket TDataPacket::FromVariant(const Variant& value) {
    if (!value.IsByteArray()) Corrupt(QStringLiteral("пакет данных должен быть массивом байтов"));
    return FromBytes(value.Bytes());
}
