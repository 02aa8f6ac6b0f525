// The console's work area on a small screen: its windows follow the area as it shrinks, never get
// smaller than their layouts allow (the area scrolls to one that cannot fit), and the arrangements
// of the "Окна" menu restore a maximised window and keep every frame inside the area.

#include <WorkAreaWindows.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class WorkArea : public ::testing::Test {
protected:
    void SetUp() override {
        area->resize(640, 480);
        new TWorkAreaKeeper(area.get());
        area->show();
        Settle();
    }

    // A document window whose content cannot be smaller than `smallest`, with a button under it.
    QMdiSubWindow* Open(const QString& title, const QSize& smallest, const QRect& place) {
        auto* form = new QWidget;
        form->setWindowTitle(title);
        auto* layout = new QVBoxLayout(form);
        auto* content = new QLabel(title);
        content->setMinimumSize(smallest);
        layout->addWidget(content, 1);
        layout->addWidget(new QPushButton(QStringLiteral("Отправить")));
        QMdiSubWindow* window = area->addSubWindow(form);
        window->setGeometry(place);
        window->show();
        Settle();
        return window;
    }

    QRect Shown() const { return area->viewport()->rect(); }

    std::unique_ptr<QMdiArea> area = std::make_unique<QMdiArea>();
};

TEST_F(WorkArea, WindowsFollowTheAreaAsItShrinksDownToTheirLayoutsAndThenItScrolls) {
    QMdiSubWindow* orders = Open(QStringLiteral("Заказы"), QSize(160, 90), QRect(350, 250, 260, 200));
    QMdiSubWindow* goods = Open(QStringLiteral("Товары"), QSize(100, 60), QRect(10, 10, 200, 150));
    const QSize smallest = SmallestWindowSize(orders);
    ASSERT_GT(smallest.width(), 160);
    ASSERT_GT(smallest.height(), 90);

    // Smaller, but room enough: the window moves back inside, its size kept.
    area->resize(420, 320);
    Settle();
    EXPECT_TRUE(Shown().contains(orders->geometry()))
        << orders->geometry().x() << "," << orders->geometry().y();
    EXPECT_EQ(orders->size(), QSize(260, 200));
    EXPECT_EQ(goods->geometry(), QRect(10, 10, 200, 150)) << "a window inside stays where it is";

    // Smaller than the window: it gets smaller too, down to what its content needs.
    area->resize(smallest.width() + 40, smallest.height() + 30);
    Settle();
    for (QMdiSubWindow* window : {orders, goods}) {
        EXPECT_TRUE(Shown().contains(window->geometry())) << window->windowTitle().toStdString();
        EXPECT_GE(window->width(), SmallestWindowSize(window).width());
        EXPECT_GE(window->height(), SmallestWindowSize(window).height());
    }
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());

    // The area keeps room for its windows at their smallest.
    area->resize(smallest.width() / 2, smallest.height() / 2);
    Settle();
    EXPECT_GE(area->viewport()->width(), smallest.width());
    EXPECT_GE(area->viewport()->height(), smallest.height());
}

TEST_F(WorkArea, AWindowLargerThanHalfTheScreenAtItsSmallestIsScrolledTo) {
    const QSize half = area->screen()->availableGeometry().size() / 2;
    QMdiSubWindow* report = Open(QStringLiteral("Отчет"), half + QSize(100, 100), QRect(40, 40, 300, 200));
    area->resize(half);
    Settle();
    // At its smallest, its top left corner in sight, and the area scrolls to the rest of it.
    EXPECT_EQ(report->size(), SmallestWindowSize(report));
    EXPECT_EQ(report->pos(), QPoint(0, 0));
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
}

TEST_F(WorkArea, AWindowMadeSmallerThanItsLayoutGetsItsSizeBackAndItsButtonsShow) {
    QMdiSubWindow* chat = Open(QStringLiteral("Смирнов"), QSize(150, 80), QRect(20, 20, 300, 250));
    // A minimum set on the form below what its layout needs does not count.
    chat->widget()->setMinimumSize(60, 50);
    chat->resize(40, 30);
    Settle();
    EXPECT_EQ(chat->size(), SmallestWindowSize(chat));
    EXPECT_GE(chat->widget()->height(), chat->widget()->layout()->totalMinimumSize().height());
    auto* send = chat->widget()->findChild<QPushButton*>();
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->visibleRegion().isEmpty());
    EXPECT_EQ(send->visibleRegion().boundingRect(), send->rect());

    // A placement kept from a larger screen comes inside, smaller.
    chat->setGeometry(500, 400, 900, 700);
    Settle();
    EXPECT_TRUE(Shown().contains(chat->geometry()));
}

struct ArrangeCase {
    const char* name;
    TWindowArrangement arrangement;
};

class Arrangements : public WorkArea, public ::testing::WithParamInterface<ArrangeCase> {};

TEST_P(Arrangements, RestoreTheMaximisedWindowAndKeepEveryFrameInside) {
    QList<QMdiSubWindow*> windows;
    for (const char* title : {"Товары", "Покупатели", "Заказы"})
        windows << Open(QString::fromUtf8(title), QSize(120, 60), QRect(30, 30, 300, 220));
    QMdiSubWindow* icon = Open(QStringLiteral("Свернутое"), QSize(50, 30), QRect(0, 0, 200, 150));
    icon->showMinimized();
    area->setActiveSubWindow(windows.first());
    windows.first()->showMaximized();
    Settle();

    ArrangeWorkArea(area.get(), GetParam().arrangement);
    Settle();
    EXPECT_TRUE(icon->isMinimized()) << "a minimised window stays an icon";
    EXPECT_EQ(area->currentSubWindow(), windows.first()) << "the window worked in stays the active one";
    for (QMdiSubWindow* window : windows) {
        EXPECT_FALSE(window->isMaximized()) << window->windowTitle().toStdString();
        EXPECT_TRUE(Shown().contains(window->geometry())) << window->windowTitle().toStdString();
        EXPECT_FALSE(window->geometry().intersects(icon->geometry())) << "the icon's row stays free";
    }
    QSet<int> lefts;
    for (QMdiSubWindow* window : windows)
        lefts << window->x();
    switch (GetParam().arrangement) {
    case waCascade:
        // One title bar apart, the active window in front.
        for (QMdiSubWindow* window : windows)
            if (window != windows.first()) {
                EXPECT_NE(window->pos(), windows.first()->pos());
                EXPECT_FALSE(window->geometry().contains(windows.first()->geometry()));
            }
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), windows.first());
        break;
    case waTileHorizontal:
        // One above the other, each the whole width.
        for (QMdiSubWindow* window : windows) {
            EXPECT_EQ(window->x(), 0);
            EXPECT_EQ(window->width(), Shown().width());
        }
        break;
    case waTileVertical:
        // Side by side, each the whole height the icons leave.
        EXPECT_EQ(lefts.size(), windows.size());
        for (QMdiSubWindow* window : windows)
            EXPECT_EQ(window->y(), 0);
        break;
    }
    if (GetParam().arrangement != waCascade)
        for (QMdiSubWindow* a : windows)
            for (QMdiSubWindow* b : windows)
                if (a != b) EXPECT_FALSE(a->geometry().intersects(b->geometry()));
}

// Tiled where a line cannot hold every window at its smallest: more lines, none overlapping, none
// smaller than its layout allows.
TEST_P(Arrangements, TooManyForOneLineGoIntoMoreLines) {
    if (GetParam().arrangement == waCascade) GTEST_SKIP() << "tiling only";
    QList<QMdiSubWindow*> windows;
    for (int i = 0; i < 6; ++i)
        windows << Open(QStringLiteral("Окно %1").arg(i + 1), QSize(120, 70),
                        QRect(10 * i, 10 * i, 200, 160));
    const QSize smallest = SmallestWindowSize(windows.first());
    const int length = GetParam().arrangement == waTileHorizontal ? Shown().height() : Shown().width();
    const int least = GetParam().arrangement == waTileHorizontal ? smallest.height() : smallest.width();
    ASSERT_LT(length / least, 6) << "one line cannot hold them all";
    ArrangeWorkArea(area.get(), GetParam().arrangement);
    Settle();
    for (QMdiSubWindow* a : windows) {
        EXPECT_TRUE(Shown().contains(a->geometry())) << a->windowTitle().toStdString();
        EXPECT_GE(a->width(), SmallestWindowSize(a).width());
        EXPECT_GE(a->height(), SmallestWindowSize(a).height());
        for (QMdiSubWindow* b : windows)
            if (a != b) EXPECT_FALSE(a->geometry().intersects(b->geometry()));
    }
}

INSTANTIATE_TEST_SUITE_P(, Arrangements,
                         ::testing::Values(ArrangeCase{"Cascade", waCascade},
                                           ArrangeCase{"TileHorizontally", waTileHorizontal},
                                           ArrangeCase{"TileVertically", waTileVertical}),
                         [](const ::testing::TestParamInfo<ArrangeCase>& info) { return info.param.name; });

// In a cascade the console's pane keeps a column at the left, where no document covers it; with
// no room beside it for the documents it takes its turn in the cascade.
TEST_F(WorkArea, ACascadeLeavesThePaneAColumnOfItsOwn) {
    QMdiSubWindow* pane = Open(QStringLiteral("Содержание"), QSize(120, 100), QRect(20, 20, 400, 300));
    QList<QMdiSubWindow*> documents;
    for (const char* title : {"Товары", "Покупатели", "Заказы"})
        documents << Open(QString::fromUtf8(title), QSize(200, 100), QRect(40, 40, 300, 220));
    area->setActiveSubWindow(documents.first());
    Settle();

    ArrangeWorkArea(area.get(), waCascade, pane);
    Settle();
    EXPECT_EQ(pane->geometry(), QRect(0, 0, Shown().width() / 3, Shown().height()));
    for (QMdiSubWindow* document : documents) {
        EXPECT_FALSE(document->geometry().intersects(pane->geometry()))
            << document->windowTitle().toStdString();
        EXPECT_TRUE(Shown().contains(document->geometry())) << document->windowTitle().toStdString();
    }
    EXPECT_EQ(area->currentSubWindow(), documents.first()) << "the window worked in stays the active one";
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), documents.first());

    // Documents that need nearly the whole width at their smallest: one cascade of all.
    for (QMdiSubWindow* document : documents)
        document->widget()->findChild<QLabel*>()->setMinimumWidth(Shown().width() - 60);
    Settle();
    ArrangeWorkArea(area.get(), waCascade, pane);
    Settle();
    EXPECT_GT(pane->width(), Shown().width() / 3) << "a window of the cascade";
    for (QMdiSubWindow* document : documents)
        EXPECT_NE(document->pos(), pane->pos());
    EXPECT_TRUE(Shown().contains(pane->geometry()));
}

TEST_F(WorkArea, ArrangingAnEmptyAreaDoesNothing) {
    for (const TWindowArrangement arrangement : {waCascade, waTileHorizontal, waTileVertical})
        ArrangeWorkArea(area.get(), arrangement);
    ArrangeWorkArea(nullptr, waCascade);
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

} // namespace
