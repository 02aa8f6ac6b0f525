// The package the console loads from the "Runners" section of its ini file.

#include "formrun/FormRunUtils.h"
#include "formrun/MDNodeRunner.h"
#include "formrun/frmMDListSelector.h"
#include "formrun/frmMDViewPreview.h"

#include <modkit/FormClasses.h>

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    RegisterFormRunScripts();
    RegisterMDFormClass(FormClassOf<TfrmMDViewPreview>(MDViewFormClassName), QString());
    RegisterListSelectors();
    RegisterMDNodeRunner();
}

void VornaPackageUnregister() {
    UnRegisterMDNodeRunner();
    UnRegisterListSelectors();
    UnRegisterMDFormClass(MDViewFormClassName);
    UnregisterFormRunScripts();
}

const char* VornaPackageDescription() {
    return "Формы и запросы";
}
