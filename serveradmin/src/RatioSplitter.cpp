#include "RatioSplitter.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>

TRatioSplitter::TRatioSplitter(QWidget* window, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_window(window) {
    connect(this, &QSplitter::splitterMoved, this, [this] { TakeRatioFromPanes(); });
}

int TRatioSplitter::FirstPaneWidth() const {
    return sizes().value(0);
}

void TRatioSplitter::resizeEvent(QResizeEvent* event) {
    // The splitter shares out the new width by its own rules first; the ratio then overrides them.
    QSplitter::resizeEvent(event);
    KeepRatio();
}

void TRatioSplitter::KeepRatio() {
    if (count() < 2) return;
    const int available = std::max(width() - handleWidth(), 0);
    const int wanted = int(std::lround(m_window->width() / EffectiveRatio()));
    const int first = std::clamp(wanted, 0, available);
    setSizes({first, available - first});
}

void TRatioSplitter::TakeRatioFromPanes() {
    const int first = FirstPaneWidth();
    // A pane dragged to nothing stays so: the ratio that gives it no width at any size.
    m_ratio = first > 0 ? double(m_window->width()) / first : std::numeric_limits<double>::infinity();
}
