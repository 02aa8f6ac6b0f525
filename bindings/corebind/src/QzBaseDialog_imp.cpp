// Import unit of the base dialog form.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzBaseDialog.h>

// Lets scripts set the base dialog's text and rerun its sizing, as two methods on a handle class.
// Each call turns self back into the native dialog, forwards to it and returns an empty Variant,
// so neither yields a result.
void Register_QzBaseDialog_imp(TBindingUnit& u) {
    const QString cls = QStringLiteral("TQzBaseDialog");
    AddHandleClass(cls);
    u.NamedClass(cls)
        .Method(
            QStringLiteral("SetText"),
            [](TObject& self, TScriptArgs& a) {
                HandleSelf<TQzBaseDialog>(self).SetText(a[0].ToString());
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("PrepareSize"),
            [](TObject& self, TScriptArgs&) {
                HandleSelf<TQzBaseDialog>(self).PrepareSize();
                return Variant();
            },
            0, 0);
}
