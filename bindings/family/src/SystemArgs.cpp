/*
 * Converts byte streams and catalog kinds between scripts and the library; an empty stream goes
 * out as Empty, so scripts cannot tell it from none.
 */
#include <bindings/ScriptBinding.h>
#include <bindings/SystemArgs.h>

Variant BytesValue(const QByteArray& bytes) {
    return bytes.isEmpty() ? Variant() : Variant::FromBytes(bytes);
}

QByteArray BytesArg(const Variant& value) {
    if (value.IsEmptyOrNull()) return {};
    if (value.IsByteArray()) return value.RawArrayData();
    return value.ToString().toUtf8();
}

TQzContentsType ContentsTypeArg(const TScriptArgs& args, int index, TQzContentsType def) {
    if (!HasArg(args, index)) return def;
    const int kind = args[index].ToInt();
    // Both bounds are valid kinds; the check must precede the cast.
    if (kind < ctDefault || kind > ctDBModel)
        throw EConvertError(QStringLiteral("Неверный вид каталога: %1").arg(kind));
    return TQzContentsType(kind);
}
