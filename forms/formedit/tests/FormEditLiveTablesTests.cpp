// The editor's tables list: the demo's data dictionary, with what the live database holds beyond
// it joined as the editor offers it, whole names and all, the dictionary itself left as it was;
// and the line that says what is not described.

#include "formedit/MDLiveTables.h"
#include "formedit/MDTablesList.h"
#include "formedit/TableScripts.h"

#include <dataclient/QzClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/Fields.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Throws when the demo file is missing, so the test stops with the file's name rather than with a
// puzzling failure on an empty list.
QByteArray DemoList() {
    QFile file(QStringLiteral(VORNA_SOURCE_DIR "/resources/demo/site/DB/DEMO.xml"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("DEMO.xml");
    return file.readAll();
}

struct FieldRow {
    int num;
    QString name, caption;
};

// Locating the table moves the cursor of the given list, and the nested data set then shows the
// fields of that row; the order of these two steps matters. A table that is not listed gives no
// rows.
std::vector<FieldRow> Fields(TCustomClientDataSet& tables, const QString& table) {
    std::vector<FieldRow> rows;
    if (!LocateListedTable(tables, table)) return rows;
    TDataSet* nested = static_cast<TDataSetField*>(tables.FieldByName(DBTablesFieldsName))->NestedDataSet();
    for (nested->First(); !nested->Eof(); nested->Next())
        rows.push_back({nested->FieldByName(QStringLiteral("NUM"))->AsInteger(),
                        nested->FieldByName(QStringLiteral("NAME"))->AsString(),
                        nested->FieldByName(QStringLiteral("CAPTION"))->AsString()});
    return rows;
}

} // namespace

TEST(FormEditLiveTables, TheLiveDatabaseJoinsTheDictionaryWithoutChangingIt) {
    TQzClientDataSet dictionary;
    QString error;
    ASSERT_TRUE(LoadDBTablesList(DemoList(), dictionary, error)) << error.toStdString();
    // Taken before the packet is made, for the byte comparison near the end.
    const QByteArray before = dictionary.Data().Bytes();

    // All additions go into this packet, one after another, and each call sees what the earlier
    // ones have added.
    TDataPacket packet = EditorTablesPacket(&dictionary);
    // PostgreSQL lists the dictionary's "MDDOCS" as "mddocs": no new table.
    const QString longName = QStringLiteral("supplier_price_list_positions_of_the_year");
    // Five names go in and two come back, in the order given. "goods" and "mddocs" match the
    // dictionary regardless of letter case, and "SUPPLIERS" repeats the "suppliers" added by this
    // same call.
    EXPECT_EQ(AddUndescribedTables(packet, {QStringLiteral("goods"), QStringLiteral("mddocs"),
                                            QStringLiteral("suppliers"), longName, QStringLiteral("SUPPLIERS")}),
              (QStringList{QStringLiteral("suppliers"), longName}));
    // The goods' new column joins after the described ones; the described ones stay as they are.
    EXPECT_EQ(AddUndescribedFields(packet, QStringLiteral("GOODS"),
                                   {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("barcode")}),
              QStringList{QStringLiteral("barcode")});
    // The table joined without fields a moment ago, so all three names are new. It must be added
    // first: fields of an unlisted table, as with "nosuch" below, are dropped and the result is
    // empty.
    EXPECT_EQ(AddUndescribedFields(packet, QStringLiteral("suppliers"),
                                   {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CATEGORY")}),
              (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CATEGORY")}));
    EXPECT_TRUE(AddUndescribedFields(packet, QStringLiteral("nosuch"), {QStringLiteral("ID")}).isEmpty());

    TQzClientDataSet offered;
    // Loaded only after the last addition, so that the checks below read the finished packet.
    offered.SetDataPacket(packet);
    // Also puts the cursor on the row whose fields the next lines read, hence the fatal form.
    ASSERT_TRUE(LocateListedTable(offered, longName));
    EXPECT_EQ(offered.FieldByName(QStringLiteral("NAME"))->AsString(), longName) << "kept whole";
    EXPECT_EQ(offered.FieldByName(QStringLiteral("DESCR"))->AsString(), QStringLiteral("не описана в словаре данных"));
    EXPECT_TRUE(offered.FieldByName(QStringLiteral("KEYFIELD"))->AsString().isEmpty());

    const std::vector<FieldRow> goods = Fields(offered, QStringLiteral("goods"));
    // Nine described fields plus "barcode".
    ASSERT_EQ(goods.size(), 10u);
    EXPECT_EQ(goods[2].caption, QStringLiteral("Наименование")) << "the dictionary's caption kept";
    // Numbering goes on from the described fields: the tenth row, at index 9, gets number 10.
    EXPECT_EQ(goods[9].num, 10);
    EXPECT_EQ(goods[9].name, QStringLiteral("barcode"));
    // With no description to draw on, the caption is the column name itself.
    EXPECT_EQ(goods[9].caption, QStringLiteral("barcode"));
    const std::vector<FieldRow> suppliers = Fields(offered, QStringLiteral("suppliers"));
    ASSERT_EQ(suppliers.size(), 3u);
    // A table that had no fields starts its numbering at 1.
    EXPECT_EQ(suppliers[0].num, 1);
    EXPECT_EQ(suppliers[2].name, QStringLiteral("CATEGORY"));
    // The list holds the name as "suppliers"; asking in capitals finds it all the same.
    EXPECT_EQ(DBTableFieldNames(&offered, QStringLiteral("SUPPLIERS")),
              (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CATEGORY")}));

    EXPECT_EQ(dictionary.Data().Bytes(), before) << "the hooker's list is not the editor's";
    EXPECT_EQ(Fields(dictionary, QStringLiteral("goods")).size(), 9u);

    // Without a dictionary the live tables are the list.
    TDataPacket blank = EditorTablesPacket(nullptr);
    // A null dictionary still gives a packet with the list's structure, so tables can be added to
    // it directly.
    EXPECT_EQ(AddUndescribedTables(blank, {QStringLiteral("t1")}), QStringList{QStringLiteral("t1")});
}

TEST(FormEditLiveTables, TheLineSaysWhatIsNotDescribedAndHowToDescribeIt) {
    // The common tail of every line that is not empty.
    const QString how = QStringLiteral("\"Каталог базы данных\" → \"Синхронизация\".");
    const QStringList tables = {QStringLiteral("suppliers"), QStringLiteral("prices")};
    // The inputs are the undescribed tables, the chosen table and that table's undescribed fields.
    // An empty expected line means there is nothing to report. With a table chosen, the other
    // undescribed tables are not mentioned: "prices" is absent from the first case, and "goods"
    // without fields gives no line at all. The wording also changes between one name and several.
    const struct {
        const char* what;
        QStringList tables;
        QString table;
        QStringList fields;
        QString line;
    } cases[] = {
        {"the chosen table", tables, QStringLiteral("suppliers"), {},
         QStringLiteral("Таблица \"suppliers\" не описана в словаре данных; описать ее: ") + how},
        {"a field of a described table", tables, QStringLiteral("goods"), {QStringLiteral("barcode")},
         QStringLiteral("Поле \"barcode\" таблицы \"goods\" не описано в словаре данных; описать его: ") + how},
        {"fields", {}, QStringLiteral("goods"), {QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("Поля \"a\", \"b\" таблицы \"goods\" не описаны в словаре данных; описать их: ") + how},
        {"no table chosen", tables, QString(), {},
         QStringLiteral("Таблицы \"suppliers\", \"prices\" не описаны в словаре данных; описать их: ") + how},
        {"many", {"a", "b", "c", "d", "e", "f", "g"}, QString(), {},
         QStringLiteral("Таблицы \"a\", \"b\", \"c\", \"d\", \"e\" и еще 2 не описаны в словаре данных; описать "
                        "их: ") +
             how},
        {"a described table", tables, QStringLiteral("goods"), {}, QString()},
        {"all described", {}, QString(), {}, QString()},
    };
    // In the case "many" seven tables are undescribed: the first five are named and the remaining
    // 7 - 5 = 2 are only counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UndescribedNotice(c.tables, c.table, c.fields).toStdString(), c.line.toStdString());
    }
}
