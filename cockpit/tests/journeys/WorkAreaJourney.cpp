// A seller's desk on a small screen: the goods, the customers and the orders open beside a chat
// with a colleague, and the console made 800×600. Every window keeps its frame inside the work
// area and every button of it can be reached; the chat still sends. "Окна" → "Выстроить
// каскадом" and both tilings restore a maximised window and keep every frame inside the area;
// "Окна" → "Текущее окно" → "Восстановить" restores a maximised and a minimised window. Once every
// window is closed, the window commands are gone from the menu and their keys do nothing.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"

#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>
#include <testing/WindowLayoutCheck.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace journey;

namespace {

const QString Colleague = S("Смирнов Алексей Петрович, продавец");

QMdiSubWindow* FrameOf(QWidget* window) {
    auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!child) Fail(S("Окно не в рабочей области"), window);
    return child;
}

// The middle of the window's title bar, where the user takes hold of it.
QPoint TitleBarPoint(QMdiSubWindow* child) {
    QStyleOptionTitleBar bar;
    bar.initFrom(child);
    const int height = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, child);
    return {child->width() / 2, height / 2};
}

// Brings the window in front as its user does: a click on its title bar, which must show.
void BringToFront(QWidget* window) {
    QMdiSubWindow* child = FrameOf(window);
    if (child->isMaximized() && child->mdiArea()->currentSubWindow() == child) return;
    const QPoint title = TitleBarPoint(child);
    if (!child->mdiArea()->viewport()->rect().contains(child->mapToParent(title)))
        Fail(S("Заголовок окна «%1» вне рабочей области").arg(TitleOf(window)), window);
    QTest::mouseClick(child, Qt::LeftButton, Qt::NoModifier, title);
    // The pointer goes on into the window, as a hand does: the title bar lets go of it.
    QTest::mouseMove(child, child->rect().center());
    if (!WaitUntil([child] { return child->mdiArea()->currentSubWindow() == child; }, 2000))
        Fail(S("Окно «%1» не вышло на передний план").arg(TitleOf(window)), window);
    Settle();
}

// Each window brought in front in turn: its frame inside the area, every button within reach.
void ExpectWithinReach(const QList<QWidget*>& windows, const char* where) {
    for (QWidget* window : windows) {
        BringToFront(window);
        const QStringList problems = UnreachableParts(window);
        EXPECT_TRUE(problems.isEmpty()) << where << ": «" << TitleOf(window).toStdString() << "»:\n  "
                                        << problems.join(S("\n  ")).toStdString();
    }
}

// Each window brought in front in turn: its controls apart from one another (the scroll buttons
// of its page tabs too) and every button within reach.
void ExpectLaidOutAndWithinReach(const QList<QWidget*>& windows, const std::string& where) {
    for (QWidget* window : windows) {
        FrameOf(window)->mdiArea()->setActiveSubWindow(FrameOf(window));
        Settle();
        const QStringList problems = WindowLayoutProblems(window) + UnreachableParts(window);
        EXPECT_TRUE(problems.isEmpty()) << where << ": «" << TitleOf(window).toStdString() << "»:\n  "
                                        << problems.join(S("\n  ")).toStdString();
    }
}

// Each window shows its frame (restored, not maximised or minimised) inside the area.
void ExpectFramed(const QList<QWidget*>& windows, const char* where) {
    for (QWidget* window : windows) {
        QMdiSubWindow* child = FrameOf(window);
        EXPECT_FALSE(child->isMaximized() || child->isMinimized())
            << where << ": «" << TitleOf(window).toStdString() << "» без рамки";
        EXPECT_TRUE(child->mdiArea()->viewport()->rect().contains(child->geometry()))
            << where << ": «" << TitleOf(window).toStdString() << "» выходит за рабочую область";
    }
}

// Chooses `path` ("Окна/Текущее окно/Восстановить") in the main window's menu bar as its user
// does: the menu's title clicked, sub-menus opened on the way, the item clicked.
void ChooseInMenuBar(QWidget* main, const QString& path) {
    const QStringList steps = path.split(u'/');
    QMenuBar* bar = main->findChild<QMenuBar*>();
    if (!bar || !bar->isVisible()) Fail(S("Нет строки меню"), main);
    QAction* top = nullptr;
    for (QAction* action : bar->actions())
        if (action->isVisible() && Plain(action->text()) == steps.first()) top = action;
    if (!top || !top->menu()) Fail(S("В строке меню нет «%1»").arg(steps.first()), main);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!WaitUntil([menu] { return menu->isVisible(); }, 2000))
        Fail(S("Меню «%1» не открылось").arg(steps.first()), main);
    for (int i = 1; i < steps.size(); ++i) {
        QAction* item = nullptr;
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator() && Plain(action->text()) == steps[i])
                item = action;
        if (!item) Fail(S("В меню нет «%1»").arg(steps[i]), main);
        if (!item->isEnabled()) Fail(S("Пункт меню «%1» недоступен").arg(steps[i]), main);
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        if (i + 1 < steps.size()) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            QMenu* sub = item->menu();
            if (!sub || !WaitUntil([sub] { return sub->isVisible(); }, 2000))
                Fail(S("Подменю «%1» не открылось").arg(steps[i]), main);
            menu = sub;
            continue;
        }
        AsUserEvent([menu, at] { QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at); });
    }
    Settle();
}

TEST(WorkAreaJourney, EveryWindowAndButtonWithinReachOnASmallConsole) {
    TJourneySite site;
    TJourneyConsole console(site, S("ivanova"));
    QWidget* main = console.Window();
    QList<QWidget*> windows{console.Open(S("Магазин/Справочники/Товары")),
                            console.Open(S("Магазин/Справочники/Покупатели")),
                            console.Open(S("Магазин/Продажи/Заказы"))};
    QWidget* goods = windows.first();

    // The chat with a colleague, from the messenger's page of the catalog pane.
    QWidget* pane = WaitForWindow(S("Содержание"));
    PickInCombo(pane, S("Раздел"), S("Обмен сообщениями"));
    QAbstractItemView* users = VisibleViews(pane).last();
    const QModelIndex colleague = Awaited([&] { return FindItem(users, {S("Пользователи"), Colleague}); });
    Click(users, colleague);
    DoubleClick(users, colleague);
    QWidget* chat = WaitForWindow(Colleague);
    windows << chat;

    // On the whole screen of 1024×768 first, then with the console made 800×600.
    ExpectWithinReach(windows, "1024x768");
    const auto arrangeFromMaximised = [&](const char* screen) {
        for (const QString& arrange :
             {S("Выстроить каскадом"), S("Упорядочить по горизонтали"), S("Упорядочить по вертикали")}) {
            BringToFront(goods);
            MaximizeByTitleButton(goods);
            ChooseInMenuBar(main, S("Окна/") + arrange);
            const std::string where = std::string(screen) + ", " + arrange.toStdString();
            ExpectFramed(windows, where.c_str());
            ExpectWithinReach(windows, where.c_str());
        }
    };
    arrangeFromMaximised("1024x768");

    // "Восстановить" gives a maximised and a minimised window back their frames, also a window
    // closed maximised and opened again: it comes maximised and is restored to its former place.
    BringToFront(goods);
    MaximizeByTitleButton(goods);
    ChooseInMenuBar(main, S("Окна/Текущее окно/Восстановить"));
    ExpectFramed({goods}, "восстановлено из развернутого");
    BringToFront(goods);
    const QRect goodsPlace = FrameOf(goods)->geometry();
    MaximizeByTitleButton(goods);
    console.Close(goods);
    // The catalog pane brought in front by its button on the window bar (it comes maximised, as
    // the window it takes the place of was).
    Trigger(main, TitleOf(pane));
    PickInCombo(pane, S("Раздел"), S("Магазин"));
    goods = windows[0] = console.Open(S("Магазин/Справочники/Товары"));
    EXPECT_TRUE(FrameOf(goods)->isMaximized());
    ChooseInMenuBar(main, S("Окна/Текущее окно/Восстановить"));
    ExpectFramed({goods}, "открыто развернутым и восстановлено");
    EXPECT_EQ(FrameOf(goods)->geometry(), goodsPlace);
    ChooseInMenuBar(main, S("Окна/Текущее окно/Свернуть"));
    EXPECT_TRUE(FrameOf(goods)->isMinimized());
    ChooseInMenuBar(main, S("Окна/Текущее окно/Восстановить"));
    ExpectFramed({goods}, "восстановлено из свернутого");

    // The console made 800×600, as on a small screen: the windows come inside, each with its
    // buttons, and the chat still sends.
    main->showNormal();
    main->setGeometry(QRect(QPoint(0, 0), QSize(800, 600)));
    Settle();
    ASSERT_EQ(main->size(), QSize(800, 600));
    ExpectWithinReach(windows, "консоль 800x600");
    BringToFront(chat);
    QTextEdit* box = nullptr;
    for (QTextEdit* edit : chat->findChildren<QTextEdit*>())
        if (edit->isVisible() && !edit->isReadOnly()) box = edit;
    ASSERT_NE(box, nullptr);
    TypeText(box, S("Алексей, зайдите на склад"));
    Press(chat, S("Отправить"));
    EXPECT_TRUE(WaitUntil([&] { return box->toPlainText().isEmpty(); })) << "the message was not sent";
    arrangeFromMaximised("консоль 800x600");

    // The catalog pane docked at the left takes its part of the console: the windows move over.
    Trigger(pane, S("Размещение/Левая панель"));
    Settle();
    ExpectWithinReach(windows, "панель слева");

    // Every window closed: the window commands leave the menu bar, and their keys do nothing and
    // say nothing (a box no step expects fails the journey).
    ChooseInMenuBar(main, S("Окна/Закрыть все"));
    QMdiArea* area = main->findChild<QMdiArea*>();
    ASSERT_TRUE(WaitUntil([&] {
        for (QMdiSubWindow* child : area->subWindowList())
            if (child->isVisible()) return false;
        return true;
    })) << TitledWindows().size();
    for (const QString& command : {S("Окна/Закрыть"), S("Окна/Закрыть все"), S("Окна/Выстроить каскадом"),
                                   S("Окна/Упорядочить по горизонтали"), S("Окна/Упорядочить по вертикали"),
                                   S("Окна/Текущее окно/Восстановить")})
        EXPECT_FALSE(IsEnabled(main, command)) << command.toStdString();
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::ALT | Qt::Key_Left),
          QKeySequence(Qt::ALT | Qt::Key_Right)})
        PressKeys(main, keys);
    Settle();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Five documents open beside the catalog pane, as a seller keeps them through her day, tiled
// both ways: each window, the pane too, keeps its controls apart and its buttons within reach.
// Put back in a cascade while she works in a document, the windows show their frames inside the
// area and the pane still shows her its "Раздел" without being brought forward: it is the
// console's own, not one of the documents.
TEST(WorkAreaJourney, FiveDocumentsTiledAndCascadedBesideThePane) {
    TJourneySite site;
    TJourneyConsole console(site, S("ivanova"));
    QWidget* main = console.Window();
    QList<QWidget*> documents;
    for (const QString& path :
         {S("Справочники/Категории товаров"), S("Справочники/Товары"), S("Справочники/Покупатели"),
          S("Справочники/Товары категории"), S("Продажи/Заказы")})
        documents << console.Open(S("Магазин/") + path);
    QWidget* pane = WaitForWindow(S("Содержание"));
    for (const QString& arrange : {S("Упорядочить по горизонтали"), S("Упорядочить по вертикали")}) {
        ChooseInMenuBar(main, S("Окна/") + arrange);
        ExpectFramed(documents + QList<QWidget*>{pane}, arrange.toStdString().c_str());
        ExpectLaidOutAndWithinReach(documents + QList<QWidget*>{pane}, arrange.toStdString());
    }

    FrameOf(documents.first())->mdiArea()->setActiveSubWindow(FrameOf(documents.first()));
    ChooseInMenuBar(main, S("Окна/Выстроить каскадом"));
    ExpectFramed(documents, "каскад");
    ExpectLaidOutAndWithinReach(documents, "каскад");
    FrameOf(documents.last())->mdiArea()->setActiveSubWindow(FrameOf(documents.last()));
    Settle();
    PickInCombo(pane, S("Раздел"), S("Обмен сообщениями"));
    EXPECT_EQ(FieldText(FindField(pane, S("Раздел"))), S("Обмен сообщениями"));
}

} // namespace
