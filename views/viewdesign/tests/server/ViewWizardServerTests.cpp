// The view wizard against the real ServerHost of a demo site: the console (in this process) logged
// in as the administrator with the catalog editor, the views runner and the views editor loaded
// from its ini. A view made through "Добавить → Представление" is saved in the server's catalog and
// opens through the views runner; cancelling the wizard at any page leaves the node as it was.

#include "DemoCatalog.h"
#include "viewdesign/AddDbReportWizard.h"
#include "viewdesign/DrillDownForm.h"
#include "viewdesign/PanorelAddDocMenuItem.h"

#include <pivotlib/QzDCubeFieldItems.h>
#include <viewrun/UserRepClasses.h>
#include <viewrun/frmEndUserRepBase.h>

#include "support/InstallRootSettings.h"
#include "support/LayoutFileScope.h"
#include "support/ModalDriver.h"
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
#include <coreui/QzDialogAnswers.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzDBClient.h>
#include <modkit/ConsoleModules.h>
#include <modkit/fmAppBase.h>
#include <reports/BandReport.h>
#include <reports/ReportPage.h>
#include <widgets/BarManager.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <iostream>

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

const QString AdminPassword = U("admin-1");
const QString UserPassword = U("продавец-1");
const QString ShopFile = U("SHOP.SVR");

// Closes a dialog the test drove when an assertion left it open, so that a failure never hangs.
struct CloseOnExit {
    QWidget* window;
    ~CloseOnExit() {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
    }
};
const QString EditorPageID = U("CatalogEditID");
constexpr int CallTimeoutMs = 300000;

class ViewWizardServer : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        site.InstallDemo(AdminPassword, UserPassword);
        ContentsFormSettings().Assign(TContentsFormSettings());
        savedServers = DeskClientSettings().Value(TDeskValue::AppServersIniFile);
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
        ini.write("[Runners]\n" + QFile::encodeName(QStringLiteral(VIEWRUN_PACKAGE)) + "\n[Plugins]\n" +
                  QFile::encodeName(QStringLiteral(CATALOGEDIT_PACKAGE)) + "\n" +
                  QFile::encodeName(QStringLiteral(VIEWDESIGN_PACKAGE)) + "\n");
        ini.close();
        SetLoginService(std::make_shared<TCredentialsLogin>(U("admin"), AdminPassword));
        TIntrConnectionBroker& session = *GetBrokerEntry();
        session.SetIniSection(QString());
        session.SetIniSection(U("Демо"));
        session.GetDispatchConnection().SetCallTimeoutMs(CallTimeoutMs);
        console = std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                             QStringList{U("Cockpit"), U("/server=Демо")});
        console->Start();
        ASSERT_TRUE(console->IsConnected()) << site.Output().toStdString();

        // The shop's catalog opened in the editor's page.
        const auto page = EditorPage();
        ASSERT_NE(page, nullptr);
        ContentsInterface->SetActivePage(page);
        ConsoleInterface->UpdateActionsState(nullptr);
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

    void TearDown() override {
        console.reset();
        EndTestSession();
        answers.reset();
        DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, savedServers);
        ContentsFormSettings().Assign(TContentsFormSettings());
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
        InstallRootSettings::TearDown();
    }

    std::shared_ptr<IContentsPage> EditorPage() const {
        const auto group = ContentsInterface ? ContentsInterface->GroupByID(U("UtilsGroup")) : nullptr;
        for (int i = 0; group && i < group->GetPageCount(); ++i)
            if (group->GetPages(i)->GetID() == EditorPageID) return group->GetPages(i);
        return nullptr;
    }
    TCustomQzContents* Catalog() const {
        auto* page = dynamic_cast<TCustomTreeContentsPage*>(EditorPage().get());
        return page ? page->GetContents() : nullptr;
    }
    TQzVirtualTree* Tree() const {
        const auto page = EditorPage();
        auto* frame = page ? qobject_cast<TfraTreeViewPage*>(page->GetDisplayControl()) : nullptr;
        return frame ? frame->Tree() : nullptr;
    }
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
    TCustomQzContentNode* NodeCaptioned(const QString& caption) const {
        for (TCustomQzContentNode* node = Catalog()->GetFirst(); node; node = Catalog()->GetNext(node))
            if (node->GetText() == caption) return node;
        return nullptr;
    }
    QByteArray CatalogBytes() const {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Catalog()->SaveToStream(buffer);
        return buffer.data();
    }
    // The open console form of that node.
    TfmConsoleFormBase* FormOf(const TGUID& id) const {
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
    QStringList boxes;
};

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
    Tree()->FocusByQzNode(folder);
    const QString caption = U("Продажи по категориям (мастер)");
    QStringList kindsShown;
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
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgSource);
        // Procedures and modules without providers are not offered.
        ASSERT_GT(wizard->ProvidersView()->topLevelItemCount(), 0);
        ASSERT_TRUE(wizard->FocusProvider(U("SHOP"), U("pvdCategorySales")));
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgParams);
        wizard->Next();
        // One provider: no bindings page; a new view offers the band report first.
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgKind);
        for (int row = 0; row < wizard->KindList()->count(); ++row)
            if (!wizard->KindList()->item(row)->isHidden())
                kindsShown << wizard->KindList()->item(row)->text();
        EXPECT_EQ(wizard->KindList()->currentItem()->text(), U("Отчет"));
        wizard->KindList()->setCurrentRow(1); // the chart
        wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgEditor);
        // The chart editor, over the fields of the provider's structure.
        EXPECT_EQ(wizard->PageTitle()->text(), U("Диаграмма"));
        auto* labels = window->findChild<QComboBox*>(U("cbLabels"));
        auto* values = window->findChild<QComboBox*>(U("cbYValues"));
        ASSERT_TRUE(labels && values);
        EXPECT_GE(labels->findText(U("CATEGORY")), 0);
        labels->setCurrentText(U("CATEGORY"));
        values->setCurrentText(U("TOTAL"));
        EXPECT_EQ(WindowLayoutProblems(window), QStringList());
        EXPECT_TRUE(wizard->FinishButton()->isEnabled());
        wizard->FinishButton()->click();
    });
    const QByteArray before = CatalogBytes();
    // "Добавить → Представление" of the editor's bar, as a user clicks it.
    auto* addDocument =
        console->ContentsPane()->Bars()->ItemByNameAs<TBarSubItem>(U("SubItem_CatalogEditAddDoc"));
    ASSERT_NE(addDocument, nullptr);
    TBarButton* viewItem = nullptr;
    for (int i = 0; i < addDocument->ItemLinks().Count(); ++i)
        if (auto* button = qobject_cast<TBarButton*>(addDocument->ItemLinks().Items(i)->Item());
            button && button->Caption() == U("Представление"))
            viewItem = button;
    ASSERT_NE(viewItem, nullptr);
    ConsoleInterface->UpdateActionsState(nullptr);
    viewItem->Click();
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(Tree()->GetFocusedQzNode() ? Tree()->GetFocusedQzNode()->GetParent() : nullptr, folder);
    EXPECT_EQ(kindsShown.size(), 5);
    EXPECT_NE(CatalogBytes(), before);
    auto* made = dynamic_cast<TQzReportNode*>(NodeCaptioned(caption));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->GetAllowMultiInstance());
    EXPECT_EQ(made->GetReportKind(), int(rkTeeChart));
    ASSERT_EQ(made->Providers()->Count(), 1);
    EXPECT_EQ(made->Providers()->Items(0)->BusinessModule(), U("SHOP"));
    EXPECT_EQ(made->Providers()->Items(0)->ProviderName(), U("pvdCategorySales"));
    const TGUID id = made->ID();

    // Saved: the server's catalog holds the view with its settings.
    ConsoleInterface->UpdateActionsState(nullptr);
    ASSERT_TRUE(Run(U("actContentsSave")));
    TQzContents saved;
    saved.LoadFromFile(site.Path(U("Contents/Shop.svr")));
    auto* stored = dynamic_cast<TQzReportNode*>(saved.GetRootNode()->GetNodeByID(id));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetText(), caption);
    EXPECT_EQ(stored->GetReportKind(), int(rkTeeChart));
    TComponentPtr<TCustomReportWrapper> wrapper = stored->ReadWrapper();
    auto* chart = dynamic_cast<TQzChartWrapper*>(wrapper.get());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->DataFields()->GetSourceProp(TQzChartWrapperDataFields::Labels), U("CATEGORY"));
    EXPECT_EQ(chart->DataFields()->GetSourceProp(TQzChartWrapperDataFields::YValues), U("TOTAL"));

    // The saved view opens through the views runner, with the provider's rows in its chart.
    ContentsInterface->RunNode(stored, nullptr, mfsDefault, rpmDefault);
    QApplication::processEvents();
    auto* window = qobject_cast<TfrmEndUserRepBase*>(FormOf(id));
    ASSERT_NE(window, nullptr) << boxes.join(u'\n').toStdString();
    ASSERT_NE(window->ChartTemplates(), nullptr);
    ASSERT_EQ(window->ChartTemplates()->LastSeries().size(), 1u);
    EXPECT_FALSE(window->ChartTemplates()->LastSeries()[0].Points.empty());
}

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
            EXPECT_EQ(wizard->CaptionEdit()->text(), chart->GetText());
            wizard->CaptionEdit()->setText(U("Другое имя"));
            wizard->HiddenBox()->setChecked(true);
            while (wizard->CurrentPage() < page && wizard->NextButton()->isEnabled())
                wizard->Next();
            reached = wizard->CurrentPage() == page;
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
        ASSERT_NE(wizard->RelationsManager(), nullptr) << boxes.join(u'\n').toStdString();
        QTreeWidget* sources = wizard->RelationDetailView();
        ASSERT_EQ(sources->topLevelItemCount(), 2);
        sources->setCurrentItem(sources->topLevelItem(0));
        const QString detail = sources->topLevelItem(0)->text(0);
        const QString master = sources->topLevelItem(1)->text(0);
        EXPECT_EQ(wizard->RelationMasterBox()->itemText(0), U("<не определен>"));
        wizard->RelationMasterBox()->setCurrentText(master);
        wizard->RelationIndexFieldsEdit()->setText(U("TOTAL"));
        wizard->RelationMasterFieldsEdit()->setText(U("TOTAL"));
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgKind));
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
        wizard->SingleProviderButton()->setChecked(true);
        wizard->GoToPage(TfrmAddDbReportWizard::pgSource);
        EXPECT_EQ(wizard->WorkingCopy().Providers()->Count(), 1);
        EXPECT_TRUE(wizard->WorkingCopy().Providers()->Items(0)->ProviderName().isEmpty());
        PressButton(window, U("Отмена"));
    });
    TCustomQzNode* created = nullptr;
    EXPECT_FALSE(ViewAddDocMenuItem()->AddDocument(folder, created));
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(CatalogBytes(), before);
    EXPECT_EQ(boxes, QStringList());
}

TEST_F(ViewWizardServer, TheBandReportsDrillDownIsEditedFromTheViewsProperties) {
    auto* band = dynamic_cast<TQzReportNode*>(Catalog()->GetRootNode()->GetNodeByID(DemoBandReportView));
    ASSERT_NE(band, nullptr);
    QString target, expression, caption;
    WhenModal([&](QWidget* window) {
        const CloseOnExit closer{window};
        auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
        ASSERT_NE(wizard, nullptr);
        while (wizard->CurrentPage() < TfrmAddDbReportWizard::pgEditor && wizard->NextButton()->isEnabled())
            wizard->Next();
        ASSERT_EQ(wizard->CurrentPage(), TfrmAddDbReportWizard::pgEditor);
        auto* objects = window->findChild<QTreeWidget*>(U("tvReportObjects"));
        ASSERT_NE(objects, nullptr);
        for (int row = 0; row < objects->topLevelItemCount(); ++row)
            if (objects->topLevelItem(row)->text(1).startsWith(U("@DD")))
                objects->setCurrentItem(objects->topLevelItem(row));
        ASSERT_NE(objects->currentItem(), nullptr);
        WhenModal(
            [&](QWidget* dialog) {
                const CloseOnExit closer{dialog};
                auto* editor = qobject_cast<TfrmDrillDownForm*>(dialog);
                ASSERT_NE(editor, nullptr);
                target = editor->ModuleEdit()->text();
                expression = editor->Expression(0);
                caption = editor->CaptionEdit()->text();
                editor->CaptionEdit()->setText(U("Заказы 'покупателя'"));
                PressButton(dialog, U("OK"));
            },
            window);
        window->findChild<QPushButton*>(U("btnDrillDown"))->click();
        wizard->FinishButton()->click();
    });
    // The properties of a view in the catalog editor: running its node opens the wizard.
    Tree()->FocusByQzNode(band);
    Tree()->RunItem(Tree()->NodeByQzNode(band));
    EXPECT_EQ(boxes, QStringList());
    EXPECT_FALSE(target.isEmpty());
    EXPECT_EQ(expression, U("[pvdCustomerOrders.CUSTOMER_ID]"));
    EXPECT_EQ(caption, U("Заказы: [pvdCustomerOrders.CUSTOMER]"));

    TComponentPtr<TCustomReportWrapper> wrapper = band->ReadWrapper();
    auto* stream = dynamic_cast<TQzFastReportWrapper*>(wrapper.get());
    ASSERT_NE(stream, nullptr);
    TfrReport report;
    stream->AssignToReport(report);
    QStringList tags;
    for (int p = 0; p < report.PageCount(); ++p)
        for (int b = 0; b < report.Page(p).BandCount(); ++b)
            for (const auto& object : report.Page(p).Band(b).Objects())
                if (object->Tag.startsWith(U("@DD"))) tags << object->Tag;
    ASSERT_EQ(tags.size(), 1);
    EXPECT_TRUE(tags[0].endsWith(U("&DD_RepCaption='Заказы ''покупателя'''"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[0].contains(U("&CUSTOMER='[pvdCustomerOrders.CUSTOMER_ID]'")));
}

} // namespace

namespace {

TEST_F(ViewWizardServer, AnotherProviderClearsTheLayoutAndTheSameOneKeepsIt) {
    auto* pivot = dynamic_cast<TQzReportNode*>(Catalog()->GetRootNode()->GetNodeByID(DemoPivotView));
    ASSERT_NE(pivot, nullptr);
    const auto fieldItems = [](TfrmAddDbReportWizard* wizard) {
        auto* wrapper = dynamic_cast<TQzDCubeWrapper*>(wizard->Wrapper());
        return wrapper ? wrapper->FieldItems()->Count() : -1;
    };
    int same = -1, other = -1;
    WhenModal([&](QWidget* window) {
        const CloseOnExit closer{window};
        auto* wizard = qobject_cast<TfrmAddDbReportWizard*>(window);
        ASSERT_NE(wizard, nullptr);
        // The same provider chosen again: the pivot's fields stay.
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgSource));
        ASSERT_TRUE(wizard->FocusProvider(U("SHOP"), U("pvdOrderList")));
        ASSERT_TRUE(wizard->GoToPage(TfrmAddDbReportWizard::pgParams));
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
