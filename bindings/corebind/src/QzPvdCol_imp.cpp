// Import unit of the provider descriptors of view nodes.

#include "ImportUnits.h"

#include <corelib/QzPvdCol.h>
#include <corelib/StringLists.h>

namespace {
// Lets scripts build and search a collection of provider descriptors. The item class is declared
// first, then the collection, whose methods return items wrapped by ScriptObject. Methods that
// produce lists fill a local container and then write it to the script's first argument, so that
// argument must be a variable. Providers casts without a check and is meant only for members
// registered on TCustomProviders.
TCustomProviders& Providers(TObject& self) {
    return static_cast<TCustomProviders&>(self);
}
} // namespace

// A written Data value is read as 64 bits and cut to its low 32, so 4294967297 (2^32 + 1) is
// stored as 1.
void Register_QzPvdCol_imp(TBindingUnit& u) {
    // Data is a free value of the owner (a pointer value in the original layout, a 32-bit number
    // here); ProviderType is the item's provider kind, kept in its tag.
    u.Class<TCustomProviderItem>(QStringLiteral("TCustomProviderItem"))
        .PropertyOf<TCustomProviderItem>(
            QStringLiteral("Data"), [](TCustomProviderItem& i) { return i.Data(); },
            [](TCustomProviderItem& i, const Variant& v) { i.SetData(qint32(v.ToInt64())); })
        .PropertyOf<TCustomProviderItem>(
            QStringLiteral("ProviderType"), [](TCustomProviderItem& i) { return i.Tag(); },
            [](TCustomProviderItem& i, const Variant& v) { i.SetTag(v.ToInt()); });

    u.Class<TCustomProviders>(QStringLiteral("TCustomProviders"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The owner is optional, and the new collection goes straight to ScriptObject.
                return ScriptObject(
                    new TCustomProviders(ArgObjectOrNil<TPersistent>(a, 0, QStringLiteral("TPersistent"))));
            },
            0, 1)
        .Method(
            QStringLiteral("Add"),
            [](TObject& self, TScriptArgs&) { return ScriptObject(Providers(self).Add()); }, 0, 0)
        .Method(
            QStringLiteral("GetBusinessModulesList"),
            [](TObject& self, TScriptArgs& a) {
                // The names are collected in a TStringList, the type the collection fills, and
                // converted to a QStringList for SetLinesArg.
                TStringList list;
                Providers(self).GetBusinessModulesList(list);
                SetLinesArg(a, 0, list.ToStringList());
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("Insert"),
            [](TObject& self, TScriptArgs& a) { return ScriptObject(Providers(self).Insert(a[0].ToInt())); },
            1, 1)
        .Method(
            QStringLiteral("ItemByProviderName"),
            [](TObject& self, TScriptArgs& a) {
                return ScriptObject(Providers(self).ItemByProviderName(a[0].ToString()));
            },
            1, 1)
        .Method(
            QStringLiteral("GetProviderItemNamesList"),
            [](TObject& self, TScriptArgs& a) {
                TStringList list;
                // The second argument may be left out, in which case -1 is passed on.
                // GetProviderItemsList uses the same default.
                Providers(self).GetProviderItemNamesList(list, ArgInt(a, 1, -1));
                SetLinesArg(a, 0, list.ToStringList());
                return Variant();
            },
            1, 2)
        // The items reach the script as an array of objects in its variable.
        .Method(
            QStringLiteral("GetProviderItemsList"),
            [](TObject& self, TScriptArgs& a) {
                // The vector holds pointers, so the script's array refers to the collection's
                // items in the same order and not to copies. No items gives an empty array.
                std::vector<TCustomProviderItem*> items;
                Providers(self).GetProviderItemsList(items, ArgInt(a, 1, -1));
                std::vector<Variant> values;
                for (TCustomProviderItem* item : items)
                    values.push_back(ScriptObject(item));
                a.Set(0, Variant::ArrayOf(values));
                return Variant();
            },
            1, 2)
        .IndexedProperty(QStringLiteral("Items"), 1, true, [](TObject& self, const TScriptArgs& i) {
            // There is no setter: a script adds entries with Add or Insert. The index goes to
            // Items() as given.
            return ScriptObject(Providers(self).Items(i[0].ToInt()));
        });
}
