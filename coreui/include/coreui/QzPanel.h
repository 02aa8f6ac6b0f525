#pragma once
// A panel that draws its bevels and border lines only on the sides asked for.

#include "coreui/Controls.h"

#include <QColor>
#include <QWidget>
#include <set>

enum TSide { sdLeft, sdTop, sdRight, sdBottom };
using TSides = std::set<TSide>;

class TQzCustomPanel : public QWidget {
    Q_OBJECT
public:
    explicit TQzCustomPanel(QWidget* parent = nullptr);

    TSides BevelSides() const { return m_bevelSides; }
    virtual void SetBevelSides(const TSides& sides);
    // Sides that get a one-pixel black line at the panel's edge.
    TSides BorderSides() const { return m_borderSides; }
    void SetBorderSides(const TSides& sides);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& color);
    // How far the bevel lines stop short of the corners.
    int BevelMargin() const { return m_bevelMargin; }
    void SetBevelMargin(int margin);

    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut bevel);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut bevel);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    // With the parent's background the panel paints no background of its own.
    bool ParentBackground() const { return m_parentBackground; }
    void SetParentBackground(bool value);

    // The panel's rectangle inside its single border and the lines of BorderSides.
    TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Right; }
    int ClientHeight() const { return ClientRect().Bottom; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TSides m_bevelSides{sdLeft, sdTop, sdRight, sdBottom};
    TSides m_borderSides;
    QColor m_borderColor;
    int m_bevelMargin = 0;
    TBevelCut m_bevelInner = bvRaised;
    TBevelCut m_bevelOuter = bvLowered;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    TBorderStyle m_borderStyle = bsNone;
    QString m_caption;
    TAlignment m_alignment = taCenter;
    QColor m_color;
    bool m_parentBackground = true;
};

class TQzPanel : public TQzCustomPanel {
    Q_OBJECT
public:
    using TQzCustomPanel::TQzCustomPanel;
};
