/*
 * Reads and writes GUID and security type arguments; a left-out GUID argument, or one that is no
 * TGUID record, is passed over without an error.
 */
#include "ImportUnits.h"

bool GuidParam(const TScriptArgs& args, int index, TGUID& guid) {
    return HasArg(args, index) && GuidOfRecord(args[index], guid);
}

void SetGuidParam(const TScriptArgs& args, int index, const TGUID& guid) {
    if (HasArg(args, index)) SetGuidOfRecord(args[index], guid);
}

TSecurityType SecurityTypeArg(const TScriptArgs& args, int index) {
    const int type = args[index].ToInt();
    // Both ends of the range are accepted.
    if (type < int(TSecurityType::stEnterprise) || type > int(TSecurityType::stContents))
        throw EConvertError(QStringLiteral("Неверный тип объекта безопасности: %1").arg(type));
    return TSecurityType(type);
}
