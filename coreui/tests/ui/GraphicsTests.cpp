/*
 * Tests drawing helpers by painting on small in-memory images and reading single pixels back, and
 * then a helper that adds pictures to an image list. Rectangles exclude their Right and Bottom, so
 * the checks sample the last pixel inside and the first one outside. Each painter lives in its own
 * block and has ended before its image is read. The ground colour differs from the colours drawn,
 * so an untouched pixel can be told from a painted one.
 */
#include "coreui/ImgList.h"
#include "coreui/QzGraphics.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

QImage Canvas(int width, int height, const QColor& ground = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ground);
    return image;
}

// QColor built from a QRgb is opaque, so the result compares equal to plain colours such as
// QColor(Qt::red).
QColor At(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// Going through rgb() drops any alpha, which makes the palette colour comparable with what At
// returns.
QColor System(QPalette::ColorRole role) {
    return QColor(QGuiApplication::palette().color(QPalette::Active, role).rgb());
}

} // namespace

TEST(Graphics, GradientRunsLeftToRightAndEndsOnItsExactColours) {
    QImage image = Canvas(120, 8);
    {
        QPainter painter(&image);
        // The fill covers columns 10 to 109 and rows 2 to 5; the end colours must fall exactly on
        // columns 10 and 109.
        CanvasGradientFill(painter, QColor(0, 0, 0), QColor(255, 255, 255), TRect{10, 2, 110, 6});
    }
    EXPECT_EQ(At(image, 10, 3), QColor(0, 0, 0));
    EXPECT_EQ(At(image, 109, 3), QColor(255, 255, 255));
    for (int x = 11; x < 110; ++x)
        EXPECT_GE(At(image, x, 3).red(), At(image, x - 1, 3).red()) << x;
    // Halfway is 50 of 99 steps, about 129, or 50 of 100, about 127; the tolerance of 2 accepts
    // either way of counting.
    EXPECT_NEAR(At(image, 60, 3).red(), 128, 2);
    // Nothing outside the rectangle.
    EXPECT_EQ(At(image, 9, 3), QColor(Qt::red));
    EXPECT_EQ(At(image, 110, 3), QColor(Qt::red));
    EXPECT_EQ(At(image, 50, 1), QColor(Qt::red));
    EXPECT_EQ(At(image, 50, 6), QColor(Qt::red));
}

TEST(Graphics, EdgesAreDrawnOnlyWhereNamedAndTheRectangleShrinksByThem) {
    struct Case {
        TSides edges;
        TRect expected;
    };
    // Each named edge moves its own side in by one: {2, 2, 10, 10} with left and top becomes {3,
    // 3, 10, 10}, and with no edges it stays as it was.
    const Case cases[] = {
        {{sdLeft, sdTop, sdRight, sdBottom}, {3, 3, 9, 9}},
        {{sdLeft, sdTop}, {3, 3, 10, 10}},
        {{sdRight, sdBottom}, {2, 2, 9, 9}},
        {{}, {2, 2, 10, 10}},
    };
    for (const Case& c : cases) {
        QImage image = Canvas(12, 12, Qt::white);
        TRect result;
        {
            QPainter painter(&image);
            result = DrawEdges(painter, TRect{2, 2, 10, 10}, Qt::blue, Qt::green, c.edges);
        }
        EXPECT_EQ(result.Left, c.expected.Left);
        EXPECT_EQ(result.Top, c.expected.Top);
        EXPECT_EQ(result.Right, c.expected.Right);
        EXPECT_EQ(result.Bottom, c.expected.Bottom);
        // The first colour goes to left and top, the second to right and bottom. The right line
        // lies on column 9, the last one inside the rectangle.
        EXPECT_EQ(At(image, 2, 5), c.edges.count(sdLeft) ? QColor(Qt::blue) : QColor(Qt::white));
        EXPECT_EQ(At(image, 5, 2), c.edges.count(sdTop) ? QColor(Qt::blue) : QColor(Qt::white));
        EXPECT_EQ(At(image, 9, 5), c.edges.count(sdRight) ? QColor(Qt::green) : QColor(Qt::white));
        EXPECT_EQ(At(image, 5, 9), c.edges.count(sdBottom) ? QColor(Qt::green) : QColor(Qt::white));
        EXPECT_EQ(At(image, 10, 5), QColor(Qt::white));
        EXPECT_EQ(At(image, 5, 10), QColor(Qt::white));
    }
}

TEST(Graphics, BorderStylesDrawTheirTwoLines) {
    QImage image = Canvas(12, 12, Qt::red);
    TRect result;
    {
        QPainter painter(&image);
        // Two lines on each side take columns 0 and 1 on the left and 10 and 11 on the right,
        // which leaves 2 to 10.
        result = DrawBorderEdges(painter, TRect{0, 0, 12, 12}, fsGroove, {sdLeft, sdTop, sdRight, sdBottom});
    }
    // A groove: shadow outside at the top left, highlight inside it; the reverse at the bottom right.
    EXPECT_EQ(At(image, 0, 5), System(QPalette::Dark));
    EXPECT_EQ(At(image, 1, 5), System(QPalette::Light));
    EXPECT_EQ(At(image, 10, 5), System(QPalette::Dark));
    EXPECT_EQ(At(image, 11, 5), System(QPalette::Light));
    EXPECT_EQ(At(image, 5, 2), QColor(Qt::red));
    EXPECT_EQ(result.Left, 2);
    EXPECT_EQ(result.Right, 10);

    QImage untouched = Canvas(6, 6);
    {
        QPainter painter(&untouched);
        // These two styles draw nothing here and return the rectangle unchanged, even though sides
        // are named.
        for (TQzFrameStyle style : {fsWindows, fsNone}) {
            const TRect same = DrawBorderEdges(painter, TRect{0, 0, 6, 6}, style, {sdLeft, sdTop});
            EXPECT_EQ(same.Left, 0);
            EXPECT_EQ(same.Top, 0);
        }
    }
    EXPECT_EQ(untouched, Canvas(6, 6));
}

TEST(Graphics, ImagesArePlacedByAlignmentAndLayout) {
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    struct Case {
        TQzImageAlignment alignment;
        TQzImageLayout layout;
        QPoint topLeft;
    };
    // The rectangle is 30 wide and the picture 10: centring adds (30 - 10) / 2 = 10 to 5 and gives
    // 15, right alignment gives 35 - 10 = 25.
    const Case cases[] = {
        {iaLeft, ilTop, {5, 5}},
        {iaCenter, ilCenter, {15, 15}},
        {iaRight, ilBottom, {25, 25}},
    };
    for (const Case& c : cases) {
        QImage image = Canvas(40, 40, Qt::white);
        {
            QPainter painter(&image);
            DrawImage(painter, small, TRect{5, 5, 35, 35}, c.alignment, c.layout);
        }
        EXPECT_EQ(At(image, c.topLeft.x(), c.topLeft.y()), QColor(Qt::blue));
        EXPECT_EQ(At(image, c.topLeft.x() + 9, c.topLeft.y() + 9), QColor(Qt::blue));
        EXPECT_EQ(At(image, c.topLeft.x() - 1, c.topLeft.y()), QColor(Qt::white));
        EXPECT_EQ(At(image, c.topLeft.x() + 10, c.topLeft.y() + 10), QColor(Qt::white));
    }

    // Stretched into the rectangle.
    QImage stretched = Canvas(40, 40, Qt::white);
    {
        QPainter painter(&stretched);
        // Stretching by alignment alone fills both directions, as the blue pixel at (34, 34)
        // shows, although the layout says top.
        DrawImage(painter, small, TRect{5, 5, 35, 35}, iaStretch, ilTop);
    }
    EXPECT_EQ(At(stretched, 34, 34), QColor(Qt::blue));
    EXPECT_EQ(At(stretched, 35, 35), QColor(Qt::white));

    // Larger than the rectangle: from its top left, unclipped.
    QImage large(30, 30, QImage::Format_RGB32);
    large.fill(Qt::blue);
    QImage image = Canvas(40, 40, Qt::white);
    {
        QPainter painter(&image);
        // Plain centring would start at 5 + (10 - 30) / 2 = -5. The start is held at 5 instead,
        // and the picture runs on to pixel 34, past the rectangle.
        DrawImage(painter, large, TRect{5, 5, 15, 15}, iaCenter, ilCenter);
        // A null image must draw nothing, even when asked to stretch over the whole canvas.
        DrawImage(painter, QImage(), TRect{0, 0, 40, 40}, iaStretch, ilStretch);
    }
    EXPECT_EQ(At(image, 5, 5), QColor(Qt::blue));
    EXPECT_EQ(At(image, 34, 34), QColor(Qt::blue));
    EXPECT_EQ(At(image, 4, 4), QColor(Qt::white));
}

TEST(Graphics, TheFirstUsablePictureGoesIntoTheImageList) {
    TCustomImageList images;
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::magenta);
    // One pixel differs from the corner colour, to show that the rest of the picture stays opaque.
    bitmap.setPixelColor(5, 5, Qt::blue);

    EXPECT_TRUE(AddGraphicToImageList(images, TGraphic(QImage()), TGraphic(bitmap)));
    ASSERT_EQ(images.Count(), 1);
    // The bottom-left pixel's colour is the transparent one.
    EXPECT_EQ(images.Image(0).pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(images.Image(0).pixelColor(5, 5), QColor(Qt::blue));

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::green);
    // The icon comes first and is usable, so the bitmap is left out and the count rises by one.
    // Its bottom-left pixel stays green: an icon is not masked by its corner colour.
    EXPECT_TRUE(AddGraphicToImageList(images, TGraphic(QIcon(pixmap)), TGraphic(bitmap)));
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(images.Image(1).pixelColor(0, 15), QColor(Qt::green));

    // With neither picture usable the call returns false and the list keeps its two images.
    EXPECT_FALSE(AddGraphicToImageList(images, TGraphic(QIcon()), TGraphic(QImage())));
    EXPECT_EQ(images.Count(), 2);
}
