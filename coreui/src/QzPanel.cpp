/*
 * Paints a framed panel in nested layers: an optional one-pixel frame, single border lines, an
 * outer bevel, a border band, an inner bevel, then the fill and the caption. The setters only
 * store a value and schedule a repaint, so the order in which they are called does not matter.
 * ClientRect and paintEvent must agree on how much the frame and border lines take, since the
 * bevels start where ClientRect begins. Each ring shrinks one shared rectangle, and what remains
 * is the caption area.
 */
#include "coreui/QzPanel.h"

#include <QPainter>

TQzCustomPanel::TQzCustomPanel(QWidget* parent) : QWidget(parent) {
    m_borderColor = palette().color(QPalette::Button);
    m_color = palette().color(QPalette::Button);
    // paintEvent fills the interior itself and leaves it alone when m_parentBackground is set;
    // automatic filling would hide the parent in that case.
    setAutoFillBackground(false);
}

void TQzCustomPanel::SetBevelSides(const TSides& sides) {
    if (m_bevelSides == sides) return;
    m_bevelSides = sides;
    update();
}

void TQzCustomPanel::SetBorderSides(const TSides& sides) {
    if (m_borderSides == sides) return;
    m_borderSides = sides;
    update();
}

void TQzCustomPanel::SetBorderColor(const QColor& color) {
    if (m_borderColor == color) return;
    m_borderColor = color;
    update();
}

void TQzCustomPanel::SetBevelMargin(int margin) {
    if (m_bevelMargin == margin) return;
    m_bevelMargin = margin;
    update();
}

void TQzCustomPanel::SetBevelInner(TBevelCut bevel) {
    m_bevelInner = bevel;
    update();
}

void TQzCustomPanel::SetBevelOuter(TBevelCut bevel) {
    m_bevelOuter = bevel;
    update();
}

void TQzCustomPanel::SetBevelWidth(int width) {
    m_bevelWidth = width;
    update();
}

void TQzCustomPanel::SetBorderWidth(int width) {
    m_borderWidth = width;
    update();
}

void TQzCustomPanel::SetBorderStyle(TBorderStyle style) {
    m_borderStyle = style;
    update();
}

void TQzCustomPanel::SetCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TQzCustomPanel::SetAlignment(TAlignment alignment) {
    m_alignment = alignment;
    update();
}

void TQzCustomPanel::SetColor(const QColor& color) {
    m_color = color;
    update();
}

void TQzCustomPanel::SetParentBackground(bool value) {
    m_parentBackground = value;
    update();
}

// Takes off the frame and the border lines but not the bevels. A 100 by 50 panel with bsSingle and
// sdLeft gives {1, 1, 99, 49}, then {2, 1, 99, 49}.
TRect TQzCustomPanel::ClientRect() const {
    TRect r{0, 0, width(), height()};
    if (m_borderStyle == bsSingle) r = {1, 1, r.Right - 1, r.Bottom - 1};
    if (m_borderSides.count(sdLeft)) ++r.Left;
    if (m_borderSides.count(sdTop)) ++r.Top;
    if (m_borderSides.count(sdRight)) --r.Right;
    if (m_borderSides.count(sdBottom)) --r.Bottom;
    return r;
}

namespace {

// Lines along the chosen sides of r, stopping `margin` pixels short of the corners; left and top
// in the first colour, right and bottom in the second.
void DrawSides(QPainter& p, const TRect& r, const QColor& topLeft, const QColor& bottomRight,
               const TSides& sides, int margin) {
    // Twice the margin must be less than the side, or the line would have no length left. With a
    // height of 10, margin 4 leaves two pixels and margin 5 draws nothing.
    const bool vertical = 2 * margin < r.Height();
    const bool horizontal = 2 * margin < r.Width();
    p.setPen(topLeft);
    if (vertical && sides.count(sdLeft)) p.drawLine(r.Left, r.Top + margin, r.Left, r.Bottom - margin - 1);
    if (horizontal && sides.count(sdTop)) p.drawLine(r.Left + margin, r.Top, r.Right - margin - 1, r.Top);
    p.setPen(bottomRight);
    // Right and Bottom lie one past the last pixel while drawLine includes both end points, hence
    // the - 1. Drawn second, these lines own the shared corners when the margin is 0.
    if (vertical && sides.count(sdRight))
        p.drawLine(r.Right - 1, r.Top + margin, r.Right - 1, r.Bottom - margin - 1);
    if (horizontal && sides.count(sdBottom))
        p.drawLine(r.Left + margin, r.Bottom - 1, r.Right - margin - 1, r.Bottom - 1);
}

// n nested rings of side lines, each one pixel inside the last.
void DrawBevel(QPainter& p, TRect& r, const QColor& topLeft, const QColor& bottomRight, int n,
               const TSides& sides, int margin) {
    // r belongs to the caller and shrinks on all four sides, even where no line was drawn, so the
    // next layer starts inside this one: two rings turn {0, 0, 100, 50} into {2, 2, 98, 48}.
    for (int i = 0; i < n; ++i) {
        DrawSides(p, r, topLeft, bottomRight, sides, margin);
        r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
}

void BevelColors(const QPalette& palette, TBevelCut bevel, QColor& topLeft, QColor& bottomRight) {
    switch (bevel) {
    case bvLowered:
        topLeft = palette.color(QPalette::Dark);
        bottomRight = palette.color(QPalette::Light);
        break;
    case bvRaised:
        topLeft = palette.color(QPalette::Light);
        bottomRight = palette.color(QPalette::Dark);
        break;
    // A flat ring: bvSpace uses up the bevel width without relief. paintEvent skips bvNone before
    // coming here.
    case bvNone:
    case bvSpace:
        topLeft = bottomRight = palette.color(QPalette::Base);
        break;
    }
}

} // namespace

void TQzCustomPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TRect r{0, 0, width(), height()};
    if (m_borderStyle == bsSingle) {
        p.setPen(palette().color(QPalette::Shadow));
        // With a one-pixel pen drawRect covers one pixel more than the size given, so the size is
        // reduced by one.
        p.drawRect(0, 0, width() - 1, height() - 1);
        r = {1, 1, r.Right - 1, r.Bottom - 1};
    }
    DrawSides(p, r, Qt::black, Qt::black, m_borderSides, m_bevelMargin);
    r = ClientRect();
    QColor topLeft, bottomRight;
    if (m_bevelOuter != bvNone) {
        BevelColors(palette(), m_bevelOuter, topLeft, bottomRight);
        DrawBevel(p, r, topLeft, bottomRight, m_bevelWidth, m_bevelSides, m_bevelMargin);
    }
    if (m_borderWidth > 0)
        DrawBevel(p, r, m_borderColor, m_borderColor, m_borderWidth, m_bevelSides, m_bevelMargin);
    if (m_bevelInner != bvNone) {
        BevelColors(palette(), m_bevelInner, topLeft, bottomRight);
        DrawBevel(p, r, topLeft, bottomRight, m_bevelWidth, m_bevelSides, m_bevelMargin);
    }
    const QRect inner(r.Left, r.Top, r.Width(), r.Height());
    if (!m_parentBackground) p.fillRect(inner, m_color);
    if (!m_caption.isEmpty()) {
        Qt::Alignment align = Qt::AlignVCenter;
        align |= m_alignment == taLeftJustify    ? Qt::AlignLeft
                 : m_alignment == taRightJustify ? Qt::AlignRight
                                                 : Qt::AlignHCenter;
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(inner, int(align | Qt::TextSingleLine), m_caption);
    }
}
