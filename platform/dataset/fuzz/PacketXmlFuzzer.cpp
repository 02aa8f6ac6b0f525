// Feeds arbitrary text to the XML packet reader: a valid packet, or EDataPacketError.

#include "dataset/DBErrors.h"
#include "dataset/DataPacket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const TDataPacket p = TDataPacket::FromXml(bytes);
        const TDataPacket again = TDataPacket::FromXml(p.ToXml());
        if (again.ToBinary() != p.ToBinary()) std::abort();
    } catch (const EDataPacketError&) {
    }
    return 0;
}
