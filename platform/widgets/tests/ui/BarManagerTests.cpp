// The console's bars over Qt menus and tool bars: links that follow their item or its action,
// groups, customizing-only items, grouped check buttons, the progress bar's widget, and links
// that go with their item.

#include <widgets/BarManager.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

struct BarsTest : ::testing::Test {
    BarsTest() {
        toolBar = window.addToolBar(QStringLiteral("AppBar"));
        bar = bars->AddBar(toolBar);
        window.show();
    }

    QMainWindow window;
    TBarManager* bars = new TBarManager(&window);
    QToolBar* toolBar;
    TBar* bar;
};

TEST_F(BarsTest, LinksFollowTheActionOfTheirButton) {
    QAction action(QStringLiteral("Обновить"));
    action.setShortcut(Qt::Key_F5);
    auto* button = new TBarButton(bars, &window);
    button->SetAction(&action);
    auto* menu = new TBarSubItem(bars, &window);
    TBarItemLink* inMenu = menu->ItemLinks().Add(button);
    TBarItemLink* onBar = bar->ItemLinks().Add(button);
    EXPECT_EQ(inMenu->text(), QStringLiteral("Обновить"));
    EXPECT_EQ(inMenu->shortcut(), QKeySequence(Qt::Key_F5));
    action.setEnabled(false);
    action.setVisible(false);
    EXPECT_FALSE(onBar->isEnabled());
    EXPECT_FALSE(onBar->isVisible());
    EXPECT_FALSE(menu->ItemLinks().HasVisibleLinks());
    // A link of its own caption keeps it; the others follow the action.
    onBar->SetUserCaption(QStringLiteral("Обн."));
    action.setText(QStringLiteral("Обновить данные"));
    EXPECT_EQ(onBar->text(), QStringLiteral("Обн."));
    EXPECT_EQ(inMenu->text(), QStringLiteral("Обновить данные"));
    // Its link triggers the action once the click is done.
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    action.setEnabled(true);
    action.setVisible(true);
    inMenu->trigger();
    EXPECT_EQ(triggered, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(triggered, 1);
    // The item goes, its links go.
    delete button;
    EXPECT_EQ(menu->ItemLinks().Count(), 0);
    EXPECT_EQ(bar->ItemLinks().Count(), 0);
    EXPECT_TRUE(toolBar->actions().isEmpty());
}

TEST_F(BarsTest, GroupsCustomizingAndCheckButtons) {
    auto* first = new TBarButton(bars, &window);
    auto* second = new TBarButton(bars, &window);
    auto* hint = new TBarStatic(bars, &window);
    for (TBarButton* button : {first, second}) {
        button->SetButtonStyle(bsChecked);
        button->SetGroupIndex(3);
    }
    bar->ItemLinks().Add(first);
    TBarItemLink* grouped = bar->ItemLinks().Insert(0, second);
    bar->ItemLinks().Add(hint);
    EXPECT_EQ(bar->ItemLinks().Items(0), grouped);
    // A group begins with a separator right before its link.
    grouped->SetBeginGroup(true);
    const QList<QAction*> actions = toolBar->actions();
    const qsizetype at = actions.indexOf(grouped);
    ASSERT_GT(at, 0);
    EXPECT_TRUE(actions[at - 1]->isSeparator());
    EXPECT_TRUE(actions[at - 1]->isVisible());

    hint->SetVisible(ivInCustomizing);
    EXPECT_FALSE(hint->Links().front()->isVisible());
    bars->SetCustomizing(true);
    EXPECT_TRUE(hint->Links().front()->isVisible());

    first->SetDown(true);
    second->SetDown(true);
    EXPECT_FALSE(first->Down());
    EXPECT_TRUE(grouped->isChecked());
}

TEST_F(BarsTest, ProgressShowsAsABarAndLocksNest) {
    auto* progress = new TBarProgress(bars, &window);
    progress->SetMax(10);
    bar->ItemLinks().Add(progress);
    progress->SetPosition(4);
    auto* widget = toolBar->findChild<QProgressBar*>();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->maximum(), 10);
    EXPECT_EQ(widget->value(), 4);

    bars->BeginUpdate();
    bars->BeginUpdate();
    EXPECT_FALSE(toolBar->updatesEnabled());
    bars->EndUpdate();
    EXPECT_FALSE(toolBar->updatesEnabled());
    bars->EndUpdate();
    EXPECT_TRUE(toolBar->updatesEnabled());
    bars->EndUpdate();
    EXPECT_TRUE(toolBar->updatesEnabled());
}

} // namespace
