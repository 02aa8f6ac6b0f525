#pragma once
// The tree base package: an ordered tree of typed nodes saved as a stream. The catalog, action,
// installed-files, profiles, server module and server info trees derive from it.
//
// Shape. A tree owns a root node (made on first use from GetRootNodeClass, so that the class of
// the complete tree answers; the default node class unless a tree answers another) and, below
// it, the nodes in order. Navigation never answers the
// root: GetParent of a top-level node is nullptr (callers take the tree's root), GetFirst,
// GetNext, GetPrev and GetLast walk the nodes below the root in pre-order.
//
// Node classes. Each node class is a persistent class with a factory (PropertyTable.h). A class
// registers itself by name (RegisterNodeClass) so that a reading tree can create it; the tree's
// default node class is always known to it.
//
// Stream (SaveToStream / LoadFromStream), every value in the filer encoding of Filer.h:
//
//   header   signature  text (kind 6 for up to 255 bytes: 06, length, characters)
//            version    integer in its shortest kind (a version of 2^31 or more as kind 19)
//   body     flags      integer: bit 0 set when every node names its class
//            count      integer: the number of nodes below the root
//            count x node, in pre-order:
//              level    integer: 1 for a top-level node, one more for each level below; a node
//                       is a child of the last node read one level up
//              class    text: the node's registered class name (only with flag bit 0)
//              size     integer: the length of the record in bytes
//              record   what the node's WriteNode wrote (TCustomQzNode: its stored published
//                       properties and vaNull; TQzTextNode then its text as a text value)
//
// The root itself is not in the stream. A reader hands each record to the node's ReadNode on a
// reader of just those bytes: a node never reads into the next one, and bytes a node leaves
// unread (a later version's fields) are skipped. The tree's option TypedNodes chooses flag bit 0
// when writing; a reader follows the flag of the stream, creating named classes through the
// registry (or the tree's default class when the name is that class's) and, without names, the
// tree's default class.
//
// Trees that set no signature write "QzTree", version 1; a tree reads only its own signature
// unless IsValidSignature says otherwise, and keeps its own Signature and Version (ReadHeader
// hands the stream's version to ReadBody). Errors: EQzTreeError for a refused
// signature ("Недопустимая сигнатура потока дерева: \"%s\""), an unknown class ("Класс узла %s
// не зарегистрирован") or a malformed body; the filer's EReadError for malformed values.

#include "corelib/Filer.h"
#include "corelib/Persistent.h"

#include <variant/Exceptions.h>

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

VORNA_EXCEPTION(EQzTreeError, Exception)

class TCustomQzTree;

class TCustomQzNode : public TPersistent {
    VORNA_PERSISTENT(TCustomQzNode)

    TCustomQzNode() = default;
    ~TCustomQzNode() override;

    // The parent node; nullptr for a top-level node, the root and a node outside any tree.
    TCustomQzNode* GetParent() const;
    TCustomQzTree* GetParentTree() const noexcept { return m_tree; }
    bool IsRoot() const noexcept;
    // 0 for the root, 1 for a top-level node.
    int Level() const;

    int Count() const noexcept { return int(m_children.size()); }
    // EQzTreeError "Item index out of bounds!" outside 0..Count-1.
    TCustomQzNode* GetItem(int index) const;
    int Index() const noexcept { return m_index; }
    TCustomQzNode* GetFirstChild() const;
    TCustomQzNode* GetLastChild() const;
    TCustomQzNode* GetNextSibling() const;
    TCustomQzNode* GetPrevSibling() const;

    // From another node: the published properties both classes have.
    void Assign(const TPersistent& source) override;
    // The node's record: its stored published properties and the end of their list.
    virtual void WriteNode(TWriter& writer) const;
    virtual void ReadNode(TReader& reader, quint32 version);

private:
    friend class TCustomQzTree;
    TCustomQzNode* m_parent = nullptr; // the root for a top-level node
    TCustomQzTree* m_tree = nullptr;
    std::vector<std::unique_ptr<TCustomQzNode>> m_children;
    int m_index = -1;
};

class TQzTextNode : public TCustomQzNode {
    VORNA_PERSISTENT(TQzTextNode)

    virtual void SetText(const QString& text) { m_text = text; }
    virtual QString GetText() const { return m_text; }

    // The base copy, then the text of a text node.
    void Assign(const TPersistent& source) override;
    // The base record, then the text.
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    QString m_text;
};

// Node classes a reading tree can create by name. The class must descend from TCustomQzNode and
// be creatable (EQzTreeError otherwise); registering a name again replaces it.
void RegisterNodeClass(const TClassInfo& nodeClass);
void RegisterNodeClasses(std::initializer_list<const TClassInfo*> nodeClasses);
void UnregisterNodeClass(const TClassInfo& nodeClass);
void UnregisterNodeClasses(std::initializer_list<const TClassInfo*> nodeClasses);
const TClassInfo* FindNodeClass(const QString& name); // ignoring case; nullptr when none

// Where InsertNode, CopyTo and MoveTo put a node, relative to a target node. A null target
// stands for the tree's root, so the child modes then work on the top level.
enum TQzNodeAttachMode {
    naInsertBefore,  // beside the target, just before it
    naInsertAfter,   // beside the target, just after it
    naAddChildFirst, // the target's first child
    naAddChild,      // the target's last child
    // CopyTo and MoveTo only: the source's children (not the source itself) become the target's
    // last children, in order.
    naAddChildren
};

// Visits a node; setting `abort` ends the walk.
using TQzTreeIterateProc = std::function<void(TCustomQzTree& tree, TCustomQzNode& node, bool& abort)>;

class TCustomQzTree : public TPersistent {
    VORNA_PERSISTENT(TCustomQzTree)

    TCustomQzTree();
    ~TCustomQzTree() override;

    TCustomQzNode* GetRootNode() const;
    // The class of nodes made without one (nullptr: TQzTextNode).
    const TClassInfo& DefaultNodeClass() const noexcept { return *m_defaultNodeClass; }
    void SetDefaultNodeClass(const TClassInfo* nodeClass);
    // When set, the body names each node's class (see the top of this file).
    bool TypedNodes() const noexcept { return m_typedNodes; }
    void SetTypedNodes(bool value) { m_typedNodes = value; }
    const QString& Signature() const noexcept { return m_signature; }
    void SetSignature(const QString& signature) { m_signature = signature; }
    quint32 Version() const noexcept { return m_version; }
    void SetVersion(quint32 version) { m_version = version; }

    // A new last child of `parent` (nullptr: a top-level node) of `nodeClass` (nullptr: the
    // default class).
    TCustomQzNode* AddChild(TCustomQzNode* parent, const TClassInfo* nodeClass = nullptr);
    // A new last node beside `sibling` (nullptr: a top-level node).
    TCustomQzNode* Add(TCustomQzNode* sibling, const TClassInfo* nodeClass = nullptr);
    // A new node of `nodeClass` (nullptr: the default class) placed by `mode` relative to
    // `target`. EQzTreeError for naAddChildren, for a target of another tree and for a place
    // beside the root.
    TCustomQzNode* InsertNode(TCustomQzNode* target, TQzNodeAttachMode mode,
                              const TClassInfo* nodeClass = nullptr);
    // Removes and frees the node with everything below it, telling DoDeleteNode of each node
    // first (the node before its children). The root and other trees' nodes are left alone.
    void DeleteNode(TCustomQzNode* node);
    void Delete(TCustomQzNode* node) { DeleteNode(node); }
    // Removes and frees every node below `node` (nullptr: the root); `node` itself stays.
    void DeleteChildren(TCustomQzNode* node);
    // Removes all nodes; the root object stays.
    void Clear();
    int Count() const; // the nodes below the root
    int GetTotalCount() const { return Count(); }
    // The node's 0-based position in pre-order among the tree's nodes; -1 for the root, nullptr
    // and a node of another tree.
    int AbsoluteIndex(const TCustomQzNode* node) const;
    // 0 for a top-level node (one less than TCustomQzNode::Level); -1 for the root and nullptr.
    int GetNodeLevel(const TCustomQzNode* node) const;

    TCustomQzNode* GetFirst() const;
    TCustomQzNode* GetNext(const TCustomQzNode* node) const; // pre-order; nullptr after the last
    TCustomQzNode* GetPrev(const TCustomQzNode* node) const; // nullptr before the first
    TCustomQzNode* GetLast() const;
    // Of `node`, or of the root for nullptr.
    TCustomQzNode* GetFirstChild(const TCustomQzNode* node) const;
    TCustomQzNode* GetLastChild(const TCustomQzNode* node) const;
    TCustomQzNode* GetNextSibling(const TCustomQzNode* node) const;
    TCustomQzNode* GetPrevSibling(const TCustomQzNode* node) const;
    // `start` (nullptr: the root) and everything below it in pre-order, until `proc` aborts;
    // `start` itself is visited only with `includeStart`.
    void IterateSubtree(TCustomQzNode* start, const TQzTreeIterateProc& proc, bool includeStart = true);

    // Copying and moving, also from or into another tree. The destination is `target`'s tree, or
    // this tree for a null target (its root). A copy has the classes of its originals, each
    // assigned from its original, so copies keep whatever identity their class copies (catalog
    // nodes keep their GUIDs; a caller that wants new ones gives them afterwards).
    //   CopyTo   `withChildren` copies each copied node's subtree too; without it only the node
    //            (with naAddChildren: only the source's direct children). Answers the first node
    //            made, nullptr when naAddChildren found no children.
    //   MoveTo   moves the node with its whole subtree (naAddChildren: the children with theirs).
    // EQzTreeError, with nothing changed, for a null source, a root as the node itself (a root's
    // children may go with naAddChildren), a place beside a root, and a target that is the source
    // (child modes) or lies below it: a node never goes inside itself.
    TCustomQzNode* CopyTo(TCustomQzNode* source, TCustomQzNode* target, TQzNodeAttachMode mode,
                          bool withChildren);
    void MoveTo(TCustomQzNode* source, TCustomQzNode* target, TQzNodeAttachMode mode);
    // Whether `ancestor` lies above `node` in the same tree (the root is above every node; a node
    // is not its own ancestor); false for nullptr.
    static bool HasAsParent(const TCustomQzNode* node, const TCustomQzNode* ancestor);
    // The tree that owns `node`; nullptr for nullptr and a node outside any tree.
    static TCustomQzTree* TreeFromNode(const TCustomQzNode* node) {
        return node ? node->GetParentTree() : nullptr;
    }

    // From another tree: copies of its nodes (same classes, each assigned from its original).
    void Assign(const TPersistent& source) override;

    virtual bool IsValidSignature(const QString& signature) const { return signature == m_signature; }
    virtual void WriteHeader(TWriter& writer) const;
    virtual void WriteBody(TWriter& writer) const;
    virtual void ReadHeader(TReader& reader, quint32& version);
    virtual void ReadBody(TReader& reader, quint32 version);
    // Called before `node` leaves the tree (`clearing`: the whole tree is being cleared).
    virtual void DoDeleteNode(TCustomQzNode* node, bool clearing);
    virtual const TClassInfo& GetRootNodeClass() const { return *m_defaultNodeClass; }

    // The file is replaced as a whole (written beside it, then renamed).
    virtual void SaveToFile(const QString& fileName);
    virtual void SaveToStream(QIODevice& stream);
    virtual void LoadFromFile(const QString& fileName);
    // Clears the tree, then reads header and body.
    virtual void LoadFromStream(QIODevice& stream);

private:
    TCustomQzNode* Attach(TCustomQzNode* parent, const TClassInfo& nodeClass);
    TCustomQzNode* Attach(TCustomQzNode* parent, std::unique_ptr<TCustomQzNode> node);
    // Hangs a node that belongs to no parent where `mode` says; answers it.
    TCustomQzNode* Place(std::unique_ptr<TCustomQzNode> node, TCustomQzNode* target, TQzNodeAttachMode mode);
    // Takes a node out of its parent, its subtree with it.
    static std::unique_ptr<TCustomQzNode> Detach(TCustomQzNode* node);
    // The destination of a copy or a move, checked against the source (see CopyTo).
    TCustomQzNode* CheckedTarget(const TCustomQzNode* source, TCustomQzNode* target, TQzNodeAttachMode mode);
    const TClassInfo& ReadingClass(const QString& name) const;

    mutable std::unique_ptr<TCustomQzNode> m_root;
    const TClassInfo* m_defaultNodeClass;
    bool m_typedNodes = false;
    QString m_signature = QStringLiteral("QzTree");
    quint32 m_version = 1;
};

// A tree of text nodes with typed adding and iteration.
class TQzTextTree : public TCustomQzTree {
    VORNA_PERSISTENT(TQzTextTree)

    using TCustomQzTree::AddChild;
    TQzTextNode* AddChild(TQzTextNode* parent, const QString& text, const TClassInfo* nodeClass = nullptr);
    TQzTextNode* GetFirst() const { return dynamic_cast<TQzTextNode*>(TCustomQzTree::GetFirst()); }
    TQzTextNode* GetNext(const TCustomQzNode* node) const {
        return dynamic_cast<TQzTextNode*>(TCustomQzTree::GetNext(node));
    }
    TQzTextNode* GetPrev(const TCustomQzNode* node) const {
        return dynamic_cast<TQzTextNode*>(TCustomQzTree::GetPrev(node));
    }
    TQzTextNode* GetLast() const { return dynamic_cast<TQzTextNode*>(TCustomQzTree::GetLast()); }
};
