// The exchange files of the outside accounting system made into SQL by rules, without a server:
// the demo's file and rules of the site's Public folder, the cases of the walk as a table, and
// damaged files refused as errors.

#include "formkit/S1Exchange.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A file that cannot be opened records a failure without stopping the test, and the empty array
// returned then fails in the checks that follow.
QByteArray ReadDemo(const QString& name) {
    QFile file(QStringLiteral(DEMO_PUBLIC_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "no demo file " << name.toStdString();
    return file.readAll();
}

// Keys "{K1}", "{K2}", ... in the order they are made.
std::function<QString()> Counter(int& made) {
    // The count is held by reference: it must outlive the function returned, and the test reads
    // from it how many keys were asked for. It grows before use, so the first key is {K1}.
    return [&made] { return QStringLiteral("{K%1}").arg(++made); };
}

// Runs the whole way from text to statements: the exchange is read, the rules are taken from the
// lines of an ini text, and the keys come from the counter instead of being random, so the
// expected statements can be written out.
TS1Script Generate(const QByteArray& xml, const QString& rules, int& made) {
    return GenerateS1Script(ReadS1Exchange(xml), TS1Rules::FromIniLines(rules.split(u'\n')), Counter(made));
}

TEST(ExchangeLoader, TheDemoFileGivesAJournalAndItsLinesSharingOneNewKey) {
    int made = 0;
    const TS1Script script =
        Generate(ReadDemo(Q("Поступление1С.xml")), QString::fromUtf8(ReadDemo(Q("Поступление1С.ini"))), made);
    // The currency has no rule: no statement and no key; the receipt is one key for all four.
    EXPECT_EQ(made, 1);
    // One statement for the journal and three for its lines. The check stops the test on another
    // count, because the statements are then read by their index.
    ASSERT_EQ(script.Statements.size(), 4);
    // A quote inside a value is doubled, and a value that is absent becomes a bare NULL, as in
    // coalesce and POSTDATE.
    EXPECT_EQ(script.Statements[0],
              Q("insert into MDDOCS (ID, DOCNO, DOCNAME, POSTSTATUS, MDTABLES_ID, OWNER, POSTDATE) values "
                "('{K1}', 'ПТ-0042', coalesce(NULL, 'Поставка ООО ''Перо'' по счету № 17'), 0, "
                "'{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}', 'admin', NULL);"));
    // Line number, goods and quantity of each expected record. The line's ID is put together by
    // the database from the journal's key and the number: for the first line substr leaves {K1}
    // whole, which gives {K1}-1, and POSTID repeats the key.
    const char* lines[][3] = {{"1", "4", "25"}, {"2", "5", "10"}, {"3", "1", "100"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            script.Statements[i + 1],
            Q("insert into receipts (ID, GOODS, QTY, OWNER, POSTID) values (substr('{K1}', 1, 35) || '-' || "
              "'%1', '%2', '%3', 'admin', '{K1}');")
                .arg(Q(lines[i][0]), Q(lines[i][1]), Q(lines[i][2])));
    // The names met: the objects at the top, the table part and its properties under the receipt.
    ASSERT_EQ(script.Structure.Children.size(), 2u);
    EXPECT_EQ(script.Structure.Children[0]->Name, Q("Валюты"));
    const TS1StructureNode& receipt = *script.Structure.Children[1];
    EXPECT_EQ(receipt.Name, Q("Поступление"));
    // In the tree of names, image 5 marks an object or a table part and 6 a property.
    EXPECT_EQ(receipt.Image, 5);
    QStringList names;
    for (const auto& child : receipt.Children)
        names << QStringLiteral("%1:%2").arg(child->Name).arg(child->Image);
    EXPECT_TRUE(names.contains(Q("Комментарий:6"))) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(Q("Товары:5"))) << names.join(u' ').toStdString();
    // The caret encloses the placeholders of the rules, so one left in the text would be a
    // placeholder that was not filled.
    EXPECT_FALSE(S1ScriptText(script.Statements).contains(u'^'));
}

TEST(ExchangeLoader, TheWalkAsATable) {
    // The building blocks of the cases: %1 is the object's number and %2 whatever else it
    // contains. Both are filled by one call of arg, so a percent sign inside a value is not taken
    // for a place to fill.
    const QString object = Q("<Объект ИмяПравила=\"Док\"><Свойство Имя=\"Номер\" Тип=\"Строка\"><Значение>%1"
                             "</Значение></Свойство>%2</Объект>");
    const QString part = Q("<ТабличнаяЧасть Имя=\"Строки\">%1</ТабличнаяЧасть>");
    const QString record =
        Q("<Запись><Свойство Имя=\"Кол\" Тип=\"Число\"><Значение>%1</Значение></Свойство></Запись>");
    // For an object with the number 7 the first rule gives D('{K1}', '7', NULL, NULL, NULL): the
    // key and the number are filled in, and the three names without a value become NULL without
    // quotes. The alias lets the reference be named in two ways.
    const QString rules = Q("[RULES]\nДок=D(^PARENTKEY^, ^Номер^, ^Ссылка^, ^СсылкаКод^, ^Прочее^)\n"
                            "Строки=L(^PARENTKEY^, ^Кол^)\n[ALIASES]\nСсылка=СсылкаКод\n");
    // In the last case the outer object takes {K1} and the inner one {K2}, yet the inner statement
    // comes first: the outer one is written only after the inner is complete, and its own record
    // follows it with {K1}.
    const struct {
        const char* Case;
        QString Xml;
        QString Rules;
        QStringList Statements;
    } cases[] = {
        {"a table part of three records follows its object with the object's key",
         u"<Ф>" + object.arg(Q("7"), part.arg(record.arg(1) + record.arg(2) + record.arg(3))) + u"</Ф>",
         rules,
         {Q("D('{K1}', '7', NULL, NULL, NULL)"), Q("L('{K1}', '1')"), Q("L('{K1}', '2')"),
          Q("L('{K1}', '3')")}},
        {"an object without its rule gives nothing, nor do its records",
         Q("<Ф><Объект ИмяПравила=\"Нет\">") + part.arg(record.arg(1)) + Q("</Объект></Ф>"),
         rules,
         {}},
        {"two objects: each its own key, each followed by its own records",
         u"<Ф>" + object.arg(Q("1"), part.arg(record.arg(5))) + object.arg(Q("2"), part.arg(record.arg(6))) +
             u"</Ф>",
         rules,
         {Q("D('{K1}', '1', NULL, NULL, NULL)"), Q("L('{K1}', '5')"), Q("D('{K2}', '2', NULL, NULL, NULL)"),
          Q("L('{K2}', '6')")}},
        {"a reference's property is named by both names; an empty one nulls its aliases",
         u"<Ф>" +
             object.arg(Q("1"),
                        Q("<Свойство Имя=\"Ссылка\" Тип=\"СправочникСсылка.Х\"><Ссылка><Свойство Имя=\"Код\" "
                          "Тип=\"Строка\"><Значение>K-9</Значение></Свойство></Ссылка></Свойство>")) +
             object.arg(Q("2"), Q("<Свойство Имя=\"Ссылка\" Тип=\"СправочникСсылка.Х\"/>")) + u"</Ф>",
         Q("[RULES]\nДок=D(^Номер^, ^СсылкаКод^)\n[ALIASES]\nСсылка=СсылкаКод\n"),
         {Q("D('1', 'K-9')"), Q("D('2', NULL)")}},
        {"quotes are doubled; a caret or a placeholder inside a value stays text",
         u"<Ф>" + object.arg(Q("O'Neil ^Прочее^ ^ x"), QString()) + u"</Ф>",
         rules,
         {Q("D('{K1}', 'O''Neil ^Прочее^ ^ x', NULL, NULL, NULL)")}},
        {"no rules: nothing", u"<Ф>" + object.arg(Q("1"), QString()) + u"</Ф>", QString(), {}},
        {"an object inside another, without a rule, leaves the outer statement whole",
         u"<Ф>" + object.arg(Q("1"), Q("<Ф><Объект ИмяПравила=\"Нет\"/></Ф>")) + u"</Ф>",
         rules,
         {Q("D('{K1}', '1', NULL, NULL, NULL)")}},
        {"an object inside another, with a rule, has its own key; the outer keeps its own",
         u"<Ф>" + object.arg(Q("1"), u"<Ф>" + object.arg(Q("2"), QString()) + u"</Ф>" +
                                         part.arg(record.arg(4))) +
             u"</Ф>",
         rules,
         {Q("D('{K2}', '2', NULL, NULL, NULL)"), Q("D('{K1}', '1', NULL, NULL, NULL)"), Q("L('{K1}', '4')")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The count starts anew for each case, so the expected keys begin with {K1} every time.
        int made = 0;
        EXPECT_EQ(Generate(c.Xml.toUtf8(), c.Rules, made).Statements, c.Statements);
    }
}

TEST(ExchangeLoader, ADamagedOrHostileFileIsAnErrorNotAnEmptyScript) {
    QByteArray deep;
    // The loop runs from 0 through the limit, which makes one opening tag more than
    // S1ExchangeMaxDepth.
    for (int i = 0; i <= S1ExchangeMaxDepth; ++i)
        deep += "<a>";
    const struct {
        const char* Case;
        QByteArray Xml;
    } cases[] = {
        {"empty", QByteArray()},
        {"not XML", QByteArray("exchange")},
        {"cut short", Q("<Ф><Объект ИмяПравила=\"Док\">").toUtf8()},
        {"mismatched", QByteArray("<a><b></a>")},
        {"a document type with entities", QByteArray("<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\">]><a>&x;</a>")},
        {"an unknown entity", QByteArray("<a>&x;</a>")},
        {"nested too deep", deep},
    };
    for (const auto& c : cases) {
        // Names the case in the output, since all of them fail on the same line.
        SCOPED_TRACE(c.Case);
        EXPECT_THROW(ReadS1Exchange(c.Xml), ES1ExchangeError);
    }
    // A file larger than the limit is refused before it is read.
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.xml")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing any content: one byte over the limit is
    // the smallest size to be refused.
    ASSERT_TRUE(big.resize(S1ExchangeMaxFileSize + 1));
    big.close();
    EXPECT_THROW(ReadS1ExchangeFile(big.fileName()), ES1ExchangeError);
    // A file that does not exist is reported with the same kind of error, so a caller needs one
    // handler for both.
    EXPECT_THROW(ReadS1ExchangeFile(dir.filePath(QStringLiteral("none.xml"))), ES1ExchangeError);
}

} // namespace
