#pragma once
// The published properties of a class as a table the script registry can expose without a
// binding written for each of them (TScriptClass::Published). A library that describes its
// classes' properties in tables of its own implements this over them; the script engine knows
// nothing of those tables. Over the base library's class information, for instance: the
// class's properties but the events, each read and written through the library's property
// access, IsSet for the set kind, IsReadOnly for a property without a setter.
//
// Values cross as Variant. A set property crosses as the bits of its members in a 64-bit
// integer (bit n: member n); scripts see it as a set. Event properties are not in the table:
// they are registered with TScriptClass::Event.

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>

class IScriptPropertySource {
public:
    virtual ~IScriptPropertySource() = default;

    virtual int Count() const = 0;
    virtual QString Name(int index) const = 0;
    virtual bool IsSet(int index) const = 0;
    virtual bool IsReadOnly(int index) const = 0;
    // Called only with instances of the class the table describes (or of its descendants).
    virtual Variant Get(const TObject& instance, int index) const = 0;
    virtual void Set(TObject& instance, int index, const Variant& value) const = 0;
};
