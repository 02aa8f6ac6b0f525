// Import unit of the ADO dataset: the dataset over an ADO connection, its in-memory form, its
// index names and definitions, record cloning, and the mapping between ADO data types and field
// types.

#include "ImportUnits.h"

#include <adokit/QzADODataSet.h>
#include <corelib/IniFiles.h>

namespace {

// The cast is not checked, so it holds only when the object a script calls on really is a
// TCustomQzADODataSet; each method registered below relies on that.
TCustomQzADODataSet& Self(TObject& self) {
    return static_cast<TCustomQzADODataSet&>(self);
}

// Turns a script's number into a field type. The range is checked before the cast, so a number
// outside 0 to FieldTypeCount - 1 raises a conversion error and never becomes an enum value
// without a name: 200 ends as "Неверный тип поля: 200".
TFieldType FieldTypeArg(const Variant& v) {
    const int type = v.ToInt();
    if (type < 0 || type >= FieldTypeCount)
        throw EConvertError(QStringLiteral("Неверный тип поля: %1").arg(type));
    return TFieldType(type);
}

// An index definition as scripts see it: [Name, Fields, DescFields, CaseInsFields, Options], the
// options as the bits of TIndexOptions.
Variant IndexDefsValue(const TIndexDefs& defs) {
    std::vector<Variant> items;
    // An index ByQty over the field Qty with no options comes out as ['ByQty', 'Qty', '', '', 0],
    // the same shape SetIndexDefs takes back.
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef& d = defs[i];
        items.push_back(Variant::ArrayOf({Text(d.Name), Text(d.Fields), Text(d.DescFields),
                                          Text(d.CaseInsFields), Variant(int(d.Options))}));
    }
    return Variant::ArrayOf(items);
}

// Replaces the definitions by those in a script's array. They are gathered in a local list first,
// so an error in any item leaves the dataset's own list as it was. An empty or null value gives an
// empty list.
void SetIndexDefs(TIndexDefs& defs, const Variant& value) {
    TIndexDefs result;
    if (!value.IsEmptyOrNull()) {
        if (!value.IsArray()) throw EConvertError(QString::fromUtf8("Ожидается массив описаний индексов"));
        for (const Variant& item : value.ToVector()) {
            if (!item.IsArray()) throw EConvertError(QString::fromUtf8("Ожидается описание индекса"));
            const std::vector<Variant> parts = item.ToVector();
            // Trailing parts may be left out: for ['ByQty', 'Qty'] the parts 2 to 4 read as empty,
            // which gives no descending fields, no case-insensitive fields and options 0.
            auto part = [&](size_t i) { return i < parts.size() ? parts[i] : Variant(); };
            const int options = part(4).IsEmptyOrNull() ? 0 : part(4).ToInt();
            // The options must fit in eight bits, so 255 passes and 256 or -1 is refused before
            // the cast to TIndexOptions.
            if (options < 0 || options > 0xFF)
                throw EConvertError(QStringLiteral("Неверные признаки индекса: %1").arg(options));
            // The reference is used only until the next Add, so it does not matter whether the
            // list moves its entries when it grows.
            TIndexDef& d = result.Add(part(0).ToString(), part(1).ToString(), TIndexOptions(options));
            d.DescFields = part(2).IsEmptyOrNull() ? QString() : part(2).ToString();
            d.CaseInsFields = part(3).IsEmptyOrNull() ? QString() : part(3).ToString();
        }
    }
    defs = result;
}

} // namespace

// The two numbers that end each routine or method are its least and greatest argument counts.
// Handlers index the required arguments directly and read the optional ones through helpers that
// supply a default, so the counts and the indexes must change together.
void Register_QzADODataSet_imp(TBindingUnit& u) {
    // CreateQzADODataSet (command text, connection, owner = nil, name = ''). Datasets here are
    // no components, so the package keeps each one until it is withdrawn, whoever the owner.
    u.Proc(
        QStringLiteral("CreateQzADODataSet"),
        [](TScriptArgs& a) {
            // The connection may be nil, which suits a dataset built in memory.
            auto* connection = ArgObjectOrNil<TQzADOConnection>(a, 1, QStringLiteral("TQzADOConnection"));
            ArgObjectOrNil<TObject>(a, 2, QStringLiteral("TComponent")); // an owner must be an object
            // The unique_ptr owns the dataset until HoldObject takes it, so an exception from one
            // of the setters below frees it.
            auto dataSet = std::make_unique<TQzADODataSet>();
            if (const QString name = ArgText(a, 3); !name.isEmpty()) dataSet->SetName(name);
            dataSet->SetCommandText(a[0].ToString());
            dataSet->SetConnection(connection);
            return HoldObject(std::move(dataSet));
        },
        2, 4);
    // ADOTypeToFieldType (ADO type, enable BCD = True).
    u.Proc(
        QStringLiteral("ADOTypeToFieldType"),
        [](TScriptArgs& a) { return Variant(int(ADOTypeToFieldType(a[0].ToInt(), ArgBool(a, 1, true)))); }, 1,
        2);
    // The number goes through FieldTypeArg, so a bad type is an error for the script.
    u.Proc(
        QStringLiteral("FieldTypeToADOType"),
        [](TScriptArgs& a) { return Variant(int(FieldTypeToADOType(FieldTypeArg(a[0])))); }, 1, 1);

    // The parent is named but not registered in this unit. Scripts get Open, Eof, FieldByName,
    // Parameters and the like through it, so it has to be known to the registry too.
    u.Class<TCustomQzADODataSet>(QStringLiteral("TCustomQzADODataSet"), QStringLiteral("TCustomADODataSet"))
        .Method(
            QStringLiteral("GetChangeCount"),
            [](TObject& self, TScriptArgs&) { return Variant(Self(self).GetChangeCount()); }, 0, 0)
        .Method(
            QStringLiteral("IsSysField"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(
                    Self(self).IsSysField(&ScriptObjectArg<TField>(a[0], QStringLiteral("TField"))));
            },
            1, 1)
        .Method(
            QStringLiteral("LocateRecord"),
            [](TObject& self, TScriptArgs& a) {
                // The value stays a Variant, so a number such as 3 in LocateRecord('ID', 3)
                // arrives as a number.
                return Variant(Self(self).LocateRecord(a[0].ToString(), a[1]));
            },
            2, 2)
        .Method(
            QStringLiteral("CloneRecord"),
            [](TObject& self, TScriptArgs&) {
                Self(self).CloneRecord();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("CloneRecordEx"),
            [](TObject& self, TScriptArgs& a) {
                Self(self).CloneRecordEx(ArgArray(a, 0), a[1].ToInt(), a[2].ToBool());
                return Variant();
            },
            3, 3)
        .Method(
            QStringLiteral("CreateDataSet"),
            [](TObject& self, TScriptArgs&) {
                Self(self).CreateDataSet();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("GetIndexNames"),
            [](TObject& self, TScriptArgs& a) {
                // The names are gathered in a local list and then written to the script's own
                // argument, which therefore has to be a variable; its earlier content is not read
                // here.
                QStringList names;
                Self(self).GetIndexNames(names);
                SetLinesArg(a, 0, names);
                return Variant();
            },
            1, 1)
        // LoadFromIniFile (ini file name, section): scripts name the file, the dataset reads it.
        .Method(
            QStringLiteral("LoadFromIniFile"),
            [](TObject& self, TScriptArgs& a) {
                // An empty or null file name passes a null ini on with the section, leaving the
                // choice of source to the dataset.
                const QString file = a[0].IsEmptyOrNull() ? QString() : a[0].ToString();
                if (file.isEmpty()) {
                    Self(self).LoadFromIniFile(nullptr, a[1].ToString());
                } else {
                    // The ini object lives only to the end of this block, so the dataset must
                    // finish reading it before LoadFromIniFile returns.
                    TMemIniFile ini(file);
                    Self(self).LoadFromIniFile(&ini, a[1].ToString());
                }
                return Variant();
            },
            2, 2)
        .Method(
            QStringLiteral("InEditMode"),
            [](TObject& self, TScriptArgs&) { return Variant(Self(self).InEditMode()); }, 0, 0)
        .Method(
            QStringLiteral("IsValueExists"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).IsValueExists(a[0].ToString(), a[1]));
            },
            2, 2)
        .Property(
            QStringLiteral("IndexDefs"),
            [](TObject& self, const TScriptArgs&) { return IndexDefsValue(Self(self).IndexDefs()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // IndexDefs gives a reference to the dataset's own list, so the assignment at the
                // end of SetIndexDefs changes the dataset itself.
                SetIndexDefs(Self(self).IndexDefs(), v);
            });

    // Adds no members of its own; what scripts call on it is found through the parent classes.
    u.Class<TQzADODataSet>(QStringLiteral("TQzADODataSet"), QStringLiteral("TCustomQzADODataSet"));
}
