// The seller keeps a chart: "Продажи по категориям" written to a chart file with "Записать в
// файл...", and read back with "Загрузить из файла..." into the view opened anew, where it shows
// the same slices; a file that is no chart is said in Russian and the chart stays as it was.

#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QPieSeries>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

// The slices the chart of `window` shows: "label: value", in their order.
QStringList Slices(QWidget* window) {
    QStringList slices;
    for (QChartView* view : window->findChildren<QChartView*>())
        for (QAbstractSeries* series : view->chart()->series())
            if (auto* pie = qobject_cast<QPieSeries*>(series))
                for (QPieSlice* slice : pie->slices())
                    slices << u"%1: %2"_s.arg(slice->label()).arg(slice->value());
    return slices;
}

using ChartFileJourney = TSiteJourney;

TEST_P(ChartFileJourney, AChartSavedToAFileLoadsBackTheSame) {
    TJourneyConsole console(*site, u"ivanova"_s);
    const QString path = u"Магазин/Отчеты/Продажи по категориям"_s;
    QWidget* chart = console.Open(path);
    const QStringList shown = Awaited([&] {
        const QStringList slices = Slices(chart);
        if (slices.isEmpty()) Fail(u"диаграмма без секторов"_s, chart);
        return slices;
    });

    QTemporaryDir folder;
    const QString file = folder.filePath(u"Продажи.chart"_s);
    InModal([&](QWidget* dialog) { AnswerFileDialog(dialog, file, u"Диаграммы"_s); },
            [&] { Trigger(chart, u"Записи/Записать в файл..."_s); });
    ASSERT_TRUE(QFile::exists(file));
    console.Close(chart);

    // Opened anew and loaded from the file: the same slices.
    chart = console.Open(path);
    InModal([&](QWidget* dialog) { AnswerFileDialog(dialog, file, u"Диаграммы"_s); },
            [&] { Trigger(chart, u"Записи/Загрузить из файла..."_s); });
    EXPECT_EQ(Slices(chart), shown);

    // A file that is no chart: told so, and the chart shows what it showed.
    const QString note = folder.filePath(u"Заметка.chart"_s);
    QFile text(note);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Это не диаграмма");
    text.close();
    QString told;
    InModal(
        [&](QWidget* dialog) {
            WhenModal([&](QWidget* box) {
                told = BoxText(box);
                Press(box, u"OK"_s);
            });
            AnswerFileDialog(dialog, note, u"Диаграммы"_s);
        },
        [&] { Trigger(chart, u"Записи/Загрузить из файла..."_s); });
    WaitUntil([&] { return !told.isEmpty(); });
    EXPECT_EQ(told, u"Файл «Заметка.chart» не является диаграммой или поврежден."_s);
    EXPECT_EQ(Slices(chart), shown);
    console.Close(chart);
}

INSTANTIATE_TEST_SUITE_P(, ChartFileJourney, ShopEngines(), ShopEngineName);

} // namespace
