#pragma once
// Unit SvrTreeInfo: how the server describes itself to monitoring clients. A small tree of
// named nodes, each with a parameter list (sessions at the top, their business modules below,
// program version and the like in the lists), saved and read as a tree stream (QzTree.h).
//
// Node record, after the text node's: the parameter list as one collection value
// (TWriter::WriteParams: vaCollection, each item's properties, vaNull). Reading a record
// without that collection raises the filer's EReadError.

#include <corelib/QzParams.h>
#include <corelib/QzTree.h>

#include <QString>
#include <memory>

class TSvrTreeInfoNode : public TQzTextNode {
    VORNA_PERSISTENT(TSvrTreeInfoNode)

    TSvrTreeInfoNode();
    ~TSvrTreeInfoNode() override;

    // The node's own list, made with the node and freed with it.
    TQzParams* Params() const noexcept { return m_params.get(); }

    TSvrTreeInfoNode* GetFirstChild() const;
    TSvrTreeInfoNode* GetNextSibling() const;

    // The text node's copy, then, from another info node, a copy of its parameters.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    std::unique_ptr<TQzParams> m_params;
};

class TSvrTreeInfo : public TCustomQzTree {
    VORNA_PERSISTENT(TSvrTreeInfo)

    // An empty tree whose nodes are all TSvrTreeInfoNode.
    TSvrTreeInfo();

    // A new last child of `parent` (nullptr: a top-level node) with that text; its list receives
    // a copy of `params` when they are given.
    TSvrTreeInfoNode* AddChild(TSvrTreeInfoNode* parent, const QString& text,
                               const TParams* params = nullptr);
    TSvrTreeInfoNode* GetFirst() const;
};
