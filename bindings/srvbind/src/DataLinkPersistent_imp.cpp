// Import unit of the dataset links and GUID fields.

#include "ImportUnits.h"
#include "Links.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <srvcore/DataLinkPersistent.h>

namespace {

// The cast is unchecked, so this may be used only in members registered for TDataLinkPersistent,
// where self is such an object.
TDataLinkPersistent& Link(TObject& self) {
    return static_cast<TDataLinkPersistent&>(self);
}

TField* FieldArg(const TScriptArgs& a, int index) {
    return ArgObjectOrNil<TField>(a, index, QStringLiteral("TField"));
}

// A plain method of the link: no arguments, no result.
template <void (TDataLinkPersistent::*M)()> Variant Call(TObject& self, TScriptArgs&) {
    (Link(self).*M)();
    // The method pointer is a template argument, so each use is a plain function needing no
    // captured state; Empty stands for no result.
    return Variant();
}

} // namespace

// The two numbers that close the method entries are the fewest and the most arguments. The lambdas
// index the required arguments directly and read the optional ones through ArgBool or Count, so
// the numbers and the bodies must change together.
void Register_DataLinkPersistent_imp(TBindingUnit& u) {
    // The two routines below hand out and take TGUID records, and Locate accepts them as well.
    RegisterGuidRecord(u);

    // The record holds its own copy of the GUID: changing the record's fields later does not
    // change the dataset field.
    u.Proc(
        QStringLiteral("FieldValueToGUID"),
        [](TScriptArgs& a) { return NewGuidRecord(FieldValueToGUID(FieldArg(a, 0))); }, 1, 1);
    u.Proc(
        QStringLiteral("GUIDToFieldValue"),
        [](TScriptArgs& a) {
            TGUID guid;
            // Just a TGUID record is taken here; with any other value, braced text included, the
            // field is left as it was.
            if (GuidParam(a, 0, guid)) GUIDToFieldValue(guid, FieldArg(a, 1));
            return Variant();
        },
        2, 2);

    u.Class<TDataLinkPersistent>(QStringLiteral("TDataLinkPersistent"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                const int count = a[0].ToInt();
                // Checked before the link is created: 0 and 1024 pass, while -1 and 1025 raise the
                // error with nothing allocated.
                if (count < 0 || count > 1024)
                    throw EConvertError(QStringLiteral("Неверное число полей связи: %1").arg(count));
                return ScriptObject(new TDataLinkPersistent(count));
            },
            1, 1)
        .Method(
            QStringLiteral("GetFieldNames"),
            [](TObject& self, TScriptArgs& a) { return Text(Link(self).GetFieldNames(a[0].ToInt())); }, 1, 1)
        .Method(
            QStringLiteral("SetFieldNames"),
            [](TObject& self, TScriptArgs& a) {
                Link(self).SetFieldNames(a[0].ToInt(), a[1].ToString());
                return Variant();
            },
            2, 2)
        .Method(
            QStringLiteral("GetFields"),
            [](TObject& self, TScriptArgs& a) { return ScriptObject(LinkField(Link(self), a[0].ToInt())); },
            1, 1)
        .Method(QStringLiteral("ApplyUpdates"), Call<&TDataLinkPersistent::ApplyUpdates>, 0, 0)
        .Method(QStringLiteral("DisableControls"), Call<&TDataLinkPersistent::DisableControls>, 0, 0)
        .Method(QStringLiteral("EnableControls"), Call<&TDataLinkPersistent::EnableControls>, 0, 0)
        .Method(QStringLiteral("First"), Call<&TDataLinkPersistent::First>, 0, 0)
        .Method(QStringLiteral("Next"), Call<&TDataLinkPersistent::Next>, 0, 0)
        .Method(QStringLiteral("Prior"), Call<&TDataLinkPersistent::Prior>, 0, 0)
        .Method(
            QStringLiteral("Eof"), [](TObject& self, TScriptArgs&) { return Variant(Link(self).Eof()); }, 0,
            0)
        .Method(
            QStringLiteral("Bof"), [](TObject& self, TScriptArgs&) { return Variant(Link(self).Bof()); }, 0,
            0)
        .Method(
            QStringLiteral("Locate"),
            [](TObject& self, TScriptArgs& a) {
                // Filled only when GuidParam returns true; the text and value branches do not use
                // it.
                TGUID guid;
                // The argument count chooses the meaning of the first argument: alone it is the
                // value to find, with a second one it is passed as text ahead of the value.
                if (a.Count() == 1) {
                    // The record test comes first, since the line below would turn a record into
                    // text and never reach the GUID overload.
                    if (GuidParam(a, 0, guid)) return Variant(Link(self).Locate(guid));
                    return Variant(Link(self).Locate(a[0].ToString()));
                }
                if (GuidParam(a, 1, guid)) return Variant(Link(self).Locate(a[0].ToString(), guid));
                // The value is passed on as the Variant it is, so a number 5 stays a number here,
                // while the one-argument form would search for the text "5".
                return Variant(Link(self).Locate(a[0].ToString(), a[1]));
            },
            1, 2)
        .Method(QStringLiteral("Insert"), Call<&TDataLinkPersistent::Insert>, 0, 0)
        .Method(QStringLiteral("Append"), Call<&TDataLinkPersistent::Append>, 0, 0)
        .Method(QStringLiteral("Edit"), Call<&TDataLinkPersistent::Edit>, 0, 0)
        .Method(QStringLiteral("Close"), Call<&TDataLinkPersistent::Close>, 0, 0)
        .Method(QStringLiteral("Open"), Call<&TDataLinkPersistent::Open>, 0, 0)
        // SetFilter (filter, first = true); Post and Delete (save = true).
        .Method(
            QStringLiteral("SetFilter"),
            [](TObject& self, TScriptArgs& a) {
                // SetFilter with just a filter text acts as if True were given second.
                Link(self).SetFilter(a[0].ToString(), ArgBool(a, 1, true));
                return Variant();
            },
            1, 2)
        .Method(
            QStringLiteral("Post"),
            [](TObject& self, TScriptArgs& a) {
                // Post without arguments passes True; a script must write Post(False) to pass the
                // opposite.
                Link(self).Post(ArgBool(a, 0, true));
                return Variant();
            },
            0, 1)
        .Method(
            QStringLiteral("Delete"),
            [](TObject& self, TScriptArgs& a) {
                // The same default as in Post, so a bare Delete also passes True.
                Link(self).Delete(ArgBool(a, 0, true));
                return Variant();
            },
            0, 1)
        .Property(QStringLiteral("Data"),
                  [](TObject& self, const TScriptArgs&) { return LinkData(Link(self)); })
        .Property(
            QStringLiteral("Active"),
            [](TObject& self, const TScriptArgs&) { return Variant(Link(self).GetActive()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Link(self).SetActive(v.ToBool()); })
        .Property(
            QStringLiteral("FieldNames"),
            [](TObject& self, const TScriptArgs&) {
                // Scripts get a fresh array at each read. Changing an element of it does not reach
                // the link; the whole array has to be assigned back.
                std::vector<Variant> names;
                for (const QString& n : Link(self).FieldNames().ToStringList())
                    names.emplace_back(n);
                return Variant::ArrayOf(names);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The value is wrapped as a one-argument list so that LinesArg can read it. The
                // property thus takes a string-list object, an array or a text of lines: "A\r\nB"
                // gives two entries, and Empty gives an empty list.
                TScriptArgs args({v});
                // This list is local and is destroyed as soon as the setter returns.
                TStringList lines(LinesArg(args, 0));
                Link(self).Set_FieldNames(lines);
            })
        .Property(
            QStringLiteral("DataSet"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Link(self).DataSet()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // Wrapped for the same reason as in FieldNames: the object check works on an
                // argument list.
                TScriptArgs args({v});
                Link(self).SetDataSet(ArgObjectOrNil<TDataSet>(args, 0, QStringLiteral("TDataSet")));
            })
        .Property(QStringLiteral("Count"),
                  [](TObject& self, const TScriptArgs&) { return Variant(Link(self).GetCount()); })
        .IndexedProperty(QStringLiteral("Fields"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             // The same lookup by number as in GetFields, so the method and the
                             // property give the same field for the same index.
                             return ScriptObject(LinkField(Link(self), i[0].ToInt()));
                         })
        .IndexedProperty(QStringLiteral("Items"), 1, true, [](TObject& self, const TScriptArgs& i) {
            // The index is always taken as text: Items[0] asks for a field named "0", whereas
            // Fields[0] goes by number.
            return ScriptObject(LinkFieldByName(Link(self), i[0].ToString()));
        });
}
