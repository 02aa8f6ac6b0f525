// The system's ADO dataset on each engine, through a connection of the connections file.

#include "AdoSuite.h"

#include <adokit/QzADODataSet.h>
#include <sqldb/SqlStatement.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TEST_P(AdoSuite, ADODataSetOpensWithTheConnectionsTimeoutAndSendsItsBatch) {
    Db().Execute(Q("CREATE TABLE goods (id INTEGER NOT NULL PRIMARY KEY, title VARCHAR(30) NOT NULL, "
                   "price NUMERIC(10,2))"));
    Db().Execute(Q("INSERT INTO goods VALUES (1, 'Чай', 120.50), (2, 'Кофе', 300), (3, 'Сахар', 80)"));
    Db().SetCommandTimeout(7);
    const auto ds = CreateQzADODataSet(Q("SELECT id, title, price FROM goods WHERE price > :low ORDER BY id"),
                                       &Db(), Q("dsGoods"));
    ds->Parameters().ParamByName(Q("low"))->SetValue(100);
    ds->Open();
    EXPECT_EQ(ds->CommandTimeout(), 7);
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->FieldByName(Q("price"))->DataType(), TFieldType::ftFloat);
    EXPECT_DOUBLE_EQ(ds->FieldByName(Q("price"))->AsFloat(), 120.5);

    EXPECT_TRUE(ds->IsValueExists(Q("title"), Q("кофе")));
    EXPECT_FALSE(ds->IsValueExists(Q("title"), Q("Сахар"))); // not among the rows read

    ds->Append();
    ds->FieldByName(Q("id"))->SetAsInteger(4);
    ds->FieldByName(Q("title"))->SetAsString(Q("Мёд"));
    ds->FieldByName(Q("price"))->SetAsFloat(450.25);
    ds->Post();
    EXPECT_TRUE(ds->IsValueExists(Q("id"), 4));
    EXPECT_EQ(Scalar(Q("SELECT COUNT(*) FROM goods")).ToInt(), 3);
    ds->UpdateBatch();
    EXPECT_EQ(Scalar(Q("SELECT title FROM goods WHERE id = 4")).ToString(), Q("Мёд"));
    EXPECT_DOUBLE_EQ(Scalar(Q("SELECT price FROM goods WHERE id = 4")).ToDouble(), 450.25);

    // A table named in the connections file's provider sections is checked, never pasted.
    TQzADODataSet table;
    table.SetConnection(&Db());
    table.SetCommand(Q("goods"), int(TCommandType::cmdTableDirect));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 4);
}
