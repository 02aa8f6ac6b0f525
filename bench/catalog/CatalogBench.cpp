// Saving and loading a catalog of 10000 nodes, printed at the end as a ratio against the codecs
// alone: LZH packing plus DES enciphering (for saving) and DES deciphering plus LZH unpacking (for
// loading) of the same number of bytes as the catalog's plain records, measured in the same run.

#include "catalog/QzContents.h"

#include <corelib/BlockCiphers.h>
#include <corelib/LZH.h>

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <cstdio>

namespace {

// Folders and documents both count towards it: 100 folders of 1 + 99 nodes make 10000.
constexpr int NodeCount = 10000;

// 100 folders of 99 documents each, with captions, hints, module names and two parameters.
TQzContents& Catalog() {
    // Built on the first call and never deleted, so the reference stays valid to the end of the
    // program and all runs work from one and the same tree. The site key is set here too;
    // LoadCatalog gets to it through Saved() before it makes its own TQzContents.
    static TQzContents* contents = [] {
        SetContentsSiteKey(Qz_INTERNAL_GUID);
        auto* c = new TQzContents;
        c->SetCaption(QStringLiteral("Торговля и склад"));
        TQzContentsRootNode* root = c->GetRootNode();
        int made = 0;
        for (int f = 0; made < NodeCount; ++f) {
            TCustomQzContentNode* folder = root->AddFolder(nullptr, QStringLiteral("Раздел %1").arg(f),
                                                           QStringLiteral("Документы раздела %1").arg(f));
            ++made;
            // made moves on with d, so the second test can end a folder early: with a NodeCount of
            // 150 the second folder would stop after 49 documents. With 10000 the last folder
            // starts at 9900 and comes out even.
            for (int d = 0; d < 99 && made < NodeCount; ++d, ++made) {
                TCustomQzDocumentNode* doc =
                    root->AddModule(folder, QStringLiteral("Документ %1.%2").arg(f).arg(d),
                                    QStringLiteral("Подсказка к документу %1").arg(d), drmMDIChild);
                doc->SetModuleName(QStringLiteral("report_%1_%2.frf").arg(f).arg(d));
                // made counts the folders as well, so the references are unique but skip a number
                // at each folder: 1 to 99 in the first folder, 101 to 199 in the second.
                doc->SetHelpReference(QStringLiteral("trade.chm:%1").arg(made));
                doc->Params()
                    ->CreateParamEx(TFieldType::ftString, QStringLiteral("pQzDB"), QString(), QString(), 0,
                                    TParamType::ptInput)
                    ->SetValue(Variant(QStringLiteral("main")));
                doc->Params()
                    ->CreateParamEx(TFieldType::ftInteger, QStringLiteral("Period"), QStringLiteral("Период"),
                                    QString(), 0, TParamType::ptInput)
                    ->SetValue(Variant(d));
            }
        }
        return c;
    }();
    return *contents;
}

QByteArray Saved() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Catalog().SaveToStream(buffer);
    return buffer.data();
}

// The plain bytes the catalog enciphers: its properties record and its tree body.
QByteArray PlainRecords() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TWriter writer(buffer);
    Catalog().WriteContentsProperties(writer);
    Catalog().WriteBody(writer);
    return buffer.data();
}

// Taken by value because QBuffer wants a pointer to a QByteArray it may change; the copy shares
// its data with the caller's, so it costs next to nothing.
QByteArray PackAndEncipher(QByteArray plain, const TDESCipher& cipher) {
    QBuffer source(&plain), packed, out;
    source.open(QIODevice::ReadOnly);
    packed.open(QIODevice::ReadWrite);
    PackStream(source, packed);
    // Writing left the position at the end of the packed bytes; the cipher has to read from their
    // start.
    packed.seek(0);
    out.open(QIODevice::WriteOnly);
    cipher.EncryptStream(packed, out);
    return out.data();
}

QByteArray DecipherAndUnpack(QByteArray enciphered, const TDESCipher& cipher) {
    QBuffer source(&enciphered), plain, out;
    source.open(QIODevice::ReadOnly);
    plain.open(QIODevice::ReadWrite);
    cipher.DecryptStream(source, plain);
    plain.seek(0);
    out.open(QIODevice::WriteOnly);
    UnPackStream(plain, out);
    return out.data();
}

void Bytes(benchmark::State& state, qint64 size) {
    // Must run after the loop, when iterations() holds the final count. size is the plain length
    // in all four runs, so their rates can be compared.
    state.SetBytesProcessed(state.iterations() * size);
}

void SaveCatalog(benchmark::State& state) {
    const qint64 size = PlainRecords().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(Saved());
    Bytes(state, size);
}

void LoadCatalog(benchmark::State& state) {
    const QByteArray saved = Saved();
    const qint64 size = PlainRecords().size();
    for (auto _ : state) {
        // A new object each round, so nothing is left from the load before; making and destroying
        // it is timed too.
        TQzContents contents;
        QByteArray bytes = saved;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        contents.LoadFromStream(buffer);
        benchmark::DoNotOptimize(contents.Count());
    }
    Bytes(state, size);
}

void LzhDesEncode(benchmark::State& state) {
    const QByteArray plain = PlainRecords();
    // Keyed once, outside the loop, so the time covers packing and enciphering but no key setup.
    // The key is the GUID that Catalog() sets as the site key.
    const TDESCipher cipher(Qz_INTERNAL_GUID.ToBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(PackAndEncipher(plain, cipher));
    Bytes(state, plain.size());
}

void DesLzhDecode(benchmark::State& state) {
    const QByteArray plain = PlainRecords();
    const TDESCipher cipher(Qz_INTERNAL_GUID.ToBytes());
    const QByteArray enciphered = PackAndEncipher(plain, cipher);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecipherAndUnpack(enciphered, cipher));
    Bytes(state, plain.size());
}

} // namespace

// One time unit for all four, since main divides their times by each other. The names main asks
// for are these function names.
BENCHMARK(SaveCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(LzhDesEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(DesLzhDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A baseline without a positive time gives 0.00 instead of a division by zero. A save of 30 ms
    // over codecs of 20 ms gives 1.50.
    const auto ratio = [&](const char* run, const char* baseline) {
        const double base = reporter.Time(baseline);
        return base > 0 ? reporter.Time(run) / base : 0.0;
    };
    std::printf("\nCatalog of %d nodes (%lld plain bytes, %lld saved): time as a multiple of the codecs\n"
                "alone on the same bytes, same run\n",
                NodeCount, static_cast<long long>(PlainRecords().size()),
                static_cast<long long>(Saved().size()));
    std::printf("%-14s %10s %12s %10s\n", "operation", "ms", "codecs ms", "ratio");
    std::printf("%-14s %10.2f %12.2f %10.2f\n", "save", reporter.Time("SaveCatalog"),
                reporter.Time("LzhDesEncode"), ratio("SaveCatalog", "LzhDesEncode"));
    std::printf("%-14s %10.2f %12.2f %10.2f\n", "load", reporter.Time("LoadCatalog"),
                reporter.Time("DesLzhDecode"), ratio("LoadCatalog", "DesLzhDecode"));
    benchmark::Shutdown();
    return 0;
}
