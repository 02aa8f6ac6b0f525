// Decodes any bytes as a protected packet under each switch setting: the only outcomes allowed
// are a payload or EQzPacketError.
#include "corelib/QzCiphers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr TGUID key = TGUID::Parse("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    const Variant packet =
        Variant::FromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (std::uint8_t cipher : {0, 1})
        for (std::uint8_t compression : {1, 3}) {
            try {
                QzDecryptVarData(packet, key, cipher, compression);
            } catch (const EQzPacketError&) {
            }
        }
    QzDecryptVarData(packet, key, 1, 0);
    return 0;
}
