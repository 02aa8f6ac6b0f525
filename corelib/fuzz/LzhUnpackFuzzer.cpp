// Unpacks any bytes as an LZH stream; packing the output again must round-trip.
#include "corelib/LZH.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QBuffer source, dest;
    source.setData(QByteArray("LZH") + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    UnPackStream(source, dest);
    dest.close();

    QBuffer plain, packed, again;
    plain.setData(dest.data());
    plain.open(QIODevice::ReadOnly);
    packed.open(QIODevice::ReadWrite);
    PackStream(plain, packed);
    packed.seek(0);
    again.open(QIODevice::WriteOnly);
    UnPackStream(packed, again);
    if (again.data() != dest.data()) std::abort();
    return 0;
}
