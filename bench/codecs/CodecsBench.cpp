// Throughput of packet protection and of the LZH packed stream on 1 MB of text-like data, each
// printed at the end as a ratio against plain zlib (compress2 / uncompress of the same bytes at
// zlib's default level; encoders also against its fastest level, 1) and against memcpy, all
// measured in the same run. Small packets, where the
// cost of setting the cipher up would show, are timed against the bare steps: the same triple-DES
// context keyed once outside the loop, then compress2 at the same level.

#include "corelib/LZH.h"
#include "corelib/QzCiphers.h"

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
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
        // A fixed seed gives the same bytes in every run of the program, so the codecs have the
        // same work each time. The bounded(6) below has to match the number of words.
        QRandomGenerator rng(42);
        QByteArray bytes;
        while (bytes.size() < Size) {
            bytes += words[rng.bounded(6)];
            bytes += QByteArray::number(rng.bounded(100000));
        }
        // The last word or number can overshoot; the cut makes the length exactly Size, which the
        // rates and the inflate buffer count on. It may split a UTF-8 letter, which does not
        // matter to codecs working on bytes.
        bytes.truncate(Size);
        return bytes;
    }();
    return data;
}

// Counts the plain bytes for packing and unpacking alike, however small the packed form is, so
// that the rates can be divided by one another.
void Done(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * Size); }

void Memcpy(benchmark::State& state) {
    QByteArray out(Size, Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(out.data(), Payload().constData(), Size);
        // Nothing reads the copy, so without these two calls the compiler would be free to drop
        // the memcpy.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Done(state);
}

QByteArray ZlibCompress(const QByteArray& data, int level = Z_DEFAULT_COMPRESSION) {
    // size goes in as the room available, the worst case for this input, and comes back as the
    // length actually written, to which out is then cut.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), level);
    out.truncate(qsizetype(size));
    return out;
}

void ZlibDeflate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ZlibCompress(Payload()));
    Done(state);
}

void ZlibDeflateFastest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ZlibCompress(Payload(), Z_BEST_SPEED));
    Done(state);
}

void ZlibInflate(benchmark::State& state) {
    const QByteArray packed = ZlibCompress(Payload());
    QByteArray out(Size, Qt::Uninitialized);
    for (auto _ : state) {
        // uncompress overwrites size with the length it produced, so the room is given anew each
        // round.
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

constexpr qsizetype SmallSize = 64;
constexpr std::uint8_t SmallLevel = 2;

void ProtectSmall(benchmark::State& state) {
    // No Done() here or in BareSmall: without a bytes_per_second counter they stay out of main's
    // table and are compared by time below it.
    const Variant data = Variant::FromBytes(Payload().left(SmallSize));
    for (auto _ : state) benchmark::DoNotOptimize(QzEncryptVarData(data, Key, 1, SmallLevel));
}

void BareSmall(benchmark::State& state) {
    const QByteArray keyText = GUIDToString(Key).toLatin1();
    // SHA-1 fills the first 20 bytes; the other 4 stay zero from the initializer and complete the
    // 24 that triple DES takes.
    unsigned char key[24] = {};
    SHA1(reinterpret_cast<const unsigned char*>(keyText.constData()), size_t(keyText.size()), key);
    const unsigned char iv[8] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_des_ede3_cfb64(), nullptr, key, iv, 1);
    const QByteArray data = Payload().left(SmallSize);
    for (auto _ : state) {
        // With a null cipher and key the context keeps the ones set before the loop, and only the
        // IV starts over. Otherwise the feedback of one packet would run on into the next.
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, 1);
        QByteArray enciphered(SmallSize, Qt::Uninitialized);
        int written = 0;
        // Cipher feedback works as a stream: 64 bytes in give 64 bytes out with no padding, so
        // there is no final step to call.
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(enciphered.data()), &written,
                         reinterpret_cast<const unsigned char*>(data.constData()), int(SmallSize));
        uLongf size = compressBound(uLong(SmallSize));
        // 4 bytes are kept ahead of the compressed data, so the cut below adds them again: 60
        // compressed bytes leave 64.
        QByteArray out(qsizetype(size) + 4, Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef*>(out.data() + 4), &size,
                  reinterpret_cast<const Bytef*>(enciphered.constData()), uLong(SmallSize), Z_DEFAULT_COMPRESSION);
        out.truncate(qsizetype(size) + 4);
        benchmark::DoNotOptimize(out.constData());
    }
    EVP_CIPHER_CTX_free(ctx);
}

QByteArray LzhPack(const QByteArray& data) {
    QBuffer source, dest;
    // setData has no effect on an open buffer, so it comes before open.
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
        // New buffers each round: a reused dest would go on after the previous output, and source
        // would stand at its end.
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
// main looks this run up as ZlibDeflate1, so the two names must stay the same.
BENCHMARK(ZlibDeflateFastest)->Name("ZlibDeflate1");
BENCHMARK(ZlibInflate);
// The order is cipher, then level, as Protect and Unprotect read them with range(0) and range(1).
// The runs get names such as Protect/cipher:1/level:0, which is why main tells them by the start
// of the name.
BENCHMARK(Protect)->ArgNames({"cipher", "level"})->Args({1, 0})->Args({0, 1})->Args({0, 2})->Args({1, 2});
BENCHMARK(Unprotect)->ArgNames({"cipher", "level"})->Args({1, 0})->Args({0, 1})->Args({0, 2})->Args({1, 2});
BENCHMARK(ProtectSmall);
BENCHMARK(BareSmall);
BENCHMARK(LzhPackBench)->Name("LzhPack");
BENCHMARK(LzhUnpackBench)->Name("LzhUnpack");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = [&](const std::string& name) { return reporter.Counter(name, "bytes_per_second"); };
    const double memcpyRate = rate("Memcpy");
    const double fastestRate = rate("ZlibDeflate1");
    std::printf("\nThroughput on %lld bytes: ratio to plain zlib at its default level (deflate for\n"
                "encoding, inflate for decoding), to deflate at level 1 (encoders only) and to memcpy,\n"
                "same run\n",
                static_cast<long long>(Size));
    std::printf("%-32s %12s %10s %10s %10s\n", "codec", "MB/s", "/ zlib", "/ zlib 1", "/ memcpy");
    for (const std::string& name : reporter.RunsWith("bytes_per_second")) {
        if (name == "Memcpy" || name.rfind("Zlib", 0) == 0) continue;
        const double value = rate(name);
        const bool decoding = name.rfind("Unprotect", 0) == 0 || name.rfind("LzhUnpack", 0) == 0;
        const double zlibRate = rate(decoding ? "ZlibInflate" : "ZlibDeflate");
        // Stays a dash for decoders, and for encoders when the level 1 run has no rate.
        char fastest[16] = "-";
        if (!decoding && fastestRate > 0) std::snprintf(fastest, sizeof fastest, "%.3f", value / fastestRate);
        std::printf("%-32s %12.1f %10.3f %10s %10.4f\n", name.c_str(), value / 1e6,
                    zlibRate > 0 ? value / zlibRate : 0.0, fastest, memcpyRate > 0 ? value / memcpyRate : 0.0);
    }
    // Time is the inverse of speed, so the bare time goes on top: 2 us bare against 4 us protected
    // prints 0.50. A filter on the command line can leave either run out, and then the line is not
    // printed.
    if (reporter.Has("ProtectSmall") && reporter.Has("BareSmall"))
        std::printf("\nA %lld-byte packet enciphered and compressed: %.2f of the bare steps' speed\n",
                    static_cast<long long>(SmallSize), reporter.Time("BareSmall") / reporter.Time("ProtectSmall"));
    benchmark::Shutdown();
    return 0;
}
