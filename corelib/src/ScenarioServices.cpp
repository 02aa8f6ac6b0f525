/*
 * Holds the shared pointers through which scenario services are reached, all empty until something
 * sets them. The two Require functions return a service or throw if it is not set.
 */
#include "corelib/ExecScriptIntf.h"
#include "corelib/QzActTreeIntf.h"

std::shared_ptr<IActionNodeServices> ActionNodeServices;
std::shared_ptr<IActionNodePropertyPage> ActionNodePropertyPage;
std::shared_ptr<IActionNodePropertyPageOwner> ActionNodePropertyPageOwner;
std::shared_ptr<IActionScriptingServices> ActionScriptingServices;

namespace {

const QString NoScenarioRunner = QStringLiteral("Модуль выполнения сценариев не загружен");

} // namespace

std::shared_ptr<IActionNodeServices> RequireActionNodeServices() {
    // The local copy shares ownership, so the service checked is the one returned.
    auto services = ActionNodeServices;
    if (!services) throw Exception(NoScenarioRunner);
    return services;
}

std::shared_ptr<IActionScriptingServices> RequireActionScriptingServices() {
    auto services = ActionScriptingServices;
    if (!services) throw Exception(NoScenarioRunner);
    return services;
}
