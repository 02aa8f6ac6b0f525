// Import unit of the server provider and its resolvers.

#include "ImportUnits.h"
#include <bindings/HeldObjects.h>

#include <corelib/Components.h>
#include <dataset/DataSet.h>
#include <srvcore/QzProvider.h>

namespace {

// Opens the data providers to scripts: a routine and a constructor that create them, and methods
// and properties that forward to the C++ object through an unchecked cast. Ownership is settled at
// creation, where a provider from CreateQzProvider belongs either to the owner the script names or
// to the package. GUIDs leave as records and enum values as plain integers. The unit also declares
// the event types of providers and resolvers, the two resolver classes and the inspect options.
TQzProvider& Provider(TObject& self) {
    return static_cast<TQzProvider&>(self);
}

} // namespace

void Register_QzProvider_imp(TBindingUnit& u) {
    RegisterGuidRecord(u);

    // CreateQzProvider (GUID text, name, dataset, owner = none). A provider without owner is the
    // package's: it goes at the latest with the package.
    u.Proc(
        QStringLiteral("CreateQzProvider"),
        [](TScriptArgs& a) {
            // A dataset of nil is let through as a null pointer; the argument itself must still be
            // given, as the minimum count is 3.
            auto* dataSet = ArgObjectOrNil<TDataSet>(a, 2, QStringLiteral("TDataSet"));
            auto* owner = ArgObjectOrNil<TComponent>(a, 3, QStringLiteral("TComponent"));
            TQzProvider* provider = CreateQzProvider(a[0].ToString(), a[1].ToString(), dataSet, owner);
            // Exactly one side may own the provider. With an owner, wrapping it in a unique_ptr as
            // well would delete it twice, so only the ownerless one goes to HoldObject.
            if (!owner) return HoldObject(std::unique_ptr<TObject>(provider));
            return ScriptObject(provider);
        },
        3, 4);

    u.Event(QStringLiteral("TPrepareProviderDataEvent"),
            {QStringLiteral("Sender"), QStringLiteral("ProviderData"), QStringLiteral("ATag"),
             QStringLiteral("var ResultData")});
    u.Event(QStringLiteral("TResolverAfterExecSQLEvent"),
            {QStringLiteral("Sender"), QStringLiteral("SQL"), QStringLiteral("Params")});
    u.Event(QStringLiteral("TResolverBeforeExecSQLEvent"),
            {QStringLiteral("Sender"), QStringLiteral("SQL"), QStringLiteral("Params"),
             QStringLiteral("var CanDefault")});
    u.Event(QStringLiteral("TResolverGetValuesEvent"),
            {QStringLiteral("Sender"), QStringLiteral("SQL"), QStringLiteral("Params"),
             QStringLiteral("ADataSet")});

    // The resolvers get a class name only, with no constructor or members bound here.
    u.Class<TQzDataSetResolver>(QStringLiteral("TQzDataSetResolver"));
    u.Class<TQzSQLResolver>(QStringLiteral("TQzSQLResolver"));
    u.Class<TQzProvider>(QStringLiteral("TQzProvider"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                auto* owner = ArgObjectOrNil<TComponent>(a, 0, QStringLiteral("TComponent"));
                TGUID guid;
                // Three cases meet here: an omitted GUID leaves the default value, a readable one
                // is used, and an unreadable one is reset to the default, so nothing half read
                // reaches the constructor. Unlike the module's methods, a bad GUID does not stop
                // the call.
                if (HasArg(a, 1) && !GuidParam(a, 1, guid)) guid = TGUID();
                return ScriptObject(new TQzProvider(owner, guid));
            },
            1, 2)
        .Method(
            QStringLiteral("GetRecordSet"),
            [](TObject& self, TScriptArgs&) { return Provider(self).GetRecordSet(); }, 0, 0)
        .Method(
            QStringLiteral("GetProviderType"),
            [](TObject& self, TScriptArgs&) { return Variant(int(Provider(self).GetProviderType())); }, 0, 0)
        .Method(
            QStringLiteral("PrepareProviderData"),
            [](TObject& self, TScriptArgs& a) {
                return Provider(self).PrepareProviderData(a[0], a[1].ToInt());
            },
            2, 2)
        .Method(
            QStringLiteral("_GenGUID"),
            [](TObject& self, TScriptArgs&) {
                // Gives no result; the script reads the new GUID afterwards through _GUID.
                Provider(self).GenGUID();
                return Variant();
            },
            0, 0)
        .Property(
            QStringLiteral("PrepareDataSet"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Provider(self).PrepareDataSet()); })
        .Property(QStringLiteral("_GUID"),
                  [](TObject& self, const TScriptArgs&) { return NewGuidRecord(Provider(self).GUID()); })
        .Property(QStringLiteral("_UID"),
                  [](TObject& self, const TScriptArgs&) { return NewGuidRecord(Provider(self)._UID()); })
        .Property(QStringLiteral("Recordset"),
                  [](TObject& self, const TScriptArgs&) { return Provider(self).GetRecordSet(); })
        .Property(
            QStringLiteral("ProviderType"),
            [](TObject& self, const TScriptArgs&) { return Variant(int(Provider(self).GetProviderType())); })
        .Property(
            QStringLiteral("WeightValue"),
            [](TObject& self, const TScriptArgs&) { return Variant(Provider(self).WeightValue()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The extra lambda makes the property writable; the script's value is converted to
                // an integer before it is stored.
                Provider(self).SetWeightValue(v.ToInt());
            })
        .Property(
            QStringLiteral("UIDValue"),
            [](TObject& self, const TScriptArgs&) { return Text(Provider(self).UIDValue()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Provider(self).SetUIDValue(v.ToString());
            });

    // The position is the value: ioNone is 0, ioUpdate 1 and ioDelta 2, so reordering the names
    // changes what scripts pass.
    u.Enum(QStringLiteral("TQzInspectOption"),
           {QStringLiteral("ioNone"), QStringLiteral("ioUpdate"), QStringLiteral("ioDelta")});
}
