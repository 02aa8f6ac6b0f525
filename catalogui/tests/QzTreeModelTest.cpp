// The tree model read without any widget or GUI application.
#include "catalogui/QzVirtualTree.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Склад (Остатки, Служебный hidden), Приход
struct Catalog {
    // A null parent puts a node directly under the root. Rows follow the order of adding, which is
    // why the hidden node comes second in its folder once it is shown.
    Catalog() {
        root = contents.GetRootNode();
        store = root->AddFolder(nullptr, QStringLiteral("Склад"), QString());
        stock = root->AddModule(store, QStringLiteral("Остатки"), QString(), drmMDIChild);
        hidden = root->AddModule(store, QStringLiteral("Служебный"), QString(), drmMDIChild);
        hidden->SetVisible(false);
        income = root->AddModule(nullptr, QStringLiteral("Приход"), QString(), drmMDIChild);
    }
    // Holds the nodes that the raw pointers below refer to. The tests declare the model after the
    // catalog, so the model is destroyed first. After DeleteNode(store), the pointers store, stock
    // and hidden must not be used.
    TQzContents contents;
    TQzContentsRootNode* root;
    TCustomQzContentNode* store;
    TCustomQzContentNode* stock;
    TCustomQzContentNode* hidden;
    TCustomQzContentNode* income;
};

// Reads the texts of one level only; the default invalid index stands for the top level.
QStringList Rows(const TQzTreeModel& model, const QModelIndex& parent = QModelIndex()) {
    QStringList rows;
    for (int r = 0; r < model.rowCount(parent); ++r)
        rows << model.index(r, 0, parent).data().toString();
    return rows;
}

} // namespace

TEST(QzTreeModel, ShowsTheCurrentFolderAndLeavesHiddenNodesOut) {
    Catalog c;
    TQzTreeModel model;
    EXPECT_EQ(model.rowCount(), 0);
    model.SetSourceTree(&c.contents);
    EXPECT_EQ(Rows(model), QStringList({"Склад", "Приход"}));
    const QModelIndex store = model.NodeIndex(c.store);
    EXPECT_EQ(model.GetQzNode(store), c.store);
    EXPECT_EQ(Rows(model, store), QStringList({"Остатки"}));
    EXPECT_EQ(model.parent(model.NodeIndex(c.stock)), store);
    EXPECT_FALSE(model.NodeIndex(c.hidden).isValid());
    // The root is the unseen parent of the top rows, so it has no index of its own.
    EXPECT_FALSE(model.NodeIndex(c.root).isValid());

    model.SetShowHidden(true);
    EXPECT_EQ(Rows(model, model.NodeIndex(c.store)), QStringList({"Остатки", "Служебный"}));
    EXPECT_EQ(model.NodeIndex(c.hidden).row(), 1);

    // The children of the current folder become top rows, so their parent index is now invalid
    // although the folder is still their parent in the tree.
    model.SetCurFolderNode(c.store);
    EXPECT_EQ(Rows(model), QStringList({"Остатки", "Служебный"}));
    EXPECT_FALSE(model.parent(model.NodeIndex(c.stock)).isValid());
    EXPECT_FALSE(model.NodeIndex(c.income).isValid()); // outside the current folder

    TQzContents other;
    // The current folder is store at this point, so getting the root back shows that a foreign
    // node resets the folder and is not merely ignored.
    model.SetCurFolderNode(other.GetRootNode()); // another tree's node: the root
    EXPECT_EQ(model.GetCurFolderNode(), c.root);
}

TEST(QzTreeModel, SingleFolderModeShowsOneLevelAndABackItem) {
    Catalog c;
    TQzTreeModel model;
    model.SetSourceTree(&c.contents);
    model.SetSingleFolderMode(true);
    EXPECT_EQ(Rows(model), QStringList({"Склад", "Приход"})); // the root has no back item
    // The folder does have a visible child, but in this mode only the current folder's level has
    // rows.
    EXPECT_EQ(model.rowCount(model.NodeIndex(c.store)), 0);
    model.SetCurFolderNode(c.store);
    EXPECT_EQ(Rows(model), QStringList({"..", "Остатки"}));
    EXPECT_TRUE(model.IsBackItem(model.index(0, 0)));
    // The back item stands for no node, so callers of GetQzNode must expect null for a valid
    // index.
    EXPECT_EQ(model.GetQzNode(model.index(0, 0)), nullptr);
    // The back item takes row 0 and moves the nodes down by one: Остатки would be row 0 without
    // it.
    EXPECT_EQ(model.NodeIndex(c.stock).row(), 1);
    EXPECT_EQ(model.index(1, 0), model.NodeIndex(c.stock));
}

TEST(QzTreeModel, AppendsDeletesAndRenamesAsViewsExpect) {
    Catalog c;
    TQzTreeModel model;
    model.SetSourceTree(&c.contents);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy edited(&model, &TQzTreeModel::NodeTextEdited);

    // The node enters the tree first, and NodeAppended then announces it to the views.
    TCustomQzContentNode* added = c.root->AddFolder(c.store, QStringLiteral("Новая"), QString());
    model.NodeAppended(added);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(0).value<QModelIndex>(), model.NodeIndex(c.store));
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1); // after Остатки; the hidden node takes no row
    EXPECT_EQ(Rows(model, model.NodeIndex(c.store)), QStringList({"Остатки", "Новая"}));

    // The tree holds five nodes here: the folder with its three children, and Приход. The whole
    // branch goes with a single rowsRemoved for the folder's row, which leaves a Count of 1.
    model.DeleteNode(c.store);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(Rows(model), QStringList({"Приход"}));
    EXPECT_EQ(c.contents.Count(), 1);

    const QModelIndex income = model.NodeIndex(c.income);
    EXPECT_FALSE(model.flags(income) & Qt::ItemIsEditable);
    // The refused edit must not emit NodeTextEdited either: the count of 1 checked below belongs
    // to the accepted edit alone.
    EXPECT_FALSE(model.setData(income, QStringLiteral("Расход")));
    model.SetEditingAllowed(true);
    EXPECT_TRUE(model.flags(income) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(income, QStringLiteral("Расход")));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(1).toString(), "Расход");
    EXPECT_FALSE(model.EditingAllowed()); // one edit per request
}

TEST(QzTreeModel, DeletingTheCurrentFolderShowsTheRootAgain) {
    Catalog c;
    TQzTreeModel model;
    model.SetSourceTree(&c.contents);
    // The folder deleted next is not a row of the model now but the parent of all its rows, so the
    // model has to leave it for the root.
    model.SetCurFolderNode(c.store);
    model.DeleteNode(c.store);
    EXPECT_EQ(model.GetCurFolderNode(), c.root);
    EXPECT_EQ(Rows(model), QStringList({"Приход"}));
}
