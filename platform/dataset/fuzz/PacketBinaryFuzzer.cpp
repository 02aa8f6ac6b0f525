// Feeds arbitrary bytes to the binary packet reader: it must either read a valid packet (which
// then writes and reads back the same) or raise EDataPacketError, never crash or over-read.

#include "dataset/DBErrors.h"
#include "dataset/DataPacket.h"

#include <cstdint>
#include <cstdlib>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Most mutated inputs fail the checksum; half of the runs repair it so that the structure
    // readers behind it are reached.
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 12 && (data[size - 1] & 1)) {
        bytes.replace(0, 4, "VDPK");
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size() - 4));
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = char(crc >> (8 * i));
    }
    try {
        const TDataPacket p = TDataPacket::FromBinary(bytes);
        const TDataPacket again = TDataPacket::FromBinary(p.ToBinary());
        if (again.ToBinary() != p.ToBinary()) std::abort();
    } catch (const EDataPacketError&) {
    }
    return 0;
}
