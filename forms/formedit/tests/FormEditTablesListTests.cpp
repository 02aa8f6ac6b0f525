// The tables-list reader: the demo site's list is taken and describes the shop's tables as its
// database script makes them; whatever else is refused whole with a message, and the dataset gets
// the blank list.

#include "formedit/MDTablesList.h"

#include <dataclient/QzClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/Fields.h>

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace {

QByteArray SiteFile(const char* relative) {
    QFile file(QStringLiteral(VORNA_SOURCE_DIR "/resources/demo/site/") + QLatin1String(relative));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(relative);
    return file.readAll();
}

// Table name -> its columns in order, from the "create table" statements of the script.
std::map<QString, QStringList> ScriptTables(const QString& script) {
    std::map<QString, QStringList> tables;
    static const QRegularExpression table(QStringLiteral(R"(create table (\w+) \(([^;]*)\);)"));
    static const QRegularExpression column(QStringLiteral(R"(^\s*(\w+) )"), QRegularExpression::MultilineOption);
    for (auto it = table.globalMatch(script); it.hasNext();) {
        const auto match = it.next();
        QStringList& columns = tables[match.captured(1)];
        for (auto c = column.globalMatch(match.captured(2)); c.hasNext();)
            columns << c.next().captured(1);
    }
    return tables;
}

QStringList Column(TDataSet& rows, const QString& field) {
    QStringList values;
    for (rows.First(); !rows.Eof(); rows.Next())
        values << rows.FieldByName(field)->AsString();
    return values;
}

TEST(FormEditTablesList, TheDemoListDescribesTheTablesOfTheShopsScript) {
    TQzClientDataSet tables;
    QString error;
    ASSERT_TRUE(LoadDBTablesList(SiteFile("DB/DEMO.xml"), tables, error)) << error.toStdString();
    const auto expected = ScriptTables(QString::fromUtf8(SiteFile("DB/demo.sql")));
    ASSERT_FALSE(expected.empty());
    std::map<QString, QStringList> listed;
    auto* fields = dynamic_cast<TDataSetField*>(tables.FieldByName(DBTablesFieldsName));
    ASSERT_NE(fields, nullptr);
    for (tables.First(); !tables.Eof(); tables.Next())
        listed[tables.FieldByName(QStringLiteral("NAME"))->AsString()] = Column(*fields->NestedDataSet(),
                                                                               QStringLiteral("NAME"));
    EXPECT_EQ(listed, expected);
}

TEST(FormEditTablesList, WhatIsNoListIsRefusedWholeAndGivesTheBlankList) {
    const QByteArray demo = SiteFile("DB/DEMO.xml");
    TDataPacket lacking = BlankDBTablesPacket();
    auto metadata = std::make_shared<TPacketMetadata>(*lacking.Metadata);
    metadata->Fields.erase(metadata->Fields.begin() + 2); // KEYFIELD
    lacking.Metadata = metadata;
    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty", QByteArray(), "поврежден"},
        {"truncated", demo.left(demo.size() / 2), "поврежден"},
        {"not a packet", QByteArray("[DEMO]\nConnectionString=secret\n"), "поврежден"},
        {"binary cut short", BlankDBTablesPacket().ToBinary().chopped(5), "поврежден"},
        {"a field missing", lacking.ToXml(), "нет поля KEYFIELD"},
        {"the field list hidden",
         QByteArray(demo).replace(
             R"(<field name="adoDBFields" type="29" size="0" precision="0" attributes="0")",
             R"(<field name="adoDBFields" type="29" size="0" precision="0" attributes="5")"),
         "нет поля adoDBFields"},
        {"too large", QByteArray(MaxDBTablesListSize + 1, ' '), "слишком велик"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQzClientDataSet tables;
        QString error;
        EXPECT_FALSE(LoadDBTablesList(c.bytes, tables, error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        ASSERT_TRUE(tables.Active());
        EXPECT_EQ(tables.RecordCount(), 0);
        EXPECT_NE(tables.FindField(DBTablesFieldsName), nullptr);
    }
}

} // namespace
