// Import unit of the base dialog form.

#include "Handles.h"
#include "ImportUnits.h"

#include <coreui/QzBaseDialog.h>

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
