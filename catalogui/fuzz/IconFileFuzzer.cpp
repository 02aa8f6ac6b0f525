// Reads any bytes as an icon file. An icon that reads must write a file that reads back and
// writes the same bytes again. Only the system's own errors may come out.

#include "catalogui/AdvancedIcon.h"

#include <QBuffer>
#include <cstdlib>

namespace {

bool Load(TAdvancedIcon& icon, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return icon.LoadFromStream(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAdvancedIcon icon;
    try {
        if (!Load(icon, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
    } catch (const EReadError&) {
        return 0;
    }
    const QByteArray saved = icon.SaveToBytes();
    if (saved.isEmpty()) return 0;
    TAdvancedIcon again;
    if (!Load(again, saved) || again.SaveToBytes() != saved) std::abort();
    return 0;
}
