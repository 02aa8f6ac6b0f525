/*
 * Decides whether a connection makes the session object and looks up its members' DISPIDs by name
 * in a table built from the published entries.
 */
#include "SessionMembers.h"

#include "dataclient/ServerConnections.h"

#include <srvcore/SessionContract.h>

#include <QHash>

bool MakesSessionObject(const TDispatchConnection& connection) {
    // A class ID, when set, decides alone; the name is not consulted even if it would match.
    if (connection.ServerGUID() != TGUID()) return connection.ServerGUID() == QzServerGUID;
    return connection.ServerName().compare(QLatin1String(QzServerName), Qt::CaseInsensitive) == 0;
}

std::span<const TSessionMember> SessionMembers() {
    return QzSession::Published::Entries;
}

std::optional<int> SessionMemberDispId(const QString& name) {
    // Built once, on the first lookup, with lower-case names; the lookup must lower its argument
    // the same way.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> names;
        for (const TSessionMember& member : SessionMembers())
            names.insert(QString::fromLatin1(member.name).toLower(), member.dispId);
        return names;
    }();
    const auto it = byName.constFind(name.toLower());
    if (it == byName.constEnd()) return std::nullopt;
    return *it;
}
