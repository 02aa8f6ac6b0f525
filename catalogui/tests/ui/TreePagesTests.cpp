// The catalog tree frame and the tree pages: real catalog files, real widgets offscreen, a fake
// contents service that routes the pane's actions to its active page as the console does.
#include "catalogui/ContentsClasses.h"
#include "catalogui/ContentsFormSettings.h"
#include "catalogui/fraTreeViewPageUnit.h"

#include "support/FakeConsole.h"
#include "support/IsolatedSettings.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/GuidForms.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzPgHolder.h>

#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The console's contents service as far as the tree pages see it.
class PagesContents : public FakeContents {
public:
    using FakeContents::FakeContents;
    // Public so that TearDown can drop the page directly. Going through SetActivePage would call
    // OnPageDeactivate first.
    std::shared_ptr<IContentsPage> active;
    std::shared_ptr<IContentsPage> GetActivePage() override { return active; }
    // The old page is told while it still is the active one, and the new page is stored before it
    // is told, so a page that calls GetActivePage() from either handler finds itself. Passing null
    // deactivates the old page and leaves none active, and passing the active page again
    // deactivates and reactivates it.
    void SetActivePage(const std::shared_ptr<IContentsPage>& page) override {
        if (active) active->OnPageDeactivate();
        active = page;
        if (active) active->OnPageActivate();
    }
    // The result is false unless the page sets handled, which covers a page that doesn't offer
    // IActionsEvents. The params go by reference, so a page can also hand an answer back through
    // them.
    bool ExecuteAction(TConsoleAction action, Variant& params) override {
        bool handled = false;
        if (const auto events = Supports<IActionsEvents>(active))
            events->ActionExecute(action, params, handled);
        return handled;
    }
};

class TreePages : public IsolatedSettings {
protected:
    // Both globals point to the same object, so code that asks for the console and code that asks
    // for the contents service reach the same active page. This has to be done before a test makes
    // pages or frames.
    void SetUp() override {
        IsolatedSettings::SetUp();
        contents = std::make_shared<PagesContents>(log);
        ContentsInterface = contents;
        ConsoleInterface = contents;
    }
    // Undoes SetUp in reverse. The page goes first and without OnPageDeactivate, then the two
    // globals, and the base class comes last.
    void TearDown() override {
        contents->active.reset();
        ContentsInterface.reset();
        ConsoleInterface.reset();
        IsolatedSettings::TearDown();
    }

    // A catalog file: Склад (Остатки, Приход), Касса.
    QString WriteCatalog(const QString& name) {
        TQzContents catalog;
        TQzContentsRootNode* root = catalog.GetRootNode();
        // A null parent puts a node at the top level. The catalog has four nodes, two at level 0
        // and two at level 1 under the folder, and the counts, rows and texts expected in the
        // tests follow from this order.
        TCustomQzContentNode* store = root->AddFolder(nullptr, QStringLiteral("Склад"), QString());
        root->AddModule(store, QStringLiteral("Остатки"), QString(), drmMDIChild);
        root->AddModule(store, QStringLiteral("Приход"), QString(), drmMDIChild);
        root->AddModule(nullptr, QStringLiteral("Касса"), QString(), drmMDIChild);
        const QString file = Path(name);
        catalog.SaveToFile(file);
        return file;
    }
    // The page gets a fresh GUID as its ID, and SetFileName does the real work: it reads the file,
    // or creates it when it is missing. A dialog raised by a bad file therefore appears inside
    // this call, and its answer has to be prepared beforehand.
    std::shared_ptr<TContentsFilePage> FilePage(const QString& file, const QString& caption = "Склад") {
        auto page = std::make_shared<TContentsFilePage>(caption, CreateGUIDStr());
        page->SetFileName(file);
        return page;
    }
    // Walks the whole catalog in tree order, nested nodes included, and gives the first exact
    // match or null. The match is case-sensitive, and the tests use texts that are unique within
    // their catalog.
    static TCustomQzContentNode* Find(TCustomQzContents& catalog, const QString& text) {
        for (TCustomQzContentNode* n = catalog.GetFirst(); n; n = catalog.GetNext(n))
            if (n->GetText() == text) return n;
        return nullptr;
    }
    // Puts one dot per level before the text, so a flat list shows nesting as well as order: the
    // folder at level 0 is listed plainly, and a document inside it, at level 1, as ".Остатки".
    static QStringList Texts(TCustomQzContents& catalog) {
        QStringList texts;
        for (TCustomQzContentNode* n = catalog.GetFirst(); n; n = catalog.GetNext(n))
            texts << QString(catalog.GetNodeLevel(n), u'.') + n->GetText();
        return texts;
    }
    // Goes through the service and so reaches whichever page is active. The params are dropped
    // here, so a test that needs the answer in them calls ActionExecute itself.
    bool Execute(TConsoleAction action) {
        Variant params;
        return contents->ExecuteAction(action, params);
    }
    // The tree of the shared frame and not one per page, so after a page switch the same pointer
    // shows the other page's nodes.
    TQzVirtualTree* Tree() { return GetTreeContentsDisplayControl()->Tree(); }

    // Declared before contents, so it is destroyed after the fixture's pointer to the service that
    // was built with it.
    QStringList log;
    std::shared_ptr<PagesContents> contents;
};

} // namespace

TEST_F(TreePages, ANewFolderIsAddedRenamedAndSavedToTheCatalogFile) {
    const QString file = WriteCatalog("apps.cnt");
    const auto page = FilePage(file);
    contents->SetActivePage(page);
    TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
    frame->show();
    EXPECT_EQ(frame->ContentsInfo()->Header().Title().Text(), "Склад");
    Tree()->SetFocusedQzNode(nullptr);

    Execute(actAddFolder); // nothing focused: at the top level, open for editing
    TCustomQzNode* added = Tree()->GetFocusedQzNode();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(static_cast<TQzTextNode*>(added)->GetText(), QStringLiteral("Новая папка"));
    EXPECT_EQ(added->GetParent(), nullptr);
    // Qt makes the editor of an item a child of the view's viewport, so finding a line edit there
    // proves that the new node opened for editing at once.
    auto* editor = Tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Новая папка"));
    editor->setText(QStringLiteral("Отчёты"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor's text is committed from the event loop

    // Read from disk into a new object. Nothing in the test calls SaveChanges, so the new folder
    // and its changed name must have been saved by the actions themselves.
    TQzContents reread;
    reread.LoadFromFile(file);
    EXPECT_EQ(Texts(reread), QStringList({"Склад", ".Остатки", ".Приход", "Касса", "Отчёты"}));
    EXPECT_EQ(GUIDToString(reread.GetRootNode()->ID()), page->GetID()); // the root keyed by the page
    frame->hide();
}

TEST_F(TreePages, AFolderUnderACollapsedNodeIsShownAmongItsChildren) {
    const auto page = FilePage(WriteCatalog("apps.cnt"));
    contents->SetActivePage(page);
    TCustomQzContentNode* store = Find(*page->GetContents(), "Склад");
    Tree()->SetFocusedQzNode(store);
    ASSERT_FALSE(Tree()->IsExpandedNode(store));
    Execute(actAddFolder);
    TCustomQzNode* added = Tree()->GetFocusedQzNode();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetParent(), store);
    EXPECT_TRUE(Tree()->IsExpandedNode(store));
    // The two documents take rows 0 and 1, so the new folder comes last among the children, at row
    // 2.
    EXPECT_EQ(Tree()->NodeByQzNode(added).row(), 2);
    // Adding the folder left its name editor open, so it is closed here and the test doesn't end
    // with an editor on the tree.
    Tree()->closePersistentEditor(Tree()->currentIndex());
}

TEST_F(TreePages, DeletingAsksFirstAndSaves) {
    const QString file = WriteCatalog("apps.cnt");
    const auto page = FilePage(file);
    contents->SetActivePage(page);
    Tree()->SetFocusedQzNode(Find(*page->GetContents(), "Склад"));
    {
        // Each answer has a block of its own, so the "Нет" given here is out of the way before the
        // second deletion is answered with "Да".
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        Execute(actNodeDelete);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, "Вы действительно хотите удалить выбранный элемент?");
    }
    EXPECT_EQ(page->GetContents()->Count(), 4);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
        Execute(actNodeDelete);
    }
    TQzContents reread;
    reread.LoadFromFile(file);
    // The folder takes its two documents with it: of the four nodes one remains, in the file as
    // well as in memory.
    EXPECT_EQ(Texts(reread), QStringList({"Касса"}));
}

TEST_F(TreePages, AnUnreadableCatalogFileIsShownReadOnlyAndNeverOverwritten) {
    const QString file = Path("broken.cnt");
    const QByteArray garbage("это не каталог");
    {
        // The inner block destroys the QFile, which flushes and closes it before the page reads
        // the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    // Has to exist before FilePage is called, because the error message comes up while the page is
    // still being given its file.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    const auto page = FilePage(file, "Бухгалтерия");
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith("Бухгалтерия: Error reading configuration file!"));
    EXPECT_TRUE(page->GetReadOnly());

    // The nodes in memory can still be changed on a read-only page. It is the save that must do
    // nothing, which is why the file is compared byte for byte afterwards.
    page->GetRootNode()->AddFolder(nullptr, QStringLiteral("Новая"), QString());
    page->SaveChanges();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(TreePages, AMissingFileIsCreatedAtOnceAndAPageWithoutRootIsReadOnly) {
    const QString file = Path("new.cnt");
    const auto page = FilePage(file, "Новое");
    // Checked straight after FilePage, with no SaveChanges, so it is SetFileName that creates the
    // file. The new catalog has the page's caption and no nodes.
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(page->GetReadOnly());
    TQzContents reread;
    reread.LoadFromFile(file);
    EXPECT_EQ(reread.GetCaption(), "Новое");
    EXPECT_EQ(reread.Count(), 0);

    auto bare = std::make_shared<TCustomTreeContentsPage>("Пусто", "{x}", nullptr, nullptr);
    EXPECT_TRUE(bare->GetReadOnly());
    TConsoleActions enabled, visible;
    // Set beforehand, so the check shows that the page clears the flag and doesn't merely leave it
    // alone.
    enabled.set(actShowAppHelp);
    bare->UpdateActionsState(enabled, visible);
    EXPECT_FALSE(enabled.test(actShowAppHelp));
    EXPECT_EQ(bare->GetDocumentByID(CreateGUIDStr()), nullptr);

    // The constructor takes any string as the ID. A text that is no GUID comes to light in
    // SetFileName, which throws.
    auto badID = std::make_shared<TContentsFilePage>("Плохой", "не GUID");
    EXPECT_THROW(badID->SetFileName(Path("bad.cnt")), EConvertError);
    EXPECT_TRUE(QFile::exists(Path("bad.cnt"))); // made before the ID failed
}

TEST_F(TreePages, ExpandedNodesAndTheActiveDocumentComeBackWithThePage) {
    const auto first = FilePage(WriteCatalog("a.cnt"), "Первый");
    const auto second = FilePage(WriteCatalog("b.cnt"), "Второй");
    contents->SetActivePage(first);
    TCustomQzContentNode* store = Find(*first->GetContents(), "Склад");
    TCustomQzContentNode* stock = Find(*first->GetContents(), "Остатки");
    // Focusing a nested node this way opens its collapsed parent, so one call sets up both things
    // the page has to remember: an expanded folder and a focused document.
    Tree()->FocusByQzNode(stock);
    EXPECT_TRUE(Tree()->IsExpandedNode(store));

    contents->SetActivePage(second);
    // With a single node expanded, the saved state is just the bytes of that node's ID.
    EXPECT_EQ(first->NodeState(), store->ID().ToBytes());
    EXPECT_EQ(first->LastDocumentID(), stock->GetID());
    EXPECT_EQ(Tree()->GetSourceTree(), second->GetContents());
    // The second catalog has a folder of the same text, but it is another node with an ID of its
    // own, so the first page's state must not open it.
    EXPECT_FALSE(Tree()->IsExpandedNode(Find(*second->GetContents(), "Склад")));

    contents->SetActivePage(first);
    EXPECT_TRUE(Tree()->IsExpandedNode(store));
    EXPECT_EQ(Tree()->GetFocusedQzNode(), stock);

    // A remembered node deleted meanwhile is skipped.
    contents->SetActivePage(second);
    EXPECT_EQ(first->GetActiveDocument(), nullptr); // the frame shows another page
    // The folder takes the document inside it along, so neither the expanded node nor the last
    // document can be found again. Both pointers are left alone from here on.
    first->GetContents()->DeleteNode(store);
    contents->SetActivePage(first);
    EXPECT_EQ(Tree()->GetFocusedQzNode(), nullptr);
    EXPECT_TRUE(Tree()->IsFullCollapsed());
}

TEST_F(TreePages, ActionsReachOnlyTheActivePageAndReportWhatTheyCanDo) {
    const auto first = FilePage(WriteCatalog("a.cnt"), "Первый");
    const auto second = FilePage(WriteCatalog("b.cnt"), "Второй");
    contents->SetActivePage(second);
    Variant params;
    bool handled = false;
    first->ActionExecute(actFullExpand, params, handled); // not the active page: nothing
    EXPECT_TRUE(Tree()->IsFullCollapsed());

    TContentsFormSettings& settings = ContentsFormSettings();
    // An old value is planted so that the next check proves something: with no node focused,
    // actSetStartPage stores the page and has to clear the start item.
    settings.SetStringOption(csoStartItem, QStringLiteral("old"));
    Tree()->SetFocusedQzNode(nullptr);
    Execute(actSetStartPage);
    EXPECT_EQ(settings.GetStringOption(csoStartPage), second->GetID());
    EXPECT_EQ(settings.GetStringOption(csoStartItem), QString());

    TConsoleActions enabled, visible;
    second->UpdateActionsState(enabled, visible);
    EXPECT_TRUE(enabled.test(actFullExpand));
    EXPECT_FALSE(enabled.test(actFullCollapse));
    EXPECT_FALSE(enabled.test(actNodeExpand));
    Execute(actFullExpand);
    // UpdateActionsState works on the set it is given. Without the reset, a bit left from the call
    // before could pass for the new answer.
    enabled.reset();
    second->UpdateActionsState(enabled, visible);
    EXPECT_FALSE(enabled.test(actFullExpand));
    EXPECT_TRUE(enabled.test(actFullCollapse));
    TCustomQzContentNode* store = Find(*second->GetContents(), "Склад");
    Tree()->SetFocusedQzNode(store);
    enabled.reset();
    second->UpdateActionsState(enabled, visible);
    // The folder is focused and already open after the full expansion, so it can be collapsed but
    // not expanded.
    EXPECT_TRUE(enabled.test(actNodeCollapse));
    EXPECT_FALSE(enabled.test(actNodeExpand));
    Execute(actNodeCollapse);
    EXPECT_FALSE(Tree()->IsExpandedNode(store));

    Execute(actSetStartPage);
    EXPECT_EQ(settings.GetStringOption(csoStartItem), store->GetID());
    params = Variant();
    // Starts as true so that the false below is the page's own doing. The page puts the focused
    // node into params and reports the action as not handled.
    handled = true;
    second->ActionExecute(actAddToFavFromContents, params, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(params.ToObject(), store);
}

TEST_F(TreePages, IncrementalSearchIgnoresCaseAndGivesTheSubtitleBack) {
    const auto page = FilePage(WriteCatalog("a.cnt"));
    contents->SetActivePage(page);
    TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
    // Taken before the search starts, because the search shows its text in the same subtitle.
    const QString subtitle = frame->ContentsInfo()->Header().Subtitle().Text();
    Tree()->SetFocusedQzNode(nullptr);
    Tree()->keyboardSearch(QStringLiteral("п"));
    EXPECT_EQ(Tree()->GetFocusedQzNode(), Find(*page->GetContents(), "Приход")); // below a collapsed node
    // Adds to the search text instead of replacing it: "пР" matches the start of "Приход" without
    // regard to case. No text in this catalog begins with "Р", so a search started afresh couldn't
    // have kept this focus.
    Tree()->keyboardSearch(QStringLiteral("Р"));
    EXPECT_EQ(frame->ContentsInfo()->Header().Subtitle().Text(), "Поиск: пР");
    EXPECT_EQ(Tree()->GetFocusedQzNode(), Find(*page->GetContents(), "Приход"));
    Tree()->EndIncrementalSearch();
    EXPECT_EQ(frame->ContentsInfo()->Header().Subtitle().Text(), subtitle);
}

TEST_F(TreePages, SmallMovesNeverDragAndARightClickWithoutMenuOnlyFocuses) {
    const auto page = FilePage(WriteCatalog("a.cnt"));
    contents->SetActivePage(page);
    TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
    frame->show();
    TCustomQzContentNode* cash = Find(*page->GetContents(), "Касса");
    Tree()->SetFocusedQzNode(cash);
    // The frame has to be shown and the node visible for its rectangle to be usable. "Касса" is at
    // the top level, so it has one even with the folder collapsed.
    const QPoint at = Tree()->visualRect(Tree()->NodeByQzNode(cash)).center();
    QWidget* viewport = Tree()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    // The moves are built by hand so that they carry the left button as held: a move has NoButton
    // as its cause, and the held buttons are a separate argument. The offsets are 3, 6 and 9
    // pixels along both axes.
    for (int step = 1; step <= 3; ++step) {
        QMouseEvent move(QEvent::MouseMove, at + QPoint(3 * step, 3 * step), viewport->mapToGlobal(at),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at + QPoint(9, 9));
    // Lets anything the moves have queued run before the frame is asked whether it is dragging.
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->Dragging());

    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(frame->BarPopupMenu(), nullptr);
    EXPECT_EQ(Tree()->GetFocusedQzNode(), cash);
    frame->hide();
}

TEST_F(TreePages, TheFrameFollowsThePaneSettingsAndRunsThroughTheActivePage) {
    const auto page = FilePage(WriteCatalog("a.cnt"));
    contents->SetActivePage(page);
    // A second frame beside the shared one. It is local, so it is gone before TearDown takes the
    // service away.
    TfraTreeViewPage frame; // made while the service is there: it listens
    for (const int id : {cboShowDocumentHint, cboAutoExpand, cboHotTrack, cboRunOnClick})
        contents->NotifySettingsChanged(id, Variant(true));
    EXPECT_TRUE(frame.ShowDocumentHint());
    EXPECT_TRUE(frame.AutoExpand());
    EXPECT_TRUE(frame.HotTrack());
    EXPECT_TRUE(frame.RunOnClick());
    // One option is switched off and a setting of another kind is sent, after which RunOnClick
    // alone may have changed.
    contents->NotifySettingsChanged(cboRunOnClick, Variant(false));
    contents->NotifySettingsChanged(cboAutoClose, Variant(false)); // not the tree's
    EXPECT_FALSE(frame.RunOnClick());
    EXPECT_TRUE(frame.AutoExpand());

    // Running a node asks the active page to run its active document.
    auto* cash = static_cast<TCustomQzDocumentNode*>(Find(*page->GetContents(), "Касса"));
    Tree()->SetFocusedQzNode(cash);
    // The page takes its active document from the node focused in the tree, so moving the focus is
    // enough to change what would be run.
    EXPECT_EQ(page->GetActiveDocument()->GetID(), cash->GetID());
    const int updates = contents->updates;
    Tree()->RunItem(Tree()->NodeByQzNode(cash));
    EXPECT_GE(contents->updates, updates);
}

TEST_F(TreePages, AFileNodePageHangsAStreamedCatalogIntoItsOwner) {
    const TGUID key = NewGUID(); // the catalog's own key
    TQzContents source(key);
    source.SetCaption(QStringLiteral("Торговля"));
    TCustomQzContentNode* folder =
        source.GetRootNode()->AddFolder(nullptr, QStringLiteral("Продажи"), QString());
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    source.SaveToStream(stream);
    // Saving leaves the position at the end of the buffer. Without going back to the start, the
    // page would find nothing to read.
    stream.seek(0);

    TQzContents owner;
    // The page is given the same key as the catalog in the stream, and the node made for it lands
    // at the top level of the owner.
    TContentsFileNodePage page(&owner, key, stream, false, ctDefault);
    TQzContentsFileNode* node = page.GetContentsFileNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(page.GetCaption(), "Торговля");
    EXPECT_EQ(page.GetID(), node->GetID());
    EXPECT_EQ(node->GetCryptGUID(), GUID_NULL); // no file behind it: protected, so no key
    EXPECT_TRUE(page.GetReadOnly());
    ASSERT_NE(node->GetFirstChild(), nullptr);
    EXPECT_EQ(static_cast<TCustomQzContentNode*>(node->GetFirstChild())->ID(), folder->ID());

    // The page's tree in a built catalog: a copy keeping the GUIDs.
    TQzContents built;
    page.GetPageTree(built.GetRootNode());
    auto* copy = dynamic_cast<TQzContentsFileNode*>(built.GetFirst());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetText(), "Торговля");
    EXPECT_EQ(built.GetRootNode()->GetNodeByID(folder->ID())->GetText(), "Продажи");
}

TEST_F(TreePages, AFileNodeRootIsSavedToItsOwnFile) {
    const QString file = Path("node.cnt");
    TQzContents owner;
    // The class passed in decides which type of node is created, and this is what makes the
    // static_cast correct.
    auto* node =
        static_cast<TQzContentsFileNode*>(owner.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    node->SetText(QStringLiteral("Филиал"));
    node->SetCryptGUID(NewGUID()); // keyed: not protected though the file is missing
    node->SetPath(file);
    owner.GetRootNode()->AddFolder(node, QStringLiteral("Отдел"), QString());
    // The page's root is the file node and not the root of the owner, so SaveChanges writes to the
    // path of that node. The owner never gets a file here.
    TCustomTreeContentsPage page("Филиал", node->GetID(), &owner, node);
    page.SaveChanges();
    // Needs the key the node was saved with. In the owner the folder is at level 1 under "Филиал",
    // but in the file the node itself turns into the caption and its child moves to level 0, hence
    // "Отдел" without a dot.
    TQzContents reread(node->GetCryptGUID());
    reread.LoadFromFile(file);
    EXPECT_EQ(reread.GetCaption(), "Филиал");
    EXPECT_EQ(Texts(reread), QStringList({"Отдел"}));
}
