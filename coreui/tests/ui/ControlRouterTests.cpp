/*
 * Tests a router that keeps a navigation control and a page holder in step, with a list, a radio
 * group and a tree as the control. Changes go both ways: pages added, moved, deleted or activated
 * show up in the control, and a selection in the control asks the holder to switch pages. A second
 * router on the same holder can refuse the switch, and then the selection has to return. The Items
 * overloads turn each control into a string list, so one comparison covers both texts and order.
 */
#include "coreui/QzPgHolder.h"
#include "coreui/QzRouters.h"
#include "coreui/RadioGroup.h"

#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Refuses leaving a page whose caption is in `keep`.
class Guard : public TQzPageHolderRouter {
public:
    QStringList keep;
    // `current` is null while no page is active, and then there is nothing to refuse. `allow` is
    // only ever cleared, so a refusal made elsewhere stands.
    void PageActivating(TCustomQzPage* current, TCustomQzPage*, bool& allow) override {
        if (current && keep.contains(current->Caption())) allow = false;
    }
};

struct Navigator : ::testing::Test {
    QWidget form;
    TQzPageHolder* holder = new TQzPageHolder(&form);
    // Declared after the form, so it is destroyed first, while the holder and the navigation
    // control still exist.
    TQzControlRouter router;

    TCustomQzPage* AddPage(const QString& caption, const QString& category = QString()) {
        auto* page = new TQzSetupPage;
        page->SetCaption(caption);
        page->SetCategory(category);
        // Joining the holder makes the page active, which is why the tests find the last page
        // added selected. Caption and category are already set by then.
        page->SetPageHolder(holder);
        return page;
    }

    // An empty string stands for no active page.
    QString Active() const { return holder->ActivePage() ? holder->ActivePage()->Caption() : QString(); }
};

QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QStringList Items(TRadioGroup* group) {
    QStringList items;
    for (int i = 0; i < group->Count(); ++i)
        items << group->ItemText(i);
    return items;
}

// The tree as "Text[child, child]" at the root level.
QStringList Items(QTreeWidget* tree) {
    QStringList items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        QStringList children;
        for (int c = 0; c < node->childCount(); ++c)
            children << node->child(c)->text(0);
        // A category left without children would print as plain text, like a page, so it would
        // still show up as an extra entry in a comparison.
        items << (children.isEmpty() ? node->text(0) : node->text(0) + "[" + children.join(", ") + "]");
    }
    return items;
}

} // namespace

TEST_F(Navigator, AListBoxMirrorsThePagesAndSwitchesThem) {
    auto* list = new QListWidget(&form);
    router.SetControl(list);
    router.SetPageHolder(holder);
    AddPage("A");
    TCustomQzPage* b = AddPage("B");
    AddPage("C");
    EXPECT_EQ(Items(list), QStringList({"A", "B", "C"}));
    EXPECT_EQ(list->currentRow(), 2);

    // A selection in the list switches the page; a page switched in code selects its item.
    list->setCurrentRow(0);
    EXPECT_EQ(Active(), "A");
    b->Activate();
    EXPECT_EQ(list->currentRow(), 1);

    // Moving a page does not change which one is active, so the selected row follows B from 1 to
    // 2.
    b->SetPageIndex(2);
    EXPECT_EQ(Items(list), QStringList({"A", "C", "B"}));
    EXPECT_EQ(list->currentRow(), 2);
    delete b;
    EXPECT_EQ(Items(list), QStringList({"A", "C"}));
    // B was active and nothing enabled followed it.
    EXPECT_EQ(Active(), "");

    // Initialize rebuilds the list from the pages and marks the active one.
    list->addItem("чужой");
    holder->SetActivePageIndex(1);
    router.Initialize();
    EXPECT_EQ(Items(list), QStringList({"A", "C"}));
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(Navigator, ARefusedSwitchPutsTheSelectionBackOnTheActivePage) {
    auto* list = new QListWidget(&form);
    router.SetControl(list);
    router.SetPageHolder(holder);
    Guard guard;
    guard.SetPageHolder(holder);
    AddPage("A");
    AddPage("B");
    guard.keep << "B";
    // B is active as the last page added. This call moves the list to row 0 by itself, so after
    // the guard's refusal the router has to put row 1 back.
    list->setCurrentRow(0);
    EXPECT_EQ(Active(), "B");
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(Navigator, ARadioGroupMirrorsThePagesAndSwitchesThem) {
    auto* group = new TRadioGroup(&form);
    router.SetControl(group);
    router.SetPageHolder(holder);
    AddPage("A");
    AddPage("B");
    TCustomQzPage* c = AddPage("C");
    EXPECT_EQ(Items(group), QStringList({"A", "B", "C"}));
    EXPECT_EQ(group->ItemIndex(), 2);
    form.show();
    // A real mouse click on the first button stands for the user's choice, so the form is shown
    // beforehand.
    QTest::mouseClick(group->findChildren<QRadioButton*>().at(0), Qt::LeftButton);
    EXPECT_EQ(Active(), "A");
    c->SetPageIndex(0);
    EXPECT_EQ(Items(group), QStringList({"C", "A", "B"}));
    delete c;
    EXPECT_EQ(Items(group), QStringList({"A", "B"}));
    // A is still the active page; its index was 1 while C stood ahead of it and falls to 0 once C
    // is gone.
    EXPECT_EQ(group->ItemIndex(), 0);
}

TEST_F(Navigator, ATreeGroupsSetupPagesUnderTheirCategories) {
    auto* tree = new QTreeWidget(&form);
    AddPage("Шрифты", "Вид");
    AddPage("Соединение");
    AddPage("Цвета", "Вид");
    TCustomQzPage* mail = AddPage("Почта", "Сеть");
    // A category of blanks counts as none, so this page lands at the root. A category takes its
    // place from its first page, so the later "Цвета" joins "Вид" at the top.
    AddPage("Пробел", "  ");
    router.SetControl(tree);
    router.SetPageHolder(holder);
    holder->Loaded();
    EXPECT_EQ(Items(tree), QStringList({"Вид[Шрифты, Цвета]", "Соединение", "Сеть[Почта]", "Пробел"}));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree->currentItem()->text(0), "Пробел");

    // A page node switches the page; a category node switches nothing.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    EXPECT_EQ(Active(), "Цвета");
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(Active(), "Цвета");
    mail->Activate();
    EXPECT_EQ(tree->currentItem()->text(0), "Почта");

    // A deleted page's node goes, and its category with its last page.
    delete mail;
    EXPECT_EQ(Items(tree), QStringList({"Вид[Шрифты, Цвета]", "Соединение", "Пробел"}));
}

TEST_F(Navigator, AControlThatGoesIsForgottenAndOtherControlsAreIgnored) {
    QPointer<QListWidget> list = new QListWidget(&form);
    router.SetControl(list);
    // A plain QWidget is no control the router can drive, so the call changes nothing and the list
    // stays attached.
    router.SetControl(new QWidget(&form));
    EXPECT_EQ(router.Control(), list.data());
    delete list;
    EXPECT_EQ(router.Control(), nullptr);
    router.SetPageHolder(holder);
    // With the control gone the router still serves the holder, and adding a page must work
    // without anything to mirror it.
    AddPage("A");
    EXPECT_EQ(Active(), "A");
}
