#pragma once
// The moving colour band of work whose length cannot be told: a band GradientWidth wide runs
// 2 pixels per step from the left edge to the right one and back, blending StartColor into
// MiddleColor into EndColor (mirrored on the way back); the rest of the control shows Color.
// Steps come from a TQzImageDrawThread while Active, and happen only while the main thread
// processes events.

#include "coreui/QzImageDrawThread.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class TQzWaitingGradient : public QWidget {
    Q_OBJECT
public:
    explicit TQzWaitingGradient(QWidget* parent = nullptr);
    ~TQzWaitingGradient() override;

    bool Active() const { return !m_thread->Suspended(); }
    void SetActive(bool value);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& value);
    QColor StartColor() const { return m_startColor; }
    void SetStartColor(const QColor& value);
    // Shows from the next rebuild of the band (its next turn).
    QColor MiddleColor() const { return m_middleColor; }
    void SetMiddleColor(const QColor& value) { m_middleColor = value; }
    QColor EndColor() const { return m_endColor; }
    void SetEndColor(const QColor& value);
    // Values of 0 or below are ignored; a new width starts the band again from the left.
    int GradientWidth() const { return m_gradientWidth; }
    void SetGradientWidth(int value);
    int Interval() const { return m_thread->Interval(); }
    void SetInterval(int value) { m_thread->SetInterval(value); }

    // The band's left edge and whether it runs to the right.
    int Position() const { return m_position; }
    bool Forward() const { return m_forward; }
    // One move of the band, as each tick of the thread makes it; repaints at once.
    void Step();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Rebuild();

    QColor m_color;
    QColor m_startColor;
    QColor m_middleColor = Qt::black;
    QColor m_endColor = Qt::black;
    int m_gradientWidth = 100;
    QImage m_band;
    int m_position;
    bool m_forward = true;
    QRect m_source;
    QRect m_destination;
    TQzImageDrawThread* m_thread; // owned as a child
};
