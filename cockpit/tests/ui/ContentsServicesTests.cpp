// The catalog services on the console desk: groups and pages that producers build, the notices
// they hear, the pane's settings, image indexes, and the road from a catalog node to a window:
// the folder question with its kept answers, favourites, listeners that take a node, runners in
// registration order, the file check, single- and multi-instance windows, the last state.

#include "support/ContentsDesk.h"

#include <DropConfirmDialog.h>

#include <catalogui/ContentsFormSettings.h>
#include <coreui/Forms.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/QzRunner.h>
#include <registry/Registry.h>
#include <support/ModalDriver.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Every notice a producer hears, as "<kind> <caption>".
class LoggingProducer : public TCustomContentsProducer {
public:
    // Tests compare the whole list, so a missing, extra or misplaced notice fails as surely as a
    // wrong one.
    QStringList log;
    void GroupAdded(const std::shared_ptr<IContentsGroup>& g) override {
        log << S("группа+ ") + g->GetCaption();
    }
    void GroupRemoving(const std::shared_ptr<IContentsGroup>& g) override {
        log << S("группа- ") + g->GetCaption();
    }
    void InitGroups() override { log << S("группы"); }
    void InitPages(const std::shared_ptr<IContentsGroup>& g) override {
        log << S("страницы ") + g->GetCaption();
    }
    void PageActivated(const std::shared_ptr<IContentsPage>& p) override {
        log << S("активна ") + p->GetCaption();
    }
    void PageAdded(const std::shared_ptr<IContentsPage>& p) override {
        log << S("страница+ ") + p->GetCaption();
    }
    void HiddenPageAdded(const std::shared_ptr<IContentsPage>& p) override {
        log << S("скрытая+ ") + p->GetCaption();
    }
    void PageRemoving(const std::shared_ptr<IContentsPage>& p) override {
        log << S("страница- ") + p->GetCaption();
    }
};

// Takes the nodes and catalogs it is told to, and hears the settings the services pass on.
class TakingListener : public TNoRefCountInterfacedObject,
                       public virtual IContentsEvents,
                       public virtual ICommonEvents {
public:
    QStringList log;
    bool takeRuns = false;
    bool takeAutoRun = false;
    // The answer is assigned, not merely raised to true, so whatever stood in the flag before is
    // overwritten.
    void AutoRunContents(TObject*, bool& handled) override { handled = takeAutoRun; }
    // The node is logged before the answer is given, so the log shows that it was offered even
    // when the listener declines it. The node must be a text node, since the cast is not checked.
    void RunFromNode(TCustomQzNode* node, bool& handled) override {
        log << S("взят ") + dynamic_cast<TQzTextNode*>(node)->GetText();
        handled = takeRuns;
    }
    void ContentsInitialized() override { log << S("готово"); }
    void BeforeLoadSettings() override {}
    void AfterLoadSettings() override {}
    void BeforeSaveSettings() override {}
    void AfterSaveSettings() override {}
    // The entry reads "настройка kind=value": a change of kind 10 to 120 is logged as "настройка
    // 10=120".
    void NotifySettingsChanged(int kind, const Variant& value) override {
        log << S("настройка %1=%2").arg(kind).arg(value.ToString());
    }
};

// The caption serves as the ID too, so pages with different captions have different IDs.
std::shared_ptr<TCustomContentsPage> Page(const char* caption) {
    return std::make_shared<TCustomContentsPage>(S(caption), S(caption), QString(), QString());
}

// Returns the text of a standard exception, or an empty string when the call goes through.
// Comparing with QString() is therefore the check that nothing was thrown.
QString ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The first half drives a group by hand, the second lets a rebuild do it. The logger is never
// hooked explicitly and still hears both.
TEST(ContentsServices, ProducersBuildGroupsAndPagesAndHearEveryNotice) {
    ContentsDesk d;
    LoggingProducer logger;
    const auto group = std::make_shared<TCustomContentsGroup>(S("Сервис"), S("{SRV}"), QString(), QString());
    d.contents->AddGroup(group);
    const auto first = Page("Первая");
    const auto hidden = Page("Скрытая");
    // Add answers with the page's index in the group, or -1 when the page is listed already. A
    // hidden page takes an index like any other, hence 1 for the second.
    EXPECT_EQ(group->Add(first, true), 0);
    EXPECT_EQ(group->Add(first, true), -1); // listed already: no second notice
    EXPECT_EQ(group->Add(hidden, false), 1);
    EXPECT_EQ(first->GetParentGroup(), group);
    d.contents->SetActivePage(first);
    EXPECT_TRUE(first->GetIsActive());
    d.contents->SetActivePage(first); // active already: no notice
    // Taking out the active page leaves the catalog with no active page. The expected log has only
    // the removal for this and no further activation.
    group->RemovePage(first);
    EXPECT_EQ(d.contents->GetActivePage(), nullptr);
    EXPECT_EQ(logger.log, (QStringList{S("группа+ Сервис"), S("страница+ Первая"), S("скрытая+ Скрытая"),
                                       S("активна Первая"), S("страница- Первая")}));

    // A rebuild clears and asks the producers again; the desk's producer shares its group with
    // a second producer of the same ID, which makes none of its own.
    CatalogProducer second;
    logger.log.clear();
    // Old entries go first, the page before its group. The desk's producer is then asked ahead of
    // the logger, so its group appears before the logger's "группы", and its page before "страницы
    // Приложения".
    d.contents->RebuildGroups();
    ASSERT_EQ(d.contents->GroupCount(), 1);
    EXPECT_EQ(d.contents->GroupByID(S("{APPS}")), d.producer->Group());
    EXPECT_EQ(second.Group(), d.producer->Group());
    EXPECT_EQ(d.contents->GroupByID(S("{apps}")), nullptr); // letter case counts
    // A producer's own notices come while it is being asked.
    EXPECT_EQ(logger.log, (QStringList{S("страница- Скрытая"), S("группа- Сервис"), S("группа+ Приложения"),
                                       S("группы"), S("страница+ Склад"), S("страницы Приложения")}));
    EXPECT_EQ(d.FirstPage()->GetCaption(), S("Склад"));
}

TEST(ContentsServices, TheCatalogOfAllPagesAndTheUsersParameters) {
    ContentsDesk d;
    d.AddDocument(nullptr, S("Приход"), S("prihod.rec"));
    // The same name is given to two catalogs with different types, integer here and string below,
    // so the type found at the end tells which one was kept.
    d.catalog.GetRootNode()->UserParams()->CreateParam(TFieldType::ftInteger, S("pYear"),
                                                       TParamType::ptInput);
    TQzContents other;
    other.SetCaption(S("Касса"));
    other.GetRootNode()->UserParams()->CreateParam(TFieldType::ftString, S("pYear"), TParamType::ptInput);
    other.GetRootNode()->UserParams()->CreateParam(TFieldType::ftString, S("pDesk"), TParamType::ptInput);
    d.producer->catalogs.emplace_back(&other, S("Касса"));
    // The producer's catalog list is read when groups are built, so the added catalog becomes a
    // page only after a rebuild.
    d.contents->RebuildGroups();

    TCustomQzContents* built = nullptr;
    d.contents->BuildContents(built);
    // The built tree comes back as a raw pointer and belongs to the caller. The unique_ptr frees
    // it, and the nodes read below are valid only as long as it lives.
    const std::unique_ptr<TCustomQzContents> catalog(built);
    // The tree has three levels: a folder for the group, a file node for each of its catalogs, and
    // under that the catalog's own documents.
    TCustomQzNode* group = catalog->GetFirstChild(nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(dynamic_cast<TQzFolderNode*>(group)->GetText(), S("Приложения"));
    ASSERT_EQ(group->Count(), 2);
    auto* shop = dynamic_cast<TQzContentsFileNode*>(group->GetItem(0));
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->GetText(), S("Склад"));
    EXPECT_EQ(dynamic_cast<TQzTextNode*>(shop->GetItem(0))->GetText(), S("Приход"));

    // The first catalog's parameter of a name wins.
    ASSERT_EQ(GlobalUserParams().Count(), 2);
    EXPECT_EQ(GlobalUserParams().FindParam(S("pYear"))->DataType(), TFieldType::ftInteger);
    EXPECT_NE(GlobalUserParams().FindParam(S("pDesk")), nullptr);
}

// The listener is hooked before the settings object exists, because constructing that object
// already announces a change.
TEST(ContentsServices, PaneSettingsAnnounceTheirChanges) {
    ContentsDesk d;
    TakingListener listener;
    d.contents->AddHooker(listener.GetInterface<IContentsEvents>());
    TContentsFormSettings settings;
    EXPECT_EQ(listener.log, QStringList{S("настройка 2=True")});
    EXPECT_TRUE(settings.GetBooleanOption(cboShowOnEmptyDesktop));
    EXPECT_EQ(settings.GetPlaceType(), ptMDIStyle);
    listener.log.clear();
    settings.SetStringOption(csoStartPage, S("{X}"));
    settings.SetBooleanOption(cboRunOnClick, true);
    settings.SetPlaceType(ptRightSide);
    settings.SetGroupsBarWidth(120);
    // Four setters were called but three notices came: setting the start page announces nothing.
    // The place is passed on as its number, 3 for ptRightSide.
    EXPECT_EQ(listener.log, (QStringList{S("настройка 8=True"), S("настройка 9=3"), S("настройка 10=120")}));
    // The listener is a local and the desk outlives it, so it has to be unhooked before the test
    // ends.
    d.contents->RemoveHooker(listener.GetInterface<IContentsEvents>());
}

// A page whose read-only state and selected document the test sets.
class ChosenPage : public TCustomContentsPage {
public:
    using TCustomContentsPage::TCustomContentsPage;
    // Both fields are open so that one page can play every row of the table without being built
    // and added again.
    bool readOnly = false;
    std::shared_ptr<IContentsDocument> document;
    bool GetReadOnly() override { return readOnly; }
    std::shared_ptr<IContentsDocument> GetActiveDocument() override { return document; }
};

// The three answers are fixed when the document is made. The table needs them in free combination,
// for instance a document that is read-only and yet can be run.
class ChosenDocument : public TSimpleDocument, public virtual IContentsDocument {
public:
    ChosenDocument(bool readOnly, bool container, bool runs)
        : m_readOnly(readOnly), m_container(container), m_runs(runs) {}
    bool GetReadOnly() override { return m_readOnly; }
    bool GetRunEnabled() override { return m_runs; }
    bool GetCanContainChild() override { return m_container; }
    void Run() override {}

private:
    bool m_readOnly, m_container, m_runs;
};

TEST(ContentsServices, CatalogActionsFollowThePageAndItsDocument) {
    ContentsDesk d;
    const auto group = std::make_shared<TCustomContentsGroup>(S("Сервис"), S("{SRV}"), QString(), QString());
    d.contents->AddGroup(group);
    const auto page = std::make_shared<ChosenPage>(S("Страница"), S("{P}"), QString(), QString());
    group->Add(page, true);
    const struct {
        const char* what;
        bool active, pageReadOnly, selected, readOnly, container, runs;
        // Codes of the actions expected to be enabled; all others must be off. Across the rows, 0,
        // 14 and 15 go with a document that can run, 3, 12 and 13 with a writable page, and 8 and
        // 9 with a writable document on such a page. Of the last pair, 10 belongs to the plain
        // document and 11 to the folder.
        std::vector<int> enabled;
    } rows[] = {
        {"no page", false, false, false, false, false, false, {1}},
        {"read-only page", true, true, true, false, false, true, {0, 1, 14, 15}},
        {"document", true, false, true, false, false, true, {0, 1, 3, 8, 9, 10, 12, 13, 14, 15}},
        {"folder", true, false, true, false, true, false, {1, 3, 8, 9, 11, 12, 13}},
        {"read-only document", true, false, true, true, false, true, {0, 1, 3, 12, 13, 14, 15}},
        {"nothing selected", true, false, false, false, false, false, {1, 3, 12, 13}},
    };
    for (const auto& row : rows) {
        page->readOnly = row.pageReadOnly;
        page->document =
            row.selected ? std::make_shared<ChosenDocument>(row.readOnly, row.container, row.runs) : nullptr;
        d.contents->SetActivePage(row.active ? page : nullptr);
        // The states are worked out by this call, so it comes after both the page and its document
        // have been set for the row.
        d.contents->UpdateActionsState(nullptr);
        TConsoleActions expected;
        for (int code : row.enabled)
            expected.set(size_t(code));
        // The whole set is compared, so an action enabled by mistake fails the row as well as one
        // left out.
        EXPECT_EQ(d.contents->EnabledActions(), expected) << row.what;
        EXPECT_TRUE(d.contents->VisibleActions().test(8)) << row.what; // no rule hides an action
    }

    // Help names its file and topic before and after the first comma; adding to favourites goes
    // on to the console.
    QStringList help;
    // The handler keeps a reference to the local list, which is why it is taken off again as soon
    // as the two calls are done.
    SetApplicationHelp(
        [&help](const QString& file, int, const QVariant& topic) { help << file + u'|' + topic.toString(); });
    Variant text(S("sklad.chm, Приход товара"));
    // The blank after the comma is dropped, giving "sklad.chm" and "Приход товара". Without a
    // comma the whole text is the file and the topic is empty.
    d.contents->ExecuteAction(2, text);
    Variant bare(S("sklad.chm"));
    d.contents->ExecuteAction(2, bare);
    SetApplicationHelp(nullptr);
    EXPECT_EQ(help, (QStringList{S("sklad.chm|Приход товара"), S("sklad.chm|")}));
    Variant none;
    d.contents->ExecuteAction(15, none);
    EXPECT_TRUE(d.desk.host.log.contains(S("favourite window"))) << d.desk.host.log.join(u',').toStdString();
}

TEST(ContentsServices, TreeImageIndexes) {
    TQzContents catalog;
    TQzContentsRootNode* root = catalog.GetRootNode();
    TCustomQzContentNode* folder = root->AddFolder(nullptr, S("Папка"), QString());
    TCustomQzDocumentNode* plain = root->AddModule(folder, S("Документ"), QString(), drmMDIChild);
    TCustomQzDocumentNode* pictured = root->AddModule(folder, S("С картинкой"), QString(), drmMDIChild);
    pictured->SetImageIndex(2);
    const struct {
        const char* what;
        TCustomQzNode* node;
        bool opened;
        // One image list serves all nodes: 0 and 1 are the closed and the open folder, the
        // document types start at 3, and the nodes' own pictures follow the types. With 5 types, a
        // node whose own picture is 2 would get 3 + 5 + 2 = 10. No node gives -1.
        int index;
    } rows[] = {
        {"nothing", nullptr, false, -1},
        {"closed folder", folder, false, 0},
        {"open folder", folder, true, 1},
        {"catalog root", root, true, 1},
        {"first document type", plain, false, 3},
        {"own picture", pictured, false, 3 + ConsoleDocTypes().Count() + 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetTreeContentsImageIndex(row.node, row.opened), row.index) << row.what;
}

TEST(ContentsServices, AFolderRunsAsItsKeptAnswerSays) {
    ContentsDesk d;
    TCustomQzContentNode* folder = d.AddFolder(nullptr, S("Склад"));
    d.AddDocument(folder, S("Приход"), S("prihod.rec"));
    TCustomQzContentNode* inner = d.AddFolder(folder, S("Отчёты"));
    d.AddDocument(inner, S("Остатки"), S("ostatki.rec"));
    d.AddDocument(folder, S("Расход"), S("rashod.rec"));
    // The documents run in tree order, depth first: the nested folder's "Остатки" comes between
    // its neighbours. One answer about the outer folder covers the nested one too.
    const QStringList all{S("запись: Приход"), S("запись: Остатки"), S("запись: Расход")};

    const struct {
        const char* what;
        // "1" runs without asking, "2" refuses without asking, and anything else asks. An answer
        // without the tick is kept as "0", so the next run asks again, and an unknown number such
        // as "7" is replaced by that "0".
        const char* stored; // nullptr: nothing kept yet
        bool asked;
        bool tick;
        // Closing the window and pressing "Отмена" both stop the run, but only the button makes a
        // tick count: it keeps "2", while closing leaves "0".
        int press; // mrYes, mrNo, or mrCancel for closing the window
        bool runs;
        const char* kept;
    } rows[] = {
        {"always", "1", false, false, 0, true, "1"},
        {"never", "2", false, false, 0, false, "2"},
        {"nothing kept, OK", nullptr, true, false, mrYes, true, "0"},
        {"unknown number asks", "7", true, false, mrNo, false, "0"},
        {"ticked OK", "0", true, true, mrYes, true, "1"},
        {"ticked Отмена", "0", true, true, mrNo, false, "2"},
        {"closed", "0", true, true, mrCancel, false, "0"},
    };
    // The answer is kept under the folder's caption as the value name.
    const RegKey key = RegKey(HKEY_CURRENT_USER).Create(S("SOFTWARE\\VORNA\\4.0\\Client\\OpenPartitions"));
    for (const auto& row : rows) {
        if (row.stored)
            key.SetValue(S("Склад"), RegValue::String(S(row.stored)));
        else
            key.DeleteValue(S("Склад"));
        // The desk and its run list are shared by the rows, so the list is emptied before each
        // one.
        d.runs.clear();
        bool asked = false;
        // The dialog blocks inside RunNode, so the code that answers it has to be in place before
        // the call.
        if (row.asked)
            WhenModal([&](QWidget* window) {
                asked = true;
                auto* dialog = qobject_cast<TfmDropConfirmDialog*>(window);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), S("Запуск модулей"));
                EXPECT_EQ(dialog->Folder()->text(), S("Склад ?"));
                dialog->DontShowAgain()->setChecked(row.tick);
                if (row.press == mrCancel)
                    dialog->close();
                else
                    dialog->SetModalResult(row.press);
            });
        // Running a folder gives back no single module, so the result is null whether its
        // documents ran or not.
        EXPECT_EQ(d.contents->RunNode(folder, nullptr, mfsDefault, rpmDefault), nullptr) << row.what;
        // Compared in both directions: a row with a kept answer fails if the question appears, and
        // the others fail if it does not.
        EXPECT_EQ(asked, row.asked) << row.what;
        EXPECT_EQ(d.runs, row.runs ? all : QStringList()) << row.what;
        EXPECT_EQ(key.Value(S("Склад"))->Text, S(row.kept)) << row.what;
    }
}

TEST(ContentsServices, FavouritesListenersAndRunnersInRegistrationOrder) {
    ContentsDesk d;
    TCustomQzDocumentNode* receipt = d.AddDocument(nullptr, S("Приход"), S("prihod.rec"));
    d.contents->RebuildGroups();

    // A favourite runs the node it points to; one whose node is gone runs nothing.
    TQzContents favourites;
    auto* favourite = dynamic_cast<TQzFavNode*>(favourites.GetRootNode()->AddDocumentNode(
        nullptr, &TQzFavNode::StaticClass(), S("Мой приход"), QString()));
    // A favourite holds no pointer to its target, only the node's ID and the catalog's ID, and the
    // target is looked up when it runs.
    favourite->SetNodeID(receipt->ID());
    favourite->SetContentsID(d.catalog.GetID());
    d.contents->RunNode(favourite, nullptr, mfsDefault, rpmDefault);
    EXPECT_EQ(d.runs, QStringList{S("запись: Приход")});
    // A new GUID matches no node. The run then ends quietly, with no exception and nothing
    // executed.
    favourite->SetNodeID(NewGUID());
    d.runs.clear();
    d.contents->RunNode(favourite, nullptr, mfsDefault, rpmDefault);
    EXPECT_TRUE(d.runs.isEmpty());
    // By IDs, in any catalog or in the one named.
    std::shared_ptr<IContentsDocument> document;
    EXPECT_TRUE(d.contents->FindDocument(receipt->GetID(), QString(), document));
    EXPECT_EQ(document->GetCaption(), S("Приход"));
    // The node exists, but the catalog ID given does not, so the search must not fall back on
    // other catalogs.
    EXPECT_EQ(d.contents->FindNode(receipt->ID(), NewGUID()), nullptr);
    d.contents->RunDocumentByIDs(receipt->GetID(), GUIDToString(d.catalog.GetID()));
    EXPECT_EQ(d.runs, QStringList{S("запись: Приход")});

    // A listener may take the node: nothing runs then.
    TakingListener listener;
    listener.takeRuns = true;
    d.contents->AddHooker(listener.GetInterface<IContentsEvents>());
    d.runs.clear();
    // The node is offered to listeners before a runner is chosen, so a listener that says
    // "handled" keeps every runner out.
    d.contents->RunNode(receipt, nullptr, mfsDefault, rpmDefault);
    EXPECT_TRUE(d.runs.isEmpty());
    EXPECT_EQ(listener.log, QStringList{S("взят Приход")});
    d.contents->RemoveHooker(listener.GetInterface<IContentsEvents>());

    // The first registered runner that supports the node runs it.
    RecordingRunner later(S("второй"), d.runs, S(".rec;.two"));
    // Both runners accept ".rec", so the first run goes to the desk's recorder, which was
    // registered earlier. After the rename to ".two" only this one fits.
    RegisterModuleRunner(&later, later.Extensions());
    d.contents->RunNode(receipt, nullptr, mfsDefault, rpmDefault);
    receipt->SetModuleName(S("prihod.two"));
    d.contents->RunNode(receipt, nullptr, mfsDefault, rpmDefault);
    EXPECT_EQ(d.runs, (QStringList{S("запись: Приход"), S("второй: Приход")}));
    // The runner is a local object that the registry knows by address, so it is taken out before
    // it is destroyed.
    UnRegisterModuleRunner(&later);
}

TEST(ContentsServices, NoRunnerNoFileAndTheFileCheck) {
    ContentsDesk d;
    // The extension is one that none of the registered runners accepts.
    TCustomQzDocumentNode* report = d.AddDocument(nullptr, S("Отчёт"), S("otchet.xyz"));
    // The error names what the user opened and what no runner opens.
    const QString runners =
        S(" не открывает ни один пакет консоли из разделов Runners и Plugins файла Cockpit.ini.");
    EXPECT_EQ(
        ErrorOf([&] { d.contents->RunNode(report, nullptr, mfsDefault, rpmDefault); }),
        S("Ошибка запуска \"Отчёт\"! Не зарегистрирован модуль запуска для данного модуля: документы вида "
          "%1 (модуль \"otchet.xyz\")")
                .arg(report->ClassName()) +
            runners);
    // The failed run ended in an exception, and the busy state must have been lifted on that way
    // out too.
    EXPECT_FALSE(d.desk.services->IsBusy());
    // A document whose module is its own identifier (forms and queries) is named by its kind.
    TCustomQzDocumentNode* goods = d.AddDocument(nullptr, S("Товары"), QString());
    // An identifier would tell the user nothing, so the expected message leaves the module part
    // out and gives only the kind of document.
    goods->SetModuleName(GUIDToString(goods->ID()));
    EXPECT_EQ(
        ErrorOf([&] { d.contents->RunNode(goods, nullptr, mfsDefault, rpmDefault); }),
        S("Ошибка запуска \"Товары\"! Не зарегистрирован модуль запуска для данного модуля: документы вида "
          "%1")
                .arg(goods->ClassName()) +
            runners);
    EXPECT_EQ(
        ErrorOf([&] { d.contents->RunModule(QString(), S("Без имени"), drmMDIChild, nullptr); }),
        S("Ошибка запуска \"Без имени\"! Не зарегистрирован модуль запуска для данного модуля: документ без "
          "имени модуля") +
            runners);
    // With no caption the module's name takes its place, so it appears twice in the message: as
    // what was opened and as what has no runner.
    EXPECT_EQ(ErrorOf([&] { d.contents->RunModule(S("otchet.xyz"), QString(), drmMDIChild, nullptr); }),
              S("Ошибка запуска \"otchet.xyz\"! Не зарегистрирован модуль запуска для данного модуля: модуль "
                "\"otchet.xyz\"") +
                  runners);

    // A runner that needs its files looks in its own folder for a bare name, and where a name
    // with a folder says otherwise.
    QTemporaryDir units;
    // The recorder has had no file check until now. The option turns it on, and the folder is
    // where bare names are looked up.
    d.recorder.defaultPath = units.path() + u'/';
    d.recorder.options.set(soFileMustExists);
    report->SetModuleName(S("otchet.rec"));
    // The message repeats the name as it was given, without the folder that was searched.
    EXPECT_EQ(ErrorOf([&] { d.contents->RunNode(report, nullptr, mfsDefault, rpmDefault); }),
              S("Файл otchet.rec не найден!"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at once.
    // Existence is all the check asks for.
    QFile(units.filePath(S("otchet.rec"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(ErrorOf([&] { d.contents->RunNode(report, nullptr, mfsDefault, rpmDefault); }), QString());
    // The folder "sub" does not exist. The file of the same name in the runner's own folder must
    // not be taken instead, and the message shows the full path.
    report->SetModuleName(units.filePath(S("sub/otchet.rec")));
    EXPECT_EQ(ErrorOf([&] { d.contents->RunNode(report, nullptr, mfsDefault, rpmDefault); }),
              S("Файл %1 не найден!").arg(units.filePath(S("sub/otchet.rec"))));
    // Of all the attempts in this test only the one with the file in place reached the runner.
    EXPECT_EQ(d.runs, QStringList{S("запись: Отчёт")});
    // A name made up of blanks counts as no name at all, and has a message of its own.
    EXPECT_EQ(ErrorOf([] { CheckModuleFile(S("  "), QString(), false); }), S("Не указано имя файла!"));
}

// Both nodes open the same form class, and only the last argument of AddDocument sets them apart.
// What happens on a second run therefore depends on the node and not on the form.
TEST(ContentsServices, AnOpenSingleInstanceWindowComesForwardAndAMultiInstanceOneOpensAgain) {
    ContentsDesk d;
    TCustomQzDocumentNode* single = d.AddDocument(nullptr, S("Склад"), S("TfmStockForm.class"));
    TCustomQzDocumentNode* multi = d.AddDocument(nullptr, S("Касса"), S("TfmStockForm.class"), true);
    const auto first = d.contents->RunNode(single, nullptr, mfsDefault, rpmDefault);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(d.desk.history->Count(), 1);
    const auto other = d.contents->RunNode(multi, nullptr, mfsDefault, rpmDefault);
    ASSERT_EQ(d.desk.history->Count(), 2);
    EXPECT_EQ(d.desk.history->ActiveIndex(), 1);
    EXPECT_FALSE(qobject_cast<TfmConsoleFormBase*>(other->GetForm())->SuppressCaptionUpdate());

    // The second run gives back the very module of the first. The window count stays at 2, and the
    // active index returns to 0, the place the window had from the start.
    EXPECT_EQ(d.contents->RunNode(single, nullptr, mfsDefault, rpmDefault), first);
    EXPECT_EQ(d.desk.history->Count(), 2);
    EXPECT_EQ(d.desk.history->ActiveIndex(), 0);
    EXPECT_EQ(d.desk.area->activeSubWindow()->widget(), first->GetForm());
    // The multi-instance node yields a new module each time, so the window list grows to 3.
    EXPECT_NE(d.contents->RunNode(multi, nullptr, mfsDefault, rpmDefault), other);
    EXPECT_EQ(d.desk.history->Count(), 3);
}

TEST(ContentsServices, TheLastStateComesBackToVisiblePagesOnly) {
    ContentsDesk d;
    TQzContents hiddenCatalog;
    hiddenCatalog.SetCaption(S("Скрытый"));
    // Hiding a catalog's root node hides the page made from it. The page still keeps its index in
    // the group.
    hiddenCatalog.GetRootNode()->SetVisible(false);
    TQzContents cash;
    cash.SetCaption(S("Касса"));
    // Inserted in front, so after the rebuild the pages are "Скрытый" at 0, "Склад" at 1 and
    // "Касса" at 2.
    d.producer->catalogs.insert(d.producer->catalogs.begin(), {&hiddenCatalog, S("Скрытый")});
    d.producer->catalogs.emplace_back(&cash, S("Касса"));
    d.contents->RebuildGroups();
    const auto group = d.contents->GetGroup(0);
    TContentsFormSettings& settings = ContentsFormSettings();

    // Nothing saved: the first page only when it is visible; here it is not.
    settings.SetStringOption(csoLastSelectedPage, QString());
    d.contents->RestoreLastState();
    // The second page is visible, yet it is not tried: with nothing saved, only the first page is
    // considered.
    EXPECT_EQ(d.contents->GetActivePage(), nullptr);
    d.contents->SetActivePage(group->GetPages(2));
    d.contents->SaveLastState();
    EXPECT_EQ(settings.GetStringOption(csoLastSelectedPage), group->GetPages(2)->GetID());
    // No document was selected on the page, so the saved item is empty.
    EXPECT_EQ(settings.GetStringOption(csoLastSelectedItem), QString());
    // The active page is cleared first, so that "Касса" can only have come back through the
    // restore.
    d.contents->SetActivePage(nullptr);
    d.contents->RestoreLastState();
    EXPECT_EQ(d.contents->GetActivePage()->GetCaption(), S("Касса"));
    // A saved page that is hidden now is passed over.
    settings.SetStringOption(csoLastSelectedPage, group->GetPages(0)->GetID());
    // Unlike the case with nothing saved, a saved page that turns out hidden leads on to a visible
    // one, here "Склад" at index 1, even though "Касса" was active until now.
    d.contents->RestoreLastState();
    EXPECT_EQ(d.contents->GetActivePage()->GetCaption(), S("Склад"));
}

TEST(ContentsServices, AutoRunDocumentsAndTheHomeNode) {
    ContentsDesk d;
    TCustomQzDocumentNode* morning = d.AddDocument(nullptr, S("Утро"), S("utro.rec"));
    morning->SetOptions(cdoAutoRun);
    TCustomQzContentNode* required = d.AddFolder(nullptr, S("System Info"));
    // The folder is recognised by this fixed ID and not by its caption. Documents below it count
    // as required nodes, which the second half of the test relies on.
    required->SetID(TGUID::Parse("{061BAD35-A9DE-4A1D-8C55-914C1D6C848D}"));
    TCustomQzDocumentNode* hidden = d.AddDocument(required, S("Служебный"), S("sluzh.rec"));
    TCustomQzDocumentNode* home = d.AddDocument(nullptr, S("Главная"), S("glavnaya.rec"));
    d.contents->RebuildGroups();
    TContentsFormSettings& settings = ContentsFormSettings();
    // The home node needs all three settings: the switch, the catalog's ID and the node's ID.
    settings.SetBooleanOption(cboAutoOpenStartPage, true);
    settings.SetStringOption(csoStartPage, GUIDToString(d.catalog.GetID()));
    settings.SetStringOption(csoStartItem, home->GetID());
    d.contents->AutoRunContents();
    // Auto-run documents come first and the home node last. "Главная" is not marked for auto-run,
    // so it can only have been run as the home node.
    EXPECT_EQ(d.runs, (QStringList{S("запись: Утро"), S("запись: Главная")}));

    // A listener that takes the catalog keeps its auto-run documents; a home node among the
    // required nodes is never run.
    TakingListener listener;
    listener.takeAutoRun = true;
    d.contents->AddHooker(listener.GetInterface<IContentsEvents>());
    // An empty run list now needs both rules at once: the listener holds back "Утро", and the
    // place of "Служебный" below the required folder rules it out as home node.
    settings.SetStringOption(csoStartItem, hidden->GetID());
    d.runs.clear();
    d.contents->AutoRunContents();
    EXPECT_TRUE(d.runs.isEmpty());
    d.contents->RemoveHooker(listener.GetInterface<IContentsEvents>());
    // The settings object is shared by the whole process, so the switch goes off again before
    // other tests use it.
    settings.SetBooleanOption(cboAutoOpenStartPage, false);
}

} // namespace
