/*
 * Converts between script values and C++ objects and sets. A set is an array of member numbers for
 * scripts and a 64-bit mask in C++, where bit n stands for member n.
 */
#include "script/ScriptValues.h"

Variant ScriptObject(TObject* object) {
    return Variant::FromObject(object);
}

bool ScriptObjectDestroyed(const Variant& value) {
    // A reference to no object carries no guard; one to a destroyed object keeps its cleared guard.
    return value.IsObject() && !value.ToObject() && !value.ToQObject() &&
           !value.Identical(Variant::FromObject(nullptr));
}

// The destroyed test is needed only to choose the error text, so it comes after the lookup has
// failed.
TObject& ScriptObjectArg(const Variant& value) {
    if (TObject* object = value.ToObject()) return *object;
    if (ScriptObjectDestroyed(value)) throw EConvertError(QStringLiteral("Объект уже уничтожен"));
    throw EConvertError(QStringLiteral("Ожидается объект"));
}

Variant ScriptSetFromBits(quint64 members) {
    std::vector<Variant> items;
    for (int i = 0; i < 64; ++i)
        if (members & (quint64(1) << i)) items.push_back(Variant(i));
    return Variant::ArrayOf(items);
}

quint64 ScriptSetToBits(const Variant& set) {
    // An empty value counts as the empty set.
    if (set.IsEmpty()) return 0;
    if (!set.IsArray()) throw EConvertError(QStringLiteral("Ожидается множество"));
    quint64 bits = 0;
    for (const Variant& item : set.ToVector()) {
        const qint64 member = item.ToInt64();
        // Checked before the shift, which C++ leaves undefined for 64 and above.
        if (member < 0 || member > 63)
            throw EConvertError(QStringLiteral("Элемент множества %1 вне диапазона 0..63").arg(member));
        // Or-ing makes repeats harmless: [2, 2] gives 4.
        bits |= quint64(1) << member;
    }
    return bits;
}
