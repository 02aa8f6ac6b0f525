// The service items of the demo's customers as actions, bar buttons and links pane entries, and the
// pane's groups.

#include "formrun/ServiceMenu.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ActnList.h>
#include <coreui/ImgList.h>
#include <widgets/BarManager.h>

#include <QHBoxLayout>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Holds everything PrepareServiceMenu is given. Members are destroyed in reverse order, so the
// form outlives the actions and the bar manager, and the catalog outlives them all.
class ServiceMenu : public ::testing::Test {
protected:
    ServiceMenu() : catalog(MakeDemoCatalog()) {
        TQzContentsRootNode* root = catalog->GetRootNode();
        customers = dynamic_cast<TMDTableNode*>(root->GetNodeByID(DemoCustomersNode));
        // Three service items: one in "Сервис", one of its own group, one hidden; the orders
        // link stays on the form.
        const struct {
            TGUID Target;
            const char* Caption;
            const char* Group;
            bool Hidden;
        } links[] = {{DemoRepriceNode, "Переоценка", "", false},
                     {DemoGoodsNode, "Товары покупателя", "Справочники", false},
                     {DemoOrdersNode, "Все заказы", "", true}};
        for (const auto& link : links) {
            // Add() returns the collection's base item type; the cast relies on this collection
            // creating TMDLinkedItem.
            auto* item = static_cast<TMDLinkedItem*>(customers->LinkedItems()->Add());
            item->SetID(link.Target);
            item->SetCaption(Q(link.Caption));
            item->SetGroupName(Q(link.Group));
            item->SetHidden(link.Hidden);
            // Set for all three, so the items differ only in target, caption, group and Hidden.
            item->SetShowInTasks(true);
        }
        customers->SetLinksBar(lnsRight);
        // The form already has a layout with a widget in it, so the test can tell that the right
        // pane is placed after existing content.
        auto* layout = new QHBoxLayout(&form);
        layout->addWidget(new QWidget(&form));
    }

    std::unique_ptr<TQzContents> catalog;
    TMDTableNode* customers = nullptr;
    QWidget form;
    TCustomImageList images;
    TActionList actions;
    TBarManager manager;
    // Item numbers in the order the handler received them.
    std::vector<int> executed;

    TServiceMenuTarget Target() {
        // The handler casts its sender to QAction and reads the item's number from data(). A click
        // on a button or a pane entry must therefore also arrive through the item's action.
        return {&form, nullptr, &images, &actions, &manager,
                [this](QObject* sender) { executed.push_back(static_cast<QAction*>(sender)->data().toInt()); }};
    }
};

TEST_F(ServiceMenu, ItemsBecomeActionsButtonsAndPaneEntriesByTheirFlags) {
    ASSERT_NE(customers, nullptr);
    TBarButtonsArray buttons;
    PrepareServiceMenu(Target(), *customers, drmMDIChild, buttons);
    // One slot for each item, the hidden one included, so an index in the array is also the item's
    // number.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(actions.ActionCount(), 3);
    ASSERT_FALSE(buttons[0].isNull());
    EXPECT_EQ(buttons[0]->objectName(), Q("Menu_Advanced_0"));
    EXPECT_EQ(buttons[0]->Category(), manager.CategoryIndex(Q("Service")));
    EXPECT_TRUE(buttons[2].isNull()) << "a hidden item gets an action, no button";

    auto* navBar = form.findChild<TLinksNavBar*>(Q("DocLinksNavBar"));
    ASSERT_NE(navBar, nullptr);
    EXPECT_NE(form.findChild<QWidget*>(Q("DocLinksNavBar_Splitter")), nullptr);
    auto* layout = qobject_cast<QBoxLayout*>(form.layout());
    EXPECT_EQ(layout->indexOf(navBar), layout->count() - 1) << "the right pane stands last";
    ASSERT_EQ(navBar->GroupCount(), 2);
    EXPECT_EQ(TLinksNavBar::NameOf(navBar->Group(0)), Q("DocLinksNavBar_ServiceGroup0"));
    EXPECT_EQ(navBar->Group(0)->text(0), Q("Сервис"));
    EXPECT_TRUE(navBar->Group(0)->isExpanded());
    EXPECT_FALSE(navBar->Group(1)->isExpanded()) << "the second group starts collapsed";
    // The group is captioned with a capital letter and searched in lower case: the search ignores
    // case, and an unknown caption gives null.
    EXPECT_EQ(GetNavBarGroup(navBar, Q("справочники")), navBar->Group(1));
    EXPECT_EQ(GetNavBarGroup(navBar, Q("Отчеты")), nullptr);
    ASSERT_EQ(navBar->Group(1)->childCount(), 1);
    QTreeWidgetItem* entry = navBar->Group(1)->child(0);
    // The entry is named by its item's number, 1, although it is the first entry of its group.
    EXPECT_EQ(TLinksNavBar::NameOf(entry), Q("DocLinksNavBar_Item1"));
    EXPECT_EQ(entry->text(0), Q("Товары покупателя"));

    // The entry, the button and the action run the window's handler with the item's number.
    Q_EMIT navBar->itemActivated(entry, 0);
    buttons[0]->Click();
    actions.Actions(2)->trigger();
    // Item 1 ran from the pane, item 0 from its button and item 2 from its action: a hidden item
    // can still be executed.
    EXPECT_EQ(executed, (std::vector<int>{1, 0, 2}));

    // Into the "service" sub-menu: the two buttons, enabled; no buttons leave it disabled.
    TBarSubItem service(&manager, &form);
    AddServiceMenuItemLinks(service, buttons);
    // Of the three slots the hidden item's is null and is skipped, which leaves two links.
    EXPECT_EQ(service.ItemLinks().Count(), 2);
    EXPECT_TRUE(service.Enabled());
    TBarSubItem empty(&manager, &form);
    // Two slots, both null: the array is not empty, yet there is nothing to link.
    AddServiceMenuItemLinks(empty, TBarButtonsArray(2));
    EXPECT_FALSE(empty.Enabled());

    // A second window part on the same form finds the pane made already.
    EXPECT_EQ(CreateLinksNavBarLeft(&form, nullptr), navBar);
}

TEST_F(ServiceMenu, AModalTableWindowAndANodeWithoutPaneBuildNoPane) {
    TBarButtonsArray buttons;
    // The node still asks for a right pane here, so it is the modal mode alone that leaves out the
    // actions, the buttons and the pane.
    PrepareServiceMenu(Target(), *customers, drmModal, buttons);
    EXPECT_TRUE(buttons.empty());
    EXPECT_EQ(actions.ActionCount(), 0);

    // Without a links bar only the pane is dropped; the three actions are still made.
    customers->SetLinksBar(lnsNone);
    PrepareServiceMenu(Target(), *customers, drmNormal, buttons);
    EXPECT_EQ(actions.ActionCount(), 3);
    EXPECT_EQ(form.findChild<TLinksNavBar*>(), nullptr);

    // A widget with no layout at all: creating the pane has to give it a box layout as well.
    QWidget other;
    TLinksNavBar* left = CreateLinksNavBarLeft(&other, nullptr);
    auto* layout = qobject_cast<QBoxLayout*>(other.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->indexOf(left), 0) << "the left pane stands first, its splitter after it";
    EXPECT_EQ(layout->itemAt(1)->widget()->objectName(), Q("DocLinksNavBar_Splitter"));
}

} // namespace
