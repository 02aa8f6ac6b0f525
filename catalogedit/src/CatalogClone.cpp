#include "CatalogClone.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <corelib/GuidForms.h>

#include <QBuffer>
#include <vector>

namespace {

const QString CopySuffix = QStringLiteral(" (копия)");

// A tree in the node stream the catalog's body carries, without the catalog's cipher: the nodes
// keep every field of the current version.
class TNodesStream : public TQzTextTree {
public:
    TNodesStream() {
        SetTypedNodes(true);
        SetVersion(ContentsVersion::Current);
    }
};

// Every occurrence of `from` in `bytes` becomes `to` (of the same length).
void ReplaceAll(QByteArray& bytes, const QByteArray& from, const QByteArray& to) {
    for (qsizetype at = bytes.indexOf(from); at >= 0; at = bytes.indexOf(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

} // namespace

TCustomQzContentNode* CloneSubtree(TCustomQzContentNode& node) {
    TCustomQzTree* catalog = node.GetParentTree();
    if (!catalog) return nullptr;
    // The copied nodes' GUIDs and their successors. A reference to a node is kept as its GUID, in
    // 16 bytes or as braced text; a random GUID of 16 bytes never stands in a stream by chance.
    std::vector<std::pair<TGUID, TGUID>> renamed;
    catalog->IterateSubtree(&node, [&renamed](TCustomQzTree&, TCustomQzNode& copied, bool&) {
        if (auto* content = dynamic_cast<TCustomQzContentNode*>(&copied); content && !IsNullGUID(content->ID()))
            renamed.emplace_back(content->ID(), CreateGUID());
    });

    TNodesStream copy;
    copy.CopyTo(&node, nullptr, naAddChild, true);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    copy.SaveToStream(stream);
    QByteArray bytes = stream.data();
    for (const auto& [from, to] : renamed) {
        ReplaceAll(bytes, from.ToBytes(), to.ToBytes());
        ReplaceAll(bytes, GUIDToString(from).toLatin1(), GUIDToString(to).toLatin1());
        ReplaceAll(bytes, GUIDToString(from).toLower().toLatin1(), GUIDToString(to).toLower().toLatin1());
    }
    TNodesStream clone;
    QBuffer renamedStream(&bytes);
    renamedStream.open(QIODevice::ReadOnly);
    clone.LoadFromStream(renamedStream);

    auto* top = static_cast<TCustomQzContentNode*>(catalog->CopyTo(clone.GetFirst(), &node, naInsertAfter, true));
    if (top) top->SetText(node.GetText() + CopySuffix);
    return top;
}
