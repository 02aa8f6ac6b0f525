// Layout files come from users' disks: any bytes must either read as a layout or be refused.
#include "pivotlib/QzDCubeLayout.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const TQzDCubeLayout layout = ReadQzDCubeLayout(bytes);
        (void)WriteQzDCubeLayout(layout);
    } catch (const EQzLayoutError&) {
    }
    return 0;
}
