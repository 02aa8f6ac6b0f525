// Import unit of the link label: a script makes one on a form and sets the address it shows.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzLinkLabel.h>

#include <QWidget>

void Register_QzLinkLabel_imp(TBindingUnit& u) {
    const QString name = QStringLiteral("TQzLinkLabel");
    AddHandleClass(name);
    u.NamedClass(name)
        // Create (owner = none): a label on the owner when it is a widget.
        .Constructor(
            QStringLiteral("Create"),
            [name](TScriptArgs& a) {
                QWidget* parent = nullptr;
                if (HasArg(a, 0) && !a[0].IsEmptyOrNull() && a[0].ToObject())
                    parent = qobject_cast<QWidget*>(&HandleObject(a[0]));
                return OwningHandle(new TQzLinkLabel(parent), name);
            },
            0, 1)
        .Property(
            QStringLiteral("Caption"),
            [](TObject& self, const TScriptArgs&) { return Text(HandleSelf<TQzLinkLabel>(self).Caption()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TQzLinkLabel>(self).SetCaption(v.ToString());
            });
}
