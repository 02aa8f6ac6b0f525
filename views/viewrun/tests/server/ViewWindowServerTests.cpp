// The view window over the real ServerHost of a demo site: the console (in this process) logged
// in as the demo's seller, whose role catalog holds "Отчеты"; the five views opened from the
// catalog pane over the demo's providers, saving and loading, the band report's drill-down to a
// customer's orders, a chart point's link, and the opener requests of a drill-down target.

#include "../ui/RequestRecorder.h"
#include "DemoCatalog.h"
#include "viewrun/RepNodeModuleRunner.h"
#include "viewrun/UserRepClasses.h"
#include "viewrun/XLReport.h"
#include "viewrun/XLReportOutput.h"
#include "viewrun/frmEndUserRepBase.h"

#include "support/InstallRootSettings.h"
#include "support/LayoutFileScope.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <Cockpit.h>
#include <ContentsPane.h>
#include <NavBar.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <clientkit/ClientIni.h>
#include <clientkit/QzChartCanvas.h>
#include <clientkit/QzChartEx.h>
#include <clientkit/QzChartFile.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSet.h>
#include <pivotlib/QzDCube.h>
#include <reports/BandReport.h>
#include <reports/PreparedReport.h>

#include <office/OfficeViewer.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace {

const QString AdminPassword = QStringLiteral("admin-1");
const QString UserPassword = QStringLiteral("продавец-1");
const QString ShopCaption = QStringLiteral("Магазин");
constexpr int CallTimeoutMs = 300000;

// Answers the file prompts with files of a folder of its own, and keeps documents from the
// desktop: it remembers what it was asked to open.
class TFakeFileDialogs : public TQzFileDialogService {
public:
    QString Next;
    QStringList Opened;
    bool PromptSave(TQzFilePrompt& prompt, QWidget*) override {
        prompt.FileName = Next;
        return !Next.isEmpty();
    }
    bool PromptOpen(TQzFilePrompt& prompt, QWidget*) override {
        prompt.FileName = Next;
        return !Next.isEmpty();
    }
    void OpenDocument(const QString& fileName) override { Opened << fileName; }
};

class ViewWindowServer : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        site.InstallDemo(AdminPassword, UserPassword);
        savedServers = DeskClientSettings().Value(TDeskValue::AppServersIniFile);
        port = site.StartOnFreePort();
        DeskClientSettings().SetValue(TDeskValue::AppServersIniFile,
                                      site.Path(QStringLiteral("Bin/appserver.ini")));
        CopyTemplateToTheClient();
        // The package's registrations, as loading it makes them (the test builds its sources).
        InitializeUserRepClasses();
        InitializeViewRun();
        RegisterViewWindow();
        files = std::make_shared<TFakeFileDialogs>();
        SetQzFileDialogs(files);
        answers = std::make_unique<TQzDialogAnswerScope>([this](const TQzDialogRequest& request) {
            boxes << request.Text;
            return TQzDialogAnswer::Enter();
        });

        const QString bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile ini(bin + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Runners]\n" + QFile::encodeName(QStringLiteral(FORMRUN_PACKAGE)) + "\n");
        ini.close();
        SetLoginService(std::make_shared<TCredentialsLogin>(QStringLiteral("ivanova"), UserPassword));
        TIntrConnectionBroker& session = *GetBrokerEntry();
        session.SetIniSection(QString());
        session.SetIniSection(QStringLiteral("Демо"));
        session.GetDispatchConnection().SetCallTimeoutMs(CallTimeoutMs);
        console = std::make_unique<TCockpit>(
            std::make_unique<TDeskClientIni>(),
            QStringList{QStringLiteral("Cockpit"), QStringLiteral("/server=Демо")});
        console->Start();
        // The packages load from the event loop once the window is up.
        while (console->PackagesPending())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(console->IsConnected()) << site.Output().toStdString();
    }

    void TearDown() override {
        console.reset();
        EndTestSession();
        answers.reset();
        SetQzFileDialogs(nullptr);
        UnregisterViewWindow();
        FinalizeViewRun();
        FinalizeUserRepClasses();
        DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, savedServers);
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
        InstallRootSettings::TearDown();
    }

    // The spreadsheet report's template, where the client's report templates are.
    void CopyTemplateToTheClient() {
        QDirIterator it(site.Root(), {DemoOrdersTemplate}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(it.hasNext()) << "the demo site has no " << DemoOrdersTemplate.toStdString();
        const QString folder = DeskClientSettings().GetCommonFullPath(int(TDeskValue::ReportsDir));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::remove(folder + DemoOrdersTemplate);
        ASSERT_TRUE(QFile::copy(it.next(), folder + DemoOrdersTemplate));
    }

    TCustomQzNode* Node(const TGUID& id) const { return ContentsInterface->FindNode(id, TGUID()); }

    // What the catalog pane offers: every page of every group with its caption, and the boxes
    // shown so far (for a failure's message).
    std::string PaneState() const {
        QStringList lines;
        TNavBar* nav = console->ContentsPane()->NavBar();
        for (int g = 0; g < nav->topLevelItemCount(); ++g) {
            QStringList pages;
            for (int p = 0; p < nav->topLevelItem(g)->childCount(); ++p)
                pages << nav->topLevelItem(g)->child(p)->text(0);
            lines << nav->topLevelItem(g)->text(0) + QStringLiteral(": ") + pages.join(QStringLiteral(", "));
        }
        lines << QStringLiteral("boxes: ") + boxes.join(u'\n');
        return lines.join(u'\n').toStdString();
    }

    // The shop's page of "Приложения", made the active page as a click on its link makes it.
    TCustomTreeContentsPage* ShowShopPage() {
        TNavBar* nav = console->ContentsPane()->NavBar();
        for (int g = 0; g < nav->topLevelItemCount(); ++g)
            for (int p = 0; p < nav->topLevelItem(g)->childCount(); ++p)
                if (QTreeWidgetItem* item = nav->topLevelItem(g)->child(p); item->text(0) == ShopCaption) {
                    Q_EMIT nav->itemClicked(item, 0);
                    return dynamic_cast<TCustomTreeContentsPage*>(
                        console->ContentsPane()->Contents()->GetActivePage().get());
                }
        return nullptr;
    }

    // Opens the view of "Отчеты" as a user does: the shop's page shown, the view focused in the
    // pane's tree and "Action_RunModule" triggered. Its window; nullptr when it left none.
    TfrmEndUserRepBase* Open(const TGUID& id) {
        TCustomTreeContentsPage* page = ShowShopPage();
        EXPECT_NE(page, nullptr) << PaneState();
        if (!page) return nullptr;
        TCustomQzContentNode* node = page->GetRootNode()->GetNodeByID(id);
        EXPECT_NE(node, nullptr) << GUIDToString(id).toStdString() << "\n" << PaneState();
        if (!node) return nullptr;
        auto* folder = dynamic_cast<TQzTextNode*>(node->GetParent());
        EXPECT_TRUE(folder && folder->GetText() == QStringLiteral("Отчеты"));
        TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
        frame->Tree()->FocusByQzNode(node);
        TfrmContents* pane = console->ContentsPane();
        pane->Contents()->UpdateActionsState(nullptr);
        QAction* run = pane->Action(QStringLiteral("Action_RunModule"));
        EXPECT_TRUE(run && run->isEnabled());
        if (!run || !run->isEnabled()) return nullptr;
        run->trigger();
        QApplication::processEvents();
        return qobject_cast<TfrmEndUserRepBase*>(FormOf(id));
    }

    // The open console form of that node, the last one when there are several.
    TfmConsoleFormBase* FormOf(const TGUID& id) const {
        TfmConsoleFormBase* found = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (TfmConsoleFormBase* form : top->findChildren<TfmConsoleFormBase*>())
                if (form->Module() && form->Module()->GetNodeID() == id) found = form;
        return found;
    }

    LayoutFileScope layout;
    TServerProcess site;
    quint16 port = 0;
    QString savedServers;
    std::unique_ptr<TCockpit> console;
    std::shared_ptr<TFakeFileDialogs> files;
    std::unique_ptr<TQzDialogAnswerScope> answers;
    QStringList boxes;
    QTemporaryDir scratch;
};

// The band report's first built object whose design object is `name`.
const TfrPreparedObject* BuiltObject(const TfrReport& report, const QString& name) {
    const TfrPreparedReport& pages = report.PreparedPages();
    for (int p = 0; p < pages.Count(); ++p)
        for (const TfrPreparedObject& object : pages.Page(p).Objects)
            if (object.Name == name) return &object;
    return nullptr;
}

TEST_F(ViewWindowServer, EachKindOpensOverTheDemoProvidersSavesAndLoads) {
    TfrmEndUserRepBase* pivot = Open(DemoPivotView);
    ASSERT_NE(pivot, nullptr) << boxes.join(u'\n').toStdString();
    ASSERT_NE(pivot->Cube(), nullptr);
    ASSERT_NE(pivot->GetDataSet(), nullptr);
    EXPECT_GT(pivot->GetDataSet()->RecordCount(), 0);
    EXPECT_TRUE(pivot->Cube()->Prepared());
    EXPECT_EQ(pivot->CubeCaption()->text(), QStringLiteral("Продажи по покупателям и товарам"));
    files->Next = scratch.filePath(QStringLiteral("продажи.cub"));
    pivot->DoSaveToFile();
    EXPECT_GT(QFileInfo(files->Next).size(), 0);
    pivot->DoLoadFromFile();

    TfrmEndUserRepBase* chart = Open(DemoChartView);
    ASSERT_NE(chart, nullptr) << boxes.join(u'\n').toStdString();
    ASSERT_NE(chart->ChartTemplates(), nullptr);
    ASSERT_EQ(chart->ChartTemplates()->LastSeries().size(), 1u);
    EXPECT_FALSE(chart->ChartTemplates()->LastSeries()[0].Points.empty());

    TfrmEndUserRepBase* band = Open(DemoBandReportView);
    ASSERT_NE(band, nullptr) << boxes.join(u'\n').toStdString();
    EXPECT_GT(band->BandReport()->PreparedPages().Count(), 0);
    EXPECT_TRUE(band->BandReport()->ErrorTexts().isEmpty())
        << band->BandReport()->ErrorTexts().join(u'\n').toStdString();
    const QString pdf = scratch.filePath(QStringLiteral("заказы.pdf"));
    band->BandPreview()->OnAskFileName = [pdf](const QString& filters, QString& selected) {
        for (const QString& filter : filters.split(QStringLiteral(";;")))
            if (filter.contains(QStringLiteral("*.pdf"))) selected = filter;
        return pdf;
    };
    EXPECT_TRUE(band->BandPreview()->SaveToFile());
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // The spreadsheet report leaves no window: its workbook goes to the desktop's program, named
    // after the view, and the user is told where it is; a second one goes beside the first.
    QStringList shown;
    SetOfficeFileViewer([&shown](const QString& file) {
        shown << file;
        return true;
    });
    EXPECT_EQ(Open(DemoSpreadsheetView), nullptr);
    EXPECT_EQ(Open(DemoSpreadsheetView), nullptr);
    SetOfficeFileViewer(nullptr);
    ASSERT_EQ(shown.size(), 2) << boxes.join(u'\n').toStdString();
    const QString caption = dynamic_cast<TCustomQzContentNode*>(Node(DemoSpreadsheetView))->GetText();
    EXPECT_EQ(QFileInfo(shown[0]).fileName(), caption + QStringLiteral(".xlsx"));
    EXPECT_EQ(QFileInfo(shown[1]).fileName(), caption + QStringLiteral(" (2).xlsx"));
    for (const QString& file : shown)
        EXPECT_GT(QFileInfo(file).size(), 0);
    ASSERT_EQ(boxes.size(), 2);
    // The user's own workbook: in her documents folder, the box naming the file alone.
    EXPECT_EQ(QFileInfo(shown[0]).absolutePath(), QFileInfo(QzDocumentsFolder()).absoluteFilePath());
    EXPECT_EQ(boxes[0], RSXLReportOpened.arg(caption, caption + QStringLiteral(".xlsx")));
    boxes.clear();

    TfrmEndUserRepBase* org = Open(DemoOrgChartView);
    ASSERT_NE(org, nullptr) << boxes.join(u'\n').toStdString();
    ASSERT_NE(org->OrgChart(), nullptr);
    EXPECT_EQ(org->OrgChart()->NodeCount(), org->GetDataSet()->RecordCount());
    EXPECT_GT(org->OrgChart()->NodeCount(), 0);
    // ocwFullExpand: every node laid out.
    for (int node = 0; node < org->OrgChart()->NodeCount(); ++node)
        EXPECT_TRUE(org->OrgChart()->IsVisible(node));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(ViewWindowServer, BandReportDrillsDownToTheCustomersOrdersAndChartPointsRunTheirLink) {
    TfrmEndUserRepBase* band = Open(DemoBandReportView);
    ASSERT_NE(band, nullptr) << boxes.join(u'\n').toStdString();
    const TfrPreparedObject* customer = BuiltObject(*band->BandReport(), QStringLiteral("Customer"));
    ASSERT_NE(customer, nullptr);
    ASSERT_TRUE(IsDrillDownTag(customer->Tag));
    TDataSet* data = band->GetDataSet();
    ASSERT_TRUE(data->Locate(QStringLiteral("CUSTOMER"), Variant(customer->Lines.join(QString()))));
    const QString customerID = data->FieldByName(QStringLiteral("CUSTOMER_ID"))->AsString();
    const QString customerName = data->FieldByName(QStringLiteral("CUSTOMER"))->AsString();

    band->DoFrObjectClick(*customer);
    QApplication::processEvents();
    TfmConsoleFormBase* orders = FormOf(DemoCustomerOrdersNode);
    ASSERT_NE(orders, nullptr) << boxes.join(u'\n').toStdString();
    TQzParams* params = orders->Module()->GetRunParams();
    ASSERT_NE(params, nullptr);
    ASSERT_NE(params->FindParam(QStringLiteral("CUSTOMER")), nullptr);
    EXPECT_EQ(params->FindParam(QStringLiteral("CUSTOMER"))->AsString(), customerID);
    EXPECT_EQ(orders->Module()->GetModuleCaption(), QStringLiteral("Заказы: ") + customerName);

    TfrmEndUserRepBase* chart = Open(DemoChartView);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->LinkCount(), 1);
    // The right button opens nothing.
    chart->DoChartPointClick(0, 0, Qt::RightButton);
    EXPECT_EQ(FormOf(DemoGoodsNode), nullptr);
    chart->DoChartPointClick(0, 0, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_NE(FormOf(DemoGoodsNode), nullptr) << boxes.join(u'\n').toStdString();
    // The dataset stands on the record of the point.
    const TQzChartSeriesData& series = chart->ChartTemplates()->LastSeries()[0];
    EXPECT_EQ(chart->GetDataSet()->FieldByName(QStringLiteral("CATEGORY"))->AsString(),
              series.Points[0].Label);
}

TEST_F(ViewWindowServer, AChartIsSavedLoadedBackAndPostedAsItsFile) {
    // The chart posts to the goods, which are told the file and its kind.
    auto* chartNode = dynamic_cast<TCustomQzDocumentNode*>(Node(DemoChartView));
    auto* goodsNode = dynamic_cast<TCustomQzDocumentNode*>(Node(DemoGoodsNode));
    ASSERT_TRUE(chartNode && goodsNode);
    chartNode->Params()
        ->CreateParamEx(TFieldType::ftString, QStringLiteral("_PostModule_"), QString(), QString(), poHidden,
                        TParamType::ptInput)
        ->SetValue(Variant(GUIDToString(DemoGoodsNode)));
    for (const char* name : {"_PostFile_", "_FileExt_"})
        goodsNode->Params()->CreateParamEx(TFieldType::ftString, QString::fromLatin1(name), QString(),
                                           QString(), poHidden, TParamType::ptInput);

    TfrmEndUserRepBase* chart = Open(DemoChartView);
    ASSERT_NE(chart, nullptr) << boxes.join(u'\n').toStdString();
    const TQzChartFileData shown = ChartFileData(*chart->ChartTemplates());
    ASSERT_EQ(shown.Series.size(), 1u);
    ASSERT_FALSE(shown.Series[0].Points.empty());
    EXPECT_EQ(shown.Style, styPie);

    files->Next = scratch.filePath(QStringLiteral("продажи.chart"));
    chart->DoSaveToFile();
    ASSERT_EQ(LoadChartFile(files->Next), shown);

    // Another chart loaded over it, then the saved one: back to what was shown.
    TQzChartFileData other = shown;
    other.Style = styBar;
    other.Series[0].Points.resize(1);
    other.Series[0].Points[0].Y = 42;
    const QString otherFile = scratch.filePath(QStringLiteral("другая.chart"));
    SaveChartFile(otherFile, other);
    files->Next = otherFile;
    chart->DoLoadFromFile();
    EXPECT_EQ(ChartFileData(*chart->ChartTemplates()).Series, other.Series);
    EXPECT_EQ(chart->Chart()->SeriesCount(), 1);
    files->Next = scratch.filePath(QStringLiteral("продажи.chart"));
    chart->DoLoadFromFile();
    EXPECT_EQ(ChartFileData(*chart->ChartTemplates()), shown);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    // A file that is no chart: said in Russian, and the chart stays as it was.
    const QString notAChart = scratch.filePath(QStringLiteral("заметка.chart"));
    QFile note(notAChart);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("Это не диаграмма");
    note.close();
    files->Next = notAChart;
    chart->DoLoadFromFile();
    EXPECT_EQ(boxes,
              QStringList{QStringLiteral("Файл «заметка.chart» не является диаграммой или поврежден.")});
    EXPECT_EQ(ChartFileData(*chart->ChartTemplates()), shown);
    boxes.clear();

    chart->DoPost();
    QApplication::processEvents();
    TfmConsoleFormBase* goods = FormOf(DemoGoodsNode);
    ASSERT_NE(goods, nullptr) << boxes.join(u'\n').toStdString();
    TQzParams* params = goods->Module()->GetRunParams();
    ASSERT_TRUE(params && params->FindParam(QStringLiteral("_PostFile_")) &&
                params->FindParam(QStringLiteral("_FileExt_")));
    EXPECT_EQ(params->FindParam(QStringLiteral("_FileExt_"))->AsString(), QStringLiteral(".chart"));
    EXPECT_EQ(LoadChartFile(params->FindParam(QStringLiteral("_PostFile_"))->AsString()), shown);
}

TEST_F(ViewWindowServer, DrillDownTargetAsksItsOpenerToCloseBeforeItRefreshes) {
    auto* target = dynamic_cast<TCustomQzDocumentNode*>(Node(DemoCustomerOrdersNode));
    ASSERT_NE(target, nullptr);
    for (const char* name : {"_ForceMasterRefresh_", "_ForceMasterClose_"})
        target->Params()
            ->CreateParamEx(TFieldType::ftInteger, QString::fromLatin1(name), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetValue(Variant(1));
    QPointer<TfrmEndUserRepBase> band = Open(DemoBandReportView);
    ASSERT_TRUE(band);
    TRequestRecorder recorder;
    band->installEventFilter(&recorder);
    band->DoFrObjectClick(*BuiltObject(*band->BandReport(), QStringLiteral("Customer")));
    for (int i = 0; i < 5 && band; ++i)
        QApplication::processEvents();
    ASSERT_FALSE(recorder.Received.empty());
    EXPECT_EQ(recorder.Received.front(), TfrmEndUserRepBase::WmMasterClose);
    // Closed by the first request: the refresh that follows finds it closing and reopens nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(band);
}

TEST_F(ViewWindowServer, AViewOverASourceTheRoleMayNotReadSaysSoAndLeavesNoWindow) {
    // The pivot made to read a provider that no catalog of the sellers' role publishes.
    auto* view = dynamic_cast<TQzReportNode*>(Node(DemoPivotView));
    ASSERT_TRUE(view && view->Providers() && view->Providers()->Count() > 0);
    view->Providers()->Items(0)->SetProviderName(QStringLiteral("Zarplata"));
    EXPECT_EQ(Open(DemoPivotView), nullptr);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(RSViewSourceNotReadable.arg(view->GetText()))) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("Zarplata")));
    // The server was asked and logged its refusal.
    EXPECT_TRUE(site.Output().contains(QStringLiteral("Zarplata"))) << site.Output().toStdString();
}

} // namespace
