/*
 * Builds a sample generator input and runs the scripts made from it on a live database. The test
 * creates its tables once, then for each dialect generates the scripts anew, fills GOODS through
 * the INSERT, reads it back through Rows, and changes it with the UPDATE and DELETE. The tables
 * and the two rows numbered from 90 last through all the passes, so a pass has to clear the low
 * IDs before it inserts its own.
 */
#include "TableScriptsFixture.h"

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

// Engine, Partition and Conditions keep their defaults here; a caller that needs them sets them on
// the returned copy.
TTableScriptInput WorkedExample(int dialect) {
    TTableScriptInput in;
    in.Dialect = dialect;
    in.Table = QStringLiteral("GOODS");
    in.KeyField = QStringLiteral("ID");
    in.NodeUsesPostings = true;
    in.TableListed = true;
    in.UsePartitions = in.UsePermissions = in.UsePosting = true;
    // Same fields as the GOODS table the test creates. PARTITION, OWNER and POSTID are listed here
    // but are not among the columns below.
    in.TableFields = {QStringLiteral("ID"),   QStringLiteral("PARTITION"), QStringLiteral("OWNER"),
                      QStringLiteral("POSTID"), QStringLiteral("NAME"),    QStringLiteral("PRICE"),
                      QStringLiteral("UNIT_ID")};
    TTableScriptColumn name;
    name.SQLExpression = name.Name = QStringLiteral("NAME");
    name.Order = otAsc;
    TTableScriptColumn price;
    price.SQLExpression = price.Name = QStringLiteral("PRICE");
    // UNIT_ID is what GOODS stores; the SELECT shows the NAME of the UNITS row with that ID under
    // the alias UNIT_NAME, so 1 comes out as "шт".
    TTableScriptColumn unit;
    unit.Kind = ctView;
    unit.SQLExpression = QStringLiteral("UNIT_ID");
    unit.Name = QStringLiteral("UNIT_NAME");
    unit.LookupNodeFound = unit.LookupIsTable = true;
    unit.LookupTable = QStringLiteral("UNITS");
    unit.LookupTableFields = {QStringLiteral("ID"), QStringLiteral("NAME")};
    unit.LookupKeyField = QStringLiteral("ID");
    unit.LookupResultField = QStringLiteral("NAME");
    in.Columns = {name, price, unit};
    return in;
}

namespace {

// The rows the SELECT gives, as "ID NAME PRICE UNIT_NAME" texts in its order.
QStringList Rows(TSqlConnection& connection, const QString& select, const QString& owner) {
    TSqlStatement st(connection, select);
    st.SetParam(QStringLiteral("POSTID"), Variant(7));
    st.SetParam(QStringLiteral("OWNER"), Variant(owner));
    st.Open();
    QStringList rows;
    // PRICE passes through a double so that a numeric(10, 2) reads the same whatever zeros the
    // engine pads it with: 300, not 300.00.
    while (st.Next())
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(st.Value(QStringLiteral("ID")).ToString(), st.Value(QStringLiteral("NAME")).ToString(),
                         QString::number(st.Value(QStringLiteral("PRICE")).ToDouble()),
                         st.Value(QStringLiteral("UNIT_NAME")).ToString());
    return rows;
}

} // namespace

// Each engine's test executable instantiates the suite for its engine; the others have none.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TableScriptsOnDatabase);

void TableScriptsOnDatabase::SetUp() {
    VORNA_OPEN_TEST_DATABASE(db, GetParam().Engine);
}

TEST_P(TableScriptsOnDatabase, TheGeneratedStatementsRunWithBoundValues) {
    TSqlConnection connection(db->ConnectionString());
    connection.Open();
    connection.Execute(QStringLiteral("CREATE TABLE UNITS (ID integer primary key, NAME varchar(20))"));
    connection.Execute(QStringLiteral(
        "CREATE TABLE GOODS (ID integer primary key, PARTITION varchar(20), OWNER varchar(20), POSTID integer, "
        "NAME varchar(40), PRICE numeric(10, 2), UNIT_ID integer)"));
    connection.Execute(QStringLiteral("INSERT INTO UNITS (ID, NAME) VALUES (1, 'шт')"));
    // A row of another partition and a row of another owner, which the SELECT must not show.
    connection.Execute(QStringLiteral(
        "INSERT INTO GOODS (ID, PARTITION, OWNER, POSTID, NAME, PRICE, UNIT_ID) VALUES "
        "(90, 'other', 'anna', 7, 'Чужой раздел', 1, 1), (91, 'O''Brien', 'boris', 7, 'Чужой владелец', 1, 1)"));

    // Every dialect a connection may name, the T-SQL and Access ones too: what is generated for
    // this engine runs on it.
    for (int dialect : {0, 1, 2, 3}) {
        SCOPED_TRACE(dialect);
        // Clears rows 1 to 3 of the previous dialect, whose keys would clash with the inserts
        // below, and spares rows 90 and 91.
        connection.Execute(QStringLiteral("DELETE FROM GOODS WHERE ID < 90"));
        TTableScriptInput in = WorkedExample(dialect);
        in.Engine = GetParam().Engine;
        // Rows binds no PARTITION, so this value has to stand in the SELECT text itself, with its
        // quote properly escaped.
        in.Partition = QStringLiteral("O'Brien");
        // A condition on the name: a literal with a quote of its own, and a parameter.
        TFilterCondition like;
        like.FieldName = QStringLiteral("D.NAME");
        like.Template = ftTextContains;
        like.Value = QStringLiteral("'");
        TFilterCondition cheap;
        // The OR must stay grouped apart from the partition and owner tests: rows 90 and 91 cost
        // 1, below the bound 7, and would slip through otherwise.
        cheap.Connector = fcOr;
        cheap.FieldName = QStringLiteral("D.PRICE");
        cheap.Template = ftLess;
        cheap.Value = QStringLiteral(":POSTID");
        in.Conditions[tckSelect] = {like, cheap};
        const TTableScripts scripts = GenerateTableScripts(in, 0, {});
        EXPECT_FALSE(scripts.Update.contains(QStringLiteral(":PARTITION"))) << "a fixed partition is not set";

        TSqlStatement insert(connection, scripts.Insert);
        // One prepared statement serves all three rows, with each parameter bound again per call.
        // UNIT_ID is not among them, as it belongs to a lookup; the UPDATE after the inserts fills
        // it so that UNIT_NAME has a row to find.
        auto insertRow = [&](int id, const QString& name, double price) {
            insert.SetParam(QStringLiteral("ID"), Variant(id));
            insert.SetParam(QStringLiteral("PARTITION"), Variant(QStringLiteral("O'Brien")));
            insert.SetParam(QStringLiteral("OWNER"), Variant(QStringLiteral("anna")));
            insert.SetParam(QStringLiteral("POSTID"), Variant(7));
            insert.SetParam(QStringLiteral("NAME"), Variant(name));
            insert.SetParam(QStringLiteral("PRICE"), Variant(price));
            EXPECT_EQ(insert.Execute(), 1);
        };
        // Row 1 passes by the quote in its name, row 2 by 5 < 7, and row 3 by neither, so the
        // SELECT leaves it out.
        insertRow(1, QStringLiteral("Книга д'Артаньяна"), 300);
        insertRow(2, QStringLiteral("Ручка"), 5);
        insertRow(3, QStringLiteral("Тетрадь"), 65);
        connection.Execute(QStringLiteral("UPDATE GOODS SET UNIT_ID = 1 WHERE ID < 90"));

        EXPECT_EQ(Rows(connection, scripts.Select, QStringLiteral("anna")),
                  (QStringList{QStringLiteral("1 Книга д'Артаньяна 300 шт"), QStringLiteral("2 Ручка 5 шт")}));
        // The three are rows 1, 2 and 91: the owner no longer matters, while the partition still
        // hides 90 and the conditions still hide 3.
        EXPECT_EQ(Rows(connection, scripts.Select, QStringLiteral("admin")).size(), 3) << "admin sees every owner";

        TSqlStatement update(connection, scripts.Update);
        update.SetParam(QStringLiteral("ID"), Variant(2));
        update.SetParam(QStringLiteral("NAME"), Variant(QStringLiteral("Ручка синяя")));
        // 6.5 is still below 7, so row 2 stays in the SELECT after the change although its name
        // has no quote.
        update.SetParam(QStringLiteral("PRICE"), Variant(6.5));
        EXPECT_EQ(update.Execute(), 1);
        TSqlStatement remove(connection, scripts.Delete);
        remove.SetParam(QStringLiteral("ID"), Variant(1));
        EXPECT_EQ(remove.Execute(), 1);
        EXPECT_EQ(Rows(connection, scripts.Select, QStringLiteral("anna")),
                  (QStringList{QStringLiteral("2 Ручка синяя 6.5 шт")}));
    }
}
