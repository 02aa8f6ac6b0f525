// Import unit of the ADO connection: the connection configured from a section of the database
// connections file, its lists of sections, tables and fields, and its SQL scripts.

#include "ImportUnits.h"

#include <adokit/QzADOConnection.h>

namespace {

TCustomQzADOConnection& Self(TObject& self) {
    return static_cast<TCustomQzADOConnection&>(self);
}

// A list method: fills the list argument at `index` with what `fill` gives.
template <class Fill> Variant FillList(TScriptArgs& a, int index, Fill fill) {
    QStringList list;
    fill(list);
    SetLinesArg(a, index, list);
    return Variant();
}

} // namespace

void Register_QzADOConnection_imp(TBindingUnit& u) {
    // CreateQzADOConnection (section, owner = nil, name = ''). Connections here are no
    // components, so the package keeps each one until it is withdrawn, whoever the owner.
    u.Proc(
        QStringLiteral("CreateQzADOConnection"),
        [](TScriptArgs& a) {
            ArgObjectOrNil<TObject>(a, 1, QStringLiteral("TComponent")); // an owner must be an object
            auto connection = std::make_unique<TQzADOConnection>();
            if (const QString name = ArgText(a, 2); !name.isEmpty()) connection->SetName(name);
            connection->SetIniSection(a[0].ToString());
            return HoldObject(std::move(connection));
        },
        1, 3);

    u.Event(QStringLiteral("TSQLScriptProgress"),
            {QStringLiteral("Sender"), QStringLiteral("Script"), QStringLiteral("Max"),
             QStringLiteral("Current"), QStringLiteral("Error"), QStringLiteral("var Cancel")});

    u.Class<TCustomQzADOConnection>(QStringLiteral("TCustomQzADOConnection"))
        .Method(
            QStringLiteral("GetIniFileName"),
            [](TObject& self, TScriptArgs&) { return Text(Self(self).GetIniFileName()); }, 0, 0)
        .Method(
            QStringLiteral("GetIniSectionList"),
            [](TObject& self, TScriptArgs& a) {
                return FillList(a, 0, [&](QStringList& l) { Self(self).GetIniSectionList(l); });
            },
            1, 1)
        .Method(
            QStringLiteral("GetDriverName"),
            [](TObject& self, TScriptArgs&) { return Text(Self(self).GetDriverName()); }, 0, 0)
        .Method(
            QStringLiteral("GetDriverFamily"),
            [](TObject& self, TScriptArgs&) { return Variant(int(Self(self).GetDriverFamily())); }, 0, 0)
        .Method(
            QStringLiteral("GetConnectionString"),
            [](TObject& self, TScriptArgs&) { return Text(Self(self).GetConnectionString()); }, 0, 0)
        .Method(
            QStringLiteral("GetObjectList"),
            [](TObject& self, TScriptArgs& a) {
                return FillList(a, 0, [&](QStringList& l) { Self(self).GetObjectList(l); });
            },
            1, 1)
        .Method(
            QStringLiteral("GetObjectFieldList"),
            [](TObject& self, TScriptArgs& a) {
                const QString object = a[0].ToString();
                return FillList(a, 1, [&](QStringList& l) { Self(self).GetObjectFieldList(object, l); });
            },
            2, 2)
        .Method(
            QStringLiteral("GetFieldDataType"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).GetFieldDataType(a[0].ToString(), a[1].ToString()));
            },
            2, 2)
        // ExecuteScript (script lines, use transaction = True, continue on error = False).
        .Method(
            QStringLiteral("ExecuteScript"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(
                    Self(self).ExecuteScript(LinesArg(a, 0), ArgBool(a, 1, true), ArgBool(a, 2, false)));
            },
            1, 3)
        .Property(QStringLiteral("Hint"),
                  [](TObject& self, const TScriptArgs&) { return Text(Self(self).Hint()); })
        .Property(QStringLiteral("ShortDateFormat"),
                  [](TObject& self, const TScriptArgs&) { return Text(Self(self).ShortDateFormat()); })
        // The section of the database connections file the connection is configured from; the
        // form designer's inspector edits it with the list of sections.
        .Property(
            QStringLiteral("IniSection"), [](TObject& self, const TScriptArgs&) { return Text(Self(self).IniSection()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Self(self).SetIniSection(v.ToString()); });

    u.Class<TQzADOConnection>(QStringLiteral("TQzADOConnection"), QStringLiteral("TCustomQzADOConnection"));

    u.Const(QStringLiteral("SDrvFamily"), Text(QStringLiteral("DriverFamily")));
    u.Const(QStringLiteral("SConnectionString"), Text(QStringLiteral("ConnectionString")));
    u.Const(QStringLiteral("SHint"), Text(QStringLiteral("Hint")));
    u.Const(QStringLiteral("SShortDateFormat"), Text(QStringLiteral("ShortDateFormat")));
    u.Const(QStringLiteral("SConnectionOptions"), Text(QStringLiteral("ConnectOption")));
    u.Const(QStringLiteral("SConnectionTimeOut"), Text(QStringLiteral("ConnectionTimeOut")));
    u.Const(QStringLiteral("SCommandTimeOut"), Text(QStringLiteral("CommandTimeOut")));
}
