// Chart templates: the series model a dataset gives (one series per name, zero placeholders so
// every series carries the same keys, a later record replacing a placeholder, Gantt bars in the
// last series, colours), one active template at a time, and the chart drawn offscreen.

#include "clientkit/QzChartCanvas.h"
#include "clientkit/QzChartEx.h"

#include <dataset/ClientDataSet.h>

#include <QAbstractBarSeries>
#include <QAreaSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPieSeries>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Row {
    const char* series;
    double x;
    double y;
    const char* label;
    const char* color = "";
    double end = 0;
};

std::unique_ptr<TClientDataSet> Sales(std::initializer_list<Row> rows) {
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDefs& d = ds->FieldDefs();
    d.Add(QStringLiteral("SER"), TFieldType::ftString, 20);
    d.Add(QStringLiteral("X"), TFieldType::ftFloat);
    d.Add(QStringLiteral("Y"), TFieldType::ftFloat);
    d.Add(QStringLiteral("LBL"), TFieldType::ftString, 20);
    d.Add(QStringLiteral("CLR"), TFieldType::ftString, 10);
    d.Add(QStringLiteral("FIN"), TFieldType::ftFloat);
    ds->CreateDataSet();
    for (const Row& r : rows) {
        ds->Append();
        ds->FieldByName(QStringLiteral("SER"))->SetAsString(QString::fromUtf8(r.series));
        ds->FieldByName(QStringLiteral("X"))->SetAsFloat(r.x);
        ds->FieldByName(QStringLiteral("Y"))->SetAsFloat(r.y);
        ds->FieldByName(QStringLiteral("LBL"))->SetAsString(QString::fromUtf8(r.label));
        ds->FieldByName(QStringLiteral("CLR"))->SetAsString(QString::fromUtf8(r.color));
        ds->FieldByName(QStringLiteral("FIN"))->SetAsFloat(r.end);
        ds->Post();
    }
    ds->First();
    return ds;
}

void Bind(TQzChartTemplatesItem& item, TDataSet* ds, bool withSeries = true) {
    item.SetDataset(ds);
    TQzChartDataFields& f = item.DataFields();
    f.SetSourceProp(TQzChartDataFields::Labels, QStringLiteral("LBL"));
    f.SetSourceProp(TQzChartDataFields::XValues, QStringLiteral("X"));
    f.SetSourceProp(TQzChartDataFields::YValues, QStringLiteral("Y"));
    f.SetSourceProp(TQzChartDataFields::ColorValues, QStringLiteral("CLR"));
    f.SetSourceProp(TQzChartDataFields::EndValues, QStringLiteral("FIN"));
    if (withSeries) f.SetSourceProp(TQzChartDataFields::Series, QStringLiteral("SER"));
}

// "key=value" per point.
QStringList Points(const TQzChartSeriesData& series, bool horizontal = false) {
    QStringList points;
    for (const TQzChartPoint& p : series.Points)
        points << QStringLiteral("%1=%2").arg(horizontal ? p.Y : p.X).arg(horizontal ? p.X : p.Y);
    return points;
}

// The templates draw on a canvas of the real chart module, read back through Qt Charts.
struct Charts : ::testing::Test {
    QWidget form;
    IQzChartCanvas* canvas = CreateChartCanvas(&form);
    QChart* chart = qobject_cast<QChartView*>(canvas->Widget())->chart();
    TQzChartTemplates templates;

    void SetUp() override {
        canvas->Widget()->resize(480, 320);
        templates.SetCanvas(canvas);
    }
};

} // namespace

TEST(ChartSeriesModel, EverySeriesCarriesTheSameKeysAndALaterRecordReplacesAPlaceholder) {
    auto ds = Sales({{"A", 1, 10, "янв"}, {"B", 2, 20, "фев"}, {"A", 2, 5, "фев"}, {"B", 3, 7, "мар"}});
    TQzChartTemplatesItem item;
    Bind(item, ds.get());
    const std::vector<TQzChartSeriesData> model = FillChartSeries(item);
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0].Title, QStringLiteral("A"));
    EXPECT_EQ(Points(model[0]), (QStringList{"1=10", "2=5", "3=0"}));
    EXPECT_EQ(Points(model[1]), (QStringList{"1=0", "2=20", "3=7"}));
    EXPECT_EQ(model[1].Points[0].Label, QStringLiteral("янв")); // a placeholder keeps the label

    item.SetStyle(styHorBar); // the key is y
    const std::vector<TQzChartSeriesData> horizontal = FillChartSeries(item);
    EXPECT_EQ(Points(horizontal[0], true), (QStringList{"10=1", "20=0", "5=2", "7=0"}));

    TQzChartTemplatesItem single; // without a series field: one series, every record a point
    Bind(single, ds.get(), false);
    const std::vector<TQzChartSeriesData> one = FillChartSeries(single);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(Points(one[0]), (QStringList{"1=10", "2=20", "2=5", "3=7"}));
}

TEST(ChartSeriesModel, GanttBarsGoToTheLastSeriesAndColoursAreHandedOn) {
    auto ds = Sales({{"Иванов", 1, 1, "Склад", "3", 4}, {"Петров", 2, 2, "Офис", "нет", 6}});
    TQzChartTemplatesItem item;
    Bind(item, ds.get());
    item.SetStyle(styGantt);
    const std::vector<TQzChartSeriesData> model = FillChartSeries(item);
    ASSERT_EQ(model.size(), 2u);
    EXPECT_TRUE(model[0].Points.empty());
    ASSERT_EQ(model[1].Points.size(), 2u);
    EXPECT_EQ(model[1].Points[0].End, 4);
    EXPECT_EQ(model[1].Points[0].Color, 3);
    EXPECT_EQ(model[1].Points[1].Color, -1); // no integer: no colour

    item.SetStyle(styLine);
    EXPECT_EQ(FillChartSeries(item)[0].Color, 3);
    ds->Close();
    EXPECT_TRUE(FillChartSeries(item).empty());
}

TEST_F(Charts, ATemplateWithZeroPlaceholdersIsDrawnOffscreen) {
    auto ds = Sales({{"Склад", 1, 10, "янв"}, {"Офис", 2, 20, "фев"}});
    TQzChartTemplatesItem* item = templates.Templates().Add();
    Bind(*item, ds.get());
    item->SetStyle(styBar);
    item->SetTitle({QStringLiteral("Продажи"), QStringLiteral("2026")});
    item->SetActive(true);

    ASSERT_EQ(chart->series().size(), 1);
    auto* bars = qobject_cast<QAbstractBarSeries*>(chart->series().front());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), QStringLiteral("Склад"));
    EXPECT_EQ(bars->barSets()[0]->at(1), 0.0); // the placeholder
    EXPECT_EQ(bars->barSets()[1]->at(0), 0.0);
    EXPECT_EQ(chart->title(), QStringLiteral("Продажи\n2026"));

    const QImage image = canvas->Widget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3); // bars, axes and text, not a blank picture

    for (const TQzChartStyle style : {styLine, styArea, styPie, styGantt, styHorBar}) {
        item->SetStyle(style); // a change of the active template redraws
        EXPECT_FALSE(chart->series().isEmpty()) << cChartStyleCaptions[style].toStdString();
        EXPECT_FALSE(canvas->Widget()->grab().isNull());
    }
    EXPECT_EQ(chart->series().size(), 1); // the Gantt bars went: both series are sets of one bar series
}

TEST_F(Charts, OneTemplateIsActiveAtATime) {
    auto first = Sales({{"A", 1, 1, "a"}});
    auto second = Sales({{"B", 1, 2, "b"}, {"C", 2, 3, "c"}});
    TQzChartTemplatesItem* one = templates.Templates().Add();
    TQzChartTemplatesItem* two = templates.Templates().Add();
    Bind(*one, first.get());
    Bind(*two, second.get());
    one->SetActive(true);
    ASSERT_EQ(chart->series().size(), 1);
    EXPECT_EQ(chart->series().front()->name(), QStringLiteral("A"));

    two->SetActive(true);
    EXPECT_FALSE(one->Active());
    ASSERT_EQ(chart->series().size(), 2);
    EXPECT_EQ(chart->series().front()->name(), QStringLiteral("B"));

    templates.SetClearBeforeActivate(false); // the new series join the old ones
    one->SetActive(true);
    EXPECT_EQ(chart->series().size(), 3);
}

TEST_F(Charts, AClosedDatasetLeavesTitleAndLegendButNoSeries) {
    auto ds = Sales({{"A", 1, 1, "a"}});
    ds->Close();
    TQzChartTemplatesItem* item = templates.Templates().Add();
    Bind(*item, ds.get());
    item->SetTitle({QStringLiteral("Пусто")});
    item->Legend().SetVisible(false);
    item->SetActive(true);
    EXPECT_EQ(chart->title(), QStringLiteral("Пусто"));
    EXPECT_FALSE(chart->legend()->isVisible());
    EXPECT_TRUE(chart->series().isEmpty());
}

// A template names its dataset by reference, and parts made apart from their template name it by
// reference too: either going away leaves nil behind, never a dangling pointer.
TEST_F(Charts, ADataSetOrTemplateThatGoesIsForgotten) {
    auto ds = Sales({{"A", 1, 10, "янв"}});
    TQzChartTemplatesItem* item = templates.Templates().Add();
    Bind(*item, ds.get());
    item->SetActive(true);
    ASSERT_EQ(chart->series().size(), 1);
    ds.reset();
    EXPECT_EQ(item->Dataset(), nullptr);
    templates.UpdateChart(); // reads no freed dataset: what was drawn stays
    EXPECT_EQ(chart->series().size(), 1);

    TQzChartDataFields fields(item);
    TQzChartTemplatesItems list(&templates);
    EXPECT_EQ(fields.Owner(), item);
    templates.Templates().Delete(0);
    EXPECT_EQ(fields.Owner(), nullptr);
    fields.SetSourceProp(TQzChartDataFields::YValues, QStringLiteral("Y")); // tells no template
    EXPECT_EQ(fields.GetSourceProp(TQzChartDataFields::YValues), QStringLiteral("Y"));
    EXPECT_EQ(list.GetOwner(), &templates);

    auto gone = std::make_unique<TQzChartTemplates>();
    TQzChartTemplatesItems orphan(gone.get());
    TQzChartTemplatesItem* kept = orphan.Add();
    gone.reset();
    EXPECT_EQ(orphan.GetOwner(), nullptr);
    kept->SetActive(true); // no templates left to redraw
    EXPECT_TRUE(kept->Active());
}
