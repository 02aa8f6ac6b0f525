/*
 * Edits tree cells through a combo box placed over them: PrepareEdit loads the cell's text,
 * BeginEdit shows the combo, and EndEdit writes the text back. For a parameter row the text is the
 * parameter's group name, which the model shows as the binding; for a text node the link finds the
 * object through a role of the model. Where only the stored value matters, the tests leave out
 * BeginEdit, so the combo stays hidden.
 */
#include "ctrlkit/BindTreeEditor.h"
#include "ctrlkit/ParamsTreeModel.h"

#include <corelib/QzParams.h>
#include <corelib/QzTree.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The parameters are declared before the model and the model before the tree, so each is destroyed
// after what refers to it. Only the first of the three parameters gets a binding.
struct BindingTree {
    BindingTree() : model({{"Параметр", TQzParamColumn::pcName}, {"Значение", TQzParamColumn::pcBinding}}) {
        for (const char* name : {"pFirm", "pFrom", "pTill"})
            params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
        params.Items(0)->SetGroupName(QStringLiteral("FIRM_ID"));
        model.SetParams(&params);
        tree.setModel(&model);
        tree.resize(300, 200);
    }
    QModelIndex Binding(int row) const { return model.index(row, 1); }

    TQzParams params;
    TQzParamsTreeModel model;
    QTreeView tree;
};

} // namespace

TEST(BindTreeEditor, EditsTheBindingKeptInTheGroupName) {
    BindingTree t;
    TPropertyEditLink link(QStringList{"FIRM_ID", "DATE_FROM"});
    ASSERT_TRUE(link.PrepareEdit(&t.tree, t.Binding(0), 1));
    EXPECT_EQ(link.GetEditText(), QStringLiteral("FIRM_ID"));
    EXPECT_FALSE(link.Combo()->isVisible());
    // This text is not in the pick list; the default style takes free text and stores it all the
    // same.
    link.Combo()->setEditText(QStringLiteral("FIRM_CODE"));
    EXPECT_TRUE(link.EndEdit());
    EXPECT_EQ(t.params.Items(0)->GroupName(), QStringLiteral("FIRM_CODE"));
    EXPECT_EQ(t.model.data(t.Binding(0)).toString(), QStringLiteral("FIRM_CODE"));
}

TEST(BindTreeEditor, ADropDownListWithAnUnlistedTextStoresNothing) {
    BindingTree t;
    TPropertyEditLink link(t.params); // the parameters' names
    link.SetStyle(TEditLinkStyle::csDropDownList);
    link.PrepareEdit(&t.tree, t.Binding(0), 1);
    EXPECT_EQ(link.Combo()->count(), 3);
    EXPECT_EQ(link.Combo()->currentIndex(), -1); // "FIRM_ID" is not in the list
    EXPECT_TRUE(link.GetEditText().isEmpty());
    // The edit is not skipped: the empty text of the combo replaces the "FIRM_ID" stored before.
    link.EndEdit();
    EXPECT_TRUE(t.params.Items(0)->GroupName().isEmpty());
}

TEST(BindTreeEditor, EditsTheTextOfATextNode) {
    TQzTextTree nodes;
    TQzTextNode* node = nodes.AddChild(nullptr, QStringLiteral("старый"));
    QStandardItemModel model(1, 2);
    // The node is cast to TObject before it becomes a void pointer, because a void pointer may
    // only be cast back to the type it was made from.
    model.setData(model.index(0, 1), QVariant::fromValue(static_cast<void*>(static_cast<TObject*>(node))),
                  NodeObjectRole);
    QTreeView tree;
    tree.setModel(&model);
    // The quotes keep the words with a space together, so the text gives two entries.
    const std::unique_ptr<TPropertyEditLink> link =
        TPropertyEditLink::FromCommaText(QStringLiteral("\"новый текст\",b"));
    EXPECT_EQ(link->PickList(), QStringList({"новый текст", "b"}));
    link->PrepareEdit(&tree, model.index(0, 1), 1);
    EXPECT_EQ(link->GetEditText(), QStringLiteral("старый"));
    link->Combo()->setCurrentIndex(0);
    link->EndEdit();
    EXPECT_EQ(node->GetText(), QStringLiteral("новый текст"));
}

TEST(BindTreeEditor, EnterEndsTheEditAndMovesToTheNextNode) {
    BindingTree t;
    t.tree.show();
    // The column position and the combo's visibility are checked below, so the tree has to be
    // really on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tree));
    TPropertyEditLink link(QStringList{"A", "B"});
    t.tree.setCurrentIndex(t.Binding(0));
    link.PrepareEdit(&t.tree, t.Binding(0), 1);
    link.SetBounds(t.tree.visualRect(t.Binding(0)));
    link.BeginEdit();
    EXPECT_TRUE(link.Combo()->isVisible());
    EXPECT_EQ(link.GetBounds().left(), t.tree.header()->sectionViewportPosition(1));
    link.Combo()->setEditText(QStringLiteral("B"));
    QTest::keyClick(link.Combo(), Qt::Key_Return);
    EXPECT_FALSE(link.Combo()->isVisible());
    EXPECT_EQ(t.params.Items(0)->GroupName(), QStringLiteral("B"));
    EXPECT_EQ(t.tree.currentIndex().row(), 1);
    // Up goes back; with Shift the key is the combo's own.
    link.PrepareEdit(&t.tree, t.Binding(1), 1);
    link.BeginEdit();
    // Shift+Up leaves the edit of row 1 open; the plain Up after it moves the tree to row 0.
    QTest::keyClick(link.Combo(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_TRUE(link.Combo()->isVisible());
    QTest::keyClick(link.Combo(), Qt::Key_Up);
    EXPECT_EQ(t.tree.currentIndex().row(), 0);
}
