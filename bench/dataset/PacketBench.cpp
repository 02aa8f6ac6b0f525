// Encoding and decoding of a data packet of 10000, 100000 and 1000000 rows in both forms, rows
// of the shape it decodes to made and freed, its texts made into strings and freed, and loading
// it into a client dataset (a new one per read, as opening a form makes it, and one reloaded again
// and again), printed at the end as rows per second and as the ratio of its time to that of a plain
// memcpy of the binary packet's bytes of the same size into a buffer written once before, measured
// in the same run (the median of the ratios of repetitions paired in run order). The heap has the
// C library's own settings unless --heap=keep (common/HeapChoice.h).

#include "dataset/ClientDataSet.h"
#include "variant/LargeBlocks.h"
#include "variant/SysUtils.h"
#include "variant/TextBlocks.h"

#include "common/FaultCount.h"
#include "common/HeapChoice.h"
#include "common/Interleaved.h"
#include "common/RunFigures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

const int Sizes[] = {10000, 100000, 1000000};

// ID, NAME, PRICE, WHEN, PAID, AMOUNT, UID, NOTE (Null in every third row): the shape of a
// typical document table.
TDataPacket MakePacket(int rows) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {
        {QStringLiteral("ID"), TFieldType::ftInteger, 0, 0, faRequired, pfInUpdate | pfInWhere | pfInKey},
        {QStringLiteral("NAME"), TFieldType::ftString, 40},
        {QStringLiteral("PRICE"), TFieldType::ftFloat},
        {QStringLiteral("WHEN"), TFieldType::ftDateTime},
        {QStringLiteral("PAID"), TFieldType::ftBoolean},
        {QStringLiteral("AMOUNT"), TFieldType::ftBCD, 4, 18},
        {QStringLiteral("UID"), TFieldType::ftGuid, 38},
        {QStringLiteral("NOTE"), TFieldType::ftString, 60}};
    TDataPacket p;
    p.Metadata = meta;
    p.Data.Rows.reserve(rows);
    const double start = EncodeDate(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
        TPacketRow row;
        row.RowId = std::uint32_t(i + 1);
        row.Values = {
            Variant(i + 1),
            Variant(QStringLiteral("Контрагент № %1").arg(i)),
            Variant(double(std::int64_t(i) * 7919 % rows) * 1.25), // the rows' order shuffled
            Variant::FromDate(start + i / 96.0),
            Variant(i % 2 == 0),
            Variant::FromCurrencyScaled(qint64(i) * 12345),
            Variant(QStringLiteral("{5B0E7C42-9D13-4F8A-9E24-%1}").arg(i, 12, 10, QLatin1Char('0'))),
            i % 3 == 0 ? Variant::Null() : Variant(QStringLiteral("Примечание к строке %1").arg(i))};
        p.Data.Rows.push_back(std::move(row));
    }
    return p;
}

// The packet of `rows` rows, and its two forms, made once.
struct Forms {
    TDataPacket packet;
    QByteArray binary;
    QByteArray xml;
};
const Forms& FormsOf(std::int64_t rows) {
    static std::map<std::int64_t, Forms> made;
    auto it = made.find(rows);
    if (it == made.end()) {
        Forms f;
        f.packet = MakePacket(int(rows));
        f.binary = f.packet.ToBinary();
        f.xml = f.packet.ToXml();
        it = made.emplace(rows, std::move(f)).first;
    }
    return it->second;
}
const TDataPacket& Packet(const benchmark::State& state) {
    return FormsOf(state.range(0)).packet;
}
const QByteArray& Binary(const benchmark::State& state) {
    return FormsOf(state.range(0)).binary;
}
const QByteArray& Xml(const benchmark::State& state) {
    return FormsOf(state.range(0)).xml;
}

void Done(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * Binary(state).size());
}

void Memcpy(benchmark::State& state) {
    // Every page of the buffer written before the timed loop: the first write of a fresh page
    // costs a fault, which would be timed with the copy of the first iteration alone.
    QByteArray out(Binary(state).size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), Binary(state).constData(), std::size_t(Binary(state).size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Done(state);
}

void EncodeBinary(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Packet(state).ToBinary());
    Done(state);
}

void DecodeBinary(benchmark::State& state) {
    const FaultCount faults(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(TDataPacket::FromBinary(Binary(state)));
    Done(state);
}

// Rows of the shape DecodeBinary makes, made from the values of the packet's first rows and freed:
// a floor for any decoder into rows of variants, which has to make and free as many rows and
// values (here the texts share strings made already instead of being decoded, and the values are
// read from a few rows that stay in the cache), their values cut from shared blocks as the
// decoder cuts them.
void MakeRows(benchmark::State& state) {
    constexpr std::size_t Patterns = 16;
    const auto& source = Packet(state).Data.Rows;
    const std::vector<TPacketRow> patterns(source.begin(), source.begin() + Patterns);
    const auto rows = std::size_t(state.range(0));
    const std::size_t fields = source.front().Values.size();
    const FaultCount faults(state);
    for (auto _ : state) {
        TPacketTable made;
        made.Rows.reserve(rows);
        TValueBlocks blocks;
        blocks.Expect(rows * fields);
        for (std::size_t i = 0; i < rows; ++i) {
            TPacketRow& row = made.Rows.emplace_back();
            row.RowId = std::uint32_t(i + 1);
            row.Values = blocks.Take(fields);
            std::copy(patterns[i % Patterns].Values.begin(), patterns[i % Patterns].Values.end(),
                      row.Values.begin());
        }
        benchmark::DoNotOptimize(made.Rows.data());
    }
    Done(state);
}

// The texts of the packet's rows made into strings from their UTF-8 bytes, in shared blocks as
// the readers make them, and dropped: what any decoder into rows of Qt's strings, which are
// UTF-16 and hold their own memory, has to do for the texts alone, however it keeps the rest.
void MakeTexts(benchmark::State& state) {
    std::string utf8;                               // every text's bytes, one after the other
    std::vector<std::pair<std::size_t, int>> texts; // where each starts, and its length
    for (const TPacketRow& row : Packet(state).Data.Rows)
        for (const Variant& value : row.Values)
            if (value.IsString()) {
                const QByteArray bytes = value.ToString().toUtf8();
                texts.emplace_back(utf8.size(), int(bytes.size()));
                utf8.append(bytes.constData(), std::size_t(bytes.size()));
            }
    const FaultCount faults(state);
    for (auto _ : state) {
        std::vector<QString, TLargeAllocator<QString>> made;
        made.reserve(texts.size());
        TTextBlocks blocks;
        for (const auto& [start, size] : texts)
            made.push_back(blocks.Text(utf8.data() + start, size));
        benchmark::DoNotOptimize(made.data());
    }
    Done(state);
}

void EncodeXml(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Packet(state).ToXml());
    Done(state);
}

void DecodeXml(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TDataPacket::FromXml(Xml(state)));
    Done(state);
}

// The packet into a new client dataset per read, as opening a form makes it.
void LoadDataSet(benchmark::State& state) {
    const Variant data = Variant::FromBytes(Binary(state));
    const FaultCount faults(state);
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetData(data);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    Done(state);
}

// The packet into one client dataset, read again and again.
void ReloadDataSet(benchmark::State& state) {
    const Variant data = Variant::FromBytes(Binary(state));
    TClientDataSet ds;
    const FaultCount faults(state);
    for (auto _ : state) {
        ds.SetData(data);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    Done(state);
}

// The client dataset's records put in the order of an index over one field, against std::sort
// of a copy of the same keys as native values (SortKeys, T: QString or double).
void IndexOrder(benchmark::State& state, const QString& field) {
    TClientDataSet ds;
    ds.SetData(Variant::FromBytes(Binary(state)));
    for (auto _ : state) {
        ds.SetIndexFieldNames(field);
        benchmark::DoNotOptimize(ds.RecordCount());
        state.PauseTiming();
        ds.SetIndexFieldNames(QString());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void IndexByName(benchmark::State& state) {
    IndexOrder(state, QStringLiteral("NAME"));
}
void IndexByPrice(benchmark::State& state) {
    IndexOrder(state, QStringLiteral("PRICE"));
}

template <class T> void SortKeys(benchmark::State& state, int column) {
    std::vector<T> keys;
    for (const TPacketRow& row : Packet(state).Data.Rows) {
        if constexpr (std::is_same_v<T, QString>)
            keys.push_back(row.Values[std::size_t(column)].ToString());
        else
            keys.push_back(row.Values[std::size_t(column)].ToDouble());
    }
    for (auto _ : state) {
        std::vector<T> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void SortTexts(benchmark::State& state) {
    SortKeys<QString>(state, 1);
}
void SortNumbers(benchmark::State& state) {
    SortKeys<double>(state, 2);
}

// "/rows", as the benchmark names its runs by their size. Appended rather than made by "/" + ...:
// GCC 12 takes that insertion for an overlapping copy of any size and warns.
std::string SizeSuffix(int rows) {
    std::string suffix = "/";
    suffix += std::to_string(rows);
    return suffix;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    HeapChoice::Apply(args);
    InitializeInterleaved(args);
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"Memcpy", Memcpy},
        {"EncodeBinary", EncodeBinary},
        {"DecodeBinary", DecodeBinary},
        {"MakeRows", MakeRows},
        {"MakeTexts", MakeTexts},
        {"EncodeXml", EncodeXml},
        {"DecodeXml", DecodeXml},
        {"LoadDataSet", LoadDataSet},
        {"ReloadDataSet", ReloadDataSet},
        {"IndexByName", IndexByName},
        {"IndexByPrice", IndexByPrice},
        {"SortTexts", SortTexts},
        {"SortNumbers", SortNumbers},
    };
    for (const auto& [name, run] : runs) {
        auto* b = benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond);
        for (int rows : Sizes)
            b->Arg(rows);
    }
    // The packets are made before any run: made on first use, a million rows' packet and its two
    // forms took seconds inside the first timed iteration at that size.
    for (int rows : Sizes)
        FormsOf(rows);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nTime / time of memcpy of the binary packet's bytes, same run, the median of the ratios of\n"
        "repetitions paired in run order (CPU time); growth: time / time at 1/10 of the rows\n");
    std::printf("%-24s %14s %14s %12s %10s\n", "operation", "binary bytes", "rows/s", "/ memcpy", "growth");
    for (const auto& [name, run] : runs) {
        if (std::string_view(name) == "Memcpy" || std::string_view(name).starts_with("Sort") ||
            std::string_view(name).starts_with("Index"))
            continue;
        for (int rows : Sizes) {
            const std::string size = SizeSuffix(rows);
            const std::string at = name + size;
            if (!reporter.Has(at)) continue;
            const std::string tenth = name + SizeSuffix(rows / 10);
            const double growth = reporter.Has(tenth) && reporter.Seconds(tenth) > 0
                                      ? reporter.Seconds(at) / reporter.Seconds(tenth)
                                      : 0.0;
            std::printf("%-24s %14lld %14.0f %12.2f", at.c_str(),
                        static_cast<long long>(FormsOf(rows).binary.size()),
                        reporter.Counter(at, "items_per_second"), reporter.PairRatio(at, "Memcpy" + size));
            if (growth > 0) std::printf(" %10.1f", growth);
            std::printf("\n");
        }
    }
    std::printf(
        "\nIndex order / std::sort of a copy of the same keys as native values, same run, the median\n"
        "of the ratios of repetitions paired in run order (CPU time)\n");
    for (const auto& [index, sort] :
         {std::pair{"IndexByName", "SortTexts"}, std::pair{"IndexByPrice", "SortNumbers"}})
        for (int rows : Sizes) {
            const std::string size = SizeSuffix(rows);
            if (reporter.Has(index + size) && reporter.Has(sort + size))
                std::printf("%-24s / %-20s %8.2f\n", (index + size).c_str(), (sort + size).c_str(),
                            reporter.PairRatio(index + size, sort + size));
        }
    benchmark::Shutdown();
    return 0;
}
