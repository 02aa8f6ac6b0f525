// The scenario editor package: the add-document item "Сценарий" and the step property pages.

#include "scenarioedit/ExecActnsAddDocMenuItem.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() { InstallScenarioEdit(); }

void VornaPackageUnregister() { UninstallScenarioEdit(); }

const char* VornaPackageDescription() { return "Редактор сценариев"; }
