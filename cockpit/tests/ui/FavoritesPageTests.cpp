// The favourites page on the console desk with the catalog pane: its file made at once with its
// icons cleared, a file added in the focused folder or beside a focused module (by its bare name
// from the runner's folder), a module's title and file edited, and favourites of a catalog node
// and of the active window, each saved to the file and focused in the tree. The favourites
// dialogs are played by the test, except where the console's own add-to-favourites and organize
// dialogs run over the page shown in the tree.

#include "support/ConsoleDesk.h"
#include "support/LayoutFileScope.h"

#include <AddToFavoritesDialog.h>
#include <ContentsPane.h>
#include <FavoritesLinks.h>
#include <OrganizeTreeDialog.h>
#include <ProgramsPages.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzBtnsPnl.h>
#include <modkit/QzRunner.h>
#include <support/ModKitFakes.h>
#include <support/ModalDriver.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

class FavoritesPage : public ::testing::Test {
protected:
    void SetUp() override {
        ContentsFormSettings().Assign(TContentsFormSettings());
        desk = std::make_unique<ConsoleDesk>();
        pane = new TfrmContents(&desk->main, desk->history.get());
        pane->LoadLayout();
        group =
            std::make_shared<TCustomContentsGroup>(S("Приложения"), ProgramsGroupID, QString(), QString());
        pane->Contents()->AddGroup(group);
        page = std::make_shared<TFavoritiesContentsPage>();
        page->SetFileName(dir.filePath(S("Демо.fvr")));
        group->AddPage(page, true);
        pane->Contents()->SetActivePage(page);
        FavoritesDialogs().documentProps = [this](const QString& caption, QString& title, QString& file,
                                                  const QString&) {
            asked << caption;
            if (answerTitle.isEmpty()) return false;
            title = answerTitle;
            file = answerFile;
            return true;
        };
    }

    void TearDown() override {
        FavoritesDialogs() = TFavoritesDialogs();
        page.reset();
        group.reset();
        delete pane;
        desk.reset();
        ContentsFormSettings().Assign(TContentsFormSettings());
    }

    TQzVirtualTree* Tree() const { return GetTreeContentsDisplayControl()->Tree(); }
    void Run(TConsoleAction action) {
        Variant params = Variant::Null();
        pane->Contents()->ExecuteAction(action, params);
    }
    // The file as saved: "<text>|<module>" of each node in tree order, "  " per level.
    QStringList Saved() const {
        TQzContents saved;
        saved.LoadFromFile(page->FileName());
        QStringList lines;
        for (TCustomQzNode* node = saved.GetFirst(); node; node = saved.GetNext(node)) {
            const auto* document = dynamic_cast<const TCustomQzDocumentNode*>(node);
            lines << QString(2 * saved.GetNodeLevel(node), u' ') +
                         static_cast<TQzTextNode*>(node)->GetText() +
                         (document ? u'|' + document->GetModuleName() : QString());
        }
        return lines;
    }

    LayoutFileScope layout;
    QTemporaryDir dir;
    std::unique_ptr<ConsoleDesk> desk;
    TfrmContents* pane = nullptr;
    std::shared_ptr<TCustomContentsGroup> group;
    std::shared_ptr<TFavoritiesContentsPage> page;
    QStringList asked;
    QString answerTitle;
    QString answerFile;
};

TEST_F(FavoritesPage, TheFileIsMadeAtOnceWithoutIcons) {
    EXPECT_TRUE(QFileInfo::exists(page->FileName()));
    EXPECT_EQ(page->GetCaption(), FavoritesPageCaption);
    EXPECT_EQ(page->GetID(), FavoritesPageID);
    EXPECT_TRUE(page->GetRootNode()->GetIcon(0).isEmpty());
    EXPECT_TRUE(page->GetRootNode()->GetIcon(1).isEmpty());
    EXPECT_EQ(pane->DisplayControl(), GetTreeContentsDisplayControl());
}

TEST_F(FavoritesPage, FilesAreAddedWhereTheFocusIsAndEdited) {
    QTemporaryDir units;
    TestRunner scripts(S(".pas"));
    scripts.defaultPath = units.path() + u'/';
    RegisterModuleRunner(&scripts, scripts.Extensions());
    TCustomQzContentNode* folder = page->GetRootNode()->AddFolder(nullptr, S("Отчеты"), QString());
    page->SaveChanges();
    Tree()->ResyncTree();

    // Cancelled: nothing added.
    Run(actAddFile);
    EXPECT_EQ(asked, QStringList{S("Избранное - Добавить файл")});
    EXPECT_EQ(Saved(), QStringList{S("Отчеты")});

    // Into the focused folder, by its bare name from the runner's folder.
    Tree()->FocusByQzNode(folder);
    answerTitle = S("Продажи");
    answerFile = units.filePath(S("sale.pas"));
    Run(actAddFile);
    EXPECT_EQ(Saved(), (QStringList{S("Отчеты"), S("  Продажи|sale.pas")}));
    auto* added = dynamic_cast<TQzModuleNode*>(Tree()->GetFocusedQzNode());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetText(), S("Продажи"));

    // Beside the focused module, with its full path from elsewhere.
    answerTitle = S("Заметки");
    answerFile = S("/srv/notes.txt");
    Run(actAddFile);
    EXPECT_EQ(Saved(), (QStringList{S("Отчеты"), S("  Продажи|sale.pas"), S("  Заметки|/srv/notes.txt")}));

    // Properties of the focused module.
    answerTitle = S("Мои заметки");
    answerFile = S("/srv/notes2.txt");
    Run(actNodeProps);
    EXPECT_EQ(asked.last(), S("Избранное - Свойства"));
    EXPECT_EQ(Saved().last(), S("  Мои заметки|/srv/notes2.txt"));
    UnRegisterModuleRunner(&scripts);
}

TEST_F(FavoritesPage, FavouritesOfANodeAndOfTheActiveWindow) {
    TQzContents shop;
    TCustomQzDocumentNode* sale =
        shop.GetRootNode()->AddModule(nullptr, S("Продажи"), QString(), drmMDIChild);
    sale->SetModuleName(S("sale.class"));
    QString offeredTitle;
    FavoritesDialogs().addToFavorites = [&](const QString& title, TCustomQzContents& catalog,
                                            const TClassInfo& nodeClass,
                                            TCustomQzNode*) -> TCustomQzDocumentNode* {
        offeredTitle = title;
        return catalog.GetRootNode()->AddDocumentNode(nullptr, &nodeClass, S("В избранном"), QString());
    };
    pane->AddToFavorites(sale);
    EXPECT_EQ(offeredTitle, S("Продажи"));
    EXPECT_EQ(Saved(), QStringList{S("В избранном|sale.class")});
    auto* link = dynamic_cast<TQzFavNode*>(Tree()->GetFocusedQzNode());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetNodeID(), sale->ID());

    // The active window: a stock form run by name becomes a module favourite.
    desk->OpenStockForm(S("Накладная"));
    pane->AddToFavorites(nullptr);
    EXPECT_EQ(offeredTitle, S("Накладная"));
    ASSERT_EQ(Saved().size(), 2);
    EXPECT_TRUE(dynamic_cast<TQzModuleNode*>(Tree()->GetFocusedQzNode()));

    // Cancelled: nothing more.
    FavoritesDialogs().addToFavorites = [](const QString&, TCustomQzContents&, const TClassInfo&,
                                           TCustomQzNode*) -> TCustomQzDocumentNode* { return nullptr; };
    pane->AddToFavorites(sale);
    EXPECT_EQ(Saved().size(), 2);
}

TEST_F(FavoritesPage, TheConsolesDialogsWorkOnThePageItShows) {
    TQzContentsRootNode* root = page->GetRootNode();
    TCustomQzContentNode* work = root->AddFolder(nullptr, S("Работа"), QString());
    TCustomQzDocumentNode* till =
        root->AddDocumentNode(work, &TQzModuleNode::StaticClass(), S("Касса"), QString());
    TCustomQzDocumentNode* notes =
        root->AddDocumentNode(nullptr, &TQzModuleNode::StaticClass(), S("Заметки"), QString());
    page->SaveChanges();
    Tree()->ResyncTree();

    // Organize: the tree lets go of the catalog while the dialog rearranges it, then shows it again.
    WhenModal([&](QWidget* window) {
        auto* dialog = qobject_cast<TfrmOrganizeTree*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Tree()->GetSourceTree(), nullptr);
        dialog->DropNodes({notes}, work, dmOnNode, false);
        dialog->ButtonsPanel()->ButtonControl(TfrmOrganizeTree::btnClose)->click();
    });
    Run(actOrganizeTree);
    EXPECT_EQ(Tree()->GetSourceTree(), page->GetContents());
    EXPECT_EQ(Tree()->GetCurFolderNode(), page->GetRootNode());
    EXPECT_TRUE(Tree()->NodeByQzNode(notes).isValid());
    EXPECT_EQ(Saved(), (QStringList{S("Работа"), S("  Касса|"), S("  Заметки|")}));

    // Adding to the favourites while a favourite in the open folder is focused: the dialog starts
    // at that folder, and the tree follows the favourites made anew.
    FavoritesDialogs().addToFavorites = [](const QString& title, TCustomQzContents& catalog,
                                           const TClassInfo& nodeClass, TCustomQzNode* focused) {
        return TfrmAddToFavorities::Execute(title, catalog, &nodeClass, focused);
    };
    Tree()->FocusByQzNode(till);
    TQzContents shop;
    TCustomQzDocumentNode* sale =
        shop.GetRootNode()->AddModule(nullptr, S("Продажи"), QString(), drmMDIChild);
    sale->SetModuleName(S("sale.class"));
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmAddToFavorities*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edtCaption()->text(), S("Продажи"));
        dialog->ButtonsPanel()->ButtonControl(0)->click();
    });
    pane->AddToFavorites(sale);
    EXPECT_EQ(Saved(), (QStringList{S("Работа"), S("  Касса|"), S("  Заметки|"), S("  Продажи|sale.class")}));
    auto* link = dynamic_cast<TQzFavNode*>(Tree()->GetFocusedQzNode());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetNodeID(), sale->ID());
}

} // namespace
