// What ClientBind gives the form designer. Nothing of it is registered when the package loads:
// the deferred procedure runs Register when a designer asks, then registers the classes forms
// stream. The two components that scripts otherwise never name (the shortcut keeper and the
// filter dialog) are known to scripts from the start, so that forms holding them load anywhere.

#include "ImportUnits.h"

#include "clientbind/ClientDesignEditors.h"

#include <bindings/DesignClasses.h>
#include <clientkit/QzActionShortcuts.h>
#include <clientkit/QzChartEx.h>
#include <clientkit/QzFilterDialog.h>
#include <clientkit/QzFormEventHandler.h>
#include <clientkit/QzGroupBox.h>
#include <clientkit/QzScheme.h>
#include <clientkit/SpeedForm.h>

namespace {

// The same constant serves the handle class, the script class and the design class, which keeps
// their spelling identical.
const QString kShortcuts = QStringLiteral("TQzActionShortcuts");
const QString kFilterDialog = QStringLiteral("TQzFilterDialog");

// Here self is a handle, not the component, so it has to be unwrapped by HandleSelf; a plain
// static_cast to the component would be wrong.
TQzActionShortcuts& Shortcuts(TObject& self) {
    return HandleSelf<TQzActionShortcuts>(self);
}

// A component that is a QObject and a TObject in one, made on the object that holds it.
template <class T> TDesignClass OwnedDesignClass(const QString& name) {
    // The new component is handed to its holder in the constructor and is not deleted here. The
    // instance carries the same pointer twice because the two fields view one object through its
    // two bases.
    return TDesignClass(name, [](QObject* holder) {
        T* made = new T(holder);
        return TDesignInstance{made, made};
    });
}

// Describes a class by name alone, without a function that makes instances. Property types are
// added only where the caller gives them; the list is taken by value and moved in.
TDesignClass StreamedClass(const QString& name, std::vector<std::pair<QString, QString>> propertyTypes = {}) {
    TDesignClass c(name);
    c.propertyTypes = std::move(propertyTypes);
    return c;
}

// Runs at package registration, not when a designer asks. The filter dialog gets a name and an
// ancestor but no properties of its own here.
void RegisterShortcutsClass(TScriptPackage& p) {
    AddHandleClass(kShortcuts);
    p.RegisterClass(kShortcuts, QStringLiteral("TComponent"), {})
        .Property(
            QStringLiteral("ActionList"),
            [](TObject& self, const TScriptArgs&) {
                return HandleOf(Shortcuts(self).ActionList(), QStringLiteral("TActionList"));
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // QObjectArg reads an argument list by index, so the single value is wrapped in a
                // list of one to reuse its checks.
                QObject* list = QObjectArg(TScriptArgs({v}), 0, true);
                auto* actions = qobject_cast<TActionList*>(list);
                // qobject_cast gives null both for no object and for an object of another class.
                // Testing the object itself tells them apart: nil goes on to SetActionList as
                // null, while a wrong class raises the error before anything is set, so the former
                // list stays.
                if (list && !actions)
                    throw EConvertError(
                        QStringLiteral("Неверное приведение типа к %1").arg(QStringLiteral("TActionList")));
                Shortcuts(self).SetActionList(actions);
            })
        .Property(
            QStringLiteral("IniFilename"),
            [](TObject& self, const TScriptArgs&) { return Text(Shortcuts(self).IniFilename()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Shortcuts(self).SetIniFilename(v.ToString());
            })
        .Property(
            QStringLiteral("IniSection"),
            [](TObject& self, const TScriptArgs&) { return Text(Shortcuts(self).IniSection()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Shortcuts(self).SetIniSection(v.ToString());
            })
        .Property(
            QStringLiteral("Sorted"),
            [](TObject& self, const TScriptArgs&) { return Variant(Shortcuts(self).Sorted()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Shortcuts(self).SetSorted(v.ToBool());
            })
        .Property(
            QStringLiteral("SaveActionNames"),
            [](TObject& self, const TScriptArgs&) { return Variant(Shortcuts(self).SaveActionNames()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Shortcuts(self).SetSaveActionNames(v.ToBool());
            });
    AddHandleClass(kFilterDialog);
    p.RegisterClass(kFilterDialog, QStringLiteral("TComponent"), {});
}

// The palette, the editors of chart data fields and the component editors.
void Register() {
    TDesignClass shortcuts = HandleDesignClass<TQzActionShortcuts>(kShortcuts);
    // Classes that are QObject and TObject in one are described by OwnedDesignClass; those that
    // scripts reach through a handle are described by HandleDesignClass.
    RegisterComponents(QStringLiteral("designdesk"),
                       {OwnedDesignClass<TQzFormEventHandler>(QStringLiteral("TQzFormEventHandler")),
                        HandleDesignClass<TQzGroupBox, QWidget>(QStringLiteral("TQzGroupBox"), true),
                        HandleDesignClass<TSpeedForm, QWidget>(QStringLiteral("TSpeedForm"), true), shortcuts,
                        OwnedDesignClass<TQzChartTemplates>(QStringLiteral("TQzChartTemplates")),
                        HandleDesignClass<TQzFilterDialog>(kFilterDialog), EnterTabDesignClass()});
    // One registration per field, each for the type String inside TQzChartDataFields.
    // RegisterStreamedClasses declares the same four names with that type, so a field added to one
    // list belongs in the other too.
    for (const char* property : {"Labels", "Series", "XValues", "YValues"})
        RegisterPropertyEditor(QStringLiteral("String"), QStringLiteral("TQzChartDataFields"),
                               QString::fromLatin1(property),
                               [] { return std::make_unique<TQzDatasetFieldProperty>(); });
    // The lambda is only stored: an editor is made when it is called, and the caller owns the
    // result.
    RegisterComponentEditor(QStringLiteral("TSpeedForm"),
                            [] { return std::make_unique<TSpeedFormEditor>(); });
    RegisterComponentEditor(kShortcuts, [] { return std::make_unique<TQzActionShortcutsEditor>(); });
}

// These classes are not put on the palette. Only TQzScheme comes with a function that makes an
// instance; the others are known by name, and the chart data fields also by the types of their
// properties.
void RegisterStreamedClasses() {
    const std::vector<std::pair<QString, QString>> dataFields = {
        {QStringLiteral("Labels"), QStringLiteral("String")},
        {QStringLiteral("Series"), QStringLiteral("String")},
        {QStringLiteral("XValues"), QStringLiteral("String")},
        {QStringLiteral("YValues"), QStringLiteral("String")}};
    RegisterClasses(
        {StreamedClass(QStringLiteral("TQzDataSetsOrderItem")),
         StreamedClass(QStringLiteral("TQzDataSetsOrderCollection")),
         StreamedClass(QStringLiteral("THighlightOptions")), StreamedClass(QStringLiteral("TTaskBarForm")),
         OwnedDesignClass<TQzScheme>(QStringLiteral("TQzScheme")),
         StreamedClass(QStringLiteral("TQzChartLegend")), StreamedClass(QStringLiteral("TQzChartMarks")),
         StreamedClass(QStringLiteral("TQzChartDataFields"), dataFields),
         StreamedClass(QStringLiteral("TQzChartTemplatesItem")),
         StreamedClass(QStringLiteral("TQzChartTemplatesItems"))});
}

} // namespace

// Two stages: the script classes are registered at once, the designer's part is left in a
// procedure. That procedure captures nothing, so it can run long after this function has returned.
void RegisterClientDesign(TScriptPackage& package) {
    RegisterShortcutsClass(package);
    RegisterEnterTabClass(package);
    package.RegisterForInstant([] {
        Register();
        RegisterStreamedClasses();
    });
}
