// The chart file: a drawn chart written and read back to the same chart on another chart, and
// bytes that are no chart file (cut, grown, foreign, out of range) refused with the user told in
// Russian and the chart left as it was.

#include "clientkit/QzChartCanvas.h"
#include "clientkit/QzChartFile.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QPieSeries>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// One series of three points that takes in the edge values a reader must keep: a zero value, an
// empty label, a two-line title in Cyrillic, and the colour -1, which the series model gives to a
// record without a colour. Both tests compare against it, so changing a value here moves the
// offsets and the expected texts below.
TQzChartFileData Sample() {
    TQzChartFileData chart;
    chart.Title = {QStringLiteral("Продажи по категориям"), QStringLiteral("Период: декабрь")};
    chart.Style = styPie;
    chart.MarksStyle = smsLabelPercent;
    chart.LegendCheckBoxes = true;
    chart.View3D = false;
    chart.LineWidth = 3;
    chart.GanttPeriod = 14;
    chart.Background = QColor(0xF0, 0xF8, 0xFF);
    TQzChartSeriesData& series = chart.Series.emplace_back();
    series.Title = QStringLiteral("Сумма");
    series.Color = 2;
    series.Points = {{1, 1250.5, 0, QStringLiteral("Бытовая химия"), 0},
                     {2, 310, 0, QStringLiteral("Продукты"), -1},
                     {3, 0, 0, QString(), 7}};
    return chart;
}

// What the real chart module drew on a canvas.
QChart& DrawnChart(IQzChartCanvas& canvas) {
    // The widget itself has to be a QChartView. With any other widget the cast gives null and
    // there is no chart to return.
    return *qobject_cast<QChartView*>(canvas.Widget())->chart();
}

// Takes the bytes by value, so the caller's good copy stays whole. As many bytes are replaced as
// are put in, which keeps the length and every later offset, and the patched field is the only
// difference.
QByteArray Patched(QByteArray bytes, qsizetype at, QByteArray with) {
    return bytes.replace(at, with.size(), with);
}

} // namespace

TEST(ChartFile, AChartReadsBackToTheSameChartOnAnotherChart) {
    QWidget firstForm;
    IQzChartCanvas* firstCanvas = CreateChartCanvas(&firstForm);
    QChart& shown = DrawnChart(*firstCanvas);
    TQzChartTemplates first;
    first.SetCanvas(firstCanvas);
    ApplyChartFile(first, Sample());
    // Fatal, because the saved file and the second chart say nothing if the first chart does not
    // already give back what was applied.
    ASSERT_EQ(ChartFileData(first), Sample());
    // value(0) gives null on an empty list, so a chart without series fails at the assertion below
    // instead of crashing. The count of 3 includes the point whose value is 0.
    auto* pie = qobject_cast<QPieSeries*>(shown.series().value(0));
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->count(), 3);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("продажи.chart"));
    SaveChartFile(file, ChartFileData(first));

    QWidget secondForm;
    IQzChartCanvas* secondCanvas = CreateChartCanvas(&secondForm);
    QChart& other = DrawnChart(*secondCanvas);
    TQzChartTemplates second;
    second.SetCanvas(secondCanvas);
    ApplyChartFile(second, LoadChartFile(file));
    EXPECT_EQ(ChartFileData(second), Sample());
    EXPECT_EQ(other.title(), QStringLiteral("Продажи по категориям\nПериод: декабрь"));
    EXPECT_EQ(other.backgroundBrush().color(), QColor(0xF0, 0xF8, 0xFF));
    // Equal charts must also give equal bytes, so the writer may not put in anything that varies
    // from one save to the next.
    EXPECT_EQ(WriteChartFile(ChartFileData(second)), WriteChartFile(Sample()));
}

TEST(ChartFile, BytesThatAreNoChartAreRefused) {
    const QByteArray good = WriteChartFile(Sample());
    // The unpatched bytes are accepted first, so each refusal below is caused by its own change.
    ASSERT_EQ(ReadChartFile(good), Sample());
    // The title's list starts after the 8 bytes of the header; the style follows its lines.
    const qsizetype titleAt = 8;
    // The first byte after the text of the last title line. If the sample's title gets another
    // last line, this search has to follow it.
    const qsizetype styleAt = good.indexOf(QStringLiteral("Период: декабрь").toUtf8()) +
                              QStringLiteral("Период: декабрь").toUtf8().size();
    // The title starts with a 4-byte line count at 8, then the 4-byte length of the first line at
    // 12 and its text at 16, hence titleAt + 4 and titleAt + 8. The patches are given with an
    // explicit length because a zero byte would otherwise end the literal: "\x02\x00" would become
    // one byte.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"foreign", QByteArray("PK\x03\x04 a zip, not a chart")},
        {"header only", good.left(8)},
        {"cut", good.left(good.size() - 1)},
        {"grown", good + 'x'},
        {"later version", Patched(good, 4, QByteArray("\x02\x00", 2))},
        {"unknown flag", Patched(good, 6, QByteArray("\x01\x00", 2))},
        {"title count beyond the bytes", Patched(good, titleAt, QByteArray("\xff\xff\xff\x0f", 4))},
        {"style out of range", Patched(good, styleAt, QByteArray("\x06", 1))},
        {"line too long", Patched(good, titleAt + 4, QByteArray("\xff\xff\xff\xff", 4))},
        {"not UTF-8", Patched(good, titleAt + 8, QByteArray("\xff\xfe", 2))},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadChartFile(c.bytes), EChartFileError) << c.what;

    // A point's value that is no number.
    QByteArray nan = good;
    // In front of a point's label stand its 4-byte length and three 8-byte numbers, 24 bytes
    // together. Stepping back over both gives the start of the first point, and 8 bytes further on
    // is its second number, 1250.5 in the sample.
    const qsizetype firstPoint = good.indexOf(QStringLiteral("Бытовая химия").toUtf8()) - 4 - 24;
    double notANumber = std::numeric_limits<double>::quiet_NaN();
    quint64 bits;
    std::memcpy(&bits, &notANumber, sizeof bits);
    // The file holds numbers in little-endian order, so the bits are turned to it whatever the
    // host's order is.
    bits = qToLittleEndian(bits);
    nan.replace(firstPoint + 8, 8, QByteArray(reinterpret_cast<const char*>(&bits), 8));
    EXPECT_THROW(ReadChartFile(nan), EChartFileError);

    // From a file: the user is told in Russian, without the folder, and the chart stays.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("отчет.chart"));
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 20 bytes are the header (8), the line count (4), the first line's length (4) and 4 bytes of
    // its text, so the file breaks off inside the first title line.
    bad.write(good.left(20));
    // Closing writes out the buffered bytes; the loader opens the file by itself afterwards.
    bad.close();
    try {
        // The loader gets a path and no chart, so a refusal comes before anything could be applied
        // to one.
        LoadChartFile(file);
        ADD_FAILURE() << "a cut file was read";
    } catch (const EChartFileError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Файл «отчет.chart» не является диаграммой или поврежден."));
    }
    try {
        LoadChartFile(dir.filePath(QStringLiteral("нет.chart")));
        ADD_FAILURE() << "a missing file was read";
    } catch (const EChartFileError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Не удается прочитать файл «нет.chart»."));
    }
}
