/*
 * Checks the free functions that pass actions and events to the console, and the lists around it:
 * action tables, registries of setup items, hookers and document types, dictionaries and global
 * listeners. Forwarding tests create a ConsoleScope with a fake console whose hookers and modules
 * write to a shared log, so the log shows both who was asked and in what order. Several registries
 * belong to the whole process, so tests that add to them remove their entries at the end.
 */
#include "support/FakeConsole.h"

#include <corelib/BitmapResources.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/QzParams.h>

#include <gtest/gtest.h>

namespace {

TEST(ConsoleForwarding, WithoutConsoleEveryRoutineAnswersNeutrally) {
    // The neutral answers hold just while no console is installed, so a console left behind by
    // another test stops this one here.
    ASSERT_FALSE(ConsoleInterface);
    Variant params = 5;
    EXPECT_FALSE(SendConsoleAction(29));
    EXPECT_FALSE(SendParamConsoleAction(29, params));
    EXPECT_EQ(RegisterUserEvent(QStringLiteral("X")), 0u);
    EXPECT_FALSE(SendUserEvent(nullptr, 1, params));
    EXPECT_FALSE(SendUserEventEx(nullptr, QStringLiteral("X"), params));
    EXPECT_EQ(params.ToInt(), 5);
}

struct ActionCase {
    const char* name;
    TConsoleAction action;
    bool firstHookerHandles;
    bool documentHandles;
    bool expected;
    QStringList log;
};

TEST(ConsoleForwarding, ActionsRunBeforeHooksThenTheActionThenAfterHooks) {
    // A hooker that handles the action ends the before round and skips the action itself: B.before
    // and console.action are missing from the last log. The after hooks still run for both
    // hookers, also when nobody handled the action and the result is false.
    const ActionCase cases[] = {
        {"console's own action",
         29,
         false,
         false,
         true,
         {"A.before 29", "B.before 29", "console.action 29", "A.after 29", "B.after 29"}},
        {"action of the active document",
         13,
         false,
         true,
         true,
         {"A.before 13", "B.before 13", "doc.action 13", "A.after 13", "B.after 13"}},
        {"nobody handles it",
         13,
         false,
         false,
         false,
         {"A.before 13", "B.before 13", "doc.action 13", "A.after 13", "B.after 13"}},
        {"a hooker handles it first", 29, true, false, true, {"A.before 29", "A.after 29", "B.after 29"}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleScope scope;
        // Makes 29 the console's own; 13 is left for the active document.
        scope.console->ownActions.set(29);
        auto a = std::make_shared<FakeHooker>(scope.log, QStringLiteral("A"));
        auto b = std::make_shared<FakeHooker>(scope.log, QStringLiteral("B"));
        a->handlesActions = c.firstHookerHandles;
        scope.console->AddHooker(a);
        scope.console->AddHooker(b);
        // Added a second time on purpose: A must still appear once per round.
        scope.console->AddHooker(a);
        auto document = std::make_shared<FakeModule>(scope.log, QStringLiteral("doc"));
        document->handlesActions = c.documentHandles;
        scope.modules->modules.push_back(document);
        scope.modules->active = 0;

        EXPECT_EQ(SendConsoleAction(c.action), c.expected);
        EXPECT_EQ(scope.log, c.log);
    }
}

TEST(ConsoleForwarding, ParamsReachTheActionAndItsErrorReachesTheCaller) {
    ConsoleScope scope;
    scope.console->ownActions.set(47);
    // Writes its answer into the same Variant, which is how the caller gets a result back.
    scope.console->onOwnAction = [](TConsoleAction, Variant& params) {
        if (params.IsEmpty()) throw Exception(QStringLiteral("Нет страницы"));
        params = Variant(QStringLiteral("открыто: ") + params.ToString());
    };
    Variant page = QStringLiteral("Общие");
    EXPECT_TRUE(SendParamConsoleAction(47, page));
    EXPECT_EQ(page.ToString(), QStringLiteral("открыто: Общие"));
    // This form carries no params, so the handler sees an empty Variant and throws; the exception
    // must pass through to the sender.
    EXPECT_THROW(SendConsoleAction(47), Exception);
}

// Event codes start at 1 in order of registration, and a name that differs in case keeps its code.
TEST(ConsoleForwarding, UserEventsAreRegisteredByNameAndOfferedToListenersThenDocuments) {
    ConsoleScope scope;
    EXPECT_EQ(RegisterUserEvent(QStringLiteral("Обновить")), 1u);
    EXPECT_EQ(RegisterUserEvent(QStringLiteral("Печать")), 2u);
    EXPECT_EQ(RegisterUserEvent(QStringLiteral("обновить")), 1u);

    auto a = std::make_shared<FakeHooker>(scope.log, QStringLiteral("A"));
    scope.console->AddHooker(a);
    auto first = std::make_shared<FakeModule>(scope.log, QStringLiteral("doc1"));
    auto second = std::make_shared<FakeModule>(scope.log, QStringLiteral("doc2"));
    auto third = std::make_shared<FakeModule>(scope.log, QStringLiteral("doc3"));
    second->handlesEvents = true;
    scope.modules->modules = {first, second, third};

    Variant params;
    // The name is new, so sending registers it as 3. The second document handles the event and the
    // third is not asked.
    EXPECT_TRUE(SendUserEventEx(nullptr, QStringLiteral("Итоги"), params));
    EXPECT_EQ(scope.log, QStringList({"A.event 3", "doc1.event 3", "doc2.event 3"}));

    scope.log.clear();
    // Once a hooker handles the event, no document is asked.
    a->handlesEvents = true;
    EXPECT_TRUE(SendUserEvent(nullptr, 2, params));
    EXPECT_EQ(scope.log, QStringList({"A.event 2"}));
}

// The built-in codes are 0 to 62, so the first registered action gets 63. Registering the name
// again in other case returns the same code.
TEST(ConsoleForwarding, RegisteredActionsGetCodesAfterTheBuiltInOnes) {
    ConsoleScope scope;
    EXPECT_EQ(scope.console->IndexOfActionName(QStringLiteral("actHdrPrior")), 62);
    EXPECT_EQ(scope.console->RegisterAction(QStringLiteral("actMyReport"), QStringLiteral("Отчёт"), {}, {}, 0,
                                            QImage(), {}),
              63);
    EXPECT_EQ(scope.console->RegisterAction(QStringLiteral("ACTMYREPORT"), {}, {}, {}, 0, QImage(), {}), 63);
    EXPECT_EQ(scope.console->actionObjectNames.value(QStringLiteral("actMyReport")),
              QStringLiteral("Action_MyReport"));
    EXPECT_EQ(scope.console->menuItemNames.value(QStringLiteral("actMyReport")),
              QStringLiteral("Menu_MyReport"));
}

// The prefix is compared with case, so actOpen loses it and ActOpen does not. The bare act leaves
// an empty rest, giving Action_.
TEST(ConsoleNames, LeadingActIsDroppedOnlyWhenSoWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"actOpen", "Open"},
        {"Refresh", "Refresh"},
        {"ActOpen", "ActOpen"},
        {"ACTOpen", "ACTOpen"},
        {"act", ""},
        {"", ""},
        {"ac", "ac"},
    };
    for (const auto& [name, rest] : cases) {
        EXPECT_EQ(GetActionObjectName(QString::fromUtf8(name)),
                  QStringLiteral("Action_") + QString::fromUtf8(rest));
        EXPECT_EQ(GetMenuItemName(QString::fromUtf8(name)),
                  QStringLiteral("Menu_") + QString::fromUtf8(rest));
    }
}

// An action code is the index into the table, so a row inserted in the middle would shift the
// codes after it. An empty picture name marks an action without a picture.
TEST(ConsoleActionsTable, NamesAndPicturesByCode) {
    ASSERT_EQ(cInternalConsoleActions.size(), 63u);
    const std::tuple<int, const char*, const char*> rows[] = {
        {0, "actLoadData", "Qz_LOADDATA"},
        {4, "actEditRecord", "Qz_EDITDATA"},
        {10, "actSortCancel", ""},
        {28, "actOpen", "Qz_OPEN"},
        {29, "actClose", "Qz_CLOSE"},
        {42, "actConnect", "Qz_SERVERCONNECT"},
        {46, "actAbout", ""},
        {59, "actReportLinks", ""},
        {62, "actHdrPrior", "Qz_HDRPRIOR"},
    };
    for (const auto& [code, name, image] : rows) {
        EXPECT_STREQ(cInternalConsoleActions[code].ActionName, name) << code;
        EXPECT_STREQ(cInternalConsoleActions[code].ImageName, image) << code;
    }
    for (const auto& action : cInternalConsoleActions) {
        EXPECT_LE(qstrlen(action.ActionName), 22u);
        if (!*action.ImageName) continue;
        const QImage picture = FindBitmapResource(QLatin1String(action.ImageName));
        EXPECT_EQ(picture.size(), QSize(16, 16)) << action.ImageName;
        // Pixel (0, 15) is the bottom left corner of a 16 by 16 picture and has to be fully
        // transparent.
        EXPECT_EQ(qAlpha(picture.pixel(0, 15)), 0) << action.ImageName;
    }
}

// Order matters here, as entries are looked up by position: 0, 7 and 20 fix the first, one in the
// middle and the last of 21.
TEST(ConsoleActionsTable, MacroActionsInTheirOrder) {
    ASSERT_EQ(cMacrosAvailActions.size(), 21u);
    EXPECT_EQ(cMacrosAvailActions[0].Action, 29);
    EXPECT_EQ(cMacrosAvailActions[0].Caption, QStringLiteral("Закрыть активное окно"));
    EXPECT_EQ(cMacrosAvailActions[7].Action, 26);
    EXPECT_EQ(cMacrosAvailActions[7].Caption, QStringLiteral("Показать/Скрыть Содержание"));
    EXPECT_EQ(cMacrosAvailActions[20].Action, 7);
    EXPECT_EQ(cMacrosAvailActions[20].Caption, QStringLiteral("Отменить изменения"));
}

// --- Registries ---

class SetupItem : public TObject, public virtual IConsoleSetupItem {
public:
    void Initialize() override {}
    void Finalize() override {}
    void Apply() override {}
    void Changed() override {}
    int GetPageCount() override { return 0; }
    QWidget* GetPageWinControl(int) override { return nullptr; }
    bool GetPageImage(int, QImage&) override { return false; }
    bool GetPageLargeImage(int, QImage&) override { return false; }
    QString GetPageCaption(int) override { return {}; }
    QString GetPageTitle(int) override { return {}; }
    QString GetPageSubTitle(int) override { return {}; }
};

// Stands in two roles: a hooker for module events, and in the global events test a listener
// without IGlobalEvents.
class ModulesListener : public TObject, public virtual IConsoleModulesEvents {
public:
    void ModuleNotification(const std::shared_ptr<IConsoleModule>&, TQzModuleNotification) override {}
};

// Registering twice keeps one entry, and removing something not registered, or already removed,
// changes nothing.
TEST(ConsoleRegistries, ItemsAndHookersAreListedOnce) {
    auto item = std::make_shared<SetupItem>();
    auto other = std::make_shared<SetupItem>();
    UnRegisterSetupItem(other);
    RegisterSetupItem(item);
    RegisterSetupItem(item);
    EXPECT_EQ(ConsoleSetupItems().GetCount(), 1);
    UnRegisterSetupItem(other);
    EXPECT_EQ(ConsoleSetupItems().GetCount(), 1);
    UnRegisterSetupItem(item);
    EXPECT_EQ(ConsoleSetupItems().GetCount(), 0);

    auto listener = std::make_shared<ModulesListener>();
    RegisterConsoleModulesEventsHooker(listener);
    RegisterConsoleModulesEventsHooker(listener);
    EXPECT_EQ(ConsoleModulesHookers().GetCount(), 1);
    UnRegisterConsoleModulesEventsHooker(listener);
    UnRegisterConsoleModulesEventsHooker(listener);
    EXPECT_EQ(ConsoleModulesHookers().GetCount(), 0);
}

TEST(ConsoleRegistries, DocumentTypesTakeTheirPictureFromTheModule) {
    TConsoleDocTypes& types = ConsoleDocTypes();
    // The list is shared by the process, so positions are checked relative to its count on entry.
    const int before = types.Count();
    int module = 0;
    // No module gives -1 and adds nothing, although the picture exists.
    EXPECT_EQ(RegDocTypeByClassName(QStringLiteral("TQzOpenDoc"), nullptr, QStringLiteral("Qz_OPEN")), -1);
    EXPECT_EQ(types.Count(), before);

    EXPECT_EQ(RegDocTypeByClassName(QStringLiteral("TQzOpenDoc"), &module, QStringLiteral("Qz_OPEN")),
              before);
    // Without a picture name the class name serves as one, which is why a class is called Qz_HELP
    // here.
    EXPECT_EQ(RegDocTypeByClassName(QStringLiteral("Qz_HELP"), &module), before + 1);
    // The same class name may be added again; IndexOf then finds the earlier entry.
    EXPECT_EQ(RegDocTypeByClassName(QStringLiteral("TQzOpenDoc"), &module, QStringLiteral("qz_open")),
              before + 2);
    EXPECT_EQ(types.IndexOf(QStringLiteral("tqzopendoc")), before);
    EXPECT_EQ(types.Bitmap(before + 1), FindBitmapResource(QStringLiteral("Qz_HELP")));
    try {
        RegDocTypeByClassName(QStringLiteral("TQzMissing"), &module);
        ADD_FAILURE() << "a missing picture was accepted";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource TQzMissing not found"));
    }
    // Three successful calls, and none for the missing picture: its error leaves no entry behind.
    EXPECT_EQ(types.Count(), before + 3);
    // Deleting at the same position three times works because later entries move up.
    for (int i = 0; i < 3; ++i)
        types.Delete(before);
}

TEST(ConsoleRegistries, ADocumentTypeReadsItsNamedPictureWhenFirstAskedFor) {
    TConsoleDocTypes& types = ConsoleDocTypes();
    const int index = types.AddNamedPicture(QStringLiteral("TQzLateDoc"), QStringLiteral("Qz_HELP"));
    // Adding succeeds although there is no such picture, as the name is not resolved until Bitmap
    // is called.
    const int missing = types.AddNamedPicture(QStringLiteral("TQzMissingDoc"), QStringLiteral("Qz_NOSUCH"));
    EXPECT_EQ(types.Name(missing), QStringLiteral("TQzMissingDoc"));
    EXPECT_EQ(types.Bitmap(index), FindBitmapResource(QStringLiteral("Qz_HELP")));
    EXPECT_EQ(types.Bitmap(index), FindBitmapResource(QStringLiteral("Qz_HELP")));
    // The failure is not remembered as an empty picture: a second request throws the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            types.Bitmap(missing);
            ADD_FAILURE() << "a missing picture was given";
        } catch (const EResNotFound& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Resource Qz_NOSUCH not found"));
        }
    }
    // The later entry goes first, so index still points to the right one.
    types.Delete(missing);
    types.Delete(index);
}

TEST(ConsoleRegistries, GlobalUserParamsIsOneListForTheProcess) {
    EXPECT_EQ(&GlobalUserParams(), &GlobalUserParams());
}

// --- Dictionaries ---

class Dictionary : public TObject, public virtual IDictionaryItem {
public:
    Dictionary(const QString& id, const QString& caption) : m_id(id), m_caption(caption) {}

    QString GetCaption() override { return m_caption; }
    QString GetDictID() override { return m_id; }
    bool Execute(QString& text, Variant& value) override {
        text = m_caption;
        value = m_id;
        return true;
    }
    TDictionaryType GetDictType() override { return dtDropDownList; }
    void GetDisplayValues(QStringList& strings) override { strings << m_caption + QStringLiteral(" 1"); }
    void GetKeyValues(QStringList& strings) override { strings << QStringLiteral("1"); }

private:
    QString m_id;
    QString m_caption;
};

// Adds its dictionaries anew at each refresh. calls counts the requests, failed ones included,
// since it is raised before the throw.
class DictionaryProvider : public TObject, public virtual IDictionaryEvents {
public:
    explicit DictionaryProvider(std::vector<std::pair<QString, QString>> items) : m_items(std::move(items)) {}
    bool fails = false;
    int calls = 0;

    void RegisterDictionaries(const std::shared_ptr<IDictionaryList>& list) override {
        ++calls;
        if (fails) throw Exception(QStringLiteral("Провайдер словарей недоступен"));
        for (const auto& [id, caption] : m_items)
            list->Add(std::make_shared<Dictionary>(id, caption));
    }

private:
    std::vector<std::pair<QString, QString>> m_items;
};

// The providers are registered with first given twice, then refreshed once, so tests start with
// three dictionaries and calls at 1.
struct Dictionaries : ::testing::Test {
    std::shared_ptr<IDictionaryList> list = std::make_shared<TDictionaryList>();
    std::shared_ptr<DictionaryProvider> first = std::make_shared<DictionaryProvider>(
        std::vector<std::pair<QString, QString>>{{"CITY", "Города"}, {"BANK", "Банки"}});
    std::shared_ptr<DictionaryProvider> second = std::make_shared<DictionaryProvider>(
        std::vector<std::pair<QString, QString>>{{"Staff", "Сотрудники"}});

    Dictionaries() {
        list->AddDictionaryHooker(first);
        list->AddDictionaryHooker(second);
        list->AddDictionaryHooker(first);
        list->RefreshDictionaries();
    }
};

// The second refresh brings first->calls to 2, not more, which shows that the double registration
// was dropped. Three names instead of six show that the list is emptied before it is filled.
TEST_F(Dictionaries, ListedInRegistrationOrderAndRefreshedFromScratch) {
    list->RefreshDictionaries();
    EXPECT_EQ(first->calls, 2);
    QStringList names;
    TDictionaryItems items;
    list->GetDictionaryNames(names, items);
    EXPECT_EQ(names, QStringList({"CITY=Города", "BANK=Банки", "Staff=Сотрудники"}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->GetCaption(), QStringLiteral("Банки"));

    list->RemoveDictionaryHooker(second);
    list->RefreshDictionaries();
    EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(Dictionaries, FoundByIdIgnoringCase) {
    ASSERT_TRUE(list->FindDictionary(QStringLiteral("staff")));
    EXPECT_EQ(list->FindDictionary(QStringLiteral("STAFF"))->GetCaption(), QStringLiteral("Сотрудники"));
    EXPECT_FALSE(list->FindDictionary(QStringLiteral("NOPE")));

    QString text;
    Variant value;
    EXPECT_TRUE(list->ExecuteDictionary(QStringLiteral("bank"), text, value));
    EXPECT_EQ(text, QStringLiteral("Банки"));
    EXPECT_EQ(value.ToString(), QStringLiteral("BANK"));

    // The old entry must go: the values replace what the list held, and an unknown id leaves it
    // empty rather than raising an error.
    QStringList strings{QStringLiteral("старое")};
    list->GetDictionaryDisplayValues(QStringLiteral("city"), strings);
    EXPECT_EQ(strings, QStringList({"Города 1"}));
    list->GetDictionaryKeyValues(QStringLiteral("NOPE"), strings);
    EXPECT_TRUE(strings.isEmpty());
}

// Running an unknown dictionary is an error, whereas FindDictionary answers null for one.
TEST_F(Dictionaries, UnknownDictionaryIsAnError) {
    QString text;
    Variant value;
    try {
        list->ExecuteDictionary(QStringLiteral("PRICES"), text, value);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Словарь PRICES не найден"));
    }
}

// The list is cleared before the providers are asked, so a failure in the first leaves 0 entries.
// The second is not reached: its single call is from the fixture.
TEST_F(Dictionaries, AFailingProviderStopsTheRefresh) {
    first->fails = true;
    EXPECT_THROW(list->RefreshDictionaries(), Exception);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(list->GetCount(), 0);
}

TEST(DictionaryListGlobal, TheProcessListExists) {
    EXPECT_TRUE(DictionaryList());
}

// --- Global events ---

class GlobalListener : public TObject, public virtual IGlobalEvents {
public:
    // Holds the log by reference, so the log has to outlive the listener.
    GlobalListener(QStringList& log, const QString& name) : m_log(log), m_name(name) {}
    void ConsoleInitialized() override { m_log << m_name; }

private:
    QStringList& m_log;
    QString m_name;
};

TEST(GlobalEventsList, NotifiesEachListenerOnceInOrder) {
    QStringList log;
    TGlobalEventsList list;
    auto a = std::make_shared<GlobalListener>(log, QStringLiteral("a"));
    auto b = std::make_shared<GlobalListener>(log, QStringLiteral("b"));
    list.AddListener(a);
    // Accepted but not notified, as it has no IGlobalEvents.
    list.AddListener(std::make_shared<ModulesListener>());
    list.AddListener(b);
    list.AddListener(a);
    list.NotifyConsoleInitialized();
    EXPECT_EQ(log, QStringList({"a", "b"}));
    list.RemoveListener(a);
    list.NotifyConsoleInitialized();
    EXPECT_EQ(log, QStringList({"a", "b", "b"}));
}

// --- Lists and references ---

TEST(InterfaceList, EntriesAreObjectsWhateverInterfaceNamesThem) {
    QStringList log;
    // One object with several interfaces, whose pointers may differ in address; the list has to
    // compare the object behind them.
    auto hooker = std::make_shared<FakeHooker>(log, QStringLiteral("h"));
    TInterfaceList list;
    list.Add(std::static_pointer_cast<IActionsEvents>(hooker));
    EXPECT_EQ(list.IndexOf(std::static_pointer_cast<IConsoleEvents>(hooker)), 0);
    EXPECT_EQ(list.Remove(std::static_pointer_cast<ICommonEvents>(hooker)), 0);
    EXPECT_EQ(list.Remove(hooker), -1);
    try {
        list.Get(0);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (0)"));
    }
}

TEST(NoRefCountObject, ReferencesNeitherOwnNorFreeIt) {
    class Listener : public TNoRefCountInterfacedObject, public virtual IGlobalEvents {
    public:
        void ConsoleInitialized() override {}
    };
    // Lives on the stack, so a reference that owned it would delete it wrongly at the end of the
    // block.
    Listener listener;
    {
        const auto ref = listener.GetInterface<IGlobalEvents>();
        ASSERT_TRUE(ref);
        // Points to the object yet counts no owners: use_count is 0 although the reference is not
        // null.
        EXPECT_EQ(ref.use_count(), 0);
        EXPECT_FALSE(listener.GetInterface<IConsoleEvents>());
    }
    listener.ConsoleInitialized();
}

} // namespace
