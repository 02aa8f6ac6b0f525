/*
 * Converts values between scripts and native code: objects, datasets, and sets held as bits.
 * Reading a set turns its ordinals into a mask and raises EConvertError for one out of range;
 * writing lists the ordinals of the bits that are on. Console actions take the same route through
 * a bitset, since their numbers run up to 255.
 */
#include "ImportUnits.h"

#include <dataset/DataSet.h>

namespace {

[[noreturn]] void FailSet(int member, const char* what) {
    throw EConvertError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what)).arg(member));
}

// Bits at or above `count` are ignored: bits 5 with count 3 gives {0, 2}.
std::vector<int> Members(quint32 bits, int count) {
    std::vector<int> members;
    for (int i = 0; i < count; ++i)
        if (bits & (1u << i)) members.push_back(i);
    return members;
}

quint32 Bits(const TScriptArgs& args, int index, int count, const char* what) {
    quint32 bits = 0;
    for (int m : ArgSet(args, index)) {
        // Checked before the shift, because shifting by a negative or too large amount is
        // undefined. With count 3, {0, 2} gives 5 and member 3 raises.
        if (m < 0 || m >= count) FailSet(m, what);
        bits |= 1u << m;
    }
    return bits;
}

} // namespace

QObject* QObjectArg(const TScriptArgs& args, int index, bool nilAllowed) {
    const bool given = HasArg(args, index) && !args[index].IsEmptyOrNull();
    // An object variant holding null is not covered by the empty-or-null test, so it is compared
    // separately and counts as nil too.
    const Variant none = Variant::FromObject(nullptr);
    if (!given || args[index].Identical(none)) {
        if (nilAllowed) return nullptr;
        throw EConvertError(QString::fromUtf8("Ожидается объект"));
    }
    const Variant& v = args[index];
    if (QObject* q = v.ToQObject()) return q;
    if (TObject* o = v.ToObject()) {
        // A handle can outlast its object, so a null from it is reported as destroyed, not as a
        // wrong type.
        if (auto* handle = dynamic_cast<TObjectHandle*>(o)) {
            if (QObject* object = handle->Object()) return object;
            throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
        }
        if (auto* q = dynamic_cast<QObject*>(o)) return q;
        throw EConvertError(QStringLiteral("Объект %1 не является компонентом формы").arg(o->ClassName()));
    }
    // The variant is of object kind but yielded no pointer either way, which is taken as an object
    // that is gone.
    if (v.IsObject()) throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
    throw EConvertError(QString::fromUtf8("Ожидается объект"));
}

Variant QObjectValue(QObject* object, const QString& className) {
    // An object that is itself a script object is passed as such, without a handle around it.
    if (auto* o = dynamic_cast<TObject*>(object)) return ScriptObject(o);
    return HandleOf(object, className);
}

TDataSet* DataSetArg(const TScriptArgs& args, int index) {
    return ArgObjectOrNil<TDataSet>(args, index, QStringLiteral("TDataSet"));
}

Variant HandledActionsValue(TQzDSOItemHandledActions actions) {
    return TBindingUnit::SetValue(Members(actions, HandledActionCount));
}

TQzDSOItemHandledActions HandledActionsArg(const TScriptArgs& args, int index) {
    return Bits(args, index, HandledActionCount, "Неверное действие набора данных");
}

TQzDSOItemOptions DSOOptionsArg(const TScriptArgs& args, int index) {
    // The last option's ordinal plus one is the number of members.
    return TQzDSOItemOptions(Bits(args, index, dsoOpenAfterConnect + 1, "Неверный признак набора данных"));
}

Variant DSOOptionsValue(TQzDSOItemOptions options) {
    return TBindingUnit::SetValue(Members(options, dsoOpenAfterConnect + 1));
}

Variant ConsoleActionsValue(const TConsoleActions& actions) {
    std::vector<int> members;
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions.test(i)) members.push_back(int(i));
    return TBindingUnit::SetValue(members);
}

TConsoleActions ConsoleActionsArg(const Variant& value) {
    TConsoleActions actions;
    // Going through the single conversion applies its 0 to 255 check to each member before the bit
    // is set.
    for (int m : ArgSet(TScriptArgs({value}), 0))
        actions.set(size_t(ConsoleActionArg(Variant(m))));
    return actions;
}

TConsoleAction ConsoleActionArg(const Variant& value) {
    const int action = value.ToInt();
    if (action < 0 || action > 255) FailSet(action, "Неверный номер действия");
    return TConsoleAction(action);
}

