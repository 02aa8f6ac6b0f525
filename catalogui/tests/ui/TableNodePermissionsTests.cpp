// The table-node permissions dialog on a node of its own: what it shows, what OK writes back
// (and that cancelling writes nothing), the rights byte rebuilt from the boxes, the grids over
// the node's columns, parameters and linked items, and the "Скрытое" rule.

#include "catalogui/frmTableNodePermissions.h"

#include "support/ModalDriver.h"

#include <coreui/QzBtnsPnl.h>
#include <dataclient/VirtDataSet.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Turns a UTF-8 literal into a QString, so the Cyrillic captions are compared as text and not as
// bytes.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Bit 6, which none of the dialog's rights boxes stands for. GoodsNode sets it so that a test can
// tell a byte rebuilt from the boxes, where the bit is lost, from a byte that was left alone,
// where it stays.
constexpr int RightAbove4 = 0x40;

// "Товары": two columns (the second hidden), a parameter and a linked item.
struct GoodsNode {
    // The order of the Add() calls matters, because the tests address the items by index: the name
    // is column 0, the hidden price is column 1, and the parameter and the linked item are each
    // item 0 of their own collection. The results of Add() are cast without a run-time check, so
    // the type named has to match the collection.
    GoodsNode() {
        node.SetText(Q("Товары"));
        node.SetUseOptions(usePermissions);
        node.SetUserRights(urtEdit | urtInsert | RightAbove4);
        auto* name = static_cast<TMDColumnItem*>(node.Columns()->Add());
        name->SetCaption(Q("Наименование"));
        auto* price = static_cast<TMDColumnItem*>(node.Columns()->Add());
        price->SetCaption(Q("Цена"));
        price->SetHidden(true);
        node.Params()->CreateParamEx(TFieldType::ftInteger, Q("pYear"), Q("Год"), QString(), 0,
                                     TParamType::ptInput);
        auto* link = static_cast<TMDLinkedItem*>(node.LinkedItems()->Add());
        link->SetCaption(Q("Остатки"));
    }
    TMDTableNode node;
};

QAbstractItemModel* Model(QTableView* grid) {
    return grid->model();
}

// Clicks a button by its place in the panel: 0 is OK, after which Execute returns true, and 1
// cancels, after which it returns false.
void Press(TfrmTableNodePermissions* dialog, int button) {
    dialog->ButtonsPanel()->Buttons()[button]->Control()->click();
}

// A cell that gives no check state also reads as Unchecked, because value() on an empty QVariant
// yields the zero enumerator. A wrong row or column can therefore look like a cleared box.
Qt::CheckState Check(QTableView* grid, int row, int column) {
    return Model(grid)->index(row, column).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// A failed ASSERT leaves this helper and not the test that called it, so the test carries on with
// the box unchanged. The assertion also fails when the model refuses the edit.
void SetCheck(QTableView* grid, int row, int column, bool checked) {
    ASSERT_TRUE(Model(grid)->setData(Model(grid)->index(row, column), checked ? Qt::Checked : Qt::Unchecked,
                                     Qt::CheckStateRole));
}

// ASSERT macros can't be used in a function that returns a value, so a wrong window is recorded
// here and comes back as null. The callers assert on the result before they use it.
TfrmTableNodePermissions* Dialog(QWidget* window) {
    auto* dialog = qobject_cast<TfrmTableNodePermissions*>(window);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

} // namespace

TEST(TableNodePermissions, EditsTheRestrictionsAndWritesThemBackOnOk) {
    GoodsNode g;
    // Set up before Execute, because the dialog exists only while Execute runs. What it shows is
    // checked and edited inside the lambda, and what reached the node is checked after Execute has
    // returned.
    WhenModal([](QWidget* window) {
        TfrmTableNodePermissions* dialog = Dialog(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), Q("Товары- Опции"));
        EXPECT_EQ(dialog->Pages()->currentIndex(), TfrmTableNodePermissions::pgRecords);
        EXPECT_EQ(dialog->Pages()->tabText(0), Q("Записи"));
        EXPECT_TRUE(dialog->gbRights()->isEnabled());
        // isVisible() is false for any widget whose window isn't shown, so this check means
        // something only while the dialog is open.
        EXPECT_FALSE(dialog->lblRightsNotUsed()->isVisible());
        EXPECT_TRUE(dialog->cbRight(urtEdit)->isChecked());
        EXPECT_TRUE(dialog->cbRight(urtInsert)->isChecked());
        EXPECT_FALSE(dialog->cbRight(urtDelete)->isChecked());
        // Insert goes and Delete comes, with Edit left ticked. The node started with urtEdit,
        // urtInsert and 0x40, and after OK it must hold exactly urtEdit and urtDelete.
        dialog->cbRight(urtInsert)->setChecked(false);
        dialog->cbRight(urtDelete)->setChecked(true);

        // The cells are addressed by number: column 0 is the caption, 1 the edit right, 2 the
        // hidden flag, and 3 and 4 the output to the grid and to the pick lists.
        QTableView* columns = dialog->grColumns();
        ASSERT_EQ(Model(columns)->rowCount(), 2);
        EXPECT_EQ(Model(columns)->headerData(2, Qt::Horizontal).toString(), Q("Скрытое"));
        EXPECT_EQ(Model(columns)->index(1, 0).data().toString(), Q("Цена"));
        ASSERT_TRUE(Model(columns)->setData(Model(columns)->index(0, 0), Q("Название"), Qt::EditRole));
        SetCheck(columns, 0, 1, false); // "Правка"
        // Showing the hidden price again takes it out of the grid and the pick lists.
        EXPECT_EQ(Check(columns, 1, 3), Qt::Checked);
        SetCheck(columns, 1, 2, false);
        EXPECT_EQ(Check(columns, 1, 3), Qt::Unchecked);
        EXPECT_EQ(Check(columns, 1, 4), Qt::Unchecked);

        // Column 0 is the parameter's name, 1 its caption and 2 its value. The name is locked
        // twice, by the missing editable flag, which stops a view, and by setData returning false,
        // which stops code that writes to the model directly.
        QTableView* params = dialog->grParams();
        ASSERT_EQ(Model(params)->rowCount(), 1);
        EXPECT_EQ(Model(params)->index(0, 1).data().toString(), Q("Год"));
        EXPECT_FALSE(Model(params)->flags(Model(params)->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_FALSE(Model(params)->setData(Model(params)->index(0, 0), Q("pOther"), Qt::EditRole));
        // The value is typed as text although the parameter is an integer, and it is read back
        // through AsString after OK.
        ASSERT_TRUE(Model(params)->setData(Model(params)->index(0, 2), Q("2024"), Qt::EditRole));

        QTableView* services = dialog->grServices();
        ASSERT_EQ(Model(services)->rowCount(), 1);
        EXPECT_EQ(Model(services)->index(0, 0).data().toString(), Q("Остатки"));
        EXPECT_FALSE(Model(services)->flags(Model(services)->index(0, 0)) & Qt::ItemIsEditable);
        SetCheck(services, 0, 1, true);
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmTableNodePermissions::Execute(&g.node));
    // The boxes alone make the byte: the bit above the five is gone.
    EXPECT_EQ(g.node.UserRights(), urtEdit | urtDelete);
    const TMDColumnItem* name = g.node.Columns()->Item(0);
    EXPECT_EQ(name->Caption(), Q("Название"));
    EXPECT_FALSE(name->AllowEdit());
    EXPECT_TRUE(name->GridOutput());
    const TMDColumnItem* price = g.node.Columns()->Item(1);
    EXPECT_FALSE(price->Hidden());
    EXPECT_FALSE(price->GridOutput());
    EXPECT_FALSE(price->DictionaryOutput());
    EXPECT_EQ(g.node.Params()->Items(0)->Name(), Q("pYear"));
    EXPECT_EQ(g.node.Params()->Items(0)->AsString(), Q("2024"));
    EXPECT_TRUE(g.node.LinkedItems()->Item(0)->Hidden());
    EXPECT_EQ(g.node.LinkedItems()->Item(0)->Caption(), Q("Остатки"));
}

TEST(TableNodePermissions, CancellingLeavesTheNodeUntouched) {
    GoodsNode g;
    WhenModal([](QWidget* window) {
        TfrmTableNodePermissions* dialog = Dialog(window);
        ASSERT_NE(dialog, nullptr);
        // One change in each area of the dialog, so a part that wrote to the node at once, without
        // waiting for OK, would show up below.
        dialog->cbRight(urtEdit)->setChecked(false);
        SetCheck(dialog->grColumns(), 1, 2, false);
        SetCheck(dialog->grServices(), 0, 1, true);
        ASSERT_TRUE(dialog->grParams()->model()->setData(dialog->grParams()->model()->index(0, 2), Q("1999"),
                                                         Qt::EditRole));
        Press(dialog, 1);
    });
    EXPECT_FALSE(TfrmTableNodePermissions::Execute(&g.node));
    // Bit 0x40 is still there. A byte rebuilt from the boxes would have lost it even with no box
    // touched.
    EXPECT_EQ(g.node.UserRights(), urtEdit | urtInsert | RightAbove4);
    EXPECT_TRUE(g.node.Columns()->Item(1)->Hidden());
    // Unticking the hidden flag also cleared this output in the dialog's grid, and that knock-on
    // change must not reach the node either.
    EXPECT_TRUE(g.node.Columns()->Item(1)->GridOutput());
    EXPECT_FALSE(g.node.LinkedItems()->Item(0)->Hidden());
    EXPECT_TRUE(g.node.Params()->Items(0)->Value().IsEmptyOrNull());
    // No modal handler is set up for this call, so a null node has to be turned down before any
    // dialog opens.
    EXPECT_FALSE(TfrmTableNodePermissions::Execute(nullptr));
}

TEST(TableNodePermissions, WithoutPermissionsTheRightsAreGreyedAndKept) {
    GoodsNode g;
    // Replaces the usePermissions set by GoodsNode, which is what kept the rights group enabled in
    // the other tests.
    g.node.SetUseOptions(useAsDictionary);
    g.node.SetUserRights(urtEdit | urtPost);
    WhenModal([](QWidget* window) {
        TfrmTableNodePermissions* dialog = Dialog(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->gbRights()->isEnabled());
        // The dialog says why, where the greyed boxes are.
        EXPECT_TRUE(dialog->lblRightsNotUsed()->isVisible());
        EXPECT_TRUE(dialog->lblRightsNotUsed()->text().contains(Q("«Использовать разрешения»")))
            << dialog->lblRightsNotUsed()->text().toStdString();
        EXPECT_TRUE(dialog->cbRight(urtEdit)->isChecked());
        EXPECT_TRUE(dialog->cbRight(urtPost)->isChecked());
        EXPECT_FALSE(dialog->cbRight(urtUndoPost)->isChecked());
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmTableNodePermissions::Execute(&g.node));
    EXPECT_EQ(g.node.UserRights(), urtEdit | urtPost);
}

TEST(TableNodePermissions, HidingAColumnChangesNothingElse) {
    GoodsNode g;
    TfrmTableNodePermissions dialog;
    // The dialog is filled and read without being shown: SetNode loads it, the grid is edited, and
    // AssignTo writes the result to the node.
    dialog.SetNode(g.node);
    SetCheck(dialog.grColumns(), 0, 2, true);
    // The link between the flags runs one way. Clearing the hidden flag clears columns 3 and 4,
    // while setting it leaves both ticked.
    EXPECT_EQ(Check(dialog.grColumns(), 0, 3), Qt::Checked);
    EXPECT_EQ(Check(dialog.grColumns(), 0, 4), Qt::Checked);
    dialog.AssignTo(g.node);
    EXPECT_TRUE(g.node.Columns()->Item(0)->Hidden());
    EXPECT_TRUE(g.node.Columns()->Item(0)->GridOutput());
    EXPECT_TRUE(g.node.Columns()->Item(0)->DictionaryOutput());
}
