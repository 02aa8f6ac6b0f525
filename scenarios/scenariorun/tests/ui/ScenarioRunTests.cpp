// The scenario runner package's own parts: the registry of step kinds, the script executor and
// the runner's walk over a scenario, with the real message boxes answered by the test.

#include "scenariorun/ExecActionsModule.h"
#include "scenariorun/ExecActnsClasses.h"
#include "scenariorun/ExecScriptClasses.h"
#include "scenariorun/MacroItemsChk.h"
#include "scenariorun/ScenarioRunSetup.h"

#include "support/ModalDriver.h"

#include <catalog/QzActTree.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/Files.h>
#include <corelib/IniFiles.h>
#include <corelib/QzIniFiles.h>
#include <coreui/ImgList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzEnterParams.h>
#include <ctrlkit/QzParamsPropertyGrid.h>
#include <modkit/QzRunner.h>
#include <script/ScriptError.h>
#include <script/ScriptValues.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Decodes a literal as UTF-8, so the Russian captions and scripts below keep their letters.
QString Q(const char* text) { return QString::fromUtf8(text); }

// The package's services for the length of one test.
class ScenarioRunScope : public ::testing::Test {
protected:
    // A fresh install per test means the registry starts again with its seven built-in kinds, so
    // the exact counts below hold whatever an earlier test registered.
    void SetUp() override { InstallScenarioRun(); }
    void TearDown() override { UninstallScenarioRun(); }

    // The global pointer gives only the service's interface; GetObjectInstance and the cast reach
    // the concrete registry with its Items and image list. The result is dereferenced unchecked,
    // so call this only between SetUp and TearDown.
    TActionNodeServices& Registry() {
        return *dynamic_cast<TActionNodeServices*>(ActionNodeServices->GetObjectInstance());
    }
};

// ---------------------------------------------------------------- the registry

using ScenarioRunRegistry = ScenarioRunScope;

TEST_F(ScenarioRunRegistry, BuiltInKindsKeepTheirOrderNamesAndPictures) {
    // The row number is the expected picture index, so the order of the rows matters:
    // "TQzActMessageNode" is row 4, and the choice dialog test further down expects image 4 for a
    // message step.
    const struct {
        const char* actionClass;
        const char* name;
        const char* category;
    } expected[] = {{"TQzRunConsoleAppNode", "Модуль", "Выполнить"},
                    {"TQzRunScriptNode", "Скрипт", "Выполнить"},
                    {"TQzConsoleActionNode", "Команда Консоли", "Выполнить"},
                    {"TQzAskQuestionNode", "Вопрос", "Выполнить"},
                    {"TQzActMessageNode", "Сообщение", "Выполнить"},
                    {"TQzCommentActionNode", "Комментарий", "Разное"},
                    {"TQzActionsGroupNode", "Группа", "Разное"}};
    TActionNodeList& items = Registry().Items();
    ASSERT_EQ(items.Count(), 7);
    ASSERT_EQ(Registry().GetImageList()->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        const TActionNodeItem* item = items.FindItem(Q(expected[i].actionClass));
        ASSERT_NE(item, nullptr) << expected[i].actionClass;
        EXPECT_EQ(item->GetImageIndex(), i);
        EXPECT_EQ(item->GetActionName(), Q(expected[i].name));
        EXPECT_EQ(item->Category(), Q(expected[i].category));
        const QImage picture = Registry().GetImageList()->Image(i);
        EXPECT_EQ(picture.size(), QSize(16, 16));
        // In a picture 16 pixels high the rows run from 0 to 15, so (0, 15) is the bottom-left
        // pixel.
        EXPECT_EQ(picture.pixelColor(0, 15).alpha(), 0) << "the bottom-left colour is transparent";
    }
    // An ancestor of registered kinds is not one of them.
    EXPECT_EQ(items.FindItem(Q("TQzActionNode")), nullptr);
    EXPECT_NE(FindNodeClass(Q("TQzRunScriptNode")), nullptr) << "trees can read the kinds back";

    // The stale entry shows that GetCategoriesList replaces the caller's list. Five kinds share
    // "Выполнить", yet it is listed once.
    QStringList categories{Q("старое")};
    ActionNodeServices->GetCategoriesList(categories);
    EXPECT_EQ(categories, (QStringList{Q("Выполнить"), Q("Разное")}));

    // GetItemsByCategory appends instead: the null entry stays at 0 and the five kinds of
    // "Выполнить" take 1 to 5, so the message kind, fifth in the table, is at index 5. The
    // category is asked for in lower case to show that letter case does not matter.
    QList<TObject*> list{nullptr};
    ActionNodeServices->GetItemsByCategory(Q("выполнить"), list);
    ASSERT_EQ(list.size(), 6) << "appended to what was there";
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[5], items.FindItem(Q("TQzActMessageNode")));
}

TEST_F(ScenarioRunRegistry, PicturesStayAlignedAndPagesAreReplacedWhole) {
    TActionNodeServices& registry = Registry();
    // A kind without a picture still takes one place.
    registry.RegisterActionNode(Q("Тест"), Q("TQzExecActionsNode"), nullptr, QString());
    EXPECT_EQ(registry.GetImageList()->Count(), 8);
    // The built-in kinds hold pictures 0 to 6, so the eighth kind gets 7. Without the blank place,
    // a kind registered later would show its neighbour's picture.
    EXPECT_EQ(registry.Items().FindItem(Q("TQzExecActionsNode"))->GetImageIndex(), 7);
    // A missing picture registers nothing.
    EXPECT_THROW(registry.RegisterActionNode(Q("Тест"), Q("TQzActMessageNode"), nullptr, Q("NoSuchPicture")),
                 EResNotFound);
    // Both counts must still be 8 after the exception; if just one had grown, kinds and pictures
    // would be out of step from here on.
    EXPECT_EQ(registry.GetImageList()->Count(), 8);
    EXPECT_EQ(registry.Items().Count(), 8);

    // The page factories are never expected to build anything here; only their number counts. Two
    // pages followed by one leave one, not three.
    const TActionPropertyPageClass page = [](QWidget*) -> QWidget* { return nullptr; };
    registry.RegisterPropertyPages(Q("TQzRunScriptNode"), {page, page});
    registry.RegisterPropertyPages(Q("TQzRunScriptNode"), {page});
    EXPECT_EQ(registry.Items().FindItem(Q("TQzRunScriptNode"))->PropertyPages().size(), 1u);
    registry.RegisterPropertyPages(Q("TQzActionNode"), {page}); // not registered: nothing
    registry.UnRegisterAction(Q("TQzRunScriptNode"));           // kinds stay
    EXPECT_NE(registry.Items().FindItem(Q("TQzRunScriptNode")), nullptr);
}

// ---------------------------------------------------------------- the script executor

class ScenarioRunScript : public ScenarioRunScope {
protected:
    // The container's name matches the routine that the scripts below declare. A container left
    // without a name is refused by the executor even if it has text.
    std::shared_ptr<IScriptContainer> Container(const QString& script) {
        auto container = ActionScriptingServices->CreateScriptContainer();
        container->SetName(Q("Execute"));
        container->SetScript(script);
        return container;
    }
};

TEST_F(ScenarioRunScript, ContainersParamsAndHoldersOfTheService) {
    const auto container = ActionScriptingServices->CreateScriptContainer();
    EXPECT_EQ(container->GetName(), QString());
    EXPECT_EQ(container->GetScriptLanguage(), Q("DelphiScript"));
    EXPECT_EQ(container->GetParams()->GetCount(), 0);
    // Breakpoints are accepted and dropped: the count stays 0.
    container->AddBreakPoint(3);
    EXPECT_EQ(container->GetBreakPointCount(), 0);

    const auto params = container->GetParams();
    // The unnamed parameter has a Null value and takes index 0, which pushes "Сумма" to index 1
    // until Remove(0) below moves it back to the front.
    EXPECT_TRUE(params->CreateParam()->GetValue().IsNull());
    const auto first = params->CreateParam(Q("Сумма"), sptConst, Variant(1));
    // The same name in other letters does not displace the first parameter: the lookup ignores
    // case and still answers with the one created first.
    params->CreateParam(Q("СУММА"), sptVar, Variant(2));
    EXPECT_EQ(params->GetParamByName(Q("сумма")), first);
    EXPECT_EQ(params->GetParamByName(Q("нет")), nullptr);
    params->Remove(0);
    EXPECT_EQ(params->GetParam(0), first);

    const auto holder = ActionScriptingServices->CreateScriptHolder();
    const auto a = Container(Q("")), b = Container(Q(""));
    b->SetName(Q("Other"));
    // Add answers the position of the new container. Names are then found without regard to case,
    // and Remove takes the container itself, not its position.
    EXPECT_EQ(holder->Add(a), 0);
    EXPECT_EQ(holder->Add(b), 1);
    EXPECT_EQ(holder->GetScriptByName(Q("other")), b);
    EXPECT_EQ(holder->GetScriptByName(Q("EXECUTE")), a);
    holder->Remove(a);
    EXPECT_EQ(holder->GetCount(), 1);

    EXPECT_FALSE(ActionScriptingServices->IsVariableDefined(Q("X")));
    // SetVariable can be called without error but defines nothing, so the answer is the same
    // before and after.
    ActionScriptingServices->SetVariable(Q("X"), Variant(1));
    EXPECT_FALSE(ActionScriptingServices->IsVariableDefined(Q("X")));
}

TEST_F(ScenarioRunScript, VarArgumentsComeBackInTheSkeletonsOrder) {
    // A run-script step adds "Action" first and "ActionResult" second; the skeleton takes them
    // the other way round.
    const auto container = Container(Q("function Execute(var ActionResult; var Note; Count);\nbegin\n"
                                       "  ActionResult := Count = 3;\n  Note := Note + ' принята';\n"
                                       "  Count := 10;\n  Result := 'ignored';\nend;"));
    // The parameters are created as Count, Note, ActionResult, the reverse of the script's header,
    // so passing them by position would mix them up. Matched by name, Count = 3 makes ActionResult
    // true, and Note grows from "Накладная" to "Накладная принята".
    const auto params = container->GetParams();
    const auto count = params->CreateParam(Q("Count"), sptConst, Variant(3));
    const auto note = params->CreateParam(Q("Note"), sptVar, Variant(Q("Накладная")));
    const auto result = params->CreateParam(Q("ActionResult"), sptVar, Variant(false));
    int before = 0, after = 0;
    // The notifications belong to the concrete container class, not to the interface the service
    // hands out, hence the cast.
    auto* own = dynamic_cast<TScriptContainer*>(container.get());
    own->OnBeforeExecute = [&](TScriptContainer&, const std::shared_ptr<IScriptExecutor>&) { ++before; };
    own->OnAfterExecute = [&](TScriptContainer&, const std::shared_ptr<IScriptExecutor>&) { ++after; };

    const auto executor = ActionScriptingServices->CreateExecutor();
    // The function's Result is what ExecuteScript returns; it is separate from the ActionResult
    // parameter, which comes back as a Boolean.
    EXPECT_EQ(executor->ExecuteScript(container).ToString(), Q("ignored"));
    EXPECT_EQ(result->GetValue().VarType(), varBoolean);
    EXPECT_TRUE(result->GetValue().ToBool());
    EXPECT_EQ(note->GetValue().ToString(), Q("Накладная принята"));
    EXPECT_EQ(count->GetValue().ToInt(), 3) << "a const argument keeps its value";
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);

    // A script error passes on with its text; nothing comes back, no after-notification.
    container->SetScript(Q("function Execute(var ActionResult; var Note; Count);\nbegin\n"
                           "  Note := 'затёрто';\n  raise Exception.Create('Склад закрыт');\nend;"));
    // Catching by hand lets the test look at the message, and ADD_FAILURE reports a script that
    // ends without raising.
    try {
        executor->ExecuteScript(container);
        ADD_FAILURE() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_TRUE(e.Message().contains(Q("Склад закрыт"))) << e.Message().toStdString();
    }
    // The script had already assigned Note when it raised, yet the parameter holds the text of the
    // first run: values are copied back only after the routine ends normally.
    EXPECT_EQ(note->GetValue().ToString(), Q("Накладная принята"));
    EXPECT_EQ(after, 1);
}

TEST_F(ScenarioRunScript, ErrorsOfTheContainerAndObjectsOfTheRun) {
    const auto executor = ActionScriptingServices->CreateExecutor();
    const auto unnamed = ActionScriptingServices->CreateScriptContainer();
    // The text could not be compiled, but the error is about the container, so the missing name is
    // noticed before the script is looked at.
    unnamed->SetScript(Q("this is not even a script"));
    try {
        executor->ExecuteScript(unnamed);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("Undefined script."));
    }
    try {
        // With a name but no text the complaint is the missing routine. The runner shows this same
        // message in a box for an empty script step.
        executor->ExecuteScript(Container(QString()));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("В скрипте нет процедуры \"Execute\""));
    }

    // Objects stay for the executor's life, across changes of the script text, and are guarded.
    auto step = std::make_unique<TQzActMessageNode>();
    // The test keeps ownership of the step; it is destroyed further down while the executor still
    // lists it under this name.
    executor->AddObjectToScript(step.get(), Q("Step"), false);
    const auto first = Container(Q("function Execute; begin Result := Step end;"));
    const Variant seen = executor->ExecuteScript(first);
    EXPECT_EQ(seen.ToObject(), step.get());
    // Another container with other text, run by the same executor: Step is found without being
    // added again.
    const auto second = Container(Q("function Execute; begin Result := Step <> nil end;"));
    EXPECT_TRUE(executor->ExecuteScript(second).ToBool());
    step.reset();
    EXPECT_TRUE(ScriptObjectDestroyed(seen)) << "a script's reference never dangles";
    EXPECT_EQ(seen.ToObject(), nullptr);
    // This script ran without error above, so the failure comes from the removed name and not from
    // its text.
    executor->RemoveItem(Q("Step"));
    EXPECT_THROW(executor->ExecuteScript(second), EScriptError) << "the name is gone";
}

// ---------------------------------------------------------------- the runner

// A module that takes the server as connected, for the parameter dialog.
class ConnectedModule : public TQzAExecActionsModule {
protected:
    bool IsServerConnected() override { return true; }
};

class ScenarioRunWalk : public ScenarioRunScope {
protected:
    // The services must exist before a scenario is built from their step kinds, so the base goes
    // first; TearDown takes them away last.
    void SetUp() override {
        ScenarioRunScope::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The user's settings folder is the test's own.
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        // The ID is fixed because the file with the last entered parameters is named after it, and
        // the parameter test writes that file in advance.
        scenario.SetID(TGUID::Parse("{6B1B8D4A-0C55-4C5E-9C71-2F0D3C1E5A01}"));
        scenario.SetText(Q("Закрытие дня"));
    }
    void TearDown() override {
        // A null array means the variable was not set before; it is then removed again rather than
        // left behind with an empty value.
        if (savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        ScenarioRunScope::TearDown();
    }

    // A null parent puts the step at the top level, a group puts it inside. The cast holds because
    // the node is created from T's own class. The scenario's tree keeps the node, so the pointer
    // is of no use after Actions()->Clear().
    template <class T> T* Add(TCustomQzActionNode* parent, const char* name) {
        auto* node = static_cast<T*>(scenario.Actions()->AddChild(parent, &T::StaticClass()));
        node->SetName(Q(name));
        return node;
    }
    // The text serves as both name and message, so the list that Run returns tells which steps
    // were reached.
    TQzActMessageNode* Message(TCustomQzActionNode* parent, const char* text) {
        auto* node = Add<TQzActMessageNode>(parent, text);
        node->SetMsg(Q(text));
        return node;
    }
    TQzRunScriptNode* Script(TCustomQzActionNode* parent, const char* name, const QString& body) {
        auto* node = Add<TQzRunScriptNode>(parent, name);
        node->SetScript(body);
        return node;
    }

    // Runs the scenario as the console does; the texts of the boxes shown, in order.
    template <class Module = TQzAExecActionsModule> QStringList Run(bool* succeeded = nullptr) {
        // Answers each message box with Enter and records it, so it has to live until the texts
        // are collected. The parameter and choice dialogs do not land in this list; tests handle
        // them with WhenModal.
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        const auto module = TCustomQzModule::Create(ModuleClassOf<Module>(Q("Module")), &scenario, QString(),
                                                    drmModal, nullptr, TQzRunParamsMode(0));
        // Execute answers false even for a scenario that went well, so the outcome has to be read
        // from Succeeded while the module is still alive.
        EXPECT_FALSE(module->Execute(femModal, nullptr, true)) << "a scenario keeps no window";
        if (succeeded) *succeeded = static_cast<TQzAExecActionsModule&>(*module).Succeeded();
        QStringList texts;
        for (const TQzDialogRequest& request : answers.Requests()) texts << request.Text;
        return texts;
    }

    QTemporaryDir dir;
    QByteArray savedConfigHome;
    TQzExecActionsNode scenario;
};

// Raises before it sets ActionResult, so the step fails through the error alone and the box
// carries the exception's text.
const QString FailingScript = QStringLiteral("function Execute(var ActionResult; Action);\nbegin\n"
                                             "  raise Exception.Create('Касса не закрыта');\nend;");

TEST_F(ScenarioRunWalk, DisabledGroupsAreSkippedAndFailuresStopUnlessIgnored) {
    Message(nullptr, "Начало");
    auto* group = Add<TQzActionsGroupNode>(nullptr, "Отключено");
    // Only the group is disabled. The message inside stays enabled itself and must be skipped
    // because of its parent.
    group->SetEnabled(false);
    Message(group, "Внутри группы");
    TQzRunScriptNode* failing = Script(nullptr, "Сбой", FailingScript);
    // Ignoring a failure does not silence it: the error box still appears, between "Начало" and
    // "Конец", and the walk goes on. That makes three boxes.
    failing->SetIgnoreFailure(true);
    Message(nullptr, "Конец");

    bool succeeded = false;
    QStringList boxes = Run(&succeeded);
    ASSERT_EQ(boxes.size(), 3) << boxes.join(u'|').toStdString();
    EXPECT_EQ(boxes[0], Q("Начало"));
    EXPECT_TRUE(boxes[1].contains(Q("Касса не закрыта"))) << boxes[1].toStdString();
    EXPECT_EQ(boxes[2], Q("Конец"));
    EXPECT_TRUE(succeeded) << "the last action executed succeeded";

    // The same scenario with the flag off stops at the failing script: two boxes, "Конец" is not
    // reached, and the failed step is the last one executed.
    failing->SetIgnoreFailure(false);
    boxes = Run(&succeeded);
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes[1].contains(Q("Касса не закрыта")));
    EXPECT_FALSE(succeeded);
    // The catalog's node is untouched by the runs.
    EXPECT_FALSE(group->Enabled());
}

TEST_F(ScenarioRunWalk, AnEmptyScriptIsReportedAndFails) {
    TQzRunScriptNode* empty = Script(nullptr, "Пусто", QString());
    // The flag only lets the walk continue. As no later step succeeds, the run still counts as
    // failed, unlike the test above where "Конец" follows the failure.
    empty->SetIgnoreFailure(true);
    bool succeeded = true;
    const QStringList boxes = Run(&succeeded);
    ASSERT_EQ(boxes, QStringList{Q("В скрипте нет процедуры \"Execute\"")});
    EXPECT_FALSE(succeeded) << "the last action executed failed";
}

TEST_F(ScenarioRunWalk, ScriptsOfOneRunShareTheRunsObjectsAndResults) {
    // Action arrives as an argument, while ActionsTree and RunParams are not declared in the
    // script and must be found by name. An unknown name would raise a script error and show a box,
    // which the empty list below rules out.
    Script(nullptr, "Имя", Q("function Execute(var ActionResult; Action);\nbegin\n"
                             "  ActionResult := (Action <> nil) and (ActionsTree <> nil) and (RunParams <> nil);\n"
                             "end;"));
    // A step can fail without an exception by setting ActionResult to False. The walk stops before
    // the message, and no box is shown.
    Script(nullptr, "Отказ", Q("procedure Execute(var ActionResult; Action);\nbegin ActionResult := False end;"));
    Message(nullptr, "Не показано");
    bool succeeded = true;
    EXPECT_TRUE(Run(&succeeded).isEmpty());
    EXPECT_FALSE(succeeded);
    // No actions: nothing runs and the run succeeds.
    scenario.Actions()->Clear();
    // The flag is still false from the run before, so the true checked next must have been written
    // by this empty run.
    EXPECT_TRUE(Run(&succeeded).isEmpty());
    EXPECT_TRUE(succeeded);
}

TEST_F(ScenarioRunWalk, TheParameterDialogShowsTheLastValuesOfTheIniFile) {
    // The catalog's value is 1 and the stored one below is 250, so the dialog's row shows which of
    // the two was used.
    auto* amount = static_cast<TQzParam*>(scenario.Params()->CreateParam(TFieldType::ftInteger, Q("Сумма"), TParamType::ptInput));
    amount->SetValue(Variant(1));
    auto* hidden = static_cast<TQzParam*>(scenario.Params()->CreateParam(TFieldType::ftString, Q("Служебный"), TParamType::ptInput));
    hidden->SetOptions(poHidden);
    Message(nullptr, "Готово");

    // The values entered last time, as the dialog stored them for this user and scenario.
    const QString iniName = AddBackslash(DeskClientSettings().GetUserAppDataPath()) +
                            Q("Profile/ExecActions/{6B1B8D4A-0C55-4C5E-9C71-2F0D3C1E5A01}.ini");
    // Stops the test before it writes anything if the settings path does not lie in the temporary
    // folder.
    ASSERT_TRUE(iniName.startsWith(dir.path())) << iniName.toStdString();
    {
        // The profile folder does not exist yet in the fresh temporary directory, so it is made
        // before the ini file is saved.
        QDir().mkpath(QFileInfo(iniName).path());
        TMemIniFile ini(iniName);
        ini.WriteString(Q("EnterParams"), Q("Param_Сумма"), Q("250,250"));
        ini.UpdateFile();
    }
    QStringList shown;
    // Set up before Run, because Run does not return while the dialog is open. The handler notes
    // the rows and then presses the first button, after which the scenario continues.
    WhenModal([&](QWidget* window) {
        auto* form = qobject_cast<TQzEnterParamsDlgForm*>(window);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), Q("Введите параметры"));
        TQzParamsInspector* inspector = form->Inspector();
        for (int i = 0; i < inspector->GetParamRowCount(); ++i) {
            const TQzParam* param = TQzParamsInspector::ParamOf(inspector->GetParamRows(i));
            shown << param->Name() + u'=' + param->Value().ToString();
        }
        form->ButtonsPanel()->Buttons()[0]->Control()->click();
    });
    // The dialog needs a module that believes the server is connected, hence ConnectedModule
    // instead of the default one.
    EXPECT_EQ(Run<ConnectedModule>(), QStringList{Q("Готово")});
    EXPECT_EQ(shown, QStringList{Q("Сумма=250")}) << "hidden parameters are not asked";
    EXPECT_EQ(amount->Value().ToInt(), 1) << "the catalog keeps its value";
}

TEST_F(ScenarioRunWalk, TheChoiceDialogUntickesForThisRunOnly) {
    scenario.SetChooseActions(true);
    TQzActMessageNode* first = Message(nullptr, "Первое");
    Message(nullptr, "Второе");
    WhenModal([&](QWidget* window) {
        auto* choice = qobject_cast<TfrmMacroItemsChk*>(window);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->windowTitle(), Q("Закрытие дня"));
        QTreeWidgetItem* row = choice->Tree()->topLevelItem(0);
        EXPECT_EQ(row->checkState(1), Qt::Checked);
        // Index 4 is the message kind's place in the registry, the same picture it was registered
        // with.
        EXPECT_EQ(choice->ImageIndexOf(*choice->ActionOf(row)), 4);
        // The order of the clicks proves the point: if the first column toggled too, two clicks
        // would leave the row ticked.
        choice->ClickRow(row, 0); // the first column does nothing
        choice->ClickRow(row, 1);
        EXPECT_EQ(row->checkState(1), Qt::Unchecked);
        choice->OkButton()->click();
    });
    EXPECT_EQ(Run(), QStringList{Q("Второе")});
    // The untick must not reach the catalog's node, otherwise the step would be off in the next
    // run as well.
    EXPECT_TRUE(first->Enabled());

    // Closing the choice with Cancel drops the whole run, including steps that are still ticked.
    WhenModal([](QWidget* window) { qobject_cast<TfrmMacroItemsChk*>(window)->CancelButton()->click(); });
    EXPECT_TRUE(Run().isEmpty()) << "cancelled: nothing runs";
}

TEST_F(ScenarioRunWalk, TheRunnerClaimsScenariosAndReportsAFailureToItsCaller) {
    TRunnerEntry entry;
    // The runner is found by its type in the list of registered runners, the way the install left
    // it there.
    for (const TRunnerEntry& listed : RunnersList())
        if (dynamic_cast<TQzExecActionsModuleRunner*>(listed.runner)) entry = listed;
    auto* runner = dynamic_cast<TQzExecActionsModuleRunner*>(entry.runner);
    ASSERT_NE(runner, nullptr);
    // The runner claims no file extensions; it recognises a scenario by its node, as the
    // IsSupports calls below show.
    EXPECT_TRUE(entry.extensions.isEmpty());
    TQzRunnerSupportOptions options;
    // The option is set beforehand so that the check can see IsSupports clear it for a scenario,
    // which needs no file.
    options.set(soFileMustExists);
    EXPECT_TRUE(runner->IsSupports(&scenario, options, nullptr));
    EXPECT_EQ(options, TQzRunnerSupportOptions{});
    TQzActMessageNode other;
    EXPECT_FALSE(runner->IsSupports(&other, options, nullptr));

    // Message type 2 makes this step fail although its box is answered with Enter like the others,
    // and so the run fails without any script.
    Message(nullptr, "Ошибка")->SetMsgType(2);
    TQzParams caller;
    TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    // Run answers nullptr after a failure and after a success alike, so the caller learns the
    // outcome only from the "_ModuleError_" parameter placed among its own.
    EXPECT_EQ(runner->Run(&scenario, &caller, mfsDefault, TQzRunParamsMode(0)), nullptr);
    const TQzParam* error = caller.FindParam(Q("_ModuleError_"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->AsString(), Q("Сценарий \"Закрытие дня\" не выполнен"));

    scenario.Actions()->Clear();
    // The same parameter list is passed again: the error parameter stays in it and is emptied, not
    // removed, so a caller has to test its text rather than its presence.
    EXPECT_EQ(runner->Run(&scenario, &caller, mfsDefault, TQzRunParamsMode(0)), nullptr);
    EXPECT_TRUE(caller.FindParam(Q("_ModuleError_"))->AsString().isEmpty()) << "a success clears it";
}

// The package as the console loads it: both services and the runner come and go with it.
TEST(ScenarioRunPackage, LoadingFillsTheServicesAndUnloadingClearsThem) {
    // A plain test without the fixture, since SetUp would have filled the services already and
    // loading the package would prove nothing.
    void* handle = LoadPackage(QString::fromUtf8(SCENARIORUN_PACKAGE));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(ActionNodeServices, nullptr);
    EXPECT_NE(ActionScriptingServices, nullptr);
    // Counted while the package is loaded, so exactly one runner fewer is expected after
    // unloading.
    const auto runners = RunnersList().size();
    UnloadPackage(handle);
    EXPECT_EQ(ActionNodeServices, nullptr);
    EXPECT_EQ(ActionScriptingServices, nullptr);
    EXPECT_EQ(RunnersList().size(), runners - 1);
}

} // namespace
