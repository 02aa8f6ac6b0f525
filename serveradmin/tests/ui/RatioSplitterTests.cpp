// The profiles window's splitter: the tree's width follows the window's width by a ratio that
// moving the splitter changes.

#include "RatioSplitter.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Moves the splitter as a drag of its handle does.
struct TDraggedSplitter : TRatioSplitter {
    using TRatioSplitter::TRatioSplitter;
    void DragTo(int position) { moveSplitter(position, 1); }
};

TEST(RatioSplitter, TheFirstPaneKeepsItsShareOfTheWindowAcrossMovesAndResizes) {
    QWidget window;
    auto* splitter = new TDraggedSplitter(&window);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(splitter);
    window.resize(1200, 500);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(splitter->FirstPaneWidth(), 400);

    // Window width, then where the splitter is dragged (-1: not dragged), then the pane's width.
    const struct { int width; int dragTo; int expected; } steps[] = {
        {1200, 300, 300},  // the ratio becomes 4
        {1500, -1, 375},   // 1500 / 4
        {1001, -1, 250},   // 250.25 rounds down
        {1002, -1, 251},   // 250.5 rounds up
        {1002, 501, 501},  // the ratio becomes 2
        {900, -1, 450},
    };
    for (const auto& step : steps) {
        window.resize(step.width, 500);
        QApplication::processEvents();
        if (step.dragTo >= 0) splitter->DragTo(step.dragTo);
        EXPECT_EQ(splitter->FirstPaneWidth(), step.expected) << step.width << " " << step.dragTo;
    }
    EXPECT_DOUBLE_EQ(splitter->Ratio(), 900.0 / 450);
}

} // namespace
