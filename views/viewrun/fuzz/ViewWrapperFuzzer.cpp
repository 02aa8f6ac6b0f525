// View wrappers arrive inside catalog nodes from the server: any blob must either read as a
// wrapper, whose stream read back writes the same bytes again, or be refused with an error.
#include "viewrun/UserRepClasses.h"

#include <corelib/Filer.h>

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Written(const TComponent& component) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteComponentToStream(out, component);
    return out.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        RegisterViewWrapperClasses();
        return true;
    }();
    (void)registered;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TComponentPtr<TComponent> read;
    try {
        read = ReadComponentFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    auto* wrapper = dynamic_cast<TCustomReportWrapper*>(read.get());
    if (!wrapper) return 0;
    const QByteArray once = Written(*wrapper);
    QBuffer again(const_cast<QByteArray*>(&once));
    again.open(QIODevice::ReadOnly);
    TComponentPtr<TComponent> second = ReadComponentFromStream(again);
    if (Written(*second) != once) std::abort();
    return 0;
}
