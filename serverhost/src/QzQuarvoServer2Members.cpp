// The late-bound contract of the session object: every member in its fixed order with its
// DISPID; arguments marked in/out come back through the call's by-reference slots.

#include "QzQuarvoServer2.h"

namespace {

QString Str(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? QString() : c[i].ToString();
}

int Int(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? 0 : c[i].ToInt();
}

bool Bool(const TDispCall& c, int i) {
    return !c[i].IsEmptyOrNull() && c[i].ToBool();
}

double Date(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? 0.0 : c[i].ToDouble();
}

} // namespace

void TQzQuarvoServer2::AddMembers() {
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
    AddMethod(
        8, QStringLiteral("SendData"),
        [this](TDispCall& c) {
            SendData(Str(c, 0), Str(c, 1), Int(c, 2), c[3]);
            return Variant();
        },
        4, 4);
    AddMethod(
        9, QStringLiteral("ReceiveData"),
        [this](TDispCall& c) {
            QString subject = Str(c, 0), sender = Str(c, 1);
            double time = Date(c, 2);
            int flags = Int(c, 3);
            const int result = ReceiveData(subject, sender, time, flags, c[4], Bool(c, 5));
            c[0] = Variant(subject);
            c[1] = Variant(sender);
            c[2] = Variant::FromDate(time);
            c[3] = Variant(flags);
            return Variant(result);
        },
        6, 6);
    AddMethod(
        0xa, QStringLiteral("GetOnlineUsers"),
        [this](TDispCall& c) {
            GetOnlineUsers(c[0]);
            return Variant();
        },
        1, 1);
    AddMethod(
        0xb, QStringLiteral("RunUnit"),
        [this](TDispCall& c) {
            RunUnit(Str(c, 0), c[1], Bool(c, 2), Int(c, 3), Int(c, 4));
            return Variant();
        },
        5, 5);
    AddMethod(
        0xc, QStringLiteral("GetContents"),
        [this](TDispCall& c) {
            GetContents(Str(c, 0), c[1], Int(c, 2), Bool(c, 3), Bool(c, 4));
            return Variant();
        },
        5, 5);
    AddMethod(
        0xd, QStringLiteral("GetFile"),
        [this](TDispCall& c) {
            int age = Int(c, 3);
            const bool found = GetFile(Int(c, 0), Str(c, 1), c[2], age);
            c[3] = Variant(age);
            return Variant(found);
        },
        4, 4);
    AddMethod(
        0xe, QStringLiteral("GetContentsList"),
        [this](TDispCall& c) {
            GetContentsList(c[0], Int(c, 1), Bool(c, 2));
            return Variant();
        },
        3, 3);
    AddMethod(
        0xf, QStringLiteral("CheckFileInfo"),
        [this](TDispCall& c) {
            return Variant(CheckFileInfo(Int(c, 0), Str(c, 1), Int(c, 2), Int(c, 3), Int(c, 4), Int(c, 5)));
        },
        6, 6);
    AddMethod(
        0x10, QStringLiteral("SendError"),
        [this](TDispCall& c) {
            SendError(Str(c, 0), Str(c, 1), Int(c, 2), Int(c, 3), c[4]);
            return Variant();
        },
        5, 5);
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
    AddMethod(
        0x13, QStringLiteral("GetSubjects"),
        [this](TDispCall& c) {
            GetSubjects(c[0]);
            return Variant();
        },
        1, 1);
    AddMethod(
        0x14, QStringLiteral("GetUsers"),
        [this](TDispCall& c) {
            GetUsers(c[0]);
            return Variant();
        },
        1, 1);
    AddMethod(
        0x15, QStringLiteral("CreateSubject"),
        [this](TDispCall& c) { return Variant(CreateSubject(Str(c, 0))); }, 1, 1);
    AddMethod(
        0x16, QStringLiteral("DeleteSubject"),
        [this](TDispCall& c) { return Variant(DeleteSubject(Str(c, 0))); }, 1, 1);
    AddMethod(
        0x17, QStringLiteral("RegisterTextDataModule"),
        [this](TDispCall& c) { return Variant(RegisterTextDataModule(Str(c, 0), Str(c, 1), c[2], c[3])); }, 4,
        4);
    AddMethod(
        0x18, QStringLiteral("RegisterDataModule"),
        [this](TDispCall& c) { return Variant(RegisterDataModule(Str(c, 0), Str(c, 1), c[2], c[3])); }, 4, 4);
    AddMethod(
        0x19, QStringLiteral("RegisterDLLModule"),
        [this](TDispCall& c) { return Variant(RegisterDLLModule(Str(c, 0), Str(c, 1), c[2])); }, 3, 3);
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
    AddMethod(
        0x12f, QStringLiteral("SavePublicFile"),
        [this](TDispCall& c) { return Variant(SavePublicFile(Str(c, 0), c[1])); }, 2, 2);
    AddMethod(
        0x130, QStringLiteral("LoadPublicFile"),
        [this](TDispCall& c) { return Variant(LoadPublicFile(Str(c, 0), c[1])); }, 2, 2);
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
    AddMethod(
        0x136, QStringLiteral("GetURLStream"),
        [this](TDispCall& c) { return Variant(GetURLStream(Str(c, 0), c[1])); }, 2, 2);
    AddMethod(
        0x137, QStringLiteral("GetProcHints"),
        [this](TDispCall& c) {
            GetProcHints(c[0], c[1]);
            return Variant();
        },
        2, 2);
    AddMethod(
        0x138, QStringLiteral("GetUpdateFileName"),
        [this](TDispCall& c) { return Variant(GetUpdateFileName(Str(c, 0))); }, 1, 1);
    AddMethod(
        0x139, QStringLiteral("CheckSecurityObject"),
        [this](TDispCall& c) { return Variant(CheckSecurityObject(Int(c, 0), Str(c, 1))); }, 3, 3);
    AddMethod(
        0x13a, QStringLiteral("IsSVRAvailable"),
        [this](TDispCall& c) { return Variant(IsSVRAvailable(Str(c, 0), Int(c, 1))); }, 2, 2);
    AddMethod(
        0x13b, QStringLiteral("LockObject"),
        [this](TDispCall& c) {
            QString message = Str(c, 2);
            const bool free = LockObject(Str(c, 0), Int(c, 1), message);
            c[2] = Variant(message);
            return Variant(free);
        },
        3, 3);
    AddMethod(
        0x13c, QStringLiteral("GetLockedList"),
        [this](TDispCall& c) {
            GetLockedList(c[0], Bool(c, 1));
            return Variant();
        },
        2, 2);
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
    AddMethod(
        0x13f, QStringLiteral("GetBusinessTree"), [this](TDispCall&) { return GetBusinessTree(); }, 0, 0);
    AddMethod(
        0x140, QStringLiteral("PutFile"),
        [this](TDispCall& c) { return Variant(PutFile(Int(c, 0), Str(c, 1), c[2])); }, 3, 3);
    AddMethod(
        0x141, QStringLiteral("GetBusinessObjectParams"),
        [this](TDispCall& c) { return GetBusinessObjectParams(Int(c, 0), Str(c, 1)); }, 2, 2);
    AddMethod(
        0x142, QStringLiteral("GetSecurityData"),
        [this](TDispCall& c) { return GetSecurityData(Int(c, 0), Int(c, 1)); }, 2, 2);
    AddMethod(
        0x143, QStringLiteral("SetSecurityData"),
        [this](TDispCall& c) { return Variant(SetSecurityData(Int(c, 0), Int(c, 1), c[2])); }, 3, 3);
    AddMethod(
        0x144, QStringLiteral("DelFile"),
        [this](TDispCall& c) { return Variant(DelFile(Int(c, 0), Str(c, 1))); }, 2, 2);
    AddMethod(
        0x145, QStringLiteral("GetUsersEx"),
        [this](TDispCall& c) {
            GetUsersEx(c[0]);
            return Variant();
        },
        1, 1);
    AddMethod(
        0x146, QStringLiteral("GetLockData"), [this](TDispCall&) { return GetLockData(); }, 0, 0);
    AddMethod(
        0x147, QStringLiteral("GetSQLDialect"),
        [this](TDispCall& c) { return Variant(GetSQLDialect(Str(c, 0))); }, 1, 1);
    AddMethod(
        0x148, QStringLiteral("LoggedCheck"), [this](TDispCall&) { return Variant(LoggedCheck()); }, 0, 0);
    // Beyond the fixed contract: asked for by name by the console's database pickers.
    AddMethod(
        0x149, QStringLiteral("GetDBConnectionNames"), [this](TDispCall&) { return GetDBConnectionNames(); },
        0, 0);
    // Asked for by name by the mail senders of the client.
    AddMethod(
        0x14a, QStringLiteral("GetSMTPSettings"), [this](TDispCall&) { return GetSMTPSettings(); }, 0, 0);
    // The counters of the numerator module, stepped on the server for the script functions and
    // the counters editor of the console.
    AddMethod(
        0x14b, QStringLiteral("NextCounter"), [this](TDispCall& c) { return Variant(NextCounter(Str(c, 0))); }, 1,
        1);
    AddMethod(
        0x14c, QStringLiteral("GetCounter"), [this](TDispCall& c) { return Variant(GetCounter(Str(c, 0))); }, 1, 1);
    // Asked for by name by the forms editor, whose generated statements follow the engine.
    AddMethod(
        0x14d, QStringLiteral("GetSQLEngine"), [this](TDispCall& c) { return Variant(GetSQLEngine(Str(c, 0))); }, 1,
        1);
    // Asked for by name by the lock list of the administration page.
    AddMethod(
        0x14e, QStringLiteral("ReleaseLock"),
        [this](TDispCall& c) { return Variant(ReleaseLock(Str(c, 0), Str(c, 1))); }, 2, 2);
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
