/*
 * Drives the link properties dialog as a user would and checks what it writes back. Each test
 * builds an OrdersCatalog, queues with WhenDialog a function that works on the open dialog, and
 * only then calls an Execute overload, which returns once that function has pressed a button.
 * Results are read from the edited object afterwards. The overloads cover a linked item, a column
 * editor, a column's lookup binding and an import binding held in a string; when confirmed, the
 * bindings come out as one "name=source" entry per parameter of the linked document.
 */
#include "catalogui/frmLinkedItemProps.h"

#include "catalogui/QzSelectFromTreeDlg.h"
#include "catalogui/QzVirtualTree.h"

#include "support/ModalDriver.h"

#include <catalog/MDColumns.h>
#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A catalog with the owner "Заказы" (columns CLIENT_ID and DATE, parameter pFirm), the linked
// document "Клиенты" (parameters pID, pName, pDate) and a view "Сводка".
struct OrdersCatalog {
    OrdersCatalog() {
        TQzContentsRootNode* root = contents.GetRootNode();
        orders = static_cast<TMDTableNode*>(root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(),
                                                                  QStringLiteral("Заказы"), QString()));
        for (const char* name : {"CLIENT_ID", "DATE"})
            static_cast<TMDColumnItem*>(orders->Columns()->Add())->SetName(QString::fromLatin1(name));
        orders->Params()->CreateParam(TFieldType::ftInteger, "pFirm", TParamType::ptInput);
        clients = static_cast<TMDTableNode*>(root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(),
                                                                   QStringLiteral("Клиенты"), QString()));
        for (const char* name : {"pID", "pName", "pDate"})
            clients->Params()->CreateParam(TFieldType::ftString, name, TParamType::ptInput);
        // A group name of the document's own dialogs is no binding.
        clients->Params()->Items(1)->SetGroupName(QStringLiteral("Отбор"));
        summary = static_cast<TMDViewNode*>(
            root->AddDocumentNode(nullptr, &TMDViewNode::StaticClass(), QStringLiteral("Сводка"), QString()));
    }
    // Adds a link straight to the orders' list, without the dialog, so a test can start from an
    // existing item.
    TMDLinkedItem* AddLink(const TGUID& target) {
        auto* item = static_cast<TMDLinkedItem*>(orders->LinkedItems()->Add());
        item->SetID(target);
        item->SetCaption(QStringLiteral("Клиент заказа"));
        return item;
    }

    // The three pointers below refer to nodes made in `contents` and are usable only while it
    // lives.
    TQzContents contents;
    TMDTableNode* orders;
    TMDTableNode* clients;
    TMDViewNode* summary;
};

// Must be called before Execute, which does not return until the dialog closes. A window of
// another class fails the ASSERT, which leaves only the lambda, so `user` is not run on it.
void WhenDialog(std::function<void(TfrmLinkedItemProps*)> user) {
    WhenModal([user = std::move(user)](QWidget* window) {
        auto* dialog = qobject_cast<TfrmLinkedItemProps*>(window);
        ASSERT_NE(dialog, nullptr);
        user(dialog);
    });
}

// In these tests button 0 confirms, making Execute return true, and button 1 cancels.
void Press(TfrmLinkedItemProps* dialog, int button) {
    dialog->ButtonsPanel()->Buttons()[button]->Control()->click();
}

QStringList Lines(const TCustomMDLinkedItem& item) {
    return item.BindMap()->ToStringList();
}

} // namespace

TEST(LinkedItemProps, ANewLinkBindsEveryParameterOfTheChosenDocument) {
    OrdersCatalog c;
    WhenDialog([&c](TfrmLinkedItemProps* dialog) {
        EXPECT_FALSE(dialog->ButtonsPanel()->Buttons()[0]->Enabled());
        // The picker opens inside the btnModule click, so its handler has to be queued before that
        // click.
        WhenModal(
            [&c](QWidget* window) {
                auto* picker = qobject_cast<TQzSelectFromTreeDlgForm*>(window);
                ASSERT_NE(picker, nullptr);
                EXPECT_EQ(picker->windowTitle(), QStringLiteral("Выберите модуль"));
                picker->Tree()->SetFocusedQzNode(c.clients);
                picker->SetModalResult(mrOk);
            },
            dialog);
        dialog->btnModule()->click();
        EXPECT_EQ(dialog->edModule()->text(), QStringLiteral("Клиенты"));
        EXPECT_EQ(dialog->edCaption()->text(), QStringLiteral("Клиенты"));
        EXPECT_TRUE(dialog->ButtonsPanel()->Buttons()[0]->Enabled());
        // One row per parameter of the chosen document. Row 1 is pName, whose group name must not
        // show up as a binding.
        ASSERT_EQ(dialog->BindingsModel().rowCount(), 3);
        EXPECT_TRUE(dialog->BindingsModel().data(dialog->BindingsModel().index(1, 1)).toString().isEmpty());
        dialog->Pages()->setCurrentIndex(1);
        // Column 1 holds the value; making the cell current opens its combo box.
        dialog->tvBindings()->setCurrentIndex(dialog->BindingsModel().index(0, 1));
        ASSERT_TRUE(dialog->EditLink().Combo());
        // The owner's columns come first, then its parameters.
        EXPECT_EQ(dialog->EditLink().PickList(), QStringList({"CLIENT_ID", "DATE", "pFirm"}));
        dialog->EditLink().Combo()->setEditText(QStringLiteral("CLIENT_ID"));
        Press(dialog, 0); // ends the edit, keeping the value
    });
    // With no item passed, confirming adds a new one to the owner's list.
    ASSERT_TRUE(TfrmLinkedItemProps::Execute(c.orders, &c.contents, nullptr, true));
    ASSERT_EQ(c.orders->LinkedItems()->Count(), 1);
    const TMDLinkedItem* item = c.orders->LinkedItems()->Item(0);
    EXPECT_EQ(item->ID(), c.clients->ID());
    EXPECT_EQ(item->Caption(), QStringLiteral("Клиенты"));
    EXPECT_EQ(item->Action(), 255);
    EXPECT_EQ(item->PageLayout(), lplExternal);
    // Unbound parameters keep a line with nothing after the equals sign.
    EXPECT_EQ(Lines(*item), QStringList({"pID=CLIENT_ID", "pName=", "pDate="}));
}

TEST(LinkedItemProps, PlacingOnTheFormEmptiesTheEventAndTheLaunchCondition) {
    OrdersCatalog c;
    TMDLinkedItem* item = c.AddLink(c.clients->ID());
    item->SetAction(19);
    item->SetActionStop(true);
    item->SetAutoClose(true);
    item->SetAutoRefresh(true);
    item->SetAvlExpr(QStringLiteral("SUM > 0"));
    item->SetAvlMsg(QStringLiteral("Пустой заказ"));
    WhenDialog([](TfrmLinkedItemProps* dialog) {
        // The box may be disabled here, and then its tick is not looked at.
        EXPECT_TRUE(dialog->cbAutoClose()->isChecked() || !dialog->cbAutoClose()->isEnabled());
        EXPECT_EQ(dialog->edAvlExpr()->text(), QStringLiteral("SUM > 0"));
        // Ticking this clears the dependent controls at once, before the dialog is confirmed.
        dialog->cbShowOnForm()->setChecked(true);
        EXPECT_TRUE(dialog->cbPageLayout()->isEnabled());
        // Entry 0 of the action list is stored as 255, as the check after Execute shows.
        EXPECT_EQ(dialog->cbAction()->currentIndex(), 0);
        EXPECT_TRUE(dialog->edAvlExpr()->text().isEmpty());
        EXPECT_TRUE(dialog->edAvlMsg()->text().isEmpty());
        EXPECT_FALSE(dialog->cbAutoClose()->isChecked());
        EXPECT_FALSE(dialog->cbAutoRefresh()->isChecked());
        EXPECT_FALSE(dialog->cbActionStop()->isEnabled());
        // Looked up by the stored value, so the test does not depend on the order of entries.
        dialog->cbPageLayout()->setCurrentIndex(dialog->cbPageLayout()->findData(lplRight));
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmLinkedItemProps::Execute(c.orders, &c.contents, item, true));
    EXPECT_EQ(item->PageLayout(), lplRight);
    EXPECT_EQ(item->Action(), 255);
    EXPECT_FALSE(item->ActionStop());
    EXPECT_FALSE(item->AutoClose());
    EXPECT_FALSE(item->AutoRefresh());
    EXPECT_TRUE(item->AvlExpr().isEmpty());
}

TEST(LinkedItemProps, BindingsOfParametersTheDocumentNoLongerHasGoAsTheDialogOpens) {
    OrdersCatalog c;
    TMDLinkedItem* item = c.AddLink(c.clients->ID());
    item->SetBindMap(TStringList({"pID=CLIENT_ID", "pGone=DATE", "pDate=DATE"}));
    WhenDialog([](TfrmLinkedItemProps* dialog) {
        // pGone is dropped, pName is added empty, and the lines follow the document's parameter
        // order.
        EXPECT_EQ(dialog->BindingLines(), QStringList({"pID=CLIENT_ID", "pName=", "pDate=DATE"}));
        Press(dialog, 1);
    });
    EXPECT_FALSE(TfrmLinkedItemProps::Execute(c.orders, &c.contents, item, true));
    // Cancelling keeps the removal of pGone, made as the dialog opened, but not the empty pName
    // line, which reaches the item only on confirming.
    EXPECT_EQ(Lines(*item), QStringList({"pID=CLIENT_ID", "pDate=DATE"}));
}

TEST(LinkedItemProps, AViewOwnerOffersPlacementOnlyWhenAllowed) {
    OrdersCatalog c;
    auto* item = static_cast<TMDLinkedItem*>(c.summary->LinkedItems()->Add());
    item->SetID(c.clients->ID());
    for (const bool allowed : {false, true}) {
        WhenDialog([allowed](TfrmLinkedItemProps* dialog) {
            EXPECT_EQ(dialog->cbShowOnForm()->isEnabled(), allowed);
            EXPECT_TRUE(dialog->cbEditMode()->isEnabled()); // the linked document is a table
            // Cancelled, so the second pass meets the same item.
            Press(dialog, 1);
        });
        TfrmLinkedItemProps::Execute(c.summary, &c.contents, item, allowed);
    }
}

TEST(LinkedItemProps, AColumnEditorHasNeitherPlacementNorExtras) {
    OrdersCatalog c;
    TMDColumnItem* column = c.orders->Columns()->Item(0);
    TMDCustomEditor editor(column);
    editor.SetID(c.clients->ID());
    editor.SetViewStyle(tvsGridOnly);
    WhenDialog([](TfrmLinkedItemProps* dialog) {
        EXPECT_FALSE(dialog->Pages()->isTabVisible(2));
        // isHidden tells of the widget's own hiding, while isVisible would also be false for a
        // widget on a page not shown.
        EXPECT_TRUE(dialog->cbShowOnForm()->isHidden());
        EXPECT_TRUE(dialog->cbStandalone()->isHidden());
        EXPECT_EQ(dialog->cbViewStyle()->currentText(), QStringLiteral("Только Обзор"));
        dialog->cbModal()->setChecked(true);
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmLinkedItemProps::Execute(c.orders, &c.contents, &editor, false));
    EXPECT_EQ(editor.FormStyle(), mfsModal);
    EXPECT_EQ(editor.ViewStyle(), tvsGridOnly);
    // No bindings were set, so the three lines are the empty ones for pID, pName and pDate.
    EXPECT_EQ(Lines(editor).size(), 3);
}

TEST(LinkedItemProps, AColumnLookupBindingIsEditedAsCommaText) {
    OrdersCatalog c;
    TMDColumnItem* column = c.orders->Columns()->Item(0);
    column->SetLookupNodeID(c.clients->ID());
    // The quotes keep the second entry whole, as comma text would otherwise split it at the space.
    column->SetStrProp(csLookupBindMap, QStringLiteral("pID=CLIENT_ID,\"pGone=X Y\""));
    WhenDialog([](TfrmLinkedItemProps* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Привязка параметров"));
        EXPECT_FALSE(dialog->Pages()->tabBar()->isVisible());
        EXPECT_EQ(dialog->Pages()->currentIndex(), 1);
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmLinkedItemProps::Execute(c.orders, &c.contents, column));
    // The stale pGone entry goes and the missing parameters are appended empty.
    EXPECT_EQ(column->GetStrProp(csLookupBindMap), QStringLiteral("pID=CLIENT_ID,pName=,pDate="));
}

TEST(LinkedItemProps, AnImportBindingWithoutASourceDocumentCannotBeConfirmed) {
    OrdersCatalog c;
    // Read as the starting bindings and, when confirmed, overwritten with the result.
    QString bindMap = QStringLiteral("pID=CLIENT_ID");
    WhenDialog([](TfrmLinkedItemProps* dialog) {
        // Without an import source there is no document to take parameters from, so confirming is
        // barred.
        EXPECT_FALSE(dialog->ButtonsPanel()->Buttons()[0]->Enabled());
        Press(dialog, 1);
    });
    EXPECT_FALSE(TfrmLinkedItemProps::Execute(c.orders, &c.contents, bindMap));
    // The source document supplies the parameter list, so the same string can now be confirmed.
    c.orders->SetImportSource(c.clients->ID());
    WhenDialog([](TfrmLinkedItemProps* dialog) { Press(dialog, 0); });
    ASSERT_TRUE(TfrmLinkedItemProps::Execute(c.orders, &c.contents, bindMap));
    EXPECT_EQ(bindMap, QStringLiteral("pID=CLIENT_ID,pName=,pDate="));
}
