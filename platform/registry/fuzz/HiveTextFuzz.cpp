// Hive files are read from disk: the reader must reject damaged text and never crash, and what
// it accepts must come back unchanged after writing it out again.
#include "registry/HiveText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto tree = ParseHiveText(text);
    if (!tree) return 0;
    const QByteArray written = FormatHiveText(*tree);
    const auto again = ParseHiveText(written);
    if (!again || !(*again == *tree) || FormatHiveText(*again) != written) std::abort();
    return 0;
}
