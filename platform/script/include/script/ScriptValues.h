#pragma once
// Conversions that host routines use on script values: objects, sets and records.
//
// Objects cross as guarded object variants: a script that keeps one after the host destroyed
// the object sees an error when it uses it, and a host routine asking for the object gets an
// error, never a dangling pointer.
//
// Sets are, for scripts, arrays of their members' ordinals (`[1, 3]`); a host that stores a set
// as bits converts with these routines.

#include <variant/Exceptions.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>

// The object variant of a host object (nil for nullptr).
Variant ScriptObject(TObject* object);

// Whether the value refers to an object that has been destroyed since.
bool ScriptObjectDestroyed(const Variant& value);

// The object an argument refers to. EConvertError "Ожидается объект" for a value that is no
// object, nil included; "Объект уже уничтожен" for an object destroyed since.
TObject& ScriptObjectArg(const Variant& value);
// The same, of a class: EConvertError "Неверное приведение типа к %1" for another class.
template <class T> T& ScriptObjectArg(const Variant& value, const QString& className) {
    if (auto* t = dynamic_cast<T*>(&ScriptObjectArg(value))) return *t;
    throw EConvertError(QStringLiteral("Неверное приведение типа к %1").arg(className));
}

// A set of members 0..63 as the script's set value, and back; a member outside 0..63 raises
// EConvertError.
Variant ScriptSetFromBits(quint64 members);
quint64 ScriptSetToBits(const Variant& set);
