/*
 * Keeps trees of nodes of registered classes and saves them to and loads them from a stream. A
 * hidden root, made on demand, owns the top-level nodes, and each node owns its children while
 * pointing back to its parent, its tree and its index among its siblings. Attach, Detach and Place
 * are where these links change; the public operations check their arguments and then go through
 * them. Walks are in pre-order and do not recurse, so deep trees do not exhaust the stack. The
 * stream stores that same order with a level for each node, from which reading rebuilds the
 * parents.
 */
#include "corelib/QzTree.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>
#include <variant/SaveFileCommit.h>

namespace {

// Set in the stream's flags when each node is preceded by its class name; otherwise the nodes are
// of the tree's default class.
constexpr int FlagClassNames = 0x01;

// Lookups take the lock shared, changes take it exclusively. The map holds pointers to class
// descriptions it does not own, so a class has to be unregistered before its description goes
// away.
struct NodeRegistry {
    std::shared_mutex lock;
    QHash<QString, const TClassInfo*> byName; // upper-case name
};
NodeRegistry& Nodes() {
    // Created on first use, so that registrations made during static initialisation find it ready.
    static NodeRegistry registry;
    return registry;
}

// Where the node part lies in objects of the classes one reading makes: a dynamic_cast asked once
// per class, since across libraries it compares type names, node after node. Kept for one
// reading only: a type met earlier may be gone with its package.
class NodeCasts {
public:
    // `object` must not be null, as typeid looks at its actual class. The offset found for one
    // object holds for others of exactly the same class.
    TCustomQzNode* NodeOf(TObject* object) {
        const std::type_info* type = &typeid(*object);
        for (size_t i = 0; i < m_count; ++i)
            if (m_known[i].type == type)
                return reinterpret_cast<TCustomQzNode*>(reinterpret_cast<char*>(object) + m_known[i].offset);
        auto* node = dynamic_cast<TCustomQzNode*>(object);
        if (node) {
            // The four slots are filled in turn and then reused from the oldest: a fifth class
            // overwrites the first. Failed casts are not remembered.
            m_known[m_next] = {type, reinterpret_cast<char*>(node) - reinterpret_cast<char*>(object)};
            m_next = (m_next + 1) % m_known.size();
            if (m_count < m_known.size()) ++m_count;
        }
        return node;
    }

private:
    struct Known {
        const std::type_info* type;
        std::ptrdiff_t offset;
    };
    std::array<Known, 4> m_known{};
    size_t m_count = 0;
    size_t m_next = 0;
};

std::unique_ptr<TCustomQzNode> MakeNode(const TClassInfo& nodeClass, NodeCasts* casts = nullptr) {
    std::unique_ptr<TObject> object = nodeClass.Create();
    TCustomQzNode* node = casts ? casts->NodeOf(object.get()) : dynamic_cast<TCustomQzNode*>(object.get());
    if (!node)
        throw EQzTreeError(QStringLiteral("Класс %1 не является классом узла дерева").arg(nodeClass.Name()));
    // Ownership passes on only after the cast has succeeded; before that, a throw still frees the
    // object.
    object.release();
    return std::unique_ptr<TCustomQzNode>(node);
}

[[noreturn]] void Corrupt(const QString& what) {
    throw EQzTreeError(QStringLiteral("Поток дерева повреждён: %1").arg(what));
}

} // namespace

// ---------------------------------------------------------------- registry

void RegisterNodeClass(const TClassInfo& nodeClass) {
    // Abstract classes are refused because reading a tree must be able to create the node.
    if (nodeClass.IsAbstract() || !nodeClass.InheritsFrom(TCustomQzNode::StaticClass()))
        throw EQzTreeError(QStringLiteral("Класс %1 не является классом узла дерева").arg(nodeClass.Name()));
    auto& r = Nodes();
    std::unique_lock guard(r.lock);
    // Names are compared ignoring case, and a later class of the same name replaces the earlier
    // one.
    r.byName.insert(nodeClass.Name().toUpper(), &nodeClass);
}

void RegisterNodeClasses(std::initializer_list<const TClassInfo*> nodeClasses) {
    for (const TClassInfo* c : nodeClasses)
        RegisterNodeClass(*c);
}

void UnregisterNodeClass(const TClassInfo& nodeClass) {
    auto& r = Nodes();
    std::unique_lock guard(r.lock);
    auto it = r.byName.find(nodeClass.Name().toUpper());
    // The entry is removed only if it still refers to this class. A class registered later under
    // the same name therefore stays when the earlier one is withdrawn.
    if (it != r.byName.end() && it.value() == &nodeClass) r.byName.erase(it);
}

void UnregisterNodeClasses(std::initializer_list<const TClassInfo*> nodeClasses) {
    for (const TClassInfo* c : nodeClasses)
        UnregisterNodeClass(*c);
}

// Null for an unknown name. The lock covers the lookup alone, so the caller must not keep the
// pointer beyond the class's registration.
const TClassInfo* FindNodeClass(const QString& name) {
    auto& r = Nodes();
    std::shared_lock guard(r.lock);
    return r.byName.value(name.toUpper(), nullptr);
}

// ---------------------------------------------------------------- nodes

const TClassInfo& TCustomQzNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomQzNode>(QStringLiteral("TCustomQzNode"), &TPersistent::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// Frees the subtree without recursion: a tree read from outside nests as deep as its bytes allow.
TCustomQzNode::~TCustomQzNode() {
    std::vector<std::unique_ptr<TCustomQzNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<TCustomQzNode> node = std::move(pending.back());
        pending.pop_back();
        // The children move to the list before `node` goes out of scope, so its own destructor
        // finds nothing to descend into.
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        // Moving out leaves null pointers in the vector. Without this the node's destructor would
        // take them as children and follow a null pointer.
        node->m_children.clear();
    }
}

// Hides the root: a top-level node reports no parent, although its m_parent is set. Code that
// needs the real owner uses m_parent.
TCustomQzNode* TCustomQzNode::GetParent() const {
    return m_parent && !m_parent->IsRoot() ? m_parent : nullptr;
}

bool TCustomQzNode::IsRoot() const noexcept {
    return m_tree && !m_parent;
}

// Counts the steps up to the root: the root is 0, a top-level node 1, its child 2. The stream uses
// these numbers, while GetNodeLevel gives one less.
int TCustomQzNode::Level() const {
    int level = 0;
    for (const TCustomQzNode* n = m_parent; n; n = n->m_parent)
        ++level;
    return level;
}

TCustomQzNode* TCustomQzNode::GetItem(int index) const {
    if (index < 0 || index >= Count()) throw EQzTreeError(QStringLiteral("Item index out of bounds!"));
    return m_children[size_t(index)].get();
}

TCustomQzNode* TCustomQzNode::GetFirstChild() const {
    return m_children.empty() ? nullptr : m_children.front().get();
}

TCustomQzNode* TCustomQzNode::GetLastChild() const {
    return m_children.empty() ? nullptr : m_children.back().get();
}

// Uses the stored index instead of searching the parent's list, so m_index must equal the node's
// position after each change of the list.
TCustomQzNode* TCustomQzNode::GetNextSibling() const {
    if (!m_parent || m_index + 1 >= m_parent->Count()) return nullptr;
    return m_parent->m_children[size_t(m_index + 1)].get();
}

TCustomQzNode* TCustomQzNode::GetPrevSibling() const {
    if (!m_parent || m_index <= 0) return nullptr;
    return m_parent->m_children[size_t(m_index - 1)].get();
}

// Copies the properties alone. Children are the concern of CopyTo and of the tree's Assign.
void TCustomQzNode::Assign(const TPersistent& source) {
    if (!dynamic_cast<const TCustomQzNode*>(&source)) return TPersistent::Assign(source);
    AssignProperties(source, *this);
}

// The property list ends with an explicit mark, so a descendant can append data of its own after
// it; its ReadNode has to read that in the same order.
void TCustomQzNode::WriteNode(TWriter& writer) const {
    writer.WriteProperties(*this);
    writer.WriteListEnd();
}

void TCustomQzNode::ReadNode(TReader& reader, quint32) {
    reader.ReadProperties(*this);
    reader.ReadListEnd();
}

const TClassInfo& TQzTextNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzTextNode>(QStringLiteral("TQzTextNode"), &TCustomQzNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TQzTextNode::Assign(const TPersistent& source) {
    TCustomQzNode::Assign(source);
    // The text is not among the declared properties, so the property copy above does not bring it
    // along. A source without text leaves the present one.
    if (auto* text = dynamic_cast<const TQzTextNode*>(&source)) SetText(text->GetText());
}

void TQzTextNode::WriteNode(TWriter& writer) const {
    TCustomQzNode::WriteNode(writer);
    writer.WriteString(GetText());
}

void TQzTextNode::ReadNode(TReader& reader, quint32 version) {
    TCustomQzNode::ReadNode(reader, version);
    // Follows the properties, just as WriteNode puts it.
    SetText(reader.ReadString());
}

// ---------------------------------------------------------------- trees

const TClassInfo& TCustomQzTree::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomQzTree>(QStringLiteral("TCustomQzTree"), &TPersistent::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TCustomQzTree::TCustomQzTree() : m_defaultNodeClass(&TQzTextNode::StaticClass()) {}

TCustomQzTree::~TCustomQzTree() = default;

// The root is made at the first request, even from const methods. It has a tree but no parent,
// which is exactly what IsRoot tests.
TCustomQzNode* TCustomQzTree::GetRootNode() const {
    if (!m_root) {
        m_root = MakeNode(GetRootNodeClass());
        m_root->m_tree = const_cast<TCustomQzTree*>(this);
    }
    return m_root.get();
}

// Null restores TQzTextNode. The check is made here so that nodes later added without a class can
// be created.
void TCustomQzTree::SetDefaultNodeClass(const TClassInfo* nodeClass) {
    if (!nodeClass) nodeClass = &TQzTextNode::StaticClass();
    if (nodeClass->IsAbstract() || !nodeClass->InheritsFrom(TCustomQzNode::StaticClass()))
        throw EQzTreeError(QStringLiteral("Класс %1 не является классом узла дерева").arg(nodeClass->Name()));
    m_defaultNodeClass = nodeClass;
}

TCustomQzNode* TCustomQzTree::Attach(TCustomQzNode* parent, const TClassInfo& nodeClass) {
    return Attach(parent, MakeNode(nodeClass));
}

// Appends without any check; the callers see to it that the parent belongs to this tree. The index
// is taken before the insertion, when the count equals the new position.
TCustomQzNode* TCustomQzTree::Attach(TCustomQzNode* parent, std::unique_ptr<TCustomQzNode> node) {
    node->m_parent = parent;
    node->m_tree = this;
    node->m_index = parent->Count();
    parent->m_children.push_back(std::move(node));
    return parent->m_children.back().get();
}

TCustomQzNode* TCustomQzTree::AddChild(TCustomQzNode* parent, const TClassInfo* nodeClass) {
    if (!parent) parent = GetRootNode();
    // A null parent has become this tree's root by now, so only a foreign node can fail here.
    if (parent->m_tree != this) throw EQzTreeError(QStringLiteral("Узел принадлежит другому дереву"));
    return Attach(parent, nodeClass ? *nodeClass : *m_defaultNodeClass);
}

// Appends to the end of the sibling's list, not directly beside it. GetParent gives null for a
// top-level node, which AddChild takes as the root, as it does for a null sibling.
TCustomQzNode* TCustomQzTree::Add(TCustomQzNode* sibling, const TClassInfo* nodeClass) {
    return AddChild(sibling ? sibling->GetParent() : nullptr, nodeClass);
}

void TCustomQzTree::DeleteNode(TCustomQzNode* node) {
    if (!node || node->m_tree != this || node->IsRoot()) return;
    // The hook runs while the subtree is still linked, so it can look at parents and siblings.
    IterateSubtree(node, [](TCustomQzTree& tree, TCustomQzNode& n, bool&) { tree.DoDeleteNode(&n, false); });
    // The returned pointer is dropped, and this is what frees the node with its subtree.
    Detach(node);
}

std::unique_ptr<TCustomQzNode> TCustomQzTree::Detach(TCustomQzNode* node) {
    auto& siblings = node->m_parent->m_children;
    std::unique_ptr<TCustomQzNode> detached = std::move(siblings[size_t(node->m_index)]);
    siblings.erase(siblings.begin() + node->m_index);
    // The siblings behind the gap move down by one: after removing index 1 of four, the former 2
    // and 3 become 1 and 2.
    for (size_t i = size_t(node->m_index); i < siblings.size(); ++i)
        siblings[i]->m_index = int(i);
    // m_tree is left set so that Place can tell whether the tree changes. Until it is placed
    // again, the node therefore answers IsRoot with true.
    detached->m_parent = nullptr;
    detached->m_index = -1;
    return detached;
}

// For the two insert modes `target` is the new sibling, for the others the new parent. With a
// target at index 2, inserting before gives index 2 and inserting after gives 3. A node being
// moved must be detached first, as the index is worked out from the list as it then stands.
TCustomQzNode* TCustomQzTree::Place(std::unique_ptr<TCustomQzNode> node, TCustomQzNode* target,
                                    TQzNodeAttachMode mode) {
    TCustomQzNode* parent = target;
    size_t index = 0;
    switch (mode) {
    case naInsertBefore:
    case naInsertAfter:
        parent = target->m_parent;
        index = size_t(target->m_index) + (mode == naInsertAfter ? 1 : 0);
        break;
    case naAddChildFirst:
        index = 0;
        break;
    case naAddChild:
    case naAddChildren:
        index = target->m_children.size();
        break;
    }
    TCustomQzTree* tree = parent->m_tree;
    if (node->m_tree != tree) {
        // The walk below leaves out its starting node, so the moved node itself is updated here. A
        // subtree that stays in its tree needs no walk.
        node->m_tree = tree;
        tree->IterateSubtree(
            node.get(), [tree](TCustomQzTree&, TCustomQzNode& n, bool&) { n.m_tree = tree; }, false);
    }
    node->m_parent = parent;
    auto& siblings = parent->m_children;
    siblings.insert(siblings.begin() + std::ptrdiff_t(index), std::move(node));
    // Renumbers from the insertion point on; the siblings before it keep their indices.
    for (size_t i = index; i < siblings.size(); ++i)
        siblings[i]->m_index = int(i);
    return siblings[index].get();
}

// Turns a null target into this tree's root and refuses places that cannot work: beside a root,
// which has no parent to hold a sibling, and inside the source or its subtree. Beside the source
// itself is allowed: CopyTo makes a neighbour there, and MoveTo has nothing to do.
TCustomQzNode* TCustomQzTree::CheckedTarget(const TCustomQzNode* source, TCustomQzNode* target,
                                            TQzNodeAttachMode mode) {
    if (!target) target = GetRootNode();
    const bool beside = mode == naInsertBefore || mode == naInsertAfter;
    if (!target->m_tree) throw EQzTreeError(QStringLiteral("Узел-ориентир не принадлежит дереву"));
    if (beside && target->IsRoot())
        throw EQzTreeError(QStringLiteral("Узел нельзя поместить рядом с корнем дерева"));
    if (source && (HasAsParent(target, source) || (target == source && !beside)))
        throw EQzTreeError(QStringLiteral("Узел нельзя поместить внутрь него самого"));
    return target;
}

TCustomQzNode* TCustomQzTree::InsertNode(TCustomQzNode* target, TQzNodeAttachMode mode,
                                         const TClassInfo* nodeClass) {
    // This mode speaks of a source's children, and a new node has none to place.
    if (mode == naAddChildren) throw EQzTreeError(QStringLiteral("Недопустимый способ вставки узла"));
    if (target && target->m_tree != this)
        throw EQzTreeError(QStringLiteral("Узел принадлежит другому дереву"));
    target = CheckedTarget(nullptr, target, mode);
    return Place(MakeNode(nodeClass ? *nodeClass : *m_defaultNodeClass), target, mode);
}

// The target may lie in another tree. Returns the first copy made, or null when the children of a
// childless node are to be copied.
TCustomQzNode* TCustomQzTree::CopyTo(TCustomQzNode* source, TCustomQzNode* target, TQzNodeAttachMode mode,
                                     bool withChildren) {
    if (!source || !source->m_tree) throw EQzTreeError(QStringLiteral("Не задан копируемый узел"));
    if (source->IsRoot() && mode != naAddChildren)
        throw EQzTreeError(QStringLiteral("Корень дерева нельзя копировать"));
    // As the target cannot lie beneath the source, the copies never join the subtree being walked,
    // and the walk ends.
    target = CheckedTarget(source, target, mode);
    // The nodes to copy at the top, then a walk without recursion (trees read from outside nest
    // as deep as their bytes allow): each pending entry is an original and the copy's parent.
    std::vector<TCustomQzNode*> tops;
    if (mode == naAddChildren)
        for (auto& child : source->m_children)
            tops.push_back(child.get());
    else
        tops.push_back(source);
    TCustomQzNode* first = nullptr;
    for (TCustomQzNode* top : tops) {
        // Each copy is in its tree before it is assigned, as a node added by AddChild would be.
        TCustomQzNode* copy = Place(MakeNode(top->ClassType()), target, mode);
        copy->Assign(*top);
        if (!first) first = copy;
        std::vector<std::pair<const TCustomQzNode*, TCustomQzNode*>> pending;
        if (withChildren) pending.emplace_back(top, copy);
        while (!pending.empty()) {
            auto [original, parent] = pending.back();
            pending.pop_back();
            for (auto& child : original->m_children) {
                // Children are attached in their original order. The stack changes just the order
                // in which the deeper levels are filled, not the order of siblings.
                TCustomQzNode* made = parent->m_tree->Attach(parent, child->ClassType());
                made->Assign(*child);
                pending.emplace_back(child.get(), made);
            }
        }
    }
    return first;
}

void TCustomQzTree::MoveTo(TCustomQzNode* source, TCustomQzNode* target, TQzNodeAttachMode mode) {
    if (!source || !source->m_tree) throw EQzTreeError(QStringLiteral("Не задан перемещаемый узел"));
    if (source->IsRoot() && mode != naAddChildren)
        throw EQzTreeError(QStringLiteral("Корень дерева нельзя перемещать"));
    target = CheckedTarget(source, target, mode);
    if (target == source) return; // beside itself: already there
    if (mode != naAddChildren) {
        // The argument is evaluated before Place runs, so the indices are already corrected.
        // Moving A behind C in A, B, C first leaves B, C with C at 1; the insertion at 2 gives B,
        // C, A.
        Place(Detach(source), target, mode);
        return;
    }
    // Taking the first child and appending it at the target keeps the order. The loop ends because
    // the target is neither the source nor inside it.
    while (TCustomQzNode* child = source->GetFirstChild())
        Place(Detach(child), target, naAddChild);
}

// Strict: a node does not count as its own ancestor. The walk uses m_parent, so the root counts as
// an ancestor too.
bool TCustomQzTree::HasAsParent(const TCustomQzNode* node, const TCustomQzNode* ancestor) {
    if (!node || !ancestor) return false;
    for (const TCustomQzNode* n = node->m_parent; n; n = n->m_parent)
        if (n == ancestor) return true;
    return false;
}

void TCustomQzTree::DeleteChildren(TCustomQzNode* node) {
    if (!node) node = GetRootNode();
    if (node->m_tree != this) return;
    // Works from the end so that no remaining sibling needs a new index.
    while (TCustomQzNode* child = node->GetLastChild())
        Delete(child);
}

void TCustomQzTree::Clear() {
    // A tree whose root was never made has nothing to clear, and none is made for it.
    if (!m_root) return;
    IterateSubtree(
        m_root.get(), [](TCustomQzTree& tree, TCustomQzNode& n, bool&) { tree.DoDeleteNode(&n, true); },
        false);
    // The root itself stays, so a pointer to it remains valid after clearing.
    m_root->m_children.clear();
}

// Walks the whole tree on each call, so its cost grows with the number of nodes; keep it out of
// loops.
int TCustomQzTree::Count() const {
    int count = 0;
    for (const TCustomQzNode* n = GetFirst(); n; n = GetNext(n))
        ++count;
    return count;
}

// The zero-based position in the walk of GetFirst and GetNext, or -1 for null, the root or a node
// of another tree.
int TCustomQzTree::AbsoluteIndex(const TCustomQzNode* node) const {
    if (!node || node->m_tree != this || node->IsRoot()) return -1;
    int index = 0;
    for (const TCustomQzNode* n = GetFirst(); n && n != node; n = GetNext(n))
        ++index;
    return index;
}

int TCustomQzTree::GetNodeLevel(const TCustomQzNode* node) const {
    if (!node || node->IsRoot()) return -1;
    return node->Level() - 1;
}

TCustomQzNode* TCustomQzTree::GetFirst() const {
    return GetRootNode()->GetFirstChild();
}

// Goes to the first child if there is one, otherwise to the next sibling of the node or of its
// nearest ancestor that has one. Null marks the end of the tree.
TCustomQzNode* TCustomQzTree::GetNext(const TCustomQzNode* node) const {
    if (!node) return nullptr;
    if (TCustomQzNode* child = node->GetFirstChild()) return child;
    for (const TCustomQzNode* n = node; n && !n->IsRoot(); n = n->m_parent)
        if (TCustomQzNode* next = n->GetNextSibling()) return next;
    return nullptr;
}

// The reverse of GetNext: the last, deepest node under the previous sibling, or the parent when
// there is no such sibling. The first top-level node gives null, because GetParent hides the root.
TCustomQzNode* TCustomQzTree::GetPrev(const TCustomQzNode* node) const {
    if (!node || node->IsRoot()) return nullptr;
    TCustomQzNode* prev = node->GetPrevSibling();
    if (!prev) return node->GetParent();
    while (TCustomQzNode* last = prev->GetLastChild())
        prev = last;
    return prev;
}

TCustomQzNode* TCustomQzTree::GetLast() const {
    TCustomQzNode* last = GetRootNode()->GetLastChild();
    while (last && last->GetLastChild())
        last = last->GetLastChild();
    return last;
}

TCustomQzNode* TCustomQzTree::GetFirstChild(const TCustomQzNode* node) const {
    return (node ? node : GetRootNode())->GetFirstChild();
}

TCustomQzNode* TCustomQzTree::GetLastChild(const TCustomQzNode* node) const {
    return (node ? node : GetRootNode())->GetLastChild();
}

TCustomQzNode* TCustomQzTree::GetNextSibling(const TCustomQzNode* node) const {
    return node ? node->GetNextSibling() : nullptr;
}

TCustomQzNode* TCustomQzTree::GetPrevSibling(const TCustomQzNode* node) const {
    return node ? node->GetPrevSibling() : nullptr;
}

// Calls `proc` for a node before its descendants and stops as soon as it sets the abort flag. The
// walk goes on from the node's links after the call, so `proc` must not free the node it is given.
void TCustomQzTree::IterateSubtree(TCustomQzNode* start, const TQzTreeIterateProc& proc, bool includeStart) {
    if (!start) start = GetRootNode();
    bool abort = false;
    if (includeStart) {
        proc(*this, *start, abort);
        if (abort) return;
    }
    // Pre-order below `start` without recursion: the walk climbs back no higher than `start`.
    TCustomQzNode* node = start->GetFirstChild();
    while (node) {
        proc(*this, *node, abort);
        if (abort) return;
        if (TCustomQzNode* child = node->GetFirstChild()) {
            node = child;
            continue;
        }
        // Climbs to the nearest node with a next sibling. Stopping at `start` keeps the walk from
        // going on to the siblings of `start` itself.
        while (node != start && !node->GetNextSibling())
            node = node->m_parent;
        node = node == start ? nullptr : node->GetNextSibling();
    }
}

void TCustomQzTree::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TCustomQzTree*>(&source);
    if (!other) return TPersistent::Assign(source);
    if (other == this) return;
    // The old nodes go first, and the source's nodes are then copied with their classes. The
    // signature, version and default class are not copied.
    Clear();
    std::vector<TCustomQzNode*> path{GetRootNode()};
    for (const TCustomQzNode* n = other->GetFirst(); n; n = other->GetNext(n)) {
        // `path` holds the root and the latest copy at each level. For a node of level 2 it is cut
        // to two entries, the root and the level 1 copy, whose last one is the parent.
        path.resize(size_t(n->Level()));
        TCustomQzNode* copy = Attach(path.back(), n->ClassType());
        copy->Assign(*n);
        path.push_back(copy);
    }
}

void TCustomQzTree::WriteHeader(TWriter& writer) const {
    writer.WriteString(m_signature);
    writer.WriteInteger(m_version);
}

void TCustomQzTree::ReadHeader(TReader& reader, quint32& version) {
    const QString signature = reader.ReadString();
    // Checked before anything else is read, so a stream of another kind is refused at once.
    if (!IsValidSignature(signature))
        throw EQzTreeError(QStringLiteral("Недопустимая сигнатура потока дерева: \"%1\"").arg(signature));
    version = reader.ReadUInt32();
}

// Writes the flags, the node count and then for each node its level, its class name if typed, the
// length of its data and the data. ReadBody must follow the same order.
void TCustomQzTree::WriteBody(TWriter& writer) const {
    writer.WriteInteger(m_typedNodes ? FlagClassNames : 0);
    writer.WriteInteger(Count());
    TWriter record; // in memory, its room kept from node to node
    for (const TCustomQzNode* n = GetFirst(); n; n = GetNext(n)) {
        writer.WriteInteger(n->Level());
        if (m_typedNodes) writer.WriteString(n->ClassName());
        record.Clear();
        // The node is written to memory first because its length has to precede it in the stream.
        n->WriteNode(record);
        writer.WriteInteger(record.Data().size());
        writer.Write(record.Data());
    }
}

const TClassInfo& TCustomQzTree::ReadingClass(const QString& name) const {
    // As written first: comparing ignoring case costs many times more, node after node.
    if (name == m_defaultNodeClass->Name() ||
        name.compare(m_defaultNodeClass->Name(), Qt::CaseInsensitive) == 0)
        return *m_defaultNodeClass;
    // The default class is tried before the registry, so it can be read without being registered.
    if (const TClassInfo* c = FindNodeClass(name)) return *c;
    throw EQzTreeError(QStringLiteral("Класс узла %1 не зарегистрирован").arg(name));
}

void TCustomQzTree::ReadBody(TReader& reader, quint32 version) {
    const int flags = reader.ReadInteger();
    const int count = reader.ReadInteger();
    if (count < 0) Corrupt(QStringLiteral("число узлов %1").arg(count));
    std::vector<TCustomQzNode*> path{GetRootNode()};
    NodeCasts casts;
    for (int i = 0; i < count; ++i) {
        const int level = reader.ReadInteger();
        // A node may lie at most one level below the one before it. After a node of level 2 `path`
        // has three entries, so 1 to 3 are accepted and 4 is corrupt; the first node has to be at
        // level 1.
        if (level < 1 || size_t(level) > path.size()) Corrupt(QStringLiteral("уровень узла %1").arg(level));
        // Most nodes are of the default class, whose name is passed without making a string.
        const TClassInfo& nodeClass =
            !(flags & FlagClassNames) || reader.ReadStringIf(m_defaultNodeClass->Name())
                ? *m_defaultNodeClass
                : ReadingClass(reader.ReadString());
        TReader record = reader.ReadRecord(reader.ReadInteger());
        path.resize(size_t(level));
        // The node is attached before it is read, so its ReadNode can already see its parent and
        // tree.
        TCustomQzNode* node = Attach(path.back(), MakeNode(nodeClass, &casts));
        path.push_back(node);
        node->ReadNode(record, version);
    }
}

// A hook that does nothing here. It is called before nodes are freed, with true when the whole
// tree is being cleared and false for a single deletion.
void TCustomQzTree::DoDeleteNode(TCustomQzNode*, bool) {}

void TCustomQzTree::SaveToFile(const QString& fileName) {
    // QSaveFile writes to a temporary file and replaces the target on commit. If writing the tree
    // throws, the commit is not reached and the former file stays.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, file.errorString()));
    SaveToStream(file);
    if (!CommitSaveFile(file))
        throw EWriteError(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
}

void TCustomQzTree::SaveToStream(QIODevice& stream) {
    TWriter writer(stream);
    WriteHeader(writer);
    WriteBody(writer);
}

void TCustomQzTree::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл %1: %2").arg(fileName, file.errorString()));
    // Reached only once the file is open, so a failed open leaves the present tree as it was.
    LoadFromStream(file);
}

void TCustomQzTree::LoadFromStream(QIODevice& stream) {
    // Clearing comes before the header is checked. A wrong signature therefore leaves an empty
    // tree, and an error further on leaves the nodes read up to then.
    Clear();
    TReader reader(stream);
    quint32 version = 0;
    ReadHeader(reader, version);
    ReadBody(reader, version);
}

const TClassInfo& TQzTextTree::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzTextTree>(QStringLiteral("TQzTextTree"), &TCustomQzTree::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TQzTextNode* TQzTextTree::AddChild(TQzTextNode* parent, const QString& text, const TClassInfo* nodeClass) {
    // Tested before anything is added, so a refusal leaves the tree unchanged and the static_cast
    // below holds. The default class needs the test as well, since it may have been set to a node
    // class without text.
    if (!(nodeClass ? *nodeClass : DefaultNodeClass()).InheritsFrom(TQzTextNode::StaticClass()))
        throw EQzTreeError(QStringLiteral("Узел дерева текстов должен быть текстовым узлом"));
    auto* node = static_cast<TQzTextNode*>(TCustomQzTree::AddChild(parent, nodeClass));
    node->SetText(text);
    return node;
}
