// The real ServerHost on the demo site against calls whose few bytes stand for much memory once
// read: a logged-in seller's LoggedCheck with one argument too many, a variant array of millions
// of empty variants (4 bytes each on the wire), over the socket and over HTTPS. The call is
// refused before its values are built, as the connection refuses a bad block; the server's peak
// memory, read from /proc, stays near the block's own size, its memory goes back to where it was,
// and it serves on.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"

#include "QzQuarvoServer2.h"

#include <rpc/DataBlock.h>
#include <rpc/Dispatch.h>
#include <rpc/HttpChannel.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kMB = 1024 * 1024;

// A figure of /proc/<pid>/status ("VmRSS", "VmHWM"), in bytes.
qint64 ProcStatus(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts the process's peak memory (VmHWM) again from what it holds now.
void ResetPeak(qint64 pid) {
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    ASSERT_TRUE(refs.open(QIODevice::WriteOnly));
    refs.write("5");
}

// A variant array of `count` empty variants as it goes on the wire.
QByteArray EmptyVariants(int count) {
    QByteArray out(16, Qt::Uninitialized);
    qToLittleEndian(quint32(varArray | varVariant), out.data());
    qToLittleEndian(quint32(1), out.data() + 4);
    qToLittleEndian(quint32(0), out.data() + 8);
    qToLittleEndian(quint32(count - 1), out.data() + 12);
    out.append(QByteArray(qsizetype(count) * 4, '\0')); // varEmpty is 0
    return out;
}

// An invoke of LoggedCheck on the line's first object (the session) with `argument` too many.
TDataBlock LoggedCheckWith(int dispId, const QByteArray& argument) {
    TVariantWriter w;
    w.WriteInteger(1);
    w.WriteInteger(dispId);
    w.WriteInteger(DISPATCH_METHOD);
    w.WriteVariant(Variant(true));
    w.WriteInteger(1);
    w.WriteInteger(0);
    return TDataBlock::Call(asInvoke, w.Take() + argument);
}

class DecodedSize : public DemoSiteTest, public ::testing::WithParamInterface<bool> {
protected:
    bool OverHttps() const { return GetParam(); }
    void Start() {
        // Without the sanitizer's quarantine, freed memory leaves the process as it would
        // without the sanitizer, so that its size can be compared before and after.
        site.SetVariable(QStringLiteral("ASAN_OPTIONS"),
                         qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=0"));
        site.AddSettings(QStringLiteral("Socket Server"), QStringLiteral("MemoryBudget=96"));
        port = site.StartOnFreePort(true);
    }
    std::shared_ptr<TRpcConnection> Line() const {
        if (!OverHttps()) return Dial();
        THttpChannelSettings c;
        c.url = QUrl(QStringLiteral("https://localhost:%1/scripts/httpsrvr.dll").arg(site.HttpPort()));
        c.tls.caCertificatesFile = site.Path(QStringLiteral("Bin/ServerHost.crt"));
        TRpcConnectionOptions options;
        options.callTimeoutMs = 300000;
        return ConnectHttp(c, options);
    }
};

// 8 M empty variants are 32 MB on the wire and would be 192 MB of variants once built: more than
// the server's memory budget of 96 MB, so the call is refused before one of them is built, the
// peak stays within a few times the block's size, and the memory goes back. The seller logs in
// again on a new line and is served.
TEST_P(DecodedSize, AFewBytesStandingForMuchMemoryAreRefusedBeforeTheyAreBuilt) {
    Start();
    const qint64 pid = site.Pid();
    ASSERT_GT(pid, 0);
    const QByteArray argument = EmptyVariants(8 * 1024 * 1024);
    auto line = Line();
    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    ASSERT_TRUE(seller.LoggedCheck());
    std::vector<int> ids;
    ASSERT_EQ(seller.Server().GetIDsOfNames({QStringLiteral("LoggedCheck")}, ids), S_OK);

    const qint64 before = ProcStatus(pid, "VmRSS");
    ResetPeak(pid);
    QString refusal;
    try {
        line->Call(LoggedCheckWith(ids[0], argument));
        ADD_FAILURE() << "the call was served";
    } catch (const std::exception& e) {
        refusal = QString::fromUtf8(e.what());
    }
    const qint64 peak = ProcStatus(pid, "VmHWM");
    // The block itself passes through a buffer or two; its 8 M variants would take 192 MB.
    EXPECT_LT(peak - before, 128 * kMB) << "before " << before / kMB << " MB, peak " << peak / kMB << " MB";
    QElapsedTimer clock;
    clock.start();
    qint64 after = ProcStatus(pid, "VmRSS");
    while (after - before > 24 * kMB && clock.elapsed() < 30000) {
        QThread::msleep(200);
        after = ProcStatus(pid, "VmRSS");
    }
    EXPECT_LT(after - before, 24 * kMB) << "before " << before / kMB << " MB, after " << after / kMB << " MB";
    const QString why = QStringLiteral("Блок данных отклонён: его значения заняли бы в памяти больше");
    EXPECT_TRUE(refusal.contains(why) || site.Output().contains(why)) << refusal.toStdString();

    auto again = Line();
    SessionClient back(again->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(back.Login(QStringLiteral("ivanova"), SellerPassword), 0) << back.LastError().toStdString();
    EXPECT_TRUE(back.LoggedCheck());
}

// Before login a block may be no larger than a login needs: the same array is refused by its size
// as soon as its header is read, and the server's peak does not move by its 32 MB.
TEST_P(DecodedSize, BeforeLoginTheSameArrayIsRefusedByItsSize) {
    Start();
    const qint64 pid = site.Pid();
    ASSERT_GT(pid, 0);
    auto line = Line();
    SessionClient stranger(line->CreateObject(QzQuarvoServer2ProgID));
    std::vector<int> ids;
    ASSERT_EQ(stranger.Server().GetIDsOfNames({QStringLiteral("LoggedCheck")}, ids), S_OK);
    const qint64 before = ProcStatus(pid, "VmRSS");
    ResetPeak(pid);
    EXPECT_ANY_THROW(line->Call(LoggedCheckWith(ids[0], EmptyVariants(8 * 1024 * 1024))));
    EXPECT_LT(ProcStatus(pid, "VmHWM") - before, 24 * kMB);
    auto again = Line();
    SessionClient seller(again->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SocketAndHttps, DecodedSize, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Socket"; });

} // namespace
