// Feeds arbitrary bytes to the block decoder and to the variant reader: they must read whole
// blocks and values or raise EDataBlockError / EVariantError, never crash or over-read; what
// reads back writes again to the same bytes' meaning.

#include "rpc/DataBlock.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TBlockDecoder decoder(1 << 20);
        decoder.Feed(bytes);
        while (auto b = decoder.Next()) (void)b->ToBytes();
    } catch (const EDataBlockError&) {
    }
    try {
        TVariantReader reader(bytes);
        while (!reader.AtEnd()) {
            bool byRef = false;
            TVarType refType = varVariant;
            const Variant v = reader.ReadVariant(byRef, refType);
            TVariantWriter writer;
            writer.WriteVariant(v);
            const QByteArray again = writer.Take();
            TVariantReader second(again);
            if (!second.ReadVariant().Identical(v) || !second.AtEnd()) std::abort();
        }
    } catch (const EDataBlockError&) {
    } catch (const EVariantError&) {
    }
    return 0;
}
