/*
 * Runs a sample scenario step against the globally held message and scripting services, first with
 * none installed and then with fakes. The step asks a question and, if the answer is yes, runs a
 * script and returns the value the script left in its by-reference parameter.
 */
#include "support/FakeScenarioServices.h"

#include <gtest/gtest.h>

namespace {

// What a scenario step does with the services: a question, then a script whose by-reference
// argument carries the step's result.
bool RunStep(const QString& question) {
    if (!RequireActionNodeServices()->YesNoMsg(question)) return false;
    const auto scripting = RequireActionScriptingServices();
    const auto container = scripting->CreateScriptContainer();
    container->SetName(QStringLiteral("Execute"));
    // The starting value is true, so a false result can only come from the script. Below it is
    // looked up as "actionresult", which works because names ignore case.
    container->GetParams()->CreateParam(QStringLiteral("ActionResult"), sptVar, true);
    container->GetParams()->CreateParam(QStringLiteral("Limit"), sptConst, 10);
    scripting->CreateExecutor()->ExecuteScript(container);
    return container->GetParams()->GetParamByName(QStringLiteral("actionresult"))->GetValue().ToBool();
}

TEST(ScenarioServices, WithoutTheRunnerAStepGetsAnErrorNotACrash) {
    // The test needs both globals empty, which is why the other one resets them at its end.
    ASSERT_FALSE(ActionNodeServices);
    ASSERT_FALSE(ActionScriptingServices);
    try {
        RunStep(QStringLiteral("Продолжить?"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Модуль выполнения сценариев не загружен"));
    }
    EXPECT_THROW(RequireActionScriptingServices(), Exception);
}

TEST(ScenarioServices, AStepReachesTheRunnersServices) {
    auto messages = std::make_shared<FakeActionNodeServices>();
    auto scripting = std::make_shared<FakeActionScriptingServices>();
    std::vector<Variant> seen;
    scripting->executor->routines.insert(QStringLiteral("Execute"), [&](std::vector<Variant>& args) {
        // A copy is kept before the arguments are overwritten, so the test can check what was
        // passed in.
        seen = args;
        args[0] = false;
        args[1] = 99;
        return Variant();
    });
    ActionNodeServices = messages;
    ActionScriptingServices = scripting;
    messages->answers = {true, false};

    // False here comes from the script; at the second call it comes from the declined question.
    EXPECT_FALSE(RunStep(QStringLiteral("Продолжить?")));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].ToBool());
    EXPECT_EQ(seen[1].ToInt(), 10);
    EXPECT_FALSE(RunStep(QStringLiteral("Ещё раз?")));
    EXPECT_EQ(messages->log, QStringList({"yesno: Продолжить?", "yesno: Ещё раз?"}));

    const auto unnamed = scripting->CreateScriptContainer();
    EXPECT_EQ(unnamed->GetScriptLanguage(), QStringLiteral("DelphiScript"));
    // A container without a name matches no routine, so running it raises an error.
    EXPECT_THROW(scripting->CreateExecutor()->ExecuteScript(unnamed), Exception);

    ActionNodeServices.reset();
    ActionScriptingServices.reset();
}

} // namespace
