/*
 * Tests the node tree itself: walking it, finding positions, streaming it, and copying, moving and
 * deleting nodes. Most tests start from one five-node sample and compare the tree with a dotted
 * text picture, so an expected result fits on one line. Two node classes stand for the two ways a
 * node can keep extra data, as published properties or as a record it writes itself. The streaming
 * tests also feed handmade bytes, which fix the layout: a signature and version, a typed flag, a
 * node count, then a level and a sized record for each node.
 */
#include "corelib/QzTree.h"
#include "support/StreamBytes.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A node whose record is its published properties (like the scenario action nodes).
class TStepNode : public TQzTextNode {
    VORNA_PERSISTENT(TStepNode)
    int Weight() const { return m_weight; }
    void SetWeight(int v) { m_weight = v; }
    QString Script() const { return m_script; }
    void SetScript(const QString& v) { m_script = v; }

private:
    // This must stay equal to the default declared for Weight. A value at its default is left out
    // of the stream, and a reader then keeps what the constructor set.
    int m_weight = 1;
    QString m_script;
};

const TClassInfo& TStepNode::StaticClass() {
    using T = TStepNode;
    // Built at the first call and kept from then on. The link to the TQzTextNode description is
    // what makes this class its descendant for the streaming code.
    static const TClassInfo info = TClassBuilder<T>("TStepNode", &TQzTextNode::StaticClass())
                                       .Creatable()
                                       .Property("Weight", TypeInfoOf<int>(), &T::Weight, &T::SetWeight)
                                       .Default(1)
                                       .Property("Script", TypeInfoOf<QString>(), &T::Script, &T::SetScript)
                                       .Build();
    return info;
}

// A node with a record of its own after the text, never registered.
class TLoneNode : public TQzTextNode {
    VORNA_PERSISTENT(TLoneNode)
    void WriteNode(TWriter& w) const override {
        // The inherited part goes first and Extra after it. ReadNode has to take them in the same
        // order, or it would read text bytes as the number.
        TQzTextNode::WriteNode(w);
        w.WriteInteger(Extra);
    }
    void ReadNode(TReader& r, quint32 version) override {
        TQzTextNode::ReadNode(r, version);
        Extra = r.ReadInteger();
    }
    int Extra = 0;
};

const TClassInfo& TLoneNode::StaticClass() {
    // Extra is not declared as a property, so it travels only through WriteNode and ReadNode.
    static const TClassInfo info =
        TClassBuilder<TLoneNode>("TLoneNode", &TQzTextNode::StaticClass()).Creatable().Build();
    return info;
}

// Registers the class when constructed. Two tests each hold their own static instance, so a full
// run registers the class twice and that has to be allowed.
struct RegisterStep {
    RegisterStep() { RegisterNodeClass(TStepNode::StaticClass()); }
};

QString Texts(const TCustomQzTree& tree) {
    QStringList parts;
    for (TCustomQzNode* n = tree.GetFirst(); n; n = tree.GetNext(n))
        parts << QString(n->Level() - 1, u'.') + static_cast<TQzTextNode*>(n)->GetText();
    return parts.join(u' ');
}

// A: (A1 (A11) A2), B
void Build(TQzTextTree& tree) {
    // A1 and A2 are step nodes and the others plain ones. A1 keeps the default weight and A2 gets
    // its own values, so a round trip can tell written properties from defaulted ones.
    TQzTextNode* a = tree.AddChild(nullptr, "A");
    TQzTextNode* a1 = tree.AddChild(a, "A1", &TStepNode::StaticClass());
    tree.AddChild(a1, "A11");
    auto* a2 = static_cast<TStepNode*>(tree.AddChild(a, "A2", &TStepNode::StaticClass()));
    a2->SetWeight(300);
    a2->SetScript("begin end;");
    tree.AddChild(nullptr, "B");
}

} // namespace

TEST(QzTree, NavigationInPreOrder) {
    TQzTextTree tree;
    Build(tree);
    EXPECT_EQ(Texts(tree), "A .A1 ..A11 .A2 B");
    EXPECT_EQ(tree.Count(), 5);
    TCustomQzNode* a = tree.GetFirst();
    TCustomQzNode* b = tree.GetLast();
    EXPECT_EQ(static_cast<TQzTextNode*>(b)->GetText(), "B");
    EXPECT_EQ(a->GetParent(), nullptr); // top level: the caller takes the root
    EXPECT_EQ(a->GetItem(0)->GetParent(), a);
    // The node before B in pre-order is the last one in A's subtree, not A itself.
    EXPECT_EQ(tree.GetPrev(b), a->GetLastChild());
    EXPECT_EQ(tree.GetPrev(a), nullptr);
    EXPECT_EQ(tree.GetNext(b), nullptr);
    EXPECT_EQ(tree.GetNextSibling(a), b);
    EXPECT_EQ(tree.GetPrevSibling(a), nullptr);
    EXPECT_EQ(tree.GetFirstChild(nullptr), a);
    EXPECT_EQ(a->GetParentTree(), &tree);
    EXPECT_TRUE(tree.GetRootNode()->IsRoot());
    EXPECT_THROW(a->GetItem(2), EQzTreeError);

    QStringList seen;
    // The last argument says whether the starting node is visited too. The callback sets abort at
    // the third node, so A2 is not reached.
    tree.IterateSubtree(
        a,
        [&](TCustomQzTree&, TCustomQzNode& n, bool& abort) {
            seen << static_cast<TQzTextNode&>(n).GetText();
            abort = seen.size() == 3;
        },
        true);
    EXPECT_EQ(seen, QStringList({"A", "A1", "A11"}));
    seen.clear();
    tree.IterateSubtree(
        a->GetItem(0),
        [&](TCustomQzTree&, TCustomQzNode& n, bool&) { seen << static_cast<TQzTextNode&>(n).GetText(); },
        false);
    EXPECT_EQ(seen, QStringList({"A11"}));

    tree.Delete(a->GetItem(0));
    EXPECT_EQ(Texts(tree), "A .A2 B");
    // With A1 gone, A2 moves from index 1 to 0.
    EXPECT_EQ(a->GetItem(0)->Index(), 0);
    // Add puts the new node beside B, not below it: the root's children go from two to three.
    tree.Add(b, &TQzTextNode::StaticClass());
    EXPECT_EQ(tree.GetRootNode()->Count(), 3);
    tree.Clear();
    EXPECT_EQ(tree.GetFirst(), nullptr);
}

TEST(QzTree, PositionsLevelsAndDeletingChildren) {
    TQzTextTree tree;
    Build(tree);
    TCustomQzNode* a = tree.GetFirst();
    TCustomQzNode* a11 = a->GetItem(0)->GetItem(0);
    TCustomQzNode* b = tree.GetLast();
    // Positions count in pre-order from 0, so A11 is 2 and B, after all of A's subtree, is 4. The
    // root has no position and gives -1.
    EXPECT_EQ(tree.AbsoluteIndex(a), 0);
    EXPECT_EQ(tree.AbsoluteIndex(a11), 2);
    EXPECT_EQ(tree.AbsoluteIndex(b), 4);
    EXPECT_EQ(tree.AbsoluteIndex(tree.GetRootNode()), -1);
    // GetNodeLevel counts from 0 at the top, while the node's own Level counts from 1 there.
    EXPECT_EQ(tree.GetNodeLevel(a), 0);
    EXPECT_EQ(tree.GetNodeLevel(a11), 2);
    EXPECT_EQ(tree.GetNodeLevel(tree.GetRootNode()), -1);

    TQzTextTree other;
    Build(other);
    EXPECT_EQ(tree.AbsoluteIndex(other.GetLast()), -1);
    tree.DeleteChildren(other.GetFirst()); // another tree's node: nothing happens
    EXPECT_EQ(Texts(other), "A .A1 ..A11 .A2 B");

    tree.DeleteChildren(a);
    EXPECT_EQ(Texts(tree), "A B");
    EXPECT_EQ(tree.AbsoluteIndex(b), 1);
    // Null stands for the root, so this empties the tree.
    tree.DeleteChildren(nullptr);
    EXPECT_EQ(tree.Count(), 0);
}

TEST(QzTree, TypedNodesRoundTrip) {
    static RegisterStep registered;
    TQzTextTree tree;
    tree.SetTypedNodes(true);
    tree.SetSignature("QTST");
    tree.SetVersion(0x40015);
    Build(tree);
    const QByteArray bytes = Saved(tree);
    // The string's length, 4, precedes the signature, and version 0x40015 is written low byte
    // first as 15 00 04 00. The length 11 is given because the literal contains zero bytes, at
    // which it would otherwise end.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x06\x04QTST\x04\x15\x00\x04\x00", 11)));

    TQzTextTree back;
    // The signature has to be set before loading, or the stream is refused. That nodes are typed
    // needs no setting, as the stream says so itself.
    back.SetSignature("QTST");
    Load(back, bytes);
    EXPECT_EQ(Texts(back), "A .A1 ..A11 .A2 B");
    auto* a2 = dynamic_cast<TStepNode*>(back.GetFirst()->GetItem(1));
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->Weight(), 300);
    EXPECT_EQ(a2->Script(), "begin end;");
    EXPECT_EQ(dynamic_cast<TStepNode*>(back.GetFirst()->GetItem(0))->Weight(), 1);
    EXPECT_EQ(back.GetFirst()->ClassName(), "TQzTextNode");
    // Both settings are made again before saving, so the comparison does not depend on whether
    // loading keeps them.
    back.SetTypedNodes(true);
    back.SetVersion(0x40015);
    EXPECT_EQ(Saved(back), bytes);

    // Copies keep classes and properties.
    TQzTextTree copy;
    copy.SetTypedNodes(true);
    copy.Assign(tree);
    // The copy writes the default header: 2 + 6 bytes for "QzTree" and 2 for the version make 10.
    // The original has 2 + 4 for "QTST" and 5 for its wider version, which makes 11.
    EXPECT_EQ(Saved(copy).mid(10), bytes.mid(11)); // same body; the header is the copy's own
}

TEST(QzTree, UntypedTreesUseTheDefaultClass) {
    TQzTextTree tree;
    tree.SetDefaultNodeClass(&TLoneNode::StaticClass());
    // No class is passed, so the node is of the tree's default class, and the cast depends on
    // that.
    static_cast<TLoneNode*>(tree.AddChild(nullptr, "x"))->Extra = 70000;
    const QByteArray bytes = Saved(tree);
    // An untyped stream does not name its classes, so the reading tree must be given the same
    // default class beforehand.
    EXPECT_FALSE(bytes.contains("TLoneNode"));

    TQzTextTree back;
    back.SetDefaultNodeClass(&TLoneNode::StaticClass());
    Load(back, bytes);
    EXPECT_EQ(static_cast<TLoneNode*>(back.GetFirst())->Extra, 70000);
}

TEST(QzTree, ReadingErrors) {
    TQzTextTree tree;
    tree.SetTypedNodes(true);
    tree.AddChild(nullptr, "lone", &TLoneNode::StaticClass());
    const QByteArray bytes = Saved(tree);

    TQzTextTree back;
    try {
        Load(back, bytes);
        FAIL() << "an unregistered class was read";
    } catch (const EQzTreeError& e) {
        EXPECT_EQ(e.Message(), "Класс узла TLoneNode не зарегистрирован");
    }
    back.SetDefaultNodeClass(&TLoneNode::StaticClass()); // the default class is always known
    Load(back, bytes);
    EXPECT_EQ(back.Count(), 1);

    TQzTextTree other;
    other.SetSignature("QFTC");
    try {
        Load(other, bytes);
        FAIL() << "a foreign signature was read";
    } catch (const EQzTreeError& e) {
        EXPECT_EQ(e.Message(), "Недопустимая сигнатура потока дерева: \"QzTree\"");
    }

    // A node two levels below its predecessor, a negative record size, a truncated record.
    const QByteArray header("\x06\x06QzTree\x02\x01", 10);
    TQzTextTree plain;
    // After the header each small number is a 2 and its value. This stream says untyped, one node,
    // level 2, size 0, but the first node may only have level 1. The next gives FF, which is -1,
    // as the size; the one after promises 9 bytes and has 2; the last promises five nodes and has
    // none.
    EXPECT_THROW(Load(plain, header + QByteArray("\x02\x00\x02\x01\x02\x02\x02\x00", 8)), EQzTreeError);
    EXPECT_THROW(Load(plain, header + QByteArray("\x02\x00\x02\x01\x02\x01\x02\xFF", 8)), EReadError);
    EXPECT_THROW(Load(plain, header + QByteArray("\x02\x00\x02\x01\x02\x01\x02\x09\x00\x06", 10)),
                 EReadError);
    EXPECT_THROW(Load(plain, header + QByteArray("\x02\x00\x02\x05", 4)), EReadError);

    // A chain of 200000 nodes, each one level below the last, is read and freed whole.
    QBuffer chain;
    chain.open(QIODevice::WriteOnly);
    TWriter writer(chain);
    writer.WriteInteger(0);
    writer.WriteInteger(200000);
    // Each record is 3 bytes, the end of the properties and an empty text, and the size written
    // before it must agree. At this depth, code that recursed once per level could run out of
    // stack when reading or freeing.
    for (int level = 1; level <= 200000; ++level) {
        writer.WriteInteger(level);
        writer.WriteInteger(3);
        writer.Write(QByteArray("\x00\x06\x00", 3));
    }
    Load(plain, header + chain.data());
    EXPECT_EQ(plain.GetLast()->Level(), 200000);
    plain.Clear();
}

TEST(QzTree, RecordsAreFramedAndVersionsOfAnyWidthReadBack) {
    TQzTextTree tree;
    // The value is above the signed 32-bit maximum, so it would come back negative if it were
    // treated as signed anywhere on the way.
    tree.SetVersion(0x80000001u);
    tree.AddChild(nullptr, "x");
    QByteArray bytes = Saved(tree);
    TQzTextTree back;
    Load(back, bytes);
    quint32 version = 0;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer);
    back.ReadHeader(reader, version);
    EXPECT_EQ(version, 0x80000001u);

    // A record longer than what the reading class takes: the rest is skipped.
    const QByteArray header("\x06\x06QzTree\x02\x01", 10);
    const QByteArray record("\x00\x06\x01z\x02\x07", 6); // properties end, text "z", one more value
    TQzTextTree twoNodes;
    // Each record has 6 bytes, and a text node takes the first four: the end of the properties and
    // "z" with its prefix. Unless the reader jumps over the other two, the second node would start
    // at the wrong byte.
    Load(twoNodes, header + QByteArray("\x02\x00\x02\x02", 4) + QByteArray("\x02\x01\x02\x06", 4) + record +
                       QByteArray("\x02\x01\x02\x06", 4) + record);
    EXPECT_EQ(Texts(twoNodes), "z z");
}

TEST(QzTree, FilesAreWrittenWhole) {
    static RegisterStep registered;
    QTemporaryDir dir;
    const QString name = dir.filePath("tree.bin");
    TQzTextTree tree;
    tree.SetTypedNodes(true);
    Build(tree);
    tree.SaveToFile(name);
    TQzTextTree back;
    back.LoadFromFile(name);
    EXPECT_EQ(Texts(back), Texts(tree));
    EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.bin")), EFOpenError);
    // A missing folder is not created; saving fails with EFCreateError.
    EXPECT_THROW(tree.SaveToFile(dir.filePath("no/such/folder/tree.bin")), EFCreateError);
}

TEST(QzTree, InsertingCopyingAndMovingByAttachMode) {
    // Build gives "A .A1 ..A11 .A2 B"; each row acts on A1 (its source) relative to B or A2.
    struct Row {
        const char* what;
        bool move;
        const char* target; // "B", "A2" or "" for the root
        TQzNodeAttachMode mode;
        // Used by the copying rows only. A move takes the subtree along whatever this says.
        bool withChildren;
        const char* texts;
    };
    const Row rows[] = {
        {"copy before", false, "B", naInsertBefore, true, "A .A1 ..A11 .A2 A1 .A11 B"},
        {"copy after, node only", false, "B", naInsertAfter, false, "A .A1 ..A11 .A2 B A1"},
        {"copy as first child", false, "B", naAddChildFirst, true, "A .A1 ..A11 .A2 B .A1 ..A11"},
        {"copy children only", false, "A2", naAddChildren, true, "A .A1 ..A11 .A2 ..A11 B"},
        {"copy to the top level", false, "", naAddChild, true, "A .A1 ..A11 .A2 B A1 .A11"},
        {"move before", true, "B", naInsertBefore, false, "A .A2 A1 .A11 B"},
        {"move as last child", true, "A2", naAddChild, false, "A .A2 ..A1 ...A11 B"},
        {"move children", true, "B", naAddChildren, false, "A .A1 .A2 B .A11"},
        {"move beside itself", true, "A1", naInsertAfter, false, "A .A1 ..A11 .A2 B"},
    };
    // Each row gets a fresh tree, because the operations change it.
    for (const Row& row : rows) {
        TQzTextTree tree;
        Build(tree);
        TCustomQzNode* a1 = tree.GetFirst()->GetItem(0);
        // An empty target name becomes null, which the tree takes as its root.
        TCustomQzNode* target = QString(row.target) == "B"    ? tree.GetLast()
                                : QString(row.target) == "A2" ? tree.GetFirst()->GetItem(1)
                                : QString(row.target) == "A1" ? a1
                                                              : nullptr;
        if (row.move)
            tree.MoveTo(a1, target, row.mode);
        else
            tree.CopyTo(a1, target, row.mode, row.withChildren);
        EXPECT_EQ(Texts(tree), row.texts) << row.what;
        for (TCustomQzNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            EXPECT_EQ(n->GetParentTree(), &tree) << row.what;
            // Checks that each stored index leads back to the node itself, so an index left stale
            // by an insertion or removal would show. Top-level nodes report no parent, so the root
            // is asked for them.
            EXPECT_EQ(n->GetParent() ? n->GetParent()->GetItem(n->Index())
                                     : tree.GetRootNode()->GetItem(n->Index()),
                      n)
                << row.what;
        }
    }

    TQzTextTree tree;
    Build(tree);
    TCustomQzNode* a = tree.GetFirst();
    // The copy is returned, and it must be of the original's class for this cast to hold. With a
    // null target it becomes the first top-level node.
    auto* copy = static_cast<TStepNode*>(tree.CopyTo(a->GetItem(1), nullptr, naAddChildFirst, true));
    EXPECT_EQ(copy->Weight(), 300); // the class and the properties of the original
    EXPECT_EQ(copy->Script(), "begin end;");
    EXPECT_EQ(tree.GetFirst(), copy);
    TCustomQzNode* made = tree.InsertNode(copy, naInsertAfter, &TStepNode::StaticClass());
    EXPECT_EQ(made->ClassType().Name(), "TStepNode");
    EXPECT_EQ(tree.GetNextSibling(copy), made);
    TCustomQzNode* first = tree.InsertNode(nullptr, naAddChildFirst);
    EXPECT_EQ(first, tree.GetFirst());
}

TEST(QzTree, ANodeNeverGoesInsideItselfAndNothingChangesWhenRefused) {
    TQzTextTree tree;
    Build(tree);
    TCustomQzNode* a = tree.GetFirst();
    TCustomQzNode* a11 = a->GetItem(0)->GetItem(0);
    const QString before = Texts(tree);
    // A11 lies inside A, so both going below it and going beside it would put A into its own
    // subtree. The later lines refuse to move the root, to put anything beside it, to copy null,
    // and to insert a new node with a mode that only means taking over children.
    EXPECT_THROW(tree.MoveTo(a, a11, naAddChild), EQzTreeError);
    EXPECT_THROW(tree.MoveTo(a, a11, naInsertAfter), EQzTreeError);
    EXPECT_THROW(tree.MoveTo(a, a, naAddChild), EQzTreeError);
    EXPECT_THROW(tree.CopyTo(a, a->GetItem(1), naAddChildren, true), EQzTreeError);
    EXPECT_THROW(tree.CopyTo(a, a, naAddChildFirst, true), EQzTreeError);
    EXPECT_THROW(tree.MoveTo(tree.GetRootNode(), a, naAddChild), EQzTreeError);
    EXPECT_THROW(tree.CopyTo(a, tree.GetRootNode(), naInsertBefore, true), EQzTreeError);
    EXPECT_THROW(tree.CopyTo(nullptr, a, naAddChild, true), EQzTreeError);
    EXPECT_THROW(tree.InsertNode(a, naAddChildren), EQzTreeError);
    // Every refusal has to come before the first change, so the tree still reads as it did at the
    // start.
    EXPECT_EQ(Texts(tree), before);

    // True for an ancestor at any depth, the root included, but a node is not its own ancestor.
    EXPECT_TRUE(TCustomQzTree::HasAsParent(a11, a));
    EXPECT_TRUE(TCustomQzTree::HasAsParent(a, tree.GetRootNode()));
    EXPECT_FALSE(TCustomQzTree::HasAsParent(a, a));
    EXPECT_FALSE(TCustomQzTree::HasAsParent(a, a11));
    EXPECT_FALSE(TCustomQzTree::HasAsParent(a, nullptr));
    EXPECT_EQ(TCustomQzTree::TreeFromNode(a11), &tree);
}

TEST(QzTree, CopiesAndMovesBetweenTrees) {
    TQzTextTree source;
    Build(source);
    TQzTextTree target;
    TQzTextNode* holder = target.AddChild(nullptr, "H");
    // The whole source below one node: the root's children with their subtrees.
    target.CopyTo(source.GetRootNode(), holder, naAddChildren, true);
    EXPECT_EQ(Texts(target), "H .A ..A1 ...A11 ..A2 .B");
    EXPECT_EQ(Texts(source), "A .A1 ..A11 .A2 B");

    TCustomQzNode* a = source.GetFirst();
    // The call is made on the receiving tree. The node object itself changes trees, so the pointer
    // stays usable and the source is left with B.
    target.MoveTo(a, holder, naInsertBefore);
    EXPECT_EQ(Texts(source), "B");
    EXPECT_EQ(Texts(target), "A .A1 ..A11 .A2 H .A ..A1 ...A11 ..A2 .B");
    for (TCustomQzNode* n = target.GetFirst(); n; n = target.GetNext(n))
        EXPECT_EQ(n->GetParentTree(), &target);
    target.DeleteNode(a); // now the target's to free
    // The target held ten nodes, and A's subtree of four is gone.
    EXPECT_EQ(target.GetTotalCount(), 6);
}

namespace {

// Counts what DoDeleteNode hears.
class TCountingTree : public TQzTextTree {
public:
    void DoDeleteNode(TCustomQzNode* node, bool clearing) override {
        // The text is read here, so the node must still be intact when the tree reports it. A star
        // marks nodes reported while the whole tree is being cleared.
        heard << static_cast<TQzTextNode*>(node)->GetText() + (clearing ? "*" : "");
    }
    QStringList heard;
};

} // namespace

TEST(QzTree, DeletingTellsEveryNodeOfTheSubtree) {
    TCountingTree tree;
    Build(tree);
    tree.DeleteNode(tree.GetFirst()->GetItem(0));
    // The parent is reported before its children. Clearing, below, also follows pre-order.
    EXPECT_EQ(tree.heard, QStringList({"A1", "A11"}));
    tree.heard.clear();
    tree.Clear();
    EXPECT_EQ(tree.heard, QStringList({"A*", "A2*", "B*"}));
}
