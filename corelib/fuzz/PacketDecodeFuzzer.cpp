// Decodes bytes as a protected packet under each switch setting: the only outcomes allowed are a
// payload or EQzPacketError. Bytes as they come rarely get past the size prefix and the zlib
// stream, so the first byte chooses how the input is used:
//   even  the rest as a packet as it arrives
//   odd   the rest as a payload, enciphered and packed at the level of bits 1-2 of that byte (1 to
//         3): decoding must give the payload back exactly. Then the packed packet with one byte
//         changed (at the offset the first two bytes of the payload name, by the third) is
//         decoded again, so that the checks behind a well-formed prefix are reached.
#include "corelib/QzCiphers.h"

#include <QtEndian>
#include <cstdlib>

namespace {

constexpr TGUID Key = TGUID::Parse("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

void DecodeEveryWay(const Variant& packet) {
    for (std::uint8_t cipher : {0, 1})
        for (std::uint8_t compression : {1, 3}) {
            try {
                QzDecryptVarData(packet, Key, cipher, compression);
            } catch (const EQzPacketError&) {
            }
        }
    QzDecryptVarData(packet, Key, 1, 0);
}

void PackAndDecode(const QByteArray& payload, std::uint8_t level) {
    const Variant plain = Variant::FromBytes(payload);
    for (std::uint8_t cipher : {0, 1}) {
        const Variant packet = QzEncryptVarData(plain, Key, cipher, level);
        if (QzDecryptVarData(packet, Key, cipher, level).Bytes() != payload) std::abort();
        if (payload.size() < 3) continue;
        QByteArray changed = packet.Bytes();
        const qsizetype at = qFromLittleEndian<quint16>(payload.constData()) % changed.size();
        changed[at] = char(changed[at] ^ (payload[2] | 1));
        try {
            QzDecryptVarData(Variant::FromBytes(changed), Key, cipher, level);
        } catch (const EQzPacketError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1)
        PackAndDecode(rest, std::uint8_t(1 + (data[0] >> 1) % 3));
    else
        DecodeEveryWay(Variant::FromBytes(rest));
    return 0;
}
