/*
 * Checks the tree widget alone, over a small catalog built in memory. The tests call its methods
 * directly instead of sending events, and change the catalog behind its back to see what a resync
 * keeps. They cover walking through folders one at a time, keeping focus and expansion, and
 * turning a point into a drop place.
 */
#include "catalogui/QzVirtualTree.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>

#include <gtest/gtest.h>

namespace {

// Склад (Остатки), Касса
struct Catalog {
    Catalog() {
        root = contents.GetRootNode();
        store = root->AddFolder(nullptr, QStringLiteral("Склад"), QString());
        stock = root->AddModule(store, QStringLiteral("Остатки"), QString(), drmMDIChild);
        cash = root->AddModule(nullptr, QStringLiteral("Касса"), QString(), drmMDIChild);
    }
    TQzContents contents;
    TQzContentsRootNode* root;
    TCustomQzContentNode* store;
    TCustomQzContentNode* stock;
    TCustomQzContentNode* cash;
};

} // namespace

TEST(QzVirtualTree, SingleFolderModeWalksIntoFoldersAndBackUp) {
    // Declared before the tree, so it is destroyed after it and the tree never outlives its
    // source.
    Catalog c;
    TQzVirtualTree tree;
    tree.SetSourceTree(&c.contents);
    // The option is a bit number, so it is shifted into a mask.
    tree.SetOptionsEx(1u << voSingleFolderMode);
    std::vector<TCustomQzNode*> runs;
    tree.OnRunNode = [&](TCustomQzNode* node) { runs.push_back(node); };

    // Running a folder enters it and does not call OnRunNode; running a module does.
    tree.RunItem(tree.NodeByQzNode(c.store));
    EXPECT_EQ(tree.GetCurFolderNode(), c.store);
    EXPECT_TRUE(runs.empty());
    tree.RunItem(tree.NodeByQzNode(c.stock));
    EXPECT_EQ(runs, std::vector<TCustomQzNode*>({c.stock}));
    tree.RunItem(tree.model()->index(0, 0)); // the back item
    EXPECT_EQ(tree.GetCurFolderNode(), c.root);
    // Going back focuses the folder just left.
    EXPECT_EQ(tree.GetFocusedQzNode(), c.store);
}

TEST(QzVirtualTree, ResyncKeepsExpandedNodesAndFocusThatStillExist) {
    Catalog c;
    TQzVirtualTree tree;
    tree.SetSourceTree(&c.contents);
    // Focusing a nested node also expands the folder above it.
    tree.FocusByQzNode(c.stock);
    EXPECT_TRUE(tree.IsExpandedNode(c.store));
    EXPECT_TRUE(tree.IsFullExpanded());
    c.root->AddModule(c.store, QStringLiteral("Приход"), QString(), drmMDIChild);
    tree.ResyncTree();
    EXPECT_TRUE(tree.IsExpandedNode(c.store));
    EXPECT_EQ(tree.GetFocusedQzNode(), c.stock);
    EXPECT_EQ(tree.model()->rowCount(tree.NodeByQzNode(c.store)), 2);

    // Остатки goes with its folder, so c.store and c.stock must not be used afterwards. Only Касса
    // is left, hence one row.
    c.contents.DeleteNode(c.store);
    tree.ResyncTree();
    EXPECT_EQ(tree.GetFocusedQzNode(), nullptr);
    EXPECT_TRUE(tree.IsFullCollapsed());
    EXPECT_EQ(tree.model()->rowCount(), 1);
}

TEST(QzVirtualTree, ADropGoesAboveOntoOrBelowARowByWhereInTheRowItFalls) {
    Catalog c;
    TQzVirtualTree tree;
    tree.resize(200, 200);
    tree.SetSourceTree(&c.contents);
    const QRect row = tree.visualRect(tree.NodeByQzNode(c.cash));
    // A lower row would leave too little room to tell three zones apart.
    ASSERT_GE(row.height(), 8);
    struct Case {
        int y;
        TQzDropMode mode;
    };
    for (const Case& at : {Case{row.top(), dmAbove}, Case{row.center().y(), dmOnNode}, Case{row.bottom(), dmBelow}}) {
        TCustomQzNode* target = nullptr;
        EXPECT_EQ(tree.DropModeAt(QPoint(row.center().x(), at.y), &target), at.mode) << at.y;
        EXPECT_EQ(target, c.cash);
    }
    // Set beforehand to show that a miss clears it. Касса is the last row, so three row heights
    // below it there is only empty space.
    TCustomQzNode* target = c.cash;
    EXPECT_EQ(tree.DropModeAt(QPoint(row.center().x(), row.bottom() + 3 * row.height()), &target), dmNowhere);
    EXPECT_EQ(target, nullptr);
}
