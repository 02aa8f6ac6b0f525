#pragma once
// Unit QzAppServerTree: what an application server publishes to a client, as a tree: business
// modules at the top, under each its providers and server procedures. Every node is a text node
// whose text is the name. The server builds it on request and the client reads it back; the tree
// names each node's class in its stream (the module and item classes are registered with the tree
// package when the library loads).
//
// Node records, after the text node's (filer values unless said):
//   TQzAppServerBaseNode        NodeType (integer), Hint (text)
//   TQzAppServerModuleNode      the base fields, ModuleLoaded (Boolean), then six texts: FileName,
//                               ClassName, Language, Author, Notice, Reserved
//   TQzAppServerModuleItemNode  the base fields, the 16 GUID bytes raw (no kind byte),
//                               ProviderType (integer)

#include "corelib/QzTree.h"

#include <variant/Guid.h>

#include <QString>

enum class TQzAppServerTreeNodeType : qint32 { ntModule, ntProvider, ntProcedure };
enum class TQzAppServerProviderType : qint32 { ptUnknown, ptDataPacket, ptRecordset };

class TQzAppServerBaseNode : public TQzTextNode {
    VORNA_PERSISTENT(TQzAppServerBaseNode)

    TQzAppServerTreeNodeType NodeType() const noexcept { return m_nodeType; }
    void SetNodeType(TQzAppServerTreeNodeType v) { m_nodeType = v; }
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& v) { m_hint = v; }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    TQzAppServerTreeNodeType m_nodeType = TQzAppServerTreeNodeType::ntModule;
    QString m_hint;
};

class TQzAppServerModuleNode : public TQzAppServerBaseNode {
    VORNA_PERSISTENT(TQzAppServerModuleNode)

    bool ModuleLoaded() const noexcept { return m_moduleLoaded; }
    void SetModuleLoaded(bool v) { m_moduleLoaded = v; }
    const QString& FileName() const noexcept { return m_fileName; }
    void SetFileName(const QString& v) { m_fileName = v; }
    // The module's class name (the record's ClassName field).
    const QString& ModuleClassName() const noexcept { return m_className; }
    void SetModuleClassName(const QString& v) { m_className = v; }
    const QString& Language() const noexcept { return m_language; }
    void SetLanguage(const QString& v) { m_language = v; }
    const QString& Author() const noexcept { return m_author; }
    void SetAuthor(const QString& v) { m_author = v; }
    // The module's rights notice.
    const QString& Notice() const noexcept { return m_notice; }
    void SetNotice(const QString& v) { m_notice = v; }
    // Carried in the record; the server leaves it empty.
    const QString& Reserved() const noexcept { return m_reserved; }
    void SetReserved(const QString& v) { m_reserved = v; }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    bool m_moduleLoaded = false;
    QString m_fileName;
    QString m_className;
    QString m_language;
    QString m_author;
    QString m_notice;
    QString m_reserved;
};

class TQzAppServerModuleItemNode : public TQzAppServerBaseNode {
    VORNA_PERSISTENT(TQzAppServerModuleItemNode)

    const TGUID& ID() const noexcept { return m_id; }
    void SetID(const TGUID& v) { m_id = v; }
    TQzAppServerProviderType ProviderType() const noexcept { return m_providerType; }
    void SetProviderType(TQzAppServerProviderType v) { m_providerType = v; }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    TGUID m_id;
    TQzAppServerProviderType m_providerType = TQzAppServerProviderType::ptUnknown;
};

class TQzAppServerModuleTree : public TCustomQzTree {
    VORNA_PERSISTENT(TQzAppServerModuleTree)

    // Default node class TQzAppServerBaseNode; node classes named in the stream.
    TQzAppServerModuleTree();

    // A new top-level module node (NodeType ntModule).
    TQzAppServerModuleNode* AddModule(const QString& name, const QString& hint, bool moduleLoaded);
    // A new provider or procedure under `moduleNode`.
    TQzAppServerModuleItemNode* AddModuleItem(TQzAppServerModuleNode* moduleNode, const QString& name,
                                              const QString& hint, const TGUID& id,
                                              TQzAppServerTreeNodeType nodeType,
                                              TQzAppServerProviderType providerType);
};
