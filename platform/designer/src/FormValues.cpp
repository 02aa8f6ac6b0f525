// Values of a form stream as script values and back.

#include "FormValues.h"

#include <script/ScriptDesign.h>
#include <script/ScriptValues.h>

#include <climits>

// Converts both ways between the values a form stream holds and script Variants. ToVariant calls
// itself for list items and resolves names through the caller's object lookup and the registered
// constants, raising EConvertError for a name it can't resolve. FromVariant returns nothing for a
// value it can't express alone, so callers must handle that case. The two are not exact inverses:
// an identifier of an integer constant comes back as a plain integer.
Q_LOGGING_CATEGORY(lcDesigner, "vorna.designer")

namespace designer {

namespace {
using TKind = TFormValue::TKind;

bool Is(const QString& text, const char* word) {
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
} // namespace

Variant ToVariant(const TFormValue& v, const std::function<TObject*(const QString&)>& findObject) {
    switch (v.kind) {
    case TKind::Integer:
        // Integers within the int range become an int, wider ones a long long: 2147483647 stays
        // int, 2147483648 does not.
        return v.integer >= INT_MIN && v.integer <= INT_MAX ? Variant(int(v.integer)) : Variant(static_cast<long long>(v.integer));
    case TKind::Float: return Variant(v.number);
    case TKind::Single: return Variant(float(v.number));
    // The scaled integer passes through without floating point, so no digits are lost; FromVariant
    // reads it back the same way.
    case TKind::Currency: return Variant::FromCurrencyScaled(v.integer);
    case TKind::Date: return Variant::FromDate(v.number);
    case TKind::String: return Variant(v.text);
    case TKind::Binary: return Variant::FromBytes(v.bytes);
    case TKind::Ident: {
        // The order decides clashes: the fixed words win over objects of the form, and objects win
        // over constants.
        if (Is(v.text, "True")) return Variant(true);
        if (Is(v.text, "False")) return Variant(false);
        if (Is(v.text, "nil")) return Variant();
        if (Is(v.text, "Null")) return Variant::Null();
        // An empty findObject is allowed; names then resolve to constants only.
        if (TObject* object = findObject ? findObject(v.text) : nullptr) return Variant::FromObject(object);
        Variant constant;
        if (FindScriptConstant(v.text, constant)) return constant;
        throw EConvertError(QStringLiteral("неизвестный идентификатор %1").arg(v.text));
    }
    case TKind::Set: {
        // Each member sets the bit of its ordinal: ordinals 0 and 2 give 1 | 4 = 5. A repeated
        // name changes nothing and an empty set gives 0.
        quint64 bits = 0;
        for (const QString& name : v.names) {
            Variant member;
            if (!FindScriptConstant(name, member)) throw EConvertError(QStringLiteral("неизвестный элемент множества %1").arg(name));
            const int ordinal = member.ToInt();
            // The mask has 64 bits, and a shift by a negative count or by 64 and more would be
            // undefined.
            if (ordinal < 0 || ordinal > 63) throw EConvertError(QStringLiteral("недопустимый элемент множества %1").arg(name));
            bits |= quint64(1) << ordinal;
        }
        return ScriptSetFromBits(bits);
    }
    case TKind::List: {
        std::vector<Variant> items;
        for (const TFormValue& item : v.items)
            items.push_back(ToVariant(item, findObject));
        return Variant::ArrayOf(items);
    }
    case TKind::Collection: break;
    }
    throw EConvertError(QStringLiteral("коллекции задаются редактором своего класса и здесь не загружаются"));
}

std::optional<TFormValue> FromVariant(const Variant& value) {
    TFormValue v;
    switch (value.VarType()) {
    case varEmpty: return FormIdent(QStringLiteral("nil"));
    case varNull: return FormIdent(QStringLiteral("Null"));
    case varBoolean: return FormIdent(value.ToBool() ? QStringLiteral("True") : QStringLiteral("False"));
    case varSingle:
        v.kind = TKind::Single;
        v.number = value.ToDouble();
        return v;
    case varDouble:
        v.kind = TKind::Float;
        v.number = value.ToDouble();
        return v;
    case varCurrency:
        v.kind = TKind::Currency;
        v.integer = value.ToCurrencyScaled();
        return v;
    case varDate:
        v.kind = TKind::Date;
        v.number = value.ToDouble();
        return v;
    case varOleStr:
    case varString: return FormString(value.ToString());
    default: break;
    }
    // Tested before the general array branch, so that bytes are stored as binary and not examined
    // element by element.
    if (value.IsByteArray()) return FormBinary(value.Bytes());
    if (value.IsArray()) {
        // A list of texts (the lines of a memo). An array of numbers is a set, which the caller
        // stores by its members' names.
        TFormValue list;
        list.kind = TKind::List;
        for (int i = value.LowBound(); i <= value.HighBound(); ++i) {
            const Variant item = value.GetElement(i);
            // One element that is no text rejects the whole array; the items collected so far are
            // dropped.
            if (!item.IsString()) return std::nullopt;
            list.items.push_back(FormString(item.ToString()));
        }
        return list;
    }
    // Booleans have already left through the switch, so they are never stored as numbers here.
    if (value.IsOrdinal()) return FormInteger(value.ToInt64());
    return std::nullopt;
}

} // namespace designer
