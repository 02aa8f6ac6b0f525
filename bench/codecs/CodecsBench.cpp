// Throughput of packet protection and of the LZH packed stream on 1 MB of text-like data, each
// printed at the end as a ratio against plain zlib (compress2 / uncompress of the same bytes at
// zlib's default level) and against memcpy, all measured in the same run.

#include "corelib/LZH.h"
#include "corelib/QzCiphers.h"

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QBuffer>
#include <QRandomGenerator>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr qsizetype Size = 1 << 20;
constexpr TGUID Key = TGUID::Parse("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

// Words from a small vocabulary with numbers between them, like the records of data packets.
const QByteArray& Payload() {
    static const QByteArray data = [] {
        static const char* words[] = {"Контрагент ", "Name ", "ID ", "{5B0E7C42-9D13-4F8A} ", "\r\n", "Сумма "};
        QRandomGenerator rng(42);
        QByteArray bytes;
        while (bytes.size() < Size) {
            bytes += words[rng.bounded(6)];
            bytes += QByteArray::number(rng.bounded(100000));
        }
        bytes.truncate(Size);
        return bytes;
    }();
    return data;
}

void Done(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * Size); }

void Memcpy(benchmark::State& state) {
    QByteArray out(Size, Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(out.data(), Payload().constData(), Size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Done(state);
}

QByteArray ZlibCompress(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.truncate(qsizetype(size));
    return out;
}

void ZlibDeflate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ZlibCompress(Payload()));
    Done(state);
}

void ZlibInflate(benchmark::State& state) {
    const QByteArray packed = ZlibCompress(Payload());
    QByteArray out(Size, Qt::Uninitialized);
    for (auto _ : state) {
        uLongf size = Size;
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.constData()),
                   uLong(packed.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Done(state);
}

void Protect(benchmark::State& state) {
    const auto cipher = std::uint8_t(state.range(0)), compression = std::uint8_t(state.range(1));
    const Variant data = Variant::FromBytes(Payload());
    for (auto _ : state) benchmark::DoNotOptimize(QzEncryptVarData(data, Key, cipher, compression));
    Done(state);
}

void Unprotect(benchmark::State& state) {
    const auto cipher = std::uint8_t(state.range(0)), compression = std::uint8_t(state.range(1));
    const Variant data = QzEncryptVarData(Variant::FromBytes(Payload()), Key, cipher, compression);
    for (auto _ : state) benchmark::DoNotOptimize(QzDecryptVarData(data, Key, cipher, compression));
    Done(state);
}

QByteArray LzhPack(const QByteArray& data) {
    QBuffer source, dest;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    PackStream(source, dest);
    return dest.data();
}

void LzhPackBench(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LzhPack(Payload()));
    Done(state);
}

void LzhUnpackBench(benchmark::State& state) {
    const QByteArray packed = LzhPack(Payload());
    for (auto _ : state) {
        QBuffer source, dest;
        source.setData(packed);
        source.open(QIODevice::ReadOnly);
        dest.open(QIODevice::WriteOnly);
        UnPackStream(source, dest);
        benchmark::DoNotOptimize(dest.data().constData());
    }
    Done(state);
}

} // namespace

BENCHMARK(Memcpy);
BENCHMARK(ZlibDeflate);
BENCHMARK(ZlibInflate);
BENCHMARK(Protect)->ArgNames({"cipher", "level"})->Args({1, 0})->Args({0, 1})->Args({0, 2})->Args({1, 2});
BENCHMARK(Unprotect)->ArgNames({"cipher", "level"})->Args({1, 0})->Args({0, 1})->Args({0, 2})->Args({1, 2});
BENCHMARK(LzhPackBench)->Name("LzhPack");
BENCHMARK(LzhUnpackBench)->Name("LzhUnpack");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = [&](const std::string& name) { return reporter.Counter(name, "bytes_per_second"); };
    const double memcpyRate = rate("Memcpy");
    std::printf("\nThroughput on %lld bytes: ratio to plain zlib at its default level (deflate for\n"
                "encoding, inflate for decoding) and to memcpy, same run\n",
                static_cast<long long>(Size));
    std::printf("%-32s %12s %10s %10s\n", "codec", "MB/s", "/ zlib", "/ memcpy");
    for (const std::string& name : reporter.RunsWith("bytes_per_second")) {
        if (name == "Memcpy" || name.rfind("Zlib", 0) == 0) continue;
        const double value = rate(name);
        const bool decoding = name.rfind("Unprotect", 0) == 0 || name.rfind("LzhUnpack", 0) == 0;
        const double zlibRate = rate(decoding ? "ZlibInflate" : "ZlibDeflate");
        std::printf("%-32s %12.1f %10.3f %10.4f\n", name.c_str(), value / 1e6, zlibRate > 0 ? value / zlibRate : 0.0,
                    memcpyRate > 0 ? value / memcpyRate : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
