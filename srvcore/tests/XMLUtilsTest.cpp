// XML import: INSERT scripts run on a real SQLite file, records appended to datasets, and
// documents that must be refused.

#include "srvcore/XMLUtils.h"

#include <corelib/CodePages.h>
#include <corelib/Filer.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Text as ISO-8859-5 bytes (the Cyrillic letters and ASCII are enough here).
QByteArray ToIso88595(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // U+0401 to U+045F lie in the same order in both sets, so a fixed shift is enough: И is
        // U+0418 and becomes 0x18 + 0xA0 = 0xB8. Anything else is cut to its low byte, which is
        // right for ASCII but would garble, say, a long dash.
        bytes.append(char(u >= 0x0401 && u <= 0x045F ? u - 0x0400 + 0xA0 : u));
    }
    return bytes;
}

class XmlImport : public ::testing::Test {
protected:
    // Returns the full path. The file is closed, and so flushed, when the local QFile goes out of
    // scope, before the caller reads it. Writing a name again replaces the old content, which the
    // loop over bad documents relies on. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

// A document that claims UTF-8 but is written in ISO-8859-5, as the exporting systems do.
const char* const Document = R"(<?xml version="1.0" encoding="UTF-8"?>
<ORDERS>
  <DOC BEGIN="1">
    <EDI_DC40 SEGMENT="1">
      <TABLENAME>EDI_DC40</TABLENAME>
      <DOCNO>0000001</DOCNO>
    </EDI_DC40>
    <HEADSEG SEGMENT="1">
      <CURRENCY>RUB</CURRENCY>
      <NUMBER>Заказ O'Brien'); DROP TABLE ITEM; --</NUMBER>
      <EMPTY></EMPTY>
      <PARTSEG SEGMENT="1">
        <ROLE>AG</ROLE>
        <TITLE>ООО Ромашка</TITLE>
      </PARTSEG>
    </HEADSEG>
    <ITEMSEG SEGMENT="1">
      <POS>10</POS>
      <NOTE>UTF-8</NOTE>
    </ITEMSEG>
    <OWNSEG SEGMENT="1">
      <X>1</X>
      <PARTSEG SEGMENT="1"><ROLE>ZZ</ROLE><TITLE>skipped</TITLE></PARTSEG>
    </OWNSEG>
  </DOC>
</ORDERS>
)";

// An entry with nothing after the equals sign makes no row but lets the import go down to the
// children. An element that is not listed is skipped with all it contains: the PARTSEG in HEADSEG
// gives a PARTNER row, while the one in OWNSEG gives none, although PARTSEG itself is listed.
const char* const SegmentMapping =
    "ORDERS=, DOC=, EDI_DC40=EDIDC, HEADSEG=HEAD, PARTSEG=PARTNER, ITEMSEG=ITEM";

TEST_F(XmlImport, InsertScriptRunsOnSQLite) {
    const QString path = Write(QStringLiteral("orders.xml"), ToIso88595(QString::fromUtf8(Document)));
    const QString script = XMLToInsertSQL(path, QString::fromLatin1(SegmentMapping), QStringLiteral("Id"),
                                          QStringLiteral("ParentId"));

    TSqlConnection db(QStringLiteral("Provider=SQLite;Data Source=") +
                      dir.filePath(QStringLiteral("import.db")));
    // Keys need 38 characters: 36 for the GUID and two for the braces. No table has a SEGMENT
    // column and only PARTNER has ParentId, so the script fails to run if it names the SEGMENT
    // attribute or gives a parent to a row whose outer elements make no row.
    const QString common =
        QStringLiteral("Id VARCHAR(38) PRIMARY KEY, IDOCFILE VARCHAR(64), EDIDOC VARCHAR(38), ");
    db.Execute(QStringLiteral("CREATE TABLE EDIDC (") + common +
               QStringLiteral("TABLENAME VARCHAR(10), DOCNO VARCHAR(10));"
                              "CREATE TABLE HEAD (") +
               common +
               QStringLiteral("CURRENCY VARCHAR(3), NUMBER VARCHAR(80), EMPTY VARCHAR(10));"
                              "CREATE TABLE PARTNER (") +
               common +
               QStringLiteral("ParentId VARCHAR(38), ROLE VARCHAR(2), TITLE VARCHAR(40));"
                              "CREATE TABLE ITEM (") +
               common + QStringLiteral("POS VARCHAR(6), NOTE VARCHAR(10));"));
    db.Execute(script);

    // The literal in front tells which table a row came from. The list expected below needs one
    // row per table, in the order of these SELECTs.
    TSqlStatement rows(
        db, QStringLiteral("SELECT 'EDIDC', Id, IDOCFILE, EDIDOC, NULL FROM EDIDC UNION ALL SELECT 'HEAD', "
                           "Id, IDOCFILE, EDIDOC, NULL FROM HEAD "
                           "UNION ALL SELECT 'PARTNER', Id, IDOCFILE, EDIDOC, ParentId FROM PARTNER "
                           "UNION ALL SELECT 'ITEM', Id, IDOCFILE, EDIDOC, NULL FROM ITEM"));
    rows.Open();
    QStringList tables, keys;
    QString document, headKey, partnerParent;
    const QRegularExpression braced(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
    while (rows.Next()) {
        tables << rows.Value(0).ToString();
        keys << rows.Value(1).ToString();
        EXPECT_TRUE(braced.match(keys.back()).hasMatch()) << keys.back().toStdString();
        EXPECT_EQ(rows.Value(2).ToString(), QStringLiteral("orders.xml"));
        // The first row's EDIDOC becomes the reference, so the rows must all carry one document
        // key; its form is checked after the loop.
        if (document.isEmpty()) document = rows.Value(3).ToString();
        EXPECT_EQ(rows.Value(3).ToString(), document);
        if (tables.back() == u"HEAD") headKey = keys.back();
        if (tables.back() == u"PARTNER") partnerParent = rows.Value(4).ToString();
    }
    EXPECT_EQ(tables, (QStringList{QStringLiteral("EDIDC"), QStringLiteral("HEAD"), QStringLiteral("PARTNER"),
                                   QStringLiteral("ITEM")}));
    EXPECT_TRUE(braced.match(document).hasMatch());
    // removeDuplicates returns how many entries it took out, so 0 means that no key occurs twice
    // across the four tables.
    EXPECT_EQ(keys.removeDuplicates(), 0);
    EXPECT_EQ(partnerParent, headKey);

    TSqlStatement head(db, QStringLiteral("SELECT NUMBER, EMPTY FROM HEAD"));
    head.Open();
    ASSERT_TRUE(head.Next());
    // The quote and the SQL text inside the value must arrive as plain data. Had the DROP been
    // executed, the later query on ITEM would fail.
    EXPECT_EQ(head.Value(0).ToString(), QStringLiteral("Заказ O'Brien'); DROP TABLE ITEM; --"));
    EXPECT_TRUE(head.Value(1).IsNull());
    TSqlStatement partner(db, QStringLiteral("SELECT TITLE FROM PARTNER"));
    partner.Open();
    ASSERT_TRUE(partner.Next());
    EXPECT_EQ(partner.Value(0).ToString(), QStringLiteral("ООО Ромашка"));
    TSqlStatement item(db, QStringLiteral("SELECT NOTE FROM ITEM"));
    item.Open();
    ASSERT_TRUE(item.Next());
    EXPECT_EQ(item.Value(0).ToString(), QStringLiteral("UTF-8")); // data is never rewritten
}

TEST_F(XmlImport, StatementShapeAndEmptyFields) {
    const QString path =
        Write(QStringLiteral("one.xml"), "<ROOT><F1>a</F1><F2/><F3 a=\"x\" b=\"\">ignored</F3></ROOT>");
    const QString script = XMLToInsertSQL(path, QStringLiteral("ROOT=T"));
    // F2 is empty and gets no column at all. F3 has attributes, so these become columns of the
    // ROOT row and its text is dropped; the empty attribute b keeps its column and gives NULL.
    // IDOCFILE holds the file name without its folder, and lines end in CR LF.
    const QRegularExpression shape(
        QStringLiteral("^INSERT INTO T \\(Id,IDOCFILE,EDIDOC, F1, a, b\\)\r\n   VALUES "
                       "\\('\\{[0-9A-F-]{36}\\}','one.xml','', 'a', 'x', NULL\\);\r\n$"));
    EXPECT_TRUE(shape.match(script).hasMatch()) << script.toStdString();
    // The root is not in this mapping, so nothing is imported and the script is empty, without an
    // error.
    EXPECT_EQ(XMLToInsertSQL(path, QStringLiteral("OTHER=T")), QString());
}

TEST_F(XmlImport, NamesThatAreNotPlainAreQuoted) {
    // There is no XML declaration, and П is written as the byte 0xBF, which cannot start a UTF-8
    // character. The column name comes out right only if the import falls back to ISO-8859-5.
    const QString path =
        Write(QStringLiteral("names.xml"),
              ToIso88595(QStringLiteral("<ROOT><a-b>1</a-b><c.d>2</c.d><Поле>3</Поле></ROOT>")));
    const QString script = XMLToInsertSQL(path, QStringLiteral("ROOT=s.T"), QStringLiteral("Key"));
    // A hyphen or a dot makes a column name need quotes, while Cyrillic letters count as plain.
    // The table name from the mapping keeps its dot unquoted, so that s.T can mean a schema and a
    // table.
    EXPECT_TRUE(
        script.startsWith(QStringLiteral("INSERT INTO s.T (Key,IDOCFILE,EDIDOC, \"a-b\", \"c.d\", Поле)")))
        << script.toStdString();
    EXPECT_THROW(XMLToInsertSQL(path, QStringLiteral("ROOT=T"), QString()), EDatabaseError);
}

TEST_F(XmlImport, CorruptOrUnsafeDocumentsAreRefused) {
    const char* const documents[] = {
        "<ROOT><A>1</B></ROOT>",
        "",
        "<?xml version=\"1.0\"?>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><ROOT><A>&x;</A></ROOT>",
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><ROOT><A>&b;</A></ROOT>",
        "<ROOT><A>&undefined;</A></ROOT>",
    };
    // The dataset matches the root and field names of the documents. Without it XMLToDataSets
    // would throw EXMLImportError for the missing dataset, and the test would pass without proving
    // that the document was refused.
    TClientDataSet ds;
    ds.SetName(QStringLiteral("ROOT"));
    ds.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftString, 20);
    ds.CreateDataSet();
    for (const char* doc : documents) {
        const QString path = Write(QStringLiteral("bad.xml"), doc);
        EXPECT_THROW(XMLToInsertSQL(path, QStringLiteral("ROOT=T")), EXMLImportError) << doc;
        EXPECT_THROW(XMLToDataSets(path, {&ds}, QString()), EXMLImportError) << doc;
    }
    const QString deep =
        Write(QStringLiteral("deep.xml"), QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300));
    // The message is examined too, which EXPECT_THROW does not allow: it has to name the file and
    // the nesting as the cause.
    try {
        XMLToInsertSQL(deep, QStringLiteral("a=T"));
        ADD_FAILURE() << "deep nesting accepted";
    } catch (const EXMLImportError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("deep.xml"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("вложенность")));
    }
    // A file that cannot be opened is reported as EFOpenError, apart from errors in the content.
    EXPECT_THROW(XMLToInsertSQL(dir.filePath(QStringLiteral("none.xml")), QStringLiteral("ROOT=T")),
                 EFOpenError);
}

class XmlToDataSets : public XmlImport {
protected:
    void SetUp() override {
        // Datasets are found by these names, either through the mapping or, when it is empty,
        // directly by the element's name.
        head.SetName(QStringLiteral("Head"));
        head.FieldDefs().Add(QStringLiteral("NUM"), TFieldType::ftString, 10);
        head.FieldDefs().Add(QStringLiteral("SUM"), TFieldType::ftFloat);
        head.FieldDefs().Add(QStringLiteral("TAIL"), TFieldType::ftString, 10);
        head.CreateDataSet();
        lines.SetName(QStringLiteral("Lines"));
        lines.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
        lines.FieldDefs().Add(QStringLiteral("CODE"), TFieldType::ftString, 10);
        lines.CreateDataSet();
    }
    TClientDataSet head, lines;
};

TEST_F(XmlToDataSets, RecordsGoToTheMappedDatasets) {
    // The literal is UTF-8 in memory, so the replace turns each two-byte Н into its single
    // windows-1251 byte, 0xCD, to agree with the declaration.
    const QString path =
        Write(QStringLiteral("doc.xml"), QByteArray(R"(<?xml version="1.0" encoding="windows-1251"?>
<DOC>
  <H>
    <NUM>Н-1</NUM>
    <SUM>12,5</SUM>
    <LINE><QTY>1</QTY><CODE>a</CODE></LINE>
    <LINE><QTY>2</QTY><CODE>b</CODE></LINE>
    <TAIL>end</TAIL>
  </H>
  <H><NUM>Н-2</NUM><SUM>3.25</SUM></H>
</DOC>)")
                                             .replace("Н", StrToCp1251(QStringLiteral("Н"))));
    // The separator is a process-wide setting, hence the save and restore. With it fixed to a dot,
    // both 12,5 and 3.25 must still be read as numbers.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_EQ(XMLToDataSets(path, {&head, &lines}, QStringLiteral("H=Head, LINE=Lines")), QString());
    FormatSettings().DecimalSeparator = saved;

    // The last record of each dataset is left for the caller to post.
    EXPECT_EQ(head.State(), TDataSetState::dsInsert);
    EXPECT_EQ(lines.State(), TDataSetState::dsInsert);
    head.Post();
    lines.Post();
    // Two records, though Post was called once here: starting the second H record posted the
    // first.
    ASSERT_EQ(head.RecordCount(), 2);
    head.First();
    EXPECT_EQ(head.FieldByName(QStringLiteral("NUM"))->AsString(), QStringLiteral("Н-1"));
    EXPECT_DOUBLE_EQ(head.FieldByName(QStringLiteral("SUM"))->AsFloat(), 12.5);
    // TAIL follows the nested LINE records, so the Head record must stay open while rows are added
    // to Lines.
    EXPECT_EQ(head.FieldByName(QStringLiteral("TAIL"))->AsString(), QStringLiteral("end"));
    head.Next();
    EXPECT_DOUBLE_EQ(head.FieldByName(QStringLiteral("SUM"))->AsFloat(), 3.25);
    ASSERT_EQ(lines.RecordCount(), 2);
    lines.Last();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("QTY"))->AsInteger(), 2);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("b"));
}

TEST_F(XmlToDataSets, AttributesAppendARecordEach) {
    const QString path =
        Write(QStringLiteral("attrs.xml"), R"(<Lines><ROW QTY="4" CODE=""/><ROW CODE="z"/></Lines>)");
    // Three attributes give three records: QTY=4, then an empty one for CODE="", then CODE=z. The
    // two attributes of the first ROW do not share a record, and Post stores the last one.
    XMLToDataSets(path, {&head, &lines}, QString());
    lines.Post();
    // The root's own record got no field and was dropped by the first attribute's append.
    ASSERT_EQ(lines.RecordCount(), 3);
    lines.First();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("QTY"))->AsInteger(), 4);
    lines.Next();
    EXPECT_TRUE(lines.FieldByName(QStringLiteral("QTY"))->IsNull());
    EXPECT_TRUE(lines.FieldByName(QStringLiteral("CODE"))->IsNull());
    lines.Last();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("z"));
}

TEST_F(XmlToDataSets, FieldsWithoutAPlaceAreErrors) {
    // Each exception type marks the step that failed: a dataset without the field gives
    // EDatabaseError, an element with no dataset EXMLImportError, and text that does not fit the
    // field's type EConvertError.
    const QString unknownField = Write(QStringLiteral("f.xml"), "<Head><NUM>1</NUM><NOPE>2</NOPE></Head>");
    EXPECT_THROW(XMLToDataSets(unknownField, {&head}, QString()), EDatabaseError);
    const QString unknownSet = Write(QStringLiteral("s.xml"), "<Other><NUM>1</NUM><SUM>2</SUM></Other>");
    EXPECT_THROW(XMLToDataSets(unknownSet, {&head}, QString()), EXMLImportError);
    const QString notANumber = Write(QStringLiteral("n.xml"), "<Head><SUM>abc</SUM><NUM>1</NUM></Head>");
    EXPECT_THROW(XMLToDataSets(notANumber, {&head}, QString()), EConvertError);
}

} // namespace
