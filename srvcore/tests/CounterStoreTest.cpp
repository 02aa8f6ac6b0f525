// The site's counters store on real files of a temporary folder, two stores over it standing for
// the server and the administration manager.

#include <srvcore/CounterStore.h>

#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/Fields.h>

#include <QFile>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace CF = CounterFields;

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

class CounterStoreTest : public ::testing::Test {
protected:
    QString Folder() const { return m_dir.path() + u'/'; }
    QByteArray FileBytes(const QString& name) const {
        QFile file(Folder() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The order counter and the order number, as the demo site has them.
    void AddOrderCounter(TCounterFileStore& store) {
        QString counter = Q("ORDER");
        QString series = Q("ORDERNO");
        ASSERT_TRUE(
            store.SetCounter(counter, Q("Заказы"), Q("100"), QString(), QString(), ctNumeric, 1, false));
        ASSERT_TRUE(store.SetNumerator(series, QString(), Q("'З-' + NextCounter('ORDER')"), false));
    }

    QTemporaryDir m_dir;
};

TEST_F(CounterStoreTest, WhatOneProgramIssuesTheOtherStepsFrom) {
    TCounterFileStore admin(TCounterScope::All, Folder());
    TCounterFileStore server(TCounterScope::OrdinaryOnly, Folder());
    AddOrderCounter(admin);
    // The start value is the first value issued.
    EXPECT_EQ(admin.NextCounter(Q("ORDER")), Q("100"));
    EXPECT_EQ(server.NextNumber(Q("ORDERNO")), Q("З-101"));
    EXPECT_EQ(admin.GetCounter(Q("ORDER")), Q("101"));
    // A reset: nothing issued since, so the start value comes next.
    ASSERT_TRUE(admin.ResetCounter(Q("ORDER")));
    EXPECT_EQ(server.GetCounter(Q("ORDER")), QString());
    EXPECT_EQ(server.NextCounter(Q("ORDER")), Q("100"));
    // An edit that left the value as its dialog showed it (before that step) keeps the one issued.
    QString code = Q("ORDER");
    ASSERT_TRUE(admin.SetCounter(code, Q("Заказы за год"), Q("100"), QString(), QString(), ctNumeric, 1,
                                 false, true));
    EXPECT_EQ(server.NextCounter(Q("ORDER")), Q("101"));
    EXPECT_EQ(server.NumeratorCodes(), QStringList{Q("ORDERNO")});
}

TEST_F(CounterStoreTest, TwoProgramsSteppingAtOnceNeverShareAValue) {
    {
        TCounterFileStore admin(TCounterScope::All, Folder());
        AddOrderCounter(admin);
    }
    constexpr int Steps = 200;
    QStringList issued[2];
    std::atomic<int> busyAnswers{0};
    const auto stepper = [&](int which) {
        TCounterFileStore store(which == 0 ? TCounterScope::All : TCounterScope::OrdinaryOnly, Folder());
        // A store held past its wait says so and issues nothing; the program asks again, as a
        // user told "busy" would.
        while (issued[which].size() < Steps) {
            try {
                issued[which] << store.NextCounter(Q("ORDER"));
            } catch (const ECounterStoreError&) {
                ++busyAnswers;
            }
        }
    };
    std::thread first(stepper, 0);
    std::thread second(stepper, 1);
    first.join();
    second.join();
    QSet<QString> values(issued[0].begin(), issued[0].end());
    values.unite(QSet<QString>(issued[1].begin(), issued[1].end()));
    EXPECT_EQ(values.size(), 2 * Steps) << "busy answers: " << busyAnswers;
    EXPECT_TRUE(values.contains(Q("100")));
    EXPECT_TRUE(values.contains(QString::number(99 + 2 * Steps)));
}

TEST_F(CounterStoreTest, ALockedStoreIssuesNothingAndSaysWhy) {
    TCounterFileStore store(TCounterScope::All, Folder());
    AddOrderCounter(store);
    EXPECT_EQ(store.NextCounter(Q("ORDER")), Q("100"));
    {
        // Another program holds the store and does not let go.
        QLockFile other(Folder() + Q("counters.lock"));
        ASSERT_TRUE(other.tryLock(0));
        std::string told;
        try {
            store.NextCounter(Q("ORDER"));
        } catch (const ECounterStoreError& e) {
            told = e.Message().toStdString();
        }
        EXPECT_EQ(told, "Счетчики сейчас заняты другой программой. Значение не выдано; повторите позднее.");
    }
    // The value that was not issued is the next one.
    EXPECT_EQ(store.NextCounter(Q("ORDER")), Q("101"));
}

TEST_F(CounterStoreTest, ADamagedFileIsKeptAndNothingIsIssued) {
    {
        TCounterFileStore store(TCounterScope::All, Folder());
        AddOrderCounter(store);
        EXPECT_EQ(store.NextCounter(Q("ORDER")), Q("100"));
    }
    QByteArray damaged = FileBytes(CountersFileName);
    damaged.truncate(damaged.size() / 2);
    {
        QFile file(Folder() + CountersFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    TCounterFileStore store(TCounterScope::All, Folder());
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { store.NextCounter(Q("ORDER")); }, [&] { store.NextNumber(Q("ORDERNO")); },
             [&] { store.TableData(TCounterTable::Counters); }}) {
        try {
            operation();
            ADD_FAILURE() << "a damaged file was read";
        } catch (const ECounterStoreError& e) {
            EXPECT_TRUE(e.Message().startsWith(Q("Файл счетчиков поврежден"))) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains(Folder())) << e.Message().toStdString();
        }
    }
    // Never replaced by an empty table, whose counter would start over.
    EXPECT_EQ(FileBytes(CountersFileName), damaged);
}

TEST_F(CounterStoreTest, AWholeTableReadBeforeAStepIsRefused) {
    TCounterFileStore admin(TCounterScope::All, Folder());
    TCounterFileStore server(TCounterScope::OrdinaryOnly, Folder());
    AddOrderCounter(admin);
    const Variant read = server.TableData(TCounterTable::Counters);
    EXPECT_EQ(admin.NextCounter(Q("ORDER")), Q("100"));
    try {
        server.SetTableData(TCounterTable::Counters, read);
        ADD_FAILURE() << "a stale table was taken";
    } catch (const ECounterStoreError& e) {
        EXPECT_TRUE(e.Message().contains(Q("изменена на сервере"))) << e.Message().toStdString();
    }
    EXPECT_EQ(admin.GetCounter(Q("ORDER")), Q("100"));

    // Read again, changed and saved: taken, with the system's entry it carries.
    TClientDataSet table;
    table.SetData(server.TableData(TCounterTable::Counters));
    const Variant version = TDataPacket::FromVariant(server.TableData(TCounterTable::Counters))
                                .Metadata->Property(CounterTableVersionProperty);
    table.Append();
    table.FieldByName(CF::Code)->SetAsString(Q("SYS"));
    table.FieldByName(CF::Type)->SetAsInteger(ctNumeric);
    table.FieldByName(CF::Increment)->SetAsInteger(1);
    table.FieldByName(CF::CurrentValue)->SetAsString(Q("41"));
    table.FieldByName(CF::Flags)->SetAsInteger(-1);
    table.Post();
    table.MergeChangeLog();
    TDataPacket packet = table.DataPacket();
    auto metadata = std::make_shared<TPacketMetadata>(*packet.Metadata);
    metadata->SetProperty(CounterTableVersionProperty, version);
    packet.Metadata = metadata;
    server.SetTableData(TCounterTable::Counters, packet.ToVariant());
    // The system's entry is the administration manager's only.
    EXPECT_EQ(server.NextCounter(Q("SYS")), QString());
    EXPECT_EQ(admin.NextCounter(Q("SYS")), Q("42"));
    EXPECT_EQ(server.NextCounter(Q("ORDER")), Q("101"));
}

} // namespace
