/*
 * Tests a panel that lays out push buttons, a menu button that places its popup, and a panel that
 * paints borders and bevels. The fixture builds a shown 300 by 36 panel with OK, Cancel and a
 * left-aligned Help; a test then changes a property and reads the geometry or state back from the
 * control behind an item. Items are addressed by their index in Buttons(), whatever their place on
 * screen. Tests that need a form lend the panel to a local one and must take it back before the
 * test ends.
 */
#include "support/ModalDriver.h"

#include "coreui/Forms.h"
#include "coreui/ModalResults.h"
#include "coreui/QzBtnsPnl.h"

#include <QImage>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Buttons come out 75 wide with 4 between them, so OK starts at x 141 and Cancel at x 220, the two
// positions most layout checks return to.
struct Panel : ::testing::Test {
    TQzButtonsPanel panel;
    Panel() {
        panel.resize(300, 36);
        // The offset is the distance kept from both ends: 5 to the left of Help and 5 to the right
        // of Cancel.
        panel.SetButtonOffset(5);
        panel.Buttons().CreateButtons({btOk, btCancel, btHelp}, btOk);
        panel.Buttons()[2]->SetLeftAlignment(true);
        panel.show(); // resizes reach a shown panel at once
    }
    int Left(int i) const { return panel.Buttons()[i]->Control()->x(); }
};

TEST_F(Panel, PacksButtonsRightAndLeftAlignedOnesLeft) {
    // Packing starts at the right end with the later item: 300 - 5 - 75 = 220 for Cancel, then 220
    // - 4 - 75 = 141 for OK.
    EXPECT_EQ(Left(1), 220);
    EXPECT_EQ(Left(0), 141);
    EXPECT_EQ(Left(2), 5);
    EXPECT_EQ(panel.Buttons()[0]->Control()->y(), 8);
    EXPECT_EQ(panel.Buttons()[0]->Control()->height(), 23);
    EXPECT_EQ(panel.BevelMargin(), 5);
    panel.resize(400, 36);
    EXPECT_EQ(Left(1), 320);
}

TEST_F(Panel, AHiddenItemLeavesNoGapExceptAtDesignTime) {
    panel.Buttons()[1]->SetVisible(false);
    EXPECT_TRUE(panel.Buttons()[1]->Control()->isHidden());
    EXPECT_EQ(Left(0), 220);
    // Design mode lays the hidden item out again, so OK goes back from 220 to 141 although
    // Cancel's Visible is still false.
    panel.SetDesigning(true);
    EXPECT_EQ(Left(1), 220);
    EXPECT_EQ(Left(0), 141);
}

TEST_F(Panel, ButtonTopMinusOneCentresTheButtons) {
    // -1 is not a position but a request to centre: (36 - 23) / 2 gives 6 in whole pixels, in
    // place of the usual 8.
    panel.SetButtonTop(-1);
    EXPECT_EQ(panel.Buttons()[0]->Control()->y(), (36 - 23) / 2);
}

TEST_F(Panel, AVerticalPanelStacksTopDownAndLeftAlignedAtTheBottom) {
    // Aligning to a side turns the layout: the offset 5 now runs along y, and the 8 that was the
    // top becomes x. OK is at y 5, Cancel at 5 + 23 + 4 = 32 and Help at 200 - 5 - 23 = 172.
    panel.SetAlign(alRight);
    panel.resize(90, 200);
    EXPECT_EQ(panel.Buttons()[0]->Control()->pos(), QPoint(8, 5));
    EXPECT_EQ(panel.Buttons()[1]->Control()->pos(), QPoint(8, 5 + 23 + 4));
    EXPECT_EQ(panel.Buttons()[2]->Control()->pos(), QPoint(8, 200 - 5 - 23));
    // On a vertical panel the same -1 centres across the width: (90 - 75) / 2 = 7.
    panel.SetButtonTop(-1);
    EXPECT_EQ(panel.Buttons()[0]->Control()->x(), (90 - 75) / 2);
}

TEST_F(Panel, WidthsFollowAutoWidthAndTheStoredWidth) {
    TQzButtonItem* ok = panel.Buttons()[0];
    ok->SetWidth(40);
    EXPECT_EQ(ok->Control()->width(), 40); // explicit width below ButtonWidth is kept
    // Zero drops the item's own width, and the button returns to the common 75.
    ok->SetWidth(0);
    EXPECT_EQ(ok->Control()->width(), 75);
    ok->SetCaption(QStringLiteral("Очень длинная надпись на кнопке"));
    panel.SetAutoWidth(true);
    EXPECT_GT(ok->Control()->width(), 75);
    // The stored width is still 0 here, so Width() has to report the width worked out from the
    // caption.
    EXPECT_EQ(ok->Control()->width(), ok->Width());
    EXPECT_EQ(panel.Buttons()[1]->Control()->width(), 75); // short captions keep ButtonWidth
    EXPECT_EQ(Left(1), 220);
    // Cancel stays put and OK grows to the left: its right edge remains at 220 - 4 = 216.
    EXPECT_EQ(Left(0), 220 - 4 - ok->Width());
}

TEST_F(Panel, ControlsShowTheirItems) {
    const TCustomQzButton* ok = panel.Buttons()[0]->Control();
    const TCustomQzButton* cancel = panel.Buttons()[1]->Control();
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->Default());
    EXPECT_EQ(ok->ModalResult(), mrOk);
    EXPECT_TRUE(cancel->Cancel());
    EXPECT_EQ(cancel->ModalResult(), mrCancel);
    panel.Buttons()[1]->SetEnabled(false);
    panel.Buttons()[1]->SetCaption(QStringLiteral("Стоп"));
    EXPECT_EQ(panel.Buttons()[1]->Control(), cancel); // updated in place
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(cancel->text(), QStringLiteral("Стоп"));
}

TEST_F(Panel, ADropDownKindGetsAMenuButtonPointingThePanelsWay) {
    QMenu menu;
    panel.SetDropDownStyle(dsDown);
    // The menu and the style are set before the kind, so the menu button has to take both over
    // when the kind changes.
    panel.Buttons()[0]->SetDropDownMenu(&menu);
    panel.Buttons()[0]->SetKind(bkDropDown);
    auto* button = qobject_cast<TQzMenuButton*>(panel.Buttons()[0]->Control());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->DropDownStyle(), dsDown);
    EXPECT_EQ(button->DropDownMenu(), &menu);
    EXPECT_EQ(button->x(), 141);
    panel.SetDropDownStyle(dsRightUp);
    EXPECT_EQ(button->DropDownStyle(), dsRightUp);

    // The arrow is a black triangle near the right edge: its tip points down for dsDown.
    panel.SetDropDownStyle(dsDown);
    const QImage face = button->grab().toImage();
    // At 75 by 23 this gives x 63 and y 11 + 2 = 13, so the black pixel is looked for at y 12 and
    // the empty one at y 7.
    const int cx = button->width() - 12;
    const int cy = button->height() / 2 + 2;
    EXPECT_EQ(face.pixelColor(cx, cy - 1), QColor(Qt::black));
    EXPECT_NE(face.pixelColor(cx, cy - 6), QColor(Qt::black));
}

TEST_F(Panel, APressReportsTheItemIndexAndGivesTheFormItsResult) {
    TForm form;
    panel.setParent(&form);
    int pressed = -1;
    // The index is the item's place in Buttons(): Cancel reports 1, though on screen it is third
    // from the left after Help and OK.
    panel.OnButtonClick = [&](QObject* sender, int index) {
        EXPECT_EQ(sender, &panel);
        pressed = index;
    };
    panel.Buttons()[1]->Control()->click();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(form.ModalResult(), mrCancel);
    // A form deletes its child widgets when it is destroyed, and the panel is a fixture member,
    // not a heap object. Without this line it would be destroyed twice.
    panel.setParent(nullptr);
}

TEST_F(Panel, TheHelpButtonOpensTheFormsHelp) {
    TForm form;
    panel.setParent(&form);
    panel.Buttons()[2]->SetHelpButton(true);
    form.SetHelpFile(QStringLiteral("/tmp/help.txt"));
    form.SetHelpContext(15);
    std::vector<std::pair<int, QVariant>> calls;
    SetApplicationHelp([&](const QString& file, int command, const QVariant& data) {
        EXPECT_EQ(file, QStringLiteral("/tmp/help.txt"));
        calls.emplace_back(command, data);
    });
    panel.Buttons()[2]->Control()->click();
    // The help type picks what is sent: the first click sent HELP_CONTEXT with 15, the next one
    // sends HELP_KEY with the keyword.
    form.SetHelpType(htKeyword);
    form.SetHelpKeyword(QStringLiteral("кнопки"));
    panel.Buttons()[2]->Control()->click();
    panel.Buttons()[0]->Control()->click(); // not the help button
    // The handler refers to the local `calls`, so it must go before they do. This and the
    // detaching also stand ahead of the ASSERT, which leaves the function at once when it fails.
    SetApplicationHelp(nullptr);
    panel.setParent(nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(HELP_CONTEXT, QVariant(15)));
    EXPECT_EQ(calls[1], std::make_pair(HELP_KEY, QVariant(QStringLiteral("кнопки"))));
}

TEST_F(Panel, LoadingDefersEveryUpdateToLoaded) {
    TQzButtonsPanel loading;
    loading.resize(300, 36);
    loading.BeginLoading();
    loading.CreateButtons({btYes, btNo}, btYes);
    loading.SetButtonOffset(5);
    EXPECT_EQ(loading.Buttons()[0]->Control(), nullptr);
    // Until here the items exist without controls. Loaded creates them with the offset set in the
    // meantime: 300 - 5 - 75 = 220.
    loading.Loaded();
    EXPECT_EQ(loading.Buttons()[1]->Control()->x(), 220);
}

TEST(MenuButton, OpensItsMenuOnTheSideItsStyleNames) {
    TQzMenuButton button;
    button.setText(QStringLiteral("Печать"));
    button.setGeometry(200, 300, 80, 23);
    button.show();
    QMenu menu;
    menu.addAction(QStringLiteral("Один"));
    menu.addAction(QStringLiteral("Два"));
    button.SetDropDownMenu(&menu);
    int leaves = 0;
    button.OnMouseLeave = [&](QObject*) { ++leaves; };
    const QPoint origin = button.mapToGlobal(QPoint(0, 0));

    QRect shown;
    // Reads the geometry while the popup is open, then closes it. The checks after each click rely
    // on both being done when click() returns.
    const auto record = [&](QWidget* popup) {
        shown = popup->geometry();
        popup->close();
    };
    button.SetDropDownStyle(dsDown);
    WhenPopup(record);
    button.click();
    EXPECT_EQ(shown.topLeft(), origin + QPoint(0, 23));
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(button.Pressed());

    button.SetDropDownStyle(dsUp);
    WhenPopup(record);
    button.click();
    EXPECT_EQ(shown.left(), origin.x());
    // QRect::bottom() is the last row inside the rectangle, so one more gives the edge that
    // touches the button's top.
    EXPECT_EQ(shown.bottom() + 1, origin.y());

    button.SetDropDownStyle(dsRightDown);
    WhenPopup(record);
    button.click();
    EXPECT_EQ(shown.topLeft(), origin + QPoint(80, 0));
    EXPECT_EQ(leaves, 2);
}

TEST(BevelledPanel, BorderSidesDrawBlackLinesAndNarrowTheClientArea) {
    TQzPanel panel;
    panel.resize(50, 30);
    panel.SetBevelOuter(bvNone);
    panel.SetBevelInner(bvNone);
    panel.SetParentBackground(false);
    panel.SetColor(Qt::white);
    panel.SetBorderSides({sdLeft, sdBottom});
    // Each named side costs one pixel: left becomes 1 and bottom 30 - 1 = 29. Right and Bottom are
    // exclusive, so the bottom line lies on row 29.
    const TRect r = panel.ClientRect();
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 50);
    EXPECT_EQ(r.Bottom, 29);
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 10), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(25, 29), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(49, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(25, 0), QColor(Qt::white));
}

TEST(BevelledPanel, BevelsFollowTheirSidesAndMargin) {
    TQzPanel panel;
    panel.resize(40, 20);
    panel.SetParentBackground(false);
    panel.SetColor(Qt::blue);
    panel.SetBevelInner(bvNone);
    panel.SetBevelOuter(bvRaised);
    panel.SetBevelSides({sdTop});
    panel.SetBevelMargin(5);
    const QImage image = panel.grab().toImage();
    const QColor light = panel.palette().color(QPalette::Light);
    EXPECT_EQ(image.pixelColor(20, 0), light);
    EXPECT_NE(image.pixelColor(2, 0), light);  // short of the corner by the margin
    EXPECT_NE(image.pixelColor(0, 10), light); // no left side
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::blue));
}

} // namespace
