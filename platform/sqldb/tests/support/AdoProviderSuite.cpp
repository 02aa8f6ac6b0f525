// A provider over the ADO dataset on each engine: every record of a closed dataset goes from the
// statement straight into the packet when nothing could see the difference, and the packet is
// the one the records read through the dataset give.

#include "AdoDataSetSuite.h"

#include <dataset/DBErrors.h>
#include <dataset/DataPacket.h>
#include <dataset/DataSource.h>
#include <dataset/Provider.h>
#include <sqldb/SqlStatement.h>

#include <functional>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Counts the records that went past the row store.
class CountingDataSet : public TADODataSet {
public:
    void ReadDirect(const std::vector<TField*>& fields, const TRecordSink& sink) override {
        ++directReads;
        TADODataSet::ReadDirect(fields, sink);
    }
    int directReads = 0;
};

struct Reply {
    QByteArray packet;
    int records = 0;
};

Reply GetAll(TDataSetProvider& provider, int count = -1) {
    Reply reply;
    Variant params;
    Variant ownerData;
    const Variant packet = provider.GetRecords(count, reply.records, 0, QString(), params, ownerData);
    reply.packet = packet.Bytes();
    return reply;
}

// What the provider sends for a dataset it finds open: the records read through the dataset.
Reply ReadThroughDataSet(TADODataSet& ds) {
    TDataSetProvider provider;
    provider.SetDataSet(&ds);
    ds.Open();
    const Reply reply = GetAll(provider);
    ds.Close();
    return reply;
}

// A way of showing the rows that a straight read must keep.
struct ShowCase {
    const char* name;
    std::function<void(TADODataSet&)> set;
};

// Reads the records of the closed dataset through it, then straight by `provider`, which must
// give the same packet: the straight reply.
Reply ReadStraightAsThroughTheDataSet(CountingDataSet& ds, TDataSetProvider& provider) {
    const Reply expected = ReadThroughDataSet(ds);
    EXPECT_EQ(ds.directReads, 0);
    provider.SetDataSet(&ds);
    const Reply direct = GetAll(provider);
    EXPECT_EQ(ds.directReads, 1);
    EXPECT_EQ(direct.records, expected.records);
    EXPECT_EQ(direct.packet, expected.packet);
    return direct;
}

} // namespace

TEST_P(AdoDataSetSuite, ProviderPacketsOfEveryColumnTypeAreTheSameReadStraightOrThroughTheDataSet) {
    Db().Execute(
        Q("CREATE TABLE kinds (id INTEGER NOT NULL PRIMARY KEY, small SMALLINT, big BIGINT, flag BOOLEAN, "
          "name VARCHAR(40), code CHAR(5), memo TEXT, amount NUMERIC(12,2), wide NUMERIC(30,10), "
          "ratio DOUBLE PRECISION, born DATE, at TIME, stamp %1, guid %2, data %3)")
            .arg(Q(E().DateTimeType), Q(E().GuidType), Q(E().BlobType)));
    Db().Execute(Q("INSERT INTO kinds (id, small, big, flag, name, code, memo, amount, wide, ratio, born, "
                   "at, stamp, guid) "
                   "VALUES (1, -32768, 9223372036854775807, TRUE, 'Контрагент «ёж»', 'A1', 'строка\nвторая', "
                   "-12.50, 12345678901234567890.0123456789, 0.1, '2024-02-29', '13:45:30', "
                   "'2024-02-29 13:45:30.25', '{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}'), "
                   "(2, 0, -5, FALSE, '', '', '', 0, -0.0000000001, -1e300, '0001-01-01', '00:00:00', "
                   "'1899-12-29 06:00:00', NULL), "
                   "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
    TSqlStatement blob(Db(), Q("UPDATE kinds SET data = ? WHERE id = ?"));
    blob.SetParam(0, Variant::FromBytes(QByteArray("\x00\x01\xff\x80", 4)));
    blob.SetParam(1, Variant(1));
    blob.Execute();
    blob.SetParam(0, Variant::FromBytes(QByteArray()));
    blob.SetParam(1, Variant(2));
    blob.Execute();

    const ShowCase cases[] = {
        {"as opened", [](TADODataSet&) {}},
        {"decimals as floats", [](TADODataSet& ds) { ds.SetEnableBCD(false); }},
        {"at most two records", [](TADODataSet& ds) { ds.SetMaxRecords(2); }},
        {"persistent fields of some columns",
         [](TADODataSet& ds) {
             ds.CreateField(Q("memo"), TFieldType::ftMemo);
             ds.CreateField(Q("id"), TFieldType::ftInteger);
             ds.CreateField(Q("data"), TFieldType::ftBlob);
         }},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingDataSet ds;
        ds.SetConnection(&Db());
        ds.SetCommandText(Q("SELECT * FROM kinds ORDER BY id"));
        c.set(ds);
        TDataSetProvider provider;
        const Reply direct = ReadStraightAsThroughTheDataSet(ds, provider);
        EXPECT_FALSE(ds.Active());
        // Everything went: the dataset is closed, so the next request reads the records anew.
        const Reply again = GetAll(provider);
        EXPECT_EQ(ds.directReads, 2);
        EXPECT_EQ(again.packet, direct.packet);
        const TDataPacket packet = TDataPacket::FromVariant(Variant::FromBytes(direct.packet));
        EXPECT_EQ(int(packet.Data.Rows.size()), c.name == std::string("at most two records") ? 2 : 3);
    }
}

TEST_P(AdoDataSetSuite, ProviderPacketsOfEveryKindOfTextAreTheSameReadStraightOrThroughTheDataSet) {
    // Texts go from the engine's bytes into the packet where they are plain UTF-8, and through a
    // string where they are not: either way the packet must be the one the dataset's strings give.
    const bool sqlite = E().Engine == TSqlEngine::SQLite;
    Db().Execute(
        Q("CREATE TABLE texts (id INTEGER NOT NULL PRIMARY KEY, memo TEXT, name VARCHAR(8), code CHAR(4))"));
    const QString texts[] = {
        QString(), Q(""), Q("plain"), Q("Контрагент «ёж» 17"), Q("смайл \U0001F600 и \U0001D11E"),
        Q("тире — и €"), Q("не символы \uFFFF \uFDD0"), Q("\uFEFFс меткой"), Q("метка \uFEFF внутри"),
        // Around the length a short text's room holds (42 units, 126 bytes) and far past it.
        Q("ж").repeated(42), Q("ж").repeated(43), Q("ж").repeated(63) + Q("z"), Q("ж").repeated(64),
        Q("x").repeated(127), Q("€").repeated(42) + Q("\U0001F600"), Q("длинный текст ").repeated(400)};
    TSqlStatement insert(Db(), Q("INSERT INTO texts (id, memo) VALUES (?, ?)"));
    int id = 0;
    for (const QString& text : texts) {
        insert.SetParams({++id, text.isNull() ? Variant::Null() : Variant(text)});
        insert.Execute();
    }
    if (sqlite) {
        // Bytes that are not plain UTF-8 stored as texts, a text with a NUL, and numbers stored
        // in a text column.
        const QByteArray bytes[] = {QByteArray("\xC0\xAF"),
                                    QByteArray("\xC1\xBF длинная"),
                                    QByteArray("\xE0\x9F\xBF \xF0\x8F\xBF\xBF"),
                                    QByteArray("\xED\xA0\x80 суррогат \xED\xBF\xBF"),
                                    QByteArray("обрыв \xD0"),
                                    QByteArray("\xD0\xD0\x9F"),
                                    QByteArray("лишнее \x80\xBF"),
                                    QByteArray("\xFF\xFE"),
                                    QByteArray("за пределом \xF4\x90\x80\x80"),
                                    QByteArray("\xEF\xBB\xBF"),
                                    QByteArray("нуль\0внутри", 21),
                                    QByteArray("ж").repeated(100) + "\xD0",
                                    QByteArray("ж").repeated(40) + "\xF0\x9F\x98"};
        TSqlStatement raw(Db(), Q("INSERT INTO texts (id, memo) VALUES (?, CAST(? AS TEXT))"));
        for (const QByteArray& b : bytes) {
            raw.SetParams({++id, Variant::FromBytes(b)});
            raw.Execute();
        }
        Db().Execute(Q("INSERT INTO texts (id, memo) VALUES (%1, 42), (%2, 1.5), (%3, -7)")
                         .arg(id + 1)
                         .arg(id + 2)
                         .arg(id + 3));
        id += 3;
        // The engine keeps texts longer than their column's size as they are.
        Db().Execute(Q("UPDATE texts SET name = memo, code = memo"));
    } else {
        Db().Execute(Q("UPDATE texts SET name = left(memo, 8), code = left(memo, 4)"));
    }

    const ShowCase cases[] = {
        {"as opened", [](TADODataSet&) {}},
        {"persistent text fields",
         [](TADODataSet& ds) {
             ds.CreateField(Q("id"), TFieldType::ftInteger);
             ds.CreateField(Q("name"), TFieldType::ftString, 8);
             ds.CreateField(Q("memo"), TFieldType::ftMemo);
         }},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingDataSet ds;
        ds.SetConnection(&Db());
        ds.SetCommandText(Q("SELECT * FROM texts ORDER BY id"));
        c.set(ds);
        TDataSetProvider provider;
        EXPECT_EQ(ReadStraightAsThroughTheDataSet(ds, provider).records, id);
    }
    // The texts themselves came through, not only alike on both ways.
    CountingDataSet ds;
    ds.SetConnection(&Db());
    ds.SetCommandText(Q("SELECT id, memo FROM texts ORDER BY id"));
    TDataSetProvider provider;
    provider.SetDataSet(&ds);
    const TDataPacket packet = TDataPacket::FromVariant(Variant::FromBytes(GetAll(provider).packet));
    ASSERT_EQ(int(packet.Data.Rows.size()), id);
    for (std::size_t row = 0; row < std::size(texts); ++row) {
        const Variant& memo = packet.Data.Rows[row].Values[1];
        if (texts[row].isNull())
            EXPECT_TRUE(memo.IsEmptyOrNull());
        else
            EXPECT_EQ(memo.ToString(), texts[row]) << row;
    }
}

TEST_P(AdoDataSetSuite, ProviderPacketsAreWholeWhenAReadIsFarLargerOrSmallerThanTheLast) {
    // A straight read starts with the room of the last one: a read that outgrows it by far, or
    // takes a sliver of it, still gives the packet the records read through the dataset give, and
    // a small packet does not keep the megabytes of room made for it.
    Db().Execute(Q("CREATE TABLE numbered AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                   "WHERE i < 100000) SELECT i AS id, 'Контрагент ' || i AS name FROM n"));
    CountingDataSet ds;
    ds.SetConnection(&Db());
    TDataSetProvider provider;
    for (const int rows : {3, 100000, 1, 0, 20000}) {
        SCOPED_TRACE(rows);
        ds.SetCommandText(Q("SELECT id, name FROM numbered WHERE id <= %1 ORDER BY id").arg(rows));
        const Reply direct = ReadStraightAsThroughTheDataSet(ds, provider);
        EXPECT_EQ(direct.records, rows);
        if (rows < 100) {
            EXPECT_LT(direct.packet.capacity(), 64 * 1024);
        }
        ds.directReads = 0;
    }
}

TEST_P(AdoDataSetSuite, ProviderReadsThroughTheDataSetWhateverCouldSeeTheRecords) {
    const auto noop = [](TDataSet&) {};
    TADODataSet master;
    master.SetConnection(&Db());
    master.SetCommandText(Q("SELECT DISTINCT dept FROM person"));
    master.Open();
    TDataSource masterSource(&master);
    TDataSource listener;
    TADODataSet source;
    source.SetConnection(&Db());
    source.SetCommandText(Q("SELECT * FROM person"));
    source.Open();

    struct Case {
        const char* name;
        std::function<void(TADODataSet&)> set;
        int count = -1;
    };
    const Case cases[] = {
        {"BeforeOpen", [&](TADODataSet& ds) { ds.BeforeOpen = noop; }},
        {"AfterOpen", [&](TADODataSet& ds) { ds.AfterOpen = noop; }},
        {"BeforeScroll", [&](TADODataSet& ds) { ds.BeforeScroll = noop; }},
        {"AfterScroll", [&](TADODataSet& ds) { ds.AfterScroll = noop; }},
        {"BeforeClose", [&](TADODataSet& ds) { ds.BeforeClose = noop; }},
        {"AfterClose", [&](TADODataSet& ds) { ds.AfterClose = noop; }},
        {"OnCalcFields", [&](TADODataSet& ds) { ds.OnCalcFields = noop; }},
        {"filter",
         [](TADODataSet& ds) {
             ds.SetFilter(Q("dept = 20"));
             ds.SetFiltered(true);
         }},
        {"data source", [&](TADODataSet& ds) { listener.SetDataSet(&ds); }},
        {"calculated field",
         [](TADODataSet& ds) {
             ds.CreateField(Q("name"), TFieldType::ftString, 40);
             ds.CreateField(Q("twice"), TFieldType::ftInteger, -1, TFieldKind::fkCalculated);
         }},
        {"lookup field",
         [](TADODataSet& ds) {
             ds.CreateField(Q("name"), TFieldType::ftString, 40);
             ds.CreateField(Q("other"), TFieldType::ftString, 40, TFieldKind::fkLookup);
         }},
        {"order", [](TADODataSet& ds) { ds.SetIndexFieldNames(Q("name")); }},
        {"master", [&](TADODataSet& ds) { ds.SetDataSource(&masterSource); }},
        {"rows kept from before",
         [&](TADODataSet& ds) {
             ds.SetCommandText(QString());
             ds.Clone(source);
             ds.Close();
         }},
        {"part of the records", [](TADODataSet&) {}, 2},
        {"open already", [](TADODataSet& ds) { ds.Open(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingDataSet ds;
        ds.SetConnection(&Db());
        ds.SetCommandText(Q("SELECT * FROM person"));
        c.set(ds);
        TDataSetProvider provider;
        provider.SetDataSet(&ds);
        const Reply reply = GetAll(provider, c.count);
        EXPECT_EQ(ds.directReads, 0);
        EXPECT_GT(reply.records, 0);
        listener.SetDataSet(nullptr);
    }
}

TEST_P(AdoDataSetSuite, ProviderRaisesTheStatementsErrorOfAStraightReadAndClosesTheDataSet) {
    // The third row is not JSON: SQLite fails while stepping to it, PostgreSQL while running.
    const QString notJson = Q("CASE WHEN id = 3 THEN 'x' ELSE '1' END");
    const QString failing = Q("SELECT id, %1 AS v FROM person ORDER BY id")
                                .arg(E().Engine == TSqlEngine::SQLite ? Q("json(%1)").arg(notJson)
                                                                      : Q("CAST(%1 AS JSON)").arg(notJson));
    CountingDataSet ds;
    ds.SetConnection(&Db());
    ds.SetCommandText(failing);
    QString throughDataSet;
    try {
        ds.Open();
        ADD_FAILURE() << "the statement did not fail";
    } catch (const Exception& e) {
        throughDataSet = e.Message();
    }
    ASSERT_FALSE(ds.Active());

    TDataSetProvider provider;
    provider.SetDataSet(&ds);
    try {
        GetAll(provider);
        ADD_FAILURE() << "the request did not fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), throughDataSet);
    }
    if (E().Engine == TSqlEngine::SQLite) {
        EXPECT_EQ(ds.directReads, 1);
    }
    EXPECT_FALSE(ds.Active());

    ds.SetCommandText(Q("SELECT id, name FROM person ORDER BY id"));
    const Reply reply = GetAll(provider);
    EXPECT_EQ(reply.records, 3);
    EXPECT_FALSE(ds.Active());

    // Read through the dataset, the statement fails in the open, which fires no close event; a
    // straight read that fails half way must fire none either.
    ds.SetCommandText(failing);
    int closed = 0;
    ds.AfterClose = [&](TDataSet&) { ++closed; };
    EXPECT_THROW(GetAll(provider), Exception);
    EXPECT_EQ(closed, 0);
}
