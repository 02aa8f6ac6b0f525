// The runner registry: registration rules, lookups by name and node in registration order,
// extension and prefix lists, and the file filter of the open dialog.

#include "support/ModKitFakes.h"

#include <catalog/QzContents.h>
#include <modkit/FormClasses.h>
#include <modkit/QzHandlerModules.h>
#include <variant/PackageDemand.h>

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The tests work on the one global list of runners: they register TestRunner objects with their
// extensions, then ask for a runner by file name or by catalog node and check who answers. A
// runner leaves the list when it is destroyed, so those on a test's stack need no explicit
// removal. IndexOf compares addresses only and gives -1 for a runner that is not listed. The
// library's own runner is expected at the front and without a description, so the test that
// empties the list has to put one back.
int IndexOf(TObject* runner) {
    const std::vector<TRunnerEntry>& list = RunnersList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].runner == runner) return int(i);
    return -1;
}

TEST(RunnerRegistry, HandlerModuleRunnerComesFirst) {
    // Stops the test on an empty list, where front() would be undefined behaviour.
    ASSERT_FALSE(RunnersList().empty());
    const TRunnerEntry& first = RunnersList().front();
    EXPECT_EQ(first.extensions, u".class");
    EXPECT_NE(dynamic_cast<TQzHandlerModuleRunner*>(first.runner), nullptr);
}

TEST(RunnerRegistry, RegistrationKeepsOneEntryPerRunner) {
    const size_t before = RunnersList().size();
    TestRunner runner;
    // The trailing separator is dropped on registration, so the stored list is ".cub;.chart".
    RegisterModuleRunner(&runner, QStringLiteral(".cub;.chart;"));
    // A second registration of the same runner changes nothing: no entry is added and ".other"
    // does not replace the first extensions.
    RegisterModuleRunner(&runner, QStringLiteral(".other"));
    RegisterModuleRunner(nullptr, QStringLiteral(".x"));
    ASSERT_EQ(RunnersList().size(), before + 1);
    EXPECT_EQ(RunnersList().back().extensions, u".cub;.chart");

    TestRunner separatorOnly;
    // A lone separator leaves an empty extension list, but the runner is still registered.
    RegisterModuleRunner(&separatorOnly, QStringLiteral(";"));
    EXPECT_EQ(RunnersList().back().extensions, u"");

    UnRegisterModuleRunner(&runner);
    EXPECT_EQ(IndexOf(&runner), -1);
    UnRegisterModuleRunner(&runner); // absent: nothing
    UnRegisterModuleRunner(nullptr);
    // One more than at the start, because separatorOnly is still listed; the repeated and the null
    // removal took nothing else out.
    EXPECT_EQ(RunnersList().size(), before + 1);
}

TEST(RunnerRegistry, FreedRunnerLeavesTheList) {
    auto* runner = new TestRunner(QStringLiteral(".frf"));
    RegisterModuleRunner(runner, runner->Extensions());
    ASSERT_GE(IndexOf(runner), 0);
    delete runner;
    // The pointer serves only as an address to look for; the deleted object is not read.
    EXPECT_EQ(IndexOf(runner), -1);
}

TEST(RunnerRegistry, FreeModuleRunnersFreesEveryRunner) {
    int freed = 0;
    for (int i = 0; i < 3; ++i) {
        // These must come from the heap, since FreeModuleRunners deletes what is registered. For
        // the same reason no runner on a stack may be listed at that call.
        auto* runner = new TestRunner;
        runner->freed = &freed;
        RegisterModuleRunner(runner, QString());
    }
    // The library's runner is deleted as well but has no counter, so the count is 3. The list is
    // then empty, which is why the runner registered afterwards lands at the front again.
    FreeModuleRunners();
    EXPECT_EQ(freed, 3);
    EXPECT_TRUE(RunnersList().empty());
    // The library's own runner is put back, as the library's start would have it.
    RegisterModuleRunner(new TQzHandlerModuleRunner, QStringLiteral(".class"));
}

TEST(RunnerRegistry, ExtensionAndPrefixLists) {
    struct Case {
        const char* list;
        const char* item;
        bool ext;
        bool prefix;
    };
    const Case cases[] = {
        {".cub;.chart", ".CUB", true, true},
        {".CUB;.chart", ".chart", true, true},
        {".cub;.chart;", ".char", false, false},
        {".cub", "", false, false},
        {".cub", ".cube", false, true},
        {"http://;ftp://", "HTTP://host/page", false, true},
        {"http://;;ftp://", "gopher://", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidExt(QString::fromUtf8(c.list), QString::fromUtf8(c.item)), c.ext)
            << c.list << " " << c.item;
        EXPECT_EQ(IsValidPrefix(QString::fromUtf8(c.list), QString::fromUtf8(c.item)), c.prefix)
            << c.list << " " << c.item;
    }
}

TEST(RunnerRegistry, LookupByNameAsksInRegistrationOrder) {
    TestRunner first(QStringLiteral(".cub"));
    // Each runner reports a different option, so the options that come back tell which runner was
    // asked last.
    first.options.set(soFileMustExists);
    // Both runners claim the cub extension, so only registration order decides between them.
    TestRunner second(QStringLiteral(".CUB;.chart"));
    second.options.set(soCheckAppList);
    RegisterModuleRunner(&first, first.Extensions());
    RegisterModuleRunner(&second, second.Extensions());

    TQzRunnerSupportOptions options;
    // The cast turns the runner into the interface type first, so that both sides of the
    // comparison are the same kind of pointer. With several bases the interface may lie at another
    // address than the object.
    EXPECT_EQ(GetConsoleModuleRunner(QStringLiteral("Продажи.Cub"), drmMDIChild, nullptr, options).get(),
              static_cast<IConsoleModuleRunner*>(&first));
    EXPECT_TRUE(options.test(soFileMustExists));
    // The trailing space must not become part of the extension, and the folders before the name do
    // not matter.
    EXPECT_EQ(
        GetConsoleModuleRunner(QStringLiteral("Z:\\Отчёты\\Итоги.chart "), drmModal, nullptr, options).get(),
        static_cast<IConsoleModuleRunner*>(&second));
    EXPECT_TRUE(options.test(soCheckAppList));

    // Nobody claims a name without extension; the options are those of the last runner asked.
    options.reset();
    EXPECT_EQ(GetConsoleModuleRunner(QStringLiteral("Продажи"), drmMDIChild, nullptr, options), nullptr);
    EXPECT_TRUE(options.test(soCheckAppList));
    EXPECT_FALSE(options.test(soFileMustExists));

    // A runner without extensions never claims a name.
    TestRunner byClass;
    EXPECT_FALSE(byClass.IsSupports(QStringLiteral("Продажи.cub"), drmMDIChild, nullptr, options));
}

// A program whose package lists are still to load: asking for a runner or a form class loads
// what it needs first (the runners' list, or every list for a class nobody registered), so the
// answer is the one a start that loaded everything would give.
TEST(RunnerRegistry, AskingLoadsThePendingPackagesFirst) {
    TestRunner late(QStringLiteral(".late"));
    late.description = QStringLiteral("Поздний модуль");
    std::vector<TPackageListKind> asked;
    // The loader holds references to locals of this test, so it has to be removed before the test
    // ends.
    SetPendingPackagesLoader([&](TPackageListKind last) {
        asked.push_back(last);
        // Relies on the order of the enum: a request names the last list wanted and includes the
        // ones before it. A repeated registration is harmless, as each runner has one entry.
        if (last >= plkRunners) RegisterModuleRunner(&late, late.Extensions());
        // The form class arrives only with the last list, so GetFormClass can find it only by
        // asking for everything.
        if (last == plkPlugins)
            RegisterFormClass(FormClassOf<QWidget>(QStringLiteral("TfrmLate"), QStringLiteral("Поздняя форма")));
    });
    TQzRunnerSupportOptions options;
    EXPECT_EQ(GetConsoleModuleRunner(QStringLiteral("Итоги.late"), drmMDIChild, nullptr, options).get(),
              static_cast<IConsoleModuleRunner*>(&late));
    EXPECT_TRUE(GetFilesFilterStr().contains(QStringLiteral("Поздний модуль|*.late")));
    EXPECT_TRUE(GetFormClass(QStringLiteral("TfrmLate")));
    // A class that is there asks for nothing.
    EXPECT_TRUE(GetFormClass(QStringLiteral("TfrmLate")));
    SetPendingPackagesLoader(nullptr);
    // The lookup by name and the file filter each ask for the runners, the first GetFormClass asks
    // for all lists, and the second finds its class and asks for nothing.
    EXPECT_EQ(asked, (std::vector<TPackageListKind>{plkRunners, plkRunners, plkPlugins}));
    EXPECT_TRUE(GetConsoleModuleRunner(QStringLiteral("Итоги.late"), drmMDIChild, nullptr, options));
    // Form classes are registered globally and this one would remain for later tests.
    UnRegisterFormClass(QStringLiteral("TfrmLate"));
    UnRegisterModuleRunner(&late);
}

TEST(RunnerRegistry, LookupByNodeUsesTheDocumentsModuleName) {
    TestRunner cubes(QStringLiteral(".cub"));
    RegisterModuleRunner(&cubes, cubes.Extensions());
    TQzContents contents;
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzDocumentNode* document =
        root->AddModule(nullptr, QStringLiteral("Продажи"), QString(), drmModal);
    // The caption has no extension, so the lookup can succeed only through the module name.
    document->SetModuleName(QStringLiteral("sales.cub"));
    TCustomQzContentNode* folder = root->AddFolder(nullptr, QStringLiteral("Отчёты"), QString());

    TQzRunnerSupportOptions options;
    EXPECT_EQ(GetConsoleModuleRunner(document, nullptr, options).get(),
              static_cast<IConsoleModuleRunner*>(&cubes));
    options.set(soCheckUpdateFromServer);
    EXPECT_EQ(GetConsoleModuleRunner(folder, nullptr, options), nullptr);
    EXPECT_TRUE(options.test(soCheckUpdateFromServer)); // a folder leaves the options alone
}

TEST(RunnerRegistry, RunByNodeNeedsADocumentNode) {
    TestRunner runner;
    TQzContents contents;
    TCustomQzContentNode* folder =
        contents.GetRootNode()->AddFolder(nullptr, QStringLiteral("Отчёты"), QString());
    // A folder is a valid node but no document, and it raises the same exception type as a null
    // node.
    EXPECT_THROW(runner.Run(folder, nullptr, mfsDefault, rpmDefault), EQzModuleError);
    try {
        runner.Run(nullptr, nullptr, mfsModal, rpmDefault);
        FAIL() << "a run without node";
    } catch (const EQzModuleError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cant't create object TCustomQzModule. Run node is nil."));
    }
}

TEST(RunnerRegistry, FilesFilterListsDescribedRunners) {
    // Only described runners count: the library's own runner has no description.
    EXPECT_EQ(GetFilesFilterStr(), u"");
    TestRunner cubes(QStringLiteral(".cub"));
    cubes.description = QStringLiteral("Кубы");
    TestRunner silent(QStringLiteral(".txt"));
    TestRunner reports(QStringLiteral(".frf;.frp"));
    reports.description = QStringLiteral("Отчёты");
    for (TestRunner* runner : {&cubes, &silent, &reports})
        RegisterModuleRunner(runner, runner->Extensions());
    // Each runner gives its description, a bar and its masks, with an asterisk before each
    // extension: ".frf;.frp" becomes "*.frf;*.frp". Runners follow in registration order, and the
    // one without a description is left out despite its extension.
    EXPECT_EQ(GetFilesFilterStr(), u"Кубы|*.cub|Отчёты|*.frf;*.frp");
}

TEST(RunnerRegistry, AModuleKindIsNamedByItsFormClassOrItsRunner) {
    TFormClass picker;
    picker.name = QStringLiteral("TfrmPicker");
    picker.caption = QStringLiteral("Выбор из дерева");
    // Only the caption is wanted here, so the creator has no widget to give.
    picker.create = [](const std::shared_ptr<IConsoleModule>&) -> QWidget* { return nullptr; };
    RegisterFormClass(picker);
    TestRunner cubes(QStringLiteral(".cub"));
    cubes.description = QStringLiteral("Кубы");
    TestRunner silent(QStringLiteral(".txt"));
    for (TestRunner* runner : {&cubes, &silent})
        RegisterModuleRunner(runner, runner->Extensions());

    // For a .class name the part before the extension is looked up among the form classes,
    // ignoring case; other names take the description of the runner that claims the extension. An
    // unknown class, a runner without description and a name nobody claims all give an empty text.
    const std::pair<const char*, const char*> cases[] = {{"TfrmPicker.class", "Выбор из дерева"},
                                                         {"tfrmpicker.CLASS", "Выбор из дерева"},
                                                         {"TfrmUnknown.class", ""},
                                                         {"Reports/sales.cub", "Кубы"},
                                                         {"notes.txt", ""},
                                                         {"noextension", ""},
                                                         {"", ""}};
    for (const auto& [name, caption] : cases)
        EXPECT_EQ(ModuleKindCaption(QString::fromUtf8(name)), QString::fromUtf8(caption)) << name;
    UnRegisterFormClass(picker.name);
}

TEST(RunnerRegistry, FullModuleNameTakesTheDefaultPathForABareName) {
    TestRunner runner;
    runner.defaultPath = QStringLiteral("/opt/vorna/Units/");
    EXPECT_EQ(runner.GetFullModuleName(QStringLiteral("sales.cub")), u"/opt/vorna/Units/sales.cub");
    // A backslash already makes this a name with a folder, so it comes back unchanged, separators
    // included.
    EXPECT_EQ(runner.GetFullModuleName(QStringLiteral("Reports\\sales.cub")), u"Reports\\sales.cub");
}

} // namespace
