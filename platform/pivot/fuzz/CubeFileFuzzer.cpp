// The pivot's own file is outside bytes: any input loads or is refused with EPivotError.

#include "pivot/PivotCube.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TPivotCube cube;
    try {
        cube.LoadFromStream(buffer);
        (void)cube.RowCount();
    } catch (const EPivotError&) {
    }
    return 0;
}
