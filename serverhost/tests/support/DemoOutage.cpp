/*
 * Takes the database away from a running demo site several times and checks what its user sees.
 * One client stays logged in throughout: during an outage a read and a save must both fail with
 * the outage text, and afterwards the read is retried until it works and the same pending change
 * is sent again. The Try helpers turn failures into strings, so that an expected error can be
 * examined instead of ending the test. The log is counted last, after the server has stopped.
 */
#include "support/DemoOutage.h"

#include "support/DemoClient.h"

#include <dataset/DataPacket.h>

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString Goods = QStringLiteral("pvdGoods");

// The rows, or the text of the failure.
QString TryRead(TDemoClient& client, TClientDataSet& rows) {
    try {
        client.Read(Goods, rows);
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Nothing when the changes were saved; else what the server said: the error it raised, or the
// message of the first row it refused.
QString TryApply(TDemoClient& client, TClientDataSet& rows) {
    try {
        int refused = 0;
        Variant owner;
        // AS_ApplyUpdates is called directly because TDemoClient::Apply drops the returned packet,
        // and the message of the refused row is needed from it.
        const Variant result = client.Session().App().AS_ApplyUpdates(
            Goods, client.Session().Protect(rows.Delta()), -1, refused, owner);
        if (refused == 0) return QString();
        const TDataPacket report = TDataPacket::FromVariant(client.Session().Unprotect(result));
        return report.Errors.empty() ? QStringLiteral("refused rows: %1").arg(refused)
                                     : report.Errors.front().Message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

int QtyOf(TDemoClient& client, int id) {
    // Reads into a new data set, so the value comes from the server and not from the caller's
    // edited copy; -1 when the row is missing.
    TClientDataSet goods;
    client.Read(Goods, goods);
    if (!goods.Locate(QStringLiteral("ID"), Variant(id))) return -1;
    return goods.FieldByName(QStringLiteral("QTY"))->AsInteger();
}

void RideOut(TServerProcess& site, const std::function<void()>& down, const std::function<void()>& up,
             int outages) {
    const QString password = QStringLiteral("продавец-1");
    site.InstallDemo(QStringLiteral("admin-1"), password);
    site.StartOnFreePort();
    TDemoClient client(site);
    client.Open(QStringLiteral("ivanova"), password);
    TClientDataSet goods;
    client.Read(Goods, goods);
    ASSERT_EQ(goods.RecordCount(), 7);

    for (int outage = 0; outage < outages; ++outage) {
        down();
        TClientDataSet rows;
        const QString readFailure = TryRead(client, rows);
        EXPECT_TRUE(readFailure.contains(QStringLiteral("недоступ")) &&
                    readFailure.contains(QStringLiteral("изменения не сохранены")))
            << readFailure.toStdString();

        ASSERT_TRUE(goods.Locate(QStringLiteral("ID"), Variant(4)));
        goods.Edit();
        // A new value per outage, 100, 101 and 102 for three, so a value left from the outage
        // before cannot pass for the new one.
        goods.FieldByName(QStringLiteral("QTY"))->SetAsInteger(100 + outage);
        goods.Post();
        const QString saveFailure = TryApply(client, goods);
        EXPECT_TRUE(saveFailure.contains(QStringLiteral("недоступ")) &&
                    saveFailure.contains(QStringLiteral("изменения не сохранены")))
            << saveFailure.toStdString();
        EXPECT_FALSE(saveFailure.contains(QStringLiteral("PostgreSQL")) ||
                     saveFailure.contains(QStringLiteral("/")))
            << "the engine's words reach the user: " << saveFailure.toStdString();

        up();
        // Back within the back-off, which is a few seconds at most.
        QElapsedTimer waited;
        waited.start();
        QString failure;
        // At least one try is made; the limit is checked after a failed try and its pause of 200
        // ms.
        do {
            failure = TryRead(client, rows);
            if (!failure.isEmpty()) QThread::msleep(200);
        } while (!failure.isEmpty() && waited.elapsed() < 30000);
        ASSERT_TRUE(failure.isEmpty()) << "not back after the outage: " << failure.toStdString();
        EXPECT_EQ(rows.RecordCount(), 7);
        // The save that failed is whole again and goes now, once.
        const QString saved = TryApply(client, goods);
        ASSERT_TRUE(saved.isEmpty()) << saved.toStdString();
        // Folds the saved change into the data; otherwise the next outage's delta would still
        // carry it.
        goods.MergeChangeLog();
        EXPECT_EQ(QtyOf(client, 4), 100 + outage);
    }
    client.Close();
    EXPECT_EQ(site.Stop(SIGINT), 0);
    // Ended is filled by Stop, so the counts cover the whole log; repeated failures during one
    // outage must not add lines.
    const QString log = site.Ended().err;
    EXPECT_EQ(log.count(QStringLiteral("недоступна (")), outages) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("снова доступна")), outages) << log.toStdString();
}

} // namespace

void CheckDemoRidesOutOutages(TServerProcess& site, const std::function<void()>& down,
                              const std::function<void()>& up, int outages) {
    try {
        RideOut(site, down, up, outages);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\nServerHost:\n" << site.Output().toStdString();
    }
}
