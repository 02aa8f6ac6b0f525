// The package the console loads from the "Runners" section of its ini file.

#include "formrun/FormRunUtils.h"
#include "formrun/MDNodeRunner.h"
#include "formrun/frmMDBrowser.h"
#include "formrun/frmMDListSelector.h"
#include "formrun/frmMDViewPreview.h"

#include <modkit/FormClasses.h>

#include <corelib/PackageEntry.h>

// The script package goes in first and the node runner last, once the form classes and list
// selectors it follows are registered.
void VornaPackageRegister() {
    RegisterFormRunScripts();
    RegisterMDFormClass(FormClassOf<TfrmMDBrowser>(MDBrowserFormClassName, QStringLiteral("Форма")),
                        QString());
    RegisterMDFormClass(FormClassOf<TfrmMDViewPreview>(MDViewFormClassName, QStringLiteral("Запрос")),
                        QString());
    RegisterListSelectors();
    RegisterMDNodeRunner();
}

// Withdraws everything in exactly the reverse order of registration, so a new step added above
// belongs at the mirrored place here.
void VornaPackageUnregister() {
    UnRegisterMDNodeRunner();
    UnRegisterListSelectors();
    UnRegisterMDFormClass(MDViewFormClassName);
    UnRegisterMDFormClass(MDBrowserFormClassName);
    UnregisterFormRunScripts();
}

// Returns a string literal, so the caller must not free it.
const char* VornaPackageDescription() {
    return "Формы и запросы";
}
