/*
 * Narrows a list of offered names to those that a server's comma-separated setting allows.
 */
#include "catalogui/AllowedContents.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>

QStringList AllowedContentsNames(const QStringList& offered, const QString& allowedKey) {
    QStringList allowed;
    for (const QString& part : allowedKey.split(u',', Qt::SkipEmptyParts))
        if (const QString name = part.trimmed(); !name.isEmpty()) allowed << name;
    // An empty key, or one of commas and blanks alone, sets no restriction.
    if (allowed.isEmpty()) return offered;
    QStringList names;
    // The result follows the key's order but keeps the offered spelling; repeats are dropped.
    for (const QString& name : allowed)
        for (const QString& offer : offered)
            if (offer.compare(name, Qt::CaseInsensitive) == 0 && !names.contains(offer)) names << offer;
    return names;
}

QString AllowedContentsKey(const QString& serverName) {
    if (serverName.isEmpty()) return QString();
    TMemIniFile servers(DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile)));
    return servers.ReadString(serverName, QStringLiteral("AllowedContents"), QString());
}
