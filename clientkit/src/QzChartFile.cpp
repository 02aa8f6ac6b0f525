/*
 * Converts a chart to a little-endian binary form and back, and carries it between that form, a
 * file and the live templates. On saving, ChartFileData collects the template's settings and the
 * series last drawn, and SaveChartFile writes the bytes made by WriteChartFile. On loading,
 * ReadChartFile checks each value as it reads, and ApplyChartFile puts the result on the canvas.
 * The fields follow each other without tags, so writer and reader must keep the same order and
 * widths: a change in one needs its match in the other.
 */
#include "clientkit/QzChartFile.h"

#include "clientkit/QzChartCanvas.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcChartFile, "vorna.clientkit.chartfile")

const QString NotAChartText = QStringLiteral("Файл «%1» не является диаграммой или поврежден.");

// These values are stored in files, so existing bits must keep their meaning. A new look bit must
// also join the mask in ReadChartFile, which now allows up to 1 + 2 + 4 + 8 = 15.
enum TLookBits : quint8 { lbMarksVisible = 1, lbLegendVisible = 2, lbLegendCheckBoxes = 4, lbView3D = 8 };
enum TSeriesBits : quint8 { sbXDateTime = 1, sbYDateTime = 2 };

class TWriter {
public:
    void U8(quint8 value) { m_data.append(char(value)); }
    void U16(quint16 value) { Raw(qToLittleEndian(value)); }
    void U32(quint32 value) { Raw(qToLittleEndian(value)); }
    void I32(qint32 value) { Raw(qToLittleEndian(value)); }
    void F64(double value) {
        quint64 bits;
        // Copies the bit pattern; reading a double through an integer pointer would be undefined
        // behaviour.
        std::memcpy(&bits, &value, sizeof bits);
        Raw(qToLittleEndian(bits));
    }
    void Str(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        // The length counts UTF-8 bytes, not characters: two Cyrillic letters are stored as the
        // number 4 and four bytes.
        U32(quint32(utf8.size()));
        m_data.append(utf8);
    }
    QByteArray Data() const { return m_data; }

private:
    template <class T> void Raw(T value) { m_data.append(reinterpret_cast<const char*>(&value), sizeof value); }
    QByteArray m_data;
};

// Every read checks the bytes left first; what does not fit the format says what was wrong (for
// the log) and ends the reading.
class TReader {
public:
    // Only a view is kept, so the bytes must outlive the reader.
    explicit TReader(QByteArrayView bytes) : m_bytes(bytes) {}

    quint8 U8(const char* what) { return quint8(Take(1, what)[0]); }
    quint16 U16(const char* what) { return qFromLittleEndian<quint16>(Take(2, what)); }
    quint32 U32(const char* what) { return qFromLittleEndian<quint32>(Take(4, what)); }
    qint32 I32(const char* what) { return qFromLittleEndian<qint32>(Take(4, what)); }
    double F64(const char* what) {
        const quint64 bits = qFromLittleEndian<quint64>(Take(8, what));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Refuses NaN and infinities, which any eight bytes could otherwise bring into the chart.
        if (!std::isfinite(value)) Fail(what, "not a finite number");
        return value;
    }
    // Accepts 0 to `last`, which makes the casts to enums in ReadChartFile valid. For flag bytes
    // `last` is all known bits together: with 15 every combination passes, while 16, an unknown
    // bit, is refused.
    quint8 Ranged(const char* what, int last) {
        const quint8 value = U8(what);
        if (value > last) Fail(what, "out of range");
        return value;
    }
    int Color(const char* what) {
        const qint32 value = I32(what);
        if (value < -1 || value > chartfile::kMaxColor) Fail(what, "out of range");
        return value;
    }
    QString Str(const char* what) {
        const quint32 size = U32(what);
        if (size > chartfile::kMaxString) Fail(what, "too long");
        const char* data = Take(size, what);
        // Stateless makes a character cut off at the end an error instead of a state kept for a
        // next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens in this conversion to QString, so hasError has a meaning only after
        // it.
        QString text = decoder(QByteArrayView(data, size));
        if (decoder.hasError()) Fail(what, "not UTF-8");
        return text;
    }
    // A list's count, refused when the bytes left cannot hold that many items of `itemBytes`.
    quint32 Count(const char* what, quint32 itemBytes) {
        const quint32 count = U32(what);
        // Multiplied in 64 bits: in 32 bits a count of 1073741824 with 4-byte items would wrap to
        // 0 and pass. The check also keeps the reserve calls in ReadChartFile in proportion to the
        // size of the file.
        if (quint64(count) * itemBytes > quint64(Left())) Fail(what, "more items than bytes");
        return count;
    }
    qsizetype Left() const { return m_bytes.size() - m_at; }
    [[noreturn]] void Fail(const char* what, const char* why) const {
        throw EChartFileError(QStringLiteral("%1 at %2: %3").arg(QLatin1String(what)).arg(m_at).arg(QLatin1String(why)));
    }

private:
    // The pointer leads into the view and may be unaligned, so numbers are assembled from its
    // bytes and not read through a cast pointer.
    const char* Take(qsizetype size, const char* what) {
        if (size > Left()) Fail(what, "the file ends early");
        const char* data = m_bytes.data() + m_at;
        m_at += size;
        return data;
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// The smallest series and point on disk, for the counts' checks.
constexpr quint32 MinSeriesBytes = 4 + 4 + 1 + 4 + 4;
// That is 32 bytes: three doubles, the length of an empty label and the colour. A series takes at
// least 17: two empty strings, the flags, the colour and the point count.
constexpr quint32 MinPointBytes = 8 * 3 + 4 + 4;

} // namespace

QByteArray WriteChartFile(const TQzChartFileData& chart) {
    TWriter w;
    for (char c : chartfile::kMagic)
        w.U8(quint8(c));
    w.U16(chartfile::kVersion);
    // The flags word, for which the reader accepts nothing but zero.
    w.U16(0);
    w.U32(quint32(chart.Title.size()));
    for (const QString& line : chart.Title)
        w.Str(line);
    w.U8(quint8(chart.Style));
    w.U8(quint8(chart.MultiArea));
    w.U8(quint8(chart.MultiBar));
    w.U8(quint8(chart.MarksStyle));
    w.U8((chart.MarksVisible ? lbMarksVisible : 0) | (chart.LegendVisible ? lbLegendVisible : 0) |
         (chart.LegendCheckBoxes ? lbLegendCheckBoxes : 0) | (chart.View3D ? lbView3D : 0));
    // Clamped to the limit the reader enforces, or the file could not be opened again. The colours
    // below are clamped for the same reason.
    w.U16(quint16(qBound(0, chart.LineWidth, chartfile::kMaxLineWidth)));
    // The reader refuses a number that is not finite, so such a period is stored as 0.
    w.F64(std::isfinite(chart.GanttPeriod) ? chart.GanttPeriod : 0.0);
    w.U32(chart.Background.rgba());
    w.U32(quint32(chart.Series.size()));
    for (const TQzChartSeriesData& series : chart.Series) {
        w.Str(series.Title);
        w.Str(series.Ident);
        w.U8((series.XDateTime ? sbXDateTime : 0) | (series.YDateTime ? sbYDateTime : 0));
        w.I32(qBound(-1, series.Color, chartfile::kMaxColor));
        w.U32(quint32(series.Points.size()));
        for (const TQzChartPoint& point : series.Points) {
            w.F64(point.X);
            w.F64(point.Y);
            w.F64(point.End);
            w.Str(point.Label);
            w.I32(qBound(-1, point.Color, chartfile::kMaxColor));
        }
    }
    return w.Data();
}

TQzChartFileData ReadChartFile(QByteArrayView bytes) {
    TReader r(bytes);
    if (bytes.size() < 4 || std::memcmp(bytes.data(), chartfile::kMagic, 4) != 0) r.Fail("magic", "not a chart file");
    // Only steps over the four bytes compared above.
    r.U32("magic");
    // Any version up to the current one is read with this same layout.
    if (r.U16("version") > chartfile::kVersion) r.Fail("version", "a later version");
    if (r.U16("flags") != 0) r.Fail("flags", "unknown flags");
    TQzChartFileData chart;
    // Each line takes at least the 4 bytes of its length, which bounds the count.
    for (quint32 i = 0, n = r.Count("title", 4); i < n; ++i)
        chart.Title << r.Str("title line");
    chart.Style = TQzChartStyle(r.Ranged("style", styHorBar));
    chart.MultiArea = TQzMultiArea(r.Ranged("multiArea", maStacked100));
    chart.MultiBar = TQzMultiBar(r.Ranged("multiBar", mbSideAll));
    chart.MarksStyle = TQzMarksStyle(r.Ranged("marksStyle", smsLegend));
    const quint8 look = r.Ranged("look", lbMarksVisible | lbLegendVisible | lbLegendCheckBoxes | lbView3D);
    chart.MarksVisible = look & lbMarksVisible;
    chart.LegendVisible = look & lbLegendVisible;
    chart.LegendCheckBoxes = look & lbLegendCheckBoxes;
    chart.View3D = look & lbView3D;
    chart.LineWidth = r.U16("lineWidth");
    if (chart.LineWidth > chartfile::kMaxLineWidth) r.Fail("lineWidth", "out of range");
    chart.GanttPeriod = r.F64("ganttPeriod");
    chart.Background = QColor::fromRgba(r.U32("background"));
    const quint32 seriesCount = r.Count("series", MinSeriesBytes);
    chart.Series.reserve(seriesCount);
    for (quint32 s = 0; s < seriesCount; ++s) {
        TQzChartSeriesData& series = chart.Series.emplace_back();
        series.Title = r.Str("series title");
        series.Ident = r.Str("series ident");
        const quint8 flags = r.Ranged("series flags", sbXDateTime | sbYDateTime);
        series.XDateTime = flags & sbXDateTime;
        series.YDateTime = flags & sbYDateTime;
        series.Color = r.Color("series color");
        const quint32 pointCount = r.Count("points", MinPointBytes);
        series.Points.reserve(pointCount);
        for (quint32 p = 0; p < pointCount; ++p) {
            TQzChartPoint& point = series.Points.emplace_back();
            point.X = r.F64("point x");
            point.Y = r.F64("point y");
            point.End = r.F64("point end");
            point.Label = r.Str("point label");
            point.Color = r.Color("point color");
        }
    }
    // Bytes left over mean that the content does not follow the layout, so the chart is refused as
    // a whole.
    if (r.Left() != 0) r.Fail("end", "bytes after the last series");
    return chart;
}

TQzChartFileData ChartFileData(const TQzChartTemplates& templates) {
    TQzChartFileData chart;
    const TQzChartTemplatesItem* item = nullptr;
    // The cast is only there to reach the list; nothing in it is changed here.
    TQzChartTemplatesItems& items = const_cast<TQzChartTemplates&>(templates).Templates();
    for (int i = 0; i < items.Count() && !item; ++i)
        if (items.Items(i)->Active()) item = items.Items(i);
    // With no active template the first one describes the chart; with an empty list the defaults
    // of the structure stay.
    if (!item && items.Count()) item = items.Items(0);
    if (item) {
        chart.Title = item->Title();
        chart.Style = item->Style();
        chart.MultiArea = item->MultiArea();
        chart.MultiBar = item->MultiBar();
        chart.MarksStyle = item->Marks().Style();
        chart.MarksVisible = item->Marks().Visible();
        chart.LegendVisible = item->Legend().Visible();
        chart.LegendCheckBoxes = item->Legend().CheckBoxes();
        chart.View3D = item->View3D();
        chart.LineWidth = item->LineWidth();
        chart.GanttPeriod = item->GanttPeriod();
    }
    if (const IQzChartCanvas* drawn = templates.Canvas()) chart.Background = drawn->Background();
    // Takes the series last drawn instead of reading the dataset again, so the file holds what the
    // canvas was last given.
    chart.Series = templates.LastSeries();
    return chart;
}

void ApplyChartFile(TQzChartTemplates& templates, const TQzChartFileData& chart) {
    TQzChartTemplatesItems& items = templates.Templates();
    // The chart always goes into the first template, even when another one is active; activating
    // it below switches that one off.
    TQzChartTemplatesItem* item = items.Count() ? items.Items(0) : items.Add();
    item->SetTitle(chart.Title);
    item->SetStyle(chart.Style);
    item->SetMultiArea(chart.MultiArea);
    item->SetMultiBar(chart.MultiBar);
    item->Marks().SetStyle(chart.MarksStyle);
    item->Marks().SetVisible(chart.MarksVisible);
    item->Legend().SetVisible(chart.LegendVisible);
    item->Legend().SetCheckBoxes(chart.LegendCheckBoxes);
    item->SetView3D(chart.View3D);
    item->SetLineWidth(chart.LineWidth);
    item->SetGanttPeriod(chart.GanttPeriod);
    // Must come before DrawSeries, which does nothing without an active template.
    if (!item->Active()) item->SetActive(true);
    if (IQzChartCanvas* drawn = templates.Canvas()) drawn->SetBackground(chart.Background);
    // Comes last because the setters above may redraw from the template's own dataset; the series
    // of the file must be the ones that remain.
    templates.DrawSeries(chart.Series);
}

void SaveChartFile(const QString& fileName, const TQzChartFileData& chart) {
    QSaveFile file(fileName);
    // QSaveFile writes aside and replaces the target only on commit. If a step fails the chain
    // stops, nothing is committed and an earlier file under this name is kept.
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteChartFile(chart)) < 0 || !file.commit()) {
        qCWarning(lcChartFile, "The chart was not saved to %s: %s", qUtf8Printable(fileName),
                  qUtf8Printable(file.errorString()));
        // The user sees the bare file name; the full path and the system's reason go to the log.
        throw EChartFileError(QStringLiteral("Не удается сохранить диаграмму в файл «%1».")
                                  .arg(QFileInfo(fileName).fileName()));
    }
}

TQzChartFileData LoadChartFile(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcChartFile, "The chart file %s cannot be read: %s", qUtf8Printable(fileName),
                  qUtf8Printable(file.errorString()));
        throw EChartFileError(QStringLiteral("Не удается прочитать файл «%1».").arg(name));
    }
    // A chart of this system is far smaller than this; a larger file is no chart.
    constexpr qint64 MaxChartFileBytes = 256 * 1024 * 1024;
    // Checked before readAll, which would bring the whole file into memory.
    if (file.size() > MaxChartFileBytes) {
        qCWarning(lcChartFile, "%s is too large for a chart file", qUtf8Printable(fileName));
        throw EChartFileError(NotAChartText.arg(name));
    }
    try {
        return ReadChartFile(file.readAll());
    } catch (const EChartFileError& e) {
        qCWarning(lcChartFile, "%s is no chart file: %s", qUtf8Printable(fileName), qUtf8Printable(e.Message()));
        // What was wrong and at which byte is for the log; the user gets one general text for
        // every kind of damage.
        throw EChartFileError(NotAChartText.arg(name));
    }
}
