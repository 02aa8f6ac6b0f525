/*
 * Chooses the console's connection at start: a server switch in the arguments comes first, then a
 * non-empty autoConnect, else the interactive kind.
 */
#include "StartupSwitches.h"

namespace {

const QString ServerSwitchWord = QStringLiteral("server");
constexpr qsizetype SwitchPrefixLength = 1; // the slash or the hyphen

QString Unquoted(const QString& value) {
    if (value.size() > 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<QString> FindServerSwitch(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The lower-case copy serves only for matching; the value is cut from the original.
        // "/Server=Main" gives "Main", starting at index 1 + 6 + 1 = 8.
        const QString lower = argument.toLower();
        if (lower.isEmpty() || (lower.front() != u'/' && lower.front() != u'-')) continue;
        if (!QStringView(lower).mid(SwitchPrefixLength).startsWith(ServerSwitchWord)) continue;
        // The switch word is followed by one separator character, normally "=".
        const qsizetype valueStart = SwitchPrefixLength + ServerSwitchWord.size() + 1;
        return Unquoted(argument.mid(valueStart));
    }
    return std::nullopt;
}

TStartupConnect ChooseStartupConnect(const QStringList& arguments, const QString& autoConnect) {
    // A bare "-server" yields an empty name rather than nullopt, so it still outranks autoConnect.
    if (const std::optional<QString> name = FindServerSwitch(arguments))
        return {TStartupConnectKind::ServerSwitch, *name};
    if (!autoConnect.isEmpty()) return {TStartupConnectKind::AutoConnect, autoConnect};
    return {TStartupConnectKind::Interactive, QString()};
}
