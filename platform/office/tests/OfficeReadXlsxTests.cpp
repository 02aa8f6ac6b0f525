/*
 * Checks the reading of xlsx and xls workbooks, the rules for cell addresses and typed entries,
 * and the patching of a template. TXlsxWorkbook writes new books, TXlsxPatcher changes a copy of
 * an existing one, and TXlsxBook reads either back, so a round trip through a file in the
 * temporary folder shows what was stored. Sheets, rows and columns are numbered from 0 in calls,
 * while addresses in texts such as "B2" count from 1. Broken input has to end in an EXlsxError
 * whose message gives the reason. Many expected positions follow from the template that
 * WritePriceTemplate writes.
 */
#include "office/XlsxBook.h"
#include "office/XlsxPatcher.h"
#include "office/XlsxWorkbook.h"
#include "support/OfficeFixtures.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <tuple>

#include <variant/SysUtils.h>
#include <zip.h>

namespace {

// A missing cell and an empty one both give an empty text here. Tests that must tell them apart
// ask for the cell itself.
QString Text(const TXlsxSheetData& sheet, int row, int col) {
    const TXlsxCell* cell = sheet.Cell(row, col);
    return cell ? cell->ToVariant().ToString() : QString();
}

// The merged areas a sheet part lists, and the count it states.
std::pair<QStringList, QString> MergedAreas(const QString& file, const char* part) {
    // Reads the part with libzip and regular expressions and not with TXlsxBook, so the stored
    // markup itself is compared.
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    // A file that does not open gives an empty list and count, and the caller's comparison then
    // fails.
    if (!zip) return {};
    QByteArray xml;
    if (zip_file_t* entry = zip_fopen(zip, part, 0)) {
        char chunk[65536];
        // zip_fread gives 0 at the end and a negative number on an error, and both end the loop.
        // The chunks are joined before decoding, since a UTF-8 character may lie across two of
        // them.
        for (zip_int64_t n = 0; (n = zip_fread(entry, chunk, sizeof chunk)) > 0;) xml.append(chunk, qsizetype(n));
        zip_fclose(entry);
    }
    // Closes the archive without writing anything back.
    zip_discard(zip);
    const QString text = QString::fromUtf8(xml);
    QStringList areas;
    static const QRegularExpression mergeCell(QStringLiteral("<mergeCell ref=\"([^\"]+)\""));
    for (auto it = mergeCell.globalMatch(text); it.hasNext();) areas << it.next().captured(1);
    static const QRegularExpression count(QStringLiteral("<mergeCells count=\"(\\d+)\""));
    // The stated count stays a text, so a missing attribute gives an empty one that differs from
    // "0".
    return {areas, count.match(text).captured(1)};
}

// Runs `f` and returns the message of an exception of type E. Other exceptions pass through and
// fail the test; without an exception the answer is a text that matches none of the expected
// messages.
template <class E, class F> QString ErrorOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

class OfficeReadXlsx : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(OfficeReadXlsx, ReadsBackWhatTheWriterExported) {
    TXlsxWorkbook book;
    TXlsxWorksheet& sheet = book.AddSheet(QStringLiteral("Товары"));
    sheet.SetText(0, 0, QStringLiteral("Название"));
    // Set as text though it starts with "=", to be read back below as text and without a formula.
    sheet.SetText(1, 0, QStringLiteral("=1+1"));
    sheet.SetNumber(1, 1, -12.25);
    sheet.SetText(2, 0, QStringLiteral("  пробелы  "));
    // The last cell a sheet can have, XFD1048576: 1048576 rows and 16384 columns, both counted
    // from 0.
    sheet.SetText(1048575, 16383, QStringLiteral("угол"));
    // A sheet added without a name gets one from its number, "Лист2", which is looked up below in
    // small letters.
    book.AddSheet().SetNumber(0, 0, 7);
    book.DefineName(QStringLiteral("Цена"), QStringLiteral("'Товары'!$B$2"));
    book.DefineName(QStringLiteral("Список"), QStringLiteral("'Товары'!$A$1:$B$3"));
    book.SaveToFile(Path(QStringLiteral("экспорт.xlsx")));

    const TXlsxBook read = TXlsxBook::Open(Path(QStringLiteral("экспорт.xlsx")));
    ASSERT_EQ(read.Sheets().size(), 2u);
    EXPECT_EQ(read.Sheets()[0].name, QStringLiteral("Товары"));
    EXPECT_EQ(read.SheetIndex(QStringLiteral("лист2")), 1);
    const TXlsxSheetData& s = read.Sheets()[0];
    EXPECT_EQ(Text(s, 0, 0), QStringLiteral("Название"));
    // A text that looks like a formula stays a text.
    EXPECT_EQ(s.Cell(1, 0)->value, TXlsxValue::OfText(QStringLiteral("=1+1")));
    EXPECT_TRUE(s.Cell(1, 0)->formula.isEmpty());
    EXPECT_EQ(s.Cell(1, 1)->value, TXlsxValue::OfNumber(-12.25));
    EXPECT_EQ(Text(s, 2, 0), QStringLiteral("  пробелы  "));
    EXPECT_EQ(Text(s, 1048575, 16383), QStringLiteral("угол"));
    EXPECT_DOUBLE_EQ(read.Sheets()[1].Cell(0, 0)->value.number, 7.0);
    // Named cells and areas come back as names the export and the import find.
    TXlsxArea area;
    // The search starts from sheet 1, yet the name leads to sheet 0, where its address points; the
    // letter case does not matter.
    ASSERT_TRUE(read.Resolve(QStringLiteral("цена"), 1, area));
    EXPECT_EQ(area.sheet, 0);
    EXPECT_EQ(area.first, (TXlsxCellPos{1, 1}));
    const TXlsxTable table = read.ReadTable(QStringLiteral("Список"));
    // The area is A1:B3. Its first row gives the column names, and the empty B1 is named "F2"
    // after its place as second column; the other two rows are the data.
    EXPECT_EQ(table.columns, QStringList({QStringLiteral("Название"), QStringLiteral("F2")}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(table.rows[0][1].ToDouble(), -12.25);

    // Refused as names: one with a space, two that read as cell addresses in the two notations,
    // and one starting with a digit.
    for (const char* name : {"два слова", "B12", "R1C1", "1st"})
        EXPECT_THROW(book.DefineName(QString::fromUtf8(name), QStringLiteral("Лист1!$A$1")), EXlsxError)
            << name;
    // The name is good here, but "A" has no row number and so is no cell to point to.
    EXPECT_THROW(book.DefineName(QStringLiteral("Имя"), QStringLiteral("Лист1!A")), EXlsxError);
}

TEST_F(OfficeReadXlsx, ReadsFormulasDatesNamesAndTables) {
    WritePriceTemplate(Path(QStringLiteral("прайс.xlsx")));
    const TXlsxBook book = TXlsxBook::Open(Path(QStringLiteral("прайс.xlsx")));
    const TXlsxSheetData& s = book.Sheets()[0];
    // The formula is given without its leading "=", next to the value of the cell.
    EXPECT_EQ(s.Cell(3, 2)->formula, QStringLiteral("SUM(C2:C3)"));
    EXPECT_DOUBLE_EQ(s.Cell(3, 2)->value.number, 420.5);
    // Dates are stored as plain day numbers, so the flag is what turns the value into a date
    // Variant. The price in C2 is a number too and must not get the flag.
    ASSERT_TRUE(s.Cell(1, 3)->isDate);
    const Variant day = s.Cell(1, 3)->ToVariant();
    EXPECT_EQ(day.VarType(), varDate);
    EXPECT_EQ(DateTimeToQDateTime(day.ToDouble()).date(), QDate(2026, 12, 15));
    EXPECT_FALSE(s.Cell(1, 2)->isDate);

    TXlsxArea area;
    // The second argument is the sheet from which a name or a bare address is looked up; it does
    // not limit where a name of the whole book may point.
    ASSERT_TRUE(book.Resolve(QStringLiteral("Товары"), 1, area));
    EXPECT_EQ(area.sheet, 0);
    EXPECT_EQ(area.last, (TXlsxCellPos{2, 2}));
    ASSERT_TRUE(book.Resolve(QStringLiteral("цена"), 0, area)); // the sheet's own name
    EXPECT_EQ(area.first, (TXlsxCellPos{1, 2}));
    // "Цена" belongs to sheet 0, so it is unknown from sheet 1 until the sheet is written before
    // it, as in "Прайс!Цена".
    EXPECT_FALSE(book.Resolve(QStringLiteral("Цена"), 1, area)) << "a name of another sheet";
    ASSERT_TRUE(book.Resolve(QStringLiteral("Прайс!Цена"), 1, area));
    // The corners may come in any order: B2:A1 is turned round, so `first` is always the upper
    // left one. The sheet in the reference wins over the sheet 0 passed in.
    ASSERT_TRUE(book.Resolve(QStringLiteral("'Второй'!B2:A1"), 0, area));
    EXPECT_EQ(area.sheet, 1);
    EXPECT_EQ(area.first, (TXlsxCellPos{0, 0}));
    // An unknown sheet is answered with false, while ReadTable below throws for an area it cannot
    // find.
    EXPECT_FALSE(book.Resolve(QStringLiteral("Нет!A1"), 0, area));

    // A defined name, a sheet by name (with the driver's "$"), an area: the first row names
    // the columns.
    for (const QString& name :
         {QStringLiteral("Товары"), QStringLiteral("Прайс$"), QStringLiteral("Прайс!A1:C3")}) {
        SCOPED_TRACE(name.toStdString());
        const TXlsxTable table = book.ReadTable(name);
        // The whole sheet is wider than the named area, for it has dates in column D and the
        // merged cell in E, so only the first three columns are compared.
        ASSERT_GE(table.columns.size(), 3);
        EXPECT_EQ(table.columns.mid(0, 3),
                  (QStringList{QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Цена")}));
        ASSERT_GE(table.rows.size(), 2u);
        EXPECT_EQ(table.rows[1][1].ToString(), QStringLiteral("Кофе"));
        EXPECT_DOUBLE_EQ(table.rows[0][2].ToDouble(), 120.5);
    }
    // The merged "Итого" stands in row 6; less the row of headings that makes 5 rows, the empty
    // one among them.
    EXPECT_EQ(book.ReadTable(QStringLiteral("Прайс")).rows.size(), 5u); // to the merged "Итого"
    EXPECT_TRUE(ErrorOf<EXlsxError>([&] {
                    book.ReadTable(QStringLiteral("Склад"));
                }).startsWith(QStringLiteral("Область Склад не найдена")));
}

TEST_F(OfficeReadXlsx, DamagedWorkbooksAreErrors) {
    WritePriceTemplate(Path(QStringLiteral("good.xlsx")));
    QFile good(Path(QStringLiteral("good.xlsx")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    const auto sheetWith = [](const QByteArray& sheetData) -> QByteArray {
        return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
               sheetData + "</sheetData></worksheet>";
    };
    // Writes the parts as a zip and returns its bytes. One file name serves all calls, since the
    // bytes are read back before the next call writes over it.
    const auto ZipBytes = [&](const std::vector<std::pair<QString, QByteArray>>& parts) {
        const QString file = Path(QStringLiteral("case.xlsx"));
        WriteZip(file, parts);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    // Builds the smallest book that leads to a sheet: the workbook names sheet "Л" with rId1, and
    // the relationships turn rId1 into worksheets/sheet1.xml, a path counted from the folder xl.
    // The shared strings are an empty table unless others are given.
    const auto bookWith = [&](const QByteArray& sheetXml, const QByteArray& strings = "<sst/>") {
        const std::vector<std::pair<QString, QByteArray>> parts = {
            {QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet name=\"Л\" r:id=\"rId1\" "
                                                "xmlns:r=\"urn:r\"/></sheets></workbook>"},
            {QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" "
             "Target=\"sharedStrings.xml\"/></Relationships>"},
            {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml},
            {QStringLiteral("xl/sharedStrings.xml"), strings}};
        return ZipBytes(parts);
    };
    // 300 nested elements, properly closed, so the depth is the one thing the reader can object
    // to.
    const QByteArray deep = QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300);
    // `reason` is a piece of the expected message. The truncated file loses the central directory,
    // which a zip keeps at its end. Text cell 5 points into an empty string table, row 9999999 is
    // past 1048576, and 1e999 is too large for a double.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"not a zip", "PK\x03\x04 nothing", "не zip-архив"},
        {"truncated", bytes.left(bytes.size() / 2), "не zip-архив"},
        {"no workbook", ZipBytes({{QStringLiteral("xl/other.xml"), "<a/>"}}), "нет части xl/workbook.xml"},
        {"malformed sheet", bookWith(sheetWith("<row><c r=\"A1\"><v>1</v></row>")), "повреждена"},
        {"DTD", bookWith("<!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + sheetWith("")), "DTD"},
        {"too deep", bookWith(deep), "глубже"},
        {"string out of range", bookWith(sheetWith("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")),
         "нет строки 5"},
        {"bad address", bookWith(sheetWith("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>")), "неверный адрес"},
        {"row outside", bookWith(sheetWith("<row r=\"9999999\"/>")), "вне листа"},
        {"bad number", bookWith(sheetWith("<row r=\"1\"><c r=\"A1\"><v>1e999</v></c></row>")),
         "неверное число"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString message =
            ErrorOf<EXlsxError>([&] { TXlsxBook::FromBytes(c.bytes, QStringLiteral("книга")); });
        // The message opens with the caption passed to FromBytes, so the user can tell which book
        // is meant.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось прочитать книгу Excel книга: ")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    }
    EXPECT_TRUE(ErrorOf<EXlsxError>([&] {
                    TXlsxBook::Open(Path(QStringLiteral("нет.xlsx")));
                }).contains(QStringLiteral("файл не найден")));
    // Two cells at the far corners read, but make no table.
    const TXlsxBook corners =
        TXlsxBook::FromBytes(bookWith(sheetWith("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row><row "
                                                "r=\"1048576\"><c r=\"A1048576\"><v>2</v></c></row>")),
                             QStringLiteral("книга"));
    EXPECT_TRUE(ErrorOf<EXlsxError>([&] {
                    corners.ReadTable(QStringLiteral("Л"));
                }).contains(QStringLiteral("слишком велика")));
    // The same book whole reads.
    EXPECT_NO_THROW(TXlsxBook::FromBytes(
        bookWith(sheetWith("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>")),
        QStringLiteral("книга")));
}

TEST_F(OfficeReadXlsx, ReadsTheSheetsOfAnOlderBinaryWorkbook) {
    WriteXls(Path(QStringLiteral("заказ.xls")), QStringLiteral("Заказ"),
             {{QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Кол-во")},
              {1.0, QStringLiteral("Чай"), 2.5},
              {2.0, QStringLiteral("Кофе"), 10.0}});
    const TXlsxBook book = TXlsxBook::Open(Path(QStringLiteral("заказ.xls")));
    ASSERT_EQ(book.Sheets().size(), 1u);
    EXPECT_EQ(book.Sheets()[0].name, QStringLiteral("Заказ"));
    // The trailing "$" marks the name as that of a sheet and is not part of it; old workbooks
    // follow the same rules as the new ones.
    const TXlsxTable table = book.ReadTable(QStringLiteral("Заказ$"));
    EXPECT_EQ(table.columns,
              (QStringList{QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Кол-во")}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[1][1].ToString(), QStringLiteral("Кофе"));
    EXPECT_DOUBLE_EQ(table.rows[0][2].ToDouble(), 2.5);
    // Three rows of one column: B1 names the column, which leaves two data rows.
    EXPECT_EQ(book.ReadTable(QStringLiteral("Заказ!B1:B3")).rows.size(), 2u);

    // A compound file that is cut short is an error.
    QFile whole(Path(QStringLiteral("заказ.xls")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(Path(QStringLiteral("обрезан.xls")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // 1100 bytes are more than the 512-byte header of a compound file, so the kind of file can
    // still be told, but the data its header points to is cut off.
    cut.write(whole.read(1100));
    // Closing writes out what is buffered, which must happen before the book is opened by name.
    cut.close();
    EXPECT_TRUE(ErrorOf<EXlsxError>([&] {
                    TXlsxBook::Open(Path(QStringLiteral("обрезан.xls")));
                }).startsWith(QStringLiteral("Не удалось прочитать книгу Excel")));
}

TEST(OfficeReadCellRef, EntriesBecomeNumbersAsTheSpreadsheetTakesThem) {
    // A comma or a point may be the decimal sign, and spaces around the entry are ignored. An
    // entry with both signs, a number too large for a double and a formula stay texts. Day 46372
    // is 16.12.2026 in both date forms. A day that does not exist, a date with a time and a date
    // before the starting day stay texts too.
    struct Case {
        const char* text;
        TXlsxValue value;
    } cases[] = {
        {"42", TXlsxValue::OfNumber(42)},
        {" -12,5 ", TXlsxValue::OfNumber(-12.5)},
        {"1.5e3", TXlsxValue::OfNumber(1500)},
        {".5", TXlsxValue::OfNumber(0.5)},
        {"", TXlsxValue{}},
        {"12 шт", TXlsxValue::OfText(QStringLiteral("12 шт"))},
        {"1,234.5", TXlsxValue::OfText(QStringLiteral("1,234.5"))},
        {"1e999", TXlsxValue::OfText(QStringLiteral("1e999"))},
        {"=1+1", TXlsxValue::OfText(QStringLiteral("=1+1"))},
        // Dates become their day numbers, counted from 1899-12-30.
        {"16.12.2026", TXlsxValue::OfNumber(46372)},
        {" 2026-12-16 ", TXlsxValue::OfNumber(46372)},
        {"1.3.1900", TXlsxValue::OfNumber(61)},
        {"31.02.2026", TXlsxValue::OfText(QStringLiteral("31.02.2026"))},
        {"2026-12-16 10:00", TXlsxValue::OfText(QStringLiteral("2026-12-16 10:00"))},
        {"01.01.1899", TXlsxValue::OfText(QStringLiteral("01.01.1899"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXlsxValue::FromEntry(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(OfficeReadCellRef, ParsesAndWritesAddresses) {
    // Rows and columns come out from 0: B12 is row 11, column 1, and AA is column 26, right after
    // Z with 25. The "$" signs are accepted and dropped.
    EXPECT_EQ(ParseCellRef(u"B12"), (TXlsxCellPos{11, 1}));
    EXPECT_EQ(ParseCellRef(u"$AA$1"), (TXlsxCellPos{0, 26}));
    EXPECT_EQ(ParseCellRef(u"XFD1048576"), (TXlsxCellPos{1048575, 16383}));
    // Just past the limits lie XFE (column 16385) and row 1048577. The others lack a part, use row
    // 0, go on after the digits, have four letters or use a Cyrillic letter.
    for (const char16_t* bad : {u"", u"A", u"1", u"A0", u"XFE1", u"A1048577", u"A1B", u"Б1", u"AAAA1"})
        EXPECT_FALSE(ParseCellRef(bad)) << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(CellRefText(0, 0), QStringLiteral("A1"));
    // One letter gives 26 columns and two letters 676, together 702, so ZZ is number 701 and AAA
    // follows as 702.
    EXPECT_EQ(ColumnLetters(701), QStringLiteral("ZZ"));
    EXPECT_EQ(ColumnLetters(702), QStringLiteral("AAA"));
    // An apostrophe inside a quoted sheet name is written twice and read as one, and the corners
    // are put in order.
    const auto area = ParseAreaRef(u"'Лист ''1'''!$C$3:A1");
    ASSERT_TRUE(area);
    EXPECT_EQ(area->Sheet, QStringLiteral("Лист '1'"));
    EXPECT_EQ(area->First, (TXlsxCellPos{0, 0}));
    // Written back with "$" signs, the corners now in order. The quotes return where the name
    // needs them; "Прайс" below does without, and a single cell is written as one address.
    EXPECT_EQ(AreaRefText(*area), QStringLiteral("'Лист ''1'''!$A$1:$C$3"));
    EXPECT_EQ(AreaRefText(*ParseAreaRef(u"Прайс!B2")), QStringLiteral("Прайс!$B$2"));
}

TEST_F(OfficeReadXlsx, PatchedCellsReadBackAndTheRestIsKept) {
    WritePriceTemplate(Path(QStringLiteral("шаблон.xlsx")));
    TXlsxPatcher patch(Path(QStringLiteral("шаблон.xlsx")));
    // A value given as text must not turn into a formula, though it starts with "=".
    patch.SetValue(QStringLiteral("B2"), 0, TXlsxValue::OfText(QStringLiteral("=HYPERLINK(\"x\")")));
    patch.SetValue(QStringLiteral("Цена"), 0, TXlsxValue::OfNumber(99.5));
    // The sheet in the reference wins over the sheet 1 passed in. The value goes into the whole
    // area; H2, its last cell, is checked below.
    patch.SetValue(QStringLiteral("Прайс!G1:H2"), 1, TXlsxValue::OfBoolean(true));
    // The tab is kept, while 0x01, which XML cannot hold, is stored as the spreadsheet escape
    // "_x0001_".
    patch.SetValue(0, 2, 1, TXlsxValue::OfText(QStringLiteral("табуляция\tи\x01управляющий")));
    patch.SetValue(0, 0, 0, {}); // a styled cell stays, empty
    // Row 11 lies below the template's last row, so the row and its cell are made new. The leading
    // "=" is taken off before the formula is stored.
    patch.SetFormula(0, 10, 0, QStringLiteral("=C2*2"));
    // A refused call, here an unknown name and an area of the whole sheet, leaves the patch
    // usable: the edits made before it are saved below.
    EXPECT_THROW(patch.SetValue(QStringLiteral("Нет"), 0, TXlsxValue::OfNumber(1)), EXlsxError);
    EXPECT_THROW(patch.SetValue(QStringLiteral("A1:XFD1048576"), 0, TXlsxValue::OfNumber(1)), EXlsxError);
    patch.SaveAs(Path(QStringLiteral("итог.xlsx")));

    const TXlsxBook book = TXlsxBook::Open(Path(QStringLiteral("итог.xlsx")));
    const TXlsxSheetData& s = book.Sheets()[0];
    EXPECT_EQ(s.Cell(1, 1)->value, TXlsxValue::OfText(QStringLiteral("=HYPERLINK(\"x\")")));
    EXPECT_TRUE(s.Cell(1, 1)->formula.isEmpty());
    EXPECT_EQ(s.Cell(1, 2)->value, TXlsxValue::OfNumber(99.5));
    EXPECT_EQ(s.Cell(1, 7)->value, TXlsxValue::OfBoolean(true));
    EXPECT_EQ(Text(s, 2, 1), QStringLiteral("табуляция\tи_x0001_управляющий"));
    ASSERT_TRUE(s.Cell(0, 0));
    EXPECT_EQ(s.Cell(0, 0)->value.kind, TXlsxValue::Empty);
    // A1 was emptied but still has the same style as its neighbour B1, so emptying a cell does not
    // remove its format.
    EXPECT_EQ(s.Cell(0, 0)->style, book.Sheets()[0].Cell(0, 1)->style) << "the heading keeps its format";
    EXPECT_EQ(s.Cell(10, 0)->formula, QStringLiteral("C2*2"));
    // Untouched: the other cells, the formula, the date, the names, the other sheet.
    EXPECT_EQ(Text(s, 2, 0), QStringLiteral("2"));
    EXPECT_EQ(s.Cell(3, 2)->formula, QStringLiteral("SUM(C2:C3)"));
    EXPECT_TRUE(s.Cell(1, 3)->isDate);
    EXPECT_EQ(book.DefinedNames().size(), 2u);
    EXPECT_EQ(Text(book.Sheets()[1], 0, 0), QStringLiteral("не трогать"));
}

TEST_F(OfficeReadXlsx, InsertedAndCopiedRowsMoveNamesAndMergedCells) {
    WritePriceTemplate(Path(QStringLiteral("шаблон.xlsx")));
    TXlsxPatcher patch(Path(QStringLiteral("шаблон.xlsx")));
    // Rows per record: the record row 2 (index 1) repeated three times.
    patch.InsertRows(0, 2, 2);
    // The arguments are the sheet, the first and last row to copy, and the row where the copy
    // starts.
    patch.CopyRows(0, 1, 1, 2);
    patch.CopyRows(0, 1, 1, 3);
    for (int i = 0; i < 3; ++i)
        patch.SetValue(0, 1 + i, 1, TXlsxValue::OfText(QStringLiteral("Товар %1").arg(i + 1)));
    // So many new rows would push the existing ones off the sheet. This refusal and that of the
    // missing sheet 5 do not spoil the edits already made.
    EXPECT_THROW(patch.InsertRows(0, 1, TXlsxWorksheet::MaxRows), EXlsxError);
    EXPECT_THROW(patch.SetValue(5, 0, 0, {}), EXlsxError);
    patch.SaveAs(Path(QStringLiteral("итог.xlsx")));

    const TXlsxBook book = TXlsxBook::Open(Path(QStringLiteral("итог.xlsx")));
    const TXlsxSheetData& s = book.Sheets()[0];
    EXPECT_EQ(Text(s, 3, 1), QStringLiteral("Товар 3"));
    EXPECT_EQ(s.Cell(3, 2)->value, TXlsxValue::OfNumber(120.5)) << "copied with the row";
    EXPECT_EQ(Text(s, 4, 1), QStringLiteral("Кофе")) << "moved down";
    // Only the row moves: the formula still names C2:C3, although one of the rows it added up has
    // moved.
    EXPECT_EQ(s.Cell(5, 2)->formula, QStringLiteral("SUM(C2:C3)")) << "moved, its text as it was";
    EXPECT_EQ(Text(s, 7, 4), QStringLiteral("Итого"));
    TXlsxArea area;
    ASSERT_TRUE(book.Resolve(QStringLiteral("Товары"), 0, area));
    // The area ran from row 1 to row 3 and the new rows fall inside it, so its end goes from index
    // 2 to 4. Less the headings, that is the 4 data rows read below.
    EXPECT_EQ(area.last, (TXlsxCellPos{4, 2})) << "the name across the rows grows";
    ASSERT_TRUE(book.Resolve(QStringLiteral("Цена"), 0, area));
    EXPECT_EQ(area.first, (TXlsxCellPos{1, 2})) << "above the rows it stays";
    EXPECT_EQ(book.ReadTable(QStringLiteral("Товары")).rows.size(), 4u);
}

// Rows repeated from template rows are written out from them when the workbook is saved; the
// same rows edited cell by cell as a tree (a formula set in each far to the right) read back the
// same: values, formats, formulas and dates.
TEST_F(OfficeReadXlsx, RepeatedRowsReadBackAsRowsEditedOneByOne) {
    WritePriceTemplate(Path(QStringLiteral("шаблон.xlsx")));
    // Lies to the right of the columns the test fills, so the comparison can stop before it and
    // leave out the added formulas.
    constexpr int farColumn = 30;
    // Makes the same edits on a fresh copy of the template, saves them and reads the file back.
    // With `asTree` a far formula is added to rows 0 to 13, so they are edited as a tree and not
    // repeated on saving; the two results are compared below.
    const auto fill = [&](bool asTree, const QString& out) {
        TXlsxPatcher patch(Path(QStringLiteral("шаблон.xlsx")));
        // The formula row, an empty row and the merged row, twice more below the merged row.
        patch.InsertRows(0, 6, 6);
        // Rows 3 to 5 go to 6 to 8, and by the next call to 9 to 11, which fills the six rows
        // inserted.
        patch.CopyRows(0, 3, 5, 6);
        patch.CopyRows(0, 3, 5, 9);
        patch.CopyRows(0, 1, 1, 12); // a row already given a value below
        const std::vector<std::tuple<int, int, TXlsxValue>> values = {
            {1, 1, {}},                                                 // an unformatted cell goes
            {1, 2, TXlsxValue::OfText(QStringLiteral("a < b & \"c\"\x01"))},
            {6, 2, TXlsxValue::OfNumber(1.0 / 3)},                      // over a formula, bold kept
            {7, 0, TXlsxValue::OfText(QStringLiteral("=1+1"))},
            {8, 4, {}},                                                 // a formatted cell stays empty
            {9, 3, TXlsxValue::OfBoolean(true)},                        // a new cell between others
            {9, 9, TXlsxValue{TXlsxValue::Error, 0, QStringLiteral("#N/A")}},
            {11, 5, TXlsxValue::OfNumber(-2.5e-7)},
            {11, 6, TXlsxValue::OfNumber(46000)},
            {11, 7, TXlsxValue::OfNumber(-123456789012345)},
            {11, 8, TXlsxValue::OfNumber(1e300)},
        };
        for (const auto& [row, col, value] : values) patch.SetValue(0, row, col, value);
        // Made after the values were set, so row 13 repeats the edited row 1, while row 12 was
        // copied before them.
        patch.CopyRows(0, 1, 1, 13);
        if (asTree)
            for (int row = 0; row < 14; ++row) patch.SetFormula(0, row, farColumn, QStringLiteral("=1"));
        patch.SaveAs(Path(out));
        return TXlsxBook::Open(Path(out));
    };
    const TXlsxBook streamed = fill(false, QStringLiteral("поток.xlsx"));
    const auto [merged, mergedCount] = MergedAreas(Path(QStringLiteral("поток.xlsx")), "xl/worksheets/sheet1.xml");
    // The template joins E6:F6, and the copies lie three and six rows lower. The stated count has
    // to agree with the list.
    EXPECT_EQ(merged, QStringList({QStringLiteral("E6:F6"), QStringLiteral("E9:F9"), QStringLiteral("E12:F12")}));
    EXPECT_EQ(mergedCount, QStringLiteral("3"));
    const TXlsxBook edited = fill(true, QStringLiteral("дерево.xlsx"));
    const TXlsxSheetData& a = streamed.Sheets()[0];
    const TXlsxSheetData& b = edited.Sheets()[0];
    EXPECT_EQ(a.LastRow(), 13);
    EXPECT_EQ(Text(a, 1, 2), QStringLiteral("a < b & \"c\"_x0001_"));
    // B2 had no format, so emptying it removes the cell. E9, emptied as well, has one and stays,
    // with a style other than 0.
    EXPECT_FALSE(a.Cell(1, 1));
    ASSERT_TRUE(a.Cell(8, 4));
    EXPECT_NE(a.Cell(8, 4)->style, 0);
    EXPECT_EQ(a.Cell(9, 2)->formula, QStringLiteral("SUM(C2:C3)")) << "the copied formula, its text as it was";
    // Fifteen digits fit a double exactly, so the number must come back without rounding or loss
    // in its text form.
    EXPECT_EQ(a.Cell(11, 7)->value, TXlsxValue::OfNumber(-123456789012345));
    // Goes two rows past the last one, 13, so a row too many in either file is noticed.
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < farColumn; ++col) {
            const TXlsxCell* x = a.Cell(row, col);
            const TXlsxCell* y = b.Cell(row, col);
            // Stops the test at a difference, since the lines below use both pointers; after it,
            // `x` missing means that `y` is missing too.
            ASSERT_EQ(x != nullptr, y != nullptr) << row << ":" << col;
            if (!x) continue;
            EXPECT_EQ(x->value, y->value) << row << ":" << col;
            EXPECT_EQ(x->formula, y->formula) << row << ":" << col;
            EXPECT_EQ(x->style, y->style) << row << ":" << col;
            EXPECT_EQ(x->isDate, y->isDate) << row << ":" << col;
        }
}

TEST_F(OfficeReadXlsx, CopiedSheetsCarryTheirCellsAndNames) {
    WritePriceTemplate(Path(QStringLiteral("шаблон.xlsx")));
    TXlsxPatcher patch(Path(QStringLiteral("шаблон.xlsx")));
    // Set before the sheet is copied, and the same cell of the copy is written after, so the two
    // sheets must end with different texts.
    patch.SetValue(0, 1, 1, TXlsxValue::OfText(QStringLiteral("Чай зелёный")));
    const int copy = patch.AddSheetCopy(0, QStringLiteral("Прайс (2)"));
    // The template has two sheets, and the copy goes behind them as number 2.
    EXPECT_EQ(copy, 2);
    EXPECT_EQ(patch.SheetCount(), 3);
    patch.SetValue(copy, 1, 1, TXlsxValue::OfText(QStringLiteral("Чай чёрный")));
    // Refused: a name already taken, whatever its letter case, one with a slash, an empty one, and
    // one of 32 characters, over the 31 a sheet name may have.
    for (const QString& bad : {QStringLiteral("прайс"), QStringLiteral("a/b"), QString(), QString(32, u'x')})
        EXPECT_THROW(patch.AddSheetCopy(0, bad), EXlsxError) << bad.toStdString();
    patch.SetActiveSheet(copy);
    patch.SaveAs(Path(QStringLiteral("итог.xlsx")));

    const TXlsxBook book = TXlsxBook::Open(Path(QStringLiteral("итог.xlsx")));
    ASSERT_EQ(book.Sheets().size(), 3u);
    EXPECT_EQ(book.Sheets()[2].name, QStringLiteral("Прайс (2)"));
    EXPECT_EQ(Text(book.Sheets()[0], 1, 1), QStringLiteral("Чай зелёный"));
    EXPECT_EQ(Text(book.Sheets()[2], 1, 1), QStringLiteral("Чай чёрный"));
    EXPECT_EQ(book.Sheets()[2].Cell(3, 2)->formula, QStringLiteral("SUM(C2:C3)"));
    TXlsxArea area;
    // The name belonging to sheet 0 is repeated for the copy and points into the copy, while that
    // of sheet 0 still points to itself.
    ASSERT_TRUE(book.Resolve(QStringLiteral("Цена"), 2, area)) << "the sheet's own name came along";
    EXPECT_EQ(area.sheet, 2);
    ASSERT_TRUE(book.Resolve(QStringLiteral("Цена"), 0, area));
    EXPECT_EQ(area.sheet, 0);
}

TEST_F(OfficeReadXlsx, AFailedSaveLeavesTheOldFileAndUnreadableTemplatesAreErrors) {
    WritePriceTemplate(Path(QStringLiteral("шаблон.xlsx")));
    TXlsxPatcher patch(Path(QStringLiteral("шаблон.xlsx")));
    patch.SetValue(0, 0, 0, TXlsxValue::OfNumber(1));
    // The folder does not exist, so the save must fail with an EXlsxError; the message gives the
    // file name without its folder.
    EXPECT_TRUE(ErrorOf<EXlsxError>([&] {
                    patch.SaveAs(QStringLiteral("/нет-папки/итог.xlsx"));
                }).startsWith(QStringLiteral("Не удалось записать книгу Excel итог.xlsx:")));
    // The template is read in the constructor, so a missing one is reported there and not at the
    // first edit or on saving.
    EXPECT_TRUE(ErrorOf<EXlsxError>([&] {
                    TXlsxPatcher(Path(QStringLiteral("нет.xlsx")));
                }).startsWith(QStringLiteral("Не удалось прочитать книгу Excel")));
}
