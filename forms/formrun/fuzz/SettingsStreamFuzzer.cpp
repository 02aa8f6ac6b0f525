// The reader of byte streams kept in a node's settings file: the input as the hexadecimal text a
// file holds, then the colour rules it carries, and the input itself as a rule stream. Every
// input either reads or is refused with EReadError.

#include "formrun/GridColorsStream.h"
#include "formrun/MDSettings.h"

#include <ctrlkit/GridColors.h>
#include <variant/Exceptions.h>

#include <cstddef>
#include <cstdint>

namespace {

void ReadRules(const QByteArray& bytes) {
    TGridColors rules;
    try {
        LoadGridColorRules(bytes, rules);
        // What was read writes back to the same bytes.
        if (!bytes.isEmpty() && SaveGridColorRules(rules) != bytes) __builtin_trap();
    } catch (const EReadError&) {
        if (rules.Count() != 0) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadRules(raw);
    try {
        ReadRules(SettingsStreamBytes(QString::fromLatin1(raw)));
    } catch (const EReadError&) {
    }
    return 0;
}
