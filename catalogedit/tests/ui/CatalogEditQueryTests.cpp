// A query (view node) added in the catalog editor with the forms editor's dialog, saved, and opened
// at once from the catalog pane in the same console: the forms runner's window reads its rows from
// the server under the columns set in the dialog. The console loads the forms editor and the forms
// runner as the demo's console does; the site lets its users choose no profile, so that the
// administrator runs the server's catalogs themselves.

#include "CatalogEditSite.h"

#include "support/ModalDriver.h"

#include <Cockpit.h>
#include <ContentsPane.h>

#include <catalog/QzContents.h>
#include <catalogui/QzVirtualTree.h>
#include <corelib/ContentsIntf.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <widgets/BarManager.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

TCustomQzNode* NodeCaptioned(TQzVirtualTree* tree, const QString& caption) {
    auto* catalog = dynamic_cast<TCustomQzContents*>(tree->GetSourceTree());
    for (TCustomQzContentNode* node = catalog ? catalog->GetFirst() : nullptr; node;
         node = catalog->GetNext(node))
        if (node->GetText() == caption) return node;
    return nullptr;
}

template <class T> T* Named(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// The view form among the console's windows; nullptr when none.
QWidget* ViewWindow(TCockpit& console) {
    for (QMdiSubWindow* window : console.Desktop()->subWindowList())
        if (window->widget() &&
            qstrcmp(window->widget()->metaObject()->className(), "TfrmMDViewPreview") == 0)
            return window->widget();
    return nullptr;
}

class CatalogEditQueryServer : public CatalogEditSite {};

TEST_F(CatalogEditQueryServer, AQueryAddedInTheEditorOpensAtOnceFromThePane) {
    QByteArray settings = site.Read(U("Bin/ServerHost.ini"));
    const qsizetype main = settings.indexOf("[MAIN]\n");
    ASSERT_GE(main, 0);
    settings.insert(main + 7, "SimpleLogin=1\n");
    site.Write(U("Bin/ServerHost.ini"), settings);
    StartServer();
    consoleIniTail =
        "[Plugins]\n" + QByteArray(FORMEDIT_PACKAGE) + "\n[Runners]\n" + QByteArray(FORMRUN_PACKAGE) + "\n";
    StartConsole(U("admin"), AdminPassword);
    if (HasFatalFailure()) return;
    ShowEditorPage();
    Open(ShopFile);
    TCustomQzNode* sales = NodeCaptioned(Tree(), U("Продажи"));
    ASSERT_NE(sales, nullptr);
    Tree()->FocusByQzNode(sales);
    ConsoleInterface->UpdateActionsState(nullptr);

    // "Добавить" / "Запрос": the node dialog of a view, filled as a user fills it.
    auto* addDocument =
        console->ContentsPane()->Bars()->ItemByNameAs<TBarSubItem>(U("SubItem_CatalogEditAddDoc"));
    ASSERT_NE(addDocument, nullptr);
    TBarItem* query = nullptr;
    for (int i = 0; i < addDocument->ItemLinks().Count(); ++i)
        if (TBarItem* item = addDocument->ItemLinks().Items(i)->Item(); item->Caption() == U("Запрос"))
            query = item;
    ASSERT_NE(query, nullptr);
    WhenModal([](QWidget* window) {
        Named<QLineEdit>(window, "edtName")->setText(U("Заказы по количеству"));
        Named<QComboBox>(window, "edtDbConnection")->setEditText(U("DEMO"));
        Named<QLineEdit>(window, "edtProviderName")->setText(U("ZakazyPoKolichestvu"));
        Named<QPlainTextEdit>(window, "memScript")
            ->setPlainText(U("select ID, CUSTOMER, QTY\nfrom orders\norder by QTY desc"));
        // The columns as the server describes the query; the quantity captioned and summed.
        auto* pages = Named<QTabWidget>(window, "PageControl");
        pages->setCurrentWidget(Named<QWidget>(window, "tshColumns"));
        for (QPushButton* button : Named<QWidget>(window, "tshColumns")->findChildren<QPushButton*>())
            if (button->text() == U("Добавить все")) button->click();
        auto* columns = Named<QListWidget>(window, "dgrColumns");
        ASSERT_EQ(columns->count(), 3);
        columns->setCurrentRow(2);
        TQzInspectorModel& rows = Named<TQzInspector>(window, "dxColumns")->Model();
        rows.FindRow(U("Caption"))->SetText(U("Количество"));
        rows.FindRow(U("SummaryType"))->SetText(U("1"));
        PressButton(window, U("OK"));
    });
    query->Click();
    TCustomQzNode* added = NodeCaptioned(Tree(), U("Заказы по количеству"));
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(Run(U("actContentsSave")));

    // "Выполнить" on the editor's page: the view's window, its rows read from the server.
    Tree()->FocusByQzNode(added);
    QAction* run = console->ContentsPane()->Action(U("Action_RunModule"));
    ASSERT_NE(run, nullptr);
    ConsoleInterface->UpdateActionsState(nullptr);
    ContentsInterface->UpdateActionsState(nullptr);
    ASSERT_TRUE(run->isEnabled());
    // A query without parameters asks none.
    run->trigger();
    QWidget* view = ViewWindow(*console);
    ASSERT_NE(view, nullptr) << BoxTexts().join(u'\n').toStdString();
    auto* grid = view->findChild<TQzDBGrid*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    const int quantity = grid->ColumnOfField(U("QTY"));
    ASSERT_GE(quantity, 0);
    EXPECT_EQ(grid->Column(quantity).Caption, U("Количество"));
    EXPECT_EQ(grid->Column(quantity).FooterKind, dskSum);
    EXPECT_EQ(BoxTexts(), QStringList());
    console->Desktop()->closeAllSubWindows();
}

} // namespace
