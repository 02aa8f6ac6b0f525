#pragma once
// The sheet of the band-report designer: the bands of the current page stacked top to bottom as
// they print (each under a caption strip), with their objects at scale.
//
// Mouse: with the select tool a press on an object selects it and a drag moves it (into another
// band when dropped there); the square at its lower right corner resizes it; a drag of a band's
// lower edge sets its height; a drag of a band elsewhere moves it among the bands; a press
// outside the bands selects the page. With an object tool a drag in a band places a new object
// over the dragged rectangle (a click: the class's default size) and the tool goes back to
// select. Positions and sizes keep to a 1 mm grid. Dialog pages show their controls as squares
// with their palette pictures: a press selects and drags one, or places one with a control tool.

#include "reports/ReportPage.h"

#include <QPointF>
#include <QRect>
#include <QWidget>

class TfrDesigner;

class TfrDesignCanvas : public QWidget {
    Q_OBJECT

public:
    explicit TfrDesignCanvas(TfrDesigner& designer, QWidget* parent = nullptr);

    // Pixels to a millimetre.
    static double PixelsPerMm();
    // Where a band's objects lie on the canvas (empty for a band that does not exist).
    QRect BandRect(int band) const;
    // The canvas point of a point (mm) of a band.
    QPoint PointAt(int band, const QPointF& mm) const;
    // The canvas rectangle of an object of a band.
    QRect ObjectRect(int band, int object) const;
    // The band whose caption or objects area holds a canvas point; -1 when none.
    int BandAt(const QPoint& point) const;

    QSize sizeHint() const override;
    // Lays the canvas out again after the design changed.
    void DesignChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag : std::uint8_t { None, Create, Move, Resize, BandHeight, BandOrder };
    TfrPage* Page() const;
    int CaptionTop(int band) const;
    QPointF MmIn(int band, const QPoint& point) const;
    int ObjectAt(int band, const QPoint& point) const;
    QRectF SelectedBounds() const;
    void PressOnDialog(const QPoint& point);
    void PaintBand(QPainter& painter, int index);
    void PaintObject(QPainter& painter, const TfrView& view, const QRect& rect);
    void FinishCreate(const QPoint& end);
    void FinishMove(const QPoint& end);
    void FinishBandOrder(const QPoint& end);

    TfrDesigner& m_designer;
    Drag m_drag = Drag::None;
    int m_dragBand = -1;
    int m_dragObject = -1;
    QPoint m_start;
    QRectF m_startBounds; // mm: the object's bounds, or the band's height in height()
    bool m_changed = false;
};
