/*
 * Paints a summary cell under each shown column that has a footer item, taking positions from the
 * header and texts from the column list. The header's signals trigger repaints, so the cells
 * follow its sections.
 */
#include "QzGridFooter.h"

#include "ctrlkit/QzGridColumns.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionFrame>

TQzGridFooter::TQzGridFooter(TQzGridColumns& columns, QHeaderView* header, QWidget* parent)
    : QWidget(parent), m_columns(columns), m_header(header) {
    setObjectName(QStringLiteral("Footer"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
}

int TQzGridFooter::HeightHint() const {
    return fontMetrics().lineSpacing() + 8;
}

// These are the header's viewport coordinates, so they fit only while the footer starts at the
// same left edge. A section at 100 and 80 wide gives a cell at 101, 78 wide.
QRect TQzGridFooter::CellRect(int logical) const {
    return QRect(m_header->sectionViewportPosition(logical) + 1, 2, m_header->sectionSize(logical) - 2,
                 height() - 4);
}

void TQzGridFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Both counts limit the loop, as header and column list need not agree.
    for (int logical = 0; logical < m_header->count() && logical < m_columns.Count(); ++logical) {
        if (m_header->isSectionHidden(logical) || m_columns.FooterItem(logical) < 0) continue;
        const QRect cell = CellRect(logical);
        // Cells scrolled out of sight are skipped before their text is asked for.
        if (cell.right() < 0 || cell.left() > width()) continue;
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = cell;
        frame.state |= QStyle::State_Sunken;
        frame.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                         m_columns.FooterText(logical));
    }
}
