// Reads any bytes as the record of a view node, a dictionary node or an installed-files folder,
// as a catalog or installed-files stream hands each node its record. The first byte chooses the
// class, the second the stream version the record is read with (the versions the readers test),
// the rest is the record. A record that reads must write, and what it writes must read back and
// write the same bytes again. Only the system's own errors may come out.

#include "catalog/DictNodes.h"
#include "catalog/QzAppFolder.h"
#include "catalog/QzContents.h"
#include "catalog/QzReportTree.h"

#include <cstdlib>
#include <memory>

namespace {

const quint32 Versions[] = {0x3FFFF, 0x40001, 0x4000C, 0x4000D, 0x4000E, 0x4000F, 0x40013, 0x40014, 0x40015};

std::unique_ptr<TCustomQzNode> Make(quint8 kind) {
    switch (kind % 3) {
    case 0:
        return std::make_unique<TQzReportNode>();
    case 1:
        return std::make_unique<TDictNode>();
    default:
        return std::make_unique<TQzAppFolder>();
    }
}

QByteArray Written(const TCustomQzNode& node) {
    TWriter writer;
    node.WriteNode(writer);
    return writer.Data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const quint32 version = Versions[data[1] % std::size(Versions)];
    const QByteArray record(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    std::unique_ptr<TCustomQzNode> node = Make(data[0]);
    try {
        TReader reader(record);
        node->ReadNode(reader, version);
    } catch (const Exception&) {
        return 0;
    }
    QByteArray written;
    try {
        written = Written(*node);
    } catch (const EWriteError&) {
        return 0; // a text or blob the current layout cannot hold
    }
    std::unique_ptr<TCustomQzNode> again = Make(data[0]);
    TReader reader(written);
    again->ReadNode(reader, ContentsVersion::Current);
    if (Written(*again) != written) std::abort();
    return 0;
}
