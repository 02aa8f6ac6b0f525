/*
 * Paints gradients, edges, frames and aligned pictures, and adds icons or bitmaps to image lists.
 * Rectangles are half open: Right and Bottom lie one past the last painted pixel. DrawBorderEdges
 * makes its two-tone frames from two DrawEdges passes, and both return the area left inside the
 * edges so that the caller can go on drawing there. Frame colours are read from the application
 * palette at each call.
 */
#include "coreui/QzGraphics.h"

#include "coreui/ImgList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace {

// Integer interpolation that drops the fraction: from 0 to 255, step 1 of 4 gives 63. Step 0 gives
// exactly the first value and the last step exactly the second; steps must not be 0.
int Blend(int from, int to, int step, int steps) {
    return from + (to - from) * step / steps;
}

QColor SystemColor(QPalette::ColorRole role) {
    return QGuiApplication::palette().color(QPalette::Active, role);
}

} // namespace

void CanvasGradientFill(QPainter& canvas, const QColor& startColor, const QColor& endColor,
                        const TRect& rect) {
    const int width = rect.Width();
    if (width <= 0 || rect.Height() <= 0) return;
    const QColor start = startColor.toRgb();
    const QColor end = endColor.toRgb();
    // Counting one less than the width lets the last column reach the end colour: a width of 5
    // gives steps 0 to 4 of 4. The lower bound of 1 avoids a division by zero for a single column.
    const int steps = std::max(1, width - 1);
    for (int i = 0; i < width; ++i) {
        const QColor column(Blend(start.red(), end.red(), i, steps),
                            Blend(start.green(), end.green(), i, steps),
                            Blend(start.blue(), end.blue(), i, steps));
        canvas.fillRect(QRect(rect.Left + i, rect.Top, 1, rect.Height()), column);
    }
}

// Bands are measured from the original rectangle, not the shrinking result, so right and bottom
// paint over the corners they share with top and left. A rectangle 0,0,10,10 with all four edges
// returns 1,1,9,9.
TRect DrawEdges(QPainter& canvas, const TRect& rect, const QColor& color1, const QColor& color2,
                const TSides& edges) {
    TRect result = rect;
    const int width = rect.Width();
    const int height = rect.Height();
    if (edges.count(sdLeft)) {
        canvas.fillRect(QRect(rect.Left, rect.Top, 1, height), color1);
        ++result.Left;
    }
    if (edges.count(sdTop)) {
        canvas.fillRect(QRect(rect.Left, rect.Top, width, 1), color1);
        ++result.Top;
    }
    if (edges.count(sdRight)) {
        canvas.fillRect(QRect(rect.Right - 1, rect.Top, 1, height), color2);
        --result.Right;
    }
    if (edges.count(sdBottom)) {
        canvas.fillRect(QRect(rect.Left, rect.Bottom - 1, width, 1), color2);
        --result.Bottom;
    }
    return result;
}

TRect DrawBorderEdges(QPainter& canvas, const TRect& rect, TQzFrameStyle style, const TSides& edges) {
    QColor c1, c2;
    switch (style) {
    case fsWindows:
    case fsNone:
        return rect;
    case fsFlat:
        c1 = c2 = SystemColor(QPalette::WindowText);
        return DrawEdges(canvas, rect, c1, c2, edges);
    case fsGroove:
    case fsLowered:
        c1 = SystemColor(QPalette::Dark);
        c2 = SystemColor(QPalette::Light);
        break;
    case fsBump:
        c1 = SystemColor(QPalette::Light);
        c2 = SystemColor(QPalette::Dark);
        break;
    case fsRaised:
        c1 = Qt::black;
        c2 = SystemColor(QPalette::Button);
        break;
    }
    // The c2 frame is drawn one pixel down and right, then the c1 frame over it. For 0,0,10,10 the
    // vertical c2 lines fall on columns 1 and 9 and the c1 lines on 0 and 8, so each side is two
    // pixels wide. The order matters where the frames cross: c1 must stay on top.
    const TRect inner{rect.Left + 1, rect.Top + 1, rect.Right, rect.Bottom};
    DrawEdges(canvas, inner, c2, c2, edges);
    DrawEdges(canvas, TRect{inner.Left - 1, inner.Top - 1, inner.Right - 1, inner.Bottom - 1}, c1, c1, edges);
    TRect result = rect;
    if (edges.count(sdLeft)) result.Left += 2;
    if (edges.count(sdTop)) result.Top += 2;
    if (edges.count(sdRight)) result.Right -= 2;
    if (edges.count(sdBottom)) result.Bottom -= 2;
    return result;
}

void DrawImage(QPainter& canvas, const QImage& graphic, TRect rect, TQzImageAlignment alignment,
               TQzImageLayout layout) {
    if (graphic.isNull()) return;
    int dx = 0;
    int dy = 0;
    // A 40 pixel picture in a 100 pixel rectangle moves by 60 for right and by 30 for centre.
    // Centring also takes 30 off the right side, leaving a 40 pixel target if the other axis is
    // stretched. A picture wider than the rectangle is not moved.
    if ((alignment == iaRight || alignment == iaCenter) && graphic.width() < rect.Width()) {
        dx = rect.Width() - graphic.width();
        if (alignment == iaCenter) {
            dx /= 2;
            rect.Right -= dx;
        }
    }
    if ((layout == ilBottom || layout == ilCenter) && graphic.height() < rect.Height()) {
        dy = rect.Height() - graphic.height();
        if (layout == ilCenter) {
            dy /= 2;
            rect.Bottom -= dy;
        }
    }
    rect.Left += dx;
    rect.Top += dy;
    if (alignment == iaStretch || layout == ilStretch)
        canvas.drawImage(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), graphic);
    else
        canvas.drawImage(rect.Left, rect.Top, graphic);
}

// The alternative is tried only when the first graphic holds neither a usable icon nor a usable
// bitmap; false means nothing was added.
bool AddGraphicToImageList(TCustomImageList& images, const TGraphic& graphic, const TGraphic& altGraphic) {
    for (const TGraphic* candidate : {&graphic, &altGraphic}) {
        if (const auto* icon = std::get_if<QIcon>(candidate); icon && !icon->isNull()) {
            images.Add(icon->pixmap(images.Width(), images.Height()).toImage());
            return true;
        }
        if (const auto* bitmap = std::get_if<QImage>(candidate); bitmap && !bitmap->isNull()) {
            // The colour of the lower left pixel is passed as the mask colour.
            images.AddMasked(*bitmap, bitmap->pixelColor(0, bitmap->height() - 1));
            return true;
        }
    }
    return false;
}
