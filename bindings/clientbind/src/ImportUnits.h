#pragma once
// The import units of ClientBind, each named after the client components' unit it exposes,
// registered in the package's order by qzclient_imp.cpp; the members scripts reach without a
// registration of their own (PublishedMembers.cpp); and the conversions the units share.

#include <bindings/ObjectHandles.h>
#include <bindings/ScriptBinding.h>
#include <bindings/SystemArgs.h>
#include <script/ScriptDesign.h>

#include <clientkit/QzFormEventHandler.h>

#include <QByteArray>
#include <QObject>
#include <QStringList>

class TDataSet;

void Register_QzFormEventHandler_imp(TBindingUnit& unit);
void Register_QzGroupBox_imp(TBindingUnit& unit);
void Register_SpeedForm_imp(TBindingUnit& unit);
void Register_QzScheme_imp(TBindingUnit& unit);
void Register_QzChartEx_imp(TBindingUnit& unit);

// The published properties and events of the package's classes. The original engine read them
// from the classes' type information; here they are registered after the import units, apart
// from the counted registrations.
void RegisterPublishedMembers(TScriptPackage& package);
// What the package gives the form designer, deferred until a designer asks (reg_client.cpp).
void RegisterClientDesign(TScriptPackage& package);
// Enter as Tab: the class scripts know, and the component placed from the palette
// (QzEnterTab_imp.cpp).
void RegisterEnterTabClass(TScriptPackage& package);
TDesignClass EnterTabDesignClass();
// Script routines bound to events of the library's objects are package code: they are taken off
// every object that still lives before the package is withdrawn.
void KeepEventHook(QObject* object, std::function<void()> unhook);
void ReleaseEventHooks();

inline Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}

// An object of the UI library given by a script: a handle (ObjectHandles.h, made by any binding
// package or by the host), an object variant of a Qt object, or a script object that is also a
// Qt object. EConvertError for another value and for an object destroyed since; nullptr for nil
// or a missing argument when `nilAllowed`.
QObject* QObjectArg(const TScriptArgs& args, int index, bool nilAllowed);
// A Qt object as scripts see it: a script object when it is one, else a handle of the package.
Variant QObjectValue(QObject* object, const QString& className);

// A dataset argument (nil allowed).
TDataSet* DataSetArg(const TScriptArgs& args, int index);

// The handled actions of a dataset (haInsert ...) as scripts see them, a set of ordinals, and
// back; a member outside the kinds raises EConvertError.
Variant HandledActionsValue(TQzDSOItemHandledActions actions);
TQzDSOItemHandledActions HandledActionsArg(const TScriptArgs& args, int index);
TQzDSOItemOptions DSOOptionsArg(const TScriptArgs& args, int index);
Variant DSOOptionsValue(TQzDSOItemOptions options);
// Console actions: a set of action numbers, and a single action.
Variant ConsoleActionsValue(const TConsoleActions& actions);
TConsoleActions ConsoleActionsArg(const Variant& value);
TConsoleAction ConsoleActionArg(const Variant& value);

// Streams cross as the bytes they hold, a byte array (Empty for none); anything else raises.
