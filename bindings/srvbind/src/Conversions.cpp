#include "ImportUnits.h"

bool GuidParam(const TScriptArgs& args, int index, TGUID& guid) {
    return HasArg(args, index) && GuidOfRecord(args[index], guid);
}

void SetGuidParam(const TScriptArgs& args, int index, const TGUID& guid) {
    if (HasArg(args, index)) SetGuidOfRecord(args[index], guid);
}

TSecurityType SecurityTypeArg(const TScriptArgs& args, int index) {
    const int type = args[index].ToInt();
    if (type < int(TSecurityType::stEnterprise) || type > int(TSecurityType::stContents))
        throw EConvertError(QStringLiteral("Неверный тип объекта безопасности: %1").arg(type));
    return TSecurityType(type);
}

TQzContentsType ContentsTypeArg(const TScriptArgs& args, int index, TQzContentsType def) {
    if (!HasArg(args, index)) return def;
    const int kind = args[index].ToInt();
    if (kind < ctDefault || kind > ctDBModel)
        throw EConvertError(QStringLiteral("Неверный вид каталога: %1").arg(kind));
    return TQzContentsType(kind);
}

Variant BytesValue(const QByteArray& bytes) {
    return bytes.isEmpty() ? Variant() : Variant::FromBytes(bytes);
}

QByteArray BytesArg(const Variant& value) {
    if (value.IsEmptyOrNull()) return {};
    if (value.IsByteArray()) return value.RawArrayData();
    return value.ToString().toUtf8();
}
