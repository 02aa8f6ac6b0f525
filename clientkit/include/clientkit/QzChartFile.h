#pragma once
// The chart file ("Диаграммы (*.chart)"): a chart as it was drawn, its look and the series with
// their points, so that it reads back to the same chart without the data it was drawn from.
// Every number is little-endian; a reader refuses what it does not understand.
//
//   file      = magic "VCHT" (4 bytes)  version:u16  flags:u16  chart
//               version 1 is written; a higher version, or any flag bit, is refused.
//   chart     = title:list<str>  style:u8 (TQzChartStyle, 0..5)  multiArea:u8 (0..2)
//               multiBar:u8 (0..4)  marksStyle:u8 (0..5)  look:u8  lineWidth:u16 (0..100)
//               ganttPeriod:f64  background:u32 ARGB  series:list<series>
//               look: bit 0 marks visible, bit 1 legend visible, bit 2 legend check boxes,
//               bit 3 3D view
//   series    = title:str  ident:str  flags:u8 (bit 0 keys are dates, bit 1 values are dates)
//               color:i32 (-1 none, else 0..65535)  points:list<point>
//   point     = x:f64  y:f64  end:f64  label:str  color:i32 (as a series' colour)
//
//   str       = u32 byte count, then that many bytes of well-formed UTF-8 (at most 1 MiB)
//   list<T>   = u32 count, then the items; a count that the bytes left cannot hold is refused
//   f64       = IEEE double, finite
//   The file ends after the last series: bytes after it, bits a field does not define and values
//   outside the ranges above are refused.
//
// Readers check every length and count against the bytes left before they allocate, and raise
// EChartFileError naming the field and offset that were wrong (for the log); LoadChartFile says it
// to the user in Russian. Nothing is applied from a file that was not read whole.

#include "clientkit/QzChartEx.h"

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace chartfile {
inline constexpr char kMagic[4] = {'V', 'C', 'H', 'T'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::uint32_t kMaxString = 1u << 20;
inline constexpr int kMaxLineWidth = 100;
inline constexpr int kMaxColor = 65535;
} // namespace chartfile

inline const QString cChartFilter = QStringLiteral("Диаграммы (*.chart)|*.chart");

class EChartFileError : public Exception {
public:
    using Exception::Exception;
};

// What a chart file holds.
struct TQzChartFileData {
    QStringList Title;
    TQzChartStyle Style = styLine;
    TQzMultiArea MultiArea = maNone;
    TQzMultiBar MultiBar = mbSide;
    TQzMarksStyle MarksStyle = smsLabel;
    bool MarksVisible = true;
    bool LegendVisible = true;
    bool LegendCheckBoxes = false;
    bool View3D = true;
    int LineWidth = 1;
    double GanttPeriod = 7.0;
    QColor Background = Qt::white;
    std::vector<TQzChartSeriesData> Series;

    bool operator==(const TQzChartFileData&) const = default;
};

QByteArray WriteChartFile(const TQzChartFileData& chart);
// EChartFileError when the bytes are no chart file of this system.
TQzChartFileData ReadChartFile(QByteArrayView bytes);

// The chart the templates drew last: the active item's look (the first item's without an active
// one), its last series and the chart's background.
TQzChartFileData ChartFileData(const TQzChartTemplates& templates);
// Gives the first item the file's look, makes it the active one and draws the file's series.
void ApplyChartFile(TQzChartTemplates& templates, const TQzChartFileData& chart);

// The file on disk: EChartFileError (naming the file without its folder) when it cannot be
// written or read, or is no chart; a failed save leaves no part of a file behind.
void SaveChartFile(const QString& fileName, const TQzChartFileData& chart);
TQzChartFileData LoadChartFile(const QString& fileName);
