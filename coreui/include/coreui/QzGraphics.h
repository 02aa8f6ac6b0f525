#pragma once
// Small drawing helpers of the system's windows: a two-colour gradient, edge lines and frames,
// a picture placed in a rectangle, and a picture added to an image list.

#include "coreui/Controls.h"
#include "coreui/QzPanel.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <variant>

class QPainter;
class TCustomImageList;

enum TQzFrameStyle { fsWindows, fsNone, fsFlat, fsGroove, fsBump, fsLowered, fsRaised };
enum TQzImageAlignment { iaLeft, iaRight, iaCenter, iaStretch };
enum TQzImageLayout { ilTop, ilBottom, ilCenter, ilStretch };

// A picture as forms hold one: a bitmap or an icon; either may be empty.
using TGraphic = std::variant<QImage, QIcon>;

// Fills `rect` from left to right, StartColor in its leftmost column and EndColor in its
// rightmost one, each column a linear blend of the two.
void CanvasGradientFill(QPainter& canvas, const QColor& startColor, const QColor& endColor,
                        const TRect& rect);

// One-pixel lines on the named edges: left and top in color1, then right (x = Right - 1) and
// bottom (y = Bottom - 1) in color2. Answers `rect` made 1 smaller on each drawn edge.
TRect DrawEdges(QPainter& canvas, const TRect& rect, const QColor& color1, const QColor& color2,
                const TSides& edges);

// A frame of `style` on the named edges: fsWindows and fsNone draw nothing, fsFlat one line,
// the others two lines; answers the rectangle inside what was drawn.
TRect DrawBorderEdges(QPainter& canvas, const TRect& rect, TQzFrameStyle style, const TSides& edges);

// Places `graphic` in `rect` by alignment and layout: stretched into it, or at its own size from
// the corner they give. A picture larger than the rectangle is drawn from its top left, unclipped.
// Nothing for a null picture.
void DrawImage(QPainter& canvas, const QImage& graphic, TRect rect, TQzImageAlignment alignment,
               TQzImageLayout layout);

// Adds the first usable picture of the two (`graphic` first): an icon with its own
// transparency, a bitmap with its bottom-left pixel as transparent colour. False when neither
// holds a picture.
bool AddGraphicToImageList(TCustomImageList& images, const TGraphic& graphic, const TGraphic& altGraphic);
