#include "SessionMembers.h"

#include "dataclient/ServerConnections.h"

#include <QHash>

namespace {

constexpr TSessionMember Members[] = {
    {"Login", 0x1},
    {"Logout", 0x2},
    {"CreateBusinessModule", 0x3},
    {"DestroyBusinessModule", 0x4},
    {"GetBusinessModuleList", 0x5},
    {"PrepareProviderData", 0x6},
    {"LastError", 0x7},
    {"SendData", 0x8},
    {"ReceiveData", 0x9},
    {"GetOnlineUsers", 0xa},
    {"RunUnit", 0xb},
    {"GetContents", 0xc},
    {"GetFile", 0xd},
    {"GetContentsList", 0xe},
    {"CheckFileInfo", 0xf},
    {"SendError", 0x10},
    {"SelectProfile", 0x11},
    {"ChangePassword", 0x12},
    {"GetSubjects", 0x13},
    {"GetUsers", 0x14},
    {"CreateSubject", 0x15},
    {"DeleteSubject", 0x16},
    {"RegisterTextDataModule", 0x17},
    {"RegisterDataModule", 0x18},
    {"RegisterDLLModule", 0x19},
    {"IsUnitRunning", 0x1b},
    {"GetProfiles", 0x12d},
    {"GetProviderHints", 0x12e},
    {"SavePublicFile", 0x12f},
    {"LoadPublicFile", 0x130},
    {"EditSecurityObject", 0x131},
    {"DeleteSecurityObject", 0x132},
    {"ExecProc", 0x133},
    {"ConfirmAction", 0x134},
    {"CheckUserProfiles", 0x135},
    {"GetURLStream", 0x136},
    {"GetProcHints", 0x137},
    {"GetUpdateFileName", 0x138},
    {"CheckSecurityObject", 0x139},
    {"IsSVRAvailable", 0x13a},
    {"LockObject", 0x13b},
    {"GetLockedList", 0x13c},
    {"NextNumerator", 0x13d},
    {"GetNumeratorList", 0x13e},
    {"GetBusinessTree", 0x13f},
    {"PutFile", 0x140},
    {"GetBusinessObjectParams", 0x141},
    {"GetSecurityData", 0x142},
    {"SetSecurityData", 0x143},
    {"DelFile", 0x144},
    {"GetUsersEx", 0x145},
    {"GetLockData", 0x146},
    {"GetSQLDialect", 0x147},
    {"LoggedCheck", 0x148},
};

} // namespace

bool MakesSessionObject(const TDispatchConnection& connection) {
    if (connection.ServerGUID() != TGUID()) return connection.ServerGUID() == QzServerGUID;
    return connection.ServerName().compare(QLatin1String(QzServerName), Qt::CaseInsensitive) == 0;
}

std::span<const TSessionMember> SessionMembers() {
    return Members;
}

std::optional<int> SessionMemberDispId(const QString& name) {
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> names;
        for (const TSessionMember& member : Members)
            names.insert(QString::fromLatin1(member.name).toLower(), member.dispId);
        return names;
    }();
    const auto it = byName.constFind(name.toLower());
    if (it == byName.constEnd()) return std::nullopt;
    return *it;
}
