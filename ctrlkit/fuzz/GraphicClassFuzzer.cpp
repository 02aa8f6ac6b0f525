// Reads any bytes as a stored picture's value, as a byte array and as a string, and tells its
// class. Short, cut and damaged values must give a class of the table or none, the same for
// both forms, and never read past their end.

#include "ctrlkit/QzGraphicClasses.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString found = GraphicClassOfBytes(bytes);
    if (!found.isEmpty() && found != gcJpeg && found != gcIcon && found != gcMetafile) std::abort();

    QString fromBytes = QStringLiteral("default");
    GetGraphicClassByValue(Variant::FromBytes(bytes), fromBytes);
    if (fromBytes != (found.isEmpty() ? QStringLiteral("default") : found)) std::abort();

    QString fromText = QStringLiteral("default");
    GetGraphicClassByValue(Variant(QString::fromLatin1(bytes)), fromText);
    if (fromText != fromBytes) std::abort();
    return 0;
}
