/*
 * Plays the user and the script engine for a test. Questions are logged and answered from a queue,
 * while a script run finds the routine registered under the container's name, passes it the
 * parameter values as one vector and copies var results back. An undefined or unregistered script
 * raises Exception before any routine runs.
 */
#include "support/FakeScenarioServices.h"

#include <variant/SysUtils.h>

void FakeActionNodeServices::ErrorMsgFmt(const QString& format, const std::vector<Variant>& args,
                                         int helpContext) {
    ErrorMsg(Format(format, args), helpContext);
}

// The question is logged even when no answer is left; each call uses up at most one answer.
bool FakeActionNodeServices::Answer(const QString& entry) {
    log << entry;
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::shared_ptr<IScriptParam> FakeScriptParams::GetParamByName(const QString& name) {
    for (const auto& param : m_params)
        if (param->GetName().compare(name, Qt::CaseInsensitive) == 0) return param;
    return nullptr;
}

std::shared_ptr<IScriptParam> FakeScriptParams::CreateParam(const QString& name, TScriptParamType type,
                                                            const Variant& value) {
    m_params.push_back(std::make_shared<FakeScriptParam>(name, type, value));
    return m_params.back();
}

Variant FakeScriptExecutor::ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name) {
    // A null holder becomes a null container, so it fails as an undefined script in the overload
    // below.
    return ExecuteScript(holder ? holder->GetScriptByName(name) : nullptr);
}

Variant FakeScriptExecutor::ExecuteScript(const std::shared_ptr<IScriptContainer>& container) {
    if (!container || container->GetName().isEmpty()) throw Exception(QStringLiteral("Undefined script."));
    // value() gives an empty function for an unregistered name, which the next line turns into an
    // exception.
    const auto routine = routines.value(container->GetName());
    if (!routine) throw Exception(QStringLiteral("Unknown routine ") + container->GetName());
    const auto params = container->GetParams();
    std::vector<Variant> args;
    for (int i = 0; i < params->GetCount(); ++i)
        args.push_back(params->GetParam(i)->GetValue());
    const Variant result = routine(args);
    // Reads args by the parameter's index, so a routine must not shorten the vector.
    for (int i = 0; i < params->GetCount(); ++i)
        if (params->GetParam(i)->GetParamType() == sptVar) params->GetParam(i)->SetValue(args[i]);
    return result;
}
