// What the engine brings of itself under the package's classes, registered before the import
// units and not counted among them: the platform's data classes and its client dataset, and the
// bare classes of the libraries below that the package's classes name as their parents (the
// packages that expose those classes add their members; members are found by class name,
// whichever package registered the class).

#include "ImportUnits.h"

#include <bindings/PlatformDataClasses.h>

#include <adokit/QzADODataSet.h>
#include <corelib/Collections.h>
#include <corelib/Components.h>
#include <corelib/QzPvdCol.h>
#include <dataset/ClientDataSet.h>

namespace {

TCustomClientDataSet& Cds(TObject& self) {
    return static_cast<TCustomClientDataSet&>(self);
}

void RegisterClientDataSet(TScriptPackage& p) {
    p.RegisterClass<TCustomClientDataSet>(QStringLiteral("TCustomClientDataSet"), QStringLiteral("TDataSet"))
        .Property(
            QStringLiteral("ProviderName"),
            [](TObject& self, const TScriptArgs&) { return Text(Cds(self).ProviderName()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Cds(self).SetProviderName(v.ToString());
            })
        // The provider refuses a command text that is not its own dataset's: scripts send rows
        // as change sets, never statements.
        .Property(
            QStringLiteral("CommandText"),
            [](TObject& self, const TScriptArgs&) { return Text(Cds(self).CommandText()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Cds(self).SetCommandText(v.ToString());
            })
        .Property(
            QStringLiteral("PacketRecords"),
            [](TObject& self, const TScriptArgs&) { return Variant(Cds(self).PacketRecords()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Cds(self).SetPacketRecords(v.ToInt());
            })
        .Property(QStringLiteral("Params"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(&Cds(self).Params()); })
        .Method(
            QStringLiteral("ApplyUpdates"),
            [](TObject& self, TScriptArgs& a) { return Variant(Cds(self).ApplyUpdates(a[0].ToInt())); }, 1, 1)
        .Method(
            QStringLiteral("CancelUpdates"),
            [](TObject& self, TScriptArgs&) {
                Cds(self).CancelUpdates();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("RevertRecord"),
            [](TObject& self, TScriptArgs&) { return Variant(Cds(self).RevertRecord()); }, 0, 0)
        .Method(
            QStringLiteral("FetchParams"),
            [](TObject& self, TScriptArgs&) {
                Cds(self).FetchParams();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("Execute"),
            [](TObject& self, TScriptArgs&) {
                Cds(self).Execute();
                return Variant();
            },
            0, 0);
    p.RegisterClass<TClientDataSet>(QStringLiteral("TClientDataSet"), QStringLiteral("TCustomClientDataSet"));
}

} // namespace

void RegisterInherentClasses(TScriptPackage& p) {
    RegisterPlatformDataClasses(p);
    RegisterClientDataSet(p);
    p.RegisterClass<TPersistent>(QStringLiteral("TPersistent"));
    p.RegisterClass<TComponent>(QStringLiteral("TComponent"), QStringLiteral("TPersistent"))
        .PropertyOf<TComponent>(
            QStringLiteral("Name"), [](TComponent& c) { return Text(c.Name()); },
            [](TComponent& c, const Variant& v) { c.SetName(v.ToString()); })
        .PropertyOf<TComponent>(QStringLiteral("Owner"), [](TComponent& c) { return c.Owner(); });
    p.RegisterClass<TCollectionItem>(QStringLiteral("TCollectionItem"), QStringLiteral("TPersistent"));
    p.RegisterClass<TCollection>(QStringLiteral("TCollection"), QStringLiteral("TPersistent"))
        .PropertyOf<TCollection>(QStringLiteral("Count"), [](TCollection& c) { return c.Count(); });
    p.RegisterClass<TCustomProviderItem>(QStringLiteral("TCustomProviderItem"),
                                         QStringLiteral("TCollectionItem"));
    p.RegisterClass<TCustomProviders>(QStringLiteral("TCustomProviders"), QStringLiteral("TCollection"));
    p.RegisterClass<TCustomQzADODataSet>(QStringLiteral("TCustomQzADODataSet"),
                                         QStringLiteral("TCustomADODataSet"));
}
