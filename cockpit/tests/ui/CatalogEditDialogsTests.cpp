// The console's catalog editing dialogs with real widgets: the module link dialog (OK only with a
// title, the file prompt started in the file's folder), the add-to-favourites dialog (only
// folders shown, the folder of the current favourite chosen, new folders kept, the top folder
// standing for the favourites root) and the organize dialog (the synthetic top folder, folders
// made, renamed and deleted, drops refused where they would break the tree, Ctrl copies with
// fresh identifiers, the applications catalog kept whole, the size remembered). The pane's use of
// them is in FavoritesPageTests.

#include "support/LayoutFileScope.h"

#include <AddToFavoritesDialog.h>
#include <CatalogEditTree.h>
#include <DocNodePropsDialog.h>
#include <OrganizeTreeDialog.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/GuidForms.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzFileDialogs.h>
#include <support/ModalDriver.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Decodes the Cyrillic literals as UTF-8.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// "<text>" of each node in tree order, "  " per level.
QStringList Texts(const TCustomQzContents& catalog) {
    QStringList lines;
    // Walks the whole tree depth first, each parent before its children. A node at level 0 gets no
    // indent and one at level 2 gets four spaces, so comparing the lists checks texts, order and
    // nesting at once.
    for (TCustomQzNode* node = catalog.GetFirst(); node; node = catalog.GetNext(node))
        lines << QString(2 * catalog.GetNodeLevel(node), u' ') + static_cast<TQzTextNode*>(node)->GetText();
    return lines;
}

// Answers the match after `skip` earlier ones in tree order, or nullptr. `skip` goes down only on
// a node whose text matches: with 1, the first match compares 1 with 0 and is passed over, the
// second compares 0 with 0 and is returned.
TCustomQzContentNode* Find(const TCustomQzContents& catalog, const QString& text, int skip = 0) {
    for (TCustomQzContentNode* node = catalog.GetFirst(); node; node = catalog.GetNext(node))
        if (node->GetText() == text && skip-- == 0) return node;
    return nullptr;
}

// Types into the open in-place editor of `tree` and commits it.
void TypeIntoEditor(QAbstractItemView* tree, const QString& text, const QString& expectedBefore) {
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), expectedBefore);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor's text is committed from the event loop
    // A plain processEvents() does not carry out deferred deletions, so they are sent explicitly.
    // Otherwise a later search for a QLineEdit in the viewport could still find this closed
    // editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
}

// Избранное: Работа (Продажи, Отчёты (Итоги)), Заметки.
struct Favourites {
    Favourites() {
        catalog.SetCaption(S("Избранное"));
        TQzContentsRootNode* root = catalog.GetRootNode();
        // A nullptr parent puts the node on the top level, while a returned folder serves as the
        // parent of the next nodes. The five nodes made here are the count the cancel test relies
        // on.
        TCustomQzContentNode* work = root->AddFolder(nullptr, S("Работа"), QString());
        root->AddDocumentNode(work, &TQzFavNode::StaticClass(), S("Продажи"), QString());
        TCustomQzContentNode* reports = root->AddFolder(work, S("Отчёты"), QString());
        root->AddDocumentNode(reports, &TQzModuleNode::StaticClass(), S("Итоги"), QString());
        root->AddDocumentNode(nullptr, &TQzModuleNode::StaticClass(), S("Заметки"), QString());
    }
    // Searches afresh on each use and answers the first match in tree order, or nullptr. A renamed
    // node is therefore found only under its new text, and of two nodes with the same text the
    // earlier one is answered.
    TCustomQzContentNode* operator[](const char* text) const { return Find(catalog, S(text)); }
    TQzContents catalog;
};

// Stands in for the file prompt: it keeps what the dialog asked for and answers with `answer`,
// where an empty `answer` plays the user cancelling.
class RecordingFileDialogs : public TQzFileDialogService {
public:
    bool PromptOpen(TQzFilePrompt& prompt, QWidget*) override {
        // Copied before FileName is overwritten, so `asked` shows what the dialog proposed and not
        // the file chosen.
        asked = prompt;
        if (answer.isEmpty()) return false;
        prompt.FileName = answer;
        return true;
    }
    TQzFilePrompt asked;
    QString answer;
};

// --- Module link dialog ---

TEST(DocNodePropsDialog, OkNeedsATitleAndTheFilePromptStartsInTheFilesFolder) {
    TfrmDocNodeProps dialog;
    EXPECT_EQ(dialog.minimumHeight(), dialog.maximumHeight()); // only the width changes
    // The second argument is the title. It is left empty here, which is why OK starts disabled
    // even though a file is given.
    dialog.SetValues(S("Избранное - Добавить файл"), QString(), S("Отчёты|*.frf;*.frp"),
                     S("/srv/отчёты/старый.frf"));
    EXPECT_EQ(dialog.Caption(), S("Избранное - Добавить файл"));
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.edtNodeText()->setText(S("Итоги"));
    EXPECT_TRUE(dialog.OkEnabled());

    auto files = std::make_shared<RecordingFileDialogs>();
    SetQzFileDialogs(files);
    dialog.BrowseFile(); // cancelled: the file stays
    // The prompt gets only the folder part, with its trailing slash: "/srv/отчёты/старый.frf"
    // becomes "/srv/отчёты/".
    EXPECT_EQ(files->asked.FileName, S("/srv/отчёты/"));
    EXPECT_EQ(files->asked.Filter, S("Отчёты|*.frf;*.frp"));
    EXPECT_EQ(dialog.FileName(), S("/srv/отчёты/старый.frf"));
    files->answer = S("/srv/отчёты/новый.frf");
    dialog.BrowseFile();
    // The file dialog service is set globally, so the recording one is taken out again before
    // other tests run.
    SetQzFileDialogs(nullptr);
    EXPECT_EQ(dialog.FileName(), S("/srv/отчёты/новый.frf"));

    // OK follows the title as it changes, so emptying the edit disables the button again although
    // a file is still set.
    dialog.edtNodeText()->clear();
    EXPECT_FALSE(dialog.OkEnabled());
}

TEST(DocNodePropsDialog, ExecuteAnswersTheTitleAndAddressOnOkOnly) {
    QString title = S("Прайс");
    QString file = S("http://vorna.example/old");
    // The handler has to be in place before Execute is called, because Execute returns only after
    // the dialog has closed. Button 0 is OK and button 1 is Cancel.
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmDocNodeProps*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Title(), S("Прайс"));
        dialog->edtNodeText()->setText(S("Прайс-лист"));
        dialog->edtFileName()->setText(S("https://vorna.example/прайс"));
        dialog->ButtonsPanel()->ButtonControl(0)->click();
    });
    // `title` and `file` go both ways: they fill the edits when the dialog opens and take the
    // edited texts on OK.
    ASSERT_TRUE(TfrmDocNodeProps::Execute(S("Модуль"), title, S("Все|*.*"), file));
    EXPECT_EQ(title, S("Прайс-лист"));
    EXPECT_EQ(file, S("https://vorna.example/прайс"));

    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmDocNodeProps*>(window);
        dialog->edtNodeText()->setText(S("Другое"));
        dialog->ButtonsPanel()->ButtonControl(1)->click();
    });
    // The handler typed "Другое" before cancelling, so the unchanged `title` shows that edits are
    // written back only on OK.
    EXPECT_FALSE(TfrmDocNodeProps::Execute(S("Модуль"), title, S("Все|*.*"), file));
    EXPECT_EQ(title, S("Прайс-лист"));
}

// --- Add-to-favourites dialog ---

TEST(AddToFavoritesDialog, ShowsOnlyFoldersAndStartsAtTheFolderOfTheCurrentFavourite) {
    Favourites favourites;
    TfrmAddToFavorities dialog;
    dialog.Prepare(S("Остатки"), favourites.catalog, favourites["Продажи"]);
    EXPECT_EQ(dialog.edtCaption()->text(), S("Остатки"));
    TCatalogEditTree* tree = dialog.VT();
    TCustomQzContents& work = dialog.WorkingContents();
    // The dialog works on contents of its own, where a top folder named after the catalog stands
    // above everything, so each node is one level deeper than in the favourites. Documents are
    // present here too; only their rows are hidden.
    EXPECT_EQ(Texts(work), (QStringList{S("Избранное"), S("  Работа"), S("    Продажи"), S("    Отчёты"),
                                        S("      Итоги"), S("  Заметки")}));
    auto* focused = dynamic_cast<TCustomQzContentNode*>(tree->GetFocusedQzNode());
    ASSERT_NE(focused, nullptr);
    // Compared by identifier and not by pointer, since the focused node belongs to the working
    // contents and "Работа" here to the favourites. "Работа" is chosen because it is the folder
    // holding "Продажи".
    EXPECT_EQ(focused->ID(), favourites["Работа"]->ID());
    for (const char* text : {"Продажи", "Итоги", "Заметки", "Работа", "Отчёты"}) {
        // The row is looked up for hidden documents as well: a hidden row still has a valid index,
        // so a missing node would not pass for a hidden one.
        const QModelIndex row = tree->NodeByQzNode(Find(work, S(text)));
        ASSERT_TRUE(row.isValid()) << text;
        const bool folder = TCustomQzContents::IsFolderNode(Find(work, S(text)));
        EXPECT_EQ(tree->isRowHidden(row.row(), row.parent()), !folder) << text;
    }
    // The focused folder shows opened, the others closed.
    EXPECT_EQ(tree->Model().OnGetImageIndex(focused, false), 1);
    // Image 1 is the opened folder and 0 the closed one. The choice follows the focus.
    EXPECT_EQ(tree->Model().OnGetImageIndex(Find(work, S("Отчёты")), false), 0);

    // The top folder keeps its name; other folders are renamed in place.
    tree->SetFocusedQzNode(dialog.TopFolder());
    tree->EditFocusedNode();
    // No QLineEdit in the viewport means that editing was refused.
    EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST(AddToFavoritesDialog, TheTopFolderAddsAtTheRootAndNewFoldersStayWhereverTheNodeGoes) {
    Favourites favourites;
    // Kept as a value, to be compared with the identifier that "Работа" has after the dialog has
    // changed the favourites.
    const TGUID workID = favourites["Работа"]->ID();
    {
        TfrmAddToFavorities dialog;
        dialog.Prepare(S("Остатки"), favourites.catalog, nullptr);
        dialog.VT()->SetFocusedQzNode(dialog.TopFolder());
        dialog.NewFolder();
        TypeIntoEditor(dialog.VT(), S("Архив"), NewFavoritesFolderText);
        // AddNode puts the node into the focused folder, so the focus is set to the top folder
        // explicitly after "Архив" has been made. The new folder must be kept although the node
        // does not go into it.
        dialog.VT()->SetFocusedQzNode(dialog.TopFolder());
        TCustomQzDocumentNode* added = dialog.AddNode(TQzFavNode::StaticClass());
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(dynamic_cast<TQzFavNode*>(added));
        // A null parent means the top level of the favourites: the dialog's own top folder is not
        // carried over into them.
        EXPECT_EQ(added->GetParent(), nullptr);
        // The returned node is the one in the caller's catalog, not its counterpart in the working
        // contents, so it can be used after the dialog is gone.
        EXPECT_EQ(added->GetParentTree(), &favourites.catalog);
    }
    EXPECT_EQ(Texts(favourites.catalog),
              (QStringList{S("Работа"), S("  Продажи"), S("  Отчёты"), S("    Итоги"), S("Заметки"),
                           S("Архив"), S("Остатки")}));
    // Identities survive the round trip through the dialog.
    EXPECT_EQ(favourites["Работа"]->ID(), workID);

    // A folder made inside "Работа" stays when the node goes into "Отчёты".
    TfrmAddToFavorities dialog;
    // "Заметки" lies in no folder, so the dialog starts on the top folder that stands for the
    // root.
    dialog.Prepare(S("Итоги за год"), favourites.catalog, favourites["Заметки"]);
    EXPECT_EQ(dialog.VT()->GetFocusedQzNode(), dialog.TopFolder()); // a top-level favourite: the root
    dialog.VT()->FocusByQzNode(Find(dialog.WorkingContents(), S("Работа")));
    dialog.NewFolder();
    TypeIntoEditor(dialog.VT(), S("Черновики"), NewFavoritesFolderText);
    dialog.VT()->FocusByQzNode(Find(dialog.WorkingContents(), S("Отчёты")));
    TCustomQzDocumentNode* added = dialog.AddNode(TQzModuleNode::StaticClass());
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(dynamic_cast<TQzModuleNode*>(added));
    // Nine nodes: the first five, "Архив" and "Остатки" from the first dialog, and the two added
    // now. "Черновики" follows "Отчёты" as the last child of "Работа", while the document is the
    // last child of "Отчёты".
    EXPECT_EQ(Texts(favourites.catalog),
              (QStringList{S("Работа"), S("  Продажи"), S("  Отчёты"), S("    Итоги"), S("    Итоги за год"),
                           S("  Черновики"), S("Заметки"), S("Архив"), S("Остатки")}));
}

TEST(AddToFavoritesDialog, ExecuteAddsOnOkAndLeavesTheFavouritesAloneOnCancel) {
    Favourites favourites;
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmAddToFavorities*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Caption(), S("Добавить в Избранное"));
        // Cancelling has to work while the in-place editor of the new folder is still open.
        dialog->NewFolder(); // into editing; the title edit is changed meanwhile
        dialog->edtCaption()->setText(S("Склад"));
        dialog->ButtonsPanel()->ButtonControl(1)->click(); // Отмена
    });
    EXPECT_EQ(TfrmAddToFavorities::Execute(S("Остатки"), favourites.catalog, nullptr, favourites["Итоги"]),
              nullptr);
    // Count() takes in nested nodes, so 5 means that the folder made before the cancel did not
    // reach the favourites either.
    EXPECT_EQ(favourites.catalog.Count(), 5);

    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmAddToFavorities*>(window);
        dialog->edtCaption()->setText(S("Склад"));
        dialog->ButtonsPanel()->ButtonControl(0)->click(); // OK
    });
    // The caption passed in is only a suggestion: the node gets the text the edit holds on OK,
    // "Склад". It goes into "Отчёты", the folder of the favourite "Итоги" passed as the current
    // one.
    TCustomQzDocumentNode* added =
        TfrmAddToFavorities::Execute(S("Остатки"), favourites.catalog, nullptr, favourites["Итоги"]);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(dynamic_cast<TQzFavNode*>(added)); // the class without one given
    EXPECT_EQ(added->GetText(), S("Склад"));
    EXPECT_EQ(static_cast<TQzTextNode*>(added->GetParent())->GetText(), S("Отчёты"));
}

// --- Organize dialog ---

class OrganizeTree : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each one starts without a saved layout and with
    // the full set of favourites.
    LayoutFileScope layout;
    Favourites favourites;
};

TEST_F(OrganizeTree, TheCatalogHangsUnderOneTopFolderWhileOrganised) {
    // Taken before SetContents, which rearranges this very catalog and not a copy. Closing the
    // dialog has to bring the same list back.
    const QStringList before = Texts(favourites.catalog);
    TfrmOrganizeTree dialog;
    dialog.SetContents(&favourites.catalog);
    EXPECT_EQ(dialog.Caption(), S("Упорядочить Избранное"));
    EXPECT_FALSE(dialog.IsApplicationsCatalog());
    ASSERT_NE(dialog.SyntheticRoot(), nullptr);
    EXPECT_EQ(favourites.catalog.GetFirst(), dialog.SyntheticRoot());
    // The former top-level nodes now hang under the synthetic folder, which leaves the root with a
    // single child.
    EXPECT_EQ(favourites.catalog.GetRootNode()->Count(), 1);
    EXPECT_EQ(dialog.SyntheticRoot()->GetText(), S("Избранное"));
    EXPECT_TRUE(dialog.VT()->IsFullExpanded());

    // Which buttons a focused node allows.
    struct Case {
        const char* node;
        bool newFolder, rename, remove;
    };
    // The top folder takes new folders but can be neither renamed nor deleted, an ordinary folder
    // allows all three, and a document cannot hold a folder.
    for (const Case& c : {Case{"Избранное", true, false, false}, Case{"Работа", true, true, true},
                          Case{"Продажи", false, true, true}}) {
        dialog.VT()->SetFocusedQzNode(Find(favourites.catalog, S(c.node)));
        EXPECT_EQ(dialog.ButtonEnabled(TfrmOrganizeTree::btnNewFolder), c.newFolder) << c.node;
        EXPECT_EQ(dialog.ButtonEnabled(TfrmOrganizeTree::btnRename), c.rename) << c.node;
        EXPECT_EQ(dialog.ButtonEnabled(TfrmOrganizeTree::btnDelete), c.remove) << c.node;
    }
    // The top level is never renamed.
    dialog.VT()->SetFocusedQzNode(dialog.SyntheticRoot());
    dialog.VT()->EditFocusedNode();
    EXPECT_EQ(dialog.VT()->viewport()->findChild<QLineEdit*>(), nullptr);

    // Closing takes the synthetic folder out and returns its children to the top level in their
    // order. The view lets go of the catalog as well, so it shows no source tree afterwards.
    dialog.done(mrOk);
    EXPECT_EQ(Texts(favourites.catalog), before);
    EXPECT_EQ(dialog.VT()->GetSourceTree(), nullptr);
}

TEST_F(OrganizeTree, FoldersAreMadeRenamedAndDeleted) {
    TfrmOrganizeTree dialog;
    dialog.SetContents(&favourites.catalog);
    dialog.VT()->SetFocusedQzNode(favourites["Работа"]);
    dialog.NewFolder();
    // A new folder opens for editing at once with the default text, which the helper checks before
    // typing the real name.
    TypeIntoEditor(dialog.VT(), S("Архив"), OrganizeNewFolderText);
    TCustomQzContentNode* archive = favourites["Архив"];
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetParent(), favourites["Работа"]);

    dialog.VT()->SetFocusedQzNode(archive);
    dialog.RenameNode();
    TypeIntoEditor(dialog.VT(), S("Архив 2024"), S("Архив"));
    EXPECT_EQ(archive->GetText(), S("Архив 2024"));

    {
        // The scope answers the confirmation with the given button and records the request, so the
        // wording and the default can be checked after DeleteNode returns.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(S("Нет"))});
        dialog.DeleteNode();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, S("Delete \"Архив 2024\"?"));
        // Buttons count from 0, so 1 is the second one: confirming without choosing keeps the
        // node.
        EXPECT_EQ(answers.Requests()[0].DefaultButton(), 1); // Нет
    }
    EXPECT_NE(favourites["Архив 2024"], nullptr);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(S("Да"))});
        dialog.DeleteNode();
    }
    // Looked up by name, since `archive` must not be used once its node has been deleted.
    EXPECT_EQ(favourites["Архив 2024"], nullptr);
    // The focus moves to the parent of the deleted node.
    EXPECT_EQ(dialog.VT()->GetFocusedQzNode(), favourites["Работа"]);

    // New folders on the top folder go to the catalog's top level once the dialog closes.
    dialog.VT()->SetFocusedQzNode(dialog.SyntheticRoot());
    dialog.NewFolder();
    TypeIntoEditor(dialog.VT(), S("Входящие"), OrganizeNewFolderText);
    dialog.done(mrOk);
    EXPECT_EQ(Texts(favourites.catalog), (QStringList{S("Работа"), S("  Продажи"), S("  Отчёты"),
                                                      S("    Итоги"), S("Заметки"), S("Входящие")}));
}

TEST_F(OrganizeTree, DropsThatWouldBreakTheTreeAreRefused) {
    TfrmOrganizeTree dialog;
    dialog.SetContents(&favourites.catalog);
    TCustomQzNode* top = dialog.SyntheticRoot();
    struct Case {
        const char* dragged;
        const char* target;
        TQzDropMode mode;
        bool allowed;
    };
    // Above and below put the node beside the target, under the target's parent: "Заметки" above
    // "Продажи" would land in "Работа". "Работа" above "Итоги" is refused because "Итоги" lies in
    // "Отчёты", inside "Работа" itself. Beside the top folder there is no place, as it has to stay
    // the only top-level node, but a drop onto it is allowed.
    const Case cases[] = {
        {"Заметки", "Работа", dmOnNode, true},    {"Заметки", "Продажи", dmAbove, true},
        {"Заметки", "Итоги", dmBelow, true},      {"Заметки", "Продажи", dmOnNode, false}, // onto a document
        {"Работа", "Работа", dmOnNode, false},    {"Работа", "Отчёты", dmOnNode, false},   // into itself
        {"Работа", "Итоги", dmAbove, false},      {"Заметки", "Избранное", dmAbove, false},
        {"Заметки", "Избранное", dmBelow, false}, {"Заметки", "Избранное", dmOnNode, true},
    };
    for (const Case& c : cases) {
        TCustomQzNode* target = QString::fromUtf8(c.target) == S("Избранное") ? top : favourites[c.target];
        EXPECT_EQ(dialog.CanDrop({favourites[c.dragged]}, target, c.mode), c.allowed)
            << c.dragged << " " << c.target;
    }
    EXPECT_FALSE(dialog.CanDrop({favourites["Заметки"]}, nullptr, dmOnNode));
    EXPECT_FALSE(dialog.CanDrop({favourites["Заметки"]}, favourites["Работа"], dmNowhere));
    EXPECT_FALSE(dialog.CanDrag({}));

    // The tree asks about its selected rows, and only about drags of its own rows.
    TCatalogEditTree* tree = dialog.VT();
    // The drag handlers get no node list, only the source widget, so what is dragged has to be
    // selected first.
    tree->selectionModel()->select(tree->NodeByQzNode(favourites["Заметки"]),
                                   QItemSelectionModel::ClearAndSelect);
    QWidget elsewhere;
    EXPECT_TRUE(tree->OnDragOver(tree, favourites["Работа"], dmOnNode));
    EXPECT_FALSE(tree->OnDragOver(&elsewhere, favourites["Работа"], dmOnNode));
    EXPECT_FALSE(tree->OnDragOver(nullptr, favourites["Работа"], dmOnNode));
    EXPECT_FALSE(tree->OnDragOver(tree, favourites["Продажи"], dmOnNode));
    // The last argument asks for a copy; false moves the node, so "Заметки" itself gets a new
    // parent.
    tree->OnDragDrop(tree, favourites["Работа"], dmOnNode, false);
    EXPECT_EQ(favourites["Заметки"]->GetParent(), favourites["Работа"]);
}

TEST_F(OrganizeTree, CtrlDropCopiesWithFreshIdentifiersAndAPlainDropMoves) {
    TfrmOrganizeTree dialog;
    dialog.SetContents(&favourites.catalog);
    TCustomQzContentNode* reports = favourites["Отчёты"];
    const TGUID reportsID = reports->ID();
    const TGUID totalsID = favourites["Итоги"]->ID();
    dialog.DropNodes({reports}, dialog.SyntheticRoot(), dmOnNode, true);
    // The copy is appended at the end of the top folder and so comes after the original in tree
    // order. Skipping one match reaches it.
    TCustomQzContentNode* copy = Find(favourites.catalog, S("Отчёты"), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), dialog.SyntheticRoot());
    ASSERT_EQ(copy->Count(), 1);
    auto* copiedTotals = static_cast<TCustomQzContentNode*>(copy->GetFirstChild());
    EXPECT_EQ(copiedTotals->GetText(), S("Итоги"));
    EXPECT_NE(copy->ID(), reportsID);
    EXPECT_NE(copiedTotals->ID(), totalsID);
    EXPECT_EQ(reports->ID(), reportsID); // the original keeps its own
    QSet<QString> ids;
    for (TCustomQzContentNode* node = favourites.catalog.GetFirst(); node;
         node = favourites.catalog.GetNext(node))
        ids.insert(node->GetID());
    // The set drops duplicates, so its size equals the node count only if no identifier occurs
    // twice. Here that is 8: five favourites, the top folder, and the two copied nodes.
    EXPECT_EQ(ids.size(), favourites.catalog.Count());
    EXPECT_TRUE(dialog.VT()->NodeByQzNode(copiedTotals).isValid()); // the view shows the copy

    // Moved without Ctrl: "Продажи" and "Заметки" go below "Итоги", in their order.
    dialog.DropNodes({favourites["Продажи"], favourites["Заметки"]}, favourites["Итоги"], dmBelow, false);
    // The focus ends on the last node dropped. The target "Итоги" was the original, as the lookup
    // answers the first match, so both nodes went into the original "Отчёты" and the copy keeps
    // one child.
    EXPECT_EQ(dialog.VT()->GetFocusedQzNode(), favourites["Заметки"]);
    dialog.done(mrOk);
    EXPECT_EQ(Texts(favourites.catalog),
              (QStringList{S("Работа"), S("  Отчёты"), S("    Итоги"), S("    Продажи"), S("    Заметки"),
                           S("Отчёты"), S("  Итоги")}));
}

TEST_F(OrganizeTree, DraggedNodesAreTheSelectedOnesInTreeOrder) {
    TfrmOrganizeTree dialog;
    dialog.SetContents(&favourites.catalog);
    QItemSelectionModel* selection = dialog.VT()->selectionModel();
    selection->clearSelection();
    // Selected in the reverse of their tree order, so the expected result can only come from
    // sorting by position and not from the order of the clicks.
    for (const char* text : {"Заметки", "Продажи"})
        selection->select(dialog.VT()->NodeByQzNode(favourites[text]), QItemSelectionModel::Select);
    EXPECT_EQ(dialog.DraggedNodes(),
              (std::vector<TCustomQzNode*>{favourites["Продажи"], favourites["Заметки"]}));
}

TEST_F(OrganizeTree, AnApplicationsCatalogKeepsItsTopFolderAndItsFiles) {
    QTemporaryDir dir;
    TQzContents apps;
    apps.SetCaption(S("Приложения"));
    auto* shop =
        static_cast<TQzContentsFileNode*>(apps.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    shop->SetText(S("Склад"));
    shop->SetCryptGUID(CreateGUID()); // a catalog of its own: not protected
    shop->AddFolder(nullptr, S("Отчёты"), QString());
    auto* offline =
        static_cast<TQzContentsFileNode*>(apps.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    offline->SetText(S("Касса"));
    // The path points into an empty temporary folder, so the file is certain not to exist.
    offline->SetPath(dir.filePath(S("нет.cnt"))); // no file, no key: protected
    offline->AddFolder(nullptr, S("Смены"), QString());

    TfrmOrganizeTree dialog;
    dialog.SetContents(&apps);
    ASSERT_TRUE(dialog.IsApplicationsCatalog());
    EXPECT_TRUE(dialog.SyntheticRoot()->IsProtected());
    dialog.VT()->SetFocusedQzNode(dialog.SyntheticRoot());
    EXPECT_FALSE(dialog.ButtonEnabled(TfrmOrganizeTree::btnNewFolder));
    // A catalog that is not protected takes new folders and a new name, but its own node cannot be
    // deleted.
    dialog.VT()->SetFocusedQzNode(shop);
    EXPECT_TRUE(dialog.ButtonEnabled(TfrmOrganizeTree::btnNewFolder));
    EXPECT_TRUE(dialog.ButtonEnabled(TfrmOrganizeTree::btnRename));
    EXPECT_FALSE(dialog.ButtonEnabled(TfrmOrganizeTree::btnDelete)); // a catalog file stays
    dialog.VT()->SetFocusedQzNode(Find(apps, S("Смены")));
    // Protection reaches down: "Смены" is an ordinary folder, yet it cannot be renamed because its
    // catalog "Касса" is protected.
    EXPECT_FALSE(dialog.ButtonEnabled(TfrmOrganizeTree::btnRename));

    TCustomQzNode* reports = Find(apps, S("Отчёты"));
    // A catalog node cannot be dragged even when it is unprotected; a node inside a protected
    // catalog cannot be dragged either.
    EXPECT_FALSE(dialog.CanDrag({shop}));
    EXPECT_FALSE(dialog.CanDrag({Find(apps, S("Смены"))}));
    EXPECT_FALSE(dialog.CanDrop({reports}, offline, dmAbove));  // no neighbours for a catalog file
    EXPECT_FALSE(dialog.CanDrop({reports}, offline, dmOnNode)); // protected
    // Unlike in the favourites, the top folder refuses drops here, because it is protected in an
    // applications catalog.
    EXPECT_FALSE(dialog.CanDrop({reports}, dialog.SyntheticRoot(), dmOnNode));
    dialog.done(mrOk);
    // None of the refused actions changed anything, and both catalogs are back on the top level.
    EXPECT_EQ(Texts(apps), (QStringList{S("Склад"), S("  Отчёты"), S("Касса"), S("  Смены")}));
}

TEST_F(OrganizeTree, RemembersItsSizeAcrossRuns) {
    {
        TfrmOrganizeTree dialog;
        dialog.SetContents(&favourites.catalog);
        dialog.resize(520, 310);
        // The size is saved when the dialog closes. Both dialogs of this test use the layout file
        // of the same fixture, which is how the second one finds it.
        dialog.done(mrOk);
    }
    TfrmOrganizeTree again;
    // SetContents is not called on this dialog, so the saved size has already been applied by its
    // constructor.
    EXPECT_EQ(again.size(), QSize(520, 310));
}

} // namespace
