// Reads any bytes as a scheme stream, previews included, and lays every entry over a caption
// options object (colour, font with nested properties): a malformed input is an Exception and
// nothing else; what reads writes a stream that reads back to the same entries, and whose own
// bytes it writes again unchanged.
#include "clientkit/PropertyRecords.h"
#include "clientkit/QzGroupBox.h"
#include "clientkit/QzScheme.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <cstdlib>

namespace {

QByteArray Save(const TQzScheme& scheme) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    scheme.SaveToStream(out);
    return out.data();
}

void Apply(const QByteArray& props) {
    QBuffer stream(const_cast<QByteArray*>(&props));
    stream.open(QIODevice::ReadOnly);
    THighlightOptions options;
    try {
        ReadPropertyRecords(stream, options);
    } catch (const Exception&) {
        // A malformed property stream is an error like any other.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("vorna.properties.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TQzScheme scheme;
    scheme.SetLoadPreviews(true);
    try {
        scheme.LoadFromStream(in);
    } catch (const Exception&) {
        if (scheme.GetCount() != 0) std::abort(); // a failed load leaves the scheme empty
        return 0;
    }
    const QByteArray written = Save(scheme);
    QBuffer again(const_cast<QByteArray*>(&written));
    again.open(QIODevice::ReadOnly);
    TQzScheme copy;
    copy.SetLoadPreviews(true);
    copy.LoadFromStream(again);
    if (copy.GetCount() != scheme.GetCount() || Save(copy) != written) std::abort();
    for (int i = 0; i < scheme.GetCount(); ++i)
        if (copy.GetClassNames(i) != scheme.GetClassNames(i) ||
            copy.GetStreamScheme(i) != scheme.GetStreamScheme(i) ||
            copy.GetDescriptions(i) != scheme.GetDescriptions(i) ||
            copy.GetPreviewData(i) != scheme.GetPreviewData(i))
            std::abort();
    for (int i = 0; i < scheme.GetCount(); ++i)
        Apply(scheme.GetStreamScheme(i));
    return 0;
}
