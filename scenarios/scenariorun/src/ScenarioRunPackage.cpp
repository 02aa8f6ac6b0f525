// The scenario runner package: what it adds to the console when loaded, and takes away again.

#include "scenariorun/ScenarioRunSetup.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() { InstallScenarioRun(); }

void VornaPackageUnregister() { UninstallScenarioRun(); }

const char* VornaPackageDescription() { return "Модуль выполнения сценариев"; }
