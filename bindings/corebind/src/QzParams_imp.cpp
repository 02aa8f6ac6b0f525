// Import unit of the parameter lists.

#include "ImportUnits.h"
#include <bindings/HeldObjects.h>

#include <corelib/QzParams.h>

namespace {

// Offers parameter lists to scripts, both as plain TQzParams objects and as components that keep
// such a list inside. Small helpers turn script arguments into C++ enums and bit masks, and throw
// EConvertError on a number out of range. CreateParamEx and ListProperties are templates so that
// both kinds of list share one binding: ParamsSelf treats the object itself as the list, while
// ListOf goes through the component's Params(). The classes are declared after the free
// procedures, each base from this unit before the class that names it as parent.
TQzParamOptions OptionsArg(const TScriptArgs& a, int index) {
    TQzParamOptions options = 0;
    for (int m : ArgSet(a, index)) {
        if (m < 0 || m > 2) throw EConvertError(QStringLiteral("Неверный признак параметра: %1").arg(m));
        // Member m becomes bit m, so the set {0, 2} gives 1 | 4 = 5.
        options |= TQzParamOptions(1u << m);
    }
    return options;
}

// Leaving the argument out selects all kinds, while a set that is given but has no members leaves
// the mask at 0 and selects none.
TParamTypes ParamTypesArg(const TScriptArgs& a, int index) {
    if (!HasArg(a, index)) return AllParamTypes;
    TParamTypes types = 0;
    for (int m : ArgSet(a, index)) {
        if (m < 0 || m > 4) throw EConvertError(QStringLiteral("Неверный вид параметра: %1").arg(m));
        types |= ParamTypeBit(TParamType(m));
    }
    return types;
}

// Valid numbers run from 0 to FieldTypeCount - 1. The test precedes the cast, so callers get only
// field types inside that range.
TFieldType FieldTypeArg(const Variant& v) {
    const int type = v.ToInt();
    if (type < 0 || type >= FieldTypeCount)
        throw EConvertError(QStringLiteral("Неверный тип поля: %1").arg(type));
    return TFieldType(type);
}

// Takes one ordinal, not a set as ParamTypesArg does. A missing argument means ptInput.
TParamType ParamTypeArg(const TScriptArgs& a, int index) {
    if (!HasArg(a, index)) return TParamType::ptInput;
    const int type = a[index].ToInt();
    if (type < 0 || type > 4) throw EConvertError(QStringLiteral("Неверный вид параметра: %1").arg(type));
    return TParamType(type);
}

// CreateParamEx (field type, name, display name, group name, options = [], kind = ptInput).
template <class List> Variant CreateParamEx(List& list, TScriptArgs& a) {
    // The first two arguments are read directly, which is why both registrations demand at least
    // two. The later ones go through helpers that cope with a missing argument.
    return ScriptObject(list.CreateParamEx(FieldTypeArg(a[0]), a[1].ToString(), ArgText(a, 2), ArgText(a, 3),
                                           OptionsArg(a, 4), ParamTypeArg(a, 5)));
}

// The cast makes no run-time check, so use this only for members registered on TQzParams.
TQzParams& ParamsSelf(TObject& self) {
    return static_cast<TQzParams&>(self);
}
// Params() is dereferenced at once, so the component must have its list by the time a script
// touches Items or ParamValues.
TQzParams& ListOf(TObject& self) {
    return *static_cast<TCustomQzVParams&>(self).Params();
}

// Items (by number, default) and ParamValues (by name) of a list.
template <class Get> void ListProperties(TBindingClass& c, Get list) {
    // The accessor is captured by value because the lambdas are called long after this function
    // has returned.
    c.IndexedProperty(
         QStringLiteral("Items"), 1, true,
         [list](TObject& self, const TScriptArgs& i) { return ScriptObject(list(self).Items(i[0].ToInt())); },
         [list](TObject& self, const TScriptArgs& i, const Variant& v) {
             list(self).SetItem(i[0].ToInt(), ScriptObjectArg<TParam>(v, QStringLiteral("TQzParam")));
         })
        .IndexedProperty(
            QStringLiteral("ParamValues"), 1, false,
            [list](TObject& self, const TScriptArgs& i) { return list(self).GetParamValue(i[0].ToString()); },
            [list](TObject& self, const TScriptArgs& i, const Variant& v) {
                list(self).SetParamValue(i[0].ToString(), v);
            });
}

} // namespace

void Register_QzParams_imp(TBindingUnit& u) {
    u.Proc(
        QStringLiteral("JoinParams"),
        [](TScriptArgs& a) {
            auto* source = ArgObjectOrNil<TParams>(a, 0, QStringLiteral("TParams"));
            auto* dest = ArgObjectOrNil<TQzParams>(a, 1, QStringLiteral("TQzParams"));
            // There are two calls so that a missing third argument leaves the choice to the
            // default of JoinParams itself. Passing OptionsArg regardless would not state that
            // default here.
            if (HasArg(a, 2))
                JoinParams(source, dest, OptionsArg(a, 2));
            else
                JoinParams(source, dest);
            return Variant();
        },
        2, 3);
    u.Proc(
        QStringLiteral("PackageParams"),
        [](TScriptArgs& a) {
            return PackageParams(ScriptObjectArg<TParams>(a[0], QStringLiteral("TParams")),
                                 ParamTypesArg(a, 1));
        },
        1, 2);
    u.Proc(
        QStringLiteral("UnpackParams"),
        [](TScriptArgs& a) {
            UnpackParams(a[0], ScriptObjectArg<TParams>(a[1], QStringLiteral("TParams")));
            return Variant();
        },
        2, 2);
    u.Proc(
        QStringLiteral("CreateApplicationInfoParams"),
        [](TScriptArgs&) {
            // The script gets a new list filled by Assign, so the object returned by
            // CreateApplicationInfoParams is never handed over. HoldObject takes the new list from
            // the unique_ptr.
            auto params = std::make_unique<TQzParams>();
            params->Assign(*CreateApplicationInfoParams());
            return HoldObject(std::move(params));
        },
        0, 0);
    u.Proc(
        QStringLiteral("ParseURLParams"),
        [](TScriptArgs& a) {
            // The base part comes back through a local string and is then written to the script's
            // third argument, so all three arguments are required.
            QString base;
            ParseURLParams(a[0].ToString(), ArgObjectOrNil<TParams>(a, 1, QStringLiteral("TParams")), base);
            a.Set(2, Variant(base));
            return Variant();
        },
        3, 3);

    auto vparams = u.Class<TCustomQzVParams>(QStringLiteral("TCustomQzVParams"));
    vparams
        .MethodOf<TCustomQzVParams>(
            QStringLiteral("ParamByName"),
            [](TCustomQzVParams& s, TScriptArgs& a) { return s.ParamByName(a[0].ToString()); }, 1, 1)
        .MethodOf<TCustomQzVParams>(
            QStringLiteral("FindParam"),
            [](TCustomQzVParams& s, TScriptArgs& a) { return s.FindParam(a[0].ToString()); }, 1, 1)
        .Method(
            QStringLiteral("RemoveParam"),
            [](TObject& self, TScriptArgs& a) {
                auto& param = ScriptObjectArg<TParam>(a[0], QStringLiteral("TQzParam"));
                // Once out of the list the parameter needs another holder, so the result goes to
                // HoldObject, as the new list in CreateApplicationInfoParams does.
                return HoldObject(static_cast<TCustomQzVParams&>(self).RemoveParam(&param));
            },
            1, 1)
        .Method(
            QStringLiteral("CreateParamEx"),
            [](TObject& self, TScriptArgs& a) {
                return CreateParamEx(static_cast<TCustomQzVParams&>(self), a);
            },
            2, 6);

    // Their parents are the platform's parameter classes, whose members (Value, ParamByName ...)
    // a package that registers those classes offers through them.
    u.Class<TQzParam>(QStringLiteral("TQzParam"), QStringLiteral("TParam"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TQzParam); }, 0, 1)
        .PropertyOf<TQzParam>(QStringLiteral("Owner"), [](TQzParam& p) { return p.Get_Owner(); });

    auto params = u.Class<TQzParams>(QStringLiteral("TQzParams"), QStringLiteral("TParams"));
    params
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // Without an argument the list is created with a null owner.
                return ScriptObject(new TQzParams(HasArg(a, 0) ? a[0].ToObject() : nullptr));
            },
            0, 1)
        .Method(
            QStringLiteral("CreateParamEx"),
            [](TObject& self, TScriptArgs& a) { return CreateParamEx(ParamsSelf(self), a); }, 2, 6)
        .Method(
            QStringLiteral("ClearValues"),
            [](TObject& self, TScriptArgs&) {
                ParamsSelf(self).ClearValues();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("SetParamValue"),
            [](TObject& self, TScriptArgs& a) {
                // Ends in the same call as a write to ParamValues, so the two ways of setting a
                // value by name behave alike.
                ParamsSelf(self).SetParamValue(a[0].ToString(), a[1]);
                return Variant();
            },
            2, 2)
        .MethodOf<TQzParams>(
            QStringLiteral("FindParam"),
            [](TQzParams& s, TScriptArgs& a) { return s.FindParam(a[0].ToString()); }, 1, 1)
        .MethodOf<TQzParams>(
            QStringLiteral("ParamByName"),
            [](TQzParams& s, TScriptArgs& a) { return s.ParamByName(a[0].ToString()); }, 1, 1)
        .Method(
            QStringLiteral("GetGroups"),
            [](TObject& self, TScriptArgs& a) {
                // The group names are gathered in a local list first, and SetLinesArg then passes
                // them to the script's argument.
                QStringList groups;
                ParamsSelf(self).GetGroups(&groups);
                SetLinesArg(a, 0, groups);
                return Variant();
            },
            1, 1);
    // Here the object is the list, so Items[0] reads Items(0) of the object itself.
    ListProperties(params, ParamsSelf);

    // Names TCustomQzVParams as its parent, so lookup, removal and CreateParamEx are declared
    // there and not repeated here.
    auto component = u.Class<TQzVParams>(QStringLiteral("TQzVParams"), QStringLiteral("TCustomQzVParams"));
    component
        .Property(
            QStringLiteral("OleParams"),
            [](TObject& self, const TScriptArgs&) { return static_cast<TQzVParams&>(self).OleParams(); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                static_cast<TQzVParams&>(self).SetOleParams(v);
            })
        .PropertyOf<TQzVParams>(QStringLiteral("Count"), [](TQzVParams& s) { return s.Count(); });
    // The same two properties on the component, where Items[0] reads Params()->Items(0).
    ListProperties(component, ListOf);

    // These are member numbers, not masks: OptionsArg turns 0 into bit value 1 and 1 into bit
    // value 2.
    u.Const(QStringLiteral("poFavorities"), Variant(0));
    u.Const(QStringLiteral("poHidden"), Variant(1));
}
