/*
 * Converts between script values and string lists, choosing the form by what the argument holds:
 * object, array or text.
 */
#include <bindings/ScriptBinding.h>
#include <bindings/ScriptLines.h>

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
    // One closing line break is dropped, "\n" before "\r" so that "\r\n" goes whole: "a\n\n" still
    // gives "a" and an empty line.
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.endsWith(u'\r')) text.chop(1);
    // "\r\n" stands first in the pattern, else it would split twice.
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
