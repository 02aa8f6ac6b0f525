// The runner of view nodes: which nodes it takes, one runner however often it is set up, the
// module's name, and which view windows stay open after the module made them (with a view
// window that only says how opening went).

#include "viewrun/RepNodeModuleRunner.h"

#include <catalog/MDTrees.h>
#include <catalog/QzReportTree.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

namespace {

// The defaults describe a window that opened, was not printed and raised nothing. The case table
// fills these fields by position, so their order matters: {true, true, false} is opened, printed,
// no exception.
struct FakeOutcome {
    bool opened = true;
    bool printed = false;
    bool throws = false;
};
// Global because the windows are made by the class factory, where a test has no instance to set
// up.
FakeOutcome g_outcome;
// A QPointer turns null when its widget is destroyed, which is how the tests see whether the
// module got rid of the window.
QPointer<QWidget> g_lastWindow;

class FakeViewWindow : public QWidget, public IViewWindow {
public:
    // Reads the outcome at the time of the call, so a test has to set it before it runs the
    // module.
    bool OpenView() override {
        if (g_outcome.throws) throw Exception(QStringLiteral("нет связи с сервером"));
        return g_outcome.opened;
    }
    bool ForcePrinted() const override { return g_outcome.printed; }
};

TFormClass FakeWindowClass() {
    TFormClass formClass;
    formClass.name = QStringLiteral("TfrmEndUserRepBase");
    // Hands over a window without a parent and keeps just the weak pointer to it; the module
    // argument is not needed here.
    formClass.create = [](const std::shared_ptr<IConsoleModule>&) -> QWidget* {
        auto* window = new FakeViewWindow;
        g_lastWindow = window;
        return window;
    };
    return formClass;
}

class RepNodeRunner : public ::testing::Test {
protected:
    void SetUp() override {
        SetViewWindowClass(FakeWindowClass());
        // The outcome outlives a test, so it is reset here; otherwise the exception asked for by
        // one test would carry over to the next.
        g_outcome = {};
        node.SetText(QStringLiteral("Продажи"));
        node.SetID(TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A9F}"));
    }
    // Takes the fake class out again, so that later tests do not get its windows.
    void TearDown() override { SetViewWindowClass({}); }

    // The module of the view node, executed without showing its window.
    std::shared_ptr<TCustomQzModule> Run() {
        // The runner just supplies the module class and is gone on return. The caller holds the
        // module, whose form it can then examine.
        TQzRepNodeModuleRunner runner;
        auto module = TCustomQzModule::Create(runner.GetModuleClass(), &node, QString(), drmNormal, nullptr, rpmDefault);
        module->Execute(femDefault, nullptr, false);
        return module;
    }

    // Modules are created with the address of this node, and each test changes its report kind
    // before creating them.
    TQzReportNode node;
};

TEST_F(RepNodeRunner, TakesViewNodesOnlyAndIsMadeOnce) {
    TQzRepNodeModuleRunner runner;
    TQzRunnerSupportOptions options;
    // All flags start set, so the check for none proves that IsSupports clears them itself.
    options.set();
    EXPECT_TRUE(runner.IsSupports(&node, options, nullptr));
    EXPECT_TRUE(options.none());
    TMDTableNode table;
    EXPECT_FALSE(runner.IsSupports(&table, options, nullptr));
    // A report file is refused by name, which agrees with the empty extensions the registered
    // runner has below.
    EXPECT_FALSE(runner.IsSupports(QStringLiteral("Отчет.frf"), drmNormal, nullptr, options));

    // Counted relative to the runners already there, so the check does not depend on what else is
    // registered.
    const size_t before = RunnersList().size();
    InitializeViewRun();
    InitializeViewRun();
    ASSERT_TRUE(ViewRunner());
    EXPECT_EQ(RunnersList().size(), before + 1);
    EXPECT_EQ(RunnersList().back().extensions, QString());
    FinalizeViewRun();
    EXPECT_EQ(RunnersList().size(), before);
    EXPECT_FALSE(ViewRunner());
    // Freed by the registry first: FinalizeViewRun then has nothing left to free.
    InitializeViewRun();
    FreeModuleRunners();
    FinalizeViewRun();
    EXPECT_FALSE(ViewRunner());
}

TEST_F(RepNodeRunner, ModuleNameIsTheNodeGuidForEveryModule) {
    node.SetReportKind(rkDCube);
    TQzRepNodeModuleRunner runner;
    auto first = TCustomQzModule::Create(runner.GetModuleClass(), &node, QString(), drmNormal, nullptr, rpmDefault);
    auto second = TCustomQzModule::Create(runner.GetModuleClass(), &node, QString(), drmNormal, nullptr, rpmDefault);
    EXPECT_EQ(first->GetModuleName(), QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A9F}"));
    EXPECT_EQ(second->GetModuleName(), first->GetModuleName());
}

TEST_F(RepNodeRunner, WhichWindowsStayOpen) {
    struct Case {
        const char* what;
        int kind;
        FakeOutcome outcome;
        bool stays;
    };
    // A printed band report closes although it opened, and a failed one closes too. The
    // spreadsheet report has the default outcome, the same as the pivot, so there the kind alone
    // decides.
    const Case cases[] = {
        {"pivot opened", rkDCube, {}, true},
        {"org chart opened", rkOrgChart, {}, true},
        {"band report printed", rkFastReport, {true, true, false}, false},
        {"band report failed", rkFastReport, {false, false, false}, false},
        {"spreadsheet report run", rkXLReport, {}, false},
    };
    for (const Case& c : cases) {
        node.SetReportKind(c.kind);
        g_outcome = c.outcome;
        auto module = Run();
        EXPECT_EQ(module->GetForm() != nullptr, c.stays) << c.what;
        // The module having no form is not enough: the window itself must be destroyed too.
        EXPECT_EQ(g_lastWindow != nullptr, c.stays) << c.what;
        if (c.stays) EXPECT_EQ(module->GetForm()->windowTitle(), QStringLiteral("Продажи")) << c.what;
        // Removes a window that stayed before the next case. For the others the pointer is already
        // null and the delete does nothing.
        delete g_lastWindow.data();
    }
}

TEST_F(RepNodeRunner, AFailingSpreadsheetReportLeavesNoWindowAndAnUnknownKindSaysSo) {
    node.SetReportKind(rkXLReport);
    g_outcome.throws = true;
    // The exception from OpenView has to pass through Execute to the caller, with the window
    // destroyed on the way.
    EXPECT_THROW(Run(), Exception);
    EXPECT_TRUE(g_lastWindow.isNull());

    node.SetReportKind(rkUnknown);
    // Queued before the run, so that the message is answered with Enter and not left waiting for a
    // user; the scope also records its text.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // The outcome still asks for an exception, yet this run returns normally with a message and no
    // form.
    auto module = Run();
    EXPECT_EQ(module->GetForm(), nullptr);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Неизвестный тип представления!"));
}

} // namespace
