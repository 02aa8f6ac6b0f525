/*
 * Puts datasets, fields, parameter lists and ADO datasets within reach of scripts by registering
 * callbacks with a TScriptPackage. A call arrives as a TObject or an already typed object plus
 * script arguments; the callback converts the arguments, calls the C++ method and hands back a
 * Variant, an object or a copied text. Enumerations cross as plain integers, so those coming from
 * a script are range-checked before the cast and raise EConvertError when out of range. The base
 * dataset class is registered before the ADO one that names it as its parent.
 */
#include <bindings/PlatformDataClasses.h>

#include <bindings/ScriptBinding.h>

#include <adokit/QzADOConnection.h>
#include <dataset/DataSet.h>
#include <dataset/Params.h>
#include <sqldb/ADODataSet.h>

namespace {

// The cast is unchecked, so it holds only in callbacks registered under a script class whose
// objects really are T; a callback moved to another class would read the wrong object without any
// error.
template <class T> T& As(TObject& self) {
    return static_cast<T&>(self);
}

// The empty Variant a callback returns when the script method has no result.
Variant Done() {
    return Variant();
}

// Copies the characters before they reach the script, which may keep the text longer than the
// dataset, field or library it came from.
Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}

// A dataset call without arguments or result.
template <class F> TScriptMethod Action(F f) {
    // The callable is captured by value, because the registered method outlives this call. The
    // arguments can be ignored since the methods built this way are registered with 0 as both
    // minimum and maximum count.
    return [f](TObject& self, TScriptArgs&) {
        f(As<TDataSet>(self));
        return Done();
    };
}

// Navigation and editing methods share the Action wrapper, while those with arguments or a result
// get their own callback. Eof, Bof, RecordCount and FieldCount are given no setter and so are
// read-only for scripts.
void RegisterDataSet(TScriptPackage& p) {
    p.RegisterClass<TDataSet>(QStringLiteral("TDataSet"))
        .Method(QStringLiteral("Open"), Action([](TDataSet& d) { d.Open(); }), 0, 0)
        .Method(QStringLiteral("Close"), Action([](TDataSet& d) { d.Close(); }), 0, 0)
        .Method(QStringLiteral("First"), Action([](TDataSet& d) { d.First(); }), 0, 0)
        .Method(QStringLiteral("Next"), Action([](TDataSet& d) { d.Next(); }), 0, 0)
        .Method(QStringLiteral("Prior"), Action([](TDataSet& d) { d.Prior(); }), 0, 0)
        .Method(QStringLiteral("Last"), Action([](TDataSet& d) { d.Last(); }), 0, 0)
        .Method(QStringLiteral("Append"), Action([](TDataSet& d) { d.Append(); }), 0, 0)
        .Method(QStringLiteral("Insert"), Action([](TDataSet& d) { d.Insert(); }), 0, 0)
        .Method(QStringLiteral("Edit"), Action([](TDataSet& d) { d.Edit(); }), 0, 0)
        .Method(QStringLiteral("Post"), Action([](TDataSet& d) { d.Post(); }), 0, 0)
        .Method(QStringLiteral("Cancel"), Action([](TDataSet& d) { d.Cancel(); }), 0, 0)
        .Method(QStringLiteral("Delete"), Action([](TDataSet& d) { d.Delete(); }), 0, 0)
        .MethodOf<TDataSet>(
            QStringLiteral("FieldByName"),
            [](TDataSet& d, TScriptArgs& a) { return d.FieldByName(a[0].ToString()); }, 1, 1)
        .MethodOf<TDataSet>(
            QStringLiteral("FindField"),
            [](TDataSet& d, TScriptArgs& a) { return d.FindField(a[0].ToString()); }, 1, 1)
        .Method(QStringLiteral("Refresh"), Action([](TDataSet& d) { d.Refresh(); }), 0, 0)
        // Locate (key fields, key values, options = []).
        .MethodOf<TDataSet>(
            QStringLiteral("Locate"),
            [](TDataSet& d, TScriptArgs& a) {
                // With two arguments index 2 is missing, and LocateOptionsArg then gives 0, a
                // search without options.
                return d.Locate(a[0].ToString(), a[1], LocateOptionsArg(a, 2));
            },
            2, 3)
        .PropertyOf<TDataSet>(
            QStringLiteral("Name"), [](TDataSet& d) { return Text(d.Name()); },
            [](TDataSet& d, const Variant& v) { d.SetName(v.ToString()); })
        .PropertyOf<TDataSet>(
            QStringLiteral("Active"), [](TDataSet& d) { return d.Active(); },
            [](TDataSet& d, const Variant& v) { d.SetActive(v.ToBool()); })
        .PropertyOf<TDataSet>(QStringLiteral("Eof"), [](TDataSet& d) { return d.Eof(); })
        .PropertyOf<TDataSet>(QStringLiteral("Bof"), [](TDataSet& d) { return d.Bof(); })
        .PropertyOf<TDataSet>(QStringLiteral("RecordCount"), [](TDataSet& d) { return d.RecordCount(); })
        .PropertyOf<TDataSet>(QStringLiteral("FieldCount"), [](TDataSet& d) { return d.FieldCount(); })
        .IndexedProperty(QStringLiteral("Fields"), 1, false, [](TObject& self, const TScriptArgs& i) {
            // The index goes to the dataset as given, with no range check here. The false above
            // means Fields is not the default property, so a script has to write its name.
            return ScriptObject(As<TDataSet>(self).Fields(i[0].ToInt()));
        });

    // No constructor is registered: scripts get a field from a dataset through FieldByName,
    // FindField or Fields. Value copies a string on reading and passes other kinds of value
    // through unchanged.
    p.RegisterClass<TField>(QStringLiteral("TField"))
        .PropertyOf<TField>(QStringLiteral("FieldName"), [](TField& f) { return Text(f.FieldName()); })
        .PropertyOf<TField>(QStringLiteral("DataType"), [](TField& f) { return int(f.DataType()); })
        .PropertyOf<TField>(QStringLiteral("IsNull"), [](TField& f) { return f.IsNull(); })
        .PropertyOf<TField>(
            QStringLiteral("Value"), [](TField& f) { return OwnedValue(f.Value()); },
            [](TField& f, const Variant& v) { f.SetValue(v); })
        .PropertyOf<TField>(
            QStringLiteral("AsString"), [](TField& f) { return Text(f.AsString()); },
            [](TField& f, const Variant& v) { f.SetAsString(v.ToString()); })
        .PropertyOf<TField>(
            QStringLiteral("AsInteger"), [](TField& f) { return f.AsInteger(); },
            [](TField& f, const Variant& v) { f.SetAsInteger(v.ToInt()); });

    // TParams.Create (owner = nil): a list of the script's own (an owner is not kept).
    p.RegisterClass<TParams>(QStringLiteral("TParams"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TParams); }, 0, 1)
        .MethodOf<TParams>(
            QStringLiteral("ParamByName"),
            [](TParams& s, TScriptArgs& a) { return s.ParamByName(a[0].ToString()); }, 1, 1)
        .MethodOf<TParams>(
            QStringLiteral("FindParam"),
            [](TParams& s, TScriptArgs& a) { return s.FindParam(a[0].ToString()); }, 1, 1)
        // CreateParam (field type, name, parameter type): the field and parameter types as their
        // ordinals (ftInteger 3, ptInput 1 ...).
        .MethodOf<TParams>(
            QStringLiteral("CreateParam"),
            [](TParams& s, TScriptArgs& a) {
                // Both ordinals are checked before the list is touched, so a refused call adds no
                // parameter. For example, (3, 'ID', 1) passes both checks and makes an input
                // parameter of type ftInteger.
                const int type = a[0].ToInt();
                // FieldTypeCount is a count, so it is itself already out of range.
                if (type < 0 || type >= FieldTypeCount)
                    throw EConvertError(QStringLiteral("Неверный тип поля: %1").arg(type));
                const int kind = a[2].ToInt();
                // Here both ends are valid members, hence the strict comparisons on either side.
                if (kind < int(TParamType::ptUnknown) || kind > int(TParamType::ptResult))
                    throw EConvertError(QStringLiteral("Неверный вид параметра: %1").arg(kind));
                return s.CreateParam(TFieldType(type), a[1].ToString(), TParamType(kind));
            },
            3, 3)
        .Method(
            QStringLiteral("Clear"),
            [](TObject& self, TScriptArgs&) {
                As<TParams>(self).Clear();
                return Done();
            },
            0, 0)
        .PropertyOf<TParams>(QStringLiteral("Count"), [](TParams& s) { return s.Count(); })
        .IndexedProperty(QStringLiteral("Items"), 1, true, [](TObject& self, const TScriptArgs& i) {
            // Items is the default property (the true above), so Params[i] and Params.Items[i]
            // mean the same in a script.
            return ScriptObject(As<TParams>(self).Items(i[0].ToInt()));
        });

    // Like TField, it has no constructor for scripts; parameters come from the methods and Items
    // of a TParams.
    p.RegisterClass<TParam>(QStringLiteral("TParam"))
        .PropertyOf<TParam>(QStringLiteral("Name"), [](TParam& s) { return Text(s.Name()); })
        .PropertyOf<TParam>(QStringLiteral("DataType"), [](TParam& s) { return int(s.DataType()); })
        .PropertyOf<TParam>(
            QStringLiteral("Value"), [](TParam& s) { return OwnedValue(s.Value()); },
            [](TParam& s, const Variant& v) { s.SetValue(v); })
        .PropertyOf<TParam>(
            QStringLiteral("AsString"), [](TParam& s) { return Text(s.AsString()); },
            [](TParam& s, const Variant& v) { s.SetAsString(v.ToString()); })
        .PropertyOf<TParam>(
            QStringLiteral("AsInteger"), [](TParam& s) { return s.AsInteger(); },
            [](TParam& s, const Variant& v) { s.SetAsInteger(v.ToInt()); });
}

// Naming TDataSet as the parent gives ADO datasets the members registered there, so only the
// additions follow. Action hands its callable a TDataSet, which is why Requery, UpdateBatch and
// CancelBatch cast once more; that is right only under this class.
void RegisterADODataSet(TScriptPackage& p) {
    p.RegisterClass<TCustomADODataSet>(QStringLiteral("TCustomADODataSet"), QStringLiteral("TDataSet"))
        .PropertyOf<TCustomADODataSet>(
            QStringLiteral("CommandText"), [](TCustomADODataSet& d) { return Text(d.CommandText()); },
            [](TCustomADODataSet& d, const Variant& v) { d.SetCommandText(v.ToString()); })
        .PropertyOf<TCustomADODataSet>(
            QStringLiteral("CommandType"), [](TCustomADODataSet& d) { return int(d.CommandType()); },
            [](TCustomADODataSet& d, const Variant& v) {
                // The last member, cmdTableDirect, is still accepted; a negative or larger number
                // raises before the dataset's command type changes.
                const int type = v.ToInt();
                if (type < 0 || type > int(TCommandType::cmdTableDirect))
                    throw EConvertError(QStringLiteral("Неверный вид команды: %1").arg(type));
                d.SetCommandType(TCommandType(type));
            })
        .PropertyOf<TCustomADODataSet>(
            QStringLiteral("Connection"),
            [](TCustomADODataSet& d) { return dynamic_cast<TObject*>(d.Connection()); },
            [](TCustomADODataSet& d, const Variant& v) {
                // Stays null when the script assigns nil or an empty value, which detaches the
                // dataset from its connection.
                TCustomQzADOConnection* connection = nullptr;
                // An object value holding no pointer is either nil or a reference to an object
                // destroyed since. Only nil may clear the connection, so a destroyed one is passed
                // on to ScriptObjectArg along with live objects and values of other kinds, such as
                // a number, instead of being taken for nil.
                if (!v.IsEmptyOrNull() && !(v.IsObject() && !v.ToObject() && !ScriptObjectDestroyed(v)))
                    connection =
                        &ScriptObjectArg<TCustomQzADOConnection>(v, QStringLiteral("TQzADOConnection"));
                d.SetConnection(connection);
            })
        .PropertyOf<TCustomADODataSet>(
            QStringLiteral("MaxRecords"), [](TCustomADODataSet& d) { return d.MaxRecords(); },
            [](TCustomADODataSet& d, const Variant& v) { d.SetMaxRecords(v.ToInt()); })
        .PropertyOf<TCustomADODataSet>(QStringLiteral("Parameters"),
                                       [](TCustomADODataSet& d) { return &d.Parameters(); })
        .MethodOf<TCustomADODataSet>(
            QStringLiteral("ExecSQL"), [](TCustomADODataSet& d, TScriptArgs&) { return qint64(d.ExecSQL()); },
            0, 0)
        .Method(QStringLiteral("Requery"), Action([](TDataSet& d) { As<TCustomADODataSet>(d).Requery(); }), 0,
                0)
        .Method(QStringLiteral("UpdateBatch"),
                Action([](TDataSet& d) { As<TCustomADODataSet>(d).UpdateBatch(); }), 0, 0)
        .Method(QStringLiteral("CancelBatch"),
                Action([](TDataSet& d) { As<TCustomADODataSet>(d).CancelBatch(); }), 0, 0);
}

} // namespace

// Turns a script set, which is an array of ordinals, into a bit mask. The set [0, 1] gives 1 | 2 =
// 3, [1] gives 2, and a missing, empty or null argument gives 0.
TLocateOptions LocateOptionsArg(const TScriptArgs& args, int index) {
    TLocateOptions options = 0;
    // ArgSet raises EConvertError itself when the argument is neither empty nor an array, so a
    // bare number is refused too.
    for (int member : ArgSet(args, index)) {
        // The check has to come before the shift, since shifting by a negative count is undefined
        // in C++.
        if (member < 0 || member > 1)
            throw EConvertError(QStringLiteral("Неверный параметр поиска: %1").arg(member));
        // Combining with OR makes order and duplicates irrelevant: [1, 1] still gives 2.
        options |= TLocateOptions(1u << member);
    }
    return options;
}

// The signature fits the prelude parameter of RegisterBindingUnits, so a package can pass this
// routine there and have these classes in place before its own units name them as parents. Keep
// the order below, as the second call refers to TDataSet by name.
void RegisterPlatformDataClasses(TScriptPackage& p) {
    RegisterDataSet(p);
    RegisterADODataSet(p);
}
