// Import unit of the server procedures.

#include "ImportUnits.h"

#include <dataset/Params.h>
#include <srvcore/QzAppServerProc.h>

namespace {

TQzAppServerProcedureItem& Item(TObject& self) {
    return static_cast<TQzAppServerProcedureItem&>(self);
}
TQzAppServerProcedures& Procedures(TObject& self) {
    return static_cast<TQzAppServerProcedures&>(self);
}

// The first item whose GUID text reads as `guid`, whatever form and letter case it was given in.
TQzAppServerProcedureItem* ItemByGuid(const TQzAppServerProcedures& list, const TGUID& guid) {
    // A linear search in index order, so among items sharing a GUID the one with the lowest index
    // is returned.
    for (int i = 0; i < list.Count(); ++i) {
        TGUID own;
        // Both sides are compared as parsed values, not as texts. An item whose text does not
        // parse is skipped, so it cannot be mistaken for an item with a null GUID.
        if (TryStringToGUID(list.GetItem(i)->GUID(), own) && own == guid) return list.GetItem(i);
    }
    return nullptr;
}

} // namespace

void Register_QzAppServerProc_imp(TBindingUnit& u) {
    RegisterGuidRecord(u);

    u.Event(QStringLiteral("TQzAppServerGetURLStreamEvent"),
            {QStringLiteral("Sender"), QStringLiteral("Params"), QStringLiteral("Stream"),
             QStringLiteral("var RunURL"), QStringLiteral("var Handled")});
    u.Event(QStringLiteral("TQzAppServerProcExecuteEvent"),
            {QStringLiteral("Sender"), QStringLiteral("Params"), QStringLiteral("var Result"),
             QStringLiteral("var OwnerData")});

    // Execute (params, var owner data).
    u.Class<TQzAppServerProcedureItem>(QStringLiteral("TQzAppServerProcedureItem"))
        .Method(
            QStringLiteral("Execute"),
            [](TObject& self, TScriptArgs& a) {
                // This is a reference to the script's own parameters object, not a copy, so only
                // the owner data has to be written back afterwards.
                auto& params = ScriptObjectArg<TParams>(a[0], QStringLiteral("TParams"));
                // The owner data works in both directions: the script's value goes in through a
                // local copy, and the copy is stored back after Execute, also when it returned
                // false. If Execute throws, the argument keeps its former value.
                Variant ownerData = a[1];
                const bool done = Item(self).Execute(params, ownerData);
                a.Set(1, ownerData);
                return Variant(done);
            },
            2, 2)
        .Method(
            QStringLiteral("_GenGUID"),
            [](TObject& self, TScriptArgs&) {
                Item(self).GenGUID();
                return Variant();
            },
            0, 0)
        .Property(QStringLiteral("_GUID"), [](TObject& self, const TScriptArgs&) {
            TGUID guid;
            // Text that is not a GUID reads as the null GUID instead of raising. The assignment
            // also clears anything a failed parse may have left in the variable.
            if (!TryStringToGUID(Item(self).GUID(), guid)) guid = TGUID();
            return NewGuidRecord(guid);
        });

    u.Class<TQzAppServerProcedures>(QStringLiteral("TQzAppServerProcedures"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The owner may be nil, but the argument itself is required, since the constructor
                // is registered with exactly one.
                return ScriptObject(new TQzAppServerProcedures(
                    ArgObjectOrNil<TPersistent>(a, 0, QStringLiteral("TPersistent"))));
            },
            1, 1)
        .Method(
            QStringLiteral("Add"),
            [](TObject& self, TScriptArgs&) { return ScriptObject(Procedures(self).Add()); }, 0, 0)
        .Method(
            QStringLiteral("ItemByProcName"),
            [](TObject& self, TScriptArgs& a) {
                return ScriptObject(Procedures(self).ItemByProcName(a[0].ToString()));
            },
            1, 1)
        .Method(
            QStringLiteral("ItemByTag"),
            [](TObject& self, TScriptArgs& a) {
                return ScriptObject(Procedures(self).ItemByTag(a[0].ToInt()));
            },
            1, 1)
        .Method(
            QStringLiteral("ItemByGUID"),
            [](TObject& self, TScriptArgs& a) {
                TGUID guid;
                // A wrong argument gives the same nil object as a GUID that no item has, so a
                // script cannot tell the two apart.
                if (!GuidParam(a, 0, guid)) return ScriptObject(nullptr);
                return ScriptObject(ItemByGuid(Procedures(self), guid));
            },
            1, 1)
        .Method(
            QStringLiteral("IsProcExists"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Procedures(self).IsProcExists(a[0].ToString()));
            },
            1, 1)
        .IndexedProperty(
            QStringLiteral("Items"), 1, true,
            [](TObject& self, const TScriptArgs& i) {
                return ScriptObject(Procedures(self).GetItem(i[0].ToInt()));
            },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                // The value is converted to an item before SetItem runs, so a value of another
                // class leaves the list untouched.
                Procedures(self).SetItem(i[0].ToInt(), ScriptObjectArg<TQzAppServerProcedureItem>(
                                                           v, QStringLiteral("TQzAppServerProcedureItem")));
            });
}
