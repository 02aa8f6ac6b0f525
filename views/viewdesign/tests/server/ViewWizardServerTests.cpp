// The view wizard against the real ServerHost of a demo site: the console (in this process) logged
// in as the administrator with the catalog editor, the views runner and the views editor loaded
// from its ini. A view made through "Добавить → Представление" is saved in the server's catalog and
// opens through the views runner; cancelling the wizard at any page leaves the node as it was.

#include "DemoCatalog.h"
#include "viewdesign/AddDbReportWizard.h"
#include "viewdesign/DrillDownForm.h"
#include "viewdesign/PanorelAddDocMenuItem.h"
#include "viewdesign/frmQzFastReport.h"

#include <pivotlib/QzDCubeFieldItems.h>
#include <viewrun/UserRepClasses.h>
#include <viewrun/ViewRunParams.h>
#include <viewrun/frmEndUserRepBase.h>

#include "support/InstallRootSettings.h"
#include "support/LayoutFileScope.h"
#include "support/ModalDriver.h"
#include "support/ReportFixture.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"
#include "support/WindowLayoutCheck.h"

#include <Cockpit.h>
#include <ContentsPane.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/QzVirtualTree.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <clientkit/ClientIni.h>
#include <clientkit/QzChartEx.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/QzParams.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSet.h>
#include <modkit/ConsoleModules.h>
#include <modkit/fmAppBase.h>
#include <reports/BandReport.h>
#include <reports/PreparedReport.h>
#include <reports/ReportDesigner.h>
#include <reports/ReportExpressionEditor.h>
#include <reports/ReportPage.h>
#include <reports/ReportVariables.h>
#include <widgets/BarManager.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Builds a QString from a UTF-8 literal. The Russian captions, server names and file names below
// go through it, so the comparisons with them do not depend on the locale the tests run under.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Both passwords are given to the demo site when it is installed and reused for the logins. SetUp
// logs in with this one; the test about a user without administrator rights logs in with the next
// one.
const QString AdminPassword = U("admin-1");
const QString UserPassword = U("продавец-1");
// The open dialog's list is searched with Qt::MatchFixedString, which ignores case by default, so
// this matches whatever case the list uses. Where the tests read the file from disk they spell it
// "Contents/Shop.svr".
const QString ShopFile = U("SHOP.SVR");

// Closes a dialog the test drove when an assertion left it open, so that a failure never hangs.
struct CloseOnExit {
    // Not owned. The destructor rejects the window only if it is a QDialog that is still visible,
    // so after a normal OK or Cancel it does nothing. It matters when an ASSERT returns early from
    // a handler and would otherwise leave the modal loop running.
    QWidget* window;
    ~CloseOnExit() {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
    }
};
const QString EditorPageID = U("CatalogEditID");
// Five minutes for a server call (300000 ms), so a slow machine does not fail a test by timeout.
constexpr int CallTimeoutMs = 300000;

// Each test gets its own demo site with a running server and a console built in this process,
// connected as the administrator with the shop's catalog open in the editor page. The helpers look
// everything up again on each call (page, catalog, tree, forms), so they follow whatever the
// console currently shows. Since the server's files are reachable through `site`, a test can
// compare the console's memory with what was really written.
class ViewWizardServer : public InstallRootSettings {
protected:
    // The order matters: the site is installed and started, the server list and the client ini are
    // put in place, and the login service is set before the console is created, because the
    // console connects and loads its packages from them. The catalog is opened last, as its action
    // comes from a loaded package.
    void SetUp() override {
        InstallRootSettings::SetUp();
        site.InstallDemo(AdminPassword, UserPassword);
        // Back to default settings, here and again in TearDown, so one test's catalog view options
        // do not reach the next.
        ContentsFormSettings().Assign(TContentsFormSettings());
        // Read before the setting is pointed at the demo site's list further down; TearDown writes
        // this value back.
        savedServers = DeskClientSettings().Value(TDeskValue::AppServersIniFile);
        // Message boxes are answered with Enter and their texts collected, so an unexpected one
        // does not block the run. Tests compare `boxes` with an empty list to show that nothing
        // was reported, or check the exact text of an expected failure.
        answers = std::make_unique<TQzDialogAnswerScope>([this](const TQzDialogRequest& request) {
            boxes << request.Text;
            return TQzDialogAnswer::Enter();
        });
        port = site.StartOnFreePort();
        DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, site.Path(U("Bin/appserver.ini")));

        const QString bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile ini(bin + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The result is a [Runners] section naming the views runner and a [Plugins] section naming
        // the catalog editor and then the views editor, one package per line. The names go through
        // QFile::encodeName because they are file names.
        ini.write("[Runners]\n" + QFile::encodeName(QStringLiteral(VIEWRUN_PACKAGE)) + "\n[Plugins]\n" +
                  QFile::encodeName(QStringLiteral(CATALOGEDIT_PACKAGE)) + "\n" +
                  QFile::encodeName(QStringLiteral(VIEWDESIGN_PACKAGE)) + "\n");
        // Closing flushes the text to disk, which must happen before the console below reads its
        // ini.
        ini.close();
        SetLoginService(std::make_shared<TCredentialsLogin>(U("admin"), AdminPassword));
        TIntrConnectionBroker& session = *GetBrokerEntry();
        session.SetIniSection(QString());
        // The same section name as in the console's /server argument below, so the timeout set
        // next applies to the session the console uses.
        session.SetIniSection(U("Демо"));
        session.GetDispatchConnection().SetCallTimeoutMs(CallTimeoutMs);
        console = std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                             QStringList{U("Cockpit"), U("/server=Демо")});
        console->Start();
        // The packages load from the event loop once the window is up.
        while (console->PackagesPending())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // On failure the server's own output is attached, since the reason for a refused
        // connection is often found there.
        ASSERT_TRUE(console->IsConnected()) << site.Output().toStdString();

        // The shop's catalog opened in the editor's page.
        const auto page = EditorPage();
        ASSERT_NE(page, nullptr);
        // The page is made active and the action states refreshed, so that the open action is
        // enabled for the editor page when Run looks at it.
        ContentsInterface->SetActivePage(page);
        ConsoleInterface->UpdateActionsState(nullptr);
        // The handler is registered first, because triggering the action enters the dialog's modal
        // loop and returns only after the dialog closes. The same pattern is used throughout. An
        // ASSERT inside such a handler leaves only the handler, not the test, so the code after
        // the call checks the outcome again, here with Catalog().
        WhenModal([](QWidget* window) {
            auto* list = window->findChild<QListWidget*>();
            ASSERT_NE(list, nullptr);
            const auto found = list->findItems(ShopFile, Qt::MatchFixedString);
            ASSERT_FALSE(found.isEmpty());
            list->setCurrentItem(found.front());
            PressButton(window, U("OK"));
        });
        ASSERT_TRUE(Run(U("actContentsOpen")));
        ASSERT_NE(Catalog(), nullptr);
    }

    // Runs even if SetUp stopped halfway; resetting a null pointer does nothing. The console goes
    // first, while the session and the dialog answers still exist, so a box raised during shutdown
    // is still answered. Only then are the shared settings put back, and the server's output is
    // printed only for a failed test.
    void TearDown() override {
        console.reset();
        EndTestSession();
        answers.reset();
        DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, savedServers);
        ContentsFormSettings().Assign(TContentsFormSettings());
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
        InstallRootSettings::TearDown();
    }

    // Null when there is no console contents interface, no "UtilsGroup" group or no page with the
    // catalog editor's ID in it. The loop condition also covers the missing group.
    std::shared_ptr<IContentsPage> EditorPage() const {
        const auto group = ContentsInterface ? ContentsInterface->GroupByID(U("UtilsGroup")) : nullptr;
        for (int i = 0; group && i < group->GetPageCount(); ++i)
            if (group->GetPages(i)->GetID() == EditorPageID) return group->GetPages(i);
        return nullptr;
    }
    // Null when the editor page is missing or is not a tree page. The helpers below that use the
    // result directly need an open catalog, which SetUp asserts.
    TCustomQzContents* Catalog() const {
        auto* page = dynamic_cast<TCustomTreeContentsPage*>(EditorPage().get());
        return page ? page->GetContents() : nullptr;
    }
    TQzVirtualTree* Tree() const {
        const auto page = EditorPage();
        auto* frame = page ? qobject_cast<TfraTreeViewPage*>(page->GetDisplayControl()) : nullptr;
        return frame ? frame->Tree() : nullptr;
    }
    // Refreshes the action states, then looks for the action by name in the console and, failing
    // that, by code in the contents interface. False means the action is missing or disabled. True
    // means only that it was triggered, so the caller has to check its effect, and a dialog it
    // opens needs its handler registered beforehand.
    bool Run(const QString& name) {
        ConsoleInterface->UpdateActionsState(nullptr);
        ContentsInterface->UpdateActionsState(nullptr);
        QAction* action = ConsoleInterface->FindActionByName(name);
        if (!action) {
            const int code = ContentsInterface->IndexOfActionName(name);
            action = code < 0 ? nullptr : ContentsInterface->GetAction(TConsoleAction(code));
        }
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    // Walks the whole catalog in GetFirst/GetNext order and compares captions exactly. With
    // duplicate captions the first one wins, so a test that uses it needs a caption of its own.
    TCustomQzContentNode* NodeCaptioned(const QString& caption) const {
        for (TCustomQzContentNode* node = Catalog()->GetFirst(); node; node = Catalog()->GetNext(node))
            if (node->GetText() == caption) return node;
        return nullptr;
    }
    // Serialises the catalog as it is in memory, saved or not. Equal bytes before and after an
    // operation show that nothing that gets stored has changed, without listing the properties one
    // by one.
    QByteArray CatalogBytes() const {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Catalog()->SaveToStream(buffer);
        return buffer.data();
    }
    // The open console form of that node.
    TfmConsoleFormBase* FormOf(const TGUID& id) const {
        // Searches the descendants of each top-level window for a form whose module runs the given
        // node. The scan does not stop at a match, so with several such forms the last one found
        // is returned, and null when the node is not open.
        TfmConsoleFormBase* found = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (TfmConsoleFormBase* form : top->findChildren<TfmConsoleFormBase*>())
                if (form->Module() && form->Module()->GetNodeID() == id) found = form;
        return found;
    }

    TServerProcess site;
    LayoutFileScope layout;
    quint16 port = 0;
    QString savedServers;
    std::unique_ptr<TCockpit> console;
    std::unique_ptr<TQzDialogAnswerScope> answers;
    // Texts of the boxes shown so far, in order. The answers handler appends through `this`, and
    // TearDown releases that handler while this list still exists.
    QStringList boxes;
};

// The handler registered below plays the whole wizard, but runs only inside the click on the menu
// item further down. What must outlive the wizard is therefore copied to locals, and the result is
// then checked three times: in the console's catalog, in the server's file and in the opened view.
TEST_F(ViewWizardServer, AViewMadeThroughTheWizardIsSavedInTheCatalogAndOpens) {
    // The package's doors: the item "Представление" for views only, and the properties hook.
    ASSERT_NE(PanorelPropsDialog, nullptr);
    const std::shared_ptr<IAddDocMenuItem> item = ViewAddDocMenuItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetCaption(), U("Представление"));
    EXPECT_TRUE(item->CanEditNode(Catalog()->GetRootNode()->GetNodeByID(DemoChartView)));
    EXPECT_FALSE(item->CanEditNode(Catalog()->GetRootNode()->GetNodeByID(DemoReportsFolder)));

    TCustomQzNode* folder = Catalog()->GetRootNode()->GetNodeByID(DemoReportsFolder);
    ASSERT_NE(folder, nullptr);
    // The menu command adds the view under the focused node. After the wizard, the parent of the
    // newly focused node is compared with this folder.
    Tree()->FocusByQzNode(folder);
    const QString caption = U("Продажи по категориям (мастер)");
    QStringList kindsShown;
    TGUID editedAs;
    WhenModal([&](QWidget* window) {
        const CloseOnExit closer{window};
        auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
        ASSERT_NE(wizard, nullptr);
        // Every page of the wizard fits the screen.
        EXPECT_EQ(WindowLayoutProblems(window), QStringList());
        // A blank caption keeps every later page closed.
        EXPECT_FALSE(wizard->NextButton()->isEnabled());
        EXPECT_FALSE(wizard->IsPageEnabled(TfrmAddDbReportWizard::pgSource));
        wizard->CaptionEdit()->setText(caption);
        wizard->HintEdit()->setText(U("Диаграмма, сделанная мастером"));
        wizard->SingleInstanceBox()->setChecked(true);
        // Next is enough to show that the caption opened the following page: if it had stayed
        // closed, the page check below would fail.
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgSource);
        // Procedures and modules without providers are not offered.
        ASSERT_GT(wizard->ProvidersView()->topLevelItemCount(), 0);
        ASSERT_TRUE(wizard->FocusProvider(U("SHOP"), U("pvdCategorySales")));
        // The descriptions show whole, the opened module's providers too.
        QTreeWidget* providers = wizard->ProvidersView();
        // Expanding and then processing events lets the tree settle its columns before the column
        // width is measured. As an example of that check, with an indentation of 20, an icon 16
        // wide and a text of 100, the column must be wider than 2 * 20 + 16 + 100 = 156.
        providers->expandAll();
        QCoreApplication::processEvents();
        // Each module reads by its Russian description, the forms' own among them, not by the
        // name the server knows it by.
        QStringList modules;
        // Only top-level rows are taken, which are the modules; the providers are their children.
        for (int i = 0; i < providers->topLevelItemCount(); ++i)
            modules << providers->topLevelItem(i)->text(0);
        EXPECT_TRUE(modules.contains(U("Данные форм"))) << modules.join(u'|').toStdString();
        for (const QString& module : modules)
            EXPECT_TRUE(module.contains(QRegularExpression(U("[А-Яа-яЁё]")))) << module.toStdString();
        // The provider's row: its text after the module's indentation, the branch and its icon.
        EXPECT_GT(providers->columnWidth(0),
                  2 * providers->indentation() + providers->iconSize().width() +
                      providers->fontMetrics().horizontalAdvance(providers->currentItem()->text(0)))
            << providers->currentItem()->text(0).toStdString();
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgParams);
        wizard->Next();
        // One provider: no bindings page; a new view offers the band report first.
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgKind);
        // Kinds that do not apply stay in the list as hidden rows, so only visible ones are
        // collected. With one provider five are expected, while the test with two providers sees
        // only two.
        for (int row = 0; row < wizard->KindList()->count(); ++row)
            if (!wizard->KindList()->item(row)->isHidden())
                kindsShown << wizard->KindList()->item(row)->text();
        EXPECT_EQ(wizard->KindList()->currentItem()->text(), U("Отчет"));
        // The row number counts hidden rows too. That row 1 really is the chart is confirmed by
        // the editor page's title and later by the stored report kind.
        wizard->KindList()->setCurrentRow(1); // the chart
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgEditor);
        // The chart editor, over the fields of the provider's structure.
        EXPECT_EQ(wizard->PageTitle()->text(), U("Диаграмма"));
        auto* labels = window->findChild<QComboBox*>(U("cbLabels"));
        auto* values = window->findChild<QComboBox*>(U("cbYValues"));
        ASSERT_TRUE(labels && values);
        // Checked before the text is set, because a combo box that is not editable ignores
        // setCurrentText for a text it does not contain. A missing field would otherwise show up
        // only later, as a wrong value in the stored chart.
        EXPECT_GE(labels->findText(U("CATEGORY")), 0);
        labels->setCurrentText(U("CATEGORY"));
        values->setCurrentText(U("TOTAL"));
        EXPECT_EQ(WindowLayoutProblems(window), QStringList());
        EXPECT_TRUE(wizard->FinishButton()->isEnabled());
        // Taken before Finish, while the wizard and its working copy exist; the node in the
        // catalog must end up with this same ID.
        editedAs = wizard->WorkingCopy().ID();
        wizard->FinishButton()->click();
    });
    // Taken after the handler is registered but before the click that runs it, so it is still the
    // catalog without the new view.
    const QByteArray before = CatalogBytes();
    // "Добавить → Представление" of the editor's bar, as a user clicks it.
    auto* addDocument =
        console->ContentsPane()->Bars()->ItemByNameAs<TBarSubItem>(U("SubItem_CatalogEditAddDoc"));
    ASSERT_NE(addDocument, nullptr);
    TBarButton* viewItem = nullptr;
    // The bar's links can hold items of other kinds, which qobject_cast turns into null and skips.
    // The caption is what identifies the views item among the document types.
    for (int i = 0; i < addDocument->ItemLinks().Count(); ++i)
        if (auto* button = qobject_cast<TBarButton*>(addDocument->ItemLinks().Items(i)->Item());
            button && button->Caption() == U("Представление"))
            viewItem = button;
    ASSERT_NE(viewItem, nullptr);
    ConsoleInterface->UpdateActionsState(nullptr);
    // Returns only after the wizard has closed, so by the next line the handler has finished and
    // its locals are filled.
    viewItem->Click();
    EXPECT_EQ(boxes, QStringList());
    // If no node has the focus, null is compared with the folder and the check fails cleanly
    // instead of crashing.
    EXPECT_EQ(Tree()->GetFocusedQzNode() ? Tree()->GetFocusedQzNode()->GetParent() : nullptr, folder);
    EXPECT_EQ(kindsShown.size(), 5);
    EXPECT_NE(CatalogBytes(), before);
    auto* made = dynamic_cast<TQzReportNode*>(NodeCaptioned(caption));
    ASSERT_NE(made, nullptr);
    // The wizard's box and the node's property are opposites: "single instance" checked is stored
    // as multiple instances not allowed.
    EXPECT_FALSE(made->GetAllowMultiInstance());
    EXPECT_EQ(made->GetReportKind(), int(rkTeeChart));
    ASSERT_EQ(made->Providers()->Count(), 1);
    EXPECT_EQ(made->Providers()->Items(0)->BusinessModule(), U("SHOP"));
    EXPECT_EQ(made->Providers()->Items(0)->ProviderName(), U("pvdCategorySales"));
    const TGUID id = made->ID();
    // The new view keeps the identity its kind editor worked with (a server layout's name).
    EXPECT_NE(id, GUID_NULL);
    EXPECT_EQ(id, editedAs);

    // Saved: the server's catalog holds the view with its settings.
    ConsoleInterface->UpdateActionsState(nullptr);
    ASSERT_TRUE(Run(U("actContentsSave")));
    // The file is read from the server's folder into a separate catalog, so the checks see what
    // was written and not the console's copy. `stored` belongs to this object, which therefore has
    // to live until the view has been run from it at the end of the test.
    TQzContents saved;
    saved.LoadFromFile(site.Path(U("Contents/Shop.svr")));
    auto* stored = dynamic_cast<TQzReportNode*>(saved.GetRootNode()->GetNodeByID(id));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetText(), caption);
    EXPECT_EQ(stored->GetReportKind(), int(rkTeeChart));
    // The wrapper is rebuilt from the stored node, so the chart's field choices have made the full
    // trip through the file: CATEGORY for the labels and TOTAL for the values.
    TComponentPtr<TCustomReportWrapper> wrapper = stored->ReadWrapper();
    auto* chart = dynamic_cast<TQzChartWrapper*>(wrapper.get());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->DataFields()->GetSourceProp(TQzChartWrapperDataFields::Labels), U("CATEGORY"));
    EXPECT_EQ(chart->DataFields()->GetSourceProp(TQzChartWrapperDataFields::YValues), U("TOTAL"));

    // The saved view opens through the views runner, with the provider's rows in its chart.
    ContentsInterface->RunNode(stored, nullptr, mfsDefault, rpmDefault);
    // Lets events queued by the run be handled before the form is searched for.
    QApplication::processEvents();
    auto* window = qobject_cast<TfrmEndUserRepBase*>(FormOf(id));
    ASSERT_NE(window, nullptr) << boxes.join(u'\n').toStdString();
    ASSERT_NE(window->ChartTemplates(), nullptr);
    // One value field was chosen, so exactly one series is expected; its having points shows that
    // the provider's rows arrived.
    ASSERT_EQ(window->ChartTemplates()->LastSeries().size(), 1u);
    EXPECT_FALSE(window->ChartTemplates()->LastSeries()[0].Points.empty());
}

// Opens the same view once for each wizard page, changes something, walks to that page and
// cancels. Each pass compares with the bytes taken before the first one, so a change left behind
// by an earlier pass would also be noticed.
TEST_F(ViewWizardServer, CancelAtAnyPageLeavesTheViewByteEqual) {
    auto* chart = dynamic_cast<TQzReportNode*>(Catalog()->GetRootNode()->GetNodeByID(DemoChartView));
    ASSERT_NE(chart, nullptr);
    const QByteArray before = CatalogBytes();
    const std::shared_ptr<IAddDocMenuItem> item = ViewAddDocMenuItem();
    ASSERT_NE(item, nullptr);
    for (int page = TfrmAddDbReportWizard::pgGeneral; page < TfrmAddDbReportWizard::PageCount; ++page) {
        SCOPED_TRACE(page);
        bool reached = false;
        WhenModal([&](QWidget* window) {
            auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
            ASSERT_NE(wizard, nullptr);
            // Also checks the previous pass: had its cancelled caption leaked into the node or the
            // wizard, it would appear here.
            EXPECT_EQ(wizard->CaptionEdit()->text(), chart->GetText());
            wizard->CaptionEdit()->setText(U("Другое имя"));
            wizard->HiddenBox()->setChecked(true);
            // Stops at the first page at or past the wanted one. For the bindings page, Next goes
            // from the parameters straight to the kinds, so the loop ends beyond it and `reached`
            // is false, as expected for a view with one provider.
            while (wizard->CurrentPage() < page && wizard->NextButton()->isEnabled())
                wizard->Next();
            reached = wizard->CurrentPage() == page;
            // On this page the kind is touched as well, so that a changed selection there is also
            // shown to be dropped by Cancel.
            if (page == TfrmAddDbReportWizard::pgKind) wizard->KindList()->setCurrentRow(0);
            PressButton(window, U("Отмена"));
        });
        EXPECT_FALSE(item->EditNode(chart));
        // One provider: the bindings page is skipped.
        EXPECT_EQ(reached, page != TfrmAddDbReportWizard::pgBindings);
        EXPECT_EQ(CatalogBytes(), before);
    }
    EXPECT_EQ(boxes, QStringList());

    // The properties hook edits the same node, and Cancel still leaves it.
    WhenModal([](QWidget* window) { PressButton(window, U("Отмена")); });
    TQzReportNode* node = chart;
    EXPECT_FALSE(PanorelPropsDialog->Execute(dynamic_cast<TCustomQzContentNode*>(chart->GetParent()), node));
    EXPECT_EQ(CatalogBytes(), before);
}

// The rows are collected while the wizard is open and judged after it closes, because the tree
// items go with it.
TEST_F(ViewWizardServer, TheSourcesOfTheEditedCatalogComeFirstAndThoseOfOthersAreMarked) {
    auto* chart = dynamic_cast<TQzReportNode*>(Catalog()->GetRootNode()->GetNodeByID(DemoChartView));
    ASSERT_NE(chart, nullptr);
    QStringList firstModule;
    QString moduleCaption;
    QString hint;
    WhenModal([&](QWidget* window) {
        const CloseOnExit closer{window};
        auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
        ASSERT_NE(wizard, nullptr);
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgSource);
        QTreeWidget* providers = wizard->ProvidersView();
        ASSERT_GT(providers->topLevelItemCount(), 0);
        QTreeWidgetItem* module = providers->topLevelItem(0);
        moduleCaption = module->text(0);
        for (int i = 0; i < module->childCount(); ++i) {
            firstModule << module->child(i)->text(0);
            // Keeps the hint of the last marked row. It stays empty if no row is marked, and the
            // later comparison with the expected hint then fails.
            if (module->child(i)->text(0).endsWith(RSOtherCatalogSource)) hint = module->child(i)->toolTip(0);
        }
        PressButton(window, U("Отмена"));
    });
    EXPECT_FALSE(ViewAddDocMenuItem()->EditNode(chart));
    // The forms' own module, which publishes the shop's documents, heads the list.
    EXPECT_EQ(moduleCaption, U("Данные форм"));
    const QString joined = firstModule.join(u'|');
    EXPECT_TRUE(firstModule.contains(U("Товары"))) << joined.toStdString();
    // The warehouse sample's document is another catalog's: marked, after the shop's own.
    EXPECT_TRUE(firstModule.contains(U("Остатки товаров") + RSOtherCatalogSource)) << joined.toStdString();
    EXPECT_EQ(hint, RSOtherCatalogSourceHint);
    // From the first marked row on, all the rest must be marked. The list "own, own, marked,
    // marked" passes, while "own, marked, own" fails on its last row. Without any marked row the
    // range would be empty and the check trivially true, but the test for the warehouse document
    // above requires one.
    const auto firstMarked = std::find_if(firstModule.begin(), firstModule.end(), [](const QString& row) {
        return row.endsWith(RSOtherCatalogSource);
    });
    EXPECT_TRUE(std::all_of(firstMarked, firstModule.end(), [](const QString& row) {
        return row.endsWith(RSOtherCatalogSource);
    })) << joined.toStdString();
    EXPECT_EQ(boxes, QStringList());
}

// Follows one working copy through both modes: two checked providers, a link between their
// datasets, the narrowed list of kinds, and then the return to a single provider. Cancel at the
// end must leave the catalog as it was in spite of all these steps.
TEST_F(ViewWizardServer, SeveralProvidersOfferOnlyTheReportKindsAndSwitchingBackClearsThem) {
    TCustomQzNode* folder = Catalog()->GetRootNode()->GetNodeByID(DemoReportsFolder);
    const QByteArray before = CatalogBytes();
    WhenModal([&](QWidget* window) {
        const CloseOnExit closer{window};
        auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
        ASSERT_NE(wizard, nullptr);
        wizard->CaptionEdit()->setText(U("Два источника"));
        wizard->MultiProviderButton()->setChecked(true);
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgSource);
        // With several providers the parameters page is closed and the bindings page takes its
        // place once providers have been checked.
        EXPECT_FALSE(wizard->IsPageEnabled(TfrmAddDbReportWizard::pgParams));
        ASSERT_TRUE(wizard->SetProviderChecked(U("SHOP"), U("pvdOrderList"), true));
        ASSERT_TRUE(wizard->SetProviderChecked(U("SHOP"), U("pvdCategorySales"), true));
        EXPECT_EQ(wizard->WorkingCopy().Providers()->Count(), 2);
        EXPECT_TRUE(wizard->IsPageEnabled(TfrmAddDbReportWizard::pgBindings));
        EXPECT_TRUE(wizard->OnlyCheckedBox()->isVisible());
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgBindings));
        EXPECT_EQ(wizard->BindingsView()->topLevelItemCount(), 2);
        // The relations: the providers' datasets, structure only; a link made between them.
        wizard->BindingTabs()->setCurrentIndex(1);
        // The manager exists while the relations tab is in use. The boxes are printed on failure
        // because an error in opening the datasets would be reported there.
        ASSERT_NE(wizard->RelationsManager(), nullptr) << boxes.join(u'\n').toStdString();
        QTreeWidget* sources = wizard->RelationDetailView();
        ASSERT_EQ(sources->topLevelItemCount(), 2);
        sources->setCurrentItem(sources->topLevelItem(0));
        // The names are copied, as the page is left before they are compared. The first dataset
        // becomes the detail and the second its master.
        const QString detail = sources->topLevelItem(0)->text(0);
        const QString master = sources->topLevelItem(1)->text(0);
        EXPECT_EQ(wizard->RelationMasterBox()->itemText(0), U("<не определен>"));
        wizard->RelationMasterBox()->setCurrentText(master);
        wizard->RelationIndexFieldsEdit()->setText(U("TOTAL"));
        wizard->RelationMasterFieldsEdit()->setText(U("TOTAL"));
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgKind));
        // Leaving the bindings page drops the manager. By then the link must have been moved into
        // the working copy's provider list, which the following checks read.
        EXPECT_EQ(wizard->RelationsManager(), nullptr);
        const TQzDataSetLinks* links = wizard->WorkingCopy().Providers()->DataSetLinks();
        ASSERT_EQ(links->Count(), 1);
        EXPECT_EQ(links->Items(0)->DetailDataSetName(), detail);
        EXPECT_EQ(links->Items(0)->MasterDataSetName(), master);
        EXPECT_EQ(links->Items(0)->IndexFieldNames(), U("TOTAL"));
        EXPECT_EQ(links->Items(0)->MasterFields(), U("TOTAL"));
        QStringList shown;
        for (int row = 0; row < wizard->KindList()->count(); ++row)
            if (!wizard->KindList()->item(row)->isHidden()) shown << wizard->KindList()->item(row)->text();
        EXPECT_EQ(shown, (QStringList{U("Отчет"), U("Экспорт в Excel")}));
        // Back to one provider: the list is cleared.
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgGeneral));
        // The cleared list is not empty: single mode keeps one entry, so the count is 1 and that
        // entry has no provider name yet.
        wizard->SingleProviderButton()->setChecked(true);
        wizard->GoToPage(TfrmAddDbReportWizard::pgSource);
        EXPECT_EQ(wizard->WorkingCopy().Providers()->Count(), 1);
        EXPECT_TRUE(wizard->WorkingCopy().Providers()->Items(0)->ProviderName().isEmpty());
        PressButton(window, U("Отмена"));
    });
    // Starts as null and must still be null after the call, since a cancelled wizard creates no
    // node.
    TCustomQzNode* created = nullptr;
    EXPECT_FALSE(ViewAddDocMenuItem()->AddDocument(folder, created));
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(CatalogBytes(), before);
    EXPECT_EQ(boxes, QStringList());
}

} // namespace

namespace {

// Both halves run in one wizard session, so the second choice acts on the layout that the first
// has just been shown to keep.
TEST_F(ViewWizardServer, AnotherProviderClearsTheLayoutAndTheSameOneKeepsIt) {
    auto* pivot = dynamic_cast<TQzReportNode*>(Catalog()->GetRootNode()->GetNodeByID(DemoPivotView));
    ASSERT_NE(pivot, nullptr);
    // Returns -1 when the wrapper is not a pivot, which keeps "wrong kind of wrapper" apart from a
    // pivot with 0 fields, the expected result after a change of provider.
    const auto fieldItems = [](TfrmAddDbReportWizard* wizard) {
        auto* wrapper = dynamic_cast<TQzDCubeWrapper*>(wizard->Wrapper());
        return wrapper ? wrapper->FieldItems()->Count() : -1;
    };
    // The starting value matches neither expectation (4 and 0), so a handler that stops early
    // cannot look like a success.
    int same = -1, other = -1;
    WhenModal([&](QWidget* window) {
        const CloseOnExit closer{window};
        auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
        ASSERT_NE(wizard, nullptr);
        // The same provider chosen again: the pivot's fields stay.
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgSource));
        ASSERT_TRUE(wizard->FocusProvider(U("SHOP"), U("pvdOrderList")));
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgParams));
        // Counted after moving on from the source page, once the choice of provider has been
        // applied. The demo pivot uses this provider already, so its four fields must still be
        // there.
        same = fieldItems(wizard);
        // Another one: they are cleared.
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgSource));
        ASSERT_TRUE(wizard->FocusProvider(U("SHOP"), U("pvdCategorySales")));
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgParams));
        other = fieldItems(wizard);
        PressButton(window, U("Отмена"));
    });
    EXPECT_FALSE(ViewAddDocMenuItem()->EditNode(pivot));
    EXPECT_EQ(same, 4);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(boxes, QStringList());
}

} // namespace

namespace {

// Names in the order in which the first page holds its bands, which makes the effect of moving a
// band up or down directly comparable.
QStringList BandNames(const TfrReport& report) {
    QStringList names;
    for (int b = 0; b < report.Page(0).BandCount(); ++b)
        names << report.Page(0).Band(b).Name;
    return names;
}

// The page, band and object index of the object of that name on the first page.
TfrDesignSelection Where(const TfrReport& report, const QString& object) {
    // The result reads as page, band, object: the third object of the second band gives {0, 1, 2}.
    // The first object with the name wins. A name that is not found gives a default selection,
    // which the callers catch by checking that an object really is selected.
    for (int b = 0; b < report.Page(0).BandCount(); ++b) {
        const auto& objects = report.Page(0).Band(b).Objects();
        for (std::size_t o = 0; o < objects.size(); ++o)
            if (objects[o]->Name == object) return {0, b, int(o)};
    }
    return {};
}

// Checks that the action exists and is enabled before triggering it, and names it in the failure
// message. A failed check leaves only this helper; the calling handler goes on.
void Trigger(TfrDesigner& designer, const char* name) {
    QAction* action = designer.Action(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
}

// A memo's property typed in, as the inspector does it.
void SetText(TfrDesigner& designer, const QString& object, const QString& text) {
    // The property is written straight to the object, behind the designer's back, so DesignChanged
    // has to follow; callers rely on it for the modified state and for saving the new text.
    designer.Select(Where(designer.Report(), object));
    ASSERT_NE(designer.SelectedObject(), nullptr) << object.toStdString();
    designer.SelectedObject()->SetPropValue(U("Text"), Variant(text));
    designer.DesignChanged();
}

// The demo's band report "Заказы по покупателям" edited in its designer, which its properties
// (the view wizard's last page, "Настройка отчета...") open.
class BandDesignerHost : public ViewWizardServer {
protected:
    // Looked up by ID on each call, so it is the node the console's catalog holds at that moment.
    // Null if the node is missing or is not a report node.
    TQzReportNode* BandView() const {
        return dynamic_cast<TQzReportNode*>(Catalog()->GetRootNode()->GetNodeByID(DemoBandReportView));
    }
    // The server keeps the layout under Reports, in a file named after the view's ID. Tests use
    // this path to read the file, to block it and to plant one.
    QString ServerLayoutPath() const {
        return site.Path(U("Reports/") + GUIDToString(DemoBandReportView) + U(".frf"));
    }
    // The view keeps its layout on the server from now on.
    void UseServerLayout() {
        // A hidden integer input parameter with the value 1 on the console's copy of the view. The
        // server's catalog gets it only when the catalog is next saved. It adds a parameter, so
        // the tests call it once.
        BandView()
            ->Params()
            ->CreateParamEx(TFieldType::ftInteger, U("_FRFUse_"), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetValue(Variant(1));
    }

    // The view's properties up to the last page, the designer opened there and played by
    // `design`; then "Готово" (or "Отмена").
    void DesignFromProperties(const std::function<void(TfrDesigner&, TfrmAddDbReportWizard&)>& design,
                              bool finish = true) {
        // Two handlers are nested here: the outer one plays the wizard, the inner one the designer
        // that the wizard's button opens. Both run inside the RunItem call at the end, which
        // returns when the wizard is closed.
        TQzReportNode* band = BandView();
        ASSERT_NE(band, nullptr);
        bool designed = false;
        WhenModal([&](QWidget* window) {
            const CloseOnExit closer{window};
            auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
            ASSERT_NE(wizard, nullptr);
            // Walks by Next so that it works whichever pages are skipped. If a page blocks the way
            // the loop ends there and the following assertion reports which page it was.
            while (wizard->CurrentPage() < TfrmAddDbReportWizard::pgEditor &&
                   wizard->NextButton()->isEnabled())
                wizard->Next();
            ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgEditor);
            EXPECT_EQ(wizard->PageTitle()->text(), U("Отчет"));
            auto* button = window->findChild<QPushButton*>(U("btnDesignReport"));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isEnabled());
            // Registered before the click, which returns only when the designer has closed. Nested
            // handlers are given the dialog that is already open as the second argument; handlers
            // for a first dialog omit it.
            WhenModal(
                [&](QWidget* dialog) {
                    const CloseOnExit closeDesigner{dialog};
                    auto* designer = qobject_cast<TfrDesigner*>(dialog);
                    ASSERT_NE(designer, nullptr);
                    design(*designer, *wizard);
                    // Set once `design` has returned, even if an ASSERT ended it early. It shows
                    // that the designer was reached, not that its steps succeeded; those report
                    // their own failures.
                    designed = true;
                },
                window);
            button->click();
            if (finish)
                wizard->FinishButton()->click();
            else
                PressButton(window, U("Отмена"));
        });
        // Running the node from the editor's tree opens its properties, the way a user gets there.
        Tree()->FocusByQzNode(band);
        Tree()->RunItem(Tree()->NodeByQzNode(band));
        // Without this check a wizard or designer that did not open would let the test pass with
        // none of its handler's checks made.
        EXPECT_TRUE(designed);
    }

    // The catalog saved to the server, and the view as the server now has it.
    TQzReportNode* SavedView() {
        ConsoleInterface->UpdateActionsState(nullptr);
        EXPECT_TRUE(Run(U("actContentsSave")));
        // Replaces the catalog loaded by an earlier call, so a node returned before is no longer
        // valid afterwards.
        saved = std::make_unique<TQzContents>();
        saved->LoadFromFile(site.Path(U("Contents/Shop.svr")));
        return dynamic_cast<TQzReportNode*>(saved->GetRootNode()->GetNodeByID(DemoBandReportView));
    }
    // Saves the catalog as a side effect, through SavedView. Empty bytes mean that the view is
    // missing or its wrapper is not a band report, so callers compare with a layout known not to
    // be empty. The bytes are returned by value and do not depend on the wrapper released here.
    QByteArray SavedWrapperLayout() {
        TQzReportNode* view = SavedView();
        if (!view) return {};
        TComponentPtr<TCustomReportWrapper> wrapper = view->ReadWrapper();
        auto* stream = dynamic_cast<TQzFastReportWrapper*>(wrapper.get());
        return stream ? stream->Data() : QByteArray();
    }
    // Reads the server's file directly. A missing file and an empty one both give empty bytes.
    QByteArray ServerLayout() const {
        QFile file(ServerLayoutPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The saved view opened through the views runner.
    TfrmEndUserRepBase* OpenSavedView() {
        // Saves first, then runs the node from the reloaded catalog, so the form shows what the
        // server stored. Null if the view cannot be read back or no form of the expected type
        // opened.
        TQzReportNode* view = SavedView();
        if (!view) return nullptr;
        ContentsInterface->RunNode(view, nullptr, mfsDefault, rpmDefault);
        QApplication::processEvents();
        return qobject_cast<TfrmEndUserRepBase*>(FormOf(DemoBandReportView));
    }

    // Owns the nodes handed out by SavedView. It is a member so that they outlive the helper, for
    // example while a view opened from one of them is still on the screen.
    std::unique_ptr<TQzContents> saved;
};

// Three passes over one layout. The first stores it in the view's wrapper, the second takes that
// over and stores it on the server, and the third only reads it back. Then the view is printed
// from the server's copy.
TEST_F(BandDesignerHost, DesignedSavedIntoTheViewAndToTheServerReopenedEqualAndPrinted) {
    const QStringList demoBands{U("PageHeader1"), U("GroupHeader1"), U("MasterData1"), U("GroupFooter1"),
                                U("ReportSummary1")};
    // The layout in the view's wrapper: a band moved and a total retitled, saved, OK.
    QByteArray inWrapper;
    // The wizard finishes in this pass, so the wrapper's new bytes reach the catalog and can be
    // read back from the server's file afterwards.
    DesignFromProperties([&](TfrDesigner& designer, TfrmAddDbReportWizard& wizard) {
        EXPECT_EQ(designer.parentWidget(), &wizard);
        EXPECT_EQ(wizard.findChild<QLabel*>(U("lblLayoutPlace"))->text(),
                  U("Макет отчета хранится в представлении."));
        EXPECT_EQ(BandNames(designer.Report()), demoBands);
        EXPECT_FALSE(designer.Modified());
        EXPECT_EQ(WindowLayoutProblems(&designer), QStringList());
        // The view's own dataset, with its fields, is what the designer offers.
        ASSERT_NE(designer.DataOwner(), nullptr);
        TDataSet* data = designer.DataOwner()->FindDataSet(U("pvdCustomerOrders"));
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data->FindField(U("CUSTOMER")), nullptr);
        EXPECT_TRUE(designer.SaveAsToFile);
        // While the designer is open, the drill-down editor builds expressions with it.
        EXPECT_TRUE(bool(DrillDownExpressionBuilder()));

        // Page 0, band 0 and object -1, which selects the band itself. Moving it down swaps the
        // first two, so PageHeader1, GroupHeader1 becomes GroupHeader1, PageHeader1; the second
        // pass expects to find that order.
        designer.Select({0, 0, -1});
        Trigger(designer, "actBandDown");
        SetText(designer, U("GrandTotal"), U("Всего по всем покупателям: [SUM(pvdCustomerOrders.TOTAL)]"));
        EXPECT_TRUE(designer.Modified());
        Trigger(designer, "actSave");
        EXPECT_FALSE(designer.Modified());
        // Taken after saving. The wrapper, the stored catalog and the second pass are all compared
        // with these bytes.
        inWrapper = designer.Layout();
        auto* wrapper = dynamic_cast<TQzFastReportWrapper*>(wizard.Wrapper());
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->Data(), inWrapper);
        Trigger(designer, "actOK");
        EXPECT_EQ(designer.result(), QDialog::Accepted);
    });
    // The builder exists only while the designer is open, so the drill-down editor does not call
    // into a closed one.
    EXPECT_FALSE(bool(DrillDownExpressionBuilder()));
    ASSERT_FALSE(inWrapper.isEmpty());
    EXPECT_EQ(SavedWrapperLayout(), inWrapper);
    EXPECT_FALSE(QFileInfo::exists(ServerLayoutPath()));

    // "_FRFUse_": the layout the view shows is taken into the designer and saved to the server,
    // named after the view's GUID; the view's own copy stays.
    UseServerLayout();
    // In the next pass no server file exists yet, so the designer starts from the wrapper's layout
    // with its swapped bands. Saving must then write the file and leave the wrapper's bytes
    // untouched.
    QByteArray onServer;
    DesignFromProperties([&](TfrDesigner& designer, TfrmAddDbReportWizard& wizard) {
        EXPECT_EQ(wizard.findChild<QLabel*>(U("lblLayoutPlace"))->text(),
                  U("Макет отчета хранится на сервере: ") + GUIDToString(DemoBandReportView) + U(".frf"));
        EXPECT_EQ(BandNames(designer.Report()),
                  (QStringList{U("GroupHeader1"), U("PageHeader1"), U("MasterData1"), U("GroupFooter1"),
                               U("ReportSummary1")}));
        // PageHeader1 is now the second band. Moving it up restores the demo's order, which also
        // tells the server's layout apart from the wrapper's.
        designer.Select({0, 1, -1});
        Trigger(designer, "actBandUp");
        SetText(designer, U("Title"), U("[ReportTitle] (макет на сервере)"));
        Trigger(designer, "actSave");
        EXPECT_FALSE(designer.Modified());
        onServer = designer.Layout();
        EXPECT_EQ(ServerLayout(), onServer);
        auto* wrapper = dynamic_cast<TQzFastReportWrapper*>(wizard.Wrapper());
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->Data(), inWrapper);
        Trigger(designer, "actOK");
    });
    EXPECT_EQ(ServerLayout(), onServer);
    EXPECT_EQ(SavedWrapperLayout(), inWrapper);

    // Reopened: the server's layout, equal, and not modified.
    DesignFromProperties(
        [&](TfrDesigner& designer, TfrmAddDbReportWizard&) {
            // Equal bytes and the original band order show that the server's copy was opened: the
            // wrapper still holds the swapped order.
            EXPECT_EQ(designer.Layout(), onServer);
            EXPECT_EQ(BandNames(designer.Report()), demoBands);
            EXPECT_FALSE(designer.Modified());
            Trigger(designer, "actCancel");
            EXPECT_EQ(designer.result(), QDialog::Rejected);
        },
        false);

    // The view prints the server's layout over the provider's rows.
    TfrmEndUserRepBase* view = OpenSavedView();
    ASSERT_NE(view, nullptr) << boxes.join(u'\n').toStdString();
    ASSERT_NE(view->BandReport(), nullptr);
    EXPECT_TRUE(view->BandReport()->ErrorTexts().isEmpty())
        << view->BandReport()->ErrorTexts().join(u'\n').toStdString();
    // The folder and the PDF in it are removed when the test ends.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString pdf = scratch.filePath(U("заказы.pdf"));
    view->BandReport()->ExportToPdf(pdf);
    const std::vector<QStringList> sheets = PdfSheets(pdf);
    ASSERT_FALSE(sheets.empty());
    QStringList lines;
    for (const QStringList& sheet : sheets) {
        ASSERT_FALSE(sheet.isEmpty());
        // The title is printed at the top of every sheet, with [ReportTitle] replaced by the
        // view's caption. The suffix exists only in the server's layout, so it also shows which
        // layout was printed.
        EXPECT_EQ(sheet.front(), U("Заказы по покупателям (макет на сервере)"));
        lines += sheet;
    }
    EXPECT_TRUE(lines.back().startsWith(U("Всего по всем покупателям: "))) << lines.back().toStdString();
    TDataSet* data = view->GetDataSet();
    ASSERT_NE(data, nullptr);
    QStringList customers;
    // Collects each customer once, whatever the number of rows per customer.
    for (data->First(); !data->Eof(); data->Next())
        if (const QString name = data->FieldByName(U("CUSTOMER"))->AsString(); !customers.contains(name))
            customers << name;
    ASSERT_FALSE(customers.isEmpty());
    for (const QString& customer : customers)
        EXPECT_TRUE(lines.contains(customer)) << customer.toStdString();
    // One "Итого: " line is printed for each customer group, so three customers need exactly three
    // such lines. The anchor in the pattern keeps lines that merely contain the word from being
    // counted.
    EXPECT_EQ(lines.filter(QRegularExpression(U("^Итого: "))).size(), customers.size());
    EXPECT_EQ(boxes, QStringList());
}

// Covers the whole way of a drill-down: the editor writes the tag into the design, the tag is
// saved with the view, the printed object carries it, and a click on that object opens the target
// with a computed caption.
TEST_F(BandDesignerHost, TheDrillDownButtonWritesTheTagAndThePreviewOpensItsTarget) {
    // The target: another view of the catalog, captioned with the clicked row's customer.
    auto* target = dynamic_cast<TCustomQzDocumentNode*>(Catalog()->GetRootNode()->GetNodeByID(DemoChartView));
    ASSERT_NE(target, nullptr);
    QString tag;
    DesignFromProperties([&](TfrDesigner& designer, TfrmAddDbReportWizard&) {
        // The dialogs are nested three deep here: the drill-down editor opens from the designer,
        // and the expression editor opens from the drill-down editor. Each handler is registered
        // by the one above it, before the click or action that opens its dialog.
        designer.Select(Where(designer.Report(), U("Goods")));
        TfrView* goods = designer.SelectedObject();
        ASSERT_NE(goods, nullptr);
        EXPECT_TRUE(goods->Tag.isEmpty());
        WhenModal(
            [&](QWidget* dialog) {
                const CloseOnExit closer{dialog};
                auto* editor = qobject_cast<TfrmDrillDownForm*>(dialog);
                ASSERT_NE(editor, nullptr);
                EXPECT_TRUE(editor->ModuleEdit()->text().isEmpty());
                editor->SetTarget(target);
                // The quotes check that the tag escapes them, and the trailing space keeps the
                // expression, which the builder appends, apart from the text.
                editor->CaptionEdit()->setText(U("Продажи для 'покупателя' "));
                // The caption's builder is the designer's expression editor over the view's data.
                auto* builder = editor->findChild<QToolButton*>(U("btnCaptionBuilder"));
                ASSERT_NE(builder, nullptr);
                ASSERT_TRUE(builder->isVisibleTo(editor));
                QStringList listed;
                WhenModal(
                    [&](QWidget* window) {
                        const CloseOnExit closeBuilder{window};
                        auto* expressions = qobject_cast<TfrExpressionEditor*>(window);
                        ASSERT_NE(expressions, nullptr);
                        // The expression editor's tree has groups at the top, so the dataset's
                        // name is looked for one level below them.
                        for (int i = 0; i < expressions->Items()->topLevelItemCount(); ++i)
                            for (int j = 0; j < expressions->Items()->topLevelItem(i)->childCount(); ++j)
                                listed << expressions->Items()->topLevelItem(i)->child(j)->text(0);
                        expressions->SetExpression(U("pvdCustomerOrders.CUSTOMER"));
                        PressButton(window, U("OK"));
                    },
                    dialog);
                builder->click();
                EXPECT_TRUE(listed.contains(U("pvdCustomerOrders"))) << listed.join(u',').toStdString();
                PressButton(dialog, U("OK"));
            },
            &designer);
        Trigger(designer, "actDrillDown");
        // Copied while the designer is open, since `goods` points into its report.
        tag = goods->Tag;
        EXPECT_TRUE(designer.Modified());
        Trigger(designer, "actOK");
    });
    // The tag is a prefix followed by name='value' pairs joined with "&". A quote inside a value
    // is doubled, so 'покупателя' becomes ''покупателя'', and the chosen field stands in square
    // brackets at the end to be evaluated for each row.
    EXPECT_EQ(tag, U("@DD?DD_NodeID='") + GUIDToString(DemoChartView) +
                       U("'&DD_RepCaption='Продажи для ''покупателя'' [pvdCustomerOrders.CUSTOMER]'"));

    // A click on a printed goods name opens the target, captioned with that row's customer.
    TfrmEndUserRepBase* view = OpenSavedView();
    ASSERT_NE(view, nullptr) << boxes.join(u'\n').toStdString();
    // Points into the prepared pages of the open view and is usable while that view lives. Both
    // the loop condition and the inner test look at it, so the first printed object with that name
    // is kept.
    const TfrPreparedObject* goods = nullptr;
    const TfrPreparedReport& pages = view->BandReport()->PreparedPages();
    for (int p = 0; p < pages.Count() && !goods; ++p)
        for (const TfrPreparedObject& object : pages.Page(p).Objects)
            if (object.Name == U("Goods") && !goods) goods = &object;
    ASSERT_NE(goods, nullptr);
    ASSERT_TRUE(IsDrillDownTag(goods->Tag)) << goods->Tag.toStdString();
    TDataSet* data = view->GetDataSet();
    // The first printed goods name comes from the first row, so that row's customer is the one
    // expected in the caption.
    data->First();
    const QString customer = data->FieldByName(U("CUSTOMER"))->AsString();
    // The target must not be open yet; otherwise finding its form afterwards would say nothing
    // about the click.
    EXPECT_EQ(FormOf(DemoChartView), nullptr);
    view->DoFrObjectClick(*goods);
    QApplication::processEvents();
    TfmConsoleFormBase* opened = FormOf(DemoChartView);
    ASSERT_NE(opened, nullptr) << boxes.join(u'\n').toStdString();
    // In the caption the doubled quotes are single again and the bracketed field has been replaced
    // by the row's customer.
    EXPECT_EQ(opened->Module()->GetModuleCaption(), U("Продажи для 'покупателя' ") + customer);
    EXPECT_EQ(boxes, QStringList());
}

TEST_F(BandDesignerHost, AFailedServerSaveKeepsTheDesignAndItsModifiedState) {
    // The server cannot write the layout: its name is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(ServerLayoutPath()));
    // With the parameter set, the designer saves to the server, where a folder now stands in place
    // of the file and makes the write fail.
    UseServerLayout();
    DesignFromProperties(
        [&](TfrDesigner& designer, TfrmAddDbReportWizard&) {
            designer.Select({0, 0, -1});
            Trigger(designer, "actBandDown");
            // The design before any attempt to save. It must survive both failures unchanged and
            // is what the server finally receives.
            const QByteArray design = designer.Layout();
            Trigger(designer, "actSave");
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(U("Отчет не сохранен: "))) << boxes[0].toStdString();
            EXPECT_TRUE(designer.Modified());
            EXPECT_EQ(designer.Layout(), design);
            // OK saves first: it fails again and the designer stays.
            Trigger(designer, "actOK");
            // OK closes the designer only after a successful save, so a failure costs the user
            // nothing; it only adds a second box.
            EXPECT_TRUE(designer.isVisible());
            EXPECT_TRUE(designer.Modified());
            EXPECT_EQ(boxes.size(), 2);

            // Once the server can write it, the same design is saved and the state clears.
            ASSERT_TRUE(QDir(ServerLayoutPath()).removeRecursively());
            // The same action works again without reopening the designer, and the bytes in the
            // file are the design captured before the failures.
            Trigger(designer, "actSave");
            EXPECT_FALSE(designer.Modified());
            EXPECT_EQ(ServerLayout(), design);
            Trigger(designer, "actOK");
            EXPECT_FALSE(designer.isVisible());
        },
        false);
    // Still two: neither the successful save nor cancelling the wizard raised another box.
    EXPECT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
}

TEST_F(BandDesignerHost, AServerLayoutLargerThanTheLimitIsNotReadAndTheDesignerSaysSo) {
    UseServerLayout();
    // One byte over the limit, the smallest size that must be refused. The contents do not matter,
    // as the file is not to be read.
    QByteArray huge(int(TfrmEndUserRepBase::MaxServerLayoutBytes) + 1, 'x');
    {
        QFile file(ServerLayoutPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(huge), huge.size());
    }
    // Frees the large buffer before the designer is opened; the file on disk is all that is needed
    // from here.
    huge.clear();
    DesignFromProperties(
        [&](TfrDesigner& designer, TfrmAddDbReportWizard&) {
            // The box is already there when the handler starts, so the refusal was reported while
            // the designer was opening. The designer still opens, unmodified.
            ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
            EXPECT_EQ(boxes[0], U("Макет отчета не прочитан: макет на сервере больше 16 МБ"));
            EXPECT_FALSE(designer.Modified());
        },
        false);
    // The planted file keeps its size, so opening and cancelling has not overwritten or truncated
    // it.
    EXPECT_EQ(QFileInfo(ServerLayoutPath()).size(), TfrmEndUserRepBase::MaxServerLayoutBytes + 1);
}

TEST_F(BandDesignerHost, OnlyAnAdministratorWritesTheLayoutToTheServer) {
    // The view's editor in the session of a user who is no administrator.
    UseServerLayout();
    // A copy of the node and its wrapper are made while the administrator is still connected, so
    // the editor below does not depend on the console's catalog during the change of user.
    TQzReportNode view;
    view.Assign(*BandView());
    TComponentPtr<TCustomReportWrapper> wrapper = view.ReadWrapper();
    ASSERT_NE(dynamic_cast<TQzFastReportWrapper*>(wrapper.get()), nullptr);
    TIntrConnectionBroker& session = *GetBrokerEntry();
    // The session is closed and the new login service set before the console connects again, so
    // the new connection is made as the ordinary user.
    session.SetConnected(false);
    SetLoginService(std::make_shared<TCredentialsLogin>(U("ivanova"), UserPassword));
    console->ConnectToServer(U("Демо"));
    ASSERT_TRUE(session.GetConnected()) << boxes.join(u'\n').toStdString();
    // Drops whatever the reconnect reported, leaving only the boxes of the save below.
    boxes.clear();
    // The page's editor is used on its own, without the wizard. It refers to the wrapper and the
    // view, so it is declared after them and destroyed before them.
    TfrmQzFastReport editor(nullptr, *wrapper, view);
    bool designed = false;
    WhenModal([&](QWidget* window) {
        const CloseOnExit closer{window};
        auto* designer = qobject_cast<TfrDesigner*>(window);
        ASSERT_NE(designer, nullptr);
        designer->Select({0, 0, -1});
        Trigger(*designer, "actBandDown");
        Trigger(*designer, "actSave");
        // QStringList::value gives an empty string for an index out of range, so with no box at
        // all this fails as a comparison and does not crash.
        EXPECT_EQ(boxes.value(boxes.size() - 1),
                  U("Отчет не сохранен: Эта операция разрешена только Администратору"));
        EXPECT_TRUE(designer->Modified());
        // Answers the question about unsaved changes with No, so that Cancel discards the design
        // and closes the designer without another attempt to save.
        designer->OnQuestion = [](const QString&) { return QMessageBox::No; };
        Trigger(*designer, "actCancel");
        designed = true;
    });
    EXPECT_FALSE(editor.DesignReport());
    EXPECT_TRUE(designed);
    // The refusal came before anything was written: no layout file exists on the server.
    EXPECT_FALSE(QFileInfo::exists(ServerLayoutPath()));
}

} // namespace
