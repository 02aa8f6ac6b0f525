/*
 * Checks how the image list turns bitmaps into cells: scaling, cutting a strip, centring, masking
 * and reordering. Solid supplies one-colour sources, and single pixels of the stored cells are
 * read back to find where an edge fell. With the background set to white, the fill around a
 * picture is the mask colour, so it comes back with zero alpha and Transparent can tell it from
 * the picture.
 */
#include "catalogui/QzImageListEx.h"

#include <corelib/Persistent.h>

#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage Solid(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

bool Transparent(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

} // namespace

TEST(ImageListEx, ScaleFitsTheSourceIntoTheCell) {
    struct Case {
        int w, h, sw, sh;
        double factor;
    };
    // The smaller of w/sw and h/sh: a 16x32 cell and an 8x64 source give min(2, 0.5) = 0.5. A
    // source one pixel too large (101 for 100) keeps factor 1, and a zero side gives 0.
    for (const Case& c : {Case{16, 16, 32, 16, 0.5}, Case{16, 16, 16, 16, 1}, Case{100, 100, 101, 101, 1},
                          Case{16, 16, 0, 16, 0}, Case{16, 16, 16, 0, 0}, Case{16, 32, 8, 64, 0.5}})
        EXPECT_DOUBLE_EQ(TQzImageListEx::Scale(c.w, c.h, c.sw, c.sh), c.factor) << c.sw << "x" << c.sh;
    EXPECT_GT(TQzImageListEx::Scale(100, 100, 99, 99), 1);
}

TEST(ImageListEx, ABitmapCutIntoCellsFillsItsLastCellWithTheFillColour) {
    TQzImageListEx list;
    list.SetBkColor(clWhite);
    QImage strip = Solid(40, 16, Qt::red);
    // 40 / 16 rounds up to 3 cells; the last has red in columns 0 to 7 and fill in 8 to 15.
    EXPECT_EQ(list.InsertBitmaps(0, strip, 16, 16), 3);
    ASSERT_EQ(list.Count(), 3);
    const QImage last = list.Image(2);
    EXPECT_EQ(last.pixelColor(7, 8), QColor(Qt::red));
    EXPECT_TRUE(Transparent(last, 8, 8)) << "the fill colour is the mask colour";
    EXPECT_TRUE(Transparent(last, 15, 0));

    // With a count of 5: the three cells and two placeholders.
    TQzImageListEx padded;
    EXPECT_EQ(padded.InsertBitmaps(-1, strip, 16, 16, 5), 5);
    ASSERT_EQ(padded.Count(), 5);
    const QImage placeholder = padded.Image(4);
    EXPECT_EQ(placeholder.pixelColor(0, 5), QColor(Qt::black)) << "the frame";
    EXPECT_EQ(placeholder.pixelColor(7, 7), QColor(Qt::black)) << "a diagonal";
    // Row 8 meets the diagonals near its middle, so column 3 shows the ground.
    EXPECT_TRUE(Transparent(placeholder, 3, 8)) << "the magenta ground is the mask colour";

    // A count below the number of cells, a negative count, and what inserts nothing.
    TQzImageListEx few;
    // Two of the three cells are taken; the negative count below adds one.
    EXPECT_EQ(few.InsertBitmaps(0, strip, 16, 16, 2), 2);
    EXPECT_EQ(few.InsertBitmaps(0, strip, 16, 16, -1), 1);
    EXPECT_EQ(few.InsertBitmaps(0, QImage(), 16, 16), 0);
    EXPECT_EQ(few.InsertBitmaps(0, strip, 0, 16), 0);
    EXPECT_EQ(few.Count(), 3);
}

TEST(ImageListEx, PartsAreScaledAndPicturesCentredOnTheCell) {
    TQzImageListEx list;
    list.SetBkColor(clWhite);
    // The left half of a 64x32 bitmap, 32x32, scaled to 16x16.
    QImage bitmap = Solid(64, 32, Qt::blue);
    {
        QPainter painter(&bitmap);
        painter.fillRect(0, 0, 32, 32, Qt::green);
    }
    // The corners are given in reverse, so the rectangle has to be normalised to 0..31 both ways
    // before it is halved.
    list.InsertBitmap(0, bitmap, QRect(QPoint(31, 31), QPoint(0, 0)));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Image(0).pixelColor(15, 15), QColor(Qt::green));

    // A 20x20 picture is cropped by 2 on each side; an 8x4 one sits in the middle.
    list.InsertBitmap(0, Solid(20, 20, Qt::red));
    EXPECT_EQ(list.Image(0).pixelColor(0, 0), QColor(Qt::red));
    // Index 5 is past the end, so the picture is appended as cell 2. Centred, 8x4 covers columns 4
    // to 11 and rows 6 to 9.
    list.InsertBitmap(5, Solid(8, 4, Qt::red));
    const QImage small = list.Image(2);
    EXPECT_TRUE(Transparent(small, 3, 8));
    EXPECT_EQ(small.pixelColor(4, 6), QColor(Qt::red));
    EXPECT_TRUE(Transparent(small, 4, 5));

    list.InsertBitmap(0, bitmap, QRect(4, 4, 0, 10));
    EXPECT_EQ(list.Count(), 3) << "an empty rectangle inserts nothing";
}

TEST(ImageListEx, MoveAndFillColours) {
    TQzImageListEx list;
    list.SetBkColor(clWhite);
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        list.InsertBitmap(-1, Solid(16, 16, colour));
    // Red, green, blue becomes green, blue, red.
    list.Move(0, 2);
    EXPECT_EQ(list.Image(0).pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(list.Image(2).pixelColor(0, 0), QColor(Qt::red));
    list.Move(1, 1);
    EXPECT_EQ(list.Image(1).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_THROW(list.Move(3, 0), EListError);

    EXPECT_EQ(list.FillColor(), QColor(Qt::white));
    TQzImageListEx bare;
    EXPECT_EQ(bare.FillColor(), TQzImageListEx::ShadowColor(ColorToQColor(clBtnFace)));
    // 190 of 240 is 201.9 of 255, the scale of Qt's lightness.
    EXPECT_EQ(TQzImageListEx::ShadowColor(QColor(Qt::white)).lightness(), 202)
        << "240 - 50 on the 0..240 scale";
}
