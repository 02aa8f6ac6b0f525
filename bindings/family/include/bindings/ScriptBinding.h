#pragma once
// What the script binding packages share. A binding package registers the system's classes,
// routines, constants, variables, event types and records with the script registry of the
// process when the package loader calls its register entry, and withdraws all of it when the
// loader calls its unregister entry, so that nothing a script can reach is left pointing into an
// unloaded library.
//
// A package keeps one import unit per exposed unit of the library (named after that unit with
// the suffix "_imp"); each unit registers through a TBindingUnit, which counts what it adds so
// that the package can report its totals (TBindingTally) and its tests can compare them with
// what the package is meant to offer.
//
//   void VornaPackageRegister() {
//       RegisterBindingPackage(QStringLiteral("CoreBind"), Tally(), [](TScriptPackage& p, TBindingTally& t) {
//           TBindingUnit unit(p, t, QStringLiteral("systems_imp"));
//           Register_systems_imp(unit);
//       });
//   }
//   void VornaPackageUnregister() { UnregisterBindingPackage(QStringLiteral("CoreBind"), Tally()); }
//
// Its other helpers: BindingPackage.h (the package entry over a list of import units),
// ObjectHandles.h (objects of the UI library that are no TObject), HeldObjects.h (objects routines
// make for scripts), ScriptLines.h (list arguments), ScriptPictures.h (pictures as image bytes),
// GuidRecords.h (the TGUID record), SystemArgs.h (streams as bytes, catalog kinds); and, for
// the packages whose classes stand on the platform's datasets, PlatformDataClasses.h.

#include <script/ScriptRecord.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

#include <variant/Exceptions.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

// Text that owns its characters. A text literal lives in the package's read-only data, which
// goes when the library is unloaded; a text a package hands to scripts as a value is copied with
// this first, since scripts and records may keep it longer (the registry copies the names and
// constants it is given itself).
inline QString OwnedText(const QString& text) {
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}
inline QStringList OwnedTexts(const QStringList& texts) {
    QStringList result;
    for (const QString& t : texts)
        result.append(OwnedText(t));
    return result;
}
inline Variant OwnedValue(const Variant& value) {
    return value.IsString() ? Variant(OwnedText(value.ToString())) : value;
}

// What a package registered, by kind. Names are kept per kind in registration order.
struct TBindingTally {
    QStringList Units;
    QStringList Classes;
    QStringList Routines;
    QStringList Methods;    // "Class.Member": constructors, class methods and methods
    QStringList Properties; // "Class.Member": plain and indexed properties
    QStringList Constants;
    QStringList EventTypes;
    QStringList Records;
    QStringList RecordCreators;
    QStringList Variables;

    void Clear() { *this = TBindingTally(); }
};

// The members of one class, counted as they are registered.
class TBindingClass {
public:
    TBindingClass(TScriptClass cls, TBindingTally& tally, QString name)
        : m_class(cls), m_tally(tally), m_name(std::move(name)) {}

    TBindingClass& Constructor(const QString& name, TScriptProc fn, int minArgs = 0,
                               int maxArgs = kScriptAnyCount) {
        m_class.Constructor(name, std::move(fn), minArgs, maxArgs);
        return Count(m_tally.Methods, name);
    }
    TBindingClass& ClassMethod(const QString& name, TScriptProc fn, int minArgs = 0,
                               int maxArgs = kScriptAnyCount) {
        m_class.ClassMethod(name, std::move(fn), minArgs, maxArgs);
        return Count(m_tally.Methods, name);
    }
    TBindingClass& Method(const QString& name, TScriptMethod fn, int minArgs = 0,
                          int maxArgs = kScriptAnyCount) {
        m_class.Method(name, std::move(fn), minArgs, maxArgs);
        return Count(m_tally.Methods, name);
    }
    // A method of the class T registered for this class: `self` is a T.
    template <class T, class F>
    TBindingClass& MethodOf(const QString& name, F fn, int minArgs = 0, int maxArgs = kScriptAnyCount) {
        m_class.MethodOf<T>(name, std::move(fn), minArgs, maxArgs);
        return Count(m_tally.Methods, name);
    }
    TBindingClass& Property(const QString& name, TScriptGetter get, TScriptSetter set = {}) {
        m_class.Property(name, std::move(get), std::move(set));
        return Count(m_tally.Properties, name);
    }
    TBindingClass& IndexedProperty(const QString& name, int indexCount, bool isDefault, TScriptGetter get,
                                   TScriptSetter set = {}) {
        m_class.IndexedProperty(name, indexCount, isDefault, std::move(get), std::move(set));
        return Count(m_tally.Properties, name);
    }
    template <class T, class G> TBindingClass& PropertyOf(const QString& name, G get) {
        m_class.PropertyOf<T>(name, std::move(get));
        return Count(m_tally.Properties, name);
    }
    template <class T, class G, class S> TBindingClass& PropertyOf(const QString& name, G get, S set) {
        m_class.PropertyOf<T>(name, std::move(get), std::move(set));
        return Count(m_tally.Properties, name);
    }

    // Members the engine gives the class of itself, outside the package's import units (the
    // component constructor, published properties and events): registered, not counted.
    TScriptClass& Inherent() noexcept { return m_class; }

private:
    TBindingClass& Count(QStringList& list, const QString& member) {
        list.append(m_name + u'.' + member);
        return *this;
    }
    TScriptClass m_class;
    TBindingTally& m_tally;
    QString m_name;
};

// One import unit: what it registers goes to the package and is counted.
class TBindingUnit {
public:
    TBindingUnit(TScriptPackage& package, TBindingTally& tally, const QString& unitName)
        : m_package(package), m_tally(tally) {
        m_tally.Units.append(unitName);
    }

    void Proc(const QString& name, TScriptProc fn, int minArgs = 0, int maxArgs = kScriptAnyCount) {
        m_package.RegisterProc(name, std::move(fn), minArgs, maxArgs);
        m_tally.Routines.append(name);
    }
    void Const(const QString& name, const Variant& value) {
        m_package.RegisterConst(name, value);
        m_tally.Constants.append(name);
    }
    // Members of an enumeration with their ordinals from `first` on.
    void Enum(const QString& typeName, const QStringList& names, int first = 0) {
        m_package.RegisterEnum(typeName, names, first);
        m_tally.Constants.append(names);
    }
    // A set constant of any ordinals (sets of up to 256 members, as scripts see them: an array of
    // the members' ordinals).
    void SetConst(const QString& name, const std::vector<int>& members) { Const(name, SetValue(members)); }
    void Var(const QString& name, TScriptVarGetter get, TScriptVarSetter set = {}) {
        m_package.RegisterVar(name, std::move(get), std::move(set));
        m_tally.Variables.append(name);
    }
    void Event(const QString& typeName, const QStringList& params) {
        m_package.RegisterEvent(typeName, params);
        m_tally.EventTypes.append(typeName);
    }
    void Record(const QString& typeName, const QStringList& fields, bool creatable) {
        std::vector<TScriptRecordField> list;
        for (const QString& f : fields)
            list.push_back({f, Variant(0)});
        RecordOf(typeName, list, creatable);
    }
    void RecordOf(const QString& typeName, const std::vector<TScriptRecordField>& fields, bool creatable) {
        m_package.RegisterRecord(typeName, fields, creatable);
        m_tally.Records.append(typeName);
        if (creatable) m_tally.RecordCreators.append(typeName);
    }
    void ExceptionClass(const QString& name, const QString& parent = QString()) {
        m_package.RegisterExceptionClass(name, parent);
        m_tally.Classes.append(name);
    }
    // A class whose instances are the C++ class T (or a descendant).
    template <class T> TBindingClass Class(const QString& name, const QString& parent = QString()) {
        m_tally.Classes.append(name);
        return TBindingClass(m_package.RegisterClass<T>(name, parent), m_tally, name);
    }
    // A class recognised by the name its objects give themselves (TObject::ClassName).
    TBindingClass NamedClass(const QString& name, const QString& parent = QString()) {
        m_tally.Classes.append(name);
        return TBindingClass(m_package.RegisterClass(name, parent, {}), m_tally, name);
    }

    static Variant SetValue(const std::vector<int>& members) {
        std::vector<Variant> items;
        items.reserve(members.size());
        for (int m : members)
            items.emplace_back(m);
        return Variant::ArrayOf(items);
    }

private:
    TScriptPackage& m_package;
    TBindingTally& m_tally;
};

// Releases what the family's helpers keep for the package (object handles, held objects, GUID
// record storage); each package has its own, compiled into it.
void ReleaseBindingState();

// Registers the package under `name` when it is not registered yet (loading a package twice
// registers nothing the second time). The tally is filled anew; when `body` raises, what it
// registered is withdrawn again and the exception passes on to the package loader.
inline bool RegisterBindingPackage(const QString& name, TBindingTally& tally,
                                   const std::function<void(TScriptPackage&, TBindingTally&)>& body) {
    TBindingTally fresh;
    try {
        const bool registered =
            ScriptRegistry().RegisterPackage(name, [&](TScriptPackage& p) { body(p, fresh); });
        if (registered) tally = fresh;
        return registered;
    } catch (...) {
        ReleaseBindingState();
        throw;
    }
}

// Withdraws everything the package registered: its names become unknown to scripts, the objects
// its constructors made for scripts are destroyed, and what the helpers kept is released. Called
// from the unregister entry, before the library goes.
inline void UnregisterBindingPackage(const QString& name, TBindingTally& tally) {
    ScriptRegistry().UnregisterPackage(name);
    ReleaseBindingState();
    tally.Clear();
}

// ---- arguments of callbacks --------------------------------------------------------------
// A routine with default parameters is registered with the number of its required arguments as
// minimum and the full number as maximum; the callback takes each missing trailing argument
// from the routine's declared default.

inline bool HasArg(const TScriptArgs& a, int index) {
    return index < a.Count();
}
inline QString ArgText(const TScriptArgs& a, int index, const QString& def = QString()) {
    return HasArg(a, index) ? a[index].ToString() : def;
}
inline int ArgInt(const TScriptArgs& a, int index, int def = 0) {
    return HasArg(a, index) ? a[index].ToInt() : def;
}
inline bool ArgBool(const TScriptArgs& a, int index, bool def = false) {
    return HasArg(a, index) ? a[index].ToBool() : def;
}
// The object of an argument, or nullptr for nil or a missing argument; another value raises.
template <class T> T* ArgObjectOrNil(const TScriptArgs& a, int index, const QString& className) {
    if (!HasArg(a, index) || a[index].IsNull() || a[index].IsEmpty()) return nullptr;
    if (a[index].IsObject() && !a[index].ToObject() && !ScriptObjectDestroyed(a[index])) return nullptr;
    return &ScriptObjectArg<T>(a[index], className);
}
// The members of a set argument (an array of ordinals; an empty value is the empty set).
inline std::vector<int> ArgSet(const TScriptArgs& a, int index) {
    std::vector<int> members;
    if (!HasArg(a, index) || a[index].IsEmpty() || a[index].IsNull()) return members;
    if (!a[index].IsArray()) throw EConvertError(QString::fromUtf8("Ожидается множество"));
    for (const Variant& v : a[index].ToVector())
        members.push_back(v.ToInt());
    return members;
}
// The values of an open-array argument (an array; a single value counts as one element).
inline std::vector<Variant> ArgArray(const TScriptArgs& a, int index) {
    if (!HasArg(a, index) || a[index].IsEmpty()) return {};
    if (a[index].IsArray()) return a[index].ToVector();
    return {a[index]};
}
