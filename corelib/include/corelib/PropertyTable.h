#pragma once
// Published properties: what the component filer streams, what application settings save and
// load, and what script bindings expose. Each class declares its published properties once, in
// its class information (`TClassInfo`): name, type, default, stored test, getter and setter, in
// declaration order. A class's properties are its parent's followed by its own; an own property
// named like an inherited one replaces it in place (a republished property).
//
// Values cross the table as `Variant`:
//   integer, character, enumeration  the ordinal (a character as a one-character text)
//   set                              the members as bits of a 64-bit integer (bit n: member n)
//   float                            a double (a date-time: days since 1899-12-30; currency
//                                    as its value, not scaled)
//   string kinds                     text
//   64-bit integer                   varInt64
//   variant                          the value itself
//   class                            an object variant (nullptr for none)
// Method properties (events) cross as `TMethod`, a type-erased handler: a copy reaches a
// property of the same handler type only.
//
// Declaring a class (a `TPersistent` descendant uses VORNA_PERSISTENT of Persistent.h):
//
//   const TClassInfo& TMyItem::StaticClass() {
//       using T = TMyItem;
//       static const TClassInfo info = TClassBuilder<T>("TMyItem", &TCollectionItem::StaticClass())
//           .Creatable()
//           .Property("Caption", TypeInfoOf<QString>(), &T::Caption, &T::SetCaption)
//           .Property("Enabled", TypeInfoOf<bool>(), &T::Enabled, &T::SetEnabled).Default(true)
//           .Property("Kind", KindTypeInfo(), &T::Kind, &T::SetKind).Stored(&T::IsKindStored)
//           .Build();
//       return info;
//   }
//
// A getter is a const member function or a callable taking `const T&`; a setter a member function
// taking one value or a callable taking `(T&, value)`. The value converts to and from Variant as
// above. Class informations live as long as the process and are read by any thread.
//
// Component streams name the classes they hold: RegisterClass makes a class known to them by
// its name (ignoring case).

#include <variant/Exceptions.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QChar>
#include <QString>
#include <QStringList>
#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <vector>

class TClassInfo;
class TPersistent;

// The platform's kinds of type, with its numbering.
enum class TTypeKind : std::uint8_t {
    tkUnknown = 0,
    tkInteger = 1,
    tkChar = 2,
    tkEnumeration = 3,
    tkFloat = 4,
    tkString = 5,
    tkSet = 6,
    tkClass = 7,
    tkMethod = 8,
    tkWChar = 9,
    tkLString = 10,
    tkWString = 11,
    tkVariant = 12,
    tkArray = 13,
    tkRecord = 14,
    tkInterface = 15,
    tkInt64 = 16,
    tkDynArray = 17
};
enum class TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// The type of a property.
struct TTypeInfo {
    TTypeKind Kind = TTypeKind::tkUnknown;
    QString Name;      // "Integer", "Boolean", "TDateTime", "TFieldType" ...
    QStringList Names; // enumeration: the value names by ordinal; set: the member names by bit
    TFloatType FloatType = TFloatType::ftDouble;
    const TClassInfo* ClassType = nullptr; // class: the declared class (nullptr: any object)

    bool IsBoolean() const noexcept { return Kind == TTypeKind::tkEnumeration && Name == u"Boolean"; }
    bool IsDateTime() const noexcept { return Kind == TTypeKind::tkFloat && Name == u"TDateTime"; }
    // The ordinal of an enumeration name (ignoring case), -1 when it names none.
    int EnumValue(QStringView name) const;
};

// Types of the built-in kinds: int, bool, qint64, double, float, QString, QChar, Variant.
template <class V> const TTypeInfo& TypeInfoOf();
template <> const TTypeInfo& TypeInfoOf<int>();
template <> const TTypeInfo& TypeInfoOf<bool>();
template <> const TTypeInfo& TypeInfoOf<qint64>();
template <> const TTypeInfo& TypeInfoOf<double>();
template <> const TTypeInfo& TypeInfoOf<float>();
template <> const TTypeInfo& TypeInfoOf<QString>();
template <> const TTypeInfo& TypeInfoOf<QChar>();
template <> const TTypeInfo& TypeInfoOf<Variant>();
const TTypeInfo& DateTimeTypeInfo();   // TDateTime: a double of days since 1899-12-30
const TTypeInfo& CurrencyTypeInfo();   // 64-bit fixed point with 4 decimals
const TTypeInfo& WideStringTypeInfo(); // a wide string (settings and copies treat it apart)
const TTypeInfo& MethodTypeInfo();     // an event
// A class property; `classType` the declared class or nullptr for any object.
const TTypeInfo& ObjectTypeInfo(const TClassInfo* classType = nullptr);
// Builders for an enumeration and for a set of its members (kept alive by the caller, usually a
// function-local static).
TTypeInfo EnumTypeInfo(const QString& name, const QStringList& names);
TTypeInfo SetTypeInfo(const QString& name, const QStringList& memberNames);

using TMethod = std::any;
using TPropGetter = std::function<Variant(const TObject&)>;
using TPropSetter = std::function<void(TObject&, const Variant&)>;
using TPropStoredTest = std::function<bool(const TObject&)>;

struct TPropInfo {
    QString Name;
    const TTypeInfo* PropType = nullptr;
    TPropGetter Get;
    TPropSetter Set;                                  // empty: read-only
    TPropStoredTest Stored;                           // empty: always stored
    std::optional<qint64> Default;                    // ordinal kinds; none: written whatever its value
    std::function<TMethod(const TObject&)> GetMethod; // method kind
    std::function<void(TObject&, const TMethod&)> SetMethod; // method kind

    TTypeKind Kind() const noexcept { return PropType ? PropType->Kind : TTypeKind::tkUnknown; }
    bool IsStored(const TObject& instance) const { return !Stored || Stored(instance); }
};

using TClassFactory = std::function<TObject*()>;

class TClassInfo {
public:
    TClassInfo(QString name, const TClassInfo* parent, TClassFactory factory, std::vector<TPropInfo> own);
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    const QString& Name() const noexcept { return m_name; }
    const TClassInfo* Parent() const noexcept { return m_parent; }
    // True for this class and every descendant of `other`.
    bool InheritsFrom(const TClassInfo& other) const noexcept;
    bool IsAbstract() const noexcept { return !m_factory; }
    // A new instance (the caller owns it); EConvertError "Cannot create an instance of abstract
    // class %s" for a class without a factory.
    std::unique_ptr<TObject> Create() const;

    // Published properties, inherited ones first, in declaration order.
    const std::vector<const TPropInfo*>& Properties() const noexcept { return m_all; }
    const TPropInfo* FindProperty(QStringView name) const; // ignoring case; nullptr when none

private:
    QString m_name;
    const TClassInfo* m_parent;
    TClassFactory m_factory;
    std::vector<TPropInfo> m_own;
    std::vector<const TPropInfo*> m_all;
};

// The class information of an object: the persistent family answers its own; other classes
// (the platform's parameters) have theirs attached by type. nullptr for an object without one.
const TClassInfo* ClassInfoOf(const TObject& instance);
// The object as a member of the persistent family (Persistent.h), nullptr when it is not one: a
// dynamic_cast, answered from what the thread remembers of the object's type.
const TPersistent* PersistentOf(const TObject& instance);
inline TPersistent* PersistentOf(TObject& instance) {
    return const_cast<TPersistent*>(PersistentOf(static_cast<const TObject&>(instance)));
}
// Attaches class information to a C++ type outside the persistent family.
void RegisterTypeClassInfo(std::type_index type, const TClassInfo& info);

// Classes known to component streams by name.
void RegisterClass(const TClassInfo& info);
void RegisterClasses(std::initializer_list<const TClassInfo*> infos);
void UnRegisterClass(const TClassInfo& info);
const TClassInfo* GetClass(const QString& name);  // nullptr when not registered
const TClassInfo& FindClass(const QString& name); // EClassNotFound "Класс %s не найден"

VORNA_EXCEPTION(EClassNotFound, Exception)
// A property that does not exist or whose value cannot be set.
VORNA_EXCEPTION(EPropertyError, Exception)

// Access by name or by property information; a missing property raises EPropertyError
// "Свойство %s не найдено", writing a read-only one "Свойство %s только для чтения".
const TPropInfo* GetPropInfo(const TObject& instance, const QString& name); // nullptr when none
Variant GetPropValue(const TObject& instance, const QString& name);
void SetPropValue(TObject& instance, const QString& name, const Variant& value);
Variant GetPropValue(const TObject& instance, const TPropInfo& prop);
void SetPropValue(TObject& instance, const TPropInfo& prop, const Variant& value);
// The ordinal of an ordinal property (integer, character, enumeration, set): a Boolean as 0 or 1,
// a character as its code.
qint64 GetOrdProp(const TObject& instance, const TPropInfo& prop);
// The object of a class property (nullptr when none).
TObject* GetObjectProp(const TObject& instance, const TPropInfo& prop);
// True when the property would be written by the filer: its stored test passes and its value
// differs from the default (ordinals: the declared default; strings: empty; floats and 64-bit
// integers: the declared default or 0; variants: Empty; objects: nullptr).
bool IsStoredProp(const TObject& instance, const TPropInfo& prop);
// The second half of IsStoredProp, on a value already got from the property.
bool IsStoredValue(const TPropInfo& prop, const Variant& value);
// The ordinal of a value of an ordinal property, as GetOrdProp answers it.
qint64 OrdinalOf(const Variant& value);

// Copies between objects of related classes: every published property of `dest`'s class that
// `source`'s class has under the same name and kind, except those `skip` answers true for.
// Ordinals, floats, strings, 64-bit integers and variants by value; an owned persistent object
// through its Assign (see Persistent.h); object references and events as they are.
void AssignProperties(const TObject& source, TObject& dest,
                      const std::function<bool(const TPropInfo&)>& skip = {});

// ---- conversions between property values and Variant (used by TClassBuilder) ----
namespace propdetail {

template <class V> Variant ToVariant(const V& value) {
    using D = std::decay_t<V>;
    if constexpr (std::is_same_v<D, Variant>)
        return value;
    else if constexpr (std::is_same_v<D, bool>)
        return Variant(value);
    else if constexpr (std::is_same_v<D, QChar>)
        return Variant(QString(value));
    else if constexpr (std::is_same_v<D, QString>)
        return Variant(value);
    else if constexpr (std::is_enum_v<D>)
        return Variant(static_cast<int>(value));
    else if constexpr (std::is_same_v<D, qint64> || std::is_same_v<D, long long> ||
                       std::is_same_v<D, quint64> || std::is_same_v<D, unsigned long long> ||
                       std::is_same_v<D, long> || std::is_same_v<D, unsigned long>)
        return Variant(static_cast<long long>(value));
    else if constexpr (std::is_integral_v<D> && sizeof(D) < 4)
        return Variant(static_cast<int>(value));
    else if constexpr (std::is_same_v<D, int>)
        return Variant(value);
    else if constexpr (std::is_same_v<D, unsigned>)
        return Variant(static_cast<long long>(value));
    else if constexpr (std::is_floating_point_v<D>)
        return Variant(static_cast<double>(value));
    else if constexpr (std::is_pointer_v<D> &&
                       std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<D>>>)
        return Variant::FromObject(const_cast<TObject*>(static_cast<const TObject*>(value)));
    else
        static_assert(sizeof(D) == 0, "no Variant form for this property type");
}

template <class V> V FromVariant(const Variant& v) {
    using D = std::decay_t<V>;
    if constexpr (std::is_same_v<D, Variant>)
        return v;
    else if constexpr (std::is_same_v<D, bool>)
        return v.ToBool();
    else if constexpr (std::is_same_v<D, QChar>) {
        const QString s = v.ToString();
        return s.isEmpty() ? QChar() : s.at(0);
    } else if constexpr (std::is_same_v<D, QString>)
        return v.IsEmptyOrNull() ? QString() : v.ToString();
    else if constexpr (std::is_enum_v<D> || std::is_integral_v<D>)
        return static_cast<D>(v.ToInt64());
    else if constexpr (std::is_floating_point_v<D>)
        return static_cast<D>(v.ToDouble());
    else if constexpr (std::is_pointer_v<D>)
        return dynamic_cast<D>(v.ToObject());
    else
        static_assert(sizeof(D) == 0, "no Variant form for this property type");
}

template <class F> struct SetterArg;
template <class C, class A> struct SetterArg<void (C::*)(A)> { using type = A; };
template <class C, class A> struct SetterArg<void (C::*)(A) const> { using type = A; };
template <class L, class C, class A> struct SetterArg<void (L::*)(C&, A) const> { using type = A; };

} // namespace propdetail

template <class T> class TClassBuilder {
public:
    TClassBuilder(QString name, const TClassInfo* parent) : m_name(std::move(name)), m_parent(parent) {}

    // Instances can be made from the class information (a default-constructible class).
    TClassBuilder& Creatable() {
        m_factory = [] { return static_cast<TObject*>(new T()); };
        return *this;
    }
    TClassBuilder& Factory(TClassFactory factory) {
        m_factory = std::move(factory);
        return *this;
    }

    template <class G, class S>
    TClassBuilder& Property(const QString& name, const TTypeInfo& type, G get, S set) {
        TPropInfo p;
        p.Name = name;
        p.PropType = &type;
        p.Get = [get](const TObject& o) {
            return propdetail::ToVariant(std::invoke(get, static_cast<const T&>(o)));
        };
        if constexpr (std::is_invocable_v<S, T&, const Variant&>) {
            p.Set = [set](TObject& o, const Variant& v) { std::invoke(set, static_cast<T&>(o), v); };
        } else if constexpr (std::is_member_function_pointer_v<S>) {
            using A = typename propdetail::SetterArg<S>::type;
            p.Set = [set](TObject& o, const Variant& v) {
                std::invoke(set, static_cast<T&>(o), propdetail::FromVariant<std::decay_t<A>>(v));
            };
        } else {
            using A = typename propdetail::SetterArg<decltype(&S::operator())>::type;
            p.Set = [set](TObject& o, const Variant& v) {
                std::invoke(set, static_cast<T&>(o), propdetail::FromVariant<std::decay_t<A>>(v));
            };
        }
        m_props.push_back(std::move(p));
        return *this;
    }
    // A read-only property (an owned object whose contents are streamed, for instance).
    template <class G> TClassBuilder& ReadOnly(const QString& name, const TTypeInfo& type, G get) {
        TPropInfo p;
        p.Name = name;
        p.PropType = &type;
        p.Get = [get](const TObject& o) {
            return propdetail::ToVariant(std::invoke(get, static_cast<const T&>(o)));
        };
        m_props.push_back(std::move(p));
        return *this;
    }
    // An event: `H` is the handler type (a std::function) held by the member `field`.
    template <class H> TClassBuilder& Event(const QString& name, H T::*field) {
        TPropInfo p;
        p.Name = name;
        p.PropType = &MethodTypeInfo();
        p.GetMethod = [field](const TObject& o) { return TMethod(static_cast<const T&>(o).*field); };
        p.SetMethod = [field](TObject& o, const TMethod& m) {
            if (const H* h = std::any_cast<H>(&m)) static_cast<T&>(o).*field = *h;
        };
        m_props.push_back(std::move(p));
        return *this;
    }

    // Modifiers of the last property declared.
    TClassBuilder& Default(qint64 value) {
        m_props.back().Default = value;
        return *this;
    }
    template <class F> TClassBuilder& Stored(F test) {
        if constexpr (std::is_same_v<F, bool>)
            m_props.back().Stored = [test](const TObject&) { return test; };
        else
            m_props.back().Stored = [test](const TObject& o) {
                return std::invoke(test, static_cast<const T&>(o));
            };
        return *this;
    }

    TClassInfo Build() {
        return TClassInfo(std::move(m_name), m_parent, std::move(m_factory), std::move(m_props));
    }

private:
    QString m_name;
    const TClassInfo* m_parent;
    TClassFactory m_factory;
    std::vector<TPropInfo> m_props;
};
