// The package the console loads from the "Runners" section of its ini file: the form classes of
// the forms extensions, opened by "<class>.class" modules of catalog nodes.

#include "formkit/frmMDTreeBrowser.h"

#include <formrun/MDNodeRunner.h>
#include <modkit/FormClasses.h>

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    // A descendant of the browser: "_ForceFormClass_" of a table node may choose it too.
    RegisterMDFormClass(FormClassOf<TfrmMDTreeBrowser>(MDTreeBrowserFormClassName), MDBrowserFormClassName);
}

void VornaPackageUnregister() {
    UnRegisterMDFormClass(MDTreeBrowserFormClassName);
}

const char* VornaPackageDescription() {
    return "Расширения форм";
}
