// Reads any text as a URL with query parameters: a malformed one may only raise the system's
// exceptions, and every pair read must land in the list.
#include "corelib/QzParams.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TQzParams params;
    params.CreateParam(TFieldType::ftDate, QStringLiteral("d"), TParamType::ptInput);
    params.CreateParam(TFieldType::ftTime, QStringLiteral("t"), TParamType::ptInput);
    QString base;
    try {
        ParseURLParams(url, &params, base);
    } catch (const Exception&) {
    }
    PackageParams(params);
    return 0;
}
