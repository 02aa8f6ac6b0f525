#include "ImportUnits.h"

#include <corelib/StringLists.h>

#include <QRegularExpression>

QStringList LinesArg(const TScriptArgs& args, int index) {
    if (!HasArg(args, index) || args[index].IsEmptyOrNull()) return {};
    const Variant& v = args[index];
    if (v.IsObject()) return ScriptObjectArg<TStrings>(v, QStringLiteral("TStrings")).ToStringList();
    if (v.IsArray()) {
        QStringList lines;
        for (const Variant& item : v.ToVector())
            lines.append(item.ToString());
        return lines;
    }
    QString text = v.ToString();
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.endsWith(u'\r')) text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

void SetLinesArg(TScriptArgs& args, int index, const QStringList& lines) {
    if (HasArg(args, index) && args[index].IsObject()) {
        ScriptObjectArg<TStrings>(args[index], QStringLiteral("TStrings")).SetStrings(OwnedTexts(lines));
        return;
    }
    std::vector<Variant> items;
    for (const QString& line : lines)
        items.emplace_back(OwnedText(line));
    if (HasArg(args, index)) args.Set(index, Variant::ArrayOf(items));
}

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
