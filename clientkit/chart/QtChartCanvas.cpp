// The chart module: the canvas of chart templates drawn with Qt Charts. Only this module links
// the chart library; clientkit opens it when the first chart is made (QzChartCanvas.h).

#include <clientkit/QzChartCanvas.h>
#include <clientkit/QzChartEx.h>

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHorizontalBarSeries>
#include <QHorizontalPercentBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <cmath>

namespace {

// Half the height of a Gantt bar, in units of the value axis.
constexpr double GanttBarHalfHeight = 0.3;
// How far the biggest slice of a pie stands out.
constexpr double PieExplodeFactor = 0.10;
// Days from the platform's day 0 (1899-12-30) to 1970-01-01.
constexpr double UnixEpochDays = 25569.0;
constexpr double MSecsPerDay = 86400000.0;

// Day numbers become milliseconds since 1970-01-01, the unit in which a QDateTimeAxis places its
// points. 25570.5 gives 1.5 * 86400000 = 129600000, noon of 1970-01-02. Values that are not dates
// pass through unchanged.
double AxisValue(double value, bool dateTime) {
    return dateTime ? (value - UnixEpochDays) * MSecsPerDay : value;
}

// Gantt bars: Qt Charts has no bar-from-to series, so each bar is a rectangle of an area series
// and the bars of one series share its colour and a single legend entry.
class TQzGanttSeries {
public:
    // Both axes must already belong to the chart, since every bar is attached to them as soon as
    // it is added.
    static void Draw(QChart& chart, const TQzChartSeriesData& data, QAbstractAxis* xAxis,
                     QAbstractAxis* yAxis) {
        // Taken once before the loop: each bar adds a series to the chart, so a count read inside
        // it would give every bar another colour.
        const QColor seriesColor = ChartPaletteColor(int(chart.series().size()));
        bool first = true;
        for (const TQzChartPoint& bar : data.Points) {
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            const double from = AxisValue(bar.X, data.XDateTime);
            const double to = AxisValue(bar.End, data.XDateTime);
            // The two edges run from start to end at a constant height, so a bar at Y 2 fills the
            // band from 1.7 to 2.3.
            upper->append(from, bar.Y + GanttBarHalfHeight);
            upper->append(to, bar.Y + GanttBarHalfHeight);
            lower->append(from, bar.Y - GanttBarHalfHeight);
            lower->append(to, bar.Y - GanttBarHalfHeight);
            auto* area = new QAreaSeries(upper, lower);
            // As children of the area the two edges are deleted with it, for instance when
            // removeAllSeries clears the chart.
            upper->setParent(area);
            lower->setParent(area);
            area->setName(data.Title);
            // A negative colour means the bar has none of its own and takes the one shared by its
            // series.
            area->setColor(bar.Color >= 0 ? ChartPaletteColor(bar.Color) : seriesColor);
            area->setPointLabelsVisible(false);
            // The order matters: a series has to be in the chart before axes can be attached to
            // it, and before the legend has a marker for it.
            chart.addSeries(area);
            area->attachAxis(xAxis);
            area->attachAxis(yAxis);
            if (!first)
                for (QLegendMarker* marker : chart.legend()->markers(area))
                    marker->setVisible(false);
            first = false;
        }
    }
};

// The new series has no parent, so the caller must hand it to a chart, which then owns it. The
// casts give both branches of each conditional a common type.
QAbstractBarSeries* NewBarSeries(TQzMultiBar multiBar, bool horizontal) {
    switch (multiBar) {
    case mbStacked:
        return horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                          : new QStackedBarSeries;
    case mbStacked100:
        return horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalPercentBarSeries)
                          : new QPercentBarSeries;
    default:
        return horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
    }
}

QString MarkFormat(TQzMarksStyle style) {
    return style == smsPercent ? QStringLiteral("@yPoint %") : QStringLiteral("@yPoint");
}

// Stacking matches the points of different series by their index, not by their X, so the series of
// a stack must list the same keys in the same order. Series may differ in length, as both vectors
// grow to the longest.
void DrawXY(QChart& chart, const TQzChartTemplatesItem& item, const std::vector<TQzChartSeriesData>& model) {
    // The top of the stack so far at each point index, carried from one series to the next.
    std::vector<double> stackBase;
    std::vector<double> totals;
    // The sums have to be complete before the first area is drawn, hence a pass of its own. In the
    // other modes totals stays empty, which switches the scaling below off.
    if (item.Style() == styArea && item.MultiArea() == maStacked100)
        for (const TQzChartSeriesData& data : model)
            for (size_t i = 0; i < data.Points.size(); ++i) {
                if (totals.size() <= i) totals.resize(i + 1, 0.0);
                totals[i] += data.Points[i].Y;
            }
    for (const TQzChartSeriesData& data : model) {
        auto* line = new QLineSeries;
        line->setName(data.Title);
        // An area without a lower edge is filled by Qt down to the bottom of the plot.
        QLineSeries* lower = nullptr;
        if (item.Style() == styArea && item.MultiArea() != maNone) lower = new QLineSeries;
        for (size_t i = 0; i < data.Points.size(); ++i) {
            const TQzChartPoint& p = data.Points[i];
            double y = p.Y;
            // With 30 and 10 at one index the total is 40 and the shares are 75 and 25: the first
            // area spans 0 to 75, the second 75 to 100. A zero total is left out to avoid dividing
            // by it.
            if (!totals.empty() && totals[i] != 0) y = y * 100.0 / totals[i];
            if (stackBase.size() <= i) stackBase.resize(i + 1, 0.0);
            const double x = AxisValue(p.X, data.XDateTime);
            if (lower) {
                // The lower edge takes the old base before this value is added to it; the sum then
                // serves as the upper edge and as the base of the next series.
                lower->append(x, stackBase[i]);
                y += stackBase[i];
                stackBase[i] = y;
            }
            line->append(x, AxisValue(y, data.YDateTime));
            if (p.Color >= 0)
                line->setPointConfiguration(int(i), QXYSeries::PointConfiguration::Color,
                                            ChartPaletteColor(p.Color));
        }
        line->setPointLabelsVisible(item.Marks().Visible());
        line->setPointLabelsFormat(MarkFormat(item.Marks().Style()));
        if (item.Style() == styArea) {
            auto* area = new QAreaSeries(line, lower);
            line->setParent(area);
            if (lower) lower->setParent(area);
            area->setName(data.Title);
            if (data.Color >= 0) area->setColor(ChartPaletteColor(data.Color));
            area->setPointLabelsVisible(item.Marks().Visible());
            chart.addSeries(area);
        } else {
            QPen pen = line->pen();
            pen.setWidth(item.LineWidth());
            if (data.Color >= 0) pen.setColor(ChartPaletteColor(data.Color));
            line->setPen(pen);
            chart.addSeries(line);
        }
    }
}

// All series of the model become sets of one Qt bar series, which is what lets Qt group or stack
// them. The chart therefore counts them as one series, and ConnectSeries has to tell them apart by
// their set.
void DrawBars(QChart& chart, const TQzChartTemplatesItem& item,
              const std::vector<TQzChartSeriesData>& model) {
    const bool horizontal = item.Style() == styHorBar;
    QAbstractBarSeries* bars = NewBarSeries(item.MultiBar(), horizontal);
    for (const TQzChartSeriesData& data : model) {
        auto* set = new QBarSet(data.Title);
        // A set holds bare lengths without keys: a bar's category follows from its position alone.
        // Horizontal bars carry the length in X and the key in Y.
        for (const TQzChartPoint& p : data.Points)
            set->append(horizontal ? p.X : p.Y);
        if (data.Color >= 0) set->setColor(ChartPaletteColor(data.Color));
        bars->append(set);
    }
    bars->setLabelsVisible(item.Marks().Visible());
    bars->setLabelsFormat(QStringLiteral("@value"));
    chart.addSeries(bars);
}

void DrawPies(QChart& chart, const TQzChartTemplatesItem& item,
              const std::vector<TQzChartSeriesData>& model) {
    for (const TQzChartSeriesData& data : model) {
        auto* pie = new QPieSeries;
        pie->setName(data.Title);
        QPieSlice* biggest = nullptr;
        for (const TQzChartPoint& p : data.Points) {
            QPieSlice* slice = pie->append(p.Label, p.Y);
            slice->setLabelVisible(item.Marks().Visible());
            if (p.Color >= 0) slice->setColor(ChartPaletteColor(p.Color));
            // The strict comparison keeps the first of equal slices: of 3, 5, 5 the second stands
            // out.
            if (!biggest || slice->value() > biggest->value()) biggest = slice;
        }
        // Still null when the series has no points.
        if (biggest) {
            biggest->setExploded(true);
            biggest->setExplodeDistanceFactor(PieExplodeFactor);
        }
        chart.addSeries(pie);
    }
}

// The category labels of bars: the labels of the first series' points, else their keys.
QStringList BarCategories(const TQzChartTemplatesItem& item, const std::vector<TQzChartSeriesData>& model) {
    QStringList categories;
    if (model.empty()) return categories;
    for (const TQzChartPoint& p : model.front().Points)
        categories << (p.Label.isEmpty() ? QString::number(item.Style() == styHorBar ? p.Y : p.X) : p.Label);
    return categories;
}


// removeAxis hands the axis back to the caller, so it is deleted here. The loop runs over the list
// that axes returned, which removals from the chart do not disturb.
void RemoveAxes(QChart& chart, Qt::Orientations orientation) {
    for (QAbstractAxis* axis : chart.axes(orientation)) {
        chart.removeAxis(axis);
        delete axis;
    }
}

// Clears on request, draws by style, then fits axes and legend to what was drawn. Clearing comes
// before the empty check, so an empty model with clearFirst leaves an empty chart.
void DrawOn(QChart& chart, const TQzChartTemplatesItem& item, const std::vector<TQzChartSeriesData>& series,
            bool clearFirst) {
    if (clearFirst) {
        chart.removeAllSeries();
        RemoveAxes(chart, Qt::Horizontal | Qt::Vertical);
    }
    if (series.empty()) return;
    // The first series decides for the whole chart whether the X axis shows dates, while points
    // are converted by the flag of their own series, so the flags should agree.
    const bool xDateTime = series.front().XDateTime;
    switch (item.Style()) {
    case styLine:
    case styArea:
        DrawXY(chart, item, series);
        break;
    case styBar:
    case styHorBar:
        DrawBars(chart, item, series);
        break;
    case styPie:
        DrawPies(chart, item, series);
        return; // pies have no axes
    case styGantt: {
        QAbstractAxis* xAxis = xDateTime ? static_cast<QAbstractAxis*>(new QDateTimeAxis) : new QValueAxis;
        auto* yAxis = new QValueAxis;
        chart.addAxis(xAxis, Qt::AlignTop);
        chart.addAxis(yAxis, Qt::AlignLeft);
        TQzGanttSeries::Draw(chart, series.back(), xAxis, yAxis);
        break;
    }
    }
    if (item.Style() != styGantt) {
        // Qt derives these axes from the series in the chart, so this has to follow the drawing.
        chart.createDefaultAxes();
        if (xDateTime && (item.Style() == styLine || item.Style() == styArea)) {
            // The default axis would show dates as raw milliseconds, so a date axis replaces it;
            // the vertical axis stays.
            RemoveAxes(chart, Qt::Horizontal);
            auto* dates = new QDateTimeAxis;
            chart.addAxis(dates, Qt::AlignBottom);
            // A newly added axis belongs to no series until it is attached.
            for (QAbstractSeries* drawn : chart.series())
                drawn->attachAxis(dates);
        }
        if (item.Style() == styBar || item.Style() == styHorBar)
            for (QAbstractAxis* axis : chart.axes())
                if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
                    categories->setCategories(BarCategories(item, series));
    }
    if (item.Legend().CheckBoxes())
        for (QLegendMarker* marker : chart.legend()->markers())
            QObject::connect(marker, &QLegendMarker::clicked, marker, [marker] {
                marker->series()->setVisible(!marker->series()->isVisible());
                // Qt hides the marker along with its series; without this line there would be
                // nothing left to click to bring the series back.
                marker->setVisible(true);
            });
}

// Widget and canvas are one object, and its methods act on the series and axes the chart holds at
// the time of the call. ReverseVerticalAxes, ShapeDateAxes and ConnectSeries therefore come after
// DrawSeries, and again after a redraw that clears. ConnectSeries called twice on the same series
// would report each click twice.
class TQtChartCanvas : public QChartView, public IQzChartCanvas {
public:
    explicit TQtChartCanvas(QWidget* parent) : QChartView(parent) {}

    QWidget* Widget() override { return this; }
    void SetTitle(const QString& text) override { chart()->setTitle(text); }
    QColor Background() const override { return chart()->backgroundBrush().color(); }
    void SetBackground(const QColor& color) override { chart()->setBackgroundBrush(color); }

    void DrawLook(const TQzChartTemplatesItem& item) override {
        QChart& drawn = *chart();
        drawn.setTitle(item.Title().join(u'\n'));
        drawn.legend()->setVisible(item.Legend().Visible());
        // Qt Charts draws flat: the depth of a 3D view shows as the chart's shadow.
        drawn.setDropShadowEnabled(item.View3D());
    }

    void DrawSeries(const TQzChartTemplatesItem& item, const std::vector<TQzChartSeriesData>& series,
                    bool clearFirst) override {
        DrawOn(*chart(), item, series, clearFirst);
    }

    // Counts Qt's series, not those of the model: three bar series drawn together count as 1, a
    // Gantt series of five bars as 5.
    int SeriesCount() const override { return int(chart()->series().size()); }

    void ReverseVerticalAxes() override {
        for (QAbstractAxis* axis : chart()->axes(Qt::Vertical))
            axis->setReverse(true);
    }

    void ShapeDateAxes(const QString& format, int angle, double days) override {
        for (QAbstractAxis* axis : chart()->axes(Qt::Horizontal)) {
            auto* dates = qobject_cast<QDateTimeAxis*>(axis);
            if (!dates) continue;
            dates->setFormat(format);
            dates->setLabelsAngle(angle);
            // The range starts at the current minimum, so 7 days end 604800000 ms later; zero or
            // less keeps the range. The 64-bit cast is needed because 25 days of milliseconds
            // already exceed a 32-bit int.
            if (days > 0) dates->setRange(dates->min(), dates->min().addMSecs(qint64(days * MSecsPerDay)));
        }
    }

    void ConnectSeries(TPointClick onClick, TSeriesHover onHover) override {
        const QList<QAbstractSeries*> series = chart()->series();
        // The index is captured when connecting, so it stays right only while the chart keeps its
        // series in this order.
        for (int s = 0; s < series.size(); ++s) {
            if (auto* pie = qobject_cast<QPieSeries*>(series[s])) {
                connect(pie, &QPieSeries::clicked, this, [onClick, pie, s](QPieSlice* slice) {
                    onClick(s, int(pie->slices().indexOf(slice)));
                });
                connect(pie, &QPieSeries::hovered, this, [onHover](QPieSlice*, bool over) { onHover(over); });
            } else if (auto* bars = qobject_cast<QAbstractBarSeries*>(series[s])) {
                connect(bars, &QAbstractBarSeries::clicked, this, [onClick, bars](int index, QBarSet* set) {
                    // The set's position stands for the series number, as all bar series share one
                    // Qt series: the third bar of the second series reports (1, 2).
                    onClick(int(bars->barSets().indexOf(set)), index);
                });
                connect(bars, &QAbstractBarSeries::hovered, this, [onHover](bool over, int, QBarSet*) { onHover(over); });
            } else if (auto* line = qobject_cast<QXYSeries*>(series[s])) {
                // The point nearest the click along the keys.
                connect(line, &QXYSeries::clicked, this, [onClick, line, s](const QPointF& at) {
                    // Qt reports a position, not an index. With keys 1, 2 and 4 a click at 2.9 is
                    // 1.9, 0.9 and 1.1 away, so index 1 is reported. Equal distances keep the
                    // earlier point, and a line without points gives -1.
                    const QList<QPointF> points = line->points();
                    int nearest = -1;
                    for (int i = 0; i < points.size(); ++i)
                        if (nearest < 0 || std::abs(points[i].x() - at.x()) < std::abs(points[nearest].x() - at.x()))
                            nearest = i;
                    onClick(s, nearest);
                });
                connect(line, &QXYSeries::hovered, this, [onHover](const QPointF&, bool over) { onHover(over); });
            }
        }
    }
};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that plain name. A parent
// deletes the canvas with its other child widgets; without one the caller owns it.
extern "C" __attribute__((visibility("default"))) IQzChartCanvas* VornaCreateChartCanvas(QWidget* parent) {
    return new TQtChartCanvas(parent);
}
