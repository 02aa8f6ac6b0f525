// The layout reader on arbitrary bytes: it either refuses them with ELayoutError, leaving the
// report as it was, or reads a design that writes back to the very same bytes.

#include "reports/BandReport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TfrReport* report = [] {
        auto* r = new TfrReport;
        r->Title = QStringLiteral("до чтения");
        return r;
    }();
    const QByteArray before = report->SaveToBytes();
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        report->LoadFromBytes(bytes);
    } catch (const ELayoutError&) {
        if (report->SaveToBytes() != before) std::abort(); // a refused layout changed the report
        return 0;
    }
    if (report->SaveToBytes() != bytes.toByteArray()) std::abort(); // read and written differ
    return 0;
}
