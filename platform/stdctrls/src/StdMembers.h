#pragma once
// Registration helpers of the standard controls: a class's members in a chain, each reached on
// an instance checked to be of the class (a script that hands a member another object gets an
// error, never a wrong cast), and the names of enumerations, sets and colours shared by the
// registration, the property editors and the stream writer.

#include "Controls.h"

#include <script/ScriptRegistry.h>

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace stdctrls {

template <class T> class TMembers {
public:
    explicit TMembers(TScriptClass cls) : m_class(cls) {}

    template <class G> TMembers& Get(const QString& name, G get) {
        m_class.Property(name,
                         [get](TObject& self, const TScriptArgs&) { return Variant(get(As<T>(self))); });
        return *this;
    }
    template <class G, class S> TMembers& Prop(const QString& name, G get, S set) {
        m_class.Property(
            name, [get](TObject& self, const TScriptArgs&) { return Variant(get(As<T>(self))); },
            [set](TObject& self, const TScriptArgs&, const Variant& v) { set(As<T>(self), v); });
        return *this;
    }
    // fn(T&, TScriptArgs&) -> Variant
    template <class F> TMembers& Method(const QString& name, F fn, int minArgs = 0, int maxArgs = 0) {
        m_class.Method(
            name, [fn](TObject& self, TScriptArgs& a) { return Variant(fn(As<T>(self), a)); }, minArgs,
            maxArgs);
        return *this;
    }
    // An event held in a member of the class; `changed` runs after a new handler was set.
    template <class C = T>
    TMembers& Event(const QString& name, const QString& type, TScriptEvent C::*member) {
        m_class.Event(
            name, type, [member](TObject& self) { return As<T>(self).*member; },
            [member](TObject& self, const TScriptEvent& e) { As<T>(self).*member = e; });
        return *this;
    }
    TScriptClass& Class() { return m_class; }

private:
    TScriptClass m_class;
};

// An enumeration's type and its members in ordinal order.
struct TEnumType {
    QString type;
    QStringList names;
};
const std::vector<TEnumType>& EnumTypes();
// The members of a property type that is an enumeration; empty for another type.
QStringList EnumNames(const QString& type);
// The element enumeration of a set property type ("TAnchors" -> the TAnchorKind names).
QStringList SetNames(const QString& type);
// The named colours (clRed ...) with their values.
const std::vector<std::pair<QString, int>>& ColorNames();
QString ColorName(int color); // empty when the colour has no name

} // namespace stdctrls
