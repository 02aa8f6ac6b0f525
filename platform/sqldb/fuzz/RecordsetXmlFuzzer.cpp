// Feeds text to the XML recordset reader: a valid recordset, or EDataPacketError. Half of the
// inputs are edits of a valid recordset (one byte range replaced by the input), so that the
// checks deep inside the document are reached.

#include "RecordsetSample.h"

#include <dataset/DBErrors.h>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray& Sample() {
    static const QByteArray xml = SampleRecordset()->Save(TPersistFormat::pfXML);
    return xml;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 4 && (data[0] & 1)) {
        bytes = Sample();
        const qsizetype pos = ((qsizetype(data[1]) << 8) | data[2]) % bytes.size();
        bytes.replace(pos, data[3] % 16,
                      QByteArray(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4)));
    }
    if (TADORecordset::IsBinary(bytes)) return 0;
    try {
        const auto rs = TADORecordset::Load(bytes);
        const QByteArray again = rs->Save(TPersistFormat::pfXML);
        if (TADORecordset::Load(again)->Save(TPersistFormat::pfXML) != again) std::abort();
    } catch (const EDataPacketError&) {
    }
    return 0;
}
