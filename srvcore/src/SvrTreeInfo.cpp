/*
 * A text tree whose nodes each carry a parameter list besides their text. The tree makes
 * TSvrTreeInfoNode its default node class, and the nodes copy, write and read their parameters
 * right after the inherited part. The typed getters narrow the base class's results to the info
 * node.
 */
#include "srvcore/SvrTreeInfo.h"

namespace {

// The unit's start: a tree that names its node classes can create info nodes by name.
const bool NodeClassRegistered = [] {
    // StaticClass builds its description on first use, so it is ready even this early, during
    // static initialization.
    RegisterNodeClass(TSvrTreeInfoNode::StaticClass());
    return true;
}();

} // namespace

const TClassInfo& TSvrTreeInfoNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TSvrTreeInfoNode>(QStringLiteral("TSvrTreeInfoNode"), &TQzTextNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TSvrTreeInfoNode::TSvrTreeInfoNode() : m_params(std::make_unique<TQzParams>(this)) {}

TSvrTreeInfoNode::~TSvrTreeInfoNode() = default;

TSvrTreeInfoNode* TSvrTreeInfoNode::GetFirstChild() const {
    // Null both when there is no child and when the child is a node of another class.
    return dynamic_cast<TSvrTreeInfoNode*>(TQzTextNode::GetFirstChild());
}

TSvrTreeInfoNode* TSvrTreeInfoNode::GetNextSibling() const {
    return dynamic_cast<TSvrTreeInfoNode*>(TQzTextNode::GetNextSibling());
}

void TSvrTreeInfoNode::Assign(const TPersistent& source) {
    TQzTextNode::Assign(source);
    // A source of another class leaves the present parameters as they are.
    if (auto* node = dynamic_cast<const TSvrTreeInfoNode*>(&source)) m_params->Assign(*node->m_params);
}

void TSvrTreeInfoNode::WriteNode(TWriter& writer) const {
    TQzTextNode::WriteNode(writer);
    // ReadNode must read in this same order, the inherited part and then the parameters.
    writer.WriteParams(*m_params);
}

void TSvrTreeInfoNode::ReadNode(TReader& reader, quint32 version) {
    TQzTextNode::ReadNode(reader, version);
    reader.ReadParams(*m_params);
}

const TClassInfo& TSvrTreeInfo::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TSvrTreeInfo>(QStringLiteral("TSvrTreeInfo"), &TCustomQzTree::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TSvrTreeInfo::TSvrTreeInfo() {
    SetDefaultNodeClass(&TSvrTreeInfoNode::StaticClass());
}

TSvrTreeInfoNode* TSvrTreeInfo::AddChild(TSvrTreeInfoNode* parent, const QString& text,
                                         const TParams* params) {
    // The cast relies on the class passed in this very call.
    auto* node =
        static_cast<TSvrTreeInfoNode*>(TCustomQzTree::AddChild(parent, &TSvrTreeInfoNode::StaticClass()));
    node->SetText(text);
    // Null params leave the node's own list as it was constructed.
    if (params) node->Params()->Assign(*params);
    return node;
}

TSvrTreeInfoNode* TSvrTreeInfo::GetFirst() const {
    return dynamic_cast<TSvrTreeInfoNode*>(TCustomQzTree::GetFirst());
}
