// The saved state of the condition builder comes from the user's filters file: any bytes either
// load or raise EFilterStateError, and what loads gives a filter text.

#include "widgets/FilterBuilder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFilterBuilder builder;
    builder.AddField(QStringLiteral("NAME"), QString(), TFieldType::ftString);
    builder.AddField(QStringLiteral("QTY"), QString(), TFieldType::ftInteger);
    try {
        builder.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        (void)builder.FilterText();
        (void)builder.SaveToBytes();
    } catch (const EFilterStateError&) {
    }
    return 0;
}
