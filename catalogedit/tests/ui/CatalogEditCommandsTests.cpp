// The catalog editor's commands on a loaded catalog, against the real ServerHost of a demo site:
// the searches, the clone, the dictionaries, the file list, the import of nodes from another
// catalog of the server and the application package; file names typed or chosen anywhere are
// plain names, in the dialogs and again on the server.

#include "CatalogEditSite.h"

#include "support/ModalDriver.h"
#include "support/WindowLayoutCheck.h"

#include <catalog/MDTrees.h>
#include <catalog/QzAppContents.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/FilePrompt.h>
#include <catalogui/QzVirtualTree.h>
#include <corelib/CodePages.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/IniFiles.h>
#include <coreui/QzBrowseFolderAnswers.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

class CatalogEditCommands : public CatalogEditSite {
protected:
    void OpenShop() {
        StartServer();
        StartConsole(U("admin"), AdminPassword);
        ShowEditorPage();
        Open(ShopFile);
        ASSERT_FALSE(PageEmpty());
    }
    TCustomQzContents& Catalog() const {
        return *dynamic_cast<TCustomTreeContentsPage*>(EditorPage().get())->GetContents();
    }
    TCustomQzContentNode* Node(const QString& caption) const {
        TCustomQzContents& catalog = Catalog();
        for (TCustomQzContentNode* node = catalog.GetFirst(); node; node = catalog.GetNext(node))
            if (node->GetText() == caption) return node;
        return nullptr;
    }
    QString Focused() const {
        auto* node = dynamic_cast<TCustomQzContentNode*>(Tree()->GetFocusedQzNode());
        return node ? node->GetText() : QString();
    }
};

class CatalogImportServer : public CatalogEditCommands {};

// Answers the save prompts with one file name, and keeps what they proposed.
class TSaveAnswer : public TQzFileDialogService {
public:
    explicit TSaveAnswer(QString answer) : m_answer(std::move(answer)) {}
    bool PromptSave(TQzFilePrompt& prompt, QWidget*) override {
        Proposed << prompt.FileName;
        prompt.FileName = m_answer;
        return true;
    }
    void OpenDocument(const QString& fileName) override { Opened << fileName; }
    QStringList Proposed;
    QStringList Opened;

private:
    QString m_answer;
};

// Runs `action` on the modal window that has a child of class T (and none of class Not) once it
// shows: dialogs that come one after the other are told apart by what they hold.
template <class T, class Not = void> void WhenModalWith(std::function<void(QWidget*)> action) {
    WhenShown(
        []() -> QWidget* {
            QWidget* window = QApplication::activeModalWidget();
            if (!window || !window->findChild<T*>()) return nullptr;
            if constexpr (!std::is_void_v<Not>)
                if (window->findChild<Not*>()) return nullptr;
            return window;
        },
        std::move(action));
}

// Answers the one-line input box with `text`.
void Type(const QString& text) {
    WhenModalWith<QLineEdit, TQzVirtualTree>([text](QWidget* window) {
        auto* edit = window->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        PressButton(window, U("OK"));
    });
}

// Picks the entry captioned `caption` in the tree pick dialog; the captions offered come back
// in `offered`.
void Pick(const QString& caption, QStringList* offered = nullptr) {
    WhenModalWith<TQzVirtualTree>([caption, offered](QWidget* window) {
        auto* tree = window->findChild<TQzVirtualTree*>();
        ASSERT_NE(tree, nullptr);
        TCustomQzNode* chosen = nullptr;
        auto* found = dynamic_cast<TCustomQzContents*>(tree->GetSourceTree());
        for (TCustomQzContentNode* node = found ? found->GetFirst() : nullptr; node; node = found->GetNext(node)) {
            if (offered) *offered << node->GetText();
            if (node->GetText() == caption && !chosen) chosen = node;
        }
        if (!chosen) {
            PressButton(window, U("Отмена"));
            return;
        }
        tree->FocusByQzNode(chosen);
        PressButton(window, U("OK"));
    });
}

TEST_F(CatalogEditCommands, SearchesByCaptionGuidProviderTableAndUse) {
    OpenShop();
    const QString orders = GUIDToString(Node(U("Заказы"))->ID());
    const QString goodsProvider = dynamic_cast<TMDProviderNode*>(Node(U("Товары")))->ProviderName().toLower();
    const struct {
        const char* name;
        const char* command;
        const char* focusFirst; // the node focused before, when the command needs one
        std::function<void()> answer;
        const char* expected;   // the node focused after; empty: none
    } rows[] = {
        {"модуль из списка по заголовку", "actSelectNode", "", [] { Pick(U("Покупатели")); }, "Покупатели"},
        {"модуль по GUID", "actFindID", "", [orders] { Type(orders); }, "Заказы"},
        {"GUID в строчных буквах", "actFindID", "", [orders] { Type(orders.toLower()); }, "Заказы"},
        {"не GUID ничего не находит", "actFindID", "Товары", [] { Type(U("{не GUID}")); }, ""},
        {"провайдер без учета регистра", "actFindProvider", "", [goodsProvider] { Type(goodsProvider); },
         "Товары"},
        {"объект БД в запросе другого модуля", "actFindTable", "", [] {
             Type(U("GOODS"));
             Pick(U("Журнал заказов"));
         },
         "Журнал заказов"},
        {"где используется процедура", "actFindUsed", "Учет поступления", [] { Pick(U("Поступления")); },
         "Поступления"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (*row.focusFirst) Tree()->FocusByQzNode(Node(U(row.focusFirst)));
        row.answer();
        ASSERT_TRUE(Run(U(row.command)));
        EXPECT_EQ(Focused(), U(row.expected));
    }

    // The list of all modules is sorted by caption and holds no folders; the catalog has no
    // duplicates to show.
    QStringList all;
    Pick(QString(), &all);
    ASSERT_TRUE(Run(U("actSelectNode")));
    QStringList sorted = all;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0; });
    EXPECT_EQ(all, sorted);
    EXPECT_FALSE(all.contains(U("Справочники")));
    QStringList duplicates;
    Pick(QString(), &duplicates);
    ASSERT_TRUE(Run(U("actViewDups")));
    EXPECT_EQ(duplicates, QStringList());
    EXPECT_EQ(BoxTexts(), QStringList());
}

TEST_F(CatalogEditCommands, ACloneIsASubtreeOfItsOwnThatRefersToNothingOfTheOriginal) {
    OpenShop();
    TCustomQzContentNode* store = Node(U("Склад"));
    ASSERT_NE(store, nullptr);
    Tree()->FocusByQzNode(store);
    ASSERT_TRUE(Run(U("actContentsCloneNode")));
    TCustomQzContentNode* clone = Node(U("Склад (копия)"));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Focused(), U("Склад (копия)"));
    EXPECT_EQ(Catalog().GetNextSibling(store), clone);

    // The same documents below it, none with a GUID of the catalog's other nodes.
    std::vector<TCustomQzContentNode*> originals, copies;
    Catalog().IterateSubtree(store, [&](TCustomQzTree&, TCustomQzNode& n, bool&) {
        originals.push_back(static_cast<TCustomQzContentNode*>(&n));
    });
    Catalog().IterateSubtree(clone, [&](TCustomQzTree&, TCustomQzNode& n, bool&) {
        copies.push_back(static_cast<TCustomQzContentNode*>(&n));
    });
    ASSERT_EQ(copies.size(), originals.size());
    for (size_t i = 1; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i]->GetText(), originals[i]->GetText());
        EXPECT_EQ(&copies[i]->ClassType(), &originals[i]->ClassType());
    }
    for (TCustomQzContentNode* copy : copies) {
        int sameID = 0;
        for (TCustomQzContentNode* node = Catalog().GetFirst(); node; node = Catalog().GetNext(node))
            sameID += node->ID() == copy->ID();
        EXPECT_EQ(sameID, 1) << copy->GetText().toStdString();
    }
    // The cloned journal posts through the cloned procedures (its own two and the movements'
    // two), not the original ones.
    auto* receipts = dynamic_cast<TMDTableNode*>(copies[1]);
    ASSERT_NE(receipts, nullptr);
    ASSERT_EQ(receipts->LinkedProcs()->Count(), 4);
    for (int i = 0; i < receipts->LinkedProcs()->Count(); ++i) {
        const TGUID target = static_cast<TCustomLinkedItem*>(receipts->LinkedProcs()->Items(i))->ID();
        TCustomQzContentNode* procedure = Catalog().GetRootNode()->GetNodeByID(target);
        ASSERT_NE(procedure, nullptr);
        EXPECT_EQ(procedure->GetParent(), clone);
    }
    // Editing the clone leaves the original as it was.
    receipts->SetCommandText(U("select 1"));
    receipts->LinkedProcs()->Clear();
    auto* original = dynamic_cast<TMDTableNode*>(originals[1]);
    EXPECT_NE(original->CommandText(), U("select 1"));
    EXPECT_EQ(original->LinkedProcs()->Count(), 4);

    // Cloned twice, two copies with different GUIDs, both captioned after the node.
    TCustomQzContentNode* goods = Node(U("Товары"));
    Tree()->FocusByQzNode(goods);
    ASSERT_TRUE(Run(U("actContentsCloneNode")));
    Tree()->FocusByQzNode(goods);
    ASSERT_TRUE(Run(U("actContentsCloneNode")));
    std::vector<TGUID> ids;
    for (TCustomQzContentNode* node = Catalog().GetFirst(); node; node = Catalog().GetNext(node))
        if (node->GetText() == U("Товары (копия)")) ids.push_back(node->ID());
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(CatalogEditCommands, TheDictionariesAndTheFileListAreEditedAndSaved) {
    OpenShop();
    // Both dialogs fit the screen; closed, they change nothing.
    EXPECT_EQ(CheckModalWindowLayout([this] { ASSERT_TRUE(Run(U("actContentsEditDict"))); }), QStringList());
    EXPECT_EQ(CheckModalWindowLayout([this] { ASSERT_TRUE(Run(U("actContentsFileList"))); }), QStringList());
    const QString settings = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile));
    WhenModal([](QWidget* window) {
        auto* memo = window->findChild<QPlainTextEdit*>();
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(window->windowTitle(), U("Источники данных"));
        memo->setPlainText(U("[Dictionaries]\nТовары=goods"));
        window->resize(500, 300);
        PressButton(window, U("OK"));
    });
    ASSERT_TRUE(Run(U("actContentsEditDict")));
    EXPECT_EQ(Catalog().GetParamStrings(), (QStringList{U("[Dictionaries]"), U("Товары=goods")}));
    TMemIniFile ini(settings);
    EXPECT_EQ(ini.ReadInteger(U("CatalogEdit"), U("EditDictDialog_Width"), 0), 500);
    EXPECT_EQ(ini.ReadInteger(U("CatalogEdit"), U("EditDictDialog_Height"), 0), 300);

    // The file list: two units, one of them twice in another letter case, and a name that is no
    // plain file name, refused with the reason.
    bool multiple = false;
    TOpenFilePrompt previous = SetOpenFilePrompt([&multiple](QWidget*, const TOpenFileRequest& request) -> QStringList {
        multiple = request.Multiple;
        return {U("/srv/units/Prices.pas"), U("/srv/units/Stock.pas"), U("/srv/other/PRICES.PAS"),
                U("/srv/units/bad\nname.pas")};
    });
    Answer({TQzDialogAnswer::Enter()});
    WhenModal([](QWidget* window) {
        auto* list = window->findChild<QTreeWidget*>(U("VT"));
        ASSERT_NE(list, nullptr);
        window->findChild<QAction*>(U("actAddFile"))->trigger();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        // "Не инсталлировать" set on the second file with a click in its cell.
        Q_EMIT list->itemClicked(list->topLevelItem(1), 1);
        PressButton(window, U("OK"));
    });
    ASSERT_TRUE(Run(U("actContentsFileList")));
    SetOpenFilePrompt(previous);
    EXPECT_TRUE(multiple);
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts().at(0).contains(U("bad\nname.pas")));
    const TQzFileList& files = Catalog().GetFileList();
    ASSERT_EQ(files.Count(), 2);
    EXPECT_EQ(files.Get(0), U("Prices.pas"));
    EXPECT_EQ(files.GetFileFlags(0), 0);
    EXPECT_EQ(files.GetFileFlags(1), cfExcludeFromInstall);

    // Saved, the server's catalog has both.
    ASSERT_TRUE(Run(U("actContentsSave")));
    TQzContents saved;
    saved.LoadFromFile(site.Path(U("Contents/Shop.svr")));
    EXPECT_EQ(saved.GetParamStrings(), Catalog().GetParamStrings());
    EXPECT_EQ(saved.GetFileList().Count(), 2);
}

TEST_F(CatalogEditCommands, TheFileListRemovesExactlyTheSelectedLineAndItsHeaderTogglesFlags) {
    OpenShop();
    // One name under two folder kinds, the unit's copy not to be installed.
    TQzFileList files;
    files.Add(U("Prices.pas"), fdHelp);
    files.SetFileFlags(files.Add(U("Prices.pas"), fdUnits), cfExcludeFromInstall);
    files.Add(U("Stock.pas"), fdUnits);
    Catalog().SetFileList(files);

    Answer({TQzDialogAnswer::Press(U("Да"))});
    bool shown = false;
    WhenModal([&shown](QWidget* window) {
        shown = true;
        auto* list = window->findChild<QTreeWidget*>(U("VT"));
        ASSERT_NE(list, nullptr);
        // Units are shown first: the help file's row is hidden.
        QList<QTreeWidgetItem*> shownRows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (!list->topLevelItem(i)->isHidden()) shownRows << list->topLevelItem(i);
        ASSERT_EQ(shownRows.size(), 2);
        ASSERT_EQ(shownRows[0]->text(0), U("Prices.pas"));
        // "Не инсталлировать" by its header, on the selected unit that has it: cleared; again: set.
        list->clearSelection();
        shownRows[0]->setSelected(true);
        ASSERT_EQ(shownRows[0]->checkState(1), Qt::Checked);
        Q_EMIT list->header()->sectionClicked(1);
        EXPECT_EQ(shownRows[0]->checkState(1), Qt::Unchecked);
        Q_EMIT list->header()->sectionClicked(1);
        EXPECT_EQ(shownRows[0]->checkState(1), Qt::Checked);
        Q_EMIT list->header()->sectionClicked(1);
        // The file-name header changes nothing.
        Q_EMIT list->header()->sectionClicked(0);
        EXPECT_EQ(shownRows[0]->checkState(1), Qt::Unchecked);
        EXPECT_EQ(shownRows[1]->checkState(1), Qt::Unchecked);
        // The other unit selected and removed after asking.
        list->clearSelection();
        shownRows[1]->setSelected(true);
        window->findChild<QAction*>(U("actRemoveFile"))->trigger();
        PressButton(window, U("OK"));
    });
    ASSERT_TRUE(Run(U("actContentsFileList")));
    ASSERT_TRUE(shown);
    EXPECT_EQ(BoxTexts(), QStringList{U("Удалить выделенные файлы из содержания приложения?")});
    const TQzFileList& edited = Catalog().GetFileList();
    ASSERT_EQ(edited.Count(), 2);
    EXPECT_EQ(edited.Get(0), U("Prices.pas"));
    EXPECT_EQ(edited.GetFileDir(0), int(fdHelp));
    EXPECT_EQ(edited.Get(1), U("Prices.pas"));
    EXPECT_EQ(edited.GetFileDir(1), int(fdUnits));
    EXPECT_EQ(edited.GetFileFlags(1), 0);
}

TEST_F(CatalogImportServer, TwoNodesComeFromTheSampleCatalogWithTheirLinks) {
    OpenShop();
    // The sample catalog is offered for the import; the catalog being edited is not.
    WhenModalWith<QListWidget>([this](QWidget* window) {
        auto* list = window->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        offered.clear();
        for (int i = 0; i < list->count(); ++i)
            offered << list->item(i)->text();
        list->setCurrentRow(int(offered.indexOf(SampleFile)));
        PressButton(window, U("OK"));
    });
    WhenModalWith<TQzVirtualTree>(
        [](QWidget* window) {
            auto* source = window->findChild<TQzVirtualTree*>(U("SourceTreeView"));
            auto* target = window->findChild<TQzVirtualTree*>(U("TargetTreeView"));
            ASSERT_NE(source, nullptr);
            ASSERT_NE(target, nullptr);
            auto* sample = dynamic_cast<TCustomQzContents*>(source->GetSourceTree());
            ASSERT_NE(sample, nullptr);
            target->SetFocusedQzNode(nullptr);
            for (const QString& caption : {U("Поступления (образец)"), U("Учет поступления (образец)")}) {
                TCustomQzContentNode* node = nullptr;
                for (TCustomQzContentNode* n = sample->GetFirst(); n && !node; n = sample->GetNext(n))
                    if (n->GetText() == caption) node = n;
                ASSERT_NE(node, nullptr);
                source->FocusByQzNode(node);
                window->findChild<QAction*>(U("actAddToTarget"))->trigger();
                target->SetFocusedQzNode(nullptr);
            }
            PressButton(window, U("OK"));
        });
    ASSERT_TRUE(Run(U("actContentsImportDocs")));
    EXPECT_EQ(offered, QStringList{SampleFile});

    // Both at the top level of the edited catalog, the journal still posting through the imported
    // procedure.
    auto* receipts = dynamic_cast<TMDTableNode*>(Node(U("Поступления (образец)")));
    TCustomQzContentNode* post = Node(U("Учет поступления (образец)"));
    ASSERT_NE(receipts, nullptr);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(receipts->GetParent(), nullptr);
    EXPECT_EQ(post->GetParent(), nullptr);
    bool linked = false;
    for (int i = 0; i < receipts->LinkedProcs()->Count(); ++i)
        linked = linked || static_cast<TCustomLinkedItem*>(receipts->LinkedProcs()->Items(i))->ID() == post->ID();
    EXPECT_TRUE(linked);
    EXPECT_TRUE(Catalog().GetRootNode()->GetNodeByID(post->ID()) == post);

    // Saved, and packaged: the package carries the catalog with the imported nodes, and the
    // installer's own reading of packages takes it.
    ASSERT_TRUE(Run(U("actContentsSave")));
    QTemporaryDir packages;
    auto files = std::make_shared<TSaveAnswer>(packages.filePath(U("Shop.app")));
    SetQzFileDialogs(files);
    Answer({TQzDialogAnswer::Enter()});
    ASSERT_TRUE(Run(U("actBuildAppFile")));
    SetQzFileDialogs(nullptr);
    EXPECT_EQ(BoxTexts(), QStringList{U("Дистрибутив приложения создан.")});
    ASSERT_EQ(files->Proposed.size(), 1);
    EXPECT_EQ(QFileInfo(files->Proposed.front()).fileName(), U("SHOP.app"));
    // Installed into a folder of its own, the catalog file it writes holds the imported nodes.
    TQzAppContents package;
    package.LoadFromAppFile(packages.filePath(U("Shop.app")));
    const QString installed = packages.filePath(U("installed"));
    package.ExtractFiles(packages.filePath(U("Shop.app")), nullptr, installed);
    TQzContents catalog(StringToGUID(package.GetInstallGUID()));
    catalog.LoadFromFile(QDir(installed).filePath(U("Shop.svr")));
    EXPECT_EQ(catalog.GetCaption(), U("Магазин"));
    bool imported = false;
    for (TCustomQzContentNode* node = catalog.GetFirst(); node; node = catalog.GetNext(node))
        imported = imported || node->ID() == post->ID();
    EXPECT_TRUE(imported);
}

// The node captioned `caption` of the catalog a pane of the import dialog shows; nullptr when none.
TCustomQzContentNode* PaneNode(TQzVirtualTree* pane, const QString& caption) {
    auto* catalog = dynamic_cast<TCustomQzContents*>(pane->GetSourceTree());
    for (TCustomQzContentNode* node = catalog ? catalog->GetFirst() : nullptr; node; node = catalog->GetNext(node))
        if (node->GetText() == caption) return node;
    return nullptr;
}

TEST_F(CatalogImportServer, TheDialogRefusesDropsIntoTheDraggedNodeAndRefreshUndoesItsMoves) {
    OpenShop();
    WhenModalWith<QListWidget>([](QWidget* window) {
        auto* list = window->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        list->setCurrentRow(0);
        PressButton(window, U("OK"));
    });
    bool shown = false;
    WhenModalWith<TQzVirtualTree>([&shown](QWidget* window) {
        shown = true;
        auto* source = window->findChild<TQzVirtualTree*>(U("SourceTreeView"));
        auto* target = window->findChild<TQzVirtualTree*>(U("TargetTreeView"));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->OnDragOver && target->OnDragDrop);
        TCustomQzContentNode* books = PaneNode(target, U("Справочники"));
        TCustomQzContentNode* goods = PaneNode(target, U("Товары"));
        TCustomQzContentNode* sales = PaneNode(target, U("Продажи"));
        TCustomQzContentNode* stock = PaneNode(source, U("Остатки товаров"));
        TCustomQzContentNode* receipts = PaneNode(source, U("Поступления (образец)"));
        ASSERT_TRUE(books && goods && sales && stock && receipts);

        // Within the target pane: a folder goes nowhere inside itself, and nothing goes onto a
        // document or onto itself; beside a document is a place.
        target->FocusByQzNode(books);
        const struct {
            const char* name;
            TCustomQzNode* under;
            TQzDropMode mode;
            bool allowed;
        } drops[] = {
            {"папка в свой документ", goods, dmOnNode, false},
            {"папка над своим документом", goods, dmAbove, false},
            {"папка на саму себя", books, dmOnNode, false},
            {"папка в другую папку", sales, dmOnNode, true},
            {"папка в конец", nullptr, dmNowhere, true},
        };
        for (const auto& drop : drops)
            EXPECT_EQ(target->OnDragOver(target, drop.under, drop.mode), drop.allowed) << drop.name;
        target->FocusByQzNode(sales);
        EXPECT_FALSE(target->OnDragOver(target, goods, dmOnNode)) << "папка на документ";
        EXPECT_TRUE(target->OnDragOver(target, goods, dmBelow)) << "папка под документ";

        // From the source pane: the stock list dropped into the sales folder leaves the source.
        source->FocusByQzNode(stock);
        ASSERT_TRUE(target->OnDragOver(source, sales, dmOnNode));
        target->OnDragDrop(source, sales, dmOnNode, false);
        EXPECT_EQ(stock->GetParent(), sales);
        EXPECT_EQ(PaneNode(source, U("Остатки товаров")), nullptr);

        // "Добавить документ" with a document focused in the target: beside it, in its folder.
        source->FocusByQzNode(receipts);
        target->FocusByQzNode(goods);
        window->findChild<QAction*>(U("actAddToTarget"))->trigger();
        EXPECT_EQ(receipts->GetParent(), books);

        // "Обновить" puts both panes back as they were when the dialog opened.
        window->findChild<QAction*>(U("actRefresh"))->trigger();
        EXPECT_EQ(PaneNode(target, U("Остатки товаров")), nullptr);
        EXPECT_EQ(PaneNode(target, U("Поступления (образец)")), nullptr);
        EXPECT_NE(PaneNode(source, U("Остатки товаров")), nullptr);
        EXPECT_NE(PaneNode(source, U("Поступления (образец)")), nullptr);
        static_cast<QDialog*>(window)->reject();
    });
    ASSERT_TRUE(Run(U("actContentsImportDocs")));
    ASSERT_TRUE(shown);
    // Cancelled, the edited catalog is as it was.
    EXPECT_EQ(Node(U("Остатки товаров")), nullptr);
    EXPECT_EQ(Node(U("Поступления (образец)")), nullptr);
}

TEST_F(CatalogImportServer, HostileFileNamesAreRefusedInTheDialogAndByTheServer) {
    OpenShop();
    // The import dialog fits the screen; closed, it imports nothing.
    QStringList problems{U("окно не появилось")};
    WhenModalWith<QListWidget>([&problems](QWidget* window) {
        auto* list = window->findChild<QListWidget*>();
        list->setCurrentRow(0);
        WhenModalWith<TQzVirtualTree>([&problems](QWidget* dialog) {
            problems = CheckWindowLayout(dialog);
            static_cast<QDialog*>(dialog)->reject();
        });
        PressButton(window, U("OK"));
    });
    ASSERT_TRUE(Run(U("actContentsImportDocs")));
    EXPECT_EQ(problems, QStringList());
    // The file-name dialog of "save as" keeps every hostile name out, with the reason.
    const QStringList hostile{U("../Shop"), U("sub/Shop"), U("sub\\Shop"), U("/tmp/Shop"), U("a\tb")};
    std::vector<TQzDialogAnswer> answers(size_t(hostile.size()), TQzDialogAnswer::Enter());
    Answer(answers);
    WhenModal([hostile](QWidget* window) {
        auto* edit = window->findChild<QLineEdit*>(U("edFileName"));
        ASSERT_NE(edit, nullptr);
        for (const QString& name : hostile) {
            edit->setText(name);
            PressButton(window, U("OK"));
            QCoreApplication::processEvents();
            ASSERT_TRUE(window->isVisible()) << name.toStdString();
        }
        PressButton(window, U("Отмена"));
    });
    ASSERT_TRUE(Run(U("actCntSaveAs")));
    ASSERT_EQ(BoxTexts().size(), hostile.size());
    for (const QString& text : BoxTexts())
        EXPECT_TRUE(text.startsWith(U("Недопустимое имя файла"))) << text.toStdString();
    EXPECT_EQ(QDir(site.Path(U("Contents"))).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);

    // The server refuses them too, whoever asks.
    TOtherConsole admin(site, port, U("admin"), AdminPassword);
    const QByteArray shop = site.Read(U("Contents/Shop.svr"));
    for (const QString& name : hostile + QStringList{U(".."), U("   ")}) {
        try {
            admin.PutCatalog(name, shop);
            ADD_FAILURE() << name.toStdString() << " was written";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(U("Недопустимое имя файла"))) << e.what();
        }
    }
}

} // namespace

namespace {

TEST_F(CatalogEditCommands, TheHtmlDocumentationIsWrittenWhereTheUserSaysAndOpened) {
    OpenShop();
    QTemporaryDir documentation;
    const QString folder = QDir(documentation.path()).filePath(U("Магазин"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto browser = std::make_shared<TSaveAnswer>(QString());
    SetQzFileDialogs(browser);
    TQzBrowseFolderAnswerScope folders({TQzBrowseFolderAnswer::Choose(folder)});
    Answer({TQzDialogAnswer::Press(U("Да"))});
    ASSERT_TRUE(Run(U("actContentsGenHTMLDoc")));
    SetQzFileDialogs(nullptr);
    ASSERT_EQ(folders.Requests().size(), 1u);
    EXPECT_EQ(folders.Requests().front().Title, U("Папка для HTML-документации"));
    // Nothing chosen before: the picker starts in the user's documents, with a line for a path.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(folders.Requests().front().Directory,
              QFileInfo(documents).isDir() ? documents : QDir::homePath());
    EXPECT_TRUE(folders.Requests().front().Options.test(odEditBox));
    EXPECT_EQ(BoxTexts(), QStringList{U("Открыть документацию в браузере?")});
    EXPECT_EQ(browser->Opened, QStringList{QDir(folder).filePath(U("Index.html"))});
    QFile index(QDir(folder).filePath(U("Index.html")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Cp1251ToStr(index.readAll()).contains(U("<title>Магазин</title>")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(U("Tables/Index.html"))));
    // The folder is remembered for the next time.
    TMemIniFile ini(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile)));
    EXPECT_EQ(ini.ReadString(U("CatalogEdit"), U("HTMLDocOutputDir"), QString()), folder);
}

} // namespace
