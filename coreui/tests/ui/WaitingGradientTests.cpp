/*
 * Steps a moving gradient band by hand and compares its position and painted pixels, then lets its
 * own timing move it. The last test runs the drawing thread alone, with a handler that throws.
 */
#include "coreui/QzImageDrawThread.h"
#include "coreui/QzWaitingGradient.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Band : ::testing::Test {
    TQzWaitingGradient band;

    void SetUp() override {
        band.resize(150, 16);
        band.SetColor(Qt::white);
        band.SetStartColor(Qt::red);
        band.SetMiddleColor(Qt::green);
        band.SetEndColor(Qt::blue);
        band.show();
    }

    // grab paints the widget at once, so no wait for a paint event is needed; row 8 is mid-height.
    QColor Shown(int x) { return band.grab().toImage().pixelColor(x, 8); }
};

} // namespace

TEST_F(Band, RunsTwoPixelsAStepAndTurnsAtEachEdgeWithItsColoursMirrored) {
    EXPECT_EQ(band.GradientWidth(), 100);
    EXPECT_EQ(band.Interval(), 40);
    EXPECT_EQ(band.Position(), -100);
    EXPECT_TRUE(band.Forward());

    // 75 steps of 2 pixels lead from -100 to 50, where the 100 pixel band covers columns 50 to
    // 149, the widget's right edge.
    for (int i = 0; i < 75; ++i)
        band.Step();
    EXPECT_EQ(band.Position(), 50);
    // Forward: start colour at the band's left edge, end colour at its right one.
    EXPECT_EQ(Shown(49), QColor(Qt::white));
    EXPECT_EQ(Shown(50), QColor(Qt::red));
    EXPECT_EQ(Shown(149), QColor(Qt::blue));

    while (band.Position() < 150)
        band.Step();
    // At 150 the band is just out of sight; this step turns it round without moving it.
    band.Step();
    EXPECT_FALSE(band.Forward());
    EXPECT_EQ(band.Position(), 150);

    for (int i = 0; i < 50; ++i)
        band.Step();
    EXPECT_EQ(band.Position(), 50);
    EXPECT_EQ(Shown(50), QColor(Qt::blue));
    EXPECT_EQ(Shown(149), QColor(Qt::red));

    while (band.Position() > -100)
        band.Step();
    band.Step();
    EXPECT_TRUE(band.Forward());
    EXPECT_EQ(band.Position(), -100);
}

TEST_F(Band, AWidthOfZeroIsIgnoredAndANewWidthStartsFromTheLeft) {
    for (int i = 0; i < 10; ++i)
        band.Step();
    band.SetGradientWidth(0);
    band.SetGradientWidth(-5);
    EXPECT_EQ(band.GradientWidth(), 100);
    EXPECT_EQ(band.Position(), -80);
    // A new width restarts the run at minus that width, dropping the progress made.
    band.SetGradientWidth(40);
    EXPECT_EQ(band.Position(), -40);
    // 20 steps of 2 pixels bring the band from -40 to 0, covering columns 0 to 39.
    for (int i = 0; i < 20; ++i)
        band.Step();
    EXPECT_EQ(Shown(0), QColor(Qt::red));
    EXPECT_EQ(Shown(39), QColor(Qt::blue));
    EXPECT_EQ(Shown(40), QColor(Qt::white));
}

TEST_F(Band, MovesOnlyWhileActive) {
    band.SetInterval(5);
    EXPECT_FALSE(band.Active());
    QTest::qWait(30);
    EXPECT_EQ(band.Position(), -100);
    band.SetActive(true);
    // The wait ends as soon as the band moves; 30 seconds is just the limit for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return band.Position() > -100; }, 30000));
    band.SetActive(false);
    const int moved = band.Position();
    QTest::qWait(30);
    EXPECT_EQ(band.Position(), moved);
}

TEST(DrawThread, AnErrorInTheStepEndsTheSteps) {
    TQzImageDrawThread thread;
    thread.SetInterval(1);
    int calls = 0;
    thread.SetOnDraw(
        [&](TQzImageDrawThread*) {
            ++calls;
            throw std::runtime_error("drawing failed");
        },
        nullptr);
    thread.Resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.Terminated(); }, 30000));
    // Leaves time for many 1 ms intervals, so a second call would show in the count.
    QTest::qWait(30);
    EXPECT_EQ(calls, 1);
    // Resume can't restart a thread that has terminated.
    thread.Resume();
    EXPECT_TRUE(thread.Suspended());
}
