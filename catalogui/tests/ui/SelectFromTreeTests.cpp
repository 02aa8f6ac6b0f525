/*
 * Tests the modal picker that lets the user choose one node of a catalog tree, and the data source
 * selection built on it. Dialogs run modally, so a test first registers a handler through
 * WhenPicker and then calls Execute or a Select function; the handler works the open form and ends
 * it with a modal result. The picker tests use a small catalog held by the test itself. The source
 * tests install a fake console in the global ContentsInterface, from which the catalog is built,
 * and then check what the choice wrote into the provider manager and the output arguments.
 */
#include "catalogui/QzSelectFromTreeDlg.h"
#include "catalogui/QzVirtualTree.h"

#include "support/FakeConsole.h"
#include "support/ModalDriver.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ImgList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <dataclient/QzProviders.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// Склад (Остатки: a table), Архив (hidden folder with Старое), a catalog file node Отчёты.
struct StoreCatalog {
    // The nodes are kept as raw pointers into contents, so they are usable while this object
    // lives. Архив gets its child before it is hidden, so the hidden branch is not empty.
    StoreCatalog() {
        root = contents.GetRootNode();
        store = root->AddFolder(nullptr, QStringLiteral("Склад"), QString());
        stock =
            root->AddDocumentNode(store, &TMDTableNode::StaticClass(), QStringLiteral("Остатки"), QString());
        archive = root->AddFolder(nullptr, QStringLiteral("Архив"), QString());
        old = root->AddModule(archive, QStringLiteral("Старое"), QString(), drmMDIChild);
        archive->SetVisible(false);
        reports =
            static_cast<TCustomQzContentNode*>(contents.AddChild(root, &TQzContentsFileNode::StaticClass()));
        reports->SetText(QStringLiteral("Отчёты"));
    }
    TQzContents contents;
    TQzContentsRootNode* root;
    TCustomQzContentNode* store;
    TCustomQzContentNode* stock;
    TCustomQzContentNode* archive;
    TCustomQzContentNode* old;
    TCustomQzContentNode* reports;
};

// Relies on OK being the first button of the panel; if the button order changes, the checks built
// on this helper test the wrong button.
bool OkEnabled(TQzSelectFromTreeDlgForm* form) {
    return form->ButtonsPanel()->Buttons()[0]->Enabled();
}

// Call this before the call that opens the dialog, since that call does not return until the form
// closes. A modal window of another class fails the assertion, which leaves the handler before
// user runs.
void WhenPicker(std::function<void(TQzSelectFromTreeDlgForm*)> user) {
    WhenModal([user = std::move(user)](QWidget* window) {
        auto* form = qobject_cast<TQzSelectFromTreeDlgForm*>(window);
        ASSERT_NE(form, nullptr);
        user(form);
    });
}

} // namespace

TEST(SelectFromTree, OkOnlyOnAValidNodeAndTheChosenNodeComesBack) {
    StoreCatalog c;
    TQzSelectFromTreeDlg dialog;
    dialog.SetCaption(QStringLiteral("Выберите документ"));
    dialog.SetSourceTree(&c.contents);
    // The node set here must be the focused one when the form opens, which is why OK is already
    // enabled before the handler touches anything.
    dialog.SetSelectedNode(c.stock);
    WhenPicker([&](TQzSelectFromTreeDlgForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Выберите документ"));
        TQzVirtualTree* tree = form->Tree();
        EXPECT_EQ(tree->GetFocusedQzNode(), c.stock);
        EXPECT_TRUE(tree->IsFullExpanded());
        EXPECT_TRUE(OkEnabled(form));
        // Hidden nodes stay out unless asked for.
        EXPECT_FALSE(tree->NodeByQzNode(c.archive).isValid());
        // Focus alone drives the OK button: stock enables it, then a folder and a file node each
        // disable it again.
        tree->SetFocusedQzNode(c.store);
        EXPECT_FALSE(OkEnabled(form)) << "a folder of a catalog";
        tree->SetFocusedQzNode(c.reports);
        EXPECT_FALSE(OkEnabled(form)) << "a catalog file node";
        // Running a folder does not confirm; running a document does.
        tree->SetFocusedQzNode(c.store);
        // The result has to stay mrNone here, because the handler goes on using the open form.
        tree->RunItem(tree->NodeByQzNode(c.store));
        EXPECT_EQ(form->ModalResult(), mrNone);
        tree->SetFocusedQzNode(c.stock);
        EXPECT_TRUE(OkEnabled(form));
        // This handler sets no modal result itself, so the mrOk that Execute returns below comes
        // from running the document node.
        tree->RunItem(tree->NodeByQzNode(c.stock));
    });
    EXPECT_EQ(dialog.Execute(), mrOk);
    EXPECT_EQ(dialog.SelectedNode(), c.stock);

    // The same dialog object is executed again with stock still chosen from the first run.
    // Cancelling must clear that choice, so a caller cannot mistake the earlier node for a new
    // answer.
    WhenPicker([](TQzSelectFromTreeDlgForm* form) { form->SetModalResult(mrCancel); });
    EXPECT_EQ(dialog.Execute(), mrCancel);
    EXPECT_EQ(dialog.SelectedNode(), nullptr);
}

TEST(SelectFromTree, HiddenNodesPicturesSizeAndTheTreeMenu) {
    StoreCatalog c;
    TQzSelectFromTreeDlg dialog;
    dialog.SetSourceTree(&c.contents);
    dialog.SetShowHidden(true);
    // The tree has to open collapsed at least in part, otherwise the expand command tried further
    // down would have nothing to change.
    dialog.SetFullExpand(false);
    WhenPicker([&](TQzSelectFromTreeDlgForm* form) {
        TQzVirtualTree* tree = form->Tree();
        ASSERT_TRUE(tree->NodeByQzNode(c.archive).isValid());
        EXPECT_FALSE(tree->IsFullExpanded());
        // Subtracting the half rounds odd sizes up: a width of 1367 gives 1367 - 683 = 684, where
        // plain halving would give 683.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        EXPECT_EQ(form->size(),
                  QSize(screen.width() - screen.width() / 2, screen.height() - screen.height() / 2));
        // Folder pictures, then one per document type.
        EXPECT_GE(form->Images().Count(), 3);
        TQzTreeModel& model = tree->Model();
        // For a folder the second argument switches between pictures 0 and 1, and a catalog file
        // node shares picture 1 with it.
        EXPECT_EQ(model.OnGetImageIndex(c.store, false), 0);
        EXPECT_EQ(model.OnGetImageIndex(c.store, true), 1);
        EXPECT_EQ(model.OnGetImageIndex(c.reports, true), 1);
        const int stockType = static_cast<TCustomQzDocumentNode*>(c.stock)->GetDocTypeIndex();
        // Document pictures start at 3, so type 0 maps to 3 and type 2 to 5. A node without a
        // known type has a negative index and must give -1 instead of landing on a picture below
        // 3. The root gives -1 as well.
        EXPECT_EQ(model.OnGetImageIndex(c.stock, false), stockType < 0 ? -1 : stockType + 3);
        EXPECT_EQ(model.OnGetImageIndex(c.root, false), -1);

        // The first menu entry is addressed by position and recognised by its effect, full
        // expansion. Collapsing comes second so that both commands start from a state they have to
        // change.
        form->PopupMenu()->actions()[0]->trigger();
        EXPECT_TRUE(tree->IsFullExpanded());
        form->mniFullCollapse()->trigger();
        EXPECT_TRUE(tree->IsFullCollapsed());
        EXPECT_EQ(form->mniFullExpand()->objectName(), QStringLiteral("mniFullExpand"));
        form->SetModalResult(mrCancel);
    });
    dialog.Execute();

    // The same tree keeps the node to focus; another tree forgets it.
    dialog.SetSelectedNode(c.stock);
    // The selection is set after Execute because the cancelled run has cleared it. Setting the
    // same tree again must not count as a change.
    dialog.SetSourceTree(&c.contents);
    EXPECT_EQ(dialog.SelectedNode(), c.stock);
    TQzContents other;
    dialog.SetSourceTree(&other);
    EXPECT_EQ(dialog.SelectedNode(), nullptr);
}

namespace {

// The console's combined catalog: a group holding the catalog "Магазин":
//   Справочники / Товары / Цены (a source)    kept with both folders
//   Справочники / Пусто                       an empty folder: goes
//   Клиенты (a source) with parameter pCity   kept
//   Архив (a table that is no source)         goes
//   Модуль (a console module)                 goes
// and the catalog "Прочее" without sources, which goes whole.
class SourcesConsole : public FakeContents {
public:
    using FakeContents::FakeContents;

    // Fills the catalog it is given and creates one only when the pointer is null, so the caller
    // receives the result through the reference.
    void BuildContents(TCustomQzContents*& catalog) override {
        if (!catalog) catalog = new TQzContents;
        auto* group = catalog->AddChild(nullptr, &TQzFolderNode::StaticClass());
        auto* shop =
            static_cast<TQzContentsRootNode*>(catalog->AddChild(group, &TQzContentsRootNode::StaticClass()));
        shop->SetText(QStringLiteral("Магазин"));
        auto* books = shop->AddFolder(nullptr, QStringLiteral("Справочники"), QString());
        auto* goods = shop->AddFolder(books, QStringLiteral("Товары"), QString());
        auto* prices = static_cast<TMDTableNode*>(
            shop->AddDocumentNode(goods, &TMDTableNode::StaticClass(), QStringLiteral("Цены"), QString()));
        prices->SetUseAsSource(true);
        shop->AddFolder(books, QStringLiteral("Пусто"), QString());
        clients = static_cast<TMDTableNode*>(shop->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(),
                                                                   QStringLiteral("Клиенты"), QString()));
        clients->SetUseAsSource(true);
        // The provider name and the parameter are what the manager is expected to take over when
        // Клиенты is chosen.
        clients->SetProviderName(QStringLiteral("Klienty"));
        clients->Params()->CreateParam(TFieldType::ftString, "pCity", TParamType::ptInput);
        // The ID is copied by value, so a test can compare it later without touching the node,
        // which belongs to a catalog this class does not hold.
        clientsID = clients->ID();
        shop->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(), QStringLiteral("Архив"), QString());
        shop->AddModule(nullptr, QStringLiteral("Модуль"), QString(), drmMDIChild);
        auto* other =
            static_cast<TQzContentsRootNode*>(catalog->AddChild(group, &TQzContentsRootNode::StaticClass()));
        other->SetText(QStringLiteral("Прочее"));
        other->AddModule(other->AddFolder(nullptr, QStringLiteral("Папка"), QString()),
                         QStringLiteral("Модуль"), QString(), drmMDIChild);
    }

    TMDTableNode* clients = nullptr;
    TGUID clientsID;
};

// Installs the console for the duration of a test and removes it afterwards, so the global does
// not leak into the next test. The member order matters: log must exist before console, whose
// construction uses it.
struct SourcesScope {
    SourcesScope() : console(std::make_shared<SourcesConsole>(log)) { ContentsInterface = console; }
    ~SourcesScope() { ContentsInterface.reset(); }
    QStringList log;
    std::shared_ptr<SourcesConsole> console;
};

// Lists the captions in tree order, a parent before its children. Nodes that carry no text are
// skipped, so the list can be shorter than the tree.
QStringList Texts(const TCustomQzTree& tree) {
    QStringList texts;
    for (TCustomQzNode* node = tree.GetFirst(); node; node = tree.GetNext(node))
        if (auto* text = dynamic_cast<TQzTextNode*>(node)) texts << text->GetText();
    return texts;
}

} // namespace

TEST(SelectDataSource, OnlySourcesAndTheWayToThemAreOfferedAndTheChoiceConfiguresTheManager) {
    SourcesScope scope;
    TQzProviderManager manager;
    // The old parameter, provider, caption and flag give both outcomes something to show: a cancel
    // must leave them alone, a confirmed choice must replace them.
    manager.Params().CreateParam(TFieldType::ftInteger, "pOld", TParamType::ptInput);
    manager.Providers().Add()->SetProviderName(QStringLiteral("old"));
    QString caption = QStringLiteral("прежний");
    bool flag = true;
    TGUID nodeID;

    WhenPicker([&](TQzSelectFromTreeDlgForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Источник данных"));
        const QStringList shown = Texts(*form->Tree()->GetSourceTree());
        // The first entry belongs to the unnamed group above the catalogs and is cut off. Прочее
        // is missing altogether because no source lies below it.
        EXPECT_EQ(shown.mid(1), QStringList({"Магазин", "Справочники", "Товары", "Цены", "Клиенты"}));
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(
        SelectProviderManagerSourceEx(QStringLiteral("Источник данных"), manager, caption, flag, nodeID));
    EXPECT_EQ(caption, QStringLiteral("прежний"));
    EXPECT_TRUE(flag);
    EXPECT_EQ(nodeID, GUID_NULL);
    EXPECT_EQ(manager.Providers().Count(), 1);

    WhenPicker([&](TQzSelectFromTreeDlgForm* form) {
        TCustomQzNode* clients = nullptr;
        // The node is looked up by caption in the tree the form really shows, so the test also
        // depends on Клиенты having survived the filtering.
        const TCustomQzTree& tree = *form->Tree()->GetSourceTree();
        for (TCustomQzNode* node = tree.GetFirst(); node; node = tree.GetNext(node))
            if (auto* text = dynamic_cast<TQzTextNode*>(node);
                text && text->GetText() == QStringLiteral("Клиенты"))
                clients = node;
        form->Tree()->SetFocusedQzNode(clients);
        form->SetModalResult(mrOk);
    });
    EXPECT_TRUE(
        SelectProviderManagerSourceEx(QStringLiteral("Источник данных"), manager, caption, flag, nodeID));
    EXPECT_EQ(caption, QStringLiteral("Клиенты"));
    EXPECT_FALSE(flag);
    EXPECT_EQ(nodeID, scope.console->clientsID);
    // Still one provider: the list is replaced, not extended, so "old" is gone.
    ASSERT_EQ(manager.Providers().Count(), 1);
    const TProviderItem* item = manager.Providers().Items(0);
    EXPECT_EQ(item->ProviderName(), QStringLiteral("Klienty"));
    EXPECT_EQ(item->Name(), QStringLiteral("Клиенты"));
    EXPECT_EQ(item->BusinessModule(), QStringLiteral("MDBROWSER"));
    EXPECT_TRUE(item->Enabled());
    ASSERT_EQ(item->Params()->Count(), 1);
    // The same parameter appears twice under different properties: as GroupName in the provider's
    // own list and as Name in the manager's list, where it has displaced pOld.
    EXPECT_EQ(item->Params()->Items(0)->GroupName(), QStringLiteral("pCity"));
    ASSERT_EQ(manager.Params().Count(), 1);
    EXPECT_EQ(manager.Params().Items(0)->Name(), QStringLiteral("pCity"));
}

TEST(SelectDataSource, ACatalogWithoutSourcesShowsAnEmptyTreeAndNoConsoleNoDialog) {
    {
        SourcesScope scope;
        class NoSources : public FakeContents {
        public:
            using FakeContents::FakeContents;
            void BuildContents(TCustomQzContents*& catalog) override {
                if (!catalog) catalog = new TQzContents;
                auto* root = catalog->GetRootNode();
                root->AddModule(root->AddFolder(nullptr, QStringLiteral("Папка"), QString()),
                                QStringLiteral("Модуль"), QString(), drmMDIChild);
            }
        };
        // Replaces the console that scope installed. The destructor of scope resets the global
        // whichever console it holds, so the end of this block leaves no console at all.
        ContentsInterface = std::make_shared<NoSources>(scope.log);
        TQzProviderManager manager;
        QString caption;
        bool flag = true;
        TGUID nodeID;
        WhenPicker([](TQzSelectFromTreeDlgForm* form) {
            EXPECT_EQ(form->Tree()->Model().rowCount(), 0);
            EXPECT_FALSE(OkEnabled(form));
            form->SetModalResult(mrCancel);
        });
        EXPECT_FALSE(SelectProviderManagerSourceEx(QString(), manager, caption, flag, nodeID));
    }
    TQzProviderManager manager;
    QString caption;
    bool flag = true;
    // No handler is registered for this call: without a console it must return false before any
    // dialog opens.
    EXPECT_FALSE(SelectProviderManagerSource(QString(), manager, caption, flag));
}
