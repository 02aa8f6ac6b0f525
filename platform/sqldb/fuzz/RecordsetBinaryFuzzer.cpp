// Feeds bytes to the binary recordset readers: a valid recordset, or EDataPacketError. Half of
// the inputs are edits of a valid recordset with its checksum made right again, so that the
// checks behind the checksum are reached.

#include "RecordsetSample.h"

#include <dataset/DBErrors.h>

#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

namespace {

const QByteArray& Sample() {
    static const QByteArray bytes = SampleRecordset()->Save(TPersistFormat::pfADTG);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 4 && (data[0] & 1)) {
        bytes = Sample();
        bytes.chop(4);
        const qsizetype pos = 4 + ((qsizetype(data[1]) << 8) | data[2]) % (bytes.size() - 4);
        bytes.replace(pos, data[3] % 16,
                      QByteArray(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4)));
        char crc[4];
        qToLittleEndian(
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()))),
            crc);
        bytes.append(crc, 4);
        if (data[0] & 2) bytes.replace(0, 4, "VARM");
    }
    try {
        if (TADORecordset::IsMarshalled(bytes)) {
            const auto rs = TADORecordset::Unmarshal(bytes);
            if (TADORecordset::Unmarshal(rs->Marshal(false))->Marshal(false) != rs->Marshal(false))
                std::abort();
        } else {
            const auto rs = TADORecordset::Load(bytes);
            const QByteArray again = rs->Save(TPersistFormat::pfADTG);
            if (TADORecordset::Load(again)->Save(TPersistFormat::pfADTG) != again) std::abort();
        }
    } catch (const EDataPacketError&) {
    }
    return 0;
}
