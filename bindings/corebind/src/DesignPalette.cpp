// What CoreBind puts on the form designer's palette, registered only when a designer asks.

#include "ImportUnits.h"

#include <bindings/DesignClasses.h>
#include <corelib/QzParams.h>
#include <coreui/QzBrowseFolder.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzButton.h>
#include <coreui/QzImageList.h>
#include <coreui/QzLinkLabel.h>
#include <coreui/QzModalDialog.h>
#include <coreui/QzPanel.h>
#include <coreui/QzProgressFrm.h>
#include <coreui/QzRecErrHandler.h>

#include <QWidget>

// Only stores a callback in the package; the components appear once the registry runs its instant
// registrations, which must happen before a form using them is read. The lambda captures nothing,
// so it can run long after this function has returned.
void RegisterCoreBindDesign(TScriptPackage& package) {
    package.RegisterForInstant([] {
        // Each quoted name is the class name a form file uses, as in "object Params: TQzVParams",
        // so changing one breaks the forms already saved with it. TQzVParams is registered as a
        // plain object, the others through handles, and the visual controls also name QWidget.
        RegisterComponents(QStringLiteral("designdesk"),
                           {HandleDesignClass<TQzPanel, QWidget>(QStringLiteral("TQzPanel"), true),
                            HandleDesignClass<TQzModalDialog>(QStringLiteral("TQzModalDialog")),
                            HandleDesignClass<TReconcileErrorHandler>(QStringLiteral("TReconcileErrorHandler")),
                            HandleDesignClass<TQzImageList>(QStringLiteral("TQzImageList")),
                            HandleDesignClass<TQzMenuButton, QWidget>(QStringLiteral("TQzMenuButton")),
                            HandleDesignClass<TQzButtonsPanel, QWidget>(QStringLiteral("TQzButtonsPanel")),
                            ObjectDesignClass<TQzVParams>(QStringLiteral("TQzVParams")),
                            HandleDesignClass<TQzProgressForm>(QStringLiteral("TQzProgressForm")),
                            HandleDesignClass<TQzLinkLabel, QWidget>(QStringLiteral("TQzLinkLabel")),
                            HandleDesignClass<TQzBrowseFolderDialog>(QStringLiteral("TQzBrowseFolderDialog"))});
    });
}
