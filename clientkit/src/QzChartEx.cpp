/*
 * Turns the rows of a dataset into chart series and keeps a canvas in step with a list of
 * templates, of which the active one gives the look and the field names. A changed setting reports
 * to its template, whose Changed climbs through guarded owner references to UpdateChart, but only
 * while that template is active. UpdateChart draws the look, has FillChartSeries read the dataset
 * and hands the result to the canvas. DrawSeries takes the same way with ready-made series, and
 * both leave what was drawn in m_lastSeries.
 */
#include "clientkit/QzChartEx.h"

#include "clientkit/QzChartCanvas.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QDateTime>
#include <QScopeGuard>
#include <algorithm>

const std::array<QString, 6> cChartStyleCaptions{
    QStringLiteral("Линии"),   QStringLiteral("Столбцы"), QStringLiteral("Круговая"),
    QStringLiteral("Области"), QStringLiteral("Гантт"),   QStringLiteral("Горизонтальные столбцы")};

namespace {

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

} // namespace

// --- the parts of a template ---

template <class T> TOwnerRef<T>::TOwnerRef(T* owner) : m_guard(owner ? static_cast<TObject*>(owner)->Guard() : nullptr) {}
// The pointer is read from the guard at each call rather than cached, so callers must be ready for
// null.
template <class T> T* TOwnerRef<T>::get() const {
    return m_guard ? static_cast<T*>(m_guard->object.load()) : nullptr;
}
// The member definitions live in this source file, so each type the template is used with needs
// its instantiation here.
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
    // A bad index and an unchanged name are both ignored, which also spares the redraw.
    if (index < 0 || index >= Count || m_names[size_t(index)] == name) return;
    m_names[size_t(index)] = name;
    if (auto* owner = m_owner.get()) owner->Changed();
}

void TQzChartDataFields::Assign(const TQzChartDataFields& source) {
    m_names = source.m_names;
    // One report after all the names are in; setting them one by one would refill the series for
    // each changed name.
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
    // Going through the setters means that equal values cause no redraw.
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
    // Setting the dataset does not redraw; it is read at the next update.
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
        // The flags of all templates, this one included, are cleared directly. Calling SetActive
        // on each would update the chart once per template.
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
    // Activity goes through SetActive, so copying the active template within one list moves the
    // activity here. The plain fields below report nothing themselves, which is why Changed closes
    // the copy.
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
    // Items are held by pointer, so the returned address stays valid while the list grows, until
    // that item is deleted.
    m_items.push_back(std::make_unique<TQzChartTemplatesItem>(m_owner.get()));
    return m_items.back().get();
}

void TQzChartTemplatesItems::Delete(int index) {
    // Asked before the erase, which destroys the item.
    const bool wasActive = Items(index)->Active();
    m_items.erase(m_items.begin() + index);
    if (wasActive) Update();
}

void TQzChartTemplatesItems::Update() {
    if (auto* owner = m_owner.get()) owner->UpdateChart();
}

// --- the series model ---

std::vector<TQzChartSeriesData> FillChartSeries(const TQzChartTemplatesItem& item) {
    // The first pass finds the series, the second one hands out the points. An unset or closed
    // dataset gives no series at all.
    std::vector<TQzChartSeriesData> result;
    TDataSet* ds = item.Dataset();
    if (!ds || !ds->Active()) return result;
    ds->DisableControls();
    // Pairs the enable with the disable on every way out, an exception included.
    const auto enable = qScopeGuard([ds] { ds->EnableControls(); });
    const TQzChartDataFields& names = item.DataFields();
    TField* labelField = NamedField(*ds, names, TQzChartDataFields::Labels);
    TField* seriesField = NamedField(*ds, names, TQzChartDataFields::Series);
    TField* identField = NamedField(*ds, names, TQzChartDataFields::SeriesIdent);
    TField* xField = NamedField(*ds, names, TQzChartDataFields::XValues);
    TField* yField = NamedField(*ds, names, TQzChartDataFields::YValues);
    TField* endField = NamedField(*ds, names, TQzChartDataFields::EndValues);
    TField* colorField = NamedField(*ds, names, TQzChartDataFields::ColorValues);

    // Title and ident come from the row the cursor stands on, so this must be called while that
    // row is current.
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
        // Without a series field one series takes all rows, and it exists even when there are
        // none.
        newSeries();
    }

    const bool horizontal = item.Style() == styHorBar;
    // Horizontal bars carry their category in Y, so their points are matched by Y and those of
    // other styles by X.
    const auto keyOf = [horizontal](const TQzChartPoint& p) { return horizontal ? p.Y : p.X; };
    // A missing field and a null value both count as 0.
    const auto value = [](const TField* field) { return field && !field->IsNull() ? field->AsFloat() : 0.0; };
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TQzChartPoint point;
        point.Label = labelField ? labelField->AsString() : QString();
        bool isColor = false;
        const int color = colorField ? colorField->AsString().toInt(&isColor) : 0;
        // Text that is not a whole number gives -1, which marks a point without a colour of its
        // own.
        point.Color = isColor ? color : -1;
        point.X = value(xField);
        point.Y = value(yField);
        // Gantt rows are kept as they come: several bars may share a start, so nothing is replaced
        // or filled in.
        if (item.Style() == styGantt) {
            point.End = value(endField);
            result.back().Points.push_back(point);
            continue;
        }
        // Each row visits every series. Take rows (A, 1), (B, 2), (A, 2): the first puts a point
        // in A and a placeholder 1 in B, the second a placeholder 2 in A and a point in B. The
        // third replaces A's placeholder with the real point and finds key 2 already in B. Both
        // series end with the keys 1 and 2.
        for (TQzChartSeriesData& series : result) {
            const double key = keyOf(point);
            const auto same = std::find_if(series.Points.begin(), series.Points.end(),
                                           [&](const TQzChartPoint& p) { return keyOf(p) == key; });
            if (!seriesField || seriesField->AsString() == series.Title) {
                // Removes a placeholder or an earlier real point, so of several rows with one key
                // in a series the last one wins. Without a series field repeated keys are all
                // kept.
                if (seriesField && same != series.Points.end()) series.Points.erase(same);
                series.Points.push_back(point);
                // The last row with a readable colour decides the colour of the whole series.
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
    // The palette repeats after 16 entries, and the sign is dropped: 17 and -1 both give entry 1,
    // the dark green.
    return palette[size_t(std::abs(index) % int(palette.size()))];
}

// --- TQzChartTemplates ---

TQzChartTemplates::TQzChartTemplates(QObject* owner) : QObject(owner) {}

IQzChartCanvas* TQzChartTemplates::Canvas() const {
    // m_canvas is given out only while m_canvasWidget is set, so the other methods ask here
    // instead of reading the field.
    return m_canvasWidget ? m_canvas : nullptr;
}

TQzChartTemplates::~TQzChartTemplates() = default;

void TQzChartTemplates::SetCanvas(IQzChartCanvas* canvas) {
    m_canvas = canvas;
    m_canvasWidget = canvas ? canvas->Widget() : nullptr;
    UpdateChart();
}

// Drops the reference in every template that shows the dataset. Nothing is redrawn, so the last
// picture stays.
void TQzChartTemplates::DatasetRemoved(TDataSet* dataset) {
    for (int i = 0; i < m_templates.Count(); ++i)
        if (m_templates.Items(i)->Dataset() == dataset) m_templates.Items(i)->SetDataset(nullptr);
}

const TQzChartTemplatesItem* TQzChartTemplates::ActiveItem() const {
    for (int i = 0; i < m_templates.Count(); ++i)
        if (m_templates.Items(i)->Active()) return m_templates.Items(i);
    return nullptr;
}

void TQzChartTemplates::UpdateChart() {
    IQzChartCanvas* canvas = Canvas();
    const TQzChartTemplatesItem* item = canvas ? ActiveItem() : nullptr;
    if (!item) return;
    canvas->DrawLook(*item);
    // A template without a dataset still gets its look, but m_lastSeries is left alone, so series
    // given through DrawSeries are not lost.
    if (!item->Dataset()) return;
    m_lastSeries = FillChartSeries(*item);
    canvas->DrawSeries(*item, m_lastSeries, m_clearBeforeActivate);
}

void TQzChartTemplates::DrawSeries(std::vector<TQzChartSeriesData> series) {
    IQzChartCanvas* canvas = Canvas();
    const TQzChartTemplatesItem* item = canvas ? ActiveItem() : nullptr;
    // Without a canvas or an active template the given series are dropped and m_lastSeries keeps
    // its old content.
    if (!item) return;
    canvas->DrawLook(*item);
    m_lastSeries = std::move(series);
    canvas->DrawSeries(*item, m_lastSeries, m_clearBeforeActivate);
}
