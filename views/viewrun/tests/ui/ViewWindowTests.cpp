// The view window without a server: what its service parameters set on the window and its
// control, that they alone leave no dialog to show, a view that opens nothing while the session
// is not connected, and the organisation chart over a dataset.

#include "viewrun/RepNodeModuleRunner.h"
#include "viewrun/UserRepClasses.h"
#include "viewrun/frmEndUserRepBase.h"
#include "RequestRecorder.h"

#include <catalog/QzReportTree.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <dataclient/QzClientDataSet.h>
#include <dataset/DataSource.h>
#include <modkit/ConsoleModules.h>
#include <reports/BandReport.h>

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the view window without a server and checks what it takes over from its parameters, how it
// answers posted requests, and how the organisation chart follows a dataset. BandWindow stores a
// one-page band report in the fixture's node, creates a module from that node and the given
// parameters, and builds the window on the module. The tests then read the result from both window
// and module, which is why the fixture holds the module. Requests and the chart need none of this
// and use a bare window and an in-memory dataset.
class ViewWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterViewWrapperClasses(); }

    // A band-report node run with `params`: its window.
    std::unique_ptr<TfrmEndUserRepBase> BandWindow(const TQzParams& params) {
        // The node's own title, so that a caption taken from the parameters can be told from it.
        node.SetText(QStringLiteral("Заказы"));
        node.SetID(TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AE1}"));
        // The kind has to agree with the band-report wrapper written into the node below.
        node.SetReportKind(rkFastReport);
        TfrReport report;
        report.AddPage();
        // The wrapper carries the saved bytes of the layout and not the report object, so the
        // local report may go out of scope.
        TQzFastReportWrapper wrapper;
        wrapper.SetData(report.SaveToBytes());
        node.WriteWrapper(&wrapper);
        TQzRepNodeModuleRunner runner;
        module = TCustomQzModule::Create(runner.GetModuleClass(), &node, QString(), drmNormal, &params, rpmDefault);
        return std::make_unique<TfrmEndUserRepBase>(module);
    }

    // Declared before the module, so it is destroyed after it: the module was created with this
    // node's address.
    TQzReportNode node;
    std::shared_ptr<TCustomQzModule> module;
};

// Numbers are added as text-typed parameters too, so the window has to convert them by value.
void Add(TQzParams& params, const char* name, const Variant& value) {
    params.CreateParamEx(TFieldType::ftString, QString::fromLatin1(name), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(value);
}

TEST_F(ViewWindow, ServiceParametersSetTheWindowAndLeaveNoDialog) {
    TQzParams params;
    Add(params, "_RefreshTimer_", Variant(5));
    Add(params, "_ReportType_", Variant(1));
    Add(params, "_DefaultCopies_", Variant(2));
    Add(params, "DD_RepCaption", Variant(QStringLiteral("Заказы: Иванов")));
    Add(params, "SkipParamsDialog", Variant(QStringLiteral("CUSTOMER=Иванов\n")));
    const auto window = BandWindow(params);
    // Five minutes in milliseconds. The timer is set but not started, as no view has been opened
    // yet.
    EXPECT_EQ(window->RefreshTimer()->interval(), 300000);
    EXPECT_FALSE(window->RefreshTimer()->isActive());
    EXPECT_EQ(window->BandReportType(), 1);
    // Report type 1 becomes the multiple report, and 0 is the simple one.
    EXPECT_EQ(window->BandReport()->ReportType, TfrReportType::rtMultiple);
    EXPECT_EQ(window->BandReport()->DefaultCopies, 2);
    // Filling the report loads its layout, whose own copies do not win over the view's.
    window->PrepareViewControl();
    EXPECT_EQ(window->BandReport()->ReportType, TfrReportType::rtMultiple);
    EXPECT_EQ(window->BandReport()->DefaultCopies, 2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Заказы: Иванов"));
    EXPECT_EQ(module->GetModuleCaption(), QStringLiteral("Заказы: Иванов"));
    EXPECT_EQ(window->Service().DisplayValues, QStringList{QStringLiteral("CUSTOMER=Иванов")});
    // All five parameters were service ones, so the dialog's list is left empty.
    EXPECT_EQ(window->EnterParams().Params().Count(), 0);
    EXPECT_FALSE(ViewParamsDialogNeeded(window->EnterParams().Params()));
    // A report type other than 0 or 1 is dropped and changes nothing.
    TQzParams other;
    Add(other, "_ReportType_", Variant(2));
    Add(other, "_ForcePrint_", Variant(2));
    // Reuses the fixture's node and replaces its module, so checks on the first module have to
    // come before this line.
    const auto second = BandWindow(other);
    EXPECT_EQ(second->BandReportType(), 0);
    EXPECT_EQ(second->BandReport()->ReportType, TfrReportType::rtSimple);
    EXPECT_FALSE(second->Service().ForcePrint);
    // The unusable report type was removed, but a force print other than 1 stays behind as an
    // ordinary parameter.
    ASSERT_EQ(second->EnterParams().Params().Count(), 1);
    EXPECT_EQ(second->EnterParams().Params().Items(0)->Name(), QStringLiteral("_ForcePrint_"));
}

// With no connection OpenView returns false instead of throwing, and neither the opened nor the
// printed state is set.
TEST_F(ViewWindow, OpensNothingWithoutAConnectedSession) {
    const auto window = BandWindow(TQzParams());
    EXPECT_FALSE(window->OpenView());
    EXPECT_FALSE(window->ViewOpened());
    EXPECT_FALSE(window->ForcePrinted());
}

TEST(ViewWindowRequests, CloseArrivesBeforeRefreshAndAGoneWindowGetsNothing) {
    TRequestRecorder recorder;
    // A guarded pointer, since handling the close request may delete the window; it then reads as
    // null and does not dangle.
    QPointer<TfrmEndUserRepBase> window = new TfrmEndUserRepBase;
    // The recorder sees events ahead of the window and lets them pass, so the window still acts on
    // them.
    window->installEventFilter(&recorder);
    window->show();
    TfrmEndUserRepBase::PostMasterRequest(window, TfrmEndUserRepBase::WmMasterClose);
    TfrmEndUserRepBase::PostMasterRequest(window, TfrmEndUserRepBase::WmMasterRefresh);
    // The requests are only queued until this call delivers those addressed to the window, in
    // posting order.
    QCoreApplication::sendPostedEvents(window);
    EXPECT_EQ(recorder.Received,
              (std::vector<int>{TfrmEndUserRepBase::WmMasterClose, TfrmEndUserRepBase::WmMasterRefresh}));
    EXPECT_FALSE(window && window->isVisible());
    // Deferred deletions are not carried out by a plain delivery outside an event loop, so they
    // are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deletes nothing if the window has already gone, and frees it if it was merely hidden.
    delete window.data();

    // A request to a window freed before it is delivered is dropped with it.
    auto* gone = new TfrmEndUserRepBase;
    TfrmEndUserRepBase::PostMasterRequest(gone, TfrmEndUserRepBase::WmMasterRefresh);
    delete gone;
    // Qt drops the events queued for an object when it is destroyed. There is nothing to compare:
    // the test passes if delivery does not touch the freed window.
    QCoreApplication::sendPostedEvents();
}

TEST(ViewOrgChart, NodesFindTheirRecordsAndADoubleClickRemembersItsNode) {
    TQzClientDataSet data;
    // The fields have to be defined before CreateDataSet, which builds the dataset from them.
    data.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    data.FieldDefs().Add(QStringLiteral("PARENTID"), TFieldType::ftInteger);
    data.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 40);
    data.CreateDataSet();
    // A null parent makes this record the root; the other two name its ID.
    data.AppendRecord({Variant(1), Variant(), Variant(QStringLiteral("Все товары"))});
    data.AppendRecord({Variant(2), Variant(1), Variant(QStringLiteral("Напитки"))});
    data.AppendRecord({Variant(3), Variant(1), Variant(QStringLiteral("Выпечка"))});
    TDataSource source(&data);

    TQzDBOrgChart chart;
    chart.resize(600, 400);
    // The first three names are the key, the parent and the text; the last two are left empty.
    chart.Fields = {QStringLiteral("ID"), QStringLiteral("PARENTID"), QStringLiteral("NAME"), {}, {}};
    chart.SetDataSource(&source);
    ASSERT_EQ(chart.NodeCount(), 3);
    chart.FullExpand();
    // The argument is a node index from zero and not a key: node 2 is the third record, with ID 3.
    // Taken as a key it would have found "Напитки".
    ASSERT_TRUE(chart.LocateNode(2));
    EXPECT_EQ(data.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Выпечка"));

    int clicks = 0;
    chart.OnDblClick = [&clicks] { ++clicks; };
    chart.show();
    // Node rectangles are in scene coordinates and the click needs viewport ones. The chart is
    // shown first so that its layout is in place.
    const QPoint onNode = chart.mapFromScene(chart.NodeRect(1).center());
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, onNode);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(chart.LastHitNode(), 1);
    // The corner holds no node, so the remembered node is reset to -1 and does not keep the
    // earlier hit.
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(chart.LastHitNode(), -1);

    int entered = 0;
    chart.OnEnter = [&entered] { ++entered; };
    // A node is selected first, so that Return has one to act on.
    chart.SetSelected(0);
    QTest::keyClick(&chart, Qt::Key_Return);
    EXPECT_EQ(entered, 1);
    chart.SetDataSource(nullptr);
    EXPECT_EQ(chart.NodeCount(), 0);
}

} // namespace
