#pragma once
// Chart templates: a list of templates of which one at a time is active and says what kind of
// chart to draw, which dataset feeds it, which fields carry labels, values, series names and
// colours, and how title, legend, marks and 3D look are set. Activating a template, or changing
// the active one, rebuilds the chart's series from the template's dataset.
//
// Filling happens in two steps: FillChartSeries reads the dataset into a neutral series model
// (titles, points with keys, values, labels and colours), which tests read without a chart;
// TQzChartTemplates::UpdateChart then draws that model on its canvas (QzChartCanvas.h). Main
// thread only.
//
// The templates are a component of the form that shows the chart (its owner); the templates,
// their items and the items' parts are objects scripts may hold, and an item holds its dataset by
// reference: a dataset destroyed while referenced reads back as nullptr.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <variant/TObject.h>

#include <array>
#include <memory>
#include <vector>

class IQzChartCanvas;
class QWidget;
class TDataSet;
class TQzChartTemplates;
class TQzChartTemplatesItem;

enum TQzChartStyle { styLine, styBar, styPie, styArea, styGantt, styHorBar };
// Display captions of the styles, in style order.
extern const std::array<QString, 6> cChartStyleCaptions;

// How series of one chart stand together.
enum TQzMultiArea { maNone, maStacked, maStacked100 };
enum TQzMultiBar { mbNone, mbSide, mbStacked, mbStacked100, mbSideAll };
// What a mark shows by a point.
enum TQzMarksStyle { smsValue, smsPercent, smsLabel, smsLabelPercent, smsLabelValue, smsLegend };

// The object a part or an item belongs to: nullptr once that object is gone (parts and lists
// made apart from their owner, by scripts, may outlive it). T is a TObject.
template <class T> class TOwnerRef {
public:
    explicit TOwnerRef(T* owner);
    T* get() const;

private:
    std::shared_ptr<TObjectGuard> m_guard;
};

class TQzChartDataFields : public TObject {
public:
    enum TIndex { Labels, EndValues, NextTask, XValues, YValues, Series, ColorValues, SeriesIdent, Count };

    explicit TQzChartDataFields(TQzChartTemplatesItem* owner = nullptr);
    TQzChartTemplatesItem* Owner() const;

    QString GetSourceProp(int index) const;
    // Marks the owning item changed.
    void SetSourceProp(int index, const QString& name);
    void Assign(const TQzChartDataFields& source);

private:
    TOwnerRef<TQzChartTemplatesItem> m_owner;
    std::array<QString, Count> m_names;
};

class TQzChartMarks : public TObject {
public:
    explicit TQzChartMarks(TQzChartTemplatesItem* owner = nullptr);
    TQzChartTemplatesItem* Owner() const;
    TQzMarksStyle Style() const noexcept { return m_style; }
    void SetStyle(TQzMarksStyle value);
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool value);
    void Assign(const TQzChartMarks& source);

private:
    TOwnerRef<TQzChartTemplatesItem> m_owner;
    TQzMarksStyle m_style = smsLabel;
    bool m_visible = true;
};

class TQzChartLegend : public TObject {
public:
    explicit TQzChartLegend(TQzChartTemplatesItem* owner = nullptr);
    TQzChartTemplatesItem* Owner() const;
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool value);
    // Each legend entry switches its series on and off.
    bool CheckBoxes() const noexcept { return m_checkBoxes; }
    void SetCheckBoxes(bool value);
    void Assign(const TQzChartLegend& source);

private:
    TOwnerRef<TQzChartTemplatesItem> m_owner;
    bool m_visible = true;
    bool m_checkBoxes = false;
};

class TQzChartTemplatesItem : public TObject {
public:
    explicit TQzChartTemplatesItem(TQzChartTemplates* owner = nullptr);
    TQzChartTemplatesItem(const TQzChartTemplatesItem&) = delete;
    TQzChartTemplatesItem& operator=(const TQzChartTemplatesItem&) = delete;

    bool Active() const noexcept { return m_active; }
    // Switching on deactivates every other item of the collection; either way the chart is
    // rebuilt.
    void SetActive(bool value);
    TDataSet* Dataset() const;
    void SetDataset(TDataSet* dataset);
    const QStringList& Title() const noexcept { return m_title; }
    void SetTitle(const QStringList& value);
    TQzChartStyle Style() const noexcept { return m_style; }
    void SetStyle(TQzChartStyle value);
    TQzMultiArea MultiArea() const noexcept { return m_multiArea; }
    void SetMultiArea(TQzMultiArea value);
    TQzMultiBar MultiBar() const noexcept { return m_multiBar; }
    void SetMultiBar(TQzMultiBar value);
    TQzChartDataFields& DataFields() noexcept { return m_dataFields; }
    const TQzChartDataFields& DataFields() const noexcept { return m_dataFields; }
    void SetDataFields(const TQzChartDataFields& value) { m_dataFields.Assign(value); }
    double GanttPeriod() const noexcept { return m_ganttPeriod; }
    void SetGanttPeriod(double value) { m_ganttPeriod = value; }
    TQzChartMarks& Marks() noexcept { return m_marks; }
    const TQzChartMarks& Marks() const noexcept { return m_marks; }
    void SetMarks(const TQzChartMarks& value) { m_marks.Assign(value); }
    TQzChartLegend& Legend() noexcept { return m_legend; }
    const TQzChartLegend& Legend() const noexcept { return m_legend; }
    void SetLegend(const TQzChartLegend& value) { m_legend.Assign(value); }
    bool View3D() const noexcept { return m_view3D; }
    void SetView3D(bool value) { m_view3D = value; }
    int LineWidth() const noexcept { return m_lineWidth; }
    void SetLineWidth(int value) { m_lineWidth = value; }

    void Assign(const TQzChartTemplatesItem& source);
    // While active, the owner rebuilds its chart.
    void Changed();

private:
    friend class TQzChartTemplatesItems;
    TOwnerRef<TQzChartTemplates> m_owner;
    bool m_active = false;
    std::shared_ptr<TObjectGuard> m_dataset;
    QStringList m_title;
    TQzChartStyle m_style = styLine;
    TQzMultiArea m_multiArea = maNone;
    TQzMultiBar m_multiBar = mbSide;
    TQzChartDataFields m_dataFields{this};
    double m_ganttPeriod = 7.0;
    TQzChartMarks m_marks{this};
    TQzChartLegend m_legend{this};
    bool m_view3D = true;
    int m_lineWidth = 1;
};

class TQzChartTemplatesItems : public TObject {
public:
    explicit TQzChartTemplatesItems(TQzChartTemplates* owner);
    TQzChartTemplatesItem* Add();
    int Count() const { return int(m_items.size()); }
    TQzChartTemplatesItem* Items(int index) const { return m_items.at(size_t(index)).get(); }
    void SetItems(int index, const TQzChartTemplatesItem& value) { Items(index)->Assign(value); }
    void Delete(int index);
    TQzChartTemplates* GetOwner() const;
    // The owner rebuilds its chart.
    void Update();

private:
    TOwnerRef<TQzChartTemplates> m_owner;
    std::vector<std::unique_ptr<TQzChartTemplatesItem>> m_items;
};

// One point of the neutral model: its key (x, or y for horizontal bars), values, label and the
// index of its colour in the default palette (-1: the series' own colour).
struct TQzChartPoint {
    double X = 0;
    double Y = 0;
    double End = 0; // the end of a Gantt bar
    QString Label;
    int Color = -1;

    bool operator==(const TQzChartPoint&) const = default;
};

struct TQzChartSeriesData {
    QString Title;
    QString Ident;
    bool XDateTime = false;
    bool YDateTime = false;
    std::vector<TQzChartPoint> Points;
    // The last colour a record of the series handed over (-1: none).
    int Color = -1;

    bool operator==(const TQzChartSeriesData&) const = default;
};

// The series an item's dataset gives: nothing while the dataset is closed or missing. The
// dataset's controls are disabled meanwhile; it is left on its last record.
std::vector<TQzChartSeriesData> FillChartSeries(const TQzChartTemplatesItem& item);

// The colour number n of the charts' default palette.
QColor ChartPaletteColor(int index);

class TQzChartTemplates : public QObject, public TObject {
    Q_OBJECT
public:
    explicit TQzChartTemplates(QObject* owner = nullptr);
    ~TQzChartTemplates() override;
    QString ClassName() const override { return QStringLiteral("TQzChartTemplates"); }
    TQzChartTemplates(const TQzChartTemplates&) = delete;
    TQzChartTemplates& operator=(const TQzChartTemplates&) = delete;

    TQzChartTemplatesItems& Templates() noexcept { return m_templates; }
    // The canvas drawn on (nullptr: none, or its widget is gone); the templates do not own it.
    IQzChartCanvas* Canvas() const;
    void SetCanvas(IQzChartCanvas* canvas);
    // Removes the chart's series before the series of a newly active template are drawn.
    bool ClearBeforeActivate() const noexcept { return m_clearBeforeActivate; }
    void SetClearBeforeActivate(bool value) { m_clearBeforeActivate = value; }

    // Draws the active template on the chart; nothing without a chart or an active template.
    virtual void UpdateChart();
    // Draws `series` with the active template's look instead of its dataset's records (a chart
    // read back from a file); they stay the last drawing until the dataset is drawn again.
    void DrawSeries(std::vector<TQzChartSeriesData> series);
    // The datasets an item refers to are forgotten when they go away.
    void DatasetRemoved(TDataSet* dataset);
    // The series model of the last drawing.
    const std::vector<TQzChartSeriesData>& LastSeries() const noexcept { return m_lastSeries; }

private:
    const TQzChartTemplatesItem* ActiveItem() const;

    TQzChartTemplatesItems m_templates{this};
    IQzChartCanvas* m_canvas = nullptr;
    QPointer<QWidget> m_canvasWidget;
    bool m_clearBeforeActivate = true;
    std::vector<TQzChartSeriesData> m_lastSeries;
};
