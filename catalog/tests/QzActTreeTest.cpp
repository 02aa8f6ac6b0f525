// Scenarios: the node and its action tree through the catalog stream and in older records, what
// each step writes, and each step's execution through the scenario services: messages,
// questions, console commands, scripts, opening documents, pauses.

#include "support/FakeConsole.h"
#include "support/FakeScenarioServices.h"
#include "support/ScenarioSample.h"
#include "support/StreamBytes.h"

#include <catalog/QzActTree.h>
#include <catalog/QzReportTree.h>
#include <corelib/QzParams.h>
#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The catalog services, keeping what the opened document was given and answering with an
// error when told to.
class RecordingContents : public FakeContents {
public:
    using FakeContents::FakeContents;

    // Null and empty are kept apart: null adds no error to the parameters, while an empty string
    // adds an error parameter without text. The opening test uses both.
    QString moduleError;
    // A copy of the list, so that a test can look at the parameters after the step has finished
    // and its own list is gone.
    TQzParams given;
    TQzRunModuleFormStyle givenStyle = mfsDefault;
    int opened = 0;

    // The order matters: the parameters are copied before the error is added, so given holds what
    // the step passed and not the answer. The error travels back in the caller's own list, where
    // the step looks for it after the call. The base class then does the rest, including the line
    // in the log.
    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override {
        ++opened;
        given.Assign(*params);
        givenStyle = formStyle;
        if (!moduleError.isNull())
            params
                ->CreateParamEx(TFieldType::ftString, QStringLiteral("_ModuleError_"), QString(), QString(),
                                0, TParamType::ptInput)
                ->SetAsString(moduleError);
        return FakeContents::RunNodeByID(nodeID, contentsID, params, formStyle, paramsMode);
    }
};

// The console and the scenario runner's services for one test.
class ScenarioScope {
public:
    // Puts the fakes into the global service pointers the steps read. Either half can be left out,
    // which leaves the matching pointers empty and lets a test run a step without a console or
    // without scripting.
    explicit ScenarioScope(bool console = true, bool scripting = true) {
        if (console) {
            ConsoleInterface = contents;
            ContentsInterface = contents;
        }
        ActionNodeServices = services;
        // The parameter hides the member of the same name, so this-> is needed to reach the fake
        // services.
        if (scripting) ActionScriptingServices = this->scripting;
    }
    // Empties the globals whichever of them were set. A later test without a scope relies on
    // finding them null, and the console fakes must not stay reachable after the log they write to
    // has gone.
    ~ScenarioScope() {
        ConsoleInterface.reset();
        ContentsInterface.reset();
        ActionNodeServices.reset();
        ActionScriptingServices.reset();
    }
    // A copy would clear the global pointers in its destructor while the first scope was still in
    // use.
    ScenarioScope(const ScenarioScope&) = delete;
    ScenarioScope& operator=(const ScenarioScope&) = delete;

    // The declaration order counts, since members are initialised from top to bottom: contents is
    // built with log, and context takes the executor from scripting. They are destroyed in
    // reverse, so log outlives this scope's own hold on contents.
    QStringList log;
    std::shared_ptr<RecordingContents> contents = std::make_shared<RecordingContents>(log);
    std::shared_ptr<FakeActionNodeServices> services = std::make_shared<FakeActionNodeServices>();
    std::shared_ptr<FakeActionScriptingServices> scripting = std::make_shared<FakeActionScriptingServices>();
    std::shared_ptr<TActionNodeContext> context = std::make_shared<TActionNodeContext>(scripting->executor);
};

// Gives each test a fresh catalog with the document sample and, on top of it, the scenario sample,
// whose steps refer to nodes of the first. The second fill therefore has to come after the first.
// md and s hold bare pointers into contents and are valid as long as it is.
class Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        SetContentsSiteKey(Qz_INTERNAL_GUID);
        md = FillMDSample(contents);
        s = FillScenarioSample(contents, md);
    }
    void TearDown() override { SetContentsSiteKey(GUID_NULL); }

    TQzContents contents;
    MDSample md;
    ScenarioSample s;
};

// Lists the property names a node writes, in order. The record is a series of names with values up
// to an end mark, so the values have to be skipped exactly or the next name would be read from the
// wrong place.
QStringList WrittenNames(const TCustomQzNode& node) {
    TWriter writer;
    node.WriteNode(writer);
    TReader reader(writer.Data());
    QStringList names;
    while (!reader.EndOfList()) {
        const QString name = reader.ReadStr();
        names << name;
        // A GUID property is stored as 16 raw bytes without a kind in front, so SkipValue could
        // not tell its length. The dot is part of the test: "LinkedItem.ID" matches, whereas
        // "ActID" does not and is skipped as an ordinary value.
        if (name.endsWith(u".ID"))
            reader.ReadBytes(16);
        else
            reader.SkipValue();
    }
    return names;
}

QByteArray TreeStream(TQzActionTree& tree) {
    return Saved(tree);
}

} // namespace

TEST_F(Scenario, ThroughTheCatalogStream) {
    const QByteArray saved = Saved(contents);
    TQzContents loaded;
    Load(loaded, saved);
    auto* back = dynamic_cast<TQzExecActionsNode*>(loaded.GetRootNode()->GetNodeByID(s.scenario->ID()));
    ASSERT_NE(back, nullptr);
    // Compares the scenario by its record, which includes the whole action tree, before the single
    // steps are checked below.
    EXPECT_EQ(NodeRecordOf(*back), NodeRecordOf(*s.scenario));
    EXPECT_EQ(Saved(loaded), saved);
    EXPECT_TRUE(back->ChooseActions());
    TQzActionTree& tree = *back->Actions();
    ASSERT_EQ(tree.Count(), 7);
    // The tree has to belong to the loaded node. The steps reach the scenario's parameters through
    // this owner, so a wrong one would make them run with another scenario's values.
    EXPECT_EQ(tree.GetOwnerNode(), back);
    QStringList kinds;
    // Builds one line of level, kind and name for each step, so one comparison covers order,
    // nesting and class. The first step is a group at level 1 and the three after it are its
    // children at level 2.
    for (TCustomQzActionNode* step = tree.GetFirst(); step; step = tree.GetNext(step))
        kinds << QStringLiteral("%1:%2:%3").arg(step->Level()).arg(step->GetActionName(), step->Name());
    EXPECT_EQ(kinds, (QStringList{"1:Группа:Начало", "2:Комментарий:Пояснение", "2:Команда Консоли:Обновить",
                                  "2:Сообщение:Сообщить", "1:Модуль:Открыть", "1:Скрипт:Проверить",
                                  "1:Вопрос:Спросить"}));
    // GetAction counts from 1 in the order of the walk above, children included, so 3 is the
    // console command inside the group and 5 the first step after it. A number past the end gives
    // null.
    auto* command = static_cast<TQzConsoleActionNode*>(tree.GetAction(3));
    EXPECT_EQ(command->ConsoleAction(), 7);
    EXPECT_EQ(command->Param().ToString(), QStringLiteral("параметр"));
    EXPECT_EQ(command->Pause(), 250);
    EXPECT_FALSE(static_cast<TQzActionNode*>(tree.GetAction(4))->Enabled());
    EXPECT_TRUE(static_cast<TQzActionNode*>(tree.GetAction(1))->IgnoreFailure());
    auto* run = static_cast<TQzRunConsoleAppNode*>(tree.GetAction(5));
    // The link must lead to the table in the loaded catalog, not to the one in the fixture,
    // although both have the same ID.
    EXPECT_EQ(run->LinkedItem()->GetLinkNode(), loaded.GetRootNode()->GetNodeByID(md.table->ID()));
    EXPECT_EQ(run->LinkedItem()->FormStyle(), mfsModal);
    EXPECT_EQ(static_cast<TQzRunScriptNode*>(tree.GetAction(6))->ScriptLanguage(),
              QStringLiteral("VBScript"));
    auto* question = static_cast<TQzAskQuestionNode*>(tree.GetAction(7));
    EXPECT_EQ(question->FailMode(), afmYesOrOk);
    EXPECT_FALSE(question->UseYesNo());
    EXPECT_EQ(tree.GetAction(99), nullptr);
}

TEST_F(Scenario, WhatStepsWrite) {
    const struct {
        const TClassInfo* cls;
        // A new step writes the properties that differ from their defaults, so most kinds give
        // just ActID. The console command is the exception and writes its ConsoleAction as well.
        // Changing a default would change which properties are in the record, and with it the
        // meaning of steps already saved without them.
        QStringList names;
    } cases[] = {
        {&TQzCommentActionNode::StaticClass(), {"ActID"}},
        {&TQzActionsGroupNode::StaticClass(), {"ActID"}},
        {&TQzConsoleActionNode::StaticClass(), {"ActID", "ConsoleAction"}},
        {&TQzRunConsoleAppNode::StaticClass(), {"ActID"}},
        {&TQzRunScriptNode::StaticClass(), {"ActID"}},
        {&TQzAskQuestionNode::StaticClass(), {"ActID"}},
        {&TQzActMessageNode::StaticClass(), {"ActID"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TObject> step = c.cls->Create();
        EXPECT_EQ(WrittenNames(*dynamic_cast<TCustomQzNode*>(step.get())), c.names)
            << c.cls->Name().toStdString();
    }
    EXPECT_EQ(WrittenNames(*s.command),
              (QStringList{"Name", "Comments", "ActID", "Pause", "ConsoleAction", "Param"}));
    // Enabled appears because the sample's message step is switched off; the other steps have the
    // default and do not mention it. The comparison is also one of order, as the lists must match
    // entry by entry.
    EXPECT_EQ(WrittenNames(*s.message),
              (QStringList{"Name", "Comments", "ActID", "Enabled", "Msg", "MsgType"}));
    EXPECT_EQ(WrittenNames(*s.script),
              (QStringList{"Name", "Comments", "ActID", "Script", "ScriptLanguage"}));
    // mid(3) passes over the first three names, which the cases above show to be Name, Comments
    // and ActID, and leaves the properties of the link.
    EXPECT_EQ(WrittenNames(*s.run).mid(3), (QStringList{"LinkedItem.BindMap.Strings", "LinkedItem.Caption",
                                                        "LinkedItem.FormStyle", "LinkedItem.ID"}));
}

TEST_F(Scenario, RecordsOfOlderVersionsAndEmptyTrees) {
    const QByteArray tree = TreeStream(*s.scenario->Actions());
    for (quint32 v : {0x40000u, 0x40001u, 0x40015u}) {
        const auto node =
            ReadRecord(TQzExecActionsNode::StaticClass(), LegacyScenarioRecord(v, true, tree), v);
        auto& scenario = static_cast<TQzExecActionsNode&>(*node);
        EXPECT_EQ(scenario.ChooseActions(), v >= 0x40001) << v;
        EXPECT_EQ(scenario.Actions()->Count(), 7) << v;
        EXPECT_EQ(scenario.Actions()->GetOwnerNode(), &scenario);
    }

    TQzExecActionsNode empty;
    const QByteArray record = NodeRecordOf(empty);
    // The size is given explicitly, because a byte array made from the plain literal would end at
    // its first zero and be empty; endsWith would then be true for whatever record was written.
    EXPECT_TRUE(record.endsWith(QByteArray("\0\0\0", 3))); // flag 0, length 0
    const auto back = ReadRecord(TQzExecActionsNode::StaticClass(), record, ContentsVersion::Current);
    EXPECT_EQ(static_cast<TQzExecActionsNode&>(*back).Actions()->Count(), 0);

    // Length 0 leaves the tree as it is.
    TReader reader(record);
    s.scenario->ReadNode(reader, ContentsVersion::Current);
    EXPECT_EQ(s.scenario->Actions()->Count(), 7);
}

TEST_F(Scenario, DamagedRecords) {
    const QByteArray record = NodeRecordOf(*s.scenario);
    // Each shorter part of the record must throw, also when the cut falls inside the nested tree.
    // A node that accepted a short tree would lose steps without notice and write the loss back on
    // the next save.
    for (qsizetype size = 0; size < record.size(); ++size) {
        TQzExecActionsNode node;
        TReader reader(record.left(size));
        EXPECT_THROW(node.ReadNode(reader, ContentsVersion::Current), Exception) << "cut at " << size;
    }
    // A tree whose nodes are no steps.
    TQzActionTree foreign;
    // The tree itself accepts a folder node, so it can be saved in the normal way. The check
    // belongs to reading a scenario, which has to refuse nodes that are no steps, because later
    // code casts them to step classes.
    foreign.AddChild(nullptr, &TQzFolderNode::StaticClass());
    const auto node = std::make_unique<TQzExecActionsNode>();
    TReader reader(LegacyScenarioRecord(0x40015, false, TreeStream(foreign)));
    EXPECT_THROW(node->ReadNode(reader, 0x40015), EQzTreeError);
    // An old length below zero.
    QByteArray negative = LegacyScenarioRecord(0x40000, false, QByteArray());
    // With an empty tree the length is the last thing in the old record, so it can be cut off the
    // end and replaced. At 0x40000 it is written as a tagged integer, which has room for a sign,
    // unlike the two bytes of the current layout.
    negative.chop(2); // the integer 0: kind and one byte
    negative += Written([](TWriter& w) { w.WriteInteger(-5); });
    TReader negativeReader(negative);
    EXPECT_THROW(TQzExecActionsNode().ReadNode(negativeReader, 0x40000), EReadError);
}

TEST_F(Scenario, OversizedTreeIsRefused) {
    auto* script = static_cast<TQzRunScriptNode*>(
        s.scenario->Actions()->AddChild(nullptr, &TQzRunScriptNode::StaticClass()));
    // 70000 characters need at least 70000 bytes, more than the 65535 that fit into the two-byte
    // tree length. Writing must fail, since a shortened length would make the rest of the catalog
    // unreadable.
    script->SetScript(QString(70000, u'x'));
    TWriter writer;
    EXPECT_THROW(s.scenario->WriteNode(writer), EWriteError);
}

TEST_F(Scenario, TreeQueriesAndCopies) {
    EXPECT_TRUE(s.group->ParentEnabled());
    // The message step is switched off itself, and still the answer is true: ParentEnabled looks
    // at the steps above and leaves the step's own flag out.
    EXPECT_TRUE(s.message->ParentEnabled());
    // Turning off the group reaches the command inside it but not the run step, which stands
    // beside the group at level 1.
    s.group->SetEnabled(false);
    EXPECT_FALSE(s.command->ParentEnabled());
    EXPECT_TRUE(s.run->ParentEnabled());
    EXPECT_EQ(s.command->GetParentParams(), s.scenario->Params());
    EXPECT_EQ(s.command->GetActionsTree(), s.scenario->Actions());
    EXPECT_TRUE(s.group->GetCanContainChild());
    EXPECT_FALSE(s.run->GetCanContainChild());
    EXPECT_EQ(s.scenario->GetModuleName(), QStringLiteral("TQzExecActionsNode"));

    std::vector<TCustomQzContentNode*> users;
    // The scenario counts as a user of the table because its run step links to it. The view is
    // linked from the table alone, so the scenario is not listed there; the relation is direct and
    // does not pass through the table.
    md.table->GetDependedNodesList(users);
    EXPECT_EQ(users, std::vector<TCustomQzContentNode*>{s.scenario});
    md.view->GetDependedNodesList(users);
    EXPECT_EQ(users, std::vector<TCustomQzContentNode*>{md.table});

    TQzExecActionsNode copy;
    copy.Assign(*s.scenario);
    EXPECT_EQ(NodeRecordOf(copy), NodeRecordOf(*s.scenario));
    // After Assign the copied tree must be owned by the copy. If it still pointed to the original,
    // the copied steps would take their parameters from the other scenario.
    EXPECT_EQ(copy.Actions()->GetOwnerNode(), &copy);
    EXPECT_EQ(copy.Actions()->GetAction(5)->GetActionsTree(), copy.Actions());

    TQzRunConsoleAppNode step;
    // A step can also be copied on its own, outside a tree. The link and the name come along, and
    // GetActionsTree gives null, so code using it has to expect that.
    step.Assign(*s.run);
    EXPECT_EQ(step.LinkedItem()->ID(), md.table->ID());
    EXPECT_EQ(step.GetActionsTree(), nullptr);
    EXPECT_EQ(step.Name(), QStringLiteral("Открыть"));
}

TEST_F(Scenario, MessagesAndQuestions) {
    ScenarioScope scope;
    const struct {
        int type;
        bool success;
        const char* shown;
    } messages[] = {{0, true, "info: Готово"},
                    {1, true, "warning: Готово"},
                    {2, false, "error: Готово"},
                    {5, true, nullptr}};
    for (const auto& m : messages) {
        scope.services->log.clear();
        s.message->SetMsgType(m.type);
        // The sample has this step switched off, yet Execute shows the message. Execute does not
        // look at Enabled, so whoever runs the scenario has to check it first.
        EXPECT_EQ(s.message->Execute(scope.context), m.success) << m.type;
        EXPECT_EQ(scope.services->log, m.shown ? QStringList{QString::fromUtf8(m.shown)} : QStringList())
            << m.type;
    }

    const struct {
        bool useYesNo;
        TAskQuestionFailMode mode;
        // With afmNoOrCancel the answer false is a failure, and with afmYesOrOk it is the answer
        // true, so the same click can mean either. For the result of Execute, afmPutInVar gives
        // the same as afmNoOrCancel: true succeeds and false fails.
        bool answer, success;
    } questions[] = {{true, afmNoOrCancel, true, true}, {true, afmNoOrCancel, false, false},
                     {true, afmYesOrOk, false, true},   {true, afmYesOrOk, true, false},
                     {false, afmPutInVar, true, true},  {false, afmPutInVar, false, false},
                     {false, afmYesOrOk, true, false}};
    for (const auto& q : questions) {
        scope.services->log.clear();
        // One answer is prepared for one question. The log, cleared before each case, then shows
        // that exactly one question was asked and of which kind.
        scope.services->answers = {q.answer};
        s.question->SetUseYesNo(q.useYesNo);
        s.question->SetFailMode(q.mode);
        EXPECT_EQ(s.question->Execute(scope.context), q.success) << q.useYesNo << q.mode << q.answer;
        EXPECT_EQ(scope.services->log,
                  QStringList{(q.useYesNo ? QStringLiteral("yesno: ") : QStringLiteral("okcancel: ")) +
                              QStringLiteral("Продолжить?")});
    }

    TQzCommentActionNode comment;
    EXPECT_TRUE(comment.Execute(scope.context));
    EXPECT_TRUE(s.group->Execute(scope.context));
}

// No ScenarioScope is made here, so the global service pointers are empty, and the context is null
// as well. The kinds react differently: a message has no way to show itself and throws, while
// scripts and commands report failure through their result.
TEST_F(Scenario, StepsWithoutTheRunnerServices) {
    EXPECT_THROW(s.message->Execute(nullptr), Exception); // "not loaded", never a crash
    EXPECT_FALSE(s.script->Execute(nullptr));             // no script services: failure
    EXPECT_FALSE(s.command->Execute(nullptr));            // no console: failure
}

TEST_F(Scenario, ConsoleCommands) {
    ScenarioScope scope;
    // The sample sets a pause of 250 ms, which would be waited out after each successful call
    // below.
    s.command->SetPause(0);
    Variant seen;
    // Tells the fake console that it handles command 7 itself, which is the command the sample
    // step sends.
    scope.contents->ownActions.set(7);
    // The handler gets the parameter by reference and could change it. The step's own Param is
    // checked after the call, because it must be the same the next time the scenario runs.
    scope.contents->onOwnAction = [&](TConsoleAction, Variant& params) { seen = params; };
    EXPECT_TRUE(s.command->Execute(scope.context));
    EXPECT_EQ(seen.ToString(), QStringLiteral("параметр"));
    EXPECT_EQ(s.command->Param().ToString(), QStringLiteral("параметр"));
    s.command->SetConsoleAction(8); // handled by no one: still no failure
    EXPECT_TRUE(s.command->Execute(scope.context));
    s.command->SetConsoleAction(7);
    // An exception from a command handler must not leave Execute. It becomes a failed step, so the
    // scenario can go on or stop by its own rules.
    scope.contents->onOwnAction = [](TConsoleAction, Variant&) { throw Exception(QStringLiteral("сбой")); };
    EXPECT_FALSE(s.command->Execute(scope.context));
}

// A pause that must not happen is the longest one there is: had it been taken, the clock shows it.
TEST_F(Scenario, PausesFollowOnlySuccess) {
    // 65535 ms, a little over a minute, as the pause is kept in 16 bits. The clock started below
    // covers the failed message, a real pause of 60 ms and the group, so either forbidden pause
    // would push it past the limit.
    constexpr quint16 Longest = std::numeric_limits<quint16>::max();
    ScenarioScope scope;
    QElapsedTimer untaken;
    untaken.start();
    s.message->SetPause(Longest);
    // Type 2 makes the step return false, and with that the pause set just above must be skipped.
    s.message->SetMsgType(2);
    EXPECT_FALSE(s.message->Execute(scope.context));
    s.message->SetPause(60);
    s.message->SetMsgType(0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(s.message->Execute(scope.context));
    EXPECT_GE(timer.elapsed(), 60);
    // A group succeeds and still does not wait: its own pause is not taken in Execute, unlike that
    // of the message step.
    s.group->SetPause(Longest);
    EXPECT_TRUE(s.group->Execute(scope.context));
    EXPECT_LT(untaken.elapsed(), Longest);
}

TEST_F(Scenario, Scripts) {
    ScenarioScope scope;
    std::vector<Variant> seen;
    QString result = QStringLiteral("leave");
    // The step calls a routine with the fixed name Execute and two arguments, the step itself and
    // a success flag that starts as true. The script reports failure by changing the flag, not by
    // its return value, which is an empty Variant here in every case. result is captured by
    // reference, so the three runs share one routine.
    scope.scripting->executor->routines.insert(QStringLiteral("Execute"), [&](std::vector<Variant>& args) {
        seen = args;
        if (result == u"false") args[1] = Variant(false);
        if (result == u"raise") throw Exception(QStringLiteral("Ошибка в скрипте"));
        return Variant();
    });
    EXPECT_TRUE(s.script->Execute(scope.context));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].ToObject(), s.script);
    EXPECT_TRUE(seen[1].ToBool());
    // The script also gets the scenario's own parameters and action tree under these names. They
    // are the live objects and not copies, so what a script changes is seen by the steps after it.
    EXPECT_EQ(scope.scripting->executor->objects.value(QStringLiteral("RunParams")), s.scenario->Params());
    EXPECT_EQ(scope.scripting->executor->objects.value(QStringLiteral("ActionsTree")), s.scenario->Actions());

    result = QStringLiteral("false");
    EXPECT_FALSE(s.script->Execute(scope.context));
    result = QStringLiteral("raise");
    EXPECT_FALSE(s.script->Execute(scope.context));
    // The log holds one line after three runs. A script that sets the flag to false fails
    // silently, while an exception is caught, shown with its message and turned into a failure.
    EXPECT_EQ(scope.services->log, QStringList{QStringLiteral("error: Ошибка в скрипте")});
}

TEST_F(Scenario, OpeningDocuments) {
    ScenarioScope scope;
    TQzParams& own = *md.table->Params();
    // The sample's own parameters are removed so that the lists built below are the complete input
    // for the step.
    own.Clear();
    const auto add = [](TQzParams& list, TFieldType type, const QString& name, const Variant& value) {
        TQzParam* p = list.CreateParamEx(type, name, QString(), QString(), 0, TParamType::ptInput);
        p->SetValue(value);
        return p;
    };
    // The table's own parameters cover one case each: a value taken from the scenario, a literal
    // to convert to a number, one to convert to a date, one to be cleared, and one the bind map
    // does not mention.
    add(own, TFieldType::ftString, "pKind", Variant(QStringLiteral("старое")));
    add(own, TFieldType::ftInteger, "pCount", Variant(1));
    add(own, TFieldType::ftDate, "pDate", Variant::Null());
    add(own, TFieldType::ftString, "pBlank", Variant(QStringLiteral("было")));
    add(own, TFieldType::ftString, "pOther", Variant(QStringLiteral("не тронут")));
    TQzParams& scenario = *s.scenario->Params();
    scenario.Clear();
    add(scenario, TFieldType::ftString, "pKind", Variant(QStringLiteral("сырьё")))->SetDisplayValue("Сырьё");
    add(scenario, TFieldType::ftString, "SkipParamsDialog", Variant(QStringLiteral("1")));
    TObject holder;
    add(scenario, TFieldType::ftUnknown, "oHolder", Variant::FromObject(&holder));
    // On the left stands a parameter of the document, on the right a parameter of the scenario or,
    // if there is none of that name, a literal. pKind takes the scenario's "сырьё", while 42 names
    // no parameter and is used as the value itself. The date goes through DateToStr so that it has
    // the form the conversion expects on the machine running the test.
    s.run->LinkedItem()->BindMap()->SetText(
        QStringLiteral("pKind=pKind\r\npCount=42\r\npDate=%1\r\npBlank=  \r\npMissing=7\r\n")
            .arg(DateToStr(EncodeDate(2024, 1, 31))));
    md.table->SetTableOptions(tnoReadOnly);

    EXPECT_TRUE(s.run->Execute(scope.context));
    const TQzParams& given = scope.contents->given;
    EXPECT_EQ(scope.contents->givenStyle, mfsModal);
    EXPECT_EQ(scope.log.last(), QStringLiteral("contents.run %1 %2 %3 0")
                                    .arg(GUIDToString(md.table->ID()), GUIDToString(GUID_NULL))
                                    .arg(int(mfsModal)));
    const TQzParam* kind = given.FindParam("pKind");
    EXPECT_EQ(kind->AsString(), QStringLiteral("сырьё"));
    EXPECT_EQ(kind->DisplayValue(), QStringLiteral("Сырьё"));
    EXPECT_TRUE(kind->Options() & poHidden);
    const TQzParam* count = given.FindParam("pCount");
    // The literal 42 arrives as an integer because the document's parameter is one; passing it on
    // as text would change the type the document sees. The display text keeps the literal as
    // written.
    EXPECT_EQ(count->Value().VarType(), varInteger);
    EXPECT_EQ(count->AsInteger(), 42);
    EXPECT_EQ(count->DisplayValue(), QStringLiteral("42"));
    EXPECT_TRUE(count->Options() & poHidden);
    const TQzParam* date = given.FindParam("pDate");
    EXPECT_EQ(date->Value().VarType(), varDate);
    EXPECT_DOUBLE_EQ(date->Value().ToDouble(), EncodeDate(2024, 1, 31));
    EXPECT_TRUE(given.FindParam("pBlank")->IsNull()); // a blank value clears
    EXPECT_EQ(given.FindParam("pOther")->AsString(), QStringLiteral("не тронут"));
    // The bind map cannot add parameters: a line whose left side the document does not have is
    // dropped without an error.
    EXPECT_EQ(given.FindParam("pMissing"), nullptr);
    const TQzParam* caption = given.FindParam("_ForceModuleCaption_");
    EXPECT_EQ(caption->AsString(), QStringLiteral("Товары"));
    EXPECT_TRUE(caption->Options() & poHidden);
    // This parameter and oHolder below are in no line of the bind map and are unknown to the
    // table, yet they reach the document from the scenario's list. The object parameter passes the
    // pointer itself, so holder has to live until the call is over.
    EXPECT_EQ(given.FindParam("SkipParamsDialog")->AsString(), QStringLiteral("1"));
    // Follows from tnoReadOnly set on the table above. The report in the next test gets no such
    // parameter.
    EXPECT_TRUE(given.FindParam("_MDBrowserReadOnly_")->AsBoolean());
    EXPECT_EQ(given.FindParam("oHolder")->Value().ToObject(), &holder);
    EXPECT_EQ(own.FindParam("pKind")->AsString(), QStringLiteral("старое")); // the node keeps its own

    // The console reports a failed opening through the parameter list and not by an exception or a
    // null module, so the step has to look there after the call.
    scope.contents->moduleError = QStringLiteral("не открылся");
    EXPECT_FALSE(s.run->Execute(scope.context));
    scope.contents->moduleError = QString(""); // an empty error is none
    EXPECT_TRUE(s.run->Execute(scope.context));
}

TEST_F(Scenario, OpeningViewsAndMissingTargets) {
    ScenarioScope scope;
    auto* view = static_cast<TQzReportNode*>(
        contents.GetRootNode()->AddDocumentNode(md.folder, &TQzReportNode::StaticClass(), "Отчёт", ""));
    s.run->LinkedItem()->SetID(view->ID());
    s.run->LinkedItem()->SetCaption(QStringLiteral("Отчёт за месяц"));
    EXPECT_TRUE(s.run->Execute(scope.context));
    // A report takes its caption through another parameter than a table does, and must not get
    // both. The text is the caption of the link, which differs here from the node's own.
    EXPECT_EQ(scope.contents->given.FindParam("_ForceModuleCaption_"), nullptr);
    EXPECT_EQ(scope.contents->given.FindParam("DD_RepCaption")->AsString(), QStringLiteral("Отчёт за месяц"));
    EXPECT_EQ(scope.contents->given.FindParam("_MDBrowserReadOnly_"), nullptr);

    // A target in another catalog the console has loaded.
    TQzContents other;
    auto* elsewhere =
        other.GetRootNode()->AddDocumentNode(nullptr, &TMDExtProcNode::StaticClass(), "Пересчёт", "");
    s.run->LinkedItem()->SetID(elsewhere->ID());
    // The node is not in the scenario's catalog, so the step has to ask the console by ID when its
    // own search finds nothing. The fake answers from this map.
    scope.contents->nodes.insert(elsewhere->ID(), elsewhere);
    EXPECT_TRUE(s.run->Execute(scope.context));

    s.run->LinkedItem()->SetID(NewGUID());
    // Reset because the two calls above did open something. The zero at the end then shows that an
    // unknown target is noticed before the console is asked to open it.
    scope.contents->opened = 0;
    EXPECT_FALSE(s.run->Execute(scope.context));
    // There is no node to take a name from, so the message uses the caption of the link.
    EXPECT_EQ(scope.services->log.last(), QStringLiteral("error: Модуль \"Отчёт за месяц\" не найден"));
    EXPECT_EQ(scope.contents->opened, 0);
}

TEST_F(Scenario, OpeningOutsideTheConsoleFails) {
    ScenarioScope scope(false);
    // Services for messages are present but the console is not. The step fails quietly: the empty
    // log shows that no error is put before the user.
    EXPECT_FALSE(s.run->Execute(scope.context));
    EXPECT_TRUE(scope.services->log.isEmpty());
}

TEST(ScenarioContext, ForwardsToTheExecutor) {
    auto executor = std::make_shared<FakeScriptExecutor>();
    // The fake executor finds a routine by its name. The number 12 lets the last check tell a
    // returned result from an empty Variant.
    executor->routines.insert(QStringLiteral("Total"), [](std::vector<Variant>&) { return Variant(12); });
    TActionNodeContext context(executor);
    TObject object;
    context.AddObjectToScript(&object, QStringLiteral("Obj"), true);
    EXPECT_EQ(executor->objects.value(QStringLiteral("Obj")), &object);
    auto container = std::make_shared<FakeScriptContainer>();
    // A container is run through its name, so one without a name has nothing to call and is
    // refused. The same container works as soon as the name is set.
    EXPECT_THROW(context.ExecuteScript(container), Exception); // no routine name
    container->SetName(QStringLiteral("Total"));
    context.ExecuteScript(container);

    // The smallest holder that satisfies the interface: it answers with one container whatever
    // index or name is asked for, and adding or removing does nothing.
    class Holder : public TObject, public virtual IScriptHolder {
    public:
        std::shared_ptr<IScriptContainer> script;
        int Add(const std::shared_ptr<IScriptContainer>&) override { return 0; }
        void Remove(const std::shared_ptr<IScriptContainer>&) override {}
        std::shared_ptr<IScriptContainer> GetScript(int) override { return script; }
        std::shared_ptr<IScriptContainer> GetScriptByName(const QString&) override { return script; }
        int GetCount() override { return 1; }
    };
    auto holder = std::make_shared<Holder>();
    holder->script = container;
    Variant result;
    // This form looks up the container in the holder by name, runs it and hands the value back
    // through the last argument, where the form above drops it.
    context.ExecuteScript(holder, QStringLiteral("Total"), result);
    EXPECT_EQ(result.ToInt(), 12);
}

// Without an application object there is no entry for scenarios. It is added when a
// QCoreApplication is created and taken out when it is destroyed, so the test needs a process that
// has no application yet, and the block below sets the lifetime.
TEST(ScenarioDocType, JoinsTheConsoleTypesWithTheApplication) {
    EXPECT_EQ(ScenarioDocTypeIndex(), -1);
    // The node classes are registered by name even before an application exists, so reading a
    // catalog does not depend on one.
    for (const char* name :
         {"TQzExecActionsNode", "TQzCommentActionNode", "TQzActionsGroupNode", "TQzConsoleActionNode",
          "TQzRunConsoleAppNode", "TQzRunScriptNode", "TQzAskQuestionNode", "TQzActMessageNode"})
        EXPECT_NE(FindNodeClass(QString::fromLatin1(name)), nullptr) << name;
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so these stand
    // outside the block. The name is a writable array because argv takes char*, and the list ends
    // with a null pointer.
    int argc = 1;
    char name[] = "catalog_tests";
    char* argv[] = {name, nullptr};
    {
        QCoreApplication app(argc, argv);
        const int index = ScenarioDocTypeIndex();
        ASSERT_GE(index, 0);
        EXPECT_EQ(ConsoleDocTypes().Name(index), QStringLiteral("TQzExecActionsNode"));
        const QImage picture = ConsoleDocTypes().Bitmap(index);
        ASSERT_FALSE(picture.isNull());
        // Its ground is transparent, whatever draws it (menus, the catalog tree).
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
        // The lower left corner is checked too, so that the transparent ground is shown in more
        // than the one pixel at the top.
        EXPECT_EQ(qAlpha(picture.pixel(0, picture.height() - 1)), 0);
        EXPECT_EQ(TQzExecActionsNode().GetDocTypeIndex(), index);
    }
    // The application is gone, and with it the entry in the shared list. An index kept from before
    // would now point to nothing or to another type, so it has to be asked for again.
    EXPECT_EQ(ScenarioDocTypeIndex(), -1);
    EXPECT_EQ(ConsoleDocTypes().IndexOf(QStringLiteral("TQzExecActionsNode")), -1);
}
