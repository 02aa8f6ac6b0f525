/*
 * Checks the filling of Word templates from records, and the session functions of MyWord that
 * edit, show and save a document. DocExportRecordOrder picks the records, FillDocxTemplate writes
 * them into the template row and replaces the parameter marks, and the saved file is opened again
 * to compare texts. MyWord is called without an object, so its session, open document, selection
 * and last error are shared between calls: a session must be started before a document is opened
 * or added, and many steps depend on where the step before left the selection. The fixture puts a
 * recording function in place of the file viewer and ends the session after each test.
 */
#include "office/DocxDocument.h"
#include "office/DocxTemplateFill.h"
#include "office/MyWord.h"
#include "office/OfficeViewer.h"
#include "support/OfficeFixtures.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// The preserve attribute keeps the spaces at the ends of a run, which the tests need where a
// sentence is cut into runs such as "###Н&, ###н" and "&".
QString TextRun(const QString& text, bool bold = false) {
    return QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(bold ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString(), text.toHtmlEscaped());
}

QString Para(const QString& runs) {
    return QStringLiteral("<w:p>%1</w:p>").arg(runs);
}

// The text is wrapped in a paragraph because a Word table cell has to contain one; an empty cell
// is made the same way from an empty run.
QString Cell(const QString& runs) {
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>%1</w:tc>")
        .arg(Para(runs));
}

// Takes finished cell markup, as Cell returns it, and not plain text: nothing is escaped here.
QString Row(const QStringList& cells) {
    QString out;
    for (const QString& c : cells)
        out += c;
    return QStringLiteral("<w:tr>%1</w:tr>").arg(out);
}

// An invoice: heading marks of parameters, a mark of a field outside the table, a first table
// of notes, and the goods table: headings, the template row (one mark split across runs, one
// cell of fixed text), a total row.
QString InvoiceBody(const QString& outside = QStringLiteral("Первый товар: ###GOODS&")) {
    // Comes before the goods in the body, so the goods are table 2 and a test can tell whether the
    // right table was filled.
    const QString notes =
        QStringLiteral("<w:tbl><w:tblPr/>%1</w:tbl>").arg(Row({Cell(TextRun(QStringLiteral("Примечание")))}));
    // The three rows go in by one arg call, so a percent sign with a digit in a cell would not be
    // taken for a placeholder.
    const QString goods =
        QStringLiteral("<w:tbl><w:tblPr/>%1%2%3</w:tbl>")
            .arg(Row({Cell(TextRun(QStringLiteral("Товар"), true)),
                      Cell(TextRun(QStringLiteral("Кол-во"), true)),
                      Cell(TextRun(QStringLiteral("Ед."), true))}),
                 Row({Cell(TextRun(QStringLiteral("###GO")) + TextRun(QStringLiteral("ODS&"), true)),
                      Cell(TextRun(QStringLiteral("###qty&"))), Cell(TextRun(QStringLiteral("шт")))}),
                 Row({Cell(TextRun(QStringLiteral("Итого: ###Сумма&"))), Cell(TextRun(QString())),
                      Cell(TextRun(QString()))}));
    // The two paragraphs with the number and the date hold four parameter marks in three spellings
    // of one name and one of the other. "###Сумма&" in the total row is a fifth mark, for which
    // the tests give no value.
    return Para(TextRun(QStringLiteral("Накладная № ###Номер& от ###Дата&"))) + Para(TextRun(outside)) +
           notes + goods + Para(TextRun(QStringLiteral("Номер ###номер& ещё раз: ###НОМЕР&")));
}

class OfficeReadWord : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    // The file names handed to the viewer, oldest first.
    QStringList viewed;

    // The viewer captures this fixture, so it must not stay set after the fixture is gone;
    // TearDown takes it out. Its answer true means that the file was shown.
    void SetUp() override {
        SetOfficeFileViewer([this](const QString& file) {
            viewed << file;
            return true;
        });
    }
    // Runs after a failed ASSERT too, so an open document or a visible session does not reach the
    // next test.
    void TearDown() override {
        MyWord::CloseWord();
        SetOfficeFileViewer(nullptr);
    }
};

} // namespace

TEST(OfficeReadWordOrder, RecordsGoInTheOrderOfTheExport) {
    // `selected` holds record numbers from 0 in the order they were selected, `order` the records
    // from the top row down. One selected record 2 of 4 gives 0, 1, 2; the selection 3, 0, 4 comes
    // out reversed as 4, 0, 3; a selection of only row 7 of 2 counts as none, so both records go.
    struct Case {
        const char* what;
        int count;
        std::vector<int> selected;
        std::vector<int> order;
    } cases[] = {
        {"every record", 3, {}, {0, 1, 2}},
        {"one selected: it and those before", 4, {2}, {0, 1, 2}},
        {"several: reverse of the selection", 5, {3, 0, 4}, {4, 0, 3}},
        {"empty dataset", 0, {}, {}},
        {"a selection outside the rows", 2, {7}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DocExportRecordOrder(c.count, c.selected), c.order);
    }
}

TEST_F(OfficeReadWord, TemplateRowsParametersAndSelfHoldingValues) {
    WriteDocx(Path(QStringLiteral("накладная.docx")), InvoiceBody());
    // The values of a record stand in the order of data.fields: goods, quantity, note.
    const std::vector<QStringList> goods{
        {QStringLiteral("Чай"), QStringLiteral("3"), QStringLiteral("x")},
        {QStringLiteral("Кофе ###GOODS&"), QStringLiteral("1"), QStringLiteral("x")},
        {QStringLiteral("Какао"), QStringLiteral("7"), QStringLiteral("x")}};
    struct Case {
        const char* what;
        std::vector<int> selected;
        QStringList names; // top to bottom
        QStringList quantities;
    } cases[] = {
        {"all records",
         {},
         {QStringLiteral("Чай"), QStringLiteral("Кофе ###GOODS&"), QStringLiteral("Какао")},
         {"3", "1", "7"}},
        {"one selected", {1}, {QStringLiteral("Чай"), QStringLiteral("Кофе ###GOODS&")}, {"3", "1"}},
        {"two selected", {2, 0}, {QStringLiteral("Чай"), QStringLiteral("Какао")}, {"3", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The template is opened anew for each case, since filling changes the document in memory.
        TDocxDocument doc = TDocxDocument::Open(Path(QStringLiteral("накладная.docx")));
        TDocxTemplateData data;
        data.table = 2;
        // NOTE has no mark: it is not written.
        data.fields = {QStringLiteral("GOODS"), QStringLiteral("QTY"), QStringLiteral("NOTE")};
        for (int i : DocExportRecordOrder(int(goods.size()), c.selected))
            data.records.push_back(goods[std::size_t(i)]);
        // Names match in any letter case and the first of two equal names wins: "НОМЕР" serves all
        // three spellings in the template, and the later "номер" is not used. The value holds its
        // own mark, which must come out as text.
        data.params = {{QStringLiteral("НОМЕР"), QStringLiteral("17 (###Номер&)")},
                       {QStringLiteral("Дата"), QStringLiteral("16.12.2026")},
                       {QStringLiteral("номер"), QStringLiteral("не этот")}};
        const TDocxTemplateResult result = FillDocxTemplate(doc, data);
        EXPECT_EQ(result.fieldCells, 1)
            << "the first GOODS mark lies outside any table: QTY alone is written";
        EXPECT_EQ(result.rowsWritten, c.names.size());
        doc.SaveAs(Path(QStringLiteral("итог.docx")));

        const TDocxDocument read = TDocxDocument::Open(Path(QStringLiteral("итог.docx")));
        // The heading and the total row are added to the records: three records give 5 rows.
        ASSERT_EQ(read.RowCount(2), 2 + c.names.size());
        for (int i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(read.CellText(2, 2 + i, 2), c.quantities[i]);
        EXPECT_TRUE(read.Text().startsWith(QStringLiteral("Накладная № 17 (###Номер&) от 16.12.2026\n")));
        EXPECT_TRUE(read.Text().contains(QStringLiteral("Номер 17 (###Номер&) ещё раз: 17 (###Номер&)\n")));
        // The number three times and the date once. The mark of the sum has no value and is not
        // counted.
        EXPECT_EQ(result.marksReplaced, 4);

        // The same with the mark outside the table gone: the table's marks now count.
        WriteDocx(Path(QStringLiteral("накладная2.docx")), InvoiceBody(QStringLiteral("—")));
        TDocxDocument doc2 = TDocxDocument::Open(Path(QStringLiteral("накладная2.docx")));
        const TDocxTemplateResult filled = FillDocxTemplate(doc2, data);
        // Now both GOODS and QTY have their first mark in the table. NOTE still has none, so its
        // values go nowhere.
        EXPECT_EQ(filled.fieldCells, 2);
        EXPECT_EQ(filled.rowsWritten, c.names.size());
        doc2.SaveAs(Path(QStringLiteral("итог2.docx")));
        const TDocxDocument table = TDocxDocument::Open(Path(QStringLiteral("итог2.docx")));
        ASSERT_EQ(table.RowCount(2), 2 + c.names.size());
        EXPECT_EQ(table.CellText(2, 1, 1), QStringLiteral("Товар"));
        for (int i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(table.CellText(2, 2 + i, 1), c.names[i]) << "a value holding a mark stays as it is";
            EXPECT_EQ(table.CellText(2, 2 + i, 2), c.quantities[i]);
            EXPECT_EQ(table.ColumnCount(2, 2 + i), 3);
        }
        // The template row keeps its fixed text; the rows put before it are empty copies.
        EXPECT_EQ(table.CellText(2, 1 + int(c.names.size()), 3), QStringLiteral("шт"));
        if (c.names.size() > 1) EXPECT_EQ(table.CellText(2, 2, 3), QString());
        // The total row follows the last record, and its mark without a value stays as it was.
        EXPECT_EQ(table.CellText(2, 2 + int(c.names.size()), 1), QStringLiteral("Итого: ###Сумма&"));
        EXPECT_EQ(table.CellText(1, 1, 1), QStringLiteral("Примечание"));
    }
}

TEST_F(OfficeReadWord, ATemplateWithoutRecordsLosesItsMarksAndAMissingTableIsAnError) {
    // The paragraph outside the tables is left empty, so the first GOODS mark is the one in the
    // table.
    WriteDocx(Path(QStringLiteral("t.docx")), InvoiceBody(QString()));
    TDocxDocument doc = TDocxDocument::Open(Path(QStringLiteral("t.docx")));
    TDocxTemplateData data;
    data.table = 2;
    data.fields = {QStringLiteral("GOODS"), QStringLiteral("QTY")};
    FillDocxTemplate(doc, data);
    // Without records the template row is neither removed nor repeated: the heading, that row and
    // the total remain. Its cells with marks are emptied, the fixed text stays.
    EXPECT_EQ(doc.RowCount(2), 3);
    EXPECT_EQ(doc.CellText(2, 2, 1), QString());
    EXPECT_EQ(doc.CellText(2, 2, 3), QStringLiteral("шт"));
    // The template has two tables, so number 3 is refused by an error and not passed over.
    data.table = 3;
    EXPECT_THROW(FillDocxTemplate(doc, data), EDocxError);
}

TEST_F(OfficeReadWord, TheWrapperBuildsSavesAndShowsADocument) {
    ASSERT_TRUE(MyWord::CreateWord());
    ASSERT_TRUE(MyWord::AddDoc());
    // The last argument chooses the end of the text (true) or its start (false). The three calls
    // give "Шапка", "Список", "Первая строка", "Вторая", with "\r\n" taken as one break.
    EXPECT_TRUE(MyWord::SetTextToDoc(QStringLiteral("Список"), false));
    EXPECT_TRUE(MyWord::SetTextToDoc(QStringLiteral("\nПервая строка\r\nВторая"), true));
    EXPECT_TRUE(MyWord::SetTextToDoc(QStringLiteral("Шапка\n"), false));
    EXPECT_FALSE(MyWord::GetSelectionTable());
    int table = 0;
    // The found text becomes the selection, and the table is put after its paragraph; its number
    // comes back in `table`.
    EXPECT_TRUE(MyWord::FindTextDoc(QStringLiteral("Список")));
    ASSERT_TRUE(MyWord::CreateTable(2, 3, table));
    EXPECT_EQ(table, 1);
    EXPECT_TRUE(MyWord::GetSelectionTable()) << "the selection goes to the new table's first cell";
    int columns = 0, rows = 0;
    // Table 0 stands for the table that holds the selection. The columns come before the rows in
    // the answer, while CreateTable takes the rows first.
    EXPECT_TRUE(MyWord::GetColumnsRowsTable(0, columns, rows));
    EXPECT_EQ(std::pair(columns, rows), std::pair(3, 2));
    EXPECT_TRUE(MyWord::TypeTextDoc(QStringLiteral("А1")));
    for (int c = 2; c <= 3; ++c)
        EXPECT_TRUE(MyWord::SetTextToTable(table, 1, c, QStringLiteral("Б%1").arg(c)));
    EXPECT_TRUE(MyWord::SetTextToTable(table, 2, 1, QStringLiteral("###ИТОГ&")));
    EXPECT_TRUE(MyWord::SetSizeTable(table, 18, 120));
    double height = 0, width = 0;
    EXPECT_TRUE(MyWord::GetSizeTable(table, height, width));
    EXPECT_EQ(std::pair(height, width), std::pair(18.0, 120.0));
    // One column and one row now differ from the others, so the table has no common width or
    // height and UndefinedSize is answered for both.
    EXPECT_TRUE(MyWord::SetWidthColumnTable(table, 3, 60.5));
    EXPECT_TRUE(MyWord::SetHeightRowTable(table, 2, 30));
    EXPECT_TRUE(MyWord::GetSizeTable(table, height, width));
    EXPECT_EQ(std::pair(height, width), std::pair(MyWord::UndefinedSize, MyWord::UndefinedSize));
    EXPECT_TRUE(MyWord::SetLineStyleBorderTable(table, 1, 1, 7, -3));
    // The table grows from 2 rows to 3, then by two to 5, then by one at the end to 6. The row
    // with "###ИТОГ&" moves from 2 to 3 and then to 5, where the saved file is checked for it.
    EXPECT_TRUE(MyWord::InsertRowTableDoc(table, 2));
    EXPECT_TRUE(MyWord::InsertRowsTableDoc(table, 2, 2));
    EXPECT_TRUE(MyWord::AddRowTableDoc(table));
    // Joins columns 2 and 3 over rows 1 and 2. Row 1 is left with two cells, and the joined one
    // keeps both texts as separate lines.
    EXPECT_TRUE(MyWord::SetMergeCellsTable(table, 1, 2, 2, 3));

    // A second table at the end; the selection moves between the two.
    EXPECT_TRUE(MyWord::StartOfDoc());
    EXPECT_TRUE(MyWord::FindTextDoc(QStringLiteral("вторая")));
    // From here on `table` is 2, so the first table can no longer be reached through it.
    EXPECT_TRUE(MyWord::CreateTable(1, 1, table));
    EXPECT_EQ(table, 2);
    EXPECT_TRUE(MyWord::GoToPreviousTable());
    int column = 0, row = 0;
    // Moving to a table puts the selection in its first cell, which is why the text pasted after
    // the next move lands in the single cell of table 2.
    EXPECT_TRUE(MyWord::GetColumnRowTable(0, column, row));
    EXPECT_EQ(std::pair(column, row), std::pair(1, 1));
    EXPECT_TRUE(MyWord::GoToNextTable());
    EXPECT_TRUE(MyWord::PasteTextDoc(QStringLiteral("второй")));
    // There is no third table: the answer is false, and the selection does not go round to the
    // first.
    EXPECT_FALSE(MyWord::GoToNextTable());
    EXPECT_TRUE(MyWord::StartOfDoc());
    EXPECT_TRUE(MyWord::FindAndPasteTextDoc(QStringLiteral("###итог&"), QStringLiteral("42")));

    EXPECT_TRUE(MyWord::VisibleWord(true));
    ASSERT_EQ(viewed.size(), 1) << "an unsaved document is shown from a file of its own";
    // The file shown for an unsaved document was not made in the test's folder by the test, so it
    // is removed here, also when an ASSERT leaves early. The name is read when the guard runs;
    // later files are added behind it, so the first stays the right one.
    const auto dropShown = qScopeGuard([&] { QFile::remove(viewed.front()); });
    EXPECT_TRUE(MyWord::SaveDocAs(Path(QStringLiteral("новый.docx"))));
    EXPECT_EQ(viewed.last(), Path(QStringLiteral("новый.docx"))) << "a visible session shows what it saves";
    EXPECT_TRUE(MyWord::CloseDoc());
    // Closing the document leaves the session without one, so a step that needs a document answers
    // false.
    EXPECT_FALSE(MyWord::StartOfDoc());

    const TDocxDocument read = TDocxDocument::Open(Path(QStringLiteral("новый.docx")));
    ASSERT_EQ(read.TableCount(), 2);
    EXPECT_TRUE(read.Text().startsWith(QStringLiteral("Шапка\nСписок\nА1\n\t")));
    EXPECT_TRUE(read.Text().endsWith(QStringLiteral("Первая строка\nВторая\nвторой\n\t\n")));
    ASSERT_EQ(read.RowCount(1), 6);
    EXPECT_EQ(read.ColumnCount(1, 1), 2) << "Б2 and Б3 merged";
    EXPECT_EQ(read.CellText(1, 1, 2), QStringLiteral("Б2\nБ3"));
    EXPECT_EQ(read.CellText(1, 5, 1), QStringLiteral("42"));
    EXPECT_EQ(read.RowHeight(1, 1), 18.0);
    EXPECT_EQ(read.RowHeight(1, 2), 30.0) << "inserted rows copy the row they go before";
    EXPECT_EQ(read.ColumnWidth(1, 3), 60.5);
}

TEST_F(OfficeReadWord, TheWrapperAnswersFalseWithTheReason) {
    // The functions answer false and keep the reason for WordLastError; a later success clears it,
    // as CreateWord shows. First the session is missing, then the document.
    EXPECT_FALSE(MyWord::AddDoc());
    EXPECT_EQ(MyWord::WordLastError(), QStringLiteral("Сеанс Word не начат"));
    ASSERT_TRUE(MyWord::CreateWord());
    EXPECT_TRUE(MyWord::WordLastError().isEmpty());
    EXPECT_FALSE(MyWord::StartOfDoc());
    EXPECT_EQ(MyWord::WordLastError(), QStringLiteral("Нет открытого документа Word"));
    EXPECT_FALSE(MyWord::OpenDoc(Path(QStringLiteral("нет.docx"))));
    EXPECT_TRUE(MyWord::WordLastError().startsWith(QStringLiteral("Не удалось открыть документ Word")))
        << MyWord::WordLastError().toStdString();
    // A readable zip whose only part is cut off inside a tag, so the opening fails on the XML and
    // not on the container.
    WriteZip(Path(QStringLiteral("битый.docx")),
             {{QStringLiteral("word/document.xml"), QByteArray("<w:document")}});
    EXPECT_FALSE(MyWord::OpenDoc(Path(QStringLiteral("битый.docx"))));

    // A value holding its own mark: the loop of find-and-paste ends after every mark once.
    WriteDocx(Path(QStringLiteral("t.docx")),
              Para(TextRun(QStringLiteral("###Н&, ###н")) + TextRun(QStringLiteral("&"), true)) +
                  Para(TextRun(QStringLiteral("###Н&"))));
    ASSERT_TRUE(MyWord::OpenDoc(Path(QStringLiteral("t.docx"))));
    int replaced = 0;
    EXPECT_TRUE(MyWord::StartOfDoc());
    // The limit of 10 ends the loop with a wrong count, should the search ever return to the text
    // just pasted, where it would otherwise run forever.
    while (MyWord::FindAndPasteTextDoc(QStringLiteral("###Н&"), QStringLiteral("[###Н&]")) && replaced < 10)
        ++replaced;
    // The marks are the first, the second split over a plain and a bold run, and the one in the
    // next paragraph.
    EXPECT_EQ(replaced, 3);
    // The search goes on from the last replacement and does not start again at the top, so the
    // marks inside the pasted values are not found.
    EXPECT_FALSE(MyWord::FindTextDoc(QStringLiteral("###Н&")));
    EXPECT_TRUE(MyWord::WordLastError().isEmpty()) << "not found is an answer, not a failure";

    int table = 0;
    EXPECT_FALSE(MyWord::SetTextToTable(1, 1, 1, QStringLiteral("x")));
    EXPECT_TRUE(MyWord::WordLastError().contains(QStringLiteral("Таблица 1 не найдена")));
    EXPECT_FALSE(MyWord::CreateTable(0, 2, table));
    ASSERT_TRUE(MyWord::CreateTable(1, 2, table));
    EXPECT_FALSE(MyWord::SetLineStyleBorderTable(table, 1, 1, 1, -9));
    EXPECT_FALSE(MyWord::SetLineStyleBorderTable(table, 1, 1, 25, -1));
    EXPECT_FALSE(MyWord::InsertRowsTableDoc(table, 1, 0));
    // The table has one row and two columns, so a merge reaching column 3 names the missing cell
    // (1, 3).
    EXPECT_FALSE(MyWord::SetMergeCellsTable(table, 1, 1, 1, 3));
    EXPECT_EQ(MyWord::WordLastError(), QStringLiteral("Ячейка (1, 3) таблицы 1 не найдена в документе"));
    // The height 10 would do, but the negative width refuses the whole call, and the height stays
    // 0.
    EXPECT_FALSE(MyWord::SetSizeTable(table, 10, -1));
    double height = 0, width = 0;
    EXPECT_TRUE(MyWord::GetSizeTable(table, height, width));
    EXPECT_EQ(height, 0.0) << "a refused size changes nothing";
    EXPECT_FALSE(MyWord::CreateTable(1, TDocxDocument::MaxTableColumns + 1, table));
    // The table already has one row, so adding the greatest number allowed goes one over the
    // limit.
    EXPECT_FALSE(MyWord::InsertRowsTableDoc(1, 1, TDocxDocument::MaxTableRows));
    EXPECT_EQ(MyWord::WordLastError(), QStringLiteral("В таблице 1 не может быть больше 32767 строк"));
    EXPECT_FALSE(MyWord::PrintDialogWord());
    EXPECT_FALSE(MyWord::SaveDocAs(Path(QStringLiteral("нет-папки/итог.docx"))));
    EXPECT_TRUE(MyWord::WordLastError().startsWith(QStringLiteral("Не удалось записать документ Word")));
    // The session was never made visible, so neither the edits nor the failed save called the
    // viewer.
    EXPECT_TRUE(viewed.isEmpty());
    // Takes the place of the recording viewer and answers false, which VisibleWord must pass on as
    // a failure with its reason.
    SetOfficeFileViewer([](const QString&) { return false; });
    EXPECT_FALSE(MyWord::VisibleWord(true));
    EXPECT_TRUE(MyWord::WordLastError().startsWith(QStringLiteral("Не удалось показать документ Word")));
}

TEST_F(OfficeReadWord, LineBreaksAndTabsOfValuesBecomeThoseOfTheDocument) {
    WriteDocx(Path(QStringLiteral("t.docx")), Para(TextRun(QStringLiteral("Адрес: ###Адрес&; ###Тел&!"))));
    TDocxDocument doc = TDocxDocument::Open(Path(QStringLiteral("t.docx")));
    // Table 0 with no fields and no records: no table is filled, and the document needs none. Only
    // the two parameters are replaced.
    FillDocxTemplate(doc, {0,
                           {},
                           {},
                           {{QStringLiteral("Адрес"), QStringLiteral("ул. Ленина, 1\r\nкв. 2")},
                            {QStringLiteral("Тел"), QStringLiteral("1\t2")}}});
    doc.SaveAs(Path(QStringLiteral("итог.docx")));
    EXPECT_EQ(TDocxDocument::Open(Path(QStringLiteral("итог.docx"))).Text(),
              QStringLiteral("Адрес: ул. Ленина, 1\nкв. 2; 1\t2!\n"));

    // Typing over a selection goes on after what was typed, breaks and all.
    ASSERT_TRUE(MyWord::CreateWord());
    ASSERT_TRUE(MyWord::OpenDoc(Path(QStringLiteral("итог.docx"))));
    // The selection covers "кв." alone, so the space and the "2" after it stay behind what is
    // typed.
    EXPECT_TRUE(MyWord::FindTextDoc(QStringLiteral("кв.")));
    // Typing replaces the selection and leaves the insertion point behind the new text, here after
    // the break, so "№" starts the next line.
    EXPECT_TRUE(MyWord::TypeTextDoc(QStringLiteral("офис\n")));
    EXPECT_TRUE(MyWord::TypeTextDoc(QStringLiteral("№")));
    EXPECT_TRUE(MyWord::SaveDocAs(Path(QStringLiteral("итог2.docx"))));
    EXPECT_EQ(TDocxDocument::Open(Path(QStringLiteral("итог2.docx"))).Text(),
              QStringLiteral("Адрес: ул. Ленина, 1\nофис\n№ 2; 1\t2!\n"));
}
