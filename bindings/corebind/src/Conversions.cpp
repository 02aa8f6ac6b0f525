/*
 * Turns script values into characters and character sets, falling back to the caller's default
 * only when the argument is absent.
 */
#include "ImportUnits.h"

namespace {
QChar CharOf(const Variant& v) {
    if (v.IsString()) {
        const QString s = v.ToString();
        return s.isEmpty() ? QChar() : s.at(0);
    }
    return QChar(static_cast<char16_t>(v.ToInt()));
}
} // namespace

TSysCharSet CharSetArg(const TScriptArgs& args, int index, const TSysCharSet& def) {
    if (!HasArg(args, index)) return def;
    const Variant& v = args[index];
    // Null means an empty set, not the default.
    if (v.IsEmptyOrNull()) return TSysCharSet();
    if (!v.IsArray()) return TSysCharSet(v.ToString());
    QString chars;
    // Null characters are dropped: ['a', '', 66] gives "aB".
    for (const Variant& item : v.ToVector())
        if (const QChar c = CharOf(item); !c.isNull()) chars.append(c);
    return TSysCharSet(chars);
}

QChar CharArg(const TScriptArgs& args, int index, QChar def) {
    return HasArg(args, index) ? CharOf(args[index]) : def;
}
