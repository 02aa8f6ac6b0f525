// Import unit of the message dialog form.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzDialog.h>

void Register_QzDialog_imp(TBindingUnit& u) {
    const QString cls = QStringLiteral("TQzDialog");
    AddHandleClass(cls);
    // The form builds its panels when it is made; its creation handler only brings the size in
    // line with what a script changed since.
    u.NamedClass(cls, QStringLiteral("TQzBaseDialog"))
        .Method(
            QStringLiteral("FormCreate"),
            [](TObject& self, TScriptArgs&) {
                HandleSelf<TQzDialog>(self).PrepareSize();
                return Variant();
            },
            0, 1);
}
