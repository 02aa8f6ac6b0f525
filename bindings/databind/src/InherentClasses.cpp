// What the engine brings of itself under the package's classes, registered before the import
// units and not counted among them: the platform's data classes and its client dataset, and the
// bare classes of the libraries below that the package's classes name as their parents (the
// packages that expose those classes add their members; members are found by class name,
// whichever package registered the class).

#include "ImportUnits.h"

#include <bindings/PlatformDataClasses.h>

#include <corelib/Collections.h>
#include <corelib/Components.h>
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

// A member of a base class reached through a class chain another package declared: the object
// is checked, not assumed, to be of that class.
template <class T> T& Base(TObject& self, const char* className) {
    if (auto* t = dynamic_cast<T*>(&self)) return *t;
    throw EConvertError(QStringLiteral("Неверное приведение типа к %1").arg(QLatin1String(className)));
}

} // namespace

void RegisterInherentClasses(TScriptPackage& p) {
    RegisterPlatformDataClasses(p);
    RegisterClientDataSet(p);
    // The bases are known by name only (no object is taken for one of them), so that they never
    // stand in for an object's own class that another package registered without its parents.
    const auto base = [&p](const char* name, const char* parent) {
        return p.RegisterClass(QString::fromLatin1(name), QString::fromLatin1(parent), {});
    };
    base("TPersistent", "");
    base("TComponent", "TPersistent")
        .Property(
            QStringLiteral("Name"),
            [](TObject& self, const TScriptArgs&) {
                return Text(Base<TComponent>(self, "TComponent").Name());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Base<TComponent>(self, "TComponent").SetName(v.ToString());
            })
        .Property(QStringLiteral("Owner"), [](TObject& self, const TScriptArgs&) {
            return ScriptObject(Base<TComponent>(self, "TComponent").Owner());
        });
    base("TCollectionItem", "TPersistent");
    base("TCollection", "TPersistent")
        .Property(QStringLiteral("Count"), [](TObject& self, const TScriptArgs&) {
            return Variant(Base<TCollection>(self, "TCollection").Count());
        });
    base("TCustomProviderItem", "TCollectionItem");
    base("TCustomProviders", "TCollection");
    base("TCustomQzADODataSet", "TCustomADODataSet");
}
