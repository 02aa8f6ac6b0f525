#pragma once
// The import units of DataBind, each named after the client data access unit it exposes,
// registered in the package's order by qzdb_imp.cpp; the parts of the largest unit, each in a
// file of its own; and the conversions the units share.

#include <bindings/GuidRecords.h>
#include <bindings/ScriptBinding.h>
#include <bindings/ScriptLines.h>
#include <bindings/SystemArgs.h>

#include <corelib/ConsoleSettings.h>
#include <dataclient/QzDBClient.h>

class TQzParams;

void Register_QzDBClient_imp(TBindingUnit& unit);
void Register_QzADOClient_imp(TBindingUnit& unit);
void Register_QzProviders_imp(TBindingUnit& unit);

// The classes of QzDBClient_imp, one family each.
void RegisterConnectionBroker(TBindingUnit& unit);
void RegisterClientDataSet(TBindingUnit& unit);
void RegisterServerProc(TBindingUnit& unit);
void RegisterBusinessData(TBindingUnit& unit);

// What the engine brings of itself under the package's classes: the platform's client dataset
// and the bare classes of the library the package's classes descend from.
void RegisterInherentClasses(TScriptPackage& package);
// The connection of a kind as the broker's DispatchConnection shows it.
void RegisterDispatchConnectionClass(TScriptPackage& package);
// Late-bound calls on the server object (Broker.AppServer.Name(...)).
void RegisterAppServerBinding(TScriptPackage& package);
// The palette and the property editors, deferred until a designer asks (qzdb_imp_reg.cpp).
void RegisterDataBindDesign(TScriptPackage& package);
// Releases what the package keeps for scripts beyond the registry (see qzdb_imp.cpp).
void ReleaseBrokerState();

// A text as the script's value that owns its characters (a script may keep it after the
// package is gone).
inline Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}
// Texts as an array of texts.
Variant TextsValue(const QStringList& texts);

// A method without arguments or result: `call` on the object as a T.
template <class T, class F> TScriptMethod ProcedureOf(F call) {
    return [call](TObject& self, TScriptArgs&) {
        call(static_cast<T&>(self));
        return Variant();
    };
}
// A list method: `fill` (the object as a T, the arguments, the lines) gives the lines that go
// into the list argument at `index`.
template <class T, class F> TScriptMethod ListMethodOf(int index, F fill) {
    return [index, fill](TObject& self, TScriptArgs& a) {
        QStringList lines;
        fill(static_cast<T&>(self), a, lines);
        SetLinesArg(a, index, lines);
        return Variant();
    };
}

// Kinds the server calls take; another number raises EConvertError.
TSecurityObjectType SecurityObjectTypeArg(const TScriptArgs& args, int index);
TBusinessObjectType BusinessObjectTypeArg(const TScriptArgs& args, int index);
TQzFileDir FileDirArg(const TScriptArgs& args, int index);
// The name of a file of the client's folder of a kind, which a script names: a plain file name
// (no folder, not "." or ".."), so that it reaches only that folder; another raises EConvertError.
QString PlainFileNameArg(const TScriptArgs& args, int index);

// A parameter list argument (a TParams object of any binding package), nullptr for nil or a
// left-out argument.
TParams* ParamsArg(const TScriptArgs& args, int index);
// A TQzParams argument (the system's parameter list), nullptr for nil or a left-out argument.
TQzParams* QzParamsArg(const TScriptArgs& args, int index);
// A dataset argument, nullptr for nil or a left-out argument.
TDataSet* DataSetArg(const TScriptArgs& args, int index);
// A connection broker argument, nullptr for nil or a left-out argument.
TQzConnectionBroker* BrokerArg(const Variant& value);
