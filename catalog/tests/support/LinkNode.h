#pragma once
// A node kind of another package, as later kinds plug into the catalog: it refers to another
// node by GUID and carries a blob in its record. Registered by name in the tests that stream it.

#include <catalog/NodeRecords.h>
#include <catalog/QzContentNodes.h>

class TTestLinkNode : public TCustomQzDocumentNode {
    VORNA_PERSISTENT(TTestLinkNode)

    TGUID target;
    QByteArray blob;

    bool IsUsedByNode(const TCustomQzContentNode* node) const override {
        return node && node->ID() == target;
    }
    void Assign(const TPersistent& source) override {
        TCustomQzDocumentNode::Assign(source);
        if (auto* other = dynamic_cast<const TTestLinkNode*>(&source)) {
            target = other->target;
            blob = other->blob;
        }
    }
    void WriteNode(TWriter& writer) const override {
        TCustomQzDocumentNode::WriteNode(writer);
        WriteRawGUID(writer, target);
        WriteBlob(writer, blob, GetText(), QStringLiteral("blob"));
    }
    void ReadNode(TReader& reader, quint32 version) override {
        TCustomQzDocumentNode::ReadNode(reader, version);
        target = ReadRawGUID(reader);
        blob = ReadBlob(reader);
    }
};

inline const TClassInfo& TTestLinkNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TTestLinkNode>(QStringLiteral("TTestLinkNode"), &TCustomQzDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}
