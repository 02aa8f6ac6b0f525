/*
 * Shows a band of colour that slides back and forth across the widget while something is being
 * waited for. The draw thread object calls Step at its interval; Step moves m_position, turns the
 * band round at either edge and repaints. Rebuild renders the band into an image ahead of time, so
 * paintEvent has only to copy it and fill what lies beside it.
 */
#include "coreui/QzWaitingGradient.h"

#include "coreui/QzGraphics.h"

#include <QPainter>

TQzWaitingGradient::TQzWaitingGradient(QWidget* parent)
    : QWidget(parent), m_position(-m_gradientWidth), m_thread(new TQzImageDrawThread(this)) {
    m_color = palette().color(QPalette::Button);
    m_startColor = m_color;
    // Qt does not erase the background of an opaque widget, so paintEvent has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_thread->SetInterval(40);
    m_thread->SetOnDraw([this](TQzImageDrawThread*) { Step(); }, this);
    resize(150, 16);
    // Qt holds back the resize event of a hidden widget until it is shown, so the rectangles and
    // the band are set up here as well.
    m_source = QRect(0, 0, m_gradientWidth, height());
    m_destination = QRect(-m_gradientWidth, 0, m_gradientWidth, height());
    Rebuild();
}

TQzWaitingGradient::~TQzWaitingGradient() {
    // A step already due must find nothing to draw.
    m_thread->SetOnDraw(nullptr, nullptr);
    m_thread->Terminate();
}

void TQzWaitingGradient::SetActive(bool value) {
    if (value)
        m_thread->Resume();
    else
        m_thread->Suspend();
}

void TQzWaitingGradient::SetColor(const QColor& value) {
    if (m_color == value) return;
    // The band image does not contain this colour, so a repaint is enough and no Rebuild is
    // needed.
    m_color = value;
    update();
}

void TQzWaitingGradient::SetStartColor(const QColor& value) {
    if (m_startColor == value) return;
    m_startColor = value;
    Rebuild();
}

void TQzWaitingGradient::SetEndColor(const QColor& value) {
    if (m_endColor == value) return;
    m_endColor = value;
    Rebuild();
}

void TQzWaitingGradient::SetGradientWidth(int value) {
    if (value <= 0 || value == m_gradientWidth) return;
    m_gradientWidth = value;
    m_position = -value;
    m_source = QRect(0, 0, value, height());
    m_destination = QRect(0, 0, value, height());
    Rebuild();
}

void TQzWaitingGradient::Rebuild() {
    // A height of 0 would give a null image that QPainter cannot draw on, hence at least one row.
    m_band = QImage(m_gradientWidth, std::max(1, height()), QImage::Format_RGB32);
    QPainter painter(&m_band);
    const int half = m_gradientWidth / 2;
    // The two outer colours swap with the direction, so the end colour is at the leading edge both
    // ways.
    const QColor first = m_forward ? m_startColor : m_endColor;
    const QColor last = m_forward ? m_endColor : m_startColor;
    CanvasGradientFill(painter, first, m_middleColor, TRect{0, 0, half, m_band.height()});
    CanvasGradientFill(painter, m_middleColor, last, TRect{half, 0, m_gradientWidth, m_band.height()});
    update();
}

// The band travels from fully hidden on the left to fully hidden on the right. With a width of 150
// and a band of 100 it goes from -100 to 150 in 125 steps of 2. The next step only turns it round
// and sets the position exactly to the edge, which removes an overshoot of one pixel when the
// distance is odd.
void TQzWaitingGradient::Step() {
    if (m_forward) {
        if (m_position < width()) {
            m_position += 2;
        } else {
            m_forward = false;
            Rebuild();
            m_position = width();
        }
    } else {
        if (m_position > -m_gradientWidth) {
            m_position -= 2;
        } else {
            m_forward = true;
            Rebuild();
            m_position = -m_gradientWidth;
        }
    }
    m_destination = QRect(m_position, 0, m_gradientWidth, height());
    repaint();
}

void TQzWaitingGradient::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int bandRight = m_position + m_band.width();
    // At position 30, a band of 100 in a width of 150 leaves 0 to 29 and 130 to 149 to be filled.
    if (m_position > 0) painter.fillRect(QRect(0, 0, m_position, height()), m_color);
    if (bandRight < width()) painter.fillRect(QRect(bandRight, 0, width() - bandRight, height()), m_color);
    painter.drawImage(m_destination, m_band, m_source);
}

void TQzWaitingGradient::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The band starts again from the left, where its destination now is.
    m_position = -m_gradientWidth;
    m_destination = QRect(-m_gradientWidth, 0, m_gradientWidth, height());
    m_source = QRect(0, 0, m_gradientWidth, height());
    Rebuild();
}
