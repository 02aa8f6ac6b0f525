// The data dictionary: the import of a data-modelling tool's export and the synchronisation with
// a database listing.

#include "serveradmin/DataDictionary.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <map>

namespace {

// Turns the UTF-8 bytes of a narrow literal into a QString, so that Cyrillic names in the tests
// compare correctly.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A small export: two entities; the first's second attribute has no AttributeProps (a gap in the
// numbering), its fourth no Name (no field), its fifth no physical name.
QByteArray Export(const char* prefix) {
    // The "@" marks where the namespace prefix goes in each tag. The first entity has a physical
    // name; the second has none, so its table is expected under the entity's own name.
    QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?>
<@ERwin4 xmlns:ERX="http://example.invalid/erx">
 <@Model>
  <@Entity_Groups>
   <@Entity Name="Товар">
    <@EntityProps><@Physical_Name>GOODS</@Physical_Name></@EntityProps>
    <@Attribute_Groups>
     <@Attribute Name="Код"><@AttributeProps><@Name>Код</@Name><@Physical_Name>ID</@Physical_Name></@AttributeProps></@Attribute>
     <@Attribute Name="Нет свойств"/>
     <@Attribute Name="Цена"><@AttributeProps><@Name>Цена</@Name><@Definition>Цена за штуку</@Definition><@Physical_Name>PRICE</@Physical_Name></@AttributeProps></@Attribute>
     <@Attribute Name="Без имени"><@AttributeProps><@Physical_Name>NONAME</@Physical_Name></@AttributeProps></@Attribute>
     <@Attribute Name="Заметка"><@AttributeProps><@Name>Заметка</@Name></@AttributeProps></@Attribute>
    </@Attribute_Groups>
   </@Entity>
   <@Entity Name="Склад">
    <@Attribute_Groups>
     <@Attribute Name="Код"><@AttributeProps><@Name>CODE</@Name></@AttributeProps></@Attribute>
    </@Attribute_Groups>
   </@Entity>
  </@Entity_Groups>
 </@Model>
</@ERwin4>
)";
    // "ERX:" gives tags such as <ERX:Entity>, and an empty prefix gives <Entity>. Every "@" is
    // replaced, so the template must not use that character for anything else.
    text.replace("@", prefix);
    return text;
}

// Every table with its fields: "TABLE(descr): NUM NAME/CAPTION@TABLE ..." in NUM order, tables
// sorted.
QStringList Dump(TClientDataSet& tables) {
    QStringList rows;
    // One nested dataset serves the whole walk: its records are those of the table on which the
    // outer cursor stands.
    TDataSet* fields = DictionaryFields(tables);
    for (tables.First(); !tables.Eof(); tables.Next()) {
        // The map orders fields by NUM whatever their record order. Two fields with the same
        // number would show up as one, which makes the comparison fail.
        std::map<int, QString> byNumber;
        for (fields->First(); !fields->Eof(); fields->Next())
            byNumber[fields->FieldByName(Q("NUM"))->AsInteger()] =
                fields->FieldByName(Q("NAME"))->AsString() + u'/' + fields->FieldByName(Q("CAPTION"))->AsString() +
                u'@' + fields->FieldByName(Q("DBTABLES_NAME"))->AsString();
        QString row = tables.FieldByName(Q("NAME"))->AsString() + u'(' + tables.FieldByName(Q("DESCR"))->AsString() +
                      QStringLiteral("):");
        for (const auto& [number, text] : byNumber)
            row += u' ' + QString::number(number) + u' ' + text;
        rows << row;
    }
    // Sorting makes the result independent of record order. The cursor is left past the last
    // table, so callers move it with First or Locate before they read a record.
    rows.sort();
    return rows;
}

TEST(DataDictionary, BothSpellingsOfTheExportImportAlike) {
    // GOODS has numbers 1, 3 and 5 because skipped attributes still use up theirs. The caption of
    // PRICE comes from its Definition, that of ID from its Name, and Заметка without a physical
    // name uses its Name for both.
    const QStringList expected{
        Q("GOODS(Товар): 1 ID/Код@GOODS 3 PRICE/Цена за штуку@GOODS 5 Заметка/Заметка@GOODS"),
        Q("Склад(Склад): 1 CODE/CODE@Склад")};
    for (const char* prefix : {"ERX:", ""}) {
        TClientDataSet tables;
        CreateDictionaryDataSet(tables);
        ImportFromERwin(Export(prefix), tables);
        EXPECT_EQ(Dump(tables), expected) << prefix;
        EXPECT_EQ(tables.ChangeCount(), 0) << "the import counts as unchanged";
    }
}

// A rejected import must leave the earlier content whole. The dictionary is filled once and reused
// for all cases, so damage done by one of them would show.
TEST(DataDictionary, AFileThatIsNoExportChangesNothing) {
    TClientDataSet tables;
    CreateDictionaryDataSet(tables);
    ImportFromERwin(Export(""), tables);
    const QStringList before = Dump(tables);
    QByteArray deep = "<ERwin4>";
    // Together with the root, the nesting goes past MaxERwinDepth.
    for (int i = 0; i < MaxERwinDepth + 1; ++i)
        deep += "<a>";
    // The damaged case keeps the first 300 bytes of a valid export, which cuts it off before its
    // closing tags. The entity case is refused although its root element has the right name.
    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"another document element", "<Model/>"},
        {"damaged", Export("").left(300)},
        {"too deep", deep},
        {"entity declarations", "<!DOCTYPE ERwin4 [<!ENTITY a \"aaaa\">]><ERwin4>&a;</ERwin4>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        // An import that returns normally is recorded as a failure and the loop goes on. An
        // exception of another type is not caught here and fails the test.
        try {
            ImportFromERwin(c.xml, tables);
            ADD_FAILURE() << c.name << ": imported";
        } catch (const EDataDictionaryError& e) {
            EXPECT_TRUE(e.Message().startsWith(SBadERwinFile)) << c.name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(Dump(tables), before) << c.name;
    }
}

// A database listing held in memory.
struct TListing {
    // The map's order fixes the order in which tables are reported, and the tests rely on it.
    std::map<QString, QStringList> tables; // in the order a database lists them: by name
    QStringList failing;                   // tables whose field listing fails
    std::map<QString, QStringList> types;  // "NAME\tDDL\tcode" lines of a table, when it says them

    // The returned function holds a pointer to this listing: the listing must outlive it, and
    // tables added later are seen by functions made earlier.
    TDictionaryListing Function() {
        return [this](const QString& method, const QString& table, QStringList& names) {
            if (method == Q("GetTableNames")) {
                names.clear();
                for (const auto& [name, fields] : tables)
                    names << name;
                return true;
            }
            if (method == Q("GetFieldTypes")) {
                // False means that the database does not say the types, which differs from an
                // empty list of types.
                if (!types.count(table)) return false;
                names = types.at(table);
                return true;
            }
            // An unknown method also answers false. A failing table is thus still listed by name
            // while its fields cannot be read.
            if (method != Q("GetFieldNames") || failing.contains(table)) return false;
            // at() throws for a table that was not put into the listing, so a wrong name in a test
            // does not pass as a table without fields.
            names = tables.at(table);
            return true;
        };
    }
};

TEST(DataDictionary, SynchronisationFollowsTheDatabase) {
    TClientDataSet tables;
    CreateDictionaryDataSet(tables);
    ImportFromERwin(Export(""), tables);
    // The dictionary's GOODS keeps its settings and captions; its fields are renumbered to the
    // database's order, NOTE is added, Заметка removed; Склад is gone from the database.
    tables.First();
    // GOODS is the first table imported. The key set on it here must still be there after the
    // synchronisation.
    tables.Edit();
    tables.FieldByName(Q("KEYFIELD"))->SetAsString(Q("ID"));
    tables.Post();
    TListing db;
    // The database's order becomes the numbering: PRICE moves from 3 to 1, ID from 1 to 2, and
    // NOTE is added as 3.
    db.tables[Q("GOODS")] = {Q("PRICE"), Q("ID"), Q("NOTE")};
    // The new table is expected to get its settings from its field names: ID as the key field and
    // the three options checked below set to 1.
    db.tables[Q("SALES")] = {Q("ID"), Q("OWNER"), Q("POSTID"), Q("partition")};
    db.tables[Q("BROKEN")] = {};
    // BROKEN is listed but its fields cannot be read, so it is expected as a table with no fields.
    db.failing << Q("BROKEN");
    std::vector<QString> told;
    // The progress callback gets a zero-based index and the count of listed tables. No question
    // callback is passed, and the vanished Склад and Заметка are then removed without one.
    ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function(),
                                 [&](int index, int count, const QString& table) {
                                     EXPECT_EQ(count, 3);
                                     EXPECT_EQ(index, int(told.size()));
                                     told.push_back(table);
                                 }));
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(Dump(tables), (QStringList{Q("BROKEN(BROKEN):"),
                                         Q("GOODS(Товар): 1 PRICE/Цена за штуку@GOODS 2 ID/Код@GOODS 3 NOTE/NOTE@GOODS"),
                                         Q("SALES(SALES): 1 ID/ID@SALES 2 OWNER/OWNER@SALES 3 POSTID/POSTID@SALES "
                                           "4 partition/partition@SALES")}));
    // Dump has moved the cursor, so the table has to be located again before its fields are read.
    ASSERT_TRUE(tables.Locate(Q("NAME"), Variant(Q("SALES"))));
    EXPECT_EQ(tables.FieldByName(Q("KEYFIELD"))->AsString(), Q("ID"));
    for (const char* option : {"USEPARTITIONS", "USEPOSTING", "USEPERMISSIONS"})
        EXPECT_EQ(tables.FieldByName(QString::fromLatin1(option))->AsInteger(), 1) << option;
    ASSERT_TRUE(tables.Locate(Q("NAME"), Variant(Q("GOODS"))));
    EXPECT_EQ(tables.FieldByName(Q("KEYFIELD"))->AsString(), Q("ID"));
    EXPECT_EQ(tables.FieldByName(Q("DESCR"))->AsString(), Q("Товар"));

    // A second run changes nothing.
    tables.MergeChangeLog();
    const QStringList once = Dump(tables);
    ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function()));
    EXPECT_EQ(tables.ChangeCount(), 0);
    EXPECT_EQ(Dump(tables), once);

    // A failed table listing changes nothing either.
    const TDictionaryListing refused = [](const QString&, const QString&, QStringList&) { return false; };
    EXPECT_FALSE(SyncWithDatabase(tables, Q("GetORATableNames"), refused));
    EXPECT_EQ(Dump(tables), once);
}

// The fields a synchronisation adds take the types the database gives; those the dictionary
// describes keep their own, and a table whose types the database does not say gets none.
TEST(DataDictionary, AddedFieldsTakeTheDatabasesTypes) {
    TClientDataSet tables;
    CreateDictionaryDataSet(tables);
    ImportFromERwin(Export(""), tables);
    TListing db;
    db.tables[Q("GOODS")] = {Q("PRICE"), Q("ID"), Q("NOTE")};
    db.tables[Q("SALES")] = {Q("ID"), Q("SOLD")};
    // PLAIN has no entry in types, so the request for its types is refused and its field stays
    // without one.
    db.tables[Q("PLAIN")] = {Q("ID")};
    db.types[Q("GOODS")] = {Q("PRICE\tnumeric(12,2)\t8"), Q("ID\tvarchar(38)\t1"), Q("NOTE\ttext\t16")};
    // The line without tabs must be skipped without costing the other two fields their types.
    db.types[Q("SALES")] = {Q("ID\tvarchar(38)\t1"), Q("SOLD\ttimestamp\t11"), Q("garbled line")};
    ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function()));
    TDataSet& fields = *DictionaryFields(tables);
    // Locate brings the nested fields of the wanted table into view. The result is "DDL/code", so
    // a field with neither gives "/", and a field that is absent gives a text which matches no
    // expectation.
    const auto typeOf = [&](const char* table, const char* field) -> QString {
        EXPECT_TRUE(tables.Locate(Q("NAME"), Variant(Q(table))));
        for (fields.First(); !fields.Eof(); fields.Next())
            if (fields.FieldByName(Q("NAME"))->AsString() == Q(field))
                return fields.FieldByName(Q("DDLTYPE"))->AsString() + u'/' +
                       fields.FieldByName(Q("TYPE"))->AsString();
        return QStringLiteral("<нет поля>");
    };
    EXPECT_EQ(typeOf("GOODS", "NOTE"), Q("text/16"));
    // The listing does offer numeric(12,2) for PRICE, but the import had already described that
    // field, so its empty type stays.
    EXPECT_EQ(typeOf("GOODS", "PRICE"), Q("/")) << "described before: the dictionary's own";
    EXPECT_EQ(typeOf("SALES", "ID"), Q("varchar(38)/1"));
    EXPECT_EQ(typeOf("SALES", "SOLD"), Q("timestamp/11"));
    EXPECT_EQ(typeOf("PLAIN", "ID"), Q("/"));
}

// A described dictionary: a journal table with its options and key, fields with captions and
// types, in the spelling the dictionary gives them.
void Describe(TClientDataSet& tables) {
    CreateDictionaryDataSet(tables);
    // The nested dataset follows the table cursor, so the fields appended below belong to MDDOCS,
    // the record posted before them.
    TDataSet& fields = *DictionaryFields(tables);
    tables.Append();
    tables.FieldByName(Q("NAME"))->SetAsString(Q("MDDOCS"));
    tables.FieldByName(Q("DESCR"))->SetAsString(Q("Журналы документов"));
    tables.FieldByName(Q("KEYFIELD"))->SetAsString(Q("ID"));
    // The first element spells out its type and the other braces take it from there.
    for (const auto& [option, on] : {std::pair{"USEGUIDKEY", 1}, {"USEPARTITIONS", 0}, {"USEPERMISSIONS", 1},
                                     {"USEPOSTING", 0}})
        tables.FieldByName(QString::fromLatin1(option))->SetAsInteger(on);
    tables.Post();
    const struct {
        const char* name;
        const char* caption;
        int type;
        const char* ddl;
    } described[] = {{"ID", "Код", 0, "varchar(38)"}, {"DOCNO", "Номер", 0, "varchar(40)"},
                     {"OWNER", "Владелец", 0, "varchar(40)"}, {"POSTDATE", "Дата проведения", 0, "varchar(20)"}};
    int number = 0;
    for (const auto& field : described) {
        fields.Append();
        fields.FieldByName(Q("NAME"))->SetAsString(Q(field.name));
        // Each field repeats the name of its table. The tests read it back to see that a
        // synchronisation leaves the dictionary's spelling in place.
        fields.FieldByName(Q("DBTABLES_NAME"))->SetAsString(Q("MDDOCS"));
        fields.FieldByName(Q("NUM"))->SetAsInteger(++number);
        fields.FieldByName(Q("CAPTION"))->SetAsString(Q(field.caption));
        fields.FieldByName(Q("TYPE"))->SetAsInteger(field.type);
        fields.FieldByName(Q("DDLTYPE"))->SetAsString(Q(field.ddl));
        fields.Post();
    }
    // ARCHIVE has no fields and no key. It stands for a table that a database may list in another
    // case, or lack altogether.
    tables.Append();
    tables.FieldByName(Q("NAME"))->SetAsString(Q("ARCHIVE"));
    tables.FieldByName(Q("DESCR"))->SetAsString(Q("Архив"));
    tables.Post();
    // The description becomes the starting point, so that ChangeCount in the tests measures the
    // synchronisation alone.
    tables.MergeChangeLog();
}

// The table's settings and each field's number, name, caption, type and format, a line each.
QStringList DescribedLines(TClientDataSet& tables, const QString& table) {
    // An unknown table gives an empty list, so a comparison fails instead of reading whichever
    // record is current.
    if (!tables.Locate(Q("NAME"), Variant(table))) return {};
    // The first line holds the description, the key and the four options, as in "Журналы
    // документов|ID|1|0|1|0" for the table made by Describe.
    QStringList rows{tables.FieldByName(Q("DESCR"))->AsString() + u'|' + tables.FieldByName(Q("KEYFIELD"))->AsString()};
    for (const char* option : {"USEGUIDKEY", "USEPARTITIONS", "USEPERMISSIONS", "USEPOSTING"})
        rows.last() += u'|' + tables.FieldByName(QString::fromLatin1(option))->AsString();
    std::map<int, QString> byNumber;
    TDataSet& fields = *DictionaryFields(tables);
    for (fields.First(); !fields.Eof(); fields.Next()) {
        QStringList values;
        for (const char* name : {"NAME", "CAPTION", "TYPE", "DDLTYPE", "DBTABLES_NAME"})
            values << fields.FieldByName(QString::fromLatin1(name))->AsString();
        // Keyed by NUM, so the lines follow the numbering and a wrong renumbering changes the
        // result.
        byNumber[fields.FieldByName(Q("NUM"))->AsInteger()] = values.join(u'|');
    }
    for (const auto& [number, values] : byNumber)
        rows << QString::number(number) + u' ' + values;
    return rows;
}

std::string Described(TClientDataSet& tables, const QString& table) {
    return DescribedLines(tables, table).join(u'\n').toStdString();
}

// Google Test prints a std::string as readable text and shows multi-line ones as a difference by
// line, which it does not do for Qt's types.
std::string Lines(const QStringList& lines) {
    return lines.join(u'\n').toStdString();
}

// An engine that folds unquoted names reports them in lower case: the dictionary's tables and
// fields are the same ones, and keep their spelling, captions, types, key and options.
TEST(DataDictionary, NamesInAnotherLetterCaseAreTheSameTablesAndFields) {
    TClientDataSet tables;
    Describe(tables);
    TListing db;
    db.tables[Q("mddocs")] = {Q("id"), Q("docno"), Q("owner"), Q("postdate")};
    // The listing of archive succeeds with no fields, which matches the dictionary's ARCHIVE and
    // is not a failure.
    db.tables[Q("archive")] = {};
    const std::string before = Described(tables, Q("MDDOCS"));
    bool asked = false;
    // The last callback is the question about removals. It must not be called, since names that
    // differ in case alone are not missing from the database.
    ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function(), nullptr, [&](const QStringList&) {
        asked = true;
        return true;
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(tables.ChangeCount(), 0);
    // Two records show that mddocs and archive were not added beside MDDOCS and ARCHIVE.
    EXPECT_EQ(tables.RecordCount(), 2);
    EXPECT_EQ(Described(tables, Q("MDDOCS")), before);

    // A field the database has gained comes in its spelling, after the described ones it follows.
    db.tables[Q("mddocs")] = {Q("id"), Q("docname"), Q("docno"), Q("owner"), Q("postdate")};
    // The new docname is second in the database, so DOCNO moves from 2 to 3, OWNER to 4 and
    // POSTDATE to 5. It takes its own name as caption, has no type because the listing gives none,
    // and is tied to the dictionary's spelling MDDOCS.
    ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function()));
    EXPECT_EQ(Described(tables, Q("MDDOCS")),
              Lines({Q("Журналы документов|ID|1|0|1|0"), Q("1 ID|Код|0|varchar(38)|MDDOCS"),
                           Q("2 docname|docname|||MDDOCS"), Q("3 DOCNO|Номер|0|varchar(40)|MDDOCS"),
                           Q("4 OWNER|Владелец|0|varchar(40)|MDDOCS"),
                           Q("5 POSTDATE|Дата проведения|0|varchar(20)|MDDOCS")}));
}

// What the database lacks is removed only when the administrator agrees; the question names it.
TEST(DataDictionary, DescriptionsTheDatabaseLacksGoOnlyAfterAYes) {
    TListing db;
    // This listing lacks the table ARCHIVE and the field OWNER, and has postdate before docno, so
    // removal and renumbering are tested together.
    db.tables[Q("mddocs")] = {Q("id"), Q("postdate"), Q("docno")};
    // Both answers start from a newly described dictionary, so the first run cannot influence the
    // second.
    for (const bool yes : {false, true}) {
        TClientDataSet tables;
        Describe(tables);
        QStringList asked;
        ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function(), nullptr,
                                     [&](const QStringList& removals) {
                                         asked = removals;
                                         return yes;
                                     }));
        // One question covers all removals: a table that goes as a whole is one line, and a field
        // lost from a remaining table is named with that table.
        EXPECT_EQ(Lines(asked), Lines({Q("таблица «ARCHIVE» со всеми полями"), Q("в таблице «MDDOCS»: OWNER")}));
        // Locate returns whether the table was found, so ARCHIVE must be there after a no and gone
        // after a yes.
        EXPECT_EQ(tables.Locate(Q("NAME"), Variant(Q("ARCHIVE"))), !yes) << yes;
        // The renumbering takes place with either answer; the answer decides only whether OWNER
        // stays as number 4.
        QStringList expected{Q("Журналы документов|ID|1|0|1|0"), Q("1 ID|Код|0|varchar(38)|MDDOCS"),
                             Q("2 POSTDATE|Дата проведения|0|varchar(20)|MDDOCS"),
                             Q("3 DOCNO|Номер|0|varchar(40)|MDDOCS")};
        // Kept, the field follows those the database lists.
        if (!yes) expected << Q("4 OWNER|Владелец|0|varchar(40)|MDDOCS");
        EXPECT_EQ(Described(tables, Q("MDDOCS")), Lines(expected)) << yes;
        // The same answer again changes nothing.
        tables.MergeChangeLog();
        // After a no, OWNER and ARCHIVE are still missing from the database, yet keeping them
        // again must not write to any record.
        ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function(), nullptr,
                                     [&](const QStringList&) { return yes; }));
        EXPECT_EQ(tables.ChangeCount(), 0) << yes;
    }
}

// A listing that fails keeps what the dictionary describes: a failed field list the table's
// fields, a listing that raises half-way the whole dictionary.
TEST(DataDictionary, AFailedListingKeepsTheDescriptions) {
    TClientDataSet tables;
    Describe(tables);
    const std::string before = Described(tables, Q("MDDOCS"));
    TListing db;
    db.tables[Q("ARCHIVE")] = {};
    // The field list is empty as well as failing, and no question callback is passed. Had the
    // failure been read as "no fields", the described ones would have been removed at once.
    db.tables[Q("MDDOCS")] = {};
    db.failing << Q("MDDOCS");
    ASSERT_TRUE(SyncWithDatabase(tables, Q("GetTableNames"), db.Function()));
    EXPECT_EQ(Described(tables, Q("MDDOCS")), before);

    // Raises when the fields of MDDOCS are requested and passes other requests on to the listing.
    // ARCHIVE sorts before MDDOCS, so the error comes in the middle of the run.
    const TDictionaryListing raising = [&](const QString& method, const QString& table, QStringList& names) {
        if (method == Q("GetFieldNames") && table == Q("MDDOCS"))
            throw EDataDictionaryError(Q("Таблица \"MDDOCS\" не найдена"));
        return db.Function()(method, table, names);
    };
    // The function above refers to db, so it sees this table although it is added afterwards.
    db.tables[Q("NEW")] = {Q("ID")};
    tables.MergeChangeLog();
    EXPECT_THROW(SyncWithDatabase(tables, Q("GetTableNames"), raising), EDataDictionaryError);
    // Neither the new table nor a change to an existing one may remain, so an exception leaves the
    // dictionary as it was before the call.
    EXPECT_EQ(tables.ChangeCount(), 0);
    EXPECT_FALSE(tables.Locate(Q("NAME"), Variant(Q("NEW"))));
    EXPECT_EQ(Described(tables, Q("MDDOCS")), before);
}

TEST(DataDictionary, TheFileFormKeepsTheNestedFields) {
    TClientDataSet tables;
    CreateDictionaryDataSet(tables);
    ImportFromERwin(Export("ERX:"), tables);
    QByteArray xml;
    {
        // The inner scope closes the writing buffer before the same bytes are opened for reading.
        QBuffer buffer(&xml);
        buffer.open(QIODevice::WriteOnly);
        tables.SaveToStream(buffer, TDataPacketFormat::dfXML);
    }
    // The dataset is not prepared with CreateDictionaryDataSet: its structure, nested fields
    // included, has to come from the saved XML.
    TClientDataSet read;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    read.LoadFromStream(buffer);
    EXPECT_EQ(Dump(read), Dump(tables));
    // The field names of the current table in NUM order feed the key field's pick list.
    read.First();
    // The gaps in the numbering, 1, 3 and 5, do not show in the list, which holds the names in
    // that order.
    EXPECT_EQ(DictionaryFieldNames(read), (QStringList{Q("ID"), Q("PRICE"), Q("Заметка")}));
}

} // namespace
