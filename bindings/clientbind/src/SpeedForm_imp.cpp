// Import unit of the speed form: a dialog laid out on the form that uses it, shown modally or
// modelessly in a window built for the purpose. Both the speed form and its window are widgets,
// reached through handles.

#include "ImportUnits.h"
#include <bindings/ScriptPictures.h>

#include <clientkit/SpeedForm.h>

#include <QMenu>

namespace {

const QString kSpeedForm = QStringLiteral("TSpeedForm");

TSpeedForm& Speed(TObject& self) {
    return HandleSelf<TSpeedForm>(self);
}

// A speed form call without arguments or result.
TScriptMethod Call(void (TSpeedForm::*fn)()) {
    return [fn](TObject& self, TScriptArgs&) {
        (Speed(self).*fn)();
        return Variant();
    };
}

QWidget* ControlArg(const TScriptArgs& a, int index) {
    QObject* object = QObjectArg(a, index, true);
    if (object && !object->isWidgetType())
        throw EConvertError(QStringLiteral("Неверное приведение типа к %1").arg(QStringLiteral("TWinControl")));
    return static_cast<QWidget*>(object);
}

} // namespace

void Register_SpeedForm_imp(TBindingUnit& u) {
    AddHandleClass(kSpeedForm);
    AddHandleClass(QStringLiteral("TTaskBarForm"));
    u.NamedClass(kSpeedForm, QStringLiteral("TCustomControl"))
        .Method(
            QStringLiteral("ShowModal"), [](TObject& self, TScriptArgs&) { return Variant(Speed(self).ShowModal()); },
            0, 0)
        .Method(QStringLiteral("Show"), Call(&TSpeedForm::Show), 0, 0)
        .Method(QStringLiteral("Hide"), Call(&TSpeedForm::Hide), 0, 0)
        .Method(QStringLiteral("Close"), Call(&TSpeedForm::Close), 0, 0)
        .Method(
            QStringLiteral("FocusControl"),
            [](TObject& self, TScriptArgs& a) {
                Speed(self).FocusControl(ControlArg(a, 0));
                return Variant();
            },
            1, 1)
        // The window's picture as the bytes of an image file; Empty while hidden.
        .Method(
            QStringLiteral("GetFormImage"),
            [](TObject& self, TScriptArgs&) { return PictureValue(Speed(self).GetFormImage()); }, 0, 0)
        .Method(QStringLiteral("Print"), Call(&TSpeedForm::Print), 0, 0)
        .Method(
            QStringLiteral("SetFocusedControl"),
            [](TObject& self, TScriptArgs& a) { return Variant(Speed(self).SetFocusedControl(ControlArg(a, 0))); },
            1, 1)
        .Property(QStringLiteral("Form"),
                  [](TObject& self, const TScriptArgs&) {
                      return HandleOf(Speed(self).Form(), QStringLiteral("TTaskBarForm"));
                  })
        .Property(
            QStringLiteral("ModalResult"),
            [](TObject& self, const TScriptArgs&) { return Variant(Speed(self).ModalResult()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Speed(self).SetModalResult(v.ToInt()); });
    u.NamedClass(QStringLiteral("TTaskBarForm"), QStringLiteral("TForm"));
    u.Enum(QStringLiteral("TSpeedFormStyle"), {QStringLiteral("dsIcon"), QStringLiteral("dsWindow")});
}
