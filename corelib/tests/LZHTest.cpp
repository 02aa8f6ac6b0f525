#include "support/LzhReference.h"
#include "support/RandomBytes.h"

#include "corelib/LZH.h"

#include <variant/Exceptions.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <thread>
#include <vector>

namespace {

QByteArray Pack(const QByteArray& data) {
    QBuffer source, dest;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    PackStream(source, dest);
    EXPECT_TRUE(source.atEnd());
    return dest.data();
}

QByteArray Unpack(const QByteArray& packed) {
    QBuffer source, dest;
    source.setData(packed);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    UnPackStream(source, dest);
    return dest.data();
}

// Text-like data: words drawn from a small vocabulary, as catalog records are.
QByteArray Repetitive(qsizetype size, quint32 seed) {
    static const char* words[] = {"Справочник ",      "поле ", "ID ",  "Name ",
                                  "{5B0E7C42-9D13} ", "\r\n",  "0000 "};
    QRandomGenerator rng(seed);
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += words[rng.bounded(7)];
    bytes.truncate(size);
    return bytes;
}

// Rising counters: strings arrive in sorted order, the trees grow deep and get splayed.
QByteArray Counters(qsizetype size) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes += QByteArray::number(i).rightJustified(7, '0') + ' ';
    bytes.truncate(size);
    return bytes;
}

} // namespace

TEST(LZH, EmptyAndShortInputsGiveTheKnownBytes) {
    EXPECT_EQ(Pack(QByteArray()), QByteArray("LZH"));
    EXPECT_EQ(Unpack("LZH"), QByteArray());
    EXPECT_EQ(Pack("ABCDEFGH").toHex(), QByteArray("4c5a48ff414243444546474800"));
    // Three literals, then one reference to ring position 4078 for 9 bytes; the pending group
    // goes out at the end.
    EXPECT_EQ(Pack("abcabcabcabc").toHex(), QByteArray("4c5a4807616263eef6"));
    EXPECT_EQ(Unpack(QByteArray::fromHex("4c5a4807616263eef6")), QByteArray("abcabcabcabc"));
}

TEST(LZH, ZerosReferToTheZeroFilledStartOfTheRing) {
    const QByteArray zeros(4096, '\0');
    const QByteArray packed = Pack(zeros);
    // The first item is already a reference: flag bit 0 clear.
    EXPECT_EQ(packed[3] & 1, 0);
    EXPECT_LT(packed.size(), 4096 / 18 * 3);
    EXPECT_EQ(Unpack(packed), zeros);
}

TEST(LZH, DecoderCopiesOverlappingReferencesByteByByte) {
    // A literal 'A' at 4078, then position 4078 (r - 1) with length 18.
    EXPECT_EQ(Unpack(QByteArray::fromHex("4c5a480141eeff")), QByteArray(19, 'A'));
    // A truncated reference ends the output quietly after the last whole item.
    EXPECT_EQ(Unpack(QByteArray::fromHex("4c5a480141ee")), QByteArray("A"));
}

TEST(LZH, OtherHeaderWritesNothingAndConsumesThreeBytes) {
    QBuffer source, dest;
    source.setData("LZX\x01\x41");
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    UnPackStream(source, dest);
    EXPECT_TRUE(dest.data().isEmpty());
    EXPECT_EQ(source.pos(), 3);
    EXPECT_EQ(Unpack("LZ"), QByteArray());
}

TEST(LZH, PacksFromTheCurrentPositionToTheEnd) {
    const QByteArray body = Repetitive(10000, 1);
    QBuffer source, packed;
    source.setData("prefix" + body);
    source.open(QIODevice::ReadOnly);
    source.seek(6);
    packed.open(QIODevice::WriteOnly);
    packed.write("xy");
    PackStream(source, packed);
    EXPECT_EQ(packed.data().left(5), QByteArray("xyLZH"));
    EXPECT_EQ(Unpack(packed.data().mid(2)), body);
}

TEST(LZH, MegabytesRoundTrip) {
    const qsizetype mb = 1 << 20;
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"random", RandomBytes(mb, 1)},
        {"text", Repetitive(mb, 2)},
        {"zeros", QByteArray(mb, '\0')},
        {"one byte repeated", QByteArray(mb, 'z')},
        {"short period", QByteArray("0123456789").repeated(mb / 10)},
        {"counters", Counters(mb)},
        {"buffer boundary", RandomBytes(TLZCoder::BufferSize + 1, 3)},
    };
    for (const auto& c : cases) {
        const QByteArray packed = Pack(c.data);
        EXPECT_EQ(Unpack(packed), c.data) << c.what;
        if (c.data.size() == mb && c.data != cases[0].data) {
            EXPECT_LT(packed.size(), mb / 2) << c.what;
        }
    }
}

// Catalog signatures are taken over the packed bytes, so the packer must keep choosing the same
// references: the packed form of each input is pinned by its digest.
TEST(LZH, PackedBytesStayTheSame) {
    const struct {
        const char* what;
        QByteArray data;
        const char* sha256;
    } cases[] = {
        {"random", RandomBytes(300000, 1),
         "fb0b21060d04bba75b5f767594869d96f55d8830d6f9c6251a1e15ef9a7aeb89"},
        {"text", Repetitive(1 << 20, 2), "59e031e9a0f1ce35d66969c83e788fd1a1c2b85e423c232629855f804d9ffff5"},
        {"zeros", QByteArray(100000, '\0'),
         "a54a3bf775dafcc52e9efdb15e5a7f22085785802874c4274bfaee645dfc3256"},
        {"short period", QByteArray("0123456789").repeated(30000),
         "3e9150ca70f7ca1f1c988f2cf606e74315e148723d51105bdf3ffb53dfeb1620"},
        {"counters", Counters(1 << 20), "6953e06cdc7e62af9ecc69d4d76e3b617103a146018d8f014704d235b4f81d24"},
        {"mixed", Repetitive(200000, 7) + RandomBytes(5000, 8) + Counters(200000) + Repetitive(100000, 9),
         "cfe59586bae44a76eea9a313f3af7c6fc20cd34872f5eedb015a846da7234fca"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QCryptographicHash::hash(Pack(c.data), QCryptographicHash::Sha256).toHex().toStdString(),
                  c.sha256)
            << c.what;
}

// Copies of earlier stretches at any distance (some beyond the ring), with a byte changed now
// and then: long matches, equal strings replacing each other, trees of every depth.
QByteArray Echoes(qsizetype size, quint32 seed) {
    QRandomGenerator rng(seed);
    const int alphabet = 2 + int(rng.bounded(40));
    QByteArray bytes;
    while (bytes.size() < size) {
        if (bytes.size() < 20 || rng.bounded(4) == 0) {
            bytes += char('a' + rng.bounded(alphabet));
            continue;
        }
        const qsizetype from = bytes.size() - 1 - rng.bounded(std::min<qsizetype>(bytes.size(), 6000));
        const qsizetype length = 1 + rng.bounded(40);
        for (qsizetype i = 0; i < length; ++i)
            bytes += rng.bounded(30) == 0 ? char(rng.bounded(256)) : bytes[from + i];
    }
    bytes.truncate(size);
    return bytes;
}

// The tree walk has a fast form; it must choose what the plain one chose, byte for byte.
TEST(LZH, PacksAsThePlainTreeWalkDoes) {
    std::vector<std::pair<QString, QByteArray>> inputs;
    for (int length = 0; length <= 40; ++length)
        inputs.emplace_back(QStringLiteral("prefix %1").arg(length), Echoes(40, 1).left(length));
    for (quint32 seed = 0; seed < 24; ++seed) {
        const auto size = qsizetype(QRandomGenerator(seed).bounded(30000));
        inputs.emplace_back(QStringLiteral("echoes %1").arg(seed), Echoes(size, seed));
        inputs.emplace_back(QStringLiteral("words %1").arg(seed), Repetitive(size, seed));
    }
    inputs.emplace_back(QStringLiteral("counters"), Counters(100000));
    inputs.emplace_back(QStringLiteral("random"), RandomBytes(20000, 5));
    // The fuzz corpora: odd binary data, and the plain form of the packed inputs.
    for (const char* folder : {"/corelib/fuzz/corpus", "/catalog/fuzz/corpus"}) {
        QDirIterator it(QStringLiteral(VORNA_SOURCE_DIR) + QLatin1String(folder), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QByteArray bytes = file.readAll();
            inputs.emplace_back(file.fileName(), bytes);
            if (file.fileName().contains(QLatin1String("lzh_unpack")))
                inputs.emplace_back(file.fileName() + QLatin1String(" unpacked"), Unpack("LZH" + bytes));
        }
    }
    ASSERT_GT(inputs.size(), 100U);
    for (const auto& [what, data] : inputs)
        EXPECT_EQ(Pack(data), "LZH" + LzhReference::Pack(data)) << what.toStdString();
}

// The steps run in batches cut where the reads end; one coder packs one input after another,
// also after a pack that its writer broke off.
TEST(LZH, ACoderPacksAsThePlainWalkWhateverItsReads) {
    TLZCoder coder;
    ASSERT_TRUE(coder.LZInit());
    const auto pack = [&coder](const QByteArray& data, int chunk, int failAfterWrites = -1) {
        QByteArray packed;
        qsizetype at = 0;
        int writes = 0;
        coder.LZPack(
            [&](char* buffer, int capacity) {
                const int n =
                    int(std::min<qsizetype>({qsizetype(capacity), qsizetype(chunk), data.size() - at}));
                memcpy(buffer, data.constData() + at, size_t(n));
                at += n;
                return n;
            },
            [&](const char* buffer, int count) {
                if (writes++ == failAfterWrites) throw EWriteError(QStringLiteral("full"));
                packed.append(buffer, count);
                return count;
            });
        return packed;
    };
    const QByteArray broken = Echoes(TLZCoder::BufferSize * 2, 3);
    EXPECT_THROW(pack(broken, 5000, 0), EWriteError);
    for (const int chunk : {1, 7, 2047, 2049, 70000})
        for (const QByteArray& data : {Echoes(9000, 4), Counters(20000), QByteArray(17, 'x')})
            EXPECT_EQ(pack(data, chunk), LzhReference::Pack(data)) << chunk << ' ' << data.size();
}

TEST(LZH, CodersRunOnManyThreadsAtOnce) {
    std::vector<QByteArray> inputs, outputs(8);
    for (quint32 i = 0; i < 8; ++i)
        inputs.push_back(i % 2 ? RandomBytes(200000, i) : Repetitive(300000, i));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { outputs[i] = Unpack(Pack(inputs[i])); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(outputs[i], inputs[i]) << i;
}

TEST(LZH, CoderWithProcedures) {
    TLZCoder coder;
    const QByteArray input = Repetitive(50000, 5);
    QByteArray packed;
    // Without LZInit nothing happens.
    coder.LZPack(
        [](char*, int) -> int {
            ADD_FAILURE();
            return 0;
        },
        [](const char*, int n) { return n; });
    ASSERT_TRUE(coder.LZInit());
    ASSERT_TRUE(coder.LZInit());
    qsizetype at = 0;
    coder.LZPack(
        [&](char* buffer, int capacity) {
            const int n = int(std::min<qsizetype>(capacity, std::min<qsizetype>(input.size() - at, 1000)));
            memcpy(buffer, input.constData() + at, size_t(n));
            at += n;
            return n;
        },
        [&](const char* buffer, int count) {
            packed.append(buffer, count);
            return count;
        });
    EXPECT_EQ(Unpack("LZH" + packed), input);
    // A writer that takes less than it is given is an error, not a short output.
    EXPECT_THROW(coder.LZUnPack(
                     [&, done = false](char* buffer, int) mutable {
                         if (done) return 0;
                         done = true;
                         memcpy(buffer, packed.constData(), size_t(packed.size()));
                         return int(packed.size());
                     },
                     [](const char*, int count) { return count - 1; }),
                 EWriteError);
    coder.LZDone();
}
