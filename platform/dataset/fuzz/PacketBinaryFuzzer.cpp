// Feeds arbitrary bytes to the binary packet reader: it must either read a valid packet (which
// then writes and reads back the same, in both forms) or raise EDataPacketError, never crash or
// over-read.

#include "dataset/DBErrors.h"
#include "dataset/DataPacket.h"

#include <cstdint>
#include <cstdlib>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Most mutated inputs fail the header or the checksum; for inputs with an odd last byte the
    // harness supplies both, so that the structure readers behind them are reached.
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 2 && (data[size - 1] & 1)) {
        bytes = QByteArray("VDPK\x01\x00", 6) + char(data[0] % 3) + char(data[1] & 1) +
                QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 3));
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
        for (int i = 0; i < 4; ++i)
            bytes += char(crc >> (8 * i));
    }
    try {
        const TDataPacket p = TDataPacket::FromBinary(bytes);
        const TDataPacket again = TDataPacket::FromBinary(p.ToBinary());
        if (again.ToBinary() != p.ToBinary()) std::abort();
        // Whatever reads in the binary form reads back the same from the XML form.
        if (TDataPacket::FromXml(p.ToXml()).ToBinary() != p.ToBinary()) std::abort();
    } catch (const EDataPacketError&) {
    }
    return 0;
}
