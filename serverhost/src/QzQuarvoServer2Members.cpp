// The late-bound contract of the session object: every member in its fixed order with its
// DISPID. A member whose session method exists calls it; the others answer that the server does
// not offer them yet.

#include "QzQuarvoServer2.h"

namespace {

QString Str(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? QString() : c[i].ToString();
}

int Int(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? 0 : c[i].ToInt();
}

} // namespace

void TQzQuarvoServer2::AddMembers() {
    const auto notOffered = [this](int dispId, const char* name) {
        const QString method = QString::fromLatin1(name);
        AddMethod(dispId, method, [method](TDispCall&) -> Variant {
            throw Exception(QStringLiteral("Метод сервера \"%1\" не поддерживается").arg(method));
        });
    };

    AddMethod(
        1, QStringLiteral("Login"),
        [this](TDispCall& c) { return Variant(int(Login(Str(c, 0), Str(c, 1), c[2], c[3], c[4], c[5]))); }, 6,
        6);
    AddMethod(
        2, QStringLiteral("Logout"),
        [this](TDispCall&) {
            Logout();
            return Variant();
        },
        0, 0);
    AddMethod(
        3, QStringLiteral("CreateBusinessModule"),
        [this](TDispCall& c) {
            CreateBusinessModule(Str(c, 0), c[1]);
            return Variant();
        },
        2, 2);
    AddMethod(
        4, QStringLiteral("DestroyBusinessModule"),
        [this](TDispCall& c) {
            DestroyBusinessModule(Str(c, 0));
            return Variant();
        },
        1, 1);
    AddMethod(
        5, QStringLiteral("GetBusinessModuleList"),
        [this](TDispCall& c) {
            GetBusinessModuleList(c[0]);
            return Variant();
        },
        1, 1);
    AddMethod(
        6, QStringLiteral("PrepareProviderData"),
        [this](TDispCall& c) {
            PrepareProviderData(Str(c, 0), c[1], Int(c, 2), c[3]);
            return Variant();
        },
        4, 4);
    AddProperty(7, QStringLiteral("LastError"), [this](TDispCall&) { return Variant(LastError()); });
    notOffered(8, "SendData");
    notOffered(9, "ReceiveData");
    AddMethod(
        0xa, QStringLiteral("GetOnlineUsers"),
        [this](TDispCall& c) {
            GetOnlineUsers(c[0]);
            return Variant();
        },
        1, 1);
    notOffered(0xb, "RunUnit");
    notOffered(0xc, "GetContents");
    notOffered(0xd, "GetFile");
    notOffered(0xe, "GetContentsList");
    notOffered(0xf, "CheckFileInfo");
    notOffered(0x10, "SendError");
    AddMethod(
        0x11, QStringLiteral("SelectProfile"),
        [this](TDispCall& c) {
            SelectProfile(Str(c, 0), Str(c, 1), Str(c, 2), Str(c, 3), c[4]);
            return Variant();
        },
        5, 5);
    AddMethod(
        0x12, QStringLiteral("ChangePassword"),
        [this](TDispCall& c) { return Variant(ChangePassword(Str(c, 0), Str(c, 1))); }, 2, 2);
    notOffered(0x13, "GetSubjects");
    AddMethod(
        0x14, QStringLiteral("GetUsers"),
        [this](TDispCall& c) {
            GetUsers(c[0]);
            return Variant();
        },
        1, 1);
    notOffered(0x15, "CreateSubject");
    notOffered(0x16, "DeleteSubject");
    notOffered(0x17, "RegisterTextDataModule");
    notOffered(0x18, "RegisterDataModule");
    notOffered(0x19, "RegisterDLLModule");
    AddMethod(
        0x1b, QStringLiteral("IsUnitRunning"),
        [this](TDispCall& c) { return Variant(IsUnitRunning(Str(c, 0))); }, 1, 1);
    AddMethod(
        0x12d, QStringLiteral("GetProfiles"),
        [this](TDispCall& c) {
            GetProfiles(c[0]);
            return Variant();
        },
        1, 1);
    AddMethod(
        0x12e, QStringLiteral("GetProviderHints"),
        [this](TDispCall& c) {
            GetProviderHints(c[0], c[1]);
            return Variant();
        },
        2, 2);
    notOffered(0x12f, "SavePublicFile");
    notOffered(0x130, "LoadPublicFile");
    AddMethod(
        0x131, QStringLiteral("EditSecurityObject"),
        [this](TDispCall& c) { return Variant(EditSecurityObject(Int(c, 0), Str(c, 1), Str(c, 2), c[3])); },
        4, 4);
    AddMethod(
        0x132, QStringLiteral("DeleteSecurityObject"),
        [this](TDispCall& c) { return Variant(DeleteSecurityObject(Int(c, 0), Str(c, 1))); }, 2, 2);
    AddMethod(
        0x133, QStringLiteral("ExecProc"),
        [this](TDispCall& c) { return Variant(ExecProc(Str(c, 0), c[1], c[2])); }, 3, 3);
    AddMethod(
        0x134, QStringLiteral("ConfirmAction"), [this](TDispCall&) { return Variant(ConfirmAction()); }, 6,
        6);
    AddMethod(
        0x135, QStringLiteral("CheckUserProfiles"),
        [this](TDispCall& c) { return Variant(CheckUserProfiles(Str(c, 0), Str(c, 1), c[2])); }, 3, 3);
    notOffered(0x136, "GetURLStream");
    AddMethod(
        0x137, QStringLiteral("GetProcHints"),
        [this](TDispCall& c) {
            GetProcHints(c[0], c[1]);
            return Variant();
        },
        2, 2);
    notOffered(0x138, "GetUpdateFileName");
    AddMethod(
        0x139, QStringLiteral("CheckSecurityObject"),
        [this](TDispCall& c) { return Variant(CheckSecurityObject(Int(c, 0), Str(c, 1))); }, 3, 3);
    notOffered(0x13a, "IsSVRAvailable");
    AddMethod(
        0x13b, QStringLiteral("LockObject"),
        [this](TDispCall& c) {
            QString message = Str(c, 2);
            const bool free = LockObject(Str(c, 0), Int(c, 1), message);
            c[2] = Variant(message);
            return Variant(free);
        },
        3, 3);
    notOffered(0x13c, "GetLockedList");
    AddMethod(
        0x13d, QStringLiteral("NextNumerator"),
        [this](TDispCall& c) { return Variant(NextNumerator(Str(c, 0))); }, 1, 1);
    AddMethod(
        0x13e, QStringLiteral("GetNumeratorList"),
        [this](TDispCall& c) {
            GetNumeratorList(c[0]);
            return Variant();
        },
        1, 1);
    notOffered(0x13f, "GetBusinessTree");
    notOffered(0x140, "PutFile");
    notOffered(0x141, "GetBusinessObjectParams");
    AddMethod(
        0x142, QStringLiteral("GetSecurityData"),
        [this](TDispCall& c) { return GetSecurityData(Int(c, 0), Int(c, 1)); }, 2, 2);
    AddMethod(
        0x143, QStringLiteral("SetSecurityData"),
        [this](TDispCall& c) { return Variant(SetSecurityData(Int(c, 0), Int(c, 1), c[2])); }, 3, 3);
    notOffered(0x144, "DelFile");
    AddMethod(
        0x145, QStringLiteral("GetUsersEx"),
        [this](TDispCall& c) {
            GetUsersEx(c[0]);
            return Variant();
        },
        1, 1);
    AddMethod(
        0x146, QStringLiteral("GetLockData"), [this](TDispCall&) { return GetLockData(); }, 0, 0);
    notOffered(0x147, "GetSQLDialect");
    AddMethod(
        0x148, QStringLiteral("LoggedCheck"), [this](TDispCall&) { return Variant(LoggedCheck()); }, 0, 0);
}

void UpdateServerRegistry(TRpcClassRegistry& registry, bool registering) {
    try {
        if (registering) {
            TRpcClassInfo info;
            info.progId = QzQuarvoServer2ProgID;
            info.classId = CLASS_QzQuarvoServer2;
            info.factory = [] { return std::make_shared<TQzQuarvoServer2>(); };
            registry.Register(std::move(info));
            registry.EnableSocketTransport(QzQuarvoServer2ProgID, true);
        } else {
            registry.EnableSocketTransport(QzQuarvoServer2ProgID, false);
            registry.Unregister(QzQuarvoServer2ProgID);
        }
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("BaseServer Update_Registry: ") +
                       ExcepInfoFromException(e).description);
    }
}
