// Reads any text as a GUID in whatever form its length names, and any bytes as a contents blob
// and a tagged variant: never raises, never reads out of range, and what it reads writes back.
#include "corelib/GuidForms.h"
#include "corelib/TaggedVariants.h"
#include "corelib/VarContents.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const TGUID guid = StringToGUIDEx(text);
    if (!IsNullGUID(guid) && StringToGUIDEx(GUIDToStringEx(guid, int(text.size()))) != guid) std::abort();

    const Variant blob = Variant::FromBytes(bytes);
    QBuffer target;
    target.setData("previous content");
    target.open(QIODevice::ReadWrite);
    const TGUID owner = VarToContentsStream(blob, &target);
    if (size >= 16) {
        if (target.data() != bytes.mid(16) || owner != TGUID::FromBytes(bytes.left(16))) std::abort();
    } else if (target.data() != "previous content" || owner != NULL_GUID) {
        std::abort();
    }

    (void)VarTypeEx(blob);
    (void)VarIsEqual(blob, VarFromGUID(guid));
    if (VarIsFloat(blob)) (void)VarIsEqual(blob, Variant(double(VarToFloat(blob))));
    (void)SafeVarToStr(blob);
    return 0;
}
