#pragma once
// What the scenario runner package brings and takes away again: the registry of step kinds with
// the seven built-in kinds (ActionNodeServices), the script services (ActionScriptingServices)
// and the runner of scenario nodes.

// Fills both globals, registers the kinds and the runner. A failure (a missing picture) leaves
// nothing behind and passes on.
void InstallScenarioRun();
// Frees the runner when the console still lists it and clears both globals.
void UninstallScenarioRun();
