#include "ImportUnits.h"

#include <corelib/StringLists.h>

#include <QRegularExpression>

namespace {
QChar CharOf(const Variant& v) {
    if (v.IsString()) {
        const QString s = v.ToString();
        return s.isEmpty() ? QChar() : s.at(0);
    }
    return QChar(static_cast<char16_t>(v.ToInt()));
}
} // namespace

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
        ScriptObjectArg<TStrings>(args[index], QStringLiteral("TStrings")).SetStrings(lines);
        return;
    }
    std::vector<Variant> items;
    for (const QString& line : lines)
        items.emplace_back(line);
    if (HasArg(args, index)) args.Set(index, Variant::ArrayOf(items));
}

TSysCharSet CharSetArg(const TScriptArgs& args, int index, const TSysCharSet& def) {
    if (!HasArg(args, index)) return def;
    const Variant& v = args[index];
    if (v.IsEmptyOrNull()) return TSysCharSet();
    if (!v.IsArray()) return TSysCharSet(v.ToString());
    QString chars;
    for (const Variant& item : v.ToVector())
        if (const QChar c = CharOf(item); !c.isNull()) chars.append(c);
    return TSysCharSet(chars);
}

QChar CharArg(const TScriptArgs& args, int index, QChar def) {
    return HasArg(args, index) ? CharOf(args[index]) : def;
}
