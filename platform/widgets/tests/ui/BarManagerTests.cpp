// The console's bars over Qt menus and tool bars: links that follow their item or its action,
// groups, customizing-only items, grouped check buttons, the progress bar's widget, links that
// go with their item, and an item the user drags onto a bar.

#include <widgets/BarManager.h>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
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

// A lock taken while the window around the bar holds its own updates back (a sub-window of the
// work area changing its state does) gives the bar back its own setting: the bar paints again
// once the window does.
TEST_F(BarsTest, ALockDuringTheWindowsOwnPauseLeavesTheBarFreeToPaint) {
    QWidget* displayPanel = new QWidget(&window);
    window.setUpdatesEnabled(false);
    {
        const TBarUpdateLock barsLock(bars);
        const TBarUpdateLock panelLock(displayPanel);
    }
    window.setUpdatesEnabled(true);
    EXPECT_TRUE(toolBar->updatesEnabled());
    EXPECT_TRUE(displayPanel->updatesEnabled());

    // A bar its owner holds back stays held back.
    toolBar->setUpdatesEnabled(false);
    bars->BeginUpdate();
    bars->EndUpdate();
    EXPECT_FALSE(toolBar->updatesEnabled());
}

// The user lets the drag fall at `position` of `target`: true when the target took it.
bool DropAt(QWidget* target, const QPoint& position, const QMimeData* data) {
    QDragEnterEvent enter(position, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(position), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QStringList Captions(const TBarItemLinks& links) {
    QStringList captions;
    for (int i = 0; i < links.Count(); ++i)
        captions << links.Items(i)->text();
    return captions;
}

// Plays the user's drop in place of Qt's drag loop for the length of the scope.
class DragScope {
public:
    explicit DragScope(TBarDragRunner runner) : m_previous(SetBarDragRunner(std::move(runner))) {}
    ~DragScope() { SetBarDragRunner(std::move(m_previous)); }

private:
    TBarDragRunner m_previous;
};

struct DragTest : BarsTest {
    DragTest() {
        for (const char* caption : {"Первый", "Второй"}) {
            auto* button = new TBarButton(bars, &window);
            button->SetCaption(QString::fromUtf8(caption));
            bar->ItemLinks().Add(button);
        }
        dragged->SetName(QStringLiteral("dxbDragged"));
        dragged->SetCaption(QStringLiteral("Новый"));
        QApplication::processEvents(); // lays the bar out
    }
    QRect Place(int index) const { return toolBar->actionGeometry(bar->ItemLinks().Items(index)); }

    TBarButton* dragged = new TBarButton(bars, &window);
};

TEST_F(DragTest, ADroppedItemGetsALinkWhereItFalls) {
    struct Case {
        const char* name;
        QPoint position;
        QStringList order;
    };
    const Case cases[] = {
        {"first half of a link", Place(1).center() - QPoint(2, 0), {"Первый", "Новый", "Второй"}},
        {"second half of a link", Place(1).center() + QPoint(2, 0), {"Первый", "Второй", "Новый"}},
        {"past every link",
         QPoint(toolBar->width() - 2, Place(1).center().y()),
         {"Первый", "Второй", "Новый"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBarItemLink* heard = nullptr;
        DragScope scope([&](QDrag& drag) {
            EXPECT_TRUE(DropAt(toolBar, c.position, drag.mimeData()));
            return Qt::CopyAction;
        });
        TBarItemLink* link =
            bars->DragItem(dragged, &window, [&heard](TBarItemLink* added) { heard = added; });
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(heard, link);
        EXPECT_EQ(link->Item(), dragged);
        EXPECT_EQ(Captions(bar->ItemLinks()), c.order);
        EXPECT_EQ(bars->DraggedItem(), nullptr);
        delete link;
        QApplication::processEvents();
    }
}

TEST_F(DragTest, OnlyTheManagersOwnBarsTakeTheItemItDrags) {
    // Another manager's bar, data naming another item, a second drop: all refused.
    QToolBar otherToolBar;
    TBarManager other;
    other.AddBar(&otherToolBar);
    QMimeData stranger;
    stranger.setData(BarItemMimeType, QByteArrayLiteral("Первый"));
    int drops = 0;
    DragScope scope([&](QDrag& drag) {
        EXPECT_FALSE(DropAt(&otherToolBar, QPoint(1, 1), drag.mimeData()));
        EXPECT_FALSE(DropAt(toolBar, Place(0).center(), &stranger));
        drops += DropAt(toolBar, Place(0).center(), drag.mimeData());
        drops += DropAt(toolBar, Place(0).center(), drag.mimeData());
        return Qt::CopyAction;
    });
    EXPECT_NE(bars->DragItem(dragged, &window), nullptr);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(otherToolBar.actions().size(), 0);
    // Outside a drag nothing is taken.
    QMimeData data;
    data.setData(BarItemMimeType, dragged->Name().toUtf8());
    EXPECT_FALSE(DropAt(toolBar, Place(0).center(), &data));
    EXPECT_EQ(Captions(bar->ItemLinks()), (QStringList{"Новый", "Первый", "Второй"}));
}

} // namespace
