// Feeds arbitrary bytes to the packet row writer as a text read straight from an engine: the
// row must come out as the one written from the string the bytes decode to, whether the bytes
// are copied (plain UTF-8) or decoded and encoded again (anything else).

#include "PacketCodec.h"

#include <variant/Utf8Text.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto meta = [] {
        auto m = std::make_shared<TPacketMetadata>();
        m->Fields = {{QStringLiteral("NAME"), TFieldType::ftString, 40},
                     {QStringLiteral("MEMO"), TFieldType::ftMemo},
                     {QStringLiteral("DATA"), TFieldType::ftBlob},
                     {QStringLiteral("ANY"), TFieldType::ftVariant}};
        return m;
    }();
    // The whole input, and the part of it a short text's room holds, which is copied there.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view texts[] = {input, input.substr(0, 126)};
    packet::RowPacketWriter straight(meta, 0);
    packet::RowPacketWriter decoded(meta, 0);
    for (const std::string_view text : texts) {
        const Variant unread;
        const std::vector<const Variant*> values(meta->Fields.size(), &unread);
        const std::vector<const std::string_view*> fieldTexts(meta->Fields.size(), &text);
        straight.Row(std::uint32_t(straight.RowCount() + 1), values, fieldTexts);
        const Variant value(Utf8Text(text.data(), qsizetype(text.size())));
        decoded.Row(std::uint32_t(decoded.RowCount() + 1), std::vector<Variant>(meta->Fields.size(), value));
    }
    if (straight.Finish() != decoded.Finish()) std::abort();
    return 0;
}
