// Reads any bytes as a server info tree, as a monitoring program reads what a server sends.
// The first byte chooses how the input is used:
//   0     the whole rest as the stream
//   other the rest as the body behind the header the tree writes
// A readable tree must save and load again to the same bytes. Only the system's own errors may
// come out.

#include "srvcore/SvrTreeInfo.h"

#include <QBuffer>
#include <cstdlib>

namespace {

QByteArray Saved(TSvrTreeInfo& tree) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    tree.SaveToStream(out);
    return bytes;
}

void Load(TSvrTreeInfo& tree, QByteArray bytes) {
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    tree.LoadFromStream(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray stream;
    if (data[0] == 0) {
        stream = rest;
    } else {
        QBuffer out(&stream);
        out.open(QIODevice::WriteOnly);
        TSvrTreeInfo empty;
        TWriter writer(out);
        writer.WriteString(empty.Signature());
        writer.WriteInteger(empty.Version());
        writer.Write(rest);
    }
    TSvrTreeInfo tree;
    try {
        Load(tree, stream);
    } catch (const Exception&) {
        return 0;
    }
    const QByteArray saved = Saved(tree);
    TSvrTreeInfo again;
    Load(again, saved);
    if (Saved(again) != saved) std::abort();
    return 0;
}
