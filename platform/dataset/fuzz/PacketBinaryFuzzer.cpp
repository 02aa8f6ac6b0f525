// Feeds arbitrary bytes to the binary packet reader and the row store's reader: they must either
// read a valid packet (which then writes and reads back the same, in both forms, and as a store)
// or raise EDataPacketError, never crash or over-read.

#include "dataset/DBErrors.h"
#include "dataset/DataPacket.h"
#include "dataset/RowStore.h"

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
    // A store of the packet's table, as the store's reader should read it from the bytes;
    // empty where the packet reader refuses them.
    const auto asPacket = [](const TRowStore& store) {
        TDataPacket p;
        p.Metadata = store.Meta();
        p.Data = store.ToTable(false);
        return p.ToBinary();
    };
    QByteArray expected;
    try {
        const TDataPacket p = TDataPacket::FromBinary(bytes);
        expected = asPacket(*TRowStore::FromTable(p.Metadata, p.Data));
        const TDataPacket again = TDataPacket::FromBinary(p.ToBinary());
        if (again.ToBinary() != p.ToBinary()) std::abort();
        // Whatever reads in the binary form reads back the same from the XML form.
        if (TDataPacket::FromXml(p.ToXml()).ToBinary() != p.ToBinary()) std::abort();
    } catch (const EDataPacketError&) {
    }
    if (!TDataPacket::IsBinary(bytes)) return 0; // a store reads any other form through a packet
    try {
        if (asPacket(*TRowStore::FromPacket(bytes)) != expected) std::abort();
    } catch (const EDataPacketError&) {
        if (!expected.isEmpty()) std::abort();
    }
    return 0;
}
