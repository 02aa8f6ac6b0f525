// The views editor package: the view wizard behind the add-document item "Представление" and the
// views runner's properties dialog.

#include "viewdesign/PanorelAddDocMenuItem.h"

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    InstallViewDesign();
}

void VornaPackageUnregister() {
    UninstallViewDesign();
}

const char* VornaPackageDescription() {
    return "Редактор представлений";
}
