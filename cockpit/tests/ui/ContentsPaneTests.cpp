// The catalog pane on the console desk: its places (floating, in the work space, at either side)
// and the moves between them, the user dragging its panel, hiding and showing, the empty label
// and its double click, the navigation bar and the page selector following the groups and
// pages, the options, and the layout kept for the next start.

#include "support/ConsoleDesk.h"
#include "support/LayoutFileScope.h"

#include <BarManager.h>
#include <ContentsPane.h>
#include <NavBar.h>

#include <catalogui/ContentsClasses.h>
#include <catalogui/ContentsFormSettings.h>
#include <corelib/ConsoleSettings.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Literals are read as UTF-8 whatever the locale, so the Cyrillic captions compare equal to the
// text the widgets return.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A page with a control of its own.
class LabelPage : public TCustomContentsPage {
public:
    LabelPage(const QString& caption, const QString& id) : TCustomContentsPage(caption, id, {}, {}) {}
    // The label may already have died with the widget it was put into. The QPointer is null then
    // and the delete does nothing; otherwise the page frees its own label.
    ~LabelPage() override { delete m_label.data(); }

protected:
    // The label is made without a parent and carries the page's caption, so a test can read from
    // the shown control which page is on display.
    QWidget* CheckCreateDisplayControl() override {
        m_label = new QLabel(m_caption);
        return m_label;
    }

private:
    QPointer<QLabel> m_label;
};

// Two groups: "Учет" with the pages "Склад" and "Касса", "Отчеты" with "Итоги".
class TwoGroups : public TCustomContentsProducer {
public:
    // Caption and ID are the same string here. The order of the list matters: after the console's
    // own group these two stand at indexes 1 and 2, and the tests address them by those numbers.
    void InitGroups() override {
        for (const char* caption : {"Учет", "Отчеты"}) {
            auto group = std::make_shared<TCustomContentsGroup>(S(caption), S(caption), QString(), QString());
            ContentsInterface->AddGroup(group);
            groups.push_back(group);
        }
    }
    // The call comes for groups of other producers too, such as the console's own, so the caption
    // decides whether pages are added. "Склад" and "Касса" go in before "Итоги", which gives them
    // places 0, 1 and 2 in the page selector.
    void InitPages(const std::shared_ptr<IContentsGroup>& group) override {
        if (group->GetCaption() != S("Учет") && group->GetCaption() != S("Отчеты")) return; // not ours
        const QStringList captions =
            group->GetCaption() == S("Учет") ? QStringList{S("Склад"), S("Касса")} : QStringList{S("Итоги")};
        for (const QString& caption : captions)
            group->AddPage(std::make_shared<LabelPage>(caption, caption), true);
    }
    std::vector<std::shared_ptr<TCustomContentsGroup>> groups;
};

// Each test gets a fresh desk and a pane that has been loaded but not yet shown. A test that needs
// a restart calls Stop and Start itself and keeps the same desk.
class ContentsPane : public ::testing::Test {
protected:
    // The settings are one object shared by all tests in the process, so they go back to defaults
    // before the pane reads them. The desk must exist before Start, which hands its main window
    // and window list to the pane.
    void SetUp() override {
        ContentsFormSettings().Assign(TContentsFormSettings());
        desk = std::make_unique<ConsoleDesk>();
        Start();
    }

    // The pane goes before the desk it was built on. The settings are reset last, after Stop has
    // saved from them, so nothing a test has set reaches the next one.
    void TearDown() override {
        Stop();
        desk.reset();
        ContentsFormSettings().Assign(TContentsFormSettings());
    }

    // The console's start and end as the main window runs them.
    void Start() {
        pane = new TfrmContents(&desk->main, desk->history.get());
        pane->LoadLayout();
    }
    // Saving needs a live pane, so it comes before the delete. Clearing the pointer makes a second
    // call harmless, which lets a test stop the pane itself and still go through TearDown.
    void Stop() {
        if (!pane) return;
        pane->SaveLayout();
        delete pane;
        pane = nullptr;
    }

    // Null unless the pane's direct parent is an MDI sub-window. The tests rely on that null to
    // tell that the pane has left the work space.
    QMdiSubWindow* SubWindow() const { return qobject_cast<QMdiSubWindow*>(pane->parentWidget()); }
    // Several passes are made because handling one event may post others.
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Without a running event loop processEvents leaves deferred deletions pending, so they
        // are sent by hand. Otherwise a widget released with deleteLater would still be alive when
        // a test checks that it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are built in order of declaration and destroyed in reverse, so this scope opens
    // before the desk exists and closes after it.
    LayoutFileScope layout;
    std::unique_ptr<ConsoleDesk> desk;
    // Set by Start, deleted and nulled by Stop. Between the two its parent changes with the place,
    // from a dock panel to an MDI sub-window and back.
    TfrmContents* pane = nullptr;
};

// One pane goes through left side, work space, right side and floating. Some moves come from a
// placement button and others from the setting, and both ways must leave setting, buttons and
// parent widget in agreement.
TEST_F(ContentsPane, MovesBetweenTheWorkSpaceAndTheSides) {
    EXPECT_EQ(pane->windowTitle(), ContentsPaneCaption);
    EXPECT_EQ(ContentsInterface, pane->Contents());
    // Nothing is placed before the first showing.
    ContentsFormSettings().SetPlaceType(ptLeftSide);
    EXPECT_EQ(pane->DocPanel(), nullptr);
    EXPECT_FALSE(pane->IsShown());

    pane->ShowOrHide(true);
    ASSERT_NE(pane->DocPanel(), nullptr);
    EXPECT_TRUE(pane->IsShown());
    EXPECT_EQ(desk->main.dockWidgetArea(pane->DocPanel()), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(pane->DocPanel()->isFloating());
    EXPECT_EQ(pane->DocPanel()->widget(), pane);
    EXPECT_TRUE(pane->PlacementButton(ptLeftSide)->Down());

    // Into the work space: the panel goes, the pane is an MDI child with minimise and maximise.
    const QPointer<TContentsDocPanel> left = pane->DocPanel();
    pane->PlacementButton(ptMDIStyle)->Click();
    Settle();
    EXPECT_EQ(ContentsFormSettings().GetPlaceType(), ptMDIStyle);
    // The QPointer turns null only when the panel is destroyed, so this tells a deleted panel from
    // one that is merely hidden. It needs the Settle above.
    EXPECT_TRUE(left.isNull());
    ASSERT_NE(SubWindow(), nullptr);
    EXPECT_TRUE(SubWindow()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(SubWindow()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(pane->IsShown());
    EXPECT_TRUE(pane->PlacementButton(ptMDIStyle)->Down());
    EXPECT_FALSE(pane->PlacementButton(ptLeftSide)->Down());
    // The window list holds the pane while it is an MDI child.
    EXPECT_EQ(desk->history->Count(), 1);

    // Back to a side: a new panel, no sub-window left over.
    ContentsFormSettings().SetPlaceType(ptRightSide);
    Settle();
    ASSERT_NE(pane->DocPanel(), nullptr);
    EXPECT_EQ(desk->main.dockWidgetArea(pane->DocPanel()), Qt::RightDockWidgetArea);
    EXPECT_EQ(SubWindow(), nullptr);
    // A changed parent alone would not show that the old sub-window has left the area, so the
    // area's own list is checked as well.
    EXPECT_TRUE(desk->area->subWindowList().isEmpty());
    EXPECT_TRUE(pane->IsShown());

    // Floating above the main window.
    pane->PlacementButton(ptStayOnTop)->Click();
    Settle();
    // Floating uses a dock panel too, only undocked; the setting ptStayOnTop stands for that
    // state.
    EXPECT_TRUE(pane->DocPanel()->isFloating());
    EXPECT_TRUE(pane->IsShown());
}

// Moving the dock widget through Qt stands in for the user's drag. There is no Settle between the
// move and the checks, so setting and buttons must follow within the call itself.
TEST_F(ContentsPane, ADraggedPanelChangesThePlace) {
    ContentsFormSettings().SetPlaceType(ptLeftSide);
    pane->ShowOrHide(true);
    desk->main.addDockWidget(Qt::RightDockWidgetArea, pane->DocPanel());
    EXPECT_EQ(ContentsFormSettings().GetPlaceType(), ptRightSide);
    EXPECT_TRUE(pane->PlacementButton(ptRightSide)->Down());
    EXPECT_EQ(pane->DocPanel()->DockSide(), ptRightSide);
    pane->DocPanel()->setFloating(true);
    EXPECT_EQ(ContentsFormSettings().GetPlaceType(), ptStayOnTop);
    EXPECT_TRUE(pane->PlacementButton(ptStayOnTop)->Down());
}

// No place is set here because the default settings put the pane in the work space.
TEST_F(ContentsPane, AHiddenMDIChildComesBackWhereItWas) {
    pane->ShowOrHide(true);
    ASSERT_NE(SubWindow(), nullptr);
    SubWindow()->setGeometry(30, 40, 350, 260);
    const QRect before = SubWindow()->geometry();
    pane->ShowOrHide(false);
    EXPECT_FALSE(pane->IsShown());
    EXPECT_EQ(desk->history->Count(), 0);
    // The hidden window is moved away on purpose. Had it stayed put, the later comparison would
    // pass even if the pane had remembered nothing.
    SubWindow()->setGeometry(0, 0, 100, 100);
    pane->ShowOrHide(true);
    EXPECT_TRUE(pane->IsShown());
    EXPECT_EQ(SubWindow()->geometry(), before);

    // The console's own rules: auto-close hides it, the empty desktop shows it again.
    ContentsFormSettings().SetBooleanOption(cboAutoClose, true);
    pane->AutoClose();
    EXPECT_FALSE(pane->IsShown());
    // The two conditions are tried one at a time: first the option is off, then it is on while a
    // form is registered. Only with the option on and no form left does the pane come back.
    ContentsFormSettings().SetBooleanOption(cboShowOnEmptyDesktop, false);
    pane->ShowOnEmptyDesktop();
    EXPECT_FALSE(pane->IsShown());
    ContentsFormSettings().SetBooleanOption(cboShowOnEmptyDesktop, true);
    QWidget window;
    ConsoleModulesInterface->AddForm(&window);
    pane->ShowOnEmptyDesktop();
    EXPECT_FALSE(pane->IsShown());
    // The window is a local of this test, so it also has to leave the modules list before it is
    // destroyed.
    ConsoleModulesInterface->RemoveForm(&window);
    pane->ShowOnEmptyDesktop();
    EXPECT_TRUE(pane->IsShown());
}

TEST_F(ContentsPane, TheEmptyLabelAsksForAConnectionAndSaysWhenTheServerAllowsNothing) {
    ASSERT_NE(pane->EmptyLabel(), nullptr);
    EXPECT_EQ(pane->EmptyLabel()->text(), S("\n\n\n\n") + NotConnectedText + u'\n' + ConnectHintText);
    // The event is built and sent straight to the label, so neither a visible window nor a real
    // pointer is needed.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane->EmptyLabel(), &click);
    Settle();
    // The whole log is compared, so one double click must lead to exactly one request.
    EXPECT_EQ(desk->host.log, QStringList{S("connect ''")});

    // Groups are rebuilt before AfterConnect, here and again below. With no pages the label stays
    // and only its text changes; once a producer supplies pages, the same two calls remove it.
    pane->Contents()->RebuildGroups();
    pane->AfterConnect();
    ASSERT_NE(pane->EmptyLabel(), nullptr);
    EXPECT_EQ(pane->EmptyLabel()->text(), S("\n\n\n\n") + EmptyServerText);

    TwoGroups producer;
    pane->Contents()->AddHooker(producer.GetInterface<IContentsNotifier>());
    pane->Contents()->RebuildGroups();
    pane->AfterConnect();
    EXPECT_EQ(pane->EmptyLabel(), nullptr);
    // The producer is a local and dies before TearDown deletes the pane, so it is unhooked first.
    // Clear then drops the groups it made.
    pane->Contents()->RemoveHooker(producer.GetInterface<IContentsNotifier>());
    pane->Contents()->Clear();
}

// Clicks and choices are made by emitting the widgets' signals, which runs the connected code
// without needing positions on the screen.
TEST_F(ContentsPane, TheNavigationBarAndTheSelectorFollowGroupsAndPages) {
    TwoGroups producer;
    pane->Contents()->AddHooker(producer.GetInterface<IContentsNotifier>());
    pane->Contents()->RebuildGroups();
    TNavBar* nav = pane->NavBar();
    // The console's own group "Приложения" comes first; offline it has no pages, and a group
    // without pages does not show.
    ASSERT_EQ(nav->GroupCount(), 3);
    EXPECT_EQ(nav->topLevelItem(0)->text(0), S("Приложения"));
    EXPECT_EQ(nav->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(nav->topLevelItem(0)->isHidden());
    EXPECT_FALSE(nav->topLevelItem(1)->isHidden());
    EXPECT_EQ(nav->topLevelItem(1)->text(0), S("Учет"));
    EXPECT_EQ(nav->topLevelItem(2)->text(0), S("Отчеты"));
    ASSERT_EQ(nav->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(nav->topLevelItem(1)->child(1)->text(0), S("Касса"));
    EXPECT_EQ(nav->topLevelItem(2)->child(0)->text(0), S("Итоги"));
    // Two pages of the first group and one of the second; the empty group takes no place in the
    // selector.
    ASSERT_EQ(pane->PageSelector()->count(), 3);
    EXPECT_EQ(pane->PageSelector()->itemText(2), S("Итоги"));

    // A click on an entry shows its page's control; the selector follows.
    Q_EMIT nav->itemClicked(nav->topLevelItem(1)->child(1), 0);
    ASSERT_NE(pane->Contents()->GetActivePage(), nullptr);
    EXPECT_EQ(pane->Contents()->GetActivePage()->GetCaption(), S("Касса"));
    ASSERT_NE(pane->DisplayControl(), nullptr);
    EXPECT_EQ(pane->DisplayControl()->parentWidget(), pane->DisplayPanel());
    EXPECT_EQ(qobject_cast<QLabel*>(pane->DisplayControl())->text(), S("Касса"));
    EXPECT_EQ(pane->PageSelector()->currentText(), S("Касса"));

    // The selector counts the pages through all groups.
    Q_EMIT pane->PageSelector()->activated(2);
    // Index 2 lies past the two pages of "Учет", so it falls on the first page of "Отчеты".
    EXPECT_EQ(pane->Contents()->GetActivePage()->GetCaption(), S("Итоги"));
    EXPECT_EQ(qobject_cast<QLabel*>(pane->DisplayControl())->text(), S("Итоги"));
    EXPECT_TRUE(nav->currentItem() == nav->topLevelItem(2)->child(0));

    // A page and a group that go leave no entry behind.
    const std::shared_ptr<IContentsGroup> first = pane->Contents()->GetGroup(1);
    // "Склад" goes and "Касса" stays, so the selector drops from 3 entries to 2 and the group,
    // still holding a page, remains in sight.
    first->RemovePage(first->GetPages(0));
    EXPECT_EQ(nav->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(pane->PageSelector()->count(), 2);
    EXPECT_FALSE(nav->topLevelItem(1)->isHidden());
    const std::shared_ptr<IContentsGroup> last = pane->Contents()->GetGroup(2);
    // This reference keeps the page alive while it is out of the group, so the very same page can
    // be added again.
    const std::shared_ptr<IContentsPage> summary = last->GetPages(0);
    last->RemovePage(summary);
    EXPECT_TRUE(nav->topLevelItem(2)->isHidden());
    last->AddPage(summary, true);
    EXPECT_FALSE(nav->topLevelItem(2)->isHidden());
    // Of the three groups two remain, the empty one and "Учет", and "Касса" is the only page entry
    // left in the bar and in the selector.
    pane->Contents()->RemoveGroup(pane->Contents()->GetGroup(2));
    EXPECT_EQ(nav->GroupCount(), 2);
    EXPECT_EQ(nav->ItemCount(), 1);
    EXPECT_EQ(pane->PageSelector()->count(), 1);
    pane->Contents()->RemoveHooker(producer.GetInterface<IContentsNotifier>());
    pane->Contents()->Clear();
}

// The pane's "Размещение" and "Опции" open their menus on a click; the section chooser stays in
// sight however narrow the docked pane is.
TEST_F(ContentsPane, TheDropDownButtonsOpenTheirMenusAndTheChooserStaysInSight) {
    ContentsFormSettings().SetPlaceType(ptLeftSide);
    desk->main.resize(1024, 700);
    // A widget reports itself visible only when its ancestors are shown, so the main window has to
    // be on screen before the buttons are looked for.
    desk->main.show();
    pane->ShowOrHide(true);
    Settle();
    for (const char* caption : {"Размещение", "Опции"}) {
        QToolButton* found = nullptr;
        for (QToolButton* button : pane->findChildren<QToolButton*>())
            if (button->isVisible() && button->text() == S(caption)) found = button;
        ASSERT_NE(found, nullptr) << caption;
        EXPECT_EQ(found->popupMode(), QToolButton::InstantPopup) << caption;
        ASSERT_NE(found->defaultAction(), nullptr);
        EXPECT_NE(found->defaultAction()->menu<QMenu*>(), nullptr) << caption;
    }
    pane->DocPanel()->resize(220, pane->DocPanel()->height());
    Settle();
    QComboBox* chooser = pane->PageSelector();
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_GT(chooser->width(), 0);
    // A child cut off by its parent still counts as visible to Qt. The chooser's rectangle is
    // therefore mapped into the pane's coordinates and must lie wholly inside.
    EXPECT_TRUE(QRect(QPoint(0, 0), pane->size())
                    .contains(QRect(chooser->mapTo(pane, QPoint(0, 0)), chooser->size())));
}

TEST_F(ContentsPane, OptionsGoBothWays) {
    // The action sets the option; the option ticks the action.
    QAction* autoClose = pane->Action(S("actAutoClose"));
    ASSERT_NE(autoClose, nullptr);
    autoClose->trigger();
    EXPECT_TRUE(ContentsFormSettings().GetBooleanOption(cboAutoClose));
    ContentsFormSettings().SetBooleanOption(cboRunOnClick, true);
    EXPECT_TRUE(pane->Action(S("actRunOnClick"))->isChecked());

    // The groups bar: the navigation bar and the action's caption follow.
    ContentsFormSettings().SetBooleanOption(cboShowGroupsBar, true);
    // The pane has not been shown yet, so isVisible would be false whatever the option says.
    // isVisibleTo asks whether the bar would appear along with the pane.
    EXPECT_TRUE(pane->NavBar()->isVisibleTo(pane));
    // The caption names what the next click will do, so a bar in sight goes with the "hide" text.
    EXPECT_EQ(pane->Action(S("actShowGroupsBar"))->text(), HideGroupsBarCaption);
    pane->Action(S("actShowGroupsBar"))->trigger();
    EXPECT_FALSE(ContentsFormSettings().GetBooleanOption(cboShowGroupsBar));
    EXPECT_FALSE(pane->NavBar()->isVisibleTo(pane));
    EXPECT_EQ(pane->Action(S("actShowGroupsBar"))->text(), ShowGroupsBarCaption);

    // A width below the bar's minimum becomes the minimum.
    ContentsFormSettings().SetBooleanOption(cboShowGroupsBar, true);
    pane->ShowOrHide(true);
    ContentsFormSettings().SetGroupsBarWidth(5);
    // 5 is raised to the minimum, while 90 below is taken as it is.
    EXPECT_EQ(pane->NavBar()->width(), TNavBar::MinimumWidth);
    ContentsFormSettings().SetGroupsBarWidth(90);
    EXPECT_EQ(pane->NavBar()->width(), 90);

    // A catalog action reaches the services: "Показать панель инструментов" shows the bar.
    pane->Bars()->Bars(0)->SetVisible(false);
    pane->Action(S("Action_ShowToolbar"))->trigger();
    EXPECT_TRUE(pane->Bars()->Bars(0)->Visible());
}

// Each row runs a full cycle: place the pane, give it bounds, stop, wipe the settings, start again
// and compare. The pane and the layout carry over from one row to the next, so a place must also
// replace the one saved before it.
TEST_F(ContentsPane, ThePlaceAndTheBoundsAreKeptForTheNextStart) {
    struct Row {
        const char* name;
        TContentsFormPlaceType type;
    };
    for (const Row row : {Row{"справа", ptRightSide}, Row{"поверх", ptStayOnTop},
                          Row{"в рабочей области", ptMDIStyle}, Row{"слева", ptLeftSide}}) {
        SCOPED_TRACE(row.name);
        ContentsFormSettings().SetPlaceType(row.type);
        pane->ShowOrHide(true);
        // The option is on for one row and off for the others, so both values have to survive a
        // restart.
        ContentsFormSettings().SetBooleanOption(cboHotTrack, row.type == ptStayOnTop);
        // Floating and MDI places keep a whole rectangle. A docked panel's height is up to the
        // main window, so only its width is set and compared.
        if (row.type == ptStayOnTop) pane->DocPanel()->setGeometry(70, 80, 330, 240);
        if (row.type == ptMDIStyle) SubWindow()->setGeometry(15, 25, 310, 220);
        if (row.type == ptLeftSide || row.type == ptRightSide)
            desk->main.resizeDocks({pane->DocPanel()}, {280}, Qt::Horizontal);
        Settle();
        Stop();
        // With the settings wiped between Stop and Start, whatever the new pane finds must come
        // from the saved layout and not from memory.
        ContentsFormSettings().Assign(TContentsFormSettings());
        Start();
        EXPECT_EQ(ContentsFormSettings().GetPlaceType(), row.type);
        // Checked before the pane is shown, so the actions must take up the loaded options at the
        // start.
        EXPECT_EQ(pane->Action(S("actHotTrack"))->isChecked(), row.type == ptStayOnTop);
        pane->ShowOrHide(true);
        Settle();
        EXPECT_TRUE(pane->IsShown());
        EXPECT_TRUE(pane->PlacementButton(row.type)->Down());
        switch (row.type) {
        case ptStayOnTop:
            ASSERT_NE(pane->DocPanel(), nullptr);
            EXPECT_TRUE(pane->DocPanel()->isFloating());
            EXPECT_EQ(pane->DocPanel()->geometry(), QRect(70, 80, 330, 240));
            break;
        case ptMDIStyle:
            ASSERT_NE(SubWindow(), nullptr);
            EXPECT_EQ(SubWindow()->geometry(), QRect(15, 25, 310, 220));
            break;
        default:
            ASSERT_NE(pane->DocPanel(), nullptr);
            EXPECT_EQ(desk->main.dockWidgetArea(pane->DocPanel()),
                      row.type == ptLeftSide ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea);
            EXPECT_EQ(pane->DocPanel()->width(), 280);
        }
        // Another restart straight after a restored one, so the next row begins with a layout
        // saved from restored bounds.
        Stop();
        Start();
    }
}

} // namespace
