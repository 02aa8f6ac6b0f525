// Encoding and decoding of a data packet of 100000 rows in both forms, and loading it into a
// client dataset, printed at the end as rows per second and as a ratio against a plain memcpy of
// the binary packet's bytes measured in the same run.

#include "dataset/ClientDataSet.h"
#include "variant/SysUtils.h"

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int Rows = 100000;

// ID, NAME, PRICE, WHEN, PAID, AMOUNT, UID, NOTE (Null in every third row): the shape of a
// typical document table.
const TDataPacket& Packet() {
    static const TDataPacket packet = [] {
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
        p.Data.Rows.reserve(Rows);
        const double start = EncodeDate(2024, 1, 1);
        for (int i = 0; i < Rows; ++i) {
            TPacketRow row;
            row.RowId = std::uint32_t(i + 1);
            row.Values = {
                Variant(i + 1),
                Variant(QStringLiteral("Контрагент № %1").arg(i)),
                Variant(i * 1.25),
                Variant::FromDate(start + i / 96.0),
                Variant(i % 2 == 0),
                Variant::FromCurrencyScaled(qint64(i) * 12345),
                Variant(QStringLiteral("{5B0E7C42-9D13-4F8A-9E24-%1}").arg(i, 12, 10, QLatin1Char('0'))),
                i % 3 == 0 ? Variant::Null() : Variant(QStringLiteral("Примечание к строке %1").arg(i))};
            p.Data.Rows.push_back(std::move(row));
        }
        return p;
    }();
    return packet;
}

const QByteArray& Binary() {
    static const QByteArray bytes = Packet().ToBinary();
    return bytes;
}

const QByteArray& Xml() {
    static const QByteArray bytes = Packet().ToXml();
    return bytes;
}

void Done(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * Rows);
    state.SetBytesProcessed(state.iterations() * Binary().size());
}

void Memcpy(benchmark::State& state) {
    QByteArray out(Binary().size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(out.data(), Binary().constData(), std::size_t(Binary().size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Done(state);
}

void EncodeBinary(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Packet().ToBinary());
    Done(state);
}

void DecodeBinary(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TDataPacket::FromBinary(Binary()));
    Done(state);
}

void EncodeXml(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Packet().ToXml());
    Done(state);
}

void DecodeXml(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TDataPacket::FromXml(Xml()));
    Done(state);
}

void LoadDataSet(benchmark::State& state) {
    const Variant data = Variant::FromBytes(Binary());
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetData(data);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    Done(state);
}

} // namespace

BENCHMARK(Memcpy);
BENCHMARK(EncodeBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeXml)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeXml)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDataSet)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double memcpyRate = reporter.Counter("Memcpy", "items_per_second");
    std::printf("\n%d rows: binary packet %lld bytes, XML packet %lld bytes; ratio to memcpy of the binary\n"
                "packet's bytes, same run\n",
                Rows, static_cast<long long>(Binary().size()), static_cast<long long>(Xml().size()));
    std::printf("%-16s %14s %12s\n", "operation", "rows/s", "/ memcpy");
    for (const std::string& name : reporter.RunsWith("items_per_second")) {
        if (name == "Memcpy") continue;
        const double value = reporter.Counter(name, "items_per_second");
        std::printf("%-16s %14.0f %12.5f\n", name.c_str(), value, memcpyRate > 0 ? value / memcpyRate : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
