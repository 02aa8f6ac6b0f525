/*
 * Answers a picture by name, either drawn in code or read from a PNG in the program's resources.
 * LoadBitmapResource passes the name to FindBitmapResource, which tries QzPicture first for names
 * that start with "Qz_" and falls back to the PNG. QzPicture looks the name up in the table of
 * Pictures, and Draw runs the entry's painter through a Canvas over a fresh 16x16 image. The
 * shared state is the cache of drawn images, guarded by a mutex inside QzPicture.
 * FindBitmapResource answers a null image for a name it can't resolve, while LoadBitmapResource
 * raises EResNotFound.
 */
#include "corelib/BitmapResources.h"

#include <variant/SysUtils.h>

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPolygon>
#include <functional>
#include <initializer_list>
#include <utility>

// The base library's own 16x16 pictures: simple figures in a small palette, drawn with pixel
// precision (no smoothing) on a transparent ground. The bottom-left pixel stays transparent: it
// is the picture's transparent colour.

namespace {

// Carries the warning about a resource that exists but can't be decoded; a name without a resource
// is not logged.
Q_LOGGING_CATEGORY(lcBitmapResources, "vorna.corelib")

enum class Dir { Left, Right, Up, Down };

// The palette is fully opaque, so a later figure replaces the pixels beneath it. The order of
// calls in a painter is therefore the stacking order.
const QColor Ink(0x20, 0x20, 0x20);
const QColor Paper(Qt::white);
const QColor Shade(0xA0, 0xA0, 0xA0);
const QColor Light(0xE0, 0xE0, 0xE0);
const QColor Blue(0x20, 0x50, 0xC0);
const QColor Sky(0xA8, 0xC8, 0xF0);
const QColor Navy(0x10, 0x28, 0x70);
const QColor Green(0x10, 0x90, 0x30);
const QColor Red(0xD0, 0x20, 0x20);
const QColor Yellow(0xF0, 0xC8, 0x30);
const QColor Ochre(0xB0, 0x80, 0x10);
const QColor Grey(0x70, 0x70, 0x70);

// A thin layer over QPainter that turns sizes into exact pixel counts, so that figures can be
// placed by counting columns and rows. Coordinates outside the image are clipped by the painter.
class Canvas {
public:
    // The painter stays active on the image until the Canvas is destroyed, so the image must
    // outlive it and should not be changed directly in the meantime.
    explicit Canvas(QImage& image) : m_painter(&image) {}

    void Pixel(int x, int y, const QColor& c) {
        m_painter.setPen(c);
        m_painter.drawPoint(x, y);
    }
    // Both end points are drawn: a line from x to x + w - 1 covers w pixels.
    void Line(int x1, int y1, int x2, int y2, const QColor& c) {
        m_painter.setPen(c);
        m_painter.drawLine(x1, y1, x2, y2);
    }
    // A w x h box: the outline on its edge pixels, the fill inside.
    void Box(int x, int y, int w, int h, const QColor& fill, const QColor& outline = Ink) {
        m_painter.setPen(outline);
        m_painter.setBrush(fill);
        // With a one-pixel pen, drawRect covers one column and one row more than the size it is
        // given. Box(0, 4, 16, 9) passes 15 and 8 and so covers columns 0 to 15 and rows 4 to 12.
        m_painter.drawRect(x, y, w - 1, h - 1);
    }
    // fillRect has no outline and covers exactly w x h pixels, so nothing is subtracted here,
    // unlike in Box and Ellipse.
    void Fill(int x, int y, int w, int h, const QColor& c) { m_painter.fillRect(x, y, w, h, c); }
    void Polygon(std::initializer_list<QPoint> points, const QColor& fill, const QColor& outline = Ink) {
        m_painter.setPen(outline);
        m_painter.setBrush(fill);
        // The last point is joined to the first by the painter. The points lie on the outline
        // itself, so a figure from x to x + 4 is five pixels wide.
        m_painter.drawPolygon(QPolygon(QList<QPoint>(points)));
    }
    void Ellipse(int x, int y, int w, int h, const QColor& fill, const QColor& outline = Ink) {
        m_painter.setPen(outline);
        m_painter.setBrush(fill);
        m_painter.drawEllipse(x, y, w - 1, h - 1);
    }
    void Arc(int x, int y, int w, int h, int startDeg, int spanDeg, const QColor& c) {
        m_painter.setPen(c);
        m_painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and
        // counter-clockwise. Start 30 and span 150 become 480 and 2400, an arc from 30 to 180
        // degrees.
        m_painter.drawArc(x, y, w - 1, h - 1, startDeg * 16, spanDeg * 16);
    }
    // A small figure given row by row: any character but '.' or ' ' sets the pixel.
    void Glyph(int x, int y, std::initializer_list<const char*> rows, const QColor& c) {
        int row = 0;
        for (const char* line : rows) {
            // Each row ends at its own terminator, so rows may differ in length. Skipped
            // characters leave whatever was drawn beneath them.
            for (int col = 0; line[col]; ++col)
                if (line[col] != '.' && line[col] != ' ') Pixel(x + col, y + row, c);
            ++row;
        }
    }

private:
    QPainter m_painter;
};

// --- Figures shared by several pictures ---

// A sheet with a folded top-right corner.
void Page(Canvas& c, int x, int y, int w, int h, const QColor& fill = Paper) {
    // The top-right corner is cut off by three pixels. A page of 8 x 9 at (0, 0) has the points
    // (0,0), (4,0), (7,3), (7,8) and (0,8); the two lines that follow draw the fold inside the
    // cut.
    c.Polygon({{x, y}, {x + w - 4, y}, {x + w - 1, y + 3}, {x + w - 1, y + h - 1}, {x, y + h - 1}}, fill);
    c.Line(x + w - 4, y, x + w - 4, y + 3, Ink);
    c.Line(x + w - 4, y + 3, x + w - 1, y + 3, Ink);
}

void TextLines(Canvas& c, int x, int y, int w, int count, const QColor& color = Shade) {
    // Lines take every second row: three lines from y = 8 lie on rows 8, 10 and 12.
    for (int i = 0; i < count; ++i)
        c.Line(x, y + 2 * i, x + w - 1, y + 2 * i, color);
}

// A table of records: a header row and three rows of cells.
void Grid(Canvas& c, int x, int y, int w = 12, int h = 10) {
    c.Box(x, y, w, h, Paper, Grey);
    c.Fill(x + 1, y + 1, w - 2, 2, Sky);
    // The separators start below the two header rows and stop before the bottom edge. With y = 5
    // and h = 10 they lie on rows 8, 10 and 12, and the frame closes on row 14.
    for (int row = y + 3; row < y + h - 1; row += 2)
        c.Line(x + 1, row, x + w - 2, row, Light);
    // Drawn last, so that the column line also crosses the header and the row separators.
    c.Line(x + w / 3, y + 1, x + w / 3, y + h - 2, Shade);
}

// A filled arrow of `size` (3..6) pointing `dir`, its tip at (x, y).
void Arrow(Canvas& c, int x, int y, Dir dir, int size, const QColor& color) {
    // The head is s pixels deep and 2s - 1 wide, and the shaft adds s pixels at a width of 3,
    // which makes 2s pixels in all. Right with size 4 and its tip at (15, 11) has its head in
    // columns 12 to 15 and its shaft in 8 to 11.
    const int s = size;
    switch (dir) {
    case Dir::Right:
        c.Polygon({{x, y}, {x - s + 1, y - s + 1}, {x - s + 1, y + s - 1}}, color, color);
        c.Fill(x - 2 * s + 1, y - 1, s, 3, color);
        break;
    case Dir::Left:
        c.Polygon({{x, y}, {x + s - 1, y - s + 1}, {x + s - 1, y + s - 1}}, color, color);
        c.Fill(x + s, y - 1, s, 3, color);
        break;
    case Dir::Down:
        c.Polygon({{x, y}, {x - s + 1, y - s + 1}, {x + s - 1, y - s + 1}}, color, color);
        c.Fill(x - 1, y - 2 * s + 1, 3, s, color);
        break;
    case Dir::Up:
        c.Polygon({{x, y}, {x - s + 1, y + s - 1}, {x + s - 1, y + s - 1}}, color, color);
        c.Fill(x - 1, y + s, 3, s, color);
        break;
    }
}

// A triangle without shaft, as on record navigation buttons.
void Triangle(Canvas& c, int x, int y, Dir dir, const QColor& color = Navy) {
    // The anchor is not the tip in every direction. For Left and Right, x is the left edge and y
    // the middle row; for Up and Down, x is the middle column and y the top row. Each triangle is
    // five pixels deep and nine wide across its base.
    if (dir == Dir::Right) c.Polygon({{x, y - 4}, {x + 4, y}, {x, y + 4}}, color, color);
    if (dir == Dir::Left) c.Polygon({{x + 4, y - 4}, {x, y}, {x + 4, y + 4}}, color, color);
    if (dir == Dir::Up) c.Polygon({{x - 4, y + 4}, {x, y}, {x + 4, y + 4}}, color, color);
    if (dir == Dir::Down) c.Polygon({{x - 4, y}, {x, y + 4}, {x + 4, y}}, color, color);
}

// The point (x, y) is the centre of a 7x7 figure: at (12, 12) it fills columns and rows 9 to 15,
// up to the image's edge.
void Plus(Canvas& c, int x, int y, const QColor& color = Green) {
    c.Fill(x - 1, y - 3, 3, 7, color);
    c.Fill(x - 3, y - 1, 7, 3, color);
}

// The same bar as the horizontal stroke of Plus, so both badges have the same width around their
// centre.
void Minus(Canvas& c, int x, int y, const QColor& color = Red) {
    c.Fill(x - 3, y - 1, 7, 3, color);
}

void Cross(Canvas& c, int x, int y, int size, const QColor& color = Red) {
    // The first pass draws the two diagonals, the second adds a parallel line on either side of
    // each. The added lines are one pixel shorter, which keeps the thick strokes inside the size x
    // size square.
    for (int d = 0; d < 2; ++d) {
        c.Line(x + d, y, x + size - 1, y + size - 1 - d, color);
        c.Line(x, y + d, x + size - 1 - d, y + size - 1, color);
        c.Line(x + d, y + size - 1, x + size - 1, y + d, color);
        c.Line(x, y + size - 1 - d, x + size - 1 - d, y, color);
    }
}

void Check(Canvas& c, int x, int y, const QColor& color = Green) {
    // The tick is drawn twice, one row apart, for a thicker stroke. It takes 8 columns and 7 rows
    // from (x, y).
    for (int d = 0; d < 2; ++d) {
        c.Line(x, y + 3 + d, x + 2, y + 5 + d, color);
        c.Line(x + 2, y + 5 + d, x + 7, y + d, color);
    }
}

// Six columns wide and ten rows high, so x = 10 is the furthest right it fits whole.
void Lightning(Canvas& c, int x, int y) {
    c.Polygon(
        {{x + 3, y}, {x, y + 5}, {x + 2, y + 5}, {x + 1, y + 9}, {x + 5, y + 3}, {x + 3, y + 3}, {x + 5, y}},
        Yellow, Ochre);
}

void Pencil(Canvas& c, int x, int y) {
    c.Polygon({{x, y + 7}, {x + 1, y + 5}, {x + 6, y}, {x + 8, y + 2}, {x + 3, y + 7}}, Yellow, Ink);
    c.Pixel(x, y + 7, Ink);
}

void Folder(Canvas& c, int x, int y, bool open) {
    c.Polygon({{x, y + 2}, {x + 5, y + 2}, {x + 6, y + 3}, {x + 13, y + 3}, {x + 13, y + 11}, {x, y + 11}},
              Ochre);
    // The front is drawn over the back. Opened, it leans out to x + 15 and the figure needs the
    // full 16 columns; closed, it ends with the back at x + 13, which leaves room to shift it by
    // two.
    if (open)
        c.Polygon({{x + 2, y + 6}, {x + 15, y + 6}, {x + 13, y + 11}, {x, y + 11}}, Yellow, Ochre);
    else
        c.Box(x, y + 5, 14, 7, Yellow, Ochre);
}

// The inside is filled with opaque paper, so a window hides the part of an earlier one that it
// overlaps. The title takes the two rows below the frame's top edge.
void Window(Canvas& c, int x, int y, int w, int h, const QColor& title = Blue) {
    c.Box(x, y, w, h, Paper, Ink);
    c.Fill(x + 1, y + 1, w - 2, 2, title);
}

void Floppy(Canvas& c, int x, int y) {
    c.Box(x, y, 12, 12, Blue, Navy);
    c.Fill(x + 3, y + 1, 6, 4, Paper);
    c.Fill(x + 2, y + 7, 8, 4, Light);
    c.Fill(x + 6, y + 2, 2, 2, Navy);
}

void Magnifier(Canvas& c, int x, int y) {
    c.Ellipse(x, y, 8, 8, Sky, Ink);
    // Together with the line after the loop this makes a handle three pixels thick. The whole
    // figure measures 11 x 11, so at (5, 5) it ends on the last column and row.
    for (int d = 0; d < 2; ++d)
        c.Line(x + 6 + d, y + 7, x + 9 + d, y + 10, Ink);
    c.Line(x + 7, y + 6, x + 10, y + 9, Ink);
}

void Funnel(Canvas& c, int x, int y, const QColor& color = Blue) {
    c.Polygon({{x, y}, {x + 10, y}, {x + 6, y + 5}, {x + 6, y + 10}, {x + 4, y + 9}, {x + 4, y + 5}}, color,
              Navy);
}

void Printer(Canvas& c, int x, int y) {
    // The order builds the depth: the feed sheet first, then the body over its lower edge, then
    // the printed sheet over the body. The sheet ends at x + 10, so the lamp at x + 11 stays
    // visible.
    c.Box(x + 3, y, 8, 5, Paper);
    c.Box(x, y + 4, 14, 6, Light);
    c.Box(x + 3, y + 8, 8, 5, Paper);
    c.Pixel(x + 11, y + 6, Green);
}

void QuestionMark(Canvas& c, int x, int y, const QColor& color) {
    c.Glyph(x, y, {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}, color);
}

void Star(Canvas& c, int x, int y, int size, const QColor& fill = Yellow) {
    // The ten points alternate between outer tips and inner corners, all in whole pixels. Size 14
    // gives s = 13 and h = 6, so the top tip is at x + 6 and the right one at (x + 13, y + 4).
    // Multiplying before dividing keeps precision: 13 * 3 / 5 is 7, while 13 / 5 * 3 would be 6.
    const int s = size - 1, h = s / 2;
    c.Polygon({{x + h, y},
               {x + h + s / 6, y + s / 3},
               {x + s, y + s / 3},
               {x + h + s / 4, y + s * 3 / 5},
               {x + s * 5 / 6, y + s},
               {x + h, y + s * 3 / 4},
               {x + s / 6, y + s},
               {x + h - s / 4, y + s * 3 / 5},
               {x, y + s / 3},
               {x + h - s / 6, y + s / 3}},
              fill, Ochre);
}

void Sparkle(Canvas& c, int x, int y) {
    c.Glyph(x, y, {"..#..", "#.#.#", ".###.", "#.#.#", "..#.."}, Ochre);
}

void CircleArrows(Canvas& c, int x, int y, const QColor& color) {
    // Each half is two arcs, the second one pixel further in, for a thicker stroke. They run from
    // 30 to 180 and from 210 to 360 degrees, leaving two gaps of 30 degrees near which the heads
    // sit. The lower head reaches x - 1, so x must be at least 1 for it to show whole.
    c.Arc(x, y, 12, 12, 30, 150, color);
    c.Arc(x + 1, y + 1, 10, 10, 30, 150, color);
    c.Arc(x, y, 12, 12, 210, 150, color);
    c.Arc(x + 1, y + 1, 10, 10, 210, 150, color);
    c.Polygon({{x + 10, y}, {x + 12, y + 4}, {x + 8, y + 4}}, color, color);
    c.Polygon({{x + 1, y + 11}, {x - 1, y + 7}, {x + 3, y + 7}}, color, color);
}

void UndoArrow(Canvas& c, int x, int y, const QColor& color) {
    // From -90 degrees over a span of 180 the arc runs from the bottom through the right side to
    // the top. The head at its upper end reaches one row above y.
    c.Arc(x + 2, y + 1, 10, 10, -90, 180, color);
    c.Arc(x + 3, y + 2, 8, 8, -90, 180, color);
    c.Line(x + 6, y + 10, x + 4, y + 10, color);
    c.Polygon({{x, y + 2}, {x + 4, y - 1}, {x + 4, y + 5}}, color, color);
}

void TreeBox(Canvas& c, int x, int y, bool plus) {
    c.Box(x, y, 9, 9, Paper, Grey);
    // The horizontal stroke is common to both states; the vertical one through the same centre (x
    // + 4, y + 4) turns the minus into a plus.
    c.Line(x + 2, y + 4, x + 6, y + 4, Ink);
    if (plus) c.Line(x + 4, y + 2, x + 4, y + 6, Ink);
}

void TreeLines(Canvas& c, int x, int y) {
    // Three nodes, four rows apart, each joined to the trunk at its middle row. The trunk ends at
    // y + 9, exactly the branch of the last node.
    for (int i = 0; i < 3; ++i) {
        c.Line(x, y + 4 * i + 1, x + 3, y + 4 * i + 1, Grey);
        c.Box(x + 4, y + 4 * i, 5, 3, Sky, Blue);
    }
    c.Line(x, y, x, y + 9, Grey);
}

void Key(Canvas& c, int x, int y) {
    c.Ellipse(x, y, 6, 6, Yellow, Ochre);
    c.Pixel(x + 2, y + 2, Ink);
    c.Line(x + 5, y + 5, x + 11, y + 11, Ochre);
    c.Line(x + 4, y + 5, x + 10, y + 11, Ochre);
    c.Line(x + 8, y + 10, x + 10, y + 8, Ochre);
}

void Plug(Canvas& c, int x, int y, bool joined) {
    // Moves the right half alone. The prongs end at x + 8; joined, the right half starts next to
    // them at x + 9, apart it starts at x + 12 and leaves three empty columns.
    const int gap = joined ? 0 : 3;
    c.Line(x, y + 7, x + 2, y + 7, Ink);
    c.Box(x + 2, y + 4, 5, 6, Shade);
    c.Line(x + 7, y + 5, x + 8, y + 5, Ink);
    c.Line(x + 7, y + 8, x + 8, y + 8, Ink);
    c.Box(x + 9 + gap, y + 3, 4, 8, Shade);
    c.Line(x + 13 + gap, y + 7, x + 15, y + 7, Ink);
}

void Door(Canvas& c, int x, int y) {
    c.Box(x, y, 8, 14, Ochre, Ink);
    // The leaf goes over the frame with its free edge two rows lower than the hinge side, which
    // makes the door look ajar.
    c.Polygon({{x, y}, {x + 5, y + 2}, {x + 5, y + 15}, {x, y + 13}}, Yellow, Ink);
    c.Pixel(x + 4, y + 8, Ink);
}

void Gear(Canvas& c, int x, int y) {
    // Two bars and two diagonals form the teeth. They must come before the disc, which covers
    // their middle and leaves the ends showing; the hub goes on top.
    c.Fill(x + 5, y, 4, 14, Grey);
    c.Fill(x, y + 5, 14, 4, Grey);
    c.Polygon({{x + 2, y + 3}, {x + 3, y + 2}, {x + 11, y + 10}, {x + 10, y + 11}}, Grey, Grey);
    c.Polygon({{x + 11, y + 3}, {x + 10, y + 2}, {x + 2, y + 10}, {x + 3, y + 11}}, Grey, Grey);
    c.Ellipse(x + 2, y + 2, 10, 10, Shade, Ink);
    c.Ellipse(x + 5, y + 5, 4, 4, Paper, Ink);
}

void Clipboard(Canvas& c, int x, int y) {
    c.Box(x, y + 1, 11, 14, Ochre, Ink);
    c.Box(x + 3, y, 5, 3, Shade, Ink);
}

void Scissors(Canvas& c, int x, int y) {
    // The blades are drawn first, so that the opaque rings cover their lower ends.
    c.Line(x + 2, y, x + 8, y + 9, Grey);
    c.Line(x + 10, y, x + 4, y + 9, Grey);
    c.Ellipse(x, y + 9, 5, 5, Paper, Red);
    c.Ellipse(x + 8, y + 9, 5, 5, Paper, Red);
}

// --- The pictures ---

using Painter = std::function<void(Canvas&)>;

// The table of drawn pictures, built on the first call and unchanged afterwards. Names are
// compared without regard to case and the first match wins, so a repeated name would never be
// reached. A new entry must start with "Qz_", or FindBitmapResource doesn't look here, and it
// takes precedence over a PNG of the same name.
const std::vector<std::pair<const char*, Painter>>& Pictures() {
    static const std::vector<std::pair<const char*, Painter>> pictures{
        // Records and data
        {"Qz_LOADDATA",
         [](Canvas& c) {
             // The grid fills columns 0 to 11 and rows 5 to 14, which leaves space above and to
             // the right for a badge. Other record pictures use the same base, with the badge
             // drawn second because the grid would cover it.
             Grid(c, 0, 5);
             Arrow(c, 12, 12, Dir::Down, 4, Blue);
         }},
        {"Qz_NEWRECORD",
         [](Canvas& c) {
             Grid(c, 0, 5);
             Plus(c, 12, 4);
         }},
        {"Qz_COPYRECORD",
         [](Canvas& c) {
             Grid(c, 0, 1, 11, 9);
             Grid(c, 4, 6, 11, 9);
         }},
        {"Qz_AUTOFILL",
         [](Canvas& c) {
             Grid(c, 0, 5);
             Lightning(c, 10, 0);
         }},
        {"Qz_EDITDATA",
         [](Canvas& c) {
             Grid(c, 0, 5);
             Pencil(c, 7, 0);
         }},
        {"Qz_DELRECORD",
         [](Canvas& c) {
             Grid(c, 0, 5);
             Minus(c, 12, 3);
         }},
        {"Qz_CLEARDATA",
         [](Canvas& c) {
             Grid(c, 0, 5);
             Cross(c, 9, 0, 6);
         }},
        {"Qz_UNDODATA",
         [](Canvas& c) {
             Grid(c, 0, 5);
             UndoArrow(c, 3, 0, Blue);
         }},
        {"Qz_POSTDATA",
         [](Canvas& c) {
             Grid(c, 0, 5);
             Check(c, 7, 0);
         }},
        {"Qz_REFRESH", [](Canvas& c) { CircleArrows(c, 2, 2, Green); }},
        {"Qz_ATTACH",
         [](Canvas& c) {
             Page(c, 2, 1, 11, 14);
             // The clip is an upper half ellipse (0 to 180 degrees) and a lower one (180 to 360),
             // joined by straight sides in columns 5 and 9.
             c.Arc(5, 0, 5, 6, 0, 180, Grey);
             c.Line(5, 2, 5, 11, Grey);
             c.Line(9, 2, 9, 9, Grey);
             c.Arc(5, 8, 5, 6, 180, 180, Grey);
         }},
        {"Qz_SORTAZ",
         [](Canvas& c) {
             // The bars grow downwards: widths 3, 5, 7 and 9 on rows 2, 5, 8 and 11.
             for (int i = 0; i < 4; ++i)
                 c.Fill(1, 2 + 3 * i, 3 + 2 * i, 2, Navy);
             Arrow(c, 12, 14, Dir::Down, 4, Blue);
         }},
        // Record navigation
        {"Qz_GOTOFIRST",
         [](Canvas& c) {
             c.Fill(4, 4, 2, 9, Navy);
             Triangle(c, 6, 8, Dir::Left);
         }},
        {"Qz_GOTOPREV", [](Canvas& c) { Triangle(c, 5, 8, Dir::Left); }},
        {"Qz_GOTONEXT", [](Canvas& c) { Triangle(c, 6, 8, Dir::Right); }},
        {"Qz_GOTOLAST",
         [](Canvas& c) {
             // The triangle ends in column 9 and the bar starts in column 10, so they touch
             // without overlapping.
             Triangle(c, 5, 8, Dir::Right);
             c.Fill(10, 4, 2, 9, Navy);
         }},
        // Filters
        {"Qz_APPLYFILTER", [](Canvas& c) { Funnel(c, 3, 3); }},
        {"Qz_AUTOFILTER",
         [](Canvas& c) {
             Funnel(c, 0, 4);
             Lightning(c, 10, 1);
         }},
        {"Qz_DELFILTER",
         [](Canvas& c) {
             Funnel(c, 0, 4);
             Cross(c, 9, 0, 6);
         }},
        // Editing
        {"Qz_REPLACE",
         [](Canvas& c) {
             Page(c, 0, 0, 8, 9);
             Page(c, 7, 6, 8, 9, Sky);
             Arrow(c, 13, 3, Dir::Right, 3, Blue);
         }},
        {"Qz_UNDO", [](Canvas& c) { UndoArrow(c, 2, 3, Blue); }},
        {"Qz_CUT", [](Canvas& c) { Scissors(c, 1, 1); }},
        {"Qz_COPY",
         [](Canvas& c) {
             Page(c, 0, 0, 9, 11);
             Page(c, 5, 4, 9, 11);
             TextLines(c, 7, 8, 5, 3);
         }},
        {"Qz_PASTE",
         [](Canvas& c) {
             Clipboard(c, 0, 0);
             Page(c, 6, 5, 9, 10);
             TextLines(c, 8, 9, 4, 2);
         }},
        {"Qz_FIND", [](Canvas& c) { Magnifier(c, 1, 1); }},
        // Applications and windows
        {"Qz_APPLIST",
         [](Canvas& c) {
             Window(c, 0, 1, 15, 14);
             for (int i = 0; i < 3; ++i) {
                 c.Box(2, 5 + 3 * i, 3, 2, Yellow, Ochre);
                 c.Line(6, 5 + 3 * i, 12, 5 + 3 * i, Grey);
             }
         }},
        {"Qz_APPQUICKRUN",
         [](Canvas& c) {
             Window(c, 0, 3, 12, 11);
             Lightning(c, 9, 0);
         }},
        {"Qz_APPRUN",
         [](Canvas& c) {
             c.Polygon({{4, 2}, {12, 8}, {4, 14}}, Green, Ink);
         }},
        {"Qz_OPEN",
         [](Canvas& c) {
             Folder(c, 0, 3, true);
             Arrow(c, 12, 0, Dir::Up, 3, Green);
         }},
        {"Qz_CLOSE",
         [](Canvas& c) {
             Window(c, 0, 1, 15, 14);
             Cross(c, 4, 6, 7);
         }},
        {"Qz_WINTEMPLATES",
         [](Canvas& c) {
             Window(c, 0, 1, 15, 14);
             for (int i = 0; i < 2; ++i)
                 for (int j = 0; j < 2; ++j)
                     c.Box(2 + 6 * i, 5 + 4 * j, 5, 3, Sky, Blue);
         }},
        {"Qz_WINBACK",
         [](Canvas& c) {
             Window(c, 5, 1, 11, 11);
             Arrow(c, 0, 11, Dir::Left, 4, Green);
         }},
        {"Qz_WINFWD",
         [](Canvas& c) {
             Window(c, 0, 1, 11, 11);
             Arrow(c, 15, 11, Dir::Right, 4, Green);
         }},
        {"Qz_WINHORARRANGE",
         [](Canvas& c) {
             // Two windows of seven rows with one free row between them end on row 14, which keeps
             // the transparent bottom-left pixel out of the frame.
             Window(c, 0, 0, 16, 7);
             Window(c, 0, 8, 16, 7);
         }},
        {"Qz_WINVERTARRANGE",
         [](Canvas& c) {
             Window(c, 0, 1, 7, 14);
             Window(c, 8, 1, 7, 14);
         }},
        {"Qz_WINCASCADE",
         [](Canvas& c) {
             // Drawn from back to front, each three pixels further right and down; the last one
             // ends in column 15.
             Window(c, 0, 0, 10, 8);
             Window(c, 3, 3, 10, 8);
             Window(c, 6, 6, 10, 8);
         }},
        {"Qz_HDRNEXT",
         [](Canvas& c) {
             Triangle(c, 8, 3, Dir::Down);
             Triangle(c, 8, 8, Dir::Down);
         }},
        {"Qz_HDRPRIOR",
         [](Canvas& c) {
             Triangle(c, 8, 3, Dir::Up);
             Triangle(c, 8, 8, Dir::Up);
         }},
        {"Qz_HOME",
         [](Canvas& c) {
             c.Polygon({{0, 8}, {7, 1}, {14, 8}}, Red, Ink);
             // The wall follows the roof, so its top edge covers the roof's base line on row 8.
             c.Box(2, 8, 11, 7, Yellow, Ink);
             c.Box(6, 10, 3, 5, Ochre, Ink);
         }},
        // Files
        {"Qz_SAVEDATA", [](Canvas& c) { Floppy(c, 2, 2); }},
        {"Qz_SAVEALLDATA",
         [](Canvas& c) {
             Floppy(c, 0, 0);
             Floppy(c, 4, 4);
         }},
        {"Qz_SAVETOFILE",
         [](Canvas& c) {
             Grid(c, 0, 0, 9, 8);
             Page(c, 6, 5, 10, 11);
             Arrow(c, 12, 11, Dir::Down, 3, Blue);
         }},
        {"Qz_LOADFROMFILE",
         [](Canvas& c) {
             Page(c, 0, 0, 10, 11);
             Grid(c, 6, 7, 10, 9);
             Arrow(c, 4, 14, Dir::Down, 3, Blue);
         }},
        {"Qz_IMPORTFROMTABLE",
         [](Canvas& c) {
             Grid(c, 4, 0, 12, 10);
             Arrow(c, 0, 12, Dir::Left, 4, Green);
         }},
        {"Qz_EXPORTTOTABLE",
         [](Canvas& c) {
             Grid(c, 0, 0, 12, 10);
             Arrow(c, 15, 12, Dir::Right, 4, Green);
         }},
        {"Qz_EXPORTTOEXCEL",
         [](Canvas& c) {
             Page(c, 2, 0, 13, 16);
             c.Box(0, 4, 9, 9, Green, Green);
             c.Glyph(2, 6, {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}, Paper);
         }},
        {"Qz_EXPORTTOWORD",
         [](Canvas& c) {
             Page(c, 2, 0, 13, 16);
             c.Box(0, 4, 9, 9, Blue, Blue);
             c.Glyph(1, 6, {"#.....#", "#.....#", "#..#..#", ".#.#.#.", "..#.#.."}, Paper);
         }},
        // Printing
        {"Qz_PRINT", [](Canvas& c) { Printer(c, 1, 1); }},
        {"Qz_PRINTPREVIEW",
         [](Canvas& c) {
             Page(c, 0, 0, 11, 14);
             TextLines(c, 2, 5, 6, 4);
             Magnifier(c, 5, 5);
         }},
        {"Qz_PRINTSETUP",
         [](Canvas& c) {
             Printer(c, 0, 0);
             Check(c, 7, 8, Blue);
         }},
        // Console
        {"Qz_SERVERCONNECT",
         [](Canvas& c) {
             Plug(c, 1, 1, true);
             c.Fill(6, 13, 4, 2, Green);
         }},
        {"Qz_SERVERDISCONNECT",
         [](Canvas& c) {
             Plug(c, 0, 1, false);
             Cross(c, 5, 10, 5);
         }},
        {"Qz_EXIT",
         [](Canvas& c) {
             Door(c, 1, 1);
             Arrow(c, 15, 8, Dir::Right, 3, Green);
         }},
        {"Qz_HELP",
         [](Canvas& c) {
             c.Ellipse(1, 1, 14, 14, Blue, Navy);
             QuestionMark(c, 6, 4, Paper);
         }},
        {"Qz_WHATISTHIS",
         [](Canvas& c) {
             c.Polygon({{0, 0}, {0, 11}, {3, 8}, {5, 12}, {7, 11}, {5, 7}, {8, 7}}, Paper, Ink);
             QuestionMark(c, 10, 6, Blue);
         }},
        {"Qz_SETTINGS", [](Canvas& c) { Gear(c, 1, 1); }},
        {"Qz_SHORTCUTS",
         [](Canvas& c) {
             c.Box(0, 4, 16, 9, Light, Ink);
             // Six keys start in column 2 and five in column 3, both at steps of two, so that the
             // rows are staggered. The bar below them spans columns 4 to 11.
             for (int i = 0; i < 6; ++i)
                 c.Fill(2 + 2 * i, 6, 1, 1, Ink);
             for (int i = 0; i < 5; ++i)
                 c.Fill(3 + 2 * i, 8, 1, 1, Ink);
             c.Fill(4, 10, 8, 1, Ink);
         }},
        {"Qz_CHANGEPASSWORD", [](Canvas& c) { Key(c, 1, 1); }},
        {"Qz_FAVORITIES", [](Canvas& c) { Star(c, 1, 1, 14); }},
        // Catalog pane
        {"Qz_TVEXPAND", [](Canvas& c) { TreeBox(c, 3, 3, true); }},
        {"Qz_TVCOLLAPSE", [](Canvas& c) { TreeBox(c, 3, 3, false); }},
        {"Qz_TVFULLEXPAND",
         [](Canvas& c) {
             TreeBox(c, 0, 0, true);
             TreeLines(c, 4, 4);
         }},
        {"Qz_TVFULLCOLLAPSE",
         [](Canvas& c) {
             TreeBox(c, 0, 0, false);
             c.Line(4, 9, 4, 13, Grey);
             c.Line(4, 13, 8, 13, Grey);
             c.Box(9, 12, 5, 3, Sky, Blue);
         }},
        {"Qz_DELETE", [](Canvas& c) { Cross(c, 2, 2, 12); }},
        {"Qz_RENAME",
         [](Canvas& c) {
             c.Box(0, 4, 16, 8, Paper, Ink);
             c.Fill(2, 6, 6, 4, Blue);
             c.Glyph(10, 2, {"###", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"},
                     Ink);
         }},
        {"Qz_PROPERTIES",
         [](Canvas& c) {
             Page(c, 1, 0, 13, 16);
             for (int i = 0; i < 3; ++i) {
                 c.Box(3, 4 + 4 * i, 3, 3, Paper, Grey);
                 c.Line(7, 5 + 4 * i, 11, 5 + 4 * i, Shade);
             }
             Check(c, 2, 1, Green);
         }},
        {"Qz_NEWFOLDER",
         [](Canvas& c) {
             Folder(c, 0, 4, false);
             Sparkle(c, 11, 0);
         }},
        {"Qz_NEWROOTFOLDER",
         [](Canvas& c) {
             Folder(c, 2, 1, false);
             Sparkle(c, 11, 0);
             // The two lines meet at (0, 14), just above the pixel that must stay transparent.
             c.Line(0, 14, 15, 14, Navy);
             c.Line(0, 0, 0, 14, Navy);
         }},
        {"Qz_ADDMODULE",
         [](Canvas& c) {
             Page(c, 0, 0, 11, 14);
             TextLines(c, 2, 5, 6, 4);
             Plus(c, 12, 12);
         }},
    };
    return pictures;
}

// Runs one painter on an empty picture. The result depends on nothing but the painter, which is
// why QzPicture can keep it for good.
QImage Draw(const Painter& painter) {
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined contents; without the fill, pixels no figure touches would show
    // leftovers from memory.
    image.fill(Qt::transparent);
    {
        // The block ends the painting before the image is touched directly again: leaving it
        // destroys the Canvas and with it the active QPainter.
        Canvas canvas(image);
        painter(canvas);
    }
    // Cleared last, so the corner is transparent even when a painter has drawn over it.
    image.setPixel(0, 15, qRgba(0, 0, 0, 0));
    return image;
}

QImage QzPicture(const QString& name) {
    static QMutex lock;
    static QHash<QString, QImage> drawn;
    // One key for every spelling: "Qz_Undo" and "QZ_UNDO" share a single cached image.
    const QString key = name.toUpper();
    // Held during the drawing as well, so two threads asking for the same new picture draw it
    // once. The mutex is not recursive: a painter that called back into this function would block
    // forever.
    QMutexLocker locker(&lock);
    const auto found = drawn.constFind(key);
    // The copy shares its pixels with the cached image until one of them is changed, so a caller
    // that paints on its picture leaves the cache as it was.
    if (found != drawn.constEnd()) return *found;
    // The table is walked from the start, but for a known name this happens on the first request
    // alone; later ones are answered from the cache.
    for (const auto& [pictureName, painter] : Pictures()) {
        if (QLatin1String(pictureName).compare(name, Qt::CaseInsensitive) == 0) {
            const QImage image = Draw(painter);
            drawn.insert(key, image);
            return image;
        }
    }
    // An unknown name is not remembered, so asking again repeats the search.
    return {};
}

} // namespace

// Finds a picture without raising: the caller must test the answer with isNull. An empty name, a
// name with a slash or backslash and an unknown name all give a null image.
QImage FindBitmapResource(const QString& name) {
    // A name is one resource name, never a path into other resources.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return {};
    // The prefix is tested without regard to case. A "Qz_" name missing from the table is not
    // refused; it goes on to the PNG lookup below.
    if (name.startsWith(QLatin1String("Qz_"), Qt::CaseInsensitive)) {
        QImage picture = QzPicture(name);
        if (!picture.isNull()) return picture;
    }
    // Resource paths are case-sensitive, so the file's base name must be stored in capitals with a
    // lower-case extension: "save" is looked up as ":/bitmaps/SAVE.png".
    const QString file = QStringLiteral(":/bitmaps/%1.png").arg(name.toUpper());
    if (!QFile::exists(file)) return {};
    // The resources are PNG files, which Qt reads itself: without format detection no image
    // format plug-in is loaded to be asked first (all of them, at the console's start).
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    // A failed read is logged and then leaves by the normal way out, since converting a null image
    // gives a null image again.
    if (picture.isNull())
        qCWarning(lcBitmapResources, "resource picture %s not read: %s", qPrintable(name),
                  qPrintable(reader.errorString()));
    // Brings the PNG to the pixel format of the drawn pictures, so callers get the same layout
    // from either source.
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// The raising form of FindBitmapResource: what it returns is never null. The instance is merely
// tested, not used for the lookup, and a null instance gives the same EResNotFound as an unknown
// name.
QImage LoadBitmapResource(void* instance, const QString& name) {
    QImage picture = instance ? FindBitmapResource(name) : QImage();
    if (picture.isNull()) throw EResNotFound(Format(QStringLiteral("Resource %s not found"), {name}));
    return picture;
}
