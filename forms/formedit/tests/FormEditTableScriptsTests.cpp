// The statements of a table node: the worked example piece by piece in every dialect on each
// engine, the edge cases of the generator, protection, and what it refuses.

#include "support/TableScriptsFixture.h"

#include <dataset/SqlQuoting.h>

namespace {

const QString Cols = QStringLiteral(
    "\r\n  D.ID \r\n  ,D.PARTITION \r\n  ,D.OWNER \r\n  ,D.POSTID\r\n  ,D.NAME AS NAME\r\n  ,D.PRICE AS PRICE"
    "\r\n  ,UNIT_ID.NAME AS UNIT_NAME");
const QString Where =
    QStringLiteral(" \r\nWHERE   D.POSTID = :POSTID AND (D.OWNER LIKE :OWNER OR :OWNER = 'admin')");
const QString Order = QStringLiteral("\r\nORDER BY  D.NAME ASC");
const QString InsertColumns =
    QStringLiteral(" (\r\n  ID\r\n  ,PARTITION\r\n  ,OWNER\r\n  ,POSTID\r\n  ,NAME\r\n  ,PRICE) \r\n \r\n");
const QString InsertValues =
    QStringLiteral("\r\n  :ID\r\n  ,:PARTITION\r\n  ,:OWNER\r\n  ,:POSTID\r\n  ,:NAME\r\n  ,:PRICE");
const QString UpdateSets = QStringLiteral("  SET \r\n  PARTITION = :PARTITION\r\n  ,NAME = :NAME\r\n  ,PRICE = :PRICE");

// What the worked example generates on a connection that names `dialect`: the VALUES form or the
// SELECT form of the INSERT; every other piece is the same in every dialect.
struct TDialectPieces {
    int dialect;
    bool valuesForm;
};

TTableScriptColumn DataField(const QString& field, const QString& alias = {}) {
    TTableScriptColumn column;
    column.SQLExpression = field;
    column.Name = alias.isEmpty() ? field : alias;
    return column;
}

} // namespace

TEST(TableScripts, TheWorkedExampleInEveryDialectPieceByPiece) {
    // The T-SQL and Access dialects name engines the system does not run on: their connections
    // get dialect 2's statements, which SQLite and PostgreSQL take (no TOP, no [brackets], no
    // nested joins).
    const TDialectPieces dialects[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}};
    const QString sel = QStringLiteral("SELECT ");
    const QString from = QStringLiteral("\r\nFROM   GOODS D ");
    const QString joins = QStringLiteral("\r\nLEFT JOIN  UNITS UNIT_ID on D.UNIT_ID = UNIT_ID.ID ");
    for (TSqlEngine engine : {TSqlEngine::SQLite, TSqlEngine::PostgreSQL})
        for (const TDialectPieces& d : dialects) {
            SCOPED_TRACE(SqlEngineName(engine).toStdString() + " dialect " + std::to_string(d.dialect));
            TTableScriptInput in = WorkedExample(d.dialect);
            in.Engine = engine;
            const QString values = d.valuesForm ? QString(QStringLiteral("VALUES (") + InsertValues + QStringLiteral(");"))
                                                : QString(QStringLiteral("SELECT") + InsertValues + u';');
            const QString insert = QStringLiteral("INSERT INTO GOODS") + InsertColumns + values;
            const TTableScriptPieces p = BuildTableScriptPieces(in);
            EXPECT_EQ(p.Sel, sel);
            EXPECT_EQ(p.Cols, Cols);
            EXPECT_EQ(p.From, from);
            EXPECT_EQ(p.Joins, joins);
            EXPECT_EQ(p.Where, Where);
            EXPECT_EQ(p.Order, Order);
            EXPECT_EQ(p.Insert, insert);
            EXPECT_EQ(p.UpdateHead, QStringLiteral("UPDATE GOODS") + UpdateSets);
            EXPECT_EQ(p.DeleteHead, QStringLiteral("DELETE FROM GOODS  WHERE ID = :ID"));

            const TTableScripts s = GenerateTableScripts(in, 0, {});
            EXPECT_EQ(s.Select, sel + Cols + from + joins + Where + Order) << "no conditions: nothing between";
            EXPECT_EQ(s.Insert, insert);
            EXPECT_EQ(s.Update, QStringLiteral("UPDATE GOODS") + UpdateSets + QStringLiteral("\r\nWHERE ID = :ID ;"));
            EXPECT_EQ(s.Delete, p.DeleteHead + u';');
        }
}

TEST(TableScripts, PartitionPostingAndColumnEdgeCases) {
    // A partition value: a literal through the one quoting helper; no PARTITION assignment.
    TTableScriptInput in = WorkedExample(2);
    in.Partition = QStringLiteral("O'Brien");
    TTableScriptPieces p = BuildTableScriptPieces(in);
    EXPECT_EQ(p.Where, QStringLiteral("\r\nWHERE D.PARTITION =  ") + SqlQuotedString(in.Partition) +
                           QStringLiteral(" \r\n  AND  D.POSTID = :POSTID AND (D.OWNER LIKE :OWNER OR :OWNER = 'admin')"));
    EXPECT_EQ(p.UpdateHead, QStringLiteral("UPDATE GOODS SET   NAME = :NAME\r\n  ,PRICE = :PRICE"));

    // Without usePostings on the node there is no posting restriction; the columns stay.
    in = WorkedExample(3);
    in.NodeUsesPostings = false;
    EXPECT_TRUE(BuildTableScriptPieces(in).Where.isEmpty());

    // A table the list does not hold: no system columns, no restrictions.
    in = WorkedExample(3);
    in.TableListed = false;
    in.TableFields.clear();
    p = BuildTableScriptPieces(in);
    EXPECT_TRUE(p.Cols.startsWith(QStringLiteral("\r\n  D.ID   \r\n  ,D.NAME AS NAME"))) << p.Cols.toStdString();
    EXPECT_TRUE(p.Where.isEmpty());
    EXPECT_FALSE(p.Insert.contains(QStringLiteral("POSTID")));

    // System columns and the key, in any case, are not repeated; "#" and empty fields are left
    // out everywhere; two equal lookups join once (with no parenthesis, though the connection
    // names the Access dialect); two data fields with one alias give the same parameter twice.
    in = WorkedExample(1);
    TTableScriptColumn hash;
    hash.Kind = ctExpression;
    hash.SQLExpression = QStringLiteral("#");
    hash.Name = QStringLiteral("SUM");
    hash.Order = otDesc;
    TTableScriptColumn empty = DataField(QString(), QStringLiteral("NOTHING"));
    TTableScriptColumn twin = in.Columns[2];
    twin.Name = QStringLiteral("UNIT_NAME2");
    in.Columns.insert(in.Columns.begin(),
                      {DataField(QStringLiteral("postid")), DataField(QStringLiteral("Owner")),
                       DataField(QStringLiteral("partition")), DataField(QStringLiteral("id")), hash, empty});
    in.Columns.push_back(twin);
    in.Columns.push_back(DataField(QStringLiteral("PRICE"), QStringLiteral("NAME")));
    p = BuildTableScriptPieces(in);
    EXPECT_EQ(p.Cols.count(QStringLiteral("POSTID")), 1);
    EXPECT_EQ(p.Cols.count(QStringLiteral("OWNER")), 1);
    EXPECT_FALSE(p.Cols.contains(u'#'));
    EXPECT_FALSE(p.Order.contains(u'#'));
    EXPECT_EQ(p.Joins.count(QStringLiteral("LEFT JOIN")), 1);
    EXPECT_EQ(p.From, QStringLiteral("\r\nFROM   GOODS D "));
    EXPECT_EQ(p.Insert.count(QStringLiteral(":NAME")), 2);
    EXPECT_TRUE(p.Cols.contains(QStringLiteral(",UNIT_ID.NAME AS UNIT_NAME2")));
}

TEST(TableScripts, UpdateConditionsProtectionAndNothingToSet) {
    TTableScriptInput in = WorkedExample(3);
    TFilterCondition cheap;
    cheap.FieldName = QStringLiteral("PRICE");
    cheap.Template = ftLess;
    cheap.Value = QStringLiteral("10");
    in.Conditions[tckUpdate] = {cheap};
    in.Conditions[tckDelete] = {cheap};
    TTableScripts s = GenerateTableScripts(in, 0, {});
    EXPECT_TRUE(s.Update.endsWith(QStringLiteral("\r\nWHERE ID = :ID \r\n  AND (PRICE < '10');"))) << s.Update.toStdString();
    EXPECT_EQ(s.Delete, QStringLiteral("DELETE FROM GOODS  WHERE ID = :ID\r\n  AND (PRICE < '10');"));
    in.IgnoreDefUpdCond = true;
    s = GenerateTableScripts(in, 0, {});
    EXPECT_TRUE(s.Update.endsWith(QStringLiteral(",PRICE = :PRICE\r\nWHERE (PRICE < '10');"))) << s.Update.toStdString();

    // Protected kinds keep their texts; all four protected change nothing at all.
    const TTableScripts old{QStringLiteral("s"), QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("d")};
    s = GenerateTableScripts(in, pskCommandText, old);
    EXPECT_EQ(s.Select, old.Select);
    EXPECT_NE(s.Insert, old.Insert);
    s = GenerateTableScripts(in, pskInsert | pskUpdate | pskDelete, old);
    EXPECT_NE(s.Select, old.Select);
    EXPECT_EQ(s.Insert, old.Insert);
    EXPECT_EQ(s.Update, old.Update);
    EXPECT_EQ(s.Delete, old.Delete);
    in.Table = QStringLiteral("bad name; drop");
    s = GenerateTableScripts(in, pskCommandText | pskInsert | pskUpdate | pskDelete, old);
    EXPECT_EQ(s.Select, old.Select) << "all protected: not even the names are looked at";

    // Without a settable column (and without a partition parameter) there is no UPDATE.
    in = WorkedExample(3);
    in.TableListed = false;
    in.Columns.clear();
    s = GenerateTableScripts(in, 0, old);
    EXPECT_TRUE(s.Update.isEmpty());
    EXPECT_EQ(s.Delete, QStringLiteral("DELETE FROM GOODS  WHERE ID = :ID;"));
}

TEST(TableScripts, NamesThatCannotBeUsedAreRefusedBeforeAnythingIsWritten) {
    struct TBad {
        const char* what;
        std::function<void(TTableScriptInput&)> change;
    };
    const TBad bad[] = {
        {"a table name with a line break",
         [](TTableScriptInput& in) { in.Table = QStringLiteral("GOODS\nD; DELETE FROM X"); }},
        {"a key field the table does not have", [](TTableScriptInput& in) { in.KeyField = QStringLiteral("NOPE"); }},
        {"a data field the table does not have",
         [](TTableScriptInput& in) { in.Columns.push_back(DataField(QStringLiteral("GHOST"))); }},
        {"an alias that is no parameter name",
         [](TTableScriptInput& in) { in.Columns.push_back(DataField(QStringLiteral("PRICE"), QStringLiteral("Цена 1"))); }},
        {"a lookup source that is no table node",
         [](TTableScriptInput& in) { in.Columns[2].LookupIsTable = false; }},
        {"a lookup key the lookup table does not have",
         [](TTableScriptInput& in) { in.Columns[2].LookupKeyField = QStringLiteral("CODE"); }},
        {"a condition on a field that is no column of the node",
         [](TTableScriptInput& in) {
             TFilterCondition c;
             c.FieldName = QStringLiteral("D.OWNER");
             in.Conditions[tckSelect] = {c};
         }},
        {"a condition on a name with a quote",
         [](TTableScriptInput& in) {
             TFilterCondition c;
             c.FieldName = QStringLiteral("D.NAME\" OR 1=1 --");
             in.Conditions[tckSelect] = {c};
         }},
    };
    const TTableScripts old{QStringLiteral("s"), QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("d")};
    for (const TBad& b : bad) {
        SCOPED_TRACE(b.what);
        TTableScriptInput in = WorkedExample(0);
        b.change(in);
        EXPECT_THROW(GenerateTableScripts(in, 0, old), ETableScriptError);
    }
    // An odd table name is quoted, not refused, whatever dialect the connection names: the
    // bracketed dialects are not generated.
    for (int dialect : {0, 2}) {
        TTableScriptInput in = WorkedExample(dialect);
        in.TableFields.clear();
        in.Table = QStringLiteral("GOODS] D; DELETE FROM [X");
        EXPECT_TRUE(GenerateTableScripts(in, 0, old).Select.contains(
            QStringLiteral("FROM   \"GOODS] D; DELETE FROM [X\" D")));
    }
}

// A setting the statements lack is named, the first of them in the order the editor's OK asks,
// and generating says the same.
TEST(TableScripts, AMissingSettingIsNamedByOneMessage) {
    const struct {
        const char* what;
        std::function<void(TTableScriptInput&)> change;
        TTableScriptSetting setting;
        QString message;
    } cases[] = {
        {"no table and no key",
         [](TTableScriptInput& in) {
             in.Table.clear();
             in.KeyField.clear();
         },
         TTableScriptSetting::Table, QStringLiteral("Укажите таблицу БД.")},
        {"a table the list has not",
         [](TTableScriptInput& in) {
             in.TableListed = false;
             in.TableFields.clear();
         },
         TTableScriptSetting::Table, QStringLiteral("Таблица \"GOODS\" не найдена в базе данных \"DEMO\".")},
        {"no key, the table's fields known", [](TTableScriptInput& in) { in.KeyField = QStringLiteral(" "); },
         TTableScriptSetting::KeyField, QStringLiteral("Укажите ключевое поле таблицы.")},
        {"no key, the table's fields unknown",
         [](TTableScriptInput& in) {
             in.KeyField.clear();
             in.TableFields.clear();
         },
         TTableScriptSetting::KeyField, QStringLiteral("Укажите ключевое поле таблицы.")},
        {"a key the table has not", [](TTableScriptInput& in) { in.KeyField = QStringLiteral("NOPE"); },
         TTableScriptSetting::KeyField, QStringLiteral("Ключевое поле \"NOPE\" не найдено в таблице \"GOODS\".")},
        {"a lookup without its key",
         [](TTableScriptInput& in) { in.Columns[2].LookupKeyField.clear(); },
         TTableScriptSetting::LookupKeyField,
         QStringLiteral("Колонка \"Единица\": не указано ключевое поле источника строк \"Единицы\".")},
        {"a dictionary list without its key",
         [](TTableScriptInput& in) {
             in.Columns[2].Kind = ctDataField;
             in.Columns[2].DictionaryList = true;
             in.Columns[2].LookupKeyField.clear();
         },
         TTableScriptSetting::LookupKeyField,
         QStringLiteral("Колонка \"Единица\": не указано ключевое поле источника строк \"Единицы\".")},
        {"a lookup key its source has not", [](TTableScriptInput& in) { in.Columns[2].LookupKeyField = QStringLiteral("CODE"); },
         TTableScriptSetting::LookupKeyField,
         QStringLiteral("Колонка \"Единица\": в источнике строк \"Единицы\" нет поля \"CODE\".")},
    };
    const TTableScripts old{QStringLiteral("s"), QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("d")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTableScriptInput in = WorkedExample(3);
        in.TablesKnown = true;
        in.Connection = QStringLiteral("DEMO");
        in.Columns[2].Caption = QStringLiteral("Единица");
        in.Columns[2].LookupCaption = QStringLiteral("Единицы");
        in.Columns[2].LookupNames = {QStringLiteral("ID"), QStringLiteral("NAME")};
        c.change(in);
        const std::optional<TTableScriptProblem> problem = TableScriptSettingsProblem(in);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->Setting, c.setting);
        EXPECT_EQ(problem->Message.toStdString(), c.message.toStdString());
        try {
            GenerateTableScripts(in, 0, old);
            ADD_FAILURE() << "generated";
        } catch (const ETableScriptError& e) {
            EXPECT_EQ(e.Message().toStdString(), c.message.toStdString());
        }
    }
    TTableScriptInput whole = WorkedExample(3);
    whole.TablesKnown = true;
    whole.Columns[2].LookupNames = {QStringLiteral("id"), QStringLiteral("name")};
    EXPECT_FALSE(TableScriptSettingsProblem(whole).has_value()) << "names compared ignoring case";
}
