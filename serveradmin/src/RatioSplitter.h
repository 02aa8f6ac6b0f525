#pragma once
// A splitter of two panes whose first pane keeps its share of a window's width: the window's width
// divided by a ratio, 3 at first. Moving the splitter makes the ratio the window's width divided by
// the first pane's new width; each resize gives the first pane the window's width divided by the
// ratio, rounded to the nearest pixel. A ratio of 1 or less counts as 3.

#include <QSplitter>

class QResizeEvent;

class TRatioSplitter : public QSplitter {
public:
    static constexpr double InitialRatio = 3;

    // `window` is the widget whose width the ratio relates to (the splitter's window or an owner).
    explicit TRatioSplitter(QWidget* window, QWidget* parent = nullptr);

    double Ratio() const noexcept { return m_ratio; }
    int FirstPaneWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double EffectiveRatio() const noexcept { return m_ratio <= 1 ? InitialRatio : m_ratio; }
    void KeepRatio();
    void TakeRatioFromPanes();

    QWidget* m_window;
    double m_ratio = InitialRatio;
};
