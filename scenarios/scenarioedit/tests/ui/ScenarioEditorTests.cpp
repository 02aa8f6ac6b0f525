// The scenario editor: the step pages against the steps they edit, the editor's tree (moving,
// copying, adding, deleting) and the way back into the catalog on OK only, then a run of the
// edited scenario through the runner.

#include "scenarioedit/ExecActnsAddDocMenuItem.h"
#include "scenarioedit/ScenarioPages.h"
#include "scenarioedit/frmActionNodeEd.h"
#include "scenarioedit/frmActionNodeProperties.h"

#include "support/FakeConsole.h"

#include <catalog/QzActTree.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/Filer.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/fraParamsEditUnit.h>
#include <modkit/ConsoleModules.h>
#include <scenariorun/ExecActionsModule.h>
#include <scenariorun/ExecActnsClasses.h>
#include <scenariorun/ScenarioRunSetup.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <catalogui/QzVirtualTree.h>
#include <gtest/gtest.h>

namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

// Gives each test a fresh set of registered step kinds and property pages. The runner is installed
// first because the pages are attached to the step kinds in its registry.
class ScenarioEditScope : public ::testing::Test {
protected:
    void SetUp() override {
        InstallScenarioRun();
        RegisterScenarioPropertyPages();
    }
    void TearDown() override { UninstallScenarioRun(); }
};

// The page that the properties dialog made for the step's kind.
template <class Page> Page* PageOf(TfrmActionNodeProperties& dialog) {
    // Picks the page by its C++ type. The result is null when the step's kind has no such page,
    // and it belongs to the dialog, so it must not be used after the dialog has gone.
    for (IActionNodePropertyPage* page : dialog.Pages())
        if (auto* typed = dynamic_cast<Page*>(page)) return typed;
    return nullptr;
}

// ---------------------------------------------------------------- the pages

using ScenarioPages = ScenarioEditScope;

// Each kind's page: the node's values shown by the page, and written back unchanged into a
// fresh step of the same kind.
TEST_F(ScenarioPages, EveryKindReadsAndWritesItsOwnSettings) {
    TQzRunScriptNode script;
    script.SetScript(Q("begin\n\tShowMessage('x');\nend;"));
    TQzAskQuestionNode question;
    question.SetQuestion(Q("Закрыть кассу?"));
    question.SetUseYesNo(false);
    question.SetFailMode(afmYesOrOk);
    TQzConsoleActionNode command;
    command.SetConsoleAction(26);
    command.SetParam(Variant(Q("true")));
    TQzActMessageNode message;
    message.SetMsg(Q("Готово"));
    message.SetMsgType(1);

    // One row for each step kind: the step to show, the title its page must have, a check of the
    // widgets, and a check of the step written back.
    const struct {
        TCustomQzActionNode* node;
        const char* tab;
        std::function<void(TfrmActionNodeProperties&)> checkShown;
        std::function<void(const TCustomQzActionNode&)> checkWritten;
    } cases[] = {
        {&script, "Скрипт",
         [&](TfrmActionNodeProperties& d) {
             EXPECT_EQ(PageOf<TfraRunScriptPage>(d)->ScriptEditor()->toPlainText(), script.Script());
         },
         [&](const TCustomQzActionNode& n) {
             EXPECT_EQ(static_cast<const TQzRunScriptNode&>(n).Script(), script.Script());
         }},
        {&question, "Вопрос",
         [&](TfrmActionNodeProperties& d) {
             auto* page = PageOf<TfraAskQuestionPage>(d);
             EXPECT_EQ(page->QuestionEdit()->toPlainText(), Q("Закрыть кассу?"));
             EXPECT_TRUE(page->OkCancelBox()->isChecked());
             EXPECT_TRUE(page->YesOrOkButton()->isChecked());
         },
         [&](const TCustomQzActionNode& n) {
             const auto& q = static_cast<const TQzAskQuestionNode&>(n);
             EXPECT_EQ(q.Question(), question.Question());
             EXPECT_FALSE(q.UseYesNo());
             EXPECT_EQ(q.FailMode(), afmYesOrOk);
         }},
        {&command, "Команда",
         [&](TfrmActionNodeProperties& d) {
             auto* page = PageOf<TfraConsoleActionPage>(d);
             EXPECT_EQ(page->ActionList()->currentData().toInt(), 26);
             EXPECT_TRUE(page->ShowHideRowVisible());
             EXPECT_TRUE(page->ShowButton()->isChecked()) << "\"true\" in any letter case shows";
         },
         [&](const TCustomQzActionNode& n) {
             const auto& c = static_cast<const TQzConsoleActionNode&>(n);
             EXPECT_EQ(c.ConsoleAction(), 26);
             // The setting went in as "true" and comes back as "TRUE": the page ticks its button
             // for either spelling but writes its own form.
             EXPECT_EQ(c.Param().ToString(), Q("TRUE"));
         }},
        {&message, "Сообщение",
         [&](TfrmActionNodeProperties& d) {
             auto* page = PageOf<TfraActMessagePage>(d);
             EXPECT_EQ(page->MessageEdit()->toPlainText(), Q("Готово"));
             EXPECT_EQ(page->TypeList()->currentData().toInt(), 1);
         },
         [&](const TCustomQzActionNode& n) {
             const auto& m = static_cast<const TQzActMessageNode&>(n);
             EXPECT_EQ(m.Msg(), Q("Готово"));
             EXPECT_EQ(m.MsgType(), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // Constructing the dialog is enough. The constructor makes the pages and reads the step,
        // so nothing has to be shown or executed.
        TfrmActionNodeProperties shown(c.node, nullptr);
        // The general tab plus one page of the step's kind. GetPropertyPageCount leaves the
        // general tab out and so gives 1.
        ASSERT_EQ(shown.Tabs()->count(), 2);
        EXPECT_EQ(shown.Tabs()->tabText(1), Q(c.tab));
        EXPECT_EQ(shown.GetPropertyPageCount(), 1);
        c.checkShown(shown);

        const std::unique_ptr<TObject> made = c.node->ClassType().Create();
        auto* fresh = static_cast<TCustomQzActionNode*>(made.get());
        // Only the pages write here, not the dialog's WriteData. A value that arrives in the fresh
        // step must therefore have come from the page itself and not from the general fields.
        for (IActionNodePropertyPage* page : shown.Pages()) page->WriteActionData(fresh);
        c.checkWritten(*fresh);
    }
}

TEST_F(ScenarioPages, EmptyScriptShowsTheSkeletonAndNoFailModeSelectsNoButton) {
    TQzRunScriptNode script;
    TfrmActionNodeProperties scriptDialog(&script, nullptr);
    EXPECT_EQ(PageOf<TfraRunScriptPage>(scriptDialog)->ScriptEditor()->toPlainText(),
              Q("function Execute(var ActionResult; Action);\nbegin\n// текст скрипта\nend;"));

    TQzAskQuestionNode question;
    // This mode has no radio button on the page, so neither of the two may look chosen.
    question.SetFailMode(afmPutInVar);
    TfrmActionNodeProperties questionDialog(&question, nullptr);
    auto* page = PageOf<TfraAskQuestionPage>(questionDialog);
    EXPECT_FALSE(page->NoOrCancelButton()->isChecked());
    EXPECT_FALSE(page->YesOrOkButton()->isChecked());
    // The step is changed behind the page's back. With no button ticked the page writes the mode
    // it read at the start, so afmPutInVar returns; reading the step again would have left
    // afmNoOrCancel.
    question.SetFailMode(afmNoOrCancel);
    page->WriteActionData(&question);
    EXPECT_EQ(question.FailMode(), afmPutInVar);
}

TEST_F(ScenarioPages, ACommandNamesTheStepUnlessTheUserNamedIt) {
    // A null expectation means that the step takes the name of the chosen command. This holds for
    // the kind's own default name and for a blank one, while a name typed by the user stays.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"Команда Консоли", nullptr}, {"  ", nullptr}, {"Моя команда", "Моя команда"}};
    for (const auto& c : cases) {
        TQzConsoleActionNode command;
        command.SetName(Q(c.name));
        TfrmActionNodeProperties dialog(&command, nullptr);
        auto* page = PageOf<TfraConsoleActionPage>(dialog);
        page->ActionList()->setCurrentIndex(3);
        // The show or hide row belongs to command 26 alone: if it is visible, the chosen entry
        // must be that command.
        EXPECT_FALSE(page->ShowHideRowVisible() && page->ActionList()->currentData().toInt() != 26);
        dialog.WriteData();
        // The expected text is taken from the list itself, so the test does not depend on which
        // command stands at position 3.
        EXPECT_EQ(command.Name(), c.expected ? Q(c.expected) : page->ActionList()->itemText(3)) << c.name;
        EXPECT_TRUE(command.Param().IsNull());
    }
}

TEST_F(ScenarioPages, ARunDocumentStepDropsLostParametersAndNamesItselfAfterTheLink) {
    ConsoleScope console;
    TQzContents catalog;
    TCustomQzDocumentNode* report = catalog.GetRootNode()->AddModule(nullptr, Q("Отчёт о продажах"), QString(), drmMDIChild);
    report->Params()->CreateParamEx(TFieldType::ftString, Q("Склад"), QString(), QString(), 0, TParamType::ptInput);
    report->Params()->CreateParamEx(TFieldType::ftDate, Q("Дата"), QString(), QString(), 0, TParamType::ptInput);
    // The link stores only an identifier. The fake console has to know the report under it, or the
    // page could not find the document and its parameters.
    console.console->nodes.insert(report->ID(), report);

    TQzParams scenarioParams;
    scenarioParams.CreateParamEx(TFieldType::ftDate, Q("ДатаСмены"), QString(), QString(), 0, TParamType::ptInput);
    TQzRunConsoleAppNode step;
    step.SetName(Q("Модуль"));
    step.LinkedItem()->SetID(report->ID());
    // Three bindings for a document with two parameters: "Касса" matches none of them and stands
    // for a parameter that was removed after the step had been set up.
    step.LinkedItem()->BindMap()->SetStrings({Q("Склад=Главный"), Q("Касса=1"), Q("Дата=ДатаСмены")});

    TfrmActionNodeProperties dialog(&step, &scenarioParams);
    auto* page = PageOf<TfraRunConsoleAppPage>(dialog);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ModuleEdit()->text(), Q("Отчёт о продажах"));
    // Checked before any WriteData: opening the dialog is already enough to drop the lost line
    // from the step. The other two keep their order.
    EXPECT_EQ(step.LinkedItem()->BindMap()->ToStringList(), (QStringList{Q("Склад=Главный"), Q("Дата=ДатаСмены")}))
        << "the line of the lost parameter is gone";
    ASSERT_EQ(page->ParamsGrid()->rowCount(), 2);
    // Row 1 is the second parameter and column 1 its bound value, here the name of a scenario
    // parameter.
    EXPECT_EQ(page->ParamsGrid()->item(1, 1)->text(), Q("ДатаСмены"));
    page->CaptionEdit()->setText(Q("Продажи"));
    page->StyleList()->setCurrentIndex(2);
    // Emptying a value removes its binding on writing, so only the line for "Дата" is left below.
    page->ParamsGrid()->item(0, 1)->setText(QString());
    dialog.WriteData();
    EXPECT_EQ(step.Name(), Q("Модуль \"Продажи\""));
    EXPECT_EQ(step.LinkedItem()->FormStyle(), mfsModal);
    EXPECT_EQ(step.LinkedItem()->BindMap()->ToStringList(), QStringList{Q("Дата=ДатаСмены")});

    page->SetDocument(nullptr);
    page->CaptionEdit()->clear();
    // The write above renamed the step after its caption, so the default name is put back to see
    // that an empty caption does not touch it.
    step.SetName(Q("Модуль"));
    dialog.WriteData();
    EXPECT_EQ(step.Name(), Q("Модуль")) << "an empty caption leaves the name";
    EXPECT_EQ(step.LinkedItem()->ID(), TGUID());
}

// ---------------------------------------------------------------- the editor

class ScenarioEditor : public ScenarioEditScope {
protected:
    // Builds a catalog with one folder and one scenario: a message, a group with a message inside,
    // and a last message, with identifiers 1 to 4. The inner step ignores failures, so that
    // copying has a setting to lose.
    void SetUp() override {
        ScenarioEditScope::SetUp();
        folder = Root().AddFolder(nullptr, Q("Сервис"), QString());
        scenario = static_cast<TQzExecActionsNode*>(
            Root().AddDocumentNode(folder, &TQzExecActionsNode::StaticClass(), Q("Закрытие дня"), QString()));
        TQzActionTree& tree = *scenario->Actions();
        first = Message(tree, nullptr, "Первое", 1);
        group = static_cast<TQzActionsGroupNode*>(tree.AddChild(nullptr, &TQzActionsGroupNode::StaticClass()));
        group->SetName(Q("Группа"));
        group->SetActID(2);
        Message(tree, group, "Внутри", 3)->SetIgnoreFailure(true);
        last = Message(tree, nullptr, "Последнее", 4);
    }

    // The pause is ten times the identifier, which gives every step a value of its own; the inner
    // step with identifier 3 pauses 30.
    static TQzActMessageNode* Message(TQzActionTree& tree, TCustomQzNode* parent, const char* text, int id) {
        auto* node = static_cast<TQzActMessageNode*>(tree.AddChild(parent, &TQzActMessageNode::StaticClass()));
        node->SetName(Q(text));
        node->SetMsg(Q(text));
        node->SetActID(id);
        node->SetPause(id * 10);
        return node;
    }
    // Lists the steps in tree order and indents those below the top level, whose steps have level
    // 1. One list comparison thus checks both order and nesting.
    static QStringList Names(const TQzActionTree& tree) {
        QStringList names;
        for (TCustomQzActionNode* n = tree.GetFirst(); n; n = tree.GetNext(n))
            names << QString(n->Level() > 1 ? "  " : "") + n->Name();
        return names;
    }
    TQzContentsRootNode& Root() { return *catalog.GetRootNode(); }
    // Saves the whole catalog to memory, so that two states can be compared byte for byte.
    static QByteArray Bytes(TQzContents& contents) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        contents.SaveToStream(buffer);
        return buffer.data();
    }
    // The editor works on copies, so its steps must be looked up by name; first, group and last
    // point into the catalog. If several steps share a name, the first in tree order is returned.
    static TCustomQzActionNode* Find(TfrmActionNodeEd& editor, const char* name) {
        const TQzActionTree& tree = *editor.WorkingCopy().Actions();
        for (TCustomQzActionNode* n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (n->Name() == Q(name)) return n;
        return nullptr;
    }

    // Owns the folder, the scenario and its steps; the pointers below only refer to nodes inside
    // it.
    TQzContents catalog;
    TCustomQzContentNode* folder = nullptr;
    TQzExecActionsNode* scenario = nullptr;
    TQzActMessageNode* first = nullptr;
    TQzActionsGroupNode* group = nullptr;
    TQzActMessageNode* last = nullptr;
};

TEST_F(ScenarioEditor, DraggingMovesAndCtrlDraggingCopiesWithSettings) {
    TfrmActionNodeEd editor(folder, scenario);
    // Onto a group: its last child; onto a plain step from below: before it.
    editor.DropActions({Find(editor, "Первое")}, Find(editor, "Группа"), dmOnNode, false);
    EXPECT_EQ(Names(*editor.WorkingCopy().Actions()), (QStringList{Q("Группа"), Q("  Внутри"), Q("  Первое"), Q("Последнее")}));
    // Above a group means before it on its own level, not into it.
    editor.DropActions({Find(editor, "Последнее")}, Find(editor, "Группа"), dmAbove, false);
    EXPECT_EQ(Names(*editor.WorkingCopy().Actions()), (QStringList{Q("Последнее"), Q("Группа"), Q("  Внутри"), Q("  Первое")}));
    EXPECT_EQ(editor.ActionsTree()->GetFocusedQzNode(), Find(editor, "Последнее")) << "the moved row is focused";

    // A drop on empty space has no target and goes to the end of the top level. The last argument
    // asks for a copy, so the original group stays where it is.
    editor.DropActions({Find(editor, "Группа")}, nullptr, dmNowhere, true);
    const TQzActionTree& tree = *editor.WorkingCopy().Actions();
    EXPECT_EQ(Names(tree), (QStringList{Q("Последнее"), Q("Группа"), Q("  Внутри"), Q("  Первое"), Q("Группа"),
                                        Q("  Внутри"), Q("  Первое")}));
    // The last step of the whole tree is the last child of the copied group. Its parent is that
    // group, and the step before the last child is the copied inner one.
    auto* copiedInner = static_cast<TQzActMessageNode*>(tree.GetLastChild(tree.GetLast()->GetParent())->GetPrevSibling());
    EXPECT_EQ(copiedInner->Name(), Q("Внутри"));
    EXPECT_TRUE(copiedInner->IgnoreFailure());
    EXPECT_EQ(copiedInner->Pause(), 30);
    QSet<int> ids;
    for (TCustomQzActionNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) ids.insert(n->ActID());
    // Seven steps need seven different identifiers: the originals keep 1 to 4, and the copied
    // group and its two children get 5 to 7.
    EXPECT_EQ(ids.size(), tree.Count()) << "copies get identities of their own";

    // A drop into itself is refused and changes nothing.
    const QStringList before = Names(tree);
    // Both names now occur twice. Find returns the first match, so group and target are the
    // originals, and the group would have to move below its own child.
    editor.DropActions({Find(editor, "Группа")}, Find(editor, "Внутри"), dmBelow, false);
    EXPECT_EQ(Names(tree), before);
    EXPECT_EQ(Names(*scenario->Actions()), (QStringList{Q("Первое"), Q("Группа"), Q("  Внутри"), Q("Последнее")}))
        << "the catalog node is untouched until OK";
}

TEST_F(ScenarioEditor, CopyingBetweenTwoScenariosKeepsOrderAndSettingsAndSharesNothing) {
    TQzExecActionsNode other;
    // Put into the catalog's group after the inner message, so that the copied subtree holds two
    // different kinds of step in a known order.
    auto* run = static_cast<TQzRunConsoleAppNode*>(scenario->Actions()->AddChild(group, &TQzRunConsoleAppNode::StaticClass()));
    run->SetName(Q("Отчёт"));
    run->LinkedItem()->BindMap()->SetStrings({Q("Дата=ДатаСмены")});
    Message(*other.Actions(), nullptr, "Своё", 1);

    // No editor takes part: the source is in the catalog's scenario and the target in a
    // free-standing one.
    TCustomQzActionNode* copy = CopyActionInto(*group, *other.Actions(), nullptr, naAddChild);
    EXPECT_EQ(Names(*other.Actions()), (QStringList{Q("Своё"), Q("Группа"), Q("  Внутри"), Q("  Отчёт")}));
    // "Своё" already uses 1 in the target tree. The copy is numbered against that tree and not
    // against the one it comes from.
    EXPECT_NE(copy->ActID(), 1);
    auto* copiedRun = static_cast<TQzRunConsoleAppNode*>(copy->GetLastChild());
    EXPECT_EQ(copiedRun->LinkedItem()->BindMap()->ToStringList(), QStringList{Q("Дата=ДатаСмены")});
    EXPECT_NE(copiedRun->LinkedItem(), run->LinkedItem());
    // Clearing the copy's bindings shows whether both steps share one map; the original must still
    // have its line.
    copiedRun->LinkedItem()->BindMap()->Clear();
    EXPECT_EQ(run->LinkedItem()->BindMap()->Count(), 1) << "the copy refers to nothing of the original";
}

TEST_F(ScenarioEditor, CancelLeavesTheCatalogByteEqualAndOkWritesEveryPage) {
    const QByteArray before = Bytes(catalog);
    {
        TfrmActionNodeEd editor(folder, scenario);
        // Stands in for the user: it opens the real properties dialog without showing it, renames
        // the step and writes the change at once.
        editor.OnEditAction = [](TCustomQzActionNode* action, TQzParams*) {
            TfrmActionNodeProperties dialog(action, nullptr);
            dialog.NameEdit()->setText(Q("Изменено"));
            dialog.WriteData(); // "Применить", then the editor is cancelled
            return true;
        };
        editor.CaptionEdit()->setText(Q("Другое"));
        editor.AfterConnectBox()->setChecked(true);
        editor.InvisibleButton()->setChecked(true);
        editor.ParamsFrame()->Params().CreateParamEx(TFieldType::ftDate, Q("Д"), QString(), QString(), 0, TParamType::ptInput);
        editor.ActionsTree()->SetFocusedQzNode(Find(editor, "Первое"));
        EXPECT_TRUE(editor.EditFocusedAction());
        editor.AddAction(TQzCommentActionNode::StaticClass());
        // Runs the zero timer that AddAction started, so the new step is edited, and kept, before
        // the editor is cancelled.
        QCoreApplication::processEvents();
        editor.reject();
    }
    // The first editor changed its caption, options, parameters and steps, and also added one. All
    // of that lived in the working copy, so the saved catalog must be identical.
    EXPECT_EQ(Bytes(catalog), before);

    TfrmActionNodeEd editor(folder, scenario);
    editor.CaptionEdit()->setText(Q("Закрытие смены"));
    editor.HintEdit()->setText(Q("В конце дня"));
    editor.AfterConnectBox()->setChecked(true);
    editor.ChooseActionsBox()->setChecked(true);
    editor.InvisibleButton()->setChecked(true);
    editor.ParamsFrame()->Params().CreateParamEx(TFieldType::ftDate, Q("ДатаСмены"), QString(), QString(), 0, TParamType::ptInput);
    TQzExecActionsNode* node = scenario;
    const TGUID id = scenario->ID();
    // Called directly in place of Execute, which would open the dialog and wait for the user.
    editor.Apply(node);
    EXPECT_EQ(node, scenario);
    // Editing an existing scenario must not give it a new identity, since links to it are stored
    // by identifier.
    EXPECT_EQ(scenario->ID(), id);
    EXPECT_EQ(scenario->GetText(), Q("Закрытие смены"));
    EXPECT_EQ(scenario->Hint(), Q("В конце дня"));
    EXPECT_EQ(scenario->GetOptions() & cdoAutoRun, cdoAutoRun);
    EXPECT_TRUE(scenario->ChooseActions());
    EXPECT_FALSE(scenario->Visible());
    // The icon box was not touched and stands on its first entry, which carries -1.
    EXPECT_EQ(scenario->GetImageIndex(), -1);
    ASSERT_NE(scenario->Params()->FindParam(Q("ДатаСмены")), nullptr);

    // A new scenario is made under the folder.
    TfrmActionNodeEd creator(folder, nullptr);
    creator.CaptionEdit()->setText(Q("Новый"));
    TQzExecActionsNode* created = nullptr;
    // The null pointer makes Apply create the node, and it comes back through the reference.
    creator.Apply(created);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetParent(), folder);
    EXPECT_EQ(created->GetText(), Q("Новый"));
}

TEST_F(ScenarioEditor, AddingDeletingAndACancelledNewStep) {
    TfrmActionNodeEd editor(folder, scenario);
    EXPECT_EQ(editor.AddMenu()->actions().first()->objectName(), Q("act_0_0"));
    bool confirm = false;
    // Captures the flag by reference, so changing it below switches the same hook from cancelling
    // to accepting.
    editor.OnEditAction = [&](TCustomQzActionNode*, TQzParams*) { return confirm; };
    editor.AddAction(TQzAskQuestionNode::StaticClass());
    // The step is already in the tree when AddAction returns. The hook's answer, and the removal
    // after a refusal, come only with the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(Find(editor, "Вопрос"), nullptr) << "a cancelled new step goes again";
    // The focus goes to the step before the removed one, which is the old last step.
    EXPECT_EQ(editor.ActionsTree()->GetFocusedQzNode(), Find(editor, "Последнее"));
    confirm = true;
    TCustomQzActionNode* added = editor.AddAction(TQzAskQuestionNode::StaticClass());
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.WorkingCopy().Actions()->GetLast(), added);
    EXPECT_EQ(added->Name(), Q("Вопрос"));

    QStringList asked;
    // Records the question and agrees, so the test sees that the user is asked exactly once for
    // the whole group.
    editor.OnConfirm = [&](const QString& question) { asked << question; return true; };
    editor.ActionsTree()->SetFocusedQzNode(Find(editor, "Группа"));
    editor.DeleteSelectedActions();
    EXPECT_EQ(asked, QStringList{Q("Удалить действие?")});
    // The inner step goes with its group, although only the group was focused.
    EXPECT_EQ(Names(*editor.WorkingCopy().Actions()), (QStringList{Q("Первое"), Q("Последнее"), Q("Вопрос")}));
    // The deleted step had the focus, so it passes to the next sibling.
    EXPECT_EQ(editor.ActionsTree()->GetFocusedQzNode(), Find(editor, "Последнее"));
}

TEST_F(ScenarioEditor, TheFlagColumnsTickStepsOfTheWorkingCopyOnly) {
    TfrmActionNodeEd editor(folder, scenario);
    editor.OnEditAction = [](TCustomQzActionNode*, TQzParams*) { return true; };
    editor.AddAction(TQzCommentActionNode::StaticClass());
    QCoreApplication::processEvents();
    TQzVirtualTree& tree = *editor.ActionsTree();
    // The inner step needs a visible row, because a row in a collapsed group has an empty
    // rectangle that can be neither clicked nor grabbed.
    tree.FullExpand();
    // The tree's parent is the page of the steps. That tab has to be in front, or the tree would
    // not be painted.
    editor.findChild<QTabWidget*>()->setCurrentWidget(tree.parentWidget());
    editor.resize(600, 400);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));

    const QAbstractItemModel& model = *tree.model();
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), Q("Действие"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), Q("Выполнить"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), Q("Игнор. ошибки"));

    // Finds the cell anew on each use, from the step's name to its row and then across to the
    // column.
    auto cell = [&](const char* name, int column) { return tree.NodeByQzNode(Find(editor, name)).siblingAtColumn(column); };
    // A failed ASSERT inside a lambda leaves only the lambda; the test itself goes on after it.
    auto click = [&](const char* name, int column) {
        const QRect rect = tree.visualRect(cell(name, column));
        ASSERT_FALSE(rect.isEmpty()) << name;
        // Off the box itself: the whole cell answers.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(2, 2));
    };
    // Column, step and the check state shown before any click (no state: no box).
    const struct { int column; const char* step; QVariant state; } shown[] = {
        {1, "Первое", Qt::Checked}, {2, "Первое", Qt::Unchecked}, {2, "Внутри", Qt::Checked},
        {1, "Группа", Qt::Checked}, {1, "Комментарий", QVariant()}, {2, "Комментарий", QVariant()},
    };
    for (const auto& row : shown) {
        ASSERT_NE(Find(editor, row.step), nullptr) << row.step;
        EXPECT_EQ(cell(row.step, row.column).data(Qt::CheckStateRole), row.state) << row.step << " " << row.column;
    }

    // What the cell shows: a box the size of a check box, not a dot; cleared, it looks otherwise.
    auto pixels = [&](const char* name, int column) {
        return tree.viewport()->grab(tree.visualRect(cell(name, column))).toImage();
    };
    // Measures what is painted in a cell: the rectangle around all pixels that differ from the top
    // left one, which is taken as background. An evenly coloured cell gives an empty size.
    auto drawn = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0)) box |= QRect(x, y, 1, 1);
        return box.size();
    };
    // The darkest grey of a step's name, its picture left out: greyed text reads lighter.
    const int icon = tree.iconSize().isValid() ? tree.iconSize().width()
                                               : tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tree);
    // Skips the picture and a margin of 8 pixels, then returns the darkest grey from 0 (black) to
    // 255 (white). Below 0x60, which is 96, counts as normal text, and from there on as greyed. An
    // empty area gives 255.
    auto nameGrey = [&](const char* name) {
        const QImage image = pixels(name, 0);
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = icon + 8; x < image.width(); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return darkest;
    };
    // Focus on another row keeps the highlight away from the one being measured, so the pictures
    // before and after the click differ by the box and not by the selection.
    tree.SetFocusedQzNode(Find(editor, "Последнее"));
    const QImage ticked = pixels("Первое", 1);
    EXPECT_GE(drawn(ticked).width(), 8);
    EXPECT_GE(drawn(ticked).height(), 8);
    EXPECT_LT(nameGrey("Первое"), 0x60);
    EXPECT_LT(nameGrey("Внутри"), 0x60);

    click("Первое", 1);
    click("Группа", 2);
    // A comment has no box, so this click must change nothing; its missing check state is tested
    // further down.
    click("Комментарий", 1);
    // The clicks moved the focus and the selection, and both change the background. They are put
    // back before pixels are compared again.
    tree.SetFocusedQzNode(Find(editor, "Последнее"));
    tree.selectionModel()->clearSelection();
    EXPECT_NE(pixels("Первое", 1), ticked);
    EXPECT_GE(drawn(pixels("Первое", 1)).width(), 8);
    EXPECT_GE(nameGrey("Первое"), 0x60) << "a step switched off reads greyed";
    // The click on the group was in column 2 and set only its ignore flag, so the group still runs
    // and its name stays dark.
    EXPECT_LT(nameGrey("Группа"), 0x60);
    // A group switched off greys what is inside it too.
    click("Группа", 1);
    tree.selectionModel()->clearSelection();
    EXPECT_GE(nameGrey("Внутри"), 0x60);
    // Switching the group on again clears the grey of the inner step, whose own flag was never
    // changed.
    click("Группа", 1);
    tree.selectionModel()->clearSelection();
    EXPECT_LT(nameGrey("Внутри"), 0x60);
    // These come from the editor's working copy, while first and group, used below, are the
    // catalog's steps.
    auto* step = static_cast<TQzActionNode*>(Find(editor, "Первое"));
    auto* copiedGroup = static_cast<TQzActionNode*>(Find(editor, "Группа"));
    EXPECT_FALSE(step->Enabled());
    EXPECT_TRUE(copiedGroup->IgnoreFailure());
    EXPECT_EQ(cell("Первое", 1).data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    EXPECT_FALSE(cell("Комментарий", 1).data(Qt::CheckStateRole).isValid());
    EXPECT_TRUE(first->Enabled()) << "the catalog's step is untouched until OK";
    EXPECT_FALSE(group->IgnoreFailure());
    click("Первое", 1);
    EXPECT_TRUE(step->Enabled());

    click("Последнее", 1);
    TQzExecActionsNode* node = scenario;
    editor.Apply(node);
    const TQzActionTree& written = *scenario->Actions();
    // Searches the catalog's own tree by name after Apply. The result is null for a missing name
    // and also for a step that is not executable.
    auto stored = [&](const char* name) -> const TQzActionNode* {
        for (TCustomQzActionNode* n = written.GetFirst(); n; n = written.GetNext(n))
            if (n->Name() == Q(name)) return dynamic_cast<const TQzActionNode*>(n);
        return nullptr;
    };
    ASSERT_NE(stored("Последнее"), nullptr);
    EXPECT_FALSE(stored("Последнее")->Enabled()) << "OK writes the ticks back";
    EXPECT_TRUE(stored("Группа")->IgnoreFailure());
    // Clicked twice, so it is enabled again and must be stored that way.
    EXPECT_TRUE(stored("Первое")->Enabled());
}

TEST_F(ScenarioEditor, AnEditedScenarioRunsWithTheEditedSteps) {
    // The runner keeps its per-user settings under the test's own folder.
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // Restores the variable however the test ends. An unset variable reads as a null array and has
    // to be unset again, because setting it to an empty value would not be the same.
    const auto restoreHome = qScopeGuard([&] {
        if (savedHome.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedHome);
    });
    TfrmActionNodeEd editor(folder, scenario);
    // Switches the group off but leaves the message inside it enabled, so only the group's flag
    // can keep that message from appearing.
    static_cast<TQzActionNode*>(Find(editor, "Группа"))->SetEnabled(false);
    // Only the newly added step reaches this hook, which is why the cast to a message step holds.
    editor.OnEditAction = [](TCustomQzActionNode* action, TQzParams*) {
        static_cast<TQzActMessageNode*>(action)->SetMsg(Q("Добавлено"));
        return true;
    };
    editor.AddAction(TQzActMessageNode::StaticClass());
    QCoreApplication::processEvents();
    TQzExecActionsNode* node = scenario;
    editor.Apply(node);

    // Answers each dialog as if Enter were pressed and keeps the requests, so the messages appear
    // as a list and the run does not wait for anyone.
    TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    const auto module = TCustomQzModule::Create(ModuleClassOf<TQzAExecActionsModule>(Q("Module")), scenario,
                                                QString(), drmModal, nullptr, TQzRunParamsMode(0));
    module->Execute(femModal, nullptr, true);
    QStringList texts;
    for (const TQzDialogRequest& request : answers.Requests()) texts << request.Text;
    // Of five steps in the stored tree three produce a message: the group itself shows none, and
    // its inner message is skipped with it.
    EXPECT_EQ(texts, (QStringList{Q("Первое"), Q("Последнее"), Q("Добавлено")})) << "the unticked group is skipped";
}

TEST_F(ScenarioEditScope, UnloadingTakesThePagesOutOfTheRegistry) {
    auto& registry = *dynamic_cast<TActionNodeServices*>(ActionNodeServices->GetObjectInstance());
    EXPECT_EQ(registry.Items().FindItem(Q("TQzActMessageNode"))->PropertyPages().size(), 1u);
    // Removes the pages while the runner stays installed. The step kind must still be found in the
    // registry, only without a page.
    UninstallScenarioEdit();
    EXPECT_TRUE(registry.Items().FindItem(Q("TQzActMessageNode"))->PropertyPages().empty());
}

// Uses no fixture, because the menu item judges a node by its type alone and needs no registered
// step kinds. A null node is simply refused.
TEST(ScenarioEditPackage, TheItemEditsExactlyScenarios) {
    TExecActnsAddDocMenuItem item{QImage()};
    TQzExecActionsNode scenario;
    TQzActMessageNode step;
    EXPECT_EQ(item.GetCaption(), Q("Сценарий"));
    EXPECT_TRUE(item.CanEditNode(&scenario));
    EXPECT_FALSE(item.CanEditNode(&step));
    EXPECT_FALSE(item.CanEditNode(nullptr));
}

} // namespace
