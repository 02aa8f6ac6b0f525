/*
 * Sets up the registry of step kinds, the scripting service and the scenario runner in that order,
 * and takes them down in reverse. A failed install undoes itself and passes the error on.
 */
#include "scenariorun/ScenarioRunSetup.h"

#include "scenariorun/ExecActionsModule.h"
#include "scenariorun/ExecActnsClasses.h"
#include "scenariorun/ExecScriptClasses.h"

void InstallScenarioRun() {
    try {
        auto registry = std::make_shared<TActionNodeServices>();
        ActionNodeServices = registry;
        RegisterBuiltInActionKinds(*registry);
        ActionScriptingServices = std::make_shared<TActionScriptingServices>();
        RegisterExecActionsModuleRunner();
    } catch (...) {
        UninstallScenarioRun();
        throw;
    }
}

void UninstallScenarioRun() {
    UnregisterExecActionsModuleRunner();
    ActionScriptingServices.reset();
    ActionNodeServices.reset();
}
