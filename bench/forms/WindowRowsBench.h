#pragma once
// What the benchmarks of a window over many rows share: the rows as their provider sends them (the
// marshalled recordset of a reply, made once before the runs, so that the window and the baseline
// start from the same bytes and the server's share stays out), the baseline itself (the same
// bytes given to a client dataset alone), and the closing line with the ratio of the two.

#include "common/OffscreenBenchMain.h"

#include <dataclient/QzADOClient.h>
#include <sqldb/ADORecordset.h>
#include <variant/Variant.h>

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

constexpr int WindowBenchRows = 100000;

struct TWindowBenchField {
    const char* Name;
    TFieldType Type;
    int Size = 0;
};

// `count` records of these fields, record i (from 1) made by `record`, marshalled.
inline QByteArray MarshalledRows(const std::vector<TWindowBenchField>& fields,
                                 const std::function<std::vector<Variant>(int)>& record,
                                 int count = WindowBenchRows) {
    TQzADOClientDataSet rows;
    rows.SetAppServerMode(false);
    for (const TWindowBenchField& field : fields)
        rows.FieldDefs().Add(QString::fromLatin1(field.Name), field.Type, field.Size);
    rows.CreateDataSet();
    for (int i = 1; i <= count; ++i)
        rows.AppendRecord(record(i));
    return rows.Recordset()->Marshal(false);
}

// `count` goods rows with the stock columns of the demo's goods (no photo), marshalled.
inline QByteArray MarshalledGoodsRows(int count) {
    return MarshalledRows(
        {{"ID", TFieldType::ftInteger},
         {"CATEGORY", TFieldType::ftInteger},
         {"NAME", TFieldType::ftString, 80},
         {"UNIT", TFieldType::ftString, 10},
         {"PRICE", TFieldType::ftFloat},
         {"QTY", TFieldType::ftInteger},
         {"W", TFieldType::ftInteger}},
        [](int i) {
            return std::vector<Variant>{Variant(i),
                                        Variant(i % 9 + 1),
                                        Variant(QStringLiteral("Товар %1").arg(i)),
                                        Variant(QStringLiteral("шт")),
                                        Variant(double(i % 10000) / 4.0 + 1.0),
                                        Variant(i % 500),
                                        Variant(2)};
        },
        count);
}

// The baseline: the rows given to a client dataset alone.
inline void RowsIntoDataSetAlone(benchmark::State& state, const QByteArray& packet) {
    for (auto _ : state) {
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.SetRecordset(TADORecordset::Unmarshal(packet));
        if (rows.RecordCount() != WindowBenchRows) state.SkipWithError("the rows did not arrive");
    }
    state.SetItemsProcessed(state.iterations() * WindowBenchRows);
}

// The heading naming the window, then the times of the window's run and the baseline's run, and
// their ratio.
inline void PrintWindowRatio(const RunFigures& reporter, const std::string& windowRun,
                             const std::string& aloneRun, const char* window, const char* line) {
    const double windowMs = reporter.Seconds(windowRun) * 1000.0;
    const double aloneMs = reporter.Seconds(aloneRun) * 1000.0;
    std::printf("\n%s over %d rows against a client dataset alone, same run\n", window, WindowBenchRows);
    if (windowMs > 0 && aloneMs > 0)
        std::printf("%-34s %10.1f ms %10.1f ms   ratio %.2f\n", line, windowMs, aloneMs, windowMs / aloneMs);
}
