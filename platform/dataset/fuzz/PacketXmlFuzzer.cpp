// Feeds text to the XML packet reader: a valid packet, or EDataPacketError. Half of the inputs
// are edits of a valid packet that uses every part of the form (one byte range of it replaced by
// the input), so that the readers deep inside the document are reached.

#include "dataset/DBErrors.h"
#include "dataset/DataPacket.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Built on the first call and shared by later runs, so a caller must edit a copy.
const QByteArray& Sample() {
    static const QByteArray xml = [] {
        auto inner = std::make_shared<TPacketMetadata>();
        inner->Fields.push_back({QStringLiteral("LINE"), TFieldType::ftInteger});
        auto meta = std::make_shared<TPacketMetadata>();
        // Nine fields, so the row below needs nine values, nine originals and nine mask bits, and
        // the error entry nine values and nine flags. LINES is the only ftDataSet field, hence a
        // single nested table. A new field has to extend them all.
        meta->Fields = {
            {QStringLiteral("ID"), TFieldType::ftInteger, 0, 0, faRequired, pfInKey},
            {QStringLiteral("NAME"), TFieldType::ftString, 20},
            {QStringLiteral("PRICE"), TFieldType::ftFloat},
            {QStringLiteral("WHEN"), TFieldType::ftDateTime},
            {QStringLiteral("PAID"), TFieldType::ftBoolean},
            {QStringLiteral("AMOUNT"), TFieldType::ftBCD},
            {QStringLiteral("DATA"), TFieldType::ftBlob},
            {QStringLiteral("ANY"), TFieldType::ftVariant},
            {QStringLiteral("LINES"), TFieldType::ftDataSet, 0, 0, 0, DefaultProviderFlags, inner}};
        meta->Indexes.push_back(
            {QStringLiteral("pk"), QStringLiteral("ID"), QString(), QString(), ixPrimary});
        meta->SetProperty(QStringLiteral("Options"), Variant(5));
        TDataPacket p;
        // Errors belong to this kind of packet; the rows and the undo log are filled in as well,
        // so one sample covers all three.
        p.Kind = TPacketKind::pkErrors;
        p.Metadata = meta;
        auto nested = std::make_shared<TPacketTable>();
        nested->Rows.push_back({rsInserted, 1, {Variant(3)}, {}, {}, {}});
        // XML parsers turn a bare carriage return into a line feed, so the "\r" in NAME survives
        // only if the writer escapes it.
        p.Data.Rows.push_back(
            {rsModified,
             1,
             {Variant(1), Variant(QStringLiteral("a\rb")), Variant(1.5), Variant::FromDate(45000.5),
              Variant(true), Variant::FromCurrencyScaled(12345), Variant::FromBytes("xyz"),
              Variant::ArrayOf({Variant(1), Variant(QStringLiteral("s"))}), Variant::Null()},
             {Variant(2), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
              Variant::Null(), Variant::Null(), Variant::Null()},
             {true, true, false, false, false, false, false, false, false},
             {nested}});
        p.Data.Log.push_back({0, TUpdateKind::ukModify, 0, p.Data.Rows[0].Original.ToVector(), {}});
        p.Errors.push_back({1, QStringLiteral("m"), QStringLiteral("c"), 1, 0,
                            p.Data.Rows[0].Original.ToVector(), std::vector<bool>(9, true)});
        return p.ToXml();
    }();
    return xml;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Four control bytes plus at least one byte of replacement text. Text starting with "<" (0x3C,
    // even) is parsed as it stands.
    if (size > 4 && (data[0] & 1)) {
        bytes = Sample();
        // Bytes 1 and 2 form a big-endian offset, wrapped into the sample: 0x01 0x02 gives 258
        // before the modulo.
        const qsizetype pos = ((qsizetype(data[1]) << 8) | data[2]) % bytes.size();
        // Removes 0 to 15 bytes; 0 makes it a pure insertion.
        bytes.replace(pos, data[3] % 16,
                      QByteArray(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4)));
    }
    try {
        const TDataPacket p = TDataPacket::FromXml(bytes);
        const TDataPacket again = TDataPacket::FromXml(p.ToXml());
        // The binary forms stand in for comparing the packets: a value the XML form loses or
        // alters shows up here. Exceptions other than EDataPacketError escape and end the run as
        // well.
        if (again.ToBinary() != p.ToBinary()) std::abort();
    } catch (const EDataPacketError&) {
    }
    return 0;
}
