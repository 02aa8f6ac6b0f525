/*
 * Checks how text marks, table cells and rows of a Word document are found, changed and saved. The
 * helpers build WordprocessingML as strings, WriteDocx packs it into a file in the fixture's
 * temporary folder, and TDocxDocument opens it. The editing tests save under another name and open
 * that file again, so the checks see what reached the disk and not the object in memory. Tables,
 * rows and columns are counted from 1; a found place with table 0 lies outside the tables.
 */
#include "office/DocxDocument.h"
#include "support/OfficeFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

namespace {

// Escaping is needed because a mark ends in "&", which would break the XML. Both values go in by
// one arg call, so a "%1" inside the text is not filled in a second time.
QString TextRun(const QString& text, bool bold = false) {
    return QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(bold ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString(), text.toHtmlEscaped());
}

QString Paragraph(const QString& runs) { return QStringLiteral("<w:p>%1</w:p>").arg(runs); }

QString TableCell(const QString& runs) {
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\"/></w:tcPr>%1</w:tc>").arg(Paragraph(runs));
}

class OfficeReadDocx : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(OfficeReadDocx, SplitMarksAreReplacedOnceAndTheScanGoesOn) {
    // "###КЛИЕНТ&" split over three runs of different formats, a mark of a name nobody knows,
    // a value that holds its own mark, and a mark three times.
    WriteDocx(Path(QStringLiteral("шаблон.docx")),
              Paragraph(TextRun(QStringLiteral("Клиент: ##")) + TextRun(QStringLiteral("#КЛИ"), true) +
                        TextRun(QStringLiteral("ЕНТ& и ###Нет&"))) +
                  Paragraph(TextRun(QStringLiteral("###N&, ###n&; ###N&")) + QStringLiteral("<w:r><w:tab/></w:r>") +
                            TextRun(QStringLiteral("конец"))));
    TDocxDocument doc = TDocxDocument::Open(Path(QStringLiteral("шаблон.docx")));
    const std::map<QString, QString> values{{QStringLiteral("КЛИЕНТ"), QStringLiteral("ООО «###КЛИЕНТ&» & Ко")},
                                            {QStringLiteral("N"), QStringLiteral("5")}};
    // The name comes without "###" and "&" and in the letter case of the document, so it is raised
    // to capitals before the lookup: "n" finds "N". An empty optional leaves the mark as it
    // stands.
    const int replaced = doc.ReplaceMarks([&](const QString& name) -> std::optional<QString> {
        const auto it = values.find(name.toUpper());
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
    // One mark of the client and three of N make 4; "###Нет&" got no value and is not counted.
    EXPECT_EQ(replaced, 4);
    doc.SaveAs(Path(QStringLiteral("итог.docx")));

    const TDocxDocument read = TDocxDocument::Open(Path(QStringLiteral("итог.docx")));
    EXPECT_EQ(read.Text(), QStringLiteral("Клиент: ООО «###КЛИЕНТ&» & Ко и ###Нет&\n5, 5; 5\tконец\n"));
    // The value took the place and format of the run where the mark started.
    EXPECT_EQ(read.Find(QStringLiteral("ООО")).has_value(), true);
    // The count is 3 though the new text "55" holds the searched "5" again: what was just put in
    // is not searched.
    EXPECT_EQ(TDocxDocument::Open(Path(QStringLiteral("итог.docx"))).ReplaceAll(QStringLiteral("5"), QStringLiteral("55")), 3);
}

TEST_F(OfficeReadDocx, TableRowsComeInTheOrderOfTheRecords) {
    const QString table = QStringLiteral("<w:tbl><w:tblPr/><w:tr>%1%2</w:tr><w:tr>%3%4</w:tr><w:tr>%5%6</w:tr></w:tbl>")
                              .arg(TableCell(TextRun(QStringLiteral("Код"), true)), TableCell(TextRun(QStringLiteral("Товар"), true)),
                                   TableCell(TextRun(QStringLiteral("###КОД&"))),
                                   TableCell(TextRun(QStringLiteral("###ТО")) + TextRun(QStringLiteral("ВАР&"), true)),
                                   TableCell(TextRun(QStringLiteral("Итого"))), TableCell(TextRun(QString())));
    WriteDocx(Path(QStringLiteral("накладная.docx")),
              Paragraph(TextRun(QStringLiteral("Накладная ###КОД&"))) + table);
    TDocxDocument doc = TDocxDocument::Open(Path(QStringLiteral("накладная.docx")));
    ASSERT_EQ(doc.TableCount(), 1);
    // The first mark of the code lies outside the table: no cell for it.
    EXPECT_EQ(doc.Find(QStringLiteral("###КОД&"))->table, 0);
    // The mark is found in another letter case and although it is split over a plain and a bold
    // run.
    const auto name = doc.Find(QStringLiteral("###товар&"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->table, 1);
    EXPECT_EQ(name->row, 2);
    EXPECT_EQ(name->column, 2);

    // The export fills the mark's row with the last record, then inserts each record before
    // the row filled last, going back to the first: the records end in their own order.
    const std::vector<std::pair<QString, QString>> records{
        {QStringLiteral("1"), QStringLiteral("Чай")}, {QStringLiteral("2"), QStringLiteral("Кофе")},
        {QStringLiteral("3"), QStringLiteral("Какао\nв банках\x01")}};
    // The number stays the same through the loop, since a row inserted before row 2 becomes row 2
    // itself. Record 3 is written there first, moves to row 3 when record 2 comes, and to row 4
    // when record 1 comes.
    const int row = name->row;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        // The first pass uses the template row itself, so three records need two inserts: 3 + 2 =
        // 5 rows, with the total moved from row 3 to row 5.
        if (it != records.rbegin()) doc.InsertRowBefore(1, row);
        doc.SetCellText(1, row, 1, it->first);
        doc.SetCellText(1, row, 2, it->second);
    }
    doc.SaveAs(Path(QStringLiteral("итог.docx")));

    const TDocxDocument read = TDocxDocument::Open(Path(QStringLiteral("итог.docx")));
    ASSERT_EQ(read.RowCount(1), 5);
    EXPECT_EQ(read.CellText(1, 1, 2), QStringLiteral("Товар"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.CellText(1, 2 + i, 1), records[std::size_t(i)].first);
        // The line break of the value survives, while the character 0x01 is dropped, since XML 1.0
        // cannot hold it.
        EXPECT_EQ(read.CellText(1, 2 + i, 2), QString(records[std::size_t(i)].second).remove(u'\x01')) << "no control characters in XML";
    }
    EXPECT_EQ(read.CellText(1, 5, 1), QStringLiteral("Итого"));
    EXPECT_EQ(read.ColumnCount(1, 3), 2);
    EXPECT_FALSE(read.Find(QStringLiteral("###ТОВАР&")));
}

TEST_F(OfficeReadDocx, DamagedDocumentsAndMissingCellsAreErrors) {
    auto parts = DocxParts(Paragraph(TextRun(QStringLiteral("x"))));
    int made = 0;
    // Swaps the last part of a good package, the document itself, for the given XML. Each call
    // writes a file with its own number, because the case table below is built whole before the
    // first file is opened.
    const auto withDocument = [&](const QByteArray& xml) {
        auto changed = parts;
        changed.back().second = xml;
        const QString file = Path(QStringLiteral("case%1.docx").arg(++made));
        WriteZip(file, changed);
        return file;
    };
    struct Case {
        const char* what;
        QString file;
        const char* reason;
    } cases[] = {
        {"missing", Path(QStringLiteral("нет.docx")), "файл не найден"},
        {"no body", withDocument("<w:document xmlns:w=\"urn:w\"/>"), "нет текста документа"},
        {"malformed", withDocument("<w:document xmlns:w=\"urn:w\"><w:body><w:p></w:body></w:document>"), "повреждена"},
        {"DTD", withDocument("<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d>&e;</d>"), "DTD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TDocxDocument::Open(c.file);
            // Only records the failure, so the remaining cases still run.
            ADD_FAILURE() << "opened";
        } catch (const EDocxError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Не удалось открыть документ Word"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << e.Message().toStdString();
        }
    }
    // The unchanged document XML goes through the same helper and opens, so the errors above come
    // from the XML put in.
    TDocxDocument doc = TDocxDocument::Open(withDocument(DocxParts(Paragraph(TextRun(QStringLiteral("x")))).back().second));
    EXPECT_EQ(doc.TableCount(), 0);
    EXPECT_THROW(doc.SetCellText(1, 1, 1, QStringLiteral("x")), EDocxError);
    EXPECT_THROW(doc.InsertRowBefore(0, 1), EDocxError);
    EXPECT_THROW(doc.SaveAs(QStringLiteral("/нет-папки/итог.docx")), EDocxError);
}
