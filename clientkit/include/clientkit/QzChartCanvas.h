#pragma once
// The surface chart templates draw on. Its one implementation is the chart module
// (libvorna_chartview.so), the only library that links the chart library: the module is opened
// when the first chart is made, so a console that shows no chart never maps it. Main thread only.

#include <QColor>
#include <QString>
#include <functional>
#include <vector>

class QWidget;
class TQzChartTemplatesItem;
struct TQzChartSeriesData;

inline constexpr char ChartModuleFile[] = "libvorna_chartview.so";
inline constexpr char CreateChartCanvasEntry[] = "VornaCreateChartCanvas";
inline const QString ChartModuleMissingText =
    QStringLiteral("Не удается загрузить модуль диаграмм: диаграмма не может быть показана");

class IQzChartCanvas {
public:
    // A click on a point: the series' number and the point's (bars: the set and the category).
    using TPointClick = std::function<void(int series, int point)>;
    // The mouse came over a series (true) or left it (false).
    using TSeriesHover = std::function<void(bool over)>;

    // The canvas belongs to its widget: deleting the widget deletes the canvas.
    virtual ~IQzChartCanvas() = default;
    virtual QWidget* Widget() = 0;

    // The title as rich text (lines joined by "<br>").
    virtual void SetTitle(const QString& text) = 0;
    virtual QColor Background() const = 0;
    virtual void SetBackground(const QColor& color) = 0;
    // Title, legend and depth of the item (its 3D view shows as the chart's shadow).
    virtual void DrawLook(const TQzChartTemplatesItem& item) = 0;
    // Draws `series` with the item's style and marks; with `clearFirst` the series and axes
    // drawn before go first.
    virtual void DrawSeries(const TQzChartTemplatesItem& item, const std::vector<TQzChartSeriesData>& series,
                            bool clearFirst) = 0;
    virtual int SeriesCount() const = 0;
    // The vertical axes run downwards (Gantt bars and horizontal bars read top-down).
    virtual void ReverseVerticalAxes() = 0;
    // The horizontal date axes show `format` with labels turned by `angle` degrees and, when
    // `days` > 0, that many days from their first date.
    virtual void ShapeDateAxes(const QString& format, int angle, double days) = 0;
    // The series drawn now report clicks and hovering.
    virtual void ConnectSeries(TPointClick onClick, TSeriesHover onHover) = 0;
};

using TCreateChartCanvas = IQzChartCanvas* (*)(QWidget* parent);

// A canvas under `parent`, from the chart module (opened at the first call, beside this library
// or through the run path, and kept for the process). Raises Exception with
// ChartModuleMissingText when the module cannot be opened; the reason goes to the log.
IQzChartCanvas* CreateChartCanvas(QWidget* parent);
