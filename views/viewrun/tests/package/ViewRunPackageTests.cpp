// The views runner package loaded as the console loads it: what it registers with the report
// engine, a layout that uses its data-source add-in, and nothing of it left after unloading.

#include "DemoCatalog.h"

#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <corelib/QzIniFiles.h>
#include <modkit/QzRunner.h>
#include <dataclient/QzClientDataSet.h>
#include <reports/BandReport.h>
#include <reports/ReportFunctions.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Loads the package at run time and compares the process-wide registries before and after
// unloading it. The first test drives a data-source control through real datasets: property values
// link a detail table to a master, a saved layout carries that link to a second report, and the
// unloaded state is then probed. The second reads catalog nodes into wrapper objects and writes
// them back. Both keep objects made from package classes in an inner block, because their
// destructors need the library still mapped when they run.
const QString kPackage = QStringLiteral(VIEWRUN_PACKAGE);

// Builds an empty in-memory table of integer columns. The name matters because the data owner
// finds a dataset by it, as in "frmView.Lines", and the field definitions must be complete before
// CreateDataSet builds the table from them.
void MakeTable(TQzClientDataSet& ds, const QString& name, const QStringList& fields) {
    ds.SetName(name);
    for (const QString& field : fields)
        ds.FieldDefs().Add(field, TFieldType::ftInteger);
    ds.CreateDataSet();
}

} // namespace

TEST(ViewRunPackage, RegistersItsAddInsAndTakesThemAway) {
    void* handle = LoadPackage(kPackage);
    ASSERT_TRUE(handle);
    EXPECT_EQ(GetPackageDescription(handle), QStringLiteral("Модуль запуска представлений"));
    EXPECT_TRUE(frFunctionLibraryNames().contains(QStringLiteral("TVORNAFunctionLibrary")));
    EXPECT_TRUE(frRegisteredObjectClasses().contains(QStringLiteral("TfrCDSSourceSetup")));
    const TfrControlInfo info = frControlInfo(QStringLiteral("TfrCDSSourceSetup"));
    EXPECT_EQ(info.Hint, QStringLiteral("DataSource Editor"));
    EXPECT_EQ(info.PaletteButton.size(), QSize(16, 16));

    TQzClientDataSet master, detail;
    MakeTable(master, QStringLiteral("Heads"), {QStringLiteral("ID")});
    MakeTable(detail, QStringLiteral("Lines"), {QStringLiteral("HEAD"), QStringLiteral("N")});
    master.AppendRecord({Variant(1)});
    master.AppendRecord({Variant(2)});
    detail.AppendRecord({Variant(1), Variant(10)});
    detail.AppendRecord({Variant(2), Variant(20)});
    // The rows for head 1 are deliberately not adjacent, so a correct detail count has to come
    // from filtering on HEAD and not from the order of insertion.
    detail.AppendRecord({Variant(1), Variant(11)});
    // Appending leaves the cursor on the last record; going back to ID 1 fixes which detail rows
    // the link must show first.
    master.First();
    TfrDataOwner owner(QStringLiteral("frmView"));
    owner.AddDataSet(&master);
    owner.AddDataSet(&detail);
    // Declared outside the block so that the saved bytes outlive both reports and can be tried
    // again once the package is gone.
    QByteArray layout;
    {
        // The add-in's link, set through its properties, kept in a layout and read back.
        TfrReport report;
        report.SetDataOwner(&owner);
        TfrPage& dialog = report.AddPage(TfrPageType::ptDialog, QStringLiteral("Диалог"));
        std::unique_ptr<TfrView> made = frCreateObject(QStringLiteral("TfrCDSSourceSetup"));
        ASSERT_TRUE(made);
        TfrView& source = dialog.AddControl(std::move(made));
        source.Name = QStringLiteral("Source1");
        report.SetDataOwner(&owner);
        source.SetPropValue(QStringLiteral("DataSet"), Variant(QStringLiteral("frmView.Lines")));
        source.SetPropValue(QStringLiteral("IndexFieldNames"), Variant(QStringLiteral("HEAD")));
        detail.SetMasterFields(QStringLiteral("ID"));
        // This completes the link: HEAD in Lines is matched to ID in Heads. With the master on ID
        // 1, the rows with N 10 and 11 remain, so the count drops from 3 to 2.
        source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("frmView.Heads")));
        EXPECT_EQ(detail.RecordCount(), 2);
        layout = report.SaveToBytes();

        TfrReport again;
        again.SetDataOwner(&owner);
        // Clearing the first report destroys its control and must release the detail table, which
        // shows all 3 rows again. Without this step, the count of 2 after loading could be left
        // over from the old link.
        report.Clear();
        EXPECT_EQ(detail.RecordCount(), 3);
        again.LoadFromBytes(layout);
        EXPECT_EQ(again.SaveToBytes(), layout);
        TfrView* read = again.FindObject(QStringLiteral("Source1"));
        ASSERT_TRUE(read);
        // The names were set with the "frmView." prefix but read back without it.
        EXPECT_EQ(read->GetPropValue(QStringLiteral("MasterDataSet")).ToString(), QStringLiteral("Heads"));
        EXPECT_EQ(read->GetPropValue(QStringLiteral("DataSet")).ToString(), QStringLiteral("Lines"));
        EXPECT_EQ(read->GetPropValue(QStringLiteral("IndexFieldNames")).ToString(), QStringLiteral("HEAD"));
        EXPECT_EQ(detail.MasterFields(), QStringLiteral("ID"));
        EXPECT_EQ(detail.RecordCount(), 2);
        // Moving the master to ID 2 leaves only the row with N 20, which shows that the reloaded
        // link follows the cursor.
        master.Next();
        EXPECT_EQ(detail.RecordCount(), 1);

        // The function library answers in the package's reports.
        TfrBand& band = again.Page(0).AddBand(TfrBandType::btReportTitle, QStringLiteral("Title"));
        auto& memo = band.Add<TfrMemoView>();
        memo.Bounds = QRectF(0, 0, 100, 10);
        // The second argument lists three noun forms. Eleven ends in the digit 1 but takes the
        // third form in Russian, so the result must end in "рублей", not "рубль".
        memo.Text = QStringLiteral("[NumberToStr(11)][CurrencyToStr(11, 'рубль;рубля;рублей')]");
        ASSERT_TRUE(again.PrepareReport());
        EXPECT_EQ(again.PreparedPages().Page(0).Objects.front().Text(), QStringLiteral("Одиннадцать рублей"));
    } // the package's objects go before the package

    UnloadPackage(handle);
    // Expects the whole list to be empty, so it holds only while nothing else in this process has
    // registered a function library.
    EXPECT_TRUE(frFunctionLibraryNames().isEmpty());
    EXPECT_TRUE(frFunctionLibraries().empty());
    EXPECT_FALSE(frRegisteredObjectClasses().contains(QStringLiteral("TfrCDSSourceSetup")));
    EXPECT_EQ(frCreateObject(QStringLiteral("TfrCDSSourceSetup")), nullptr);
    // RTLD_NOLOAD never maps the library; it returns a handle only if the library is still
    // resident, so null proves that no reference to it remains.
    EXPECT_EQ(::dlopen(VIEWRUN_PACKAGE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";
    TfrReport after;
    // The layout names a control class that is no longer registered, and loading must fail with an
    // exception instead of silently dropping the control.
    EXPECT_THROW(after.LoadFromBytes(layout), ELayoutError);
    // The detail table outlives the reports and the package, so the link has to be undone by the
    // time the control is gone.
    EXPECT_EQ(detail.MasterSource(), nullptr);
}

// The runner of view nodes and the wrapper classes come with the package and go with it; the
// demo catalog's views read back as the wrappers of their kinds while it is loaded.
TEST(ViewRunPackage, RegistersTheViewRunnerAndWrappersAndReadsTheDemoViews) {
    // Taken before loading because other runners may already be registered; the later checks are
    // relative to this count.
    const size_t runners = RunnersList().size();
    void* handle = LoadPackage(kPackage);
    ASSERT_TRUE(handle);
    EXPECT_EQ(RunnersList().size(), runners + 1);
    for (const char* name : {"TQzDCubeWrapper", "TQzChartWrapper", "TQzFastReportWrapper", "TXLReportWrapper",
                             "TQzOrgChartWrapper"})
        EXPECT_TRUE(GetClass(QString::fromLatin1(name))) << name;
    {
        const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
        TCustomQzContentNode* folder = catalog->GetRootNode()->GetNodeByID(DemoReportsFolder);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->GetText(), QStringLiteral("Отчеты"));
        const std::pair<TGUID, const char*> views[] = {{DemoPivotView, "TQzDCubeWrapper"},
                                                       {DemoChartView, "TQzChartWrapper"},
                                                       {DemoBandReportView, "TQzFastReportWrapper"},
                                                       {DemoSpreadsheetView, "TXLReportWrapper"},
                                                       {DemoOrgChartView, "TQzOrgChartWrapper"}};
        for (const auto& [id, className] : views) {
            auto* node = dynamic_cast<TQzReportNode*>(catalog->GetRootNode()->GetNodeByID(id));
            ASSERT_TRUE(node) << className;
            EXPECT_EQ(node->GetParent(), folder) << className;
            TComponentPtr<TCustomReportWrapper> wrapper = node->ReadWrapper();
            ASSERT_TRUE(wrapper) << className;
            EXPECT_EQ(wrapper->ClassName(), QString::fromLatin1(className));
            // What the wrapper writes reads back as the same again.
            TQzReportNode copy;
            copy.WriteWrapper(wrapper.get());
            TComponentPtr<TCustomReportWrapper> again = copy.ReadWrapper();
            TQzReportNode copy2;
            copy2.WriteWrapper(again.get());
            // Compares two generations of written data, not the catalog's own bytes: what is
            // tested is that reading and writing again changes nothing.
            EXPECT_EQ(copy2.GetWrapperData(), copy.GetWrapperData()) << className;
            if (id == DemoBandReportView) {
                // The band layout, framed inside, loads as a report.
                const QByteArray& blob = copy.GetWrapperData();
                const qsizetype at = blob.indexOf("VRBL");
                // indexOf gives -1 when the marker is absent, and 0 is refused too, since wrapper
                // data must precede the layout.
                ASSERT_GT(at, 0);
                TfrReport report;
                // The slice starts at the marker and leaves out the last two bytes of the blob:
                // with 100 bytes and the marker at 20, it takes 78 bytes, 20 to 97. It is a view
                // into the data of copy, which must stay alive and unchanged during the load.
                report.LoadFromBytes(QByteArrayView(blob).sliced(at, blob.size() - at - 2));
                EXPECT_EQ(report.Title, QStringLiteral("Заказы по покупателям"));
                EXPECT_TRUE(report.FindObject(QStringLiteral("CustomerTotal")));
            }
        }
    } // the wrappers go before the package
    UnloadPackage(handle);
    EXPECT_EQ(RunnersList().size(), runners);
    EXPECT_FALSE(GetClass(QStringLiteral("TQzChartWrapper")));
}
