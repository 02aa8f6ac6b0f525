/*
 * Builds a tree of application server modules and their items, and lets its nodes be copied and
 * streamed. Modules go in through AddModule, and the node it returns is then passed to
 * AddModuleItem as the parent. Each node class adds its own fields on top of its base: Assign,
 * WriteNode and ReadNode call the base version first and then handle the fields the class
 * introduces. The stream carries no field names here, so WriteNode and ReadNode of a class must
 * stay mirror images in order and type.
 */
#include "corelib/QzAppServerTree.h"

namespace {

// The unit's start: a reading tree creates module and item nodes by name.
const bool NodeClassesRegistered = [] {
    // Runs during static initialisation. Calling the StaticClass functions here builds the
    // descriptions on demand, so the result doesn't depend on the order in which other units
    // initialise.
    RegisterNodeClasses({&TQzAppServerModuleNode::StaticClass(), &TQzAppServerModuleItemNode::StaticClass()});
    return true;
}();

} // namespace

// The function-local static is built once, on the first call, and the parent's description is
// built on the way. Later calls return the same object, so its address can stand for the class.
const TClassInfo& TQzAppServerBaseNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzAppServerBaseNode>(QStringLiteral("TQzAppServerBaseNode"),
                                                                       &TQzTextNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

void TQzAppServerBaseNode::Assign(const TPersistent& source) {
    TQzTextNode::Assign(source);
    // The cast gives null for a source without these fields; they then keep their present values
    // and only the base part has been handled.
    if (auto* node = dynamic_cast<const TQzAppServerBaseNode*>(&source)) {
        m_nodeType = node->m_nodeType;
        m_hint = node->m_hint;
    }
}

void TQzAppServerBaseNode::WriteNode(TWriter& writer) const {
    TQzTextNode::WriteNode(writer);
    // The enumeration is stored by its ordinal, so renumbering its values would change the meaning
    // of trees already written.
    writer.WriteInteger(qint32(m_nodeType));
    writer.WriteString(m_hint);
}

void TQzAppServerBaseNode::ReadNode(TReader& reader, quint32 version) {
    TQzTextNode::ReadNode(reader, version);
    m_nodeType = TQzAppServerTreeNodeType(reader.ReadInteger());
    m_hint = reader.ReadString();
}

const TClassInfo& TQzAppServerModuleNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzAppServerModuleNode>(QStringLiteral("TQzAppServerModuleNode"),
                                              &TQzAppServerBaseNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TQzAppServerModuleNode::Assign(const TPersistent& source) {
    TQzAppServerBaseNode::Assign(source);
    // A plain TQzAppServerBaseNode as source passes the base copy but fails this cast, leaving the
    // module's own details as they were.
    if (auto* node = dynamic_cast<const TQzAppServerModuleNode*>(&source)) {
        m_moduleLoaded = node->m_moduleLoaded;
        m_fileName = node->m_fileName;
        m_className = node->m_className;
        m_language = node->m_language;
        m_author = node->m_author;
        m_notice = node->m_notice;
        m_reserved = node->m_reserved;
    }
}

void TQzAppServerModuleNode::WriteNode(TWriter& writer) const {
    TQzAppServerBaseNode::WriteNode(writer);
    writer.WriteBoolean(m_moduleLoaded);
    // The six strings follow the flag in this fixed order, which ReadNode repeats. Moving one
    // entry in only one of the lists would put texts into the wrong fields without an error, as
    // all are strings.
    for (const QString* s : {&m_fileName, &m_className, &m_language, &m_author, &m_notice, &m_reserved})
        writer.WriteString(*s);
}

void TQzAppServerModuleNode::ReadNode(TReader& reader, quint32 version) {
    TQzAppServerBaseNode::ReadNode(reader, version);
    m_moduleLoaded = reader.ReadBoolean();
    for (QString* s : {&m_fileName, &m_className, &m_language, &m_author, &m_notice, &m_reserved})
        *s = reader.ReadString();
}

const TClassInfo& TQzAppServerModuleItemNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzAppServerModuleItemNode>(QStringLiteral("TQzAppServerModuleItemNode"),
                                                  &TQzAppServerBaseNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TQzAppServerModuleItemNode::Assign(const TPersistent& source) {
    TQzAppServerBaseNode::Assign(source);
    if (auto* node = dynamic_cast<const TQzAppServerModuleItemNode*>(&source)) {
        m_id = node->m_id;
        m_providerType = node->m_providerType;
    }
}

void TQzAppServerModuleItemNode::WriteNode(TWriter& writer) const {
    TQzAppServerBaseNode::WriteNode(writer);
    // The identifier goes out as raw bytes with no length here; ReadNode relies on there being
    // exactly 16 of them before the provider type.
    writer.Write(m_id.ToBytes());
    writer.WriteInteger(qint32(m_providerType));
}

void TQzAppServerModuleItemNode::ReadNode(TReader& reader, quint32 version) {
    TQzAppServerBaseNode::ReadNode(reader, version);
    m_id = TGUID::FromBytes(reader.ReadBytes(16));
    m_providerType = TQzAppServerProviderType(reader.ReadInteger());
}

const TClassInfo& TQzAppServerModuleTree::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzAppServerModuleTree>(QStringLiteral("TQzAppServerModuleTree"),
                                              &TCustomQzTree::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TQzAppServerModuleTree::TQzAppServerModuleTree() {
    SetDefaultNodeClass(&TQzAppServerBaseNode::StaticClass());
    SetTypedNodes(true);
}

TQzAppServerModuleNode* TQzAppServerModuleTree::AddModule(const QString& name, const QString& hint,
                                                          bool moduleLoaded) {
    // The static cast is sound only while the class passed to AddChild matches the cast's target,
    // so change both together. The null parent puts the module at the top level.
    auto* node =
        static_cast<TQzAppServerModuleNode*>(AddChild(nullptr, &TQzAppServerModuleNode::StaticClass()));
    node->SetText(name);
    node->SetHint(hint);
    node->SetNodeType(TQzAppServerTreeNodeType::ntModule);
    node->SetModuleLoaded(moduleLoaded);
    return node;
}

TQzAppServerModuleItemNode* TQzAppServerModuleTree::AddModuleItem(TQzAppServerModuleNode* moduleNode,
                                                                  const QString& name, const QString& hint,
                                                                  const TGUID& id,
                                                                  TQzAppServerTreeNodeType nodeType,
                                                                  TQzAppServerProviderType providerType) {
    // A null moduleNode would make the same kind of call as AddModule does, placing the item
    // beside the modules instead of under one.
    auto* node = static_cast<TQzAppServerModuleItemNode*>(
        AddChild(moduleNode, &TQzAppServerModuleItemNode::StaticClass()));
    node->SetText(name);
    node->SetHint(hint);
    node->SetID(id);
    node->SetNodeType(nodeType);
    node->SetProviderType(providerType);
    return node;
}
