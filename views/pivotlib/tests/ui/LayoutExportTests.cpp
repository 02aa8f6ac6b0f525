// Layout files, control files and the Excel export of a live pivot on the offscreen platform:
// round trips, files that do not fit, the workbook read back, and the popup rows that lead there.

#include "coreui/QzFileDialogs.h"
#include "pivotlib/QzDCube.h"
#include "support/XlsxProbe.h"

#include <coreui/QzDialogAnswers.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Decodes literals as UTF-8, which the Cyrillic names, captions and messages in these tests depend
// on.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Plays the user at the file prompts and records what would be opened.
class TAnsweringFiles : public TQzFileDialogService {
public:
    QString Answer; // "" cancels
    std::vector<TQzFilePrompt> Prompts;
    QStringList Opened;
    bool PromptSave(TQzFilePrompt& prompt, QWidget*) override { return Take(prompt); }
    bool PromptOpen(TQzFilePrompt& prompt, QWidget*) override { return Take(prompt); }
    void OpenDocument(const QString& fileName) override { Opened.append(fileName); }

private:
    // The prompt is copied into Prompts before FileName is filled in, so a test sees the filter
    // and extension exactly as the caller set them. With an empty Answer the result is false,
    // which the caller takes as a cancelled prompt.
    bool Take(TQzFilePrompt& prompt) {
        Prompts.push_back(prompt);
        prompt.FileName = QzWithDefaultExt(Answer, prompt.DefaultExt);
        return !Answer.isEmpty();
    }
};

// Builds the dataset in memory with every region and product pair present. "Юг" with "Чай" occurs
// twice and differs only by KIND, while some pairs of region and kind, such as "Север" with
// "Зерно", have no record at all.
std::unique_ptr<TClientDataSet> Sales() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(S("REGION"), TFieldType::ftString, 20);
    ds->FieldDefs().Add(S("PRODUCT"), TFieldType::ftString, 20);
    ds->FieldDefs().Add(S("KIND"), TFieldType::ftString, 20);
    ds->FieldDefs().Add(S("SUMMA"), TFieldType::ftFloat);
    ds->FieldDefs().Add(S("QTY"), TFieldType::ftInteger);
    ds->CreateDataSet();
    // The RecordCount checks below count on exactly five rows; a row added here changes them.
    const struct {
        const char *region, *product, *kind;
        double summa;
        int qty;
    } rows[] = {{"Север", "Чай", "Зелёный", 1000, 1},
                {"Север", "Кофе", "Молотый", 15.5, 2},
                {"Юг", "Чай", "Чёрный", 20, 3},
                {"Юг", "Кофе", "Зерно", 5, 4},
                {"Юг", "Чай", "Зелёный", 7, 5}};
    for (const auto& r : rows)
        ds->AppendRecord({Variant(S(r.region)), Variant(S(r.product)), Variant(S(r.kind)), Variant(r.summa),
                          Variant(r.qty)});
    return ds;
}

// Member order matters: source is built from ds, so ds comes first, and destruction runs
// backwards, so the cube goes before the source and the dataset it reads.
struct Layouts : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = Sales();
    TDataSource source{ds.get()};
    TQzDcube cube;
    QTemporaryDir dir;
    std::shared_ptr<TAnsweringFiles> files = std::make_shared<TAnsweringFiles>();

    // Only adds and fills the item. The cube's fields follow at the next RefreshData, so a test
    // that calls this after SetUp has to refresh before it looks at the cube.
    TQzDCubeFieldItem* Item(const char* field, TQzDCubeFieldOrientation o, const char* caption = "") {
        TQzDCubeFieldItem* item = cube.FieldItems().Add();
        item->SetFieldName(S(field));
        item->SetCaption(S(caption));
        item->SetOrientation(o);
        return item;
    }
    // Leaves a prepared pivot with one marker and three items whose positions the tests use
    // directly: 0 is REGION, 1 is PRODUCT and 2 is SUMMA. Adding or reordering items here breaks
    // those indexes.
    void SetUp() override {
        SetQzFileDialogs(files);
        cube.resize(640, 480);
        cube.show();
        cube.Loaded();
        cube.SetDataSource(&source);
        Item("REGION", foRow, "Регион");
        Item("PRODUCT", foColumn, "Товар");
        Item("SUMMA", foData, "Сумма")->SetNumberFormat(S("0.0"));
        TMarkerItem* marker = cube.Markers().Add();
        marker->SetFieldName(S("SUMMA"));
        marker->SetStartValue(10);
        // 20.25 has an exact binary form, so a round trip can be compared without rounding
        // trouble.
        marker->SetEndValue(20.25);
        marker->SetColor(0x0000FF);
        cube.RefreshData();
    }
    // Takes the fixture's answers out again, so that they cannot serve a test that runs later.
    void TearDown() override { SetQzFileDialogs(nullptr); }
    // Files live in the fixture's temporary directory, which is removed together with the fixture.
    QString Path(const char* name) const { return dir.filePath(S(name)); }
    // Finds a popup row by object name, not by its visible text. Only the menu's own actions are
    // searched, not submenus; nullptr when none matches.
    QAction* Row(const char* name) const {
        for (QAction* a : cube.PopupMenu()->actions())
            if (a->objectName() == S(name)) return a;
        return nullptr;
    }
};

TEST_F(Layouts, ALayoutLoadsBackIntoThePivotPreparedAndRefetched) {
    const QString file = Path("вид.lay");
    cube.SaveLayoutToFile(file);
    // Change everything the layout holds.
    cube.FieldItems().GetItem(0)->SetOrientation(foColumn);
    cube.FieldItems().GetItem(2)->SetCaption(S("Другое"));
    cube.FieldItems().Add()->SetFieldName(S("QTY"));
    cube.Markers().Clear();
    cube.RefreshData();
    // The added QTY item has become a fourth field, so the cube really differs from the saved
    // layout at this point.
    ASSERT_EQ(cube.Cube().FieldCount(), 4);
    // The item count must be back to three before loading: a three-item layout is refused by a
    // pivot with four items, as a later test shows.
    cube.FieldItems().Delete(3);
    cube.RefreshData();
    // With the records gone, the five records counted after the load can only come from a new
    // fetch.
    cube.Cube().ClearData();

    cube.LoadLayoutFromFile(file);
    ASSERT_EQ(cube.FieldItems().Count(), 3);
    EXPECT_EQ(cube.FieldItems().GetItem(0)->FieldName(), S("REGION"));
    EXPECT_EQ(cube.FieldItems().GetItem(0)->Orientation(), foRow);
    EXPECT_EQ(cube.FieldItems().GetItem(2)->Caption(), S("Сумма"));
    EXPECT_EQ(cube.FieldItems().GetItem(2)->NumberFormat(), S("0.0"));
    ASSERT_EQ(cube.Markers().Count(), 1);
    EXPECT_DOUBLE_EQ(cube.Markers().GetItem(0)->EndValue(), 20.25);
    EXPECT_EQ(cube.Markers().GetItem(0)->Color(), 0x0000FF);
    EXPECT_TRUE(cube.Prepared());
    EXPECT_EQ(cube.Cube().RecordCount(), 5);
    EXPECT_EQ(cube.Cube().Field(TPivotOrientation::Row, 0)->SourceName(), S("REGION"));
    // The item must point at the field object the cube holds now, not at one from before the load.
    EXPECT_EQ(cube.FieldItems().GetItem(0)->ControlField(), cube.Cube().Field(TPivotOrientation::Row, 0));
}

TEST_F(Layouts, AFileWithoutMarkersKeepsThePivotsMarkers) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    cube.SaveLayoutToStream(buffer);
    QByteArray bytes = buffer.data();
    // Keeps everything up to and including the first byte of the last 00 0E pair. If the pair
    // starts at 80 in 100 bytes, 100 - 80 - 1 = 19 bytes go and 81 stay. The explicit length 2 is
    // needed because the literal begins with a zero byte, which would otherwise end it.
    bytes.chop(bytes.size() - bytes.lastIndexOf(QByteArray("\x00\x0e", 2)) -
               1); // up to the marker collection
    // Changed after the save, so a marker restored from the stream would show the old colour and
    // one left alone shows this one.
    cube.Markers().GetItem(0)->SetColor(0x00FF00);
    // The buffer reads from bytes itself without a copy, so bytes must outlive it and stay
    // unchanged while it is open.
    QBuffer older(&bytes);
    older.open(QIODevice::ReadOnly);
    cube.LoadLayoutFromStream(older);
    // The load has to stop exactly where the shortened stream ends, with nothing left unread.
    EXPECT_EQ(older.pos(), bytes.size());
    ASSERT_EQ(cube.Markers().Count(), 1);
    EXPECT_EQ(cube.Markers().GetItem(0)->Color(), 0x00FF00);
    EXPECT_TRUE(cube.Prepared());
}

TEST_F(Layouts, ALayoutThatDoesNotFitIsRefusedAndChangesNothing) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    cube.SaveLayoutToStream(buffer);
    const QByteArray saved = buffer.data();
    cube.FieldItems().Add()->SetFieldName(S("QTY")); // four fields now
    cube.RefreshData();
    QByteArray wrongSignature = saved;
    wrongSignature[3] = 'X';
    // Three refusals in turn: an intact layout of three items against the pivot's four, one with
    // its fourth byte changed, and one cut in half.
    for (const QByteArray& bytes : {saved, wrongSignature, saved.left(saved.size() / 2)}) {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        try {
            cube.LoadLayoutFromStream(in);
            ADD_FAILURE() << "loaded";
        } catch (const EQzLayoutError& e) {
            EXPECT_EQ(e.Message(), S("Ошибка загрузки представления."));
        }
        // Checked after each refusal, so a load that fails midway must not have removed items,
        // cleared markers or left the pivot unprepared.
        EXPECT_EQ(cube.FieldItems().Count(), 4);
        EXPECT_EQ(cube.Markers().Count(), 1);
        EXPECT_TRUE(cube.Prepared());
    }
}

TEST_F(Layouts, ALayoutWithADisabledItemLoadsBack) {
    Item("QTY", foData)->SetEnabled(false);
    cube.RefreshData();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    cube.SaveLayoutToStream(buffer);
    // Saving leaves the position at the end of the buffer; without the rewind the load would find
    // nothing to read.
    buffer.seek(0);
    cube.LoadLayoutFromStream(buffer);
    ASSERT_EQ(cube.FieldItems().Count(), 4);
    EXPECT_FALSE(cube.FieldItems().GetItem(3)->Enabled());
    // A disabled item keeps its place among the items but gets no field in the cube: four items,
    // three fields.
    EXPECT_EQ(cube.Cube().FieldCount(), 3);
}

TEST_F(Layouts, LoadExAppendsAnItemForEveryFieldOfTheControlFile) {
    const QString file = Path("куб.cub");
    cube.Save(file);
    const TPivotField* old = cube.FieldItems().GetItem(0)->ControlField();
    // Shows that the items were linked before the load, so the unlinked ones found afterwards are
    // the effect of LoadEx.
    ASSERT_NE(old, nullptr);
    cube.LoadEx(file);
    // The three items from SetUp stay and the file's three fields each add one: 3 + 3 = 6.
    ASSERT_EQ(cube.FieldItems().Count(), 6);
    int linked = 0;
    for (int i = 0; i < cube.FieldItems().Count(); ++i) {
        const TQzDCubeFieldItem* item = cube.FieldItems().GetItem(i);
        if (!item->ControlField()) continue;
        ++linked;
        EXPECT_EQ(item->FieldName(), item->ControlField()->SourceName());
        EXPECT_EQ(item->NumberFormat(), item->ControlField()->NumberFormat());
    }
    EXPECT_EQ(linked, 3); // the earlier items point at no field of the replaced set
    EXPECT_EQ(cube.Cube().RecordCount(), 5);
}

TEST_F(Layouts, ThePopupRowsSaveLoadAndExportThroughThePrompts) {
    // Given without an extension on purpose: the default "lay" has to be appended for the file
    // checked below to exist.
    files->Answer = Path("из меню");
    Row("mni_SaveLayout")->trigger();
    ASSERT_EQ(files->Prompts.size(), 1u);
    EXPECT_EQ(files->Prompts[0].Filter, S("Настройки сводных таблиц (*.lay)|*.lay"));
    EXPECT_EQ(files->Prompts[0].DefaultExt, S("lay"));
    ASSERT_TRUE(QFile::exists(Path("из меню.lay")));

    files->Answer = Path("из меню.lay");
    // Emptied so that the marker counted after the load must have come from the file.
    cube.Markers().Clear();
    Row("mni_LoadLayout")->trigger();
    // This filter has two spaces before the bracket where the save filter has one; the comparison
    // is exact.
    EXPECT_EQ(files->Prompts.at(1).Filter, S("Настройки сводных таблиц  (*.lay)|*.lay"));
    EXPECT_EQ(cube.Markers().Count(), 1);

    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(S("Нет"))});
        Row("mni_XlsExport")->trigger();
        EXPECT_EQ(answers.Requests().at(0).Text, S("Выполнить экспорт данных сводной таблицы в Excel?"));
        // Still the two layout prompts: after "Нет" no file name is asked for.
        EXPECT_EQ(files->Prompts.size(), 2u);
    }
    files->Answer = Path("книга");
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(S("Да"))});
        Row("mni_XlsExport")->trigger();
    }
    // The whole list is compared, so the declined export must have opened nothing and the accepted
    // one exactly this file.
    EXPECT_EQ(files->Opened, QStringList{Path("книга.xlsx")});
    EXPECT_FALSE(ReadXlsx(Path("книга.xlsx")).empty());

    // A damaged file through the menu: the user is told.
    QFile bad(Path("плохой.lay"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a layout");
    // Closing flushes the text to disk before the menu row reads the file.
    bad.close();
    files->Answer = Path("плохой.lay");
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    Row("mni_LoadLayout")->trigger();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, S("Ошибка загрузки представления."));
}

TEST_F(Layouts, TheExportHoldsHeadingsValuesAndBoldTotals) {
    // Columns by product and kind: each product heads its kinds.
    Item("KIND", foColumn, "Вид");
    // Moves KIND from the end to before SUMMA, giving REGION, PRODUCT, KIND, SUMMA, so that the
    // kinds nest under the products.
    cube.FieldItems().GetItem(3)->SetIndex(2);
    // Totals of the regions: the grand total row, named by the default caption.
    TQzDCubeFieldItem* region = cube.FieldItems().GetItem(0);
    region->SetGroupFooterType(gfSum);
    region->SetGroupFooterCaption(QString());
    cube.RefreshData();
    ASSERT_EQ(cube.Cube().MaxColDepth(), 2);
    const QString file = Path("экспорт.xlsx");
    ASSERT_TRUE(cube.ExportToExcelFile(file));
    const auto sheets = ReadXlsx(file);
    ASSERT_EQ(sheets.size(), 1u);
    const TXlsxProbeSheet& s = sheets[0];
    const TPivotCube& e = cube.Cube();
    // Two header rows; the row field's caption in the last of them.
    EXPECT_EQ(s.Text(1, 0), S("Регион"));
    EXPECT_TRUE(s.Cell(1, 0)->Bold);
    for (int c = 0; c < e.ColCount(); ++c) {
        // A column shallower than the header repeats its deepest heading. At depth 2 the two rows
        // show levels 1 and 2, at depth 1 both show level 1, and at depth 0 both show level 0.
        EXPECT_EQ(s.Text(0, 1 + c), e.ColHeading(c, std::min(1, e.ColDepth(c)))) << c;
        EXPECT_EQ(s.Text(1, 1 + c), e.ColHeading(c, std::min(2, e.ColDepth(c)))) << c;
        EXPECT_TRUE(s.Cell(0, 1 + c)->Bold);
    }
    // "Кофе" comes first although "Чай" is the first record, and it spans two columns because it
    // has two kinds, "Молотый" and "Зерно".
    EXPECT_EQ(s.Text(0, 1), S("Кофе"));
    EXPECT_EQ(s.Text(0, 2), S("Кофе"));
    for (int r = 0; r < e.RowCount(); ++r) {
        const int row = 2 + r;
        EXPECT_EQ(s.Text(row, 0), e.RowHeading(r, std::min(1, e.RowDepth(r))));
        // A total row is recognised by its heading text, which works because no region in the data
        // is called "Итого".
        const bool total = e.RowHeading(r, e.RowDepth(r)) == S("Итого");
        EXPECT_EQ(s.Cell(row, 0)->Bold, total) << r;
        for (int c = 0; c < e.ColCount(); ++c) {
            const TXlsxProbeCell* cell = s.Cell(row, 1 + c);
            ASSERT_TRUE(cell);
            // The workbook has its own number format; the "0.0" set on the SUMMA item does not
            // reach the cells.
            EXPECT_EQ(cell->NumberFormat, S("#,##0.00"));
            EXPECT_EQ(cell->Bold, total);
            EXPECT_TRUE(cell->Border);
            const Variant v = e.DataValue(r, c);
            // A combination without a value must stay an empty bordered cell, not turn into a
            // zero.
            if (v.IsEmptyOrNull())
                EXPECT_FALSE(cell->IsNumber);
            else
                EXPECT_DOUBLE_EQ(cell->Number, v.ToDouble()) << r << "," << c;
        }
    }
    // Two header rows come first, so the last row is 2 + RowCount - 1; with three pivot rows that
    // is sheet row 4, counted from zero.
    EXPECT_EQ(s.Text(2 + e.RowCount() - 1, 0), S("Итого"));
    EXPECT_GT(s.Widths.at(0), 8.0);
}

TEST_F(Layouts, WithoutColumnFieldsTheDataCaptionHeadsTheDataColumn) {
    // Item 1 is PRODUCT, the only column field; REGION and SUMMA remain.
    cube.FieldItems().Delete(1);
    cube.RefreshData();
    const QString file = Path("без колонок.xlsx");
    ASSERT_TRUE(cube.ExportToExcelFile(file));
    // Taken by value, because the vector returned by ReadXlsx is gone at the end of this
    // statement.
    const TXlsxProbeSheet s = ReadXlsx(file).at(0);
    // Without column fields there is a single header row, so the row caption stands in row 0 and
    // not in row 1.
    EXPECT_EQ(s.Text(0, 0), S("Регион"));
    for (int c = 0; c < cube.Cube().ColCount(); ++c)
        EXPECT_EQ(s.Text(0, 1 + c), S("Сумма"));
}

TEST(ExportLimit, TwoHundredFiftySixColumnsAreExportedOneMoreIsRefused) {
    auto ds = std::make_unique<TClientDataSet>();
    for (int i = 1; i <= 7; ++i)
        ds->FieldDefs().Add(QStringLiteral("R%1").arg(i), TFieldType::ftString, 10);
    ds->FieldDefs().Add(S("C"), TFieldType::ftInteger);
    ds->FieldDefs().Add(S("V"), TFieldType::ftFloat);
    ds->CreateDataSet();
    // C takes 250 different values and so makes 250 columns, while the R fields hold the same text
    // in every record and add only depth to the rows.
    for (int c = 0; c < 250; ++c) {
        std::vector<Variant> values;
        for (int i = 1; i <= 7; ++i)
            values.push_back(Variant(QStringLiteral("r%1").arg(i)));
        values.push_back(Variant(c));
        values.push_back(Variant(1.0));
        ds->AppendRecord(values);
    }
    TDataSource source(ds.get());
    TQzDcube cube;
    cube.Loaded();
    cube.SetDataSource(&source);
    for (int i = 1; i <= 6; ++i) {
        TQzDCubeFieldItem* item = cube.FieldItems().Add();
        item->SetFieldName(QStringLiteral("R%1").arg(i));
        item->SetOrientation(foRow);
    }
    TQzDCubeFieldItem* col = cube.FieldItems().Add();
    col->SetFieldName(S("C"));
    col->SetOrientation(foColumn);
    cube.FieldItems().Add()->SetFieldName(S("V"));
    cube.RefreshData();
    QTemporaryDir dir;
    // The limit counts the row heading columns too: 250 data columns and 6 row levels make exactly
    // 256.
    ASSERT_EQ(cube.Cube().ColCount() + cube.Cube().MaxRowDepth(), 256);
    EXPECT_TRUE(cube.ExportToExcelFile(dir.filePath(S("a.xlsx"))));

    // One more row level brings the total to 257 without touching the data columns.
    TQzDCubeFieldItem* seventh = cube.FieldItems().Add();
    seventh->SetFieldName(S("R7"));
    seventh->SetOrientation(foRow);
    cube.RefreshData();
    ASSERT_EQ(cube.Cube().ColCount() + cube.Cube().MaxRowDepth(), 257);
    auto files = std::make_shared<TAnsweringFiles>();
    // A usable answer is ready, so an export that got as far as the prompt would leave both a
    // recorded prompt and a file behind.
    files->Answer = dir.filePath(S("b.xlsx"));
    SetQzFileDialogs(files);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    cube.ExportToExcel();
    // There is no fixture here to do this, and it comes before the ASSERT below, which would leave
    // the test early on failure.
    SetQzFileDialogs(nullptr);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text,
              S("Представление содержит больше колонок, чем может обработать MS Excel"));
    EXPECT_TRUE(files->Prompts.empty()); // refused before anything is asked or written
    EXPECT_FALSE(QFile::exists(dir.filePath(S("b.xlsx"))));
}

} // namespace
