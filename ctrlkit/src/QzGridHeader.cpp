/*
 * Draws a grid header with an optional row of bands above the captions, filter buttons, a sort
 * arrow and captions of several lines. BandHeight and CaptionHeight set the rows, and painting,
 * text layout and mouse presses share the same rectangle methods, so what is drawn and what can be
 * clicked agree. A press on a filter button goes to a callback and other caption presses go to
 * QHeaderView; a caption released outside the header is first offered to OnCaptionDropped.
 */
#include "QzGridHeader.h"

#include "ctrlkit/QzGridColumns.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>
#include <utility>

namespace {

constexpr int TextMargin = 3;
constexpr int FilterButtonWidth = 14;
constexpr int SortArrowWidth = 9;
constexpr int SortArrowRoom = SortArrowWidth + 2;

} // namespace

TQzGridHeader::TQzGridHeader(TQzGridColumns& columns, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_columns(columns) {
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int TQzGridHeader::LineHeight() const {
    return fontMetrics().lineSpacing();
}

int TQzGridHeader::BandHeight() const {
    // With lines of 16 pixels this is 16 + 2 * 3 + 2 = 24.
    return m_columns.ShowBands() ? LineHeight() + 2 * TextMargin + 2 : 0;
}

int TQzGridHeader::CaptionHeight() const {
    int lines = m_columns.HeaderLines();
    // Without a set number the visible caption with the most lines decides for the whole row. One
    // line break anywhere makes two lines, or 2 * 16 + 2 * 3 + 2 = 40 with lines of 16 pixels.
    if (lines <= 0) {
        lines = 1;
        if (model())
            for (int logical = 0; logical < count(); ++logical)
                if (!isSectionHidden(logical))
                    lines = std::max<int>(
                        lines, int(model()->headerData(logical, Qt::Horizontal).toString().count(u'\n')) + 1);
    }
    return lines * LineHeight() + 2 * TextMargin + 2;
}

QSize TQzGridHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(BandHeight() + CaptionHeight());
    return size;
}

QSize TQzGridHeader::sectionSizeFromContents(int logical) const {
    QSize size = QHeaderView::sectionSizeFromContents(logical);
    if (!model()) return size;
    const QStringList lines = model()->headerData(logical, Qt::Horizontal).toString().split(u'\n');
    // When the header has more lines than the caption itself, the text can wrap at spaces, so the
    // widest word sets the width. With two header lines the caption Unit price needs room only for
    // the wider of its two words.
    const bool wrapped = m_columns.HeaderLines() > lines.size();
    int text = 0;
    for (const QString& line : lines)
        for (const QString& part : wrapped ? line.split(u' ', Qt::SkipEmptyParts) : QStringList{line})
            text = std::max(text, fontMetrics().horizontalAdvance(part));
    int width = text + 2 * TextMargin + 1;
    if (m_columns.HasFilterButton && m_columns.HasFilterButton(logical)) width += FilterButtonWidth;
    if (isSortIndicatorShown() && sortIndicatorSection() == logical) width += SortArrowRoom;
    size.setWidth(width);
    return size;
}

QRect TQzGridHeader::BandRect(int band) const {
    int left = -1;
    int right = -1;
    for (int logical = 0; logical < count() && logical < m_columns.Count(); ++logical) {
        if (isSectionHidden(logical) || m_columns.Column(logical).BandIndex != band) continue;
        const int x = sectionViewportPosition(logical);
        left = left < 0 ? x : std::min(left, x);
        right = std::max(right, x + sectionSize(logical));
    }
    return left < 0 ? QRect() : QRect(left, 0, right - left, BandHeight());
}

// An empty rectangle means no button, and painting, text layout and presses test for that. For a
// section at 100 and 80 wide the button starts at 100 + 80 - 14 - 1 = 165, below the band row.
QRect TQzGridHeader::FilterButtonRect(int logical) const {
    if (!m_columns.HasFilterButton || !m_columns.HasFilterButton(logical) || isSectionHidden(logical))
        return {};
    const int x = sectionViewportPosition(logical) + sectionSize(logical) - FilterButtonWidth - 1;
    return QRect(x, BandHeight() + 1, FilterButtonWidth, CaptionHeight() - 2);
}

// Room is taken from the right, first for the filter button and then for the sort arrow beside it.
// With a caption from 100 to 179 and a button at 165 the text ends at 164, or at 153 when sorted.
QRect TQzGridHeader::TextRect(const QRect& caption, int logical, bool sorted) const {
    QRect text = caption.adjusted(TextMargin, TextMargin, -TextMargin, -TextMargin);
    if (const QRect filter = FilterButtonRect(logical); !filter.isEmpty()) text.setRight(filter.left() - 1);
    // The sort arrow at the right, 2 apart from the text.
    if (sorted) text.setRight(text.right() - SortArrowRoom);
    return text;
}

QRect TQzGridHeader::CaptionTextRect(int logical) const {
    if (logical < 0 || logical >= count() || isSectionHidden(logical)) return {};
    const QRect caption(sectionViewportPosition(logical), BandHeight(), sectionSize(logical),
                        CaptionHeight());
    return TextRect(caption, logical, isSortIndicatorShown() && sortIndicatorSection() == logical);
}

void TQzGridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    if (!rect.isValid()) return;
    // The strip above is left for the bands, which paintEvent draws.
    const QRect caption = rect.adjusted(0, BandHeight(), 0, 0);
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = caption;
    option.section = logical;
    option.state |= QStyle::State_Raised;
    if (isEnabled()) option.state |= QStyle::State_Enabled;
    // Ascending maps to SortDown, the same pairing QHeaderView uses.
    if (isSortIndicatorShown() && sortIndicatorSection() == logical)
        option.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                          : QStyleOptionHeader::SortUp;
    painter->save();
    // Draws the section without its label; the arrows and the text are placed by hand below, to
    // leave room for the filter button.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const QRect filter = FilterButtonRect(logical);
    if (!filter.isEmpty()) {
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = QRect(filter.left() + 2, filter.center().y() - 4, FilterButtonWidth - 4, 8);
        const bool filtered = m_columns.IsFiltered && m_columns.IsFiltered(logical);
        // The highlight colour marks a column whose filter is in force.
        if (filtered) arrow.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
    }
    const QRect text = TextRect(caption, logical, option.sortIndicator != QStyleOptionHeader::None);
    if (option.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader sort = option;
        // Uses the room TextRect kept free: with the text ending at 153 the arrow covers 155 to
        // 163, short of a button at 165.
        sort.rect = QRect(text.right() + 2, caption.center().y() - 4, SortArrowWidth, 8);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &sort, painter, this);
    }
    const QString caption_ = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(text, int(defaultAlignment()) | Qt::TextWordWrap, caption_);
    painter->restore();
}

void TQzGridHeader::paintEvent(QPaintEvent* event) {
    // The sections go first, as a band is painted over the strip above several of them.
    QHeaderView::paintEvent(event);
    if (!m_columns.ShowBands()) return;
    QPainter painter(viewport());
    const auto& bands = m_columns.Bands();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const QRect band = BandRect(int(b));
        if (band.isEmpty()) continue;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = band;
        option.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(band.adjusted(TextMargin, 0, -TextMargin, 0), Qt::AlignCenter, bands[b].Caption);
    }
}

void TQzGridHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int logical = logicalIndexAt(at);
    if (event->button() == Qt::LeftButton && logical >= 0 && m_columns.OnFilterButton) {
        const QRect button = FilterButtonRect(logical);
        if (!button.isEmpty() && button.contains(at)) {
            m_columns.OnFilterButton(logical,
                                     QRect(viewport()->mapToGlobal(button.topLeft()), button.size()));
            // Leaving without the base call keeps this press from sorting or dragging the section.
            return;
        }
    }
    // The band row moves nothing.
    if (at.y() < BandHeight()) return;
    // Kept for the release, which may come outside the header, where the position no longer tells
    // the section.
    m_pressed = event->button() == Qt::LeftButton ? logical : -1;
    QHeaderView::mousePressEvent(event);
}

void TQzGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared at once, so that a later release cannot reuse this press.
    const int pressed = std::exchange(m_pressed, -1);
    const QPoint at = event->position().toPoint();
    // The callback decides whether the drop counts. If it returns false, the release goes on to
    // QHeaderView unchanged, and a drag ends as usual.
    if (pressed >= 0 && !rect().contains(at) && m_columns.OnCaptionDropped &&
        m_columns.OnCaptionDropped(pressed, mapToGlobal(at))) {
        // Whatever move the drag began ends where it started.
        QMouseEvent back(event->type(), QPointF(sectionViewportPosition(pressed) + 1, height() / 2.0),
                         event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        // The base class has to see a release even for an accepted drop, or it would go on
        // treating the section as pressed.
        QHeaderView::mouseReleaseEvent(&back);
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}
