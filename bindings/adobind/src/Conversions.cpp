/*
 * Keeps objects alive for the script variants that point to them, and converts line lists from and
 * to script arguments. A kept object lives until ReleaseKeptObjects; one lock guards the shared
 * list.
 */
#include "ImportUnits.h"

#include <corelib/StringLists.h>

#include <QRegularExpression>
#include <mutex>
#include <vector>

namespace {
std::mutex& KeptLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::unique_ptr<TObject>>& Kept() {
    static std::vector<std::unique_ptr<TObject>> kept;
    return kept;
}
} // namespace

Variant KeepObject(std::unique_ptr<TObject> object) {
    TObject* raw = object.get();
    if (!raw) return Variant::FromObject(nullptr);
    std::lock_guard guard(KeptLock());
    Kept().push_back(std::move(object));
    return Variant::FromObject(raw);
}

void ReleaseKeptObjects() {
    std::vector<std::unique_ptr<TObject>> kept;
    {
        std::lock_guard guard(KeptLock());
        // Only the swap happens under the lock: a destructor that called KeepObject would
        // otherwise deadlock, as the mutex is not recursive.
        kept.swap(Kept());
    }
    // Newest first, so an object goes before the older ones it may use.
    while (!kept.empty())
        kept.pop_back();
}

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
    // Drops one final line break: "a\r\nb\r\n" becomes "a\r\nb" and gives two lines, while "a\n\n"
    // keeps its empty second line.
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.endsWith(u'\r')) text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// A string list object is refilled in place; otherwise the argument is replaced by an array.
void SetLinesArg(TScriptArgs& args, int index, const QStringList& lines) {
    if (HasArg(args, index) && args[index].IsObject()) {
        ScriptObjectArg<TStrings>(args[index], QStringLiteral("TStrings")).SetStrings(lines);
        return;
    }
    std::vector<Variant> items;
    for (const QString& line : lines)
        items.emplace_back(OwnedText(line));
    if (HasArg(args, index)) args.Set(index, Variant::ArrayOf(items));
}
