#include "clientkit/QzChartEx.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHorizontalBarSeries>
#include <QHorizontalPercentBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QScopeGuard>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>

const std::array<QString, 6> cChartStyleCaptions{
    QStringLiteral("Линии"),   QStringLiteral("Столбцы"), QStringLiteral("Круговая"),
    QStringLiteral("Области"), QStringLiteral("Гантт"),   QStringLiteral("Горизонтальные столбцы")};

namespace {

// Half the height of a Gantt bar, in units of the value axis.
constexpr double GanttBarHalfHeight = 0.3;
// How far the biggest slice of a pie stands out.
constexpr double PieExplodeFactor = 0.10;
// Days from the platform's day 0 (1899-12-30) to 1970-01-01.
constexpr double UnixEpochDays = 25569.0;
constexpr double MSecsPerDay = 86400000.0;

bool IsDateTimeField(const TField* field) {
    if (!field) return false;
    switch (field->DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return true;
    default:
        return false;
    }
}

TField* NamedField(const TDataSet& dataset, const TQzChartDataFields& fields, int index) {
    const QString name = fields.GetSourceProp(index);
    return name.isEmpty() ? nullptr : dataset.FindField(name);
}

double AxisValue(double value, bool dateTime) {
    return dateTime ? (value - UnixEpochDays) * MSecsPerDay : value;
}

} // namespace

// --- the parts of a template ---

template <class T> TOwnerRef<T>::TOwnerRef(T* owner) : m_guard(owner ? static_cast<TObject*>(owner)->Guard() : nullptr) {}
template <class T> T* TOwnerRef<T>::get() const {
    return m_guard ? static_cast<T*>(m_guard->object.load()) : nullptr;
}
template class TOwnerRef<TQzChartTemplatesItem>;
template class TOwnerRef<TQzChartTemplates>;

TQzChartDataFields::TQzChartDataFields(TQzChartTemplatesItem* owner) : m_owner(owner) {}
TQzChartMarks::TQzChartMarks(TQzChartTemplatesItem* owner) : m_owner(owner) {}
TQzChartLegend::TQzChartLegend(TQzChartTemplatesItem* owner) : m_owner(owner) {}
TQzChartTemplatesItem* TQzChartDataFields::Owner() const {
    return m_owner.get();
}
TQzChartTemplatesItem* TQzChartMarks::Owner() const {
    return m_owner.get();
}
TQzChartTemplatesItem* TQzChartLegend::Owner() const {
    return m_owner.get();
}

QString TQzChartDataFields::GetSourceProp(int index) const {
    return index >= 0 && index < Count ? m_names[size_t(index)] : QString();
}

void TQzChartDataFields::SetSourceProp(int index, const QString& name) {
    if (index < 0 || index >= Count || m_names[size_t(index)] == name) return;
    m_names[size_t(index)] = name;
    if (auto* owner = m_owner.get()) owner->Changed();
}

void TQzChartDataFields::Assign(const TQzChartDataFields& source) {
    m_names = source.m_names;
    if (auto* owner = m_owner.get()) owner->Changed();
}

void TQzChartMarks::SetStyle(TQzMarksStyle value) {
    if (value == m_style) return;
    m_style = value;
    if (auto* owner = m_owner.get()) owner->Changed();
}

void TQzChartMarks::SetVisible(bool value) {
    if (value == m_visible) return;
    m_visible = value;
    if (auto* owner = m_owner.get()) owner->Changed();
}

void TQzChartMarks::Assign(const TQzChartMarks& source) {
    SetStyle(source.Style());
    SetVisible(source.Visible());
}

void TQzChartLegend::SetVisible(bool value) {
    if (value == m_visible) return;
    m_visible = value;
    if (auto* owner = m_owner.get()) owner->Changed();
}

void TQzChartLegend::SetCheckBoxes(bool value) {
    if (value == m_checkBoxes) return;
    m_checkBoxes = value;
    if (auto* owner = m_owner.get()) owner->Changed();
}

void TQzChartLegend::Assign(const TQzChartLegend& source) {
    SetVisible(source.Visible());
    SetCheckBoxes(source.CheckBoxes());
}

// --- TQzChartTemplatesItem ---

TQzChartTemplatesItem::TQzChartTemplatesItem(TQzChartTemplates* owner) : m_owner(owner) {}

TDataSet* TQzChartTemplatesItem::Dataset() const {
    return m_dataset ? static_cast<TDataSet*>(m_dataset->object.load()) : nullptr;
}

void TQzChartTemplatesItem::SetDataset(TDataSet* dataset) {
    m_dataset = dataset ? dataset->Guard() : nullptr;
}

void TQzChartTemplatesItem::Changed() {
    TQzChartTemplates* owner = m_owner.get();
    if (m_active && owner) owner->Templates().Update();
}

void TQzChartTemplatesItem::SetActive(bool value) {
    TQzChartTemplates* owner = m_owner.get();
    if (value && owner) {
        TQzChartTemplatesItems& items = owner->Templates();
        for (int i = 0; i < items.Count(); ++i)
            items.Items(i)->m_active = false;
    }
    m_active = value;
    // Switched on or off, the chart follows.
    if (owner) owner->Templates().Update();
}

void TQzChartTemplatesItem::SetTitle(const QStringList& value) {
    m_title = value;
    Changed();
}

void TQzChartTemplatesItem::SetStyle(TQzChartStyle value) {
    m_style = value;
    Changed();
}

void TQzChartTemplatesItem::SetMultiArea(TQzMultiArea value) {
    m_multiArea = value;
    Changed();
}

void TQzChartTemplatesItem::SetMultiBar(TQzMultiBar value) {
    m_multiBar = value;
    Changed();
}

void TQzChartTemplatesItem::Assign(const TQzChartTemplatesItem& source) {
    SetActive(source.Active());
    m_dataset = source.m_dataset;
    m_title = source.m_title;
    m_style = source.m_style;
    m_multiArea = source.m_multiArea;
    m_multiBar = source.m_multiBar;
    m_dataFields.Assign(source.m_dataFields);
    m_marks.Assign(source.m_marks);
    m_legend.Assign(source.m_legend);
    m_view3D = source.m_view3D;
    m_ganttPeriod = source.m_ganttPeriod;
    m_lineWidth = source.m_lineWidth;
    Changed();
}

// --- TQzChartTemplatesItems ---

TQzChartTemplatesItems::TQzChartTemplatesItems(TQzChartTemplates* owner) : m_owner(owner) {}

TQzChartTemplates* TQzChartTemplatesItems::GetOwner() const {
    return m_owner.get();
}

TQzChartTemplatesItem* TQzChartTemplatesItems::Add() {
    m_items.push_back(std::make_unique<TQzChartTemplatesItem>(m_owner.get()));
    return m_items.back().get();
}

void TQzChartTemplatesItems::Delete(int index) {
    const bool wasActive = Items(index)->Active();
    m_items.erase(m_items.begin() + index);
    if (wasActive) Update();
}

void TQzChartTemplatesItems::Update() {
    if (auto* owner = m_owner.get()) owner->UpdateChart();
}

// --- the series model ---

std::vector<TQzChartSeriesData> FillChartSeries(const TQzChartTemplatesItem& item) {
    std::vector<TQzChartSeriesData> result;
    TDataSet* ds = item.Dataset();
    if (!ds || !ds->Active()) return result;
    ds->DisableControls();
    const auto enable = qScopeGuard([ds] { ds->EnableControls(); });
    const TQzChartDataFields& names = item.DataFields();
    TField* labelField = NamedField(*ds, names, TQzChartDataFields::Labels);
    TField* seriesField = NamedField(*ds, names, TQzChartDataFields::Series);
    TField* identField = NamedField(*ds, names, TQzChartDataFields::SeriesIdent);
    TField* xField = NamedField(*ds, names, TQzChartDataFields::XValues);
    TField* yField = NamedField(*ds, names, TQzChartDataFields::YValues);
    TField* endField = NamedField(*ds, names, TQzChartDataFields::EndValues);
    TField* colorField = NamedField(*ds, names, TQzChartDataFields::ColorValues);

    const auto newSeries = [&] {
        TQzChartSeriesData series;
        if (seriesField) series.Title = seriesField->AsString();
        if (identField) series.Ident = identField->AsString();
        series.XDateTime = IsDateTimeField(xField);
        series.YDateTime = IsDateTimeField(yField);
        result.push_back(std::move(series));
    };
    if (seriesField) {
        // One series per distinct value, in the order of first appearance.
        for (ds->First(); !ds->Eof(); ds->Next())
            if (std::none_of(result.begin(), result.end(),
                             [&](const TQzChartSeriesData& s) { return s.Title == seriesField->AsString(); }))
                newSeries();
    } else {
        newSeries();
    }

    const bool horizontal = item.Style() == styHorBar;
    const auto keyOf = [horizontal](const TQzChartPoint& p) { return horizontal ? p.Y : p.X; };
    const auto value = [](const TField* field) { return field && !field->IsNull() ? field->AsFloat() : 0.0; };
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TQzChartPoint point;
        point.Label = labelField ? labelField->AsString() : QString();
        bool isColor = false;
        const int color = colorField ? colorField->AsString().toInt(&isColor) : 0;
        point.Color = isColor ? color : -1;
        point.X = value(xField);
        point.Y = value(yField);
        if (item.Style() == styGantt) {
            point.End = value(endField);
            result.back().Points.push_back(point);
            continue;
        }
        for (TQzChartSeriesData& series : result) {
            const double key = keyOf(point);
            const auto same = std::find_if(series.Points.begin(), series.Points.end(),
                                           [&](const TQzChartPoint& p) { return keyOf(p) == key; });
            if (!seriesField || seriesField->AsString() == series.Title) {
                if (seriesField && same != series.Points.end()) series.Points.erase(same);
                series.Points.push_back(point);
                if (isColor) series.Color = color;
            } else if (same == series.Points.end()) {
                // So that every series carries the same keys.
                TQzChartPoint placeholder;
                placeholder.Label = point.Label;
                (horizontal ? placeholder.Y : placeholder.X) = key;
                series.Points.push_back(placeholder);
            }
        }
    }
    return result;
}

QColor ChartPaletteColor(int index) {
    static const std::array<QColor, 16> palette{
        QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(255, 255, 0), QColor(0, 0, 255),
        QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
        QColor(0, 0, 128),     QColor(128, 0, 0),     QColor(0, 255, 0),   QColor(128, 0, 128),
        QColor(192, 192, 192), QColor(0, 255, 255),   QColor(128, 128, 0), QColor(0, 0, 0)};
    return palette[size_t(std::abs(index) % int(palette.size()))];
}

// --- drawing ---

namespace {

// Gantt bars: Qt Charts has no bar-from-to series, so each bar is a rectangle of an area series
// and the bars of one series share its colour and a single legend entry.
class TQzGanttSeries {
public:
    static void Draw(QChart& chart, const TQzChartSeriesData& data, QAbstractAxis* xAxis,
                     QAbstractAxis* yAxis) {
        const QColor seriesColor = ChartPaletteColor(int(chart.series().size()));
        bool first = true;
        for (const TQzChartPoint& bar : data.Points) {
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            const double from = AxisValue(bar.X, data.XDateTime);
            const double to = AxisValue(bar.End, data.XDateTime);
            upper->append(from, bar.Y + GanttBarHalfHeight);
            upper->append(to, bar.Y + GanttBarHalfHeight);
            lower->append(from, bar.Y - GanttBarHalfHeight);
            lower->append(to, bar.Y - GanttBarHalfHeight);
            auto* area = new QAreaSeries(upper, lower);
            upper->setParent(area);
            lower->setParent(area);
            area->setName(data.Title);
            area->setColor(bar.Color >= 0 ? ChartPaletteColor(bar.Color) : seriesColor);
            area->setPointLabelsVisible(false);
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

void DrawXY(QChart& chart, const TQzChartTemplatesItem& item, const std::vector<TQzChartSeriesData>& model) {
    std::vector<double> stackBase;
    std::vector<double> totals;
    if (item.Style() == styArea && item.MultiArea() == maStacked100)
        for (const TQzChartSeriesData& data : model)
            for (size_t i = 0; i < data.Points.size(); ++i) {
                if (totals.size() <= i) totals.resize(i + 1, 0.0);
                totals[i] += data.Points[i].Y;
            }
    for (const TQzChartSeriesData& data : model) {
        auto* line = new QLineSeries;
        line->setName(data.Title);
        QLineSeries* lower = nullptr;
        if (item.Style() == styArea && item.MultiArea() != maNone) lower = new QLineSeries;
        for (size_t i = 0; i < data.Points.size(); ++i) {
            const TQzChartPoint& p = data.Points[i];
            double y = p.Y;
            if (!totals.empty() && totals[i] != 0) y = y * 100.0 / totals[i];
            if (stackBase.size() <= i) stackBase.resize(i + 1, 0.0);
            const double x = AxisValue(p.X, data.XDateTime);
            if (lower) {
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

void DrawBars(QChart& chart, const TQzChartTemplatesItem& item,
              const std::vector<TQzChartSeriesData>& model) {
    const bool horizontal = item.Style() == styHorBar;
    QAbstractBarSeries* bars = NewBarSeries(item.MultiBar(), horizontal);
    for (const TQzChartSeriesData& data : model) {
        auto* set = new QBarSet(data.Title);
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
            if (!biggest || slice->value() > biggest->value()) biggest = slice;
        }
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

} // namespace

// --- TQzChartTemplates ---

TQzChartTemplates::TQzChartTemplates(QObject* owner) : QObject(owner) {}

QChart* TQzChartTemplates::Chart() const {
    return m_chart;
}

TQzChartTemplates::~TQzChartTemplates() = default;

void TQzChartTemplates::SetChart(QChart* chart) {
    m_chart = chart;
    UpdateChart();
}

void TQzChartTemplates::DatasetRemoved(TDataSet* dataset) {
    for (int i = 0; i < m_templates.Count(); ++i)
        if (m_templates.Items(i)->Dataset() == dataset) m_templates.Items(i)->SetDataset(nullptr);
}

const TQzChartTemplatesItem* TQzChartTemplates::ActiveItem() const {
    for (int i = 0; i < m_templates.Count(); ++i)
        if (m_templates.Items(i)->Active()) return m_templates.Items(i);
    return nullptr;
}

void TQzChartTemplates::DrawLook(const TQzChartTemplatesItem& item) {
    QChart& chart = *m_chart;
    chart.setTitle(item.Title().join(u'\n'));
    chart.legend()->setVisible(item.Legend().Visible());
    // Qt Charts draws flat: the depth of a 3D view shows as the chart's shadow.
    chart.setDropShadowEnabled(item.View3D());
}

void TQzChartTemplates::UpdateChart() {
    const TQzChartTemplatesItem* item = m_chart ? ActiveItem() : nullptr;
    if (!item) return;
    DrawLook(*item);
    if (!item->Dataset()) return;
    m_lastSeries = FillChartSeries(*item);
    DrawLastSeries(*item);
}

void TQzChartTemplates::DrawSeries(std::vector<TQzChartSeriesData> series) {
    const TQzChartTemplatesItem* item = m_chart ? ActiveItem() : nullptr;
    if (!item) return;
    DrawLook(*item);
    m_lastSeries = std::move(series);
    DrawLastSeries(*item);
}

void TQzChartTemplates::DrawLastSeries(const TQzChartTemplatesItem& active) {
    const TQzChartTemplatesItem* item = &active;
    QChart& chart = *m_chart;
    if (m_clearBeforeActivate) {
        chart.removeAllSeries();
        for (QAbstractAxis* axis : chart.axes()) {
            chart.removeAxis(axis);
            delete axis;
        }
    }
    if (m_lastSeries.empty()) return;
    const bool xDateTime = m_lastSeries.front().XDateTime;
    switch (item->Style()) {
    case styLine:
    case styArea:
        DrawXY(chart, *item, m_lastSeries);
        break;
    case styBar:
    case styHorBar:
        DrawBars(chart, *item, m_lastSeries);
        break;
    case styPie:
        DrawPies(chart, *item, m_lastSeries);
        return; // pies have no axes
    case styGantt: {
        QAbstractAxis* xAxis = xDateTime ? static_cast<QAbstractAxis*>(new QDateTimeAxis) : new QValueAxis;
        auto* yAxis = new QValueAxis;
        chart.addAxis(xAxis, Qt::AlignTop);
        chart.addAxis(yAxis, Qt::AlignLeft);
        TQzGanttSeries::Draw(chart, m_lastSeries.back(), xAxis, yAxis);
        break;
    }
    }
    if (item->Style() != styGantt) {
        chart.createDefaultAxes();
        if (xDateTime && (item->Style() == styLine || item->Style() == styArea)) {
            for (QAbstractAxis* axis : chart.axes(Qt::Horizontal)) {
                chart.removeAxis(axis);
                delete axis;
            }
            auto* dates = new QDateTimeAxis;
            chart.addAxis(dates, Qt::AlignBottom);
            for (QAbstractSeries* series : chart.series())
                series->attachAxis(dates);
        }
        if (item->Style() == styBar || item->Style() == styHorBar)
            for (QAbstractAxis* axis : chart.axes())
                if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
                    categories->setCategories(BarCategories(*item, m_lastSeries));
    }
    if (item->Legend().CheckBoxes())
        for (QLegendMarker* marker : chart.legend()->markers())
            QObject::connect(marker, &QLegendMarker::clicked, marker, [marker] {
                marker->series()->setVisible(!marker->series()->isVisible());
                marker->setVisible(true);
            });
}
