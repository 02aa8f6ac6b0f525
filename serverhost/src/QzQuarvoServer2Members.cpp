// The session object's members, each registered through its declaration in the session contract
// (srvcore/SessionContract.h): the handler converts the call's arguments for the method.

#include "QzQuarvoServer2.h"

#include <srvcore/SessionContract.h>

namespace {

// Null and empty arguments become an empty string, so a method called through here cannot tell an
// omitted text from an empty one.
QString Str(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? QString() : c[i].ToString();
}

// Gives 0 for an empty argument; a method for which 0 has a meaning of its own sees no difference.
int Int(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? 0 : c[i].ToInt();
}

// The emptiness test comes first, so conversion is never tried on an empty value and an omitted
// flag means false.
bool Bool(const TDispCall& c, int i) {
    return !c[i].IsEmptyOrNull() && c[i].ToBool();
}

// Dates travel as a double; an empty argument becomes 0.0. On the way back they need
// Variant::FromDate, as in ReceiveData.
double Date(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? 0.0 : c[i].ToDouble();
}

} // namespace

// Handlers take arguments by position, so the indexes must follow the order in the contract. A
// c[n] passed directly can be written by the method, and the change stays in the call; values from
// Str, Int, Bool and Date are copies and have to be stored back by hand. Each handler captures
// this, so none may be run after the session object is gone.
void TQzQuarvoServer2::AddMembers() {
    // Argument 2 is the client's information; 3, 4 and 5 receive the server information, session
    // information and profiles. The result enum is sent as its integer value.
    AddMember<QzSession::Login>(
        [this](TDispCall& c) { return Variant(int(Login(Str(c, 0), Str(c, 1), c[2], c[3], c[4], c[5]))); });
    // A method with no result answers with an empty Variant; the other handlers for such methods
    // do the same.
    AddMember<QzSession::Logout>([this](TDispCall&) {
        Logout();
        return Variant();
    });
    AddMember<QzSession::CreateBusinessModule>([this](TDispCall& c) {
        CreateBusinessModule(Str(c, 0), c[1]);
        return Variant();
    });
    AddMember<QzSession::DestroyBusinessModule>([this](TDispCall& c) {
        DestroyBusinessModule(Str(c, 0));
        return Variant();
    });
    AddMember<QzSession::GetBusinessModuleList>([this](TDispCall& c) {
        GetBusinessModuleList(c[0]);
        return Variant();
    });
    AddMember<QzSession::PrepareProviderData>([this](TDispCall& c) {
        PrepareProviderData(Str(c, 0), c[1], Int(c, 2), c[3]);
        return Variant();
    });
    AddMember<QzSession::LastError>([this](TDispCall&) { return Variant(LastError()); });
    AddMember<QzSession::SendData>([this](TDispCall& c) {
        SendData(Str(c, 0), Str(c, 1), Int(c, 2), c[3]);
        return Variant();
    });
    AddMember<QzSession::ReceiveData>([this](TDispCall& c) {
        // These four arguments go both ways: they are read into locals, which the method may
        // change, and are copied back below. If the method throws, the call keeps its original
        // values.
        QString subject = Str(c, 0), sender = Str(c, 1);
        double time = Date(c, 2);
        int flags = Int(c, 3);
        const int result = ReceiveData(subject, sender, time, flags, c[4], Bool(c, 5));
        c[0] = Variant(subject);
        c[1] = Variant(sender);
        // FromDate keeps the value marked as a date; a plain Variant(time) would send it as an
        // ordinary number.
        c[2] = Variant::FromDate(time);
        c[3] = Variant(flags);
        return Variant(result);
    });
    AddMember<QzSession::GetOnlineUsers>([this](TDispCall& c) {
        GetOnlineUsers(c[0]);
        return Variant();
    });
    AddMember<QzSession::RunUnit>([this](TDispCall& c) {
        RunUnit(Str(c, 0), c[1], Bool(c, 2), Int(c, 3), Int(c, 4));
        return Variant();
    });
    AddMember<QzSession::GetContents>([this](TDispCall& c) {
        GetContents(Str(c, 0), c[1], Int(c, 2), Bool(c, 3), Bool(c, 4));
        return Variant();
    });
    AddMember<QzSession::GetFile>([this](TDispCall& c) {
        // Goes in as the caller's age and comes back as whatever GetFile left there, whether or
        // not the file was found.
        int age = Int(c, 3);
        const bool found = GetFile(Int(c, 0), Str(c, 1), c[2], age);
        c[3] = Variant(age);
        return Variant(found);
    });
    AddMember<QzSession::GetContentsList>([this](TDispCall& c) {
        GetContentsList(c[0], Int(c, 1), Bool(c, 2));
        return Variant();
    });
    // Four integers follow the name, and an empty one arrives as 0, so their order is the only
    // thing that keeps them apart.
    AddMember<QzSession::CheckFileInfo>([this](TDispCall& c) {
        return Variant(CheckFileInfo(Int(c, 0), Str(c, 1), Int(c, 2), Int(c, 3), Int(c, 4), Int(c, 5)));
    });
    AddMember<QzSession::SendError>([this](TDispCall& c) {
        SendError(Str(c, 0), Str(c, 1), Int(c, 2), Int(c, 3), c[4]);
        return Variant();
    });
    // The order is role ID, enterprise ID, role name, enterprise name. All four are strings, so a
    // swapped pair would still compile and would store the wrong profile. Argument 4 receives the
    // refreshed session information.
    AddMember<QzSession::SelectProfile>([this](TDispCall& c) {
        SelectProfile(Str(c, 0), Str(c, 1), Str(c, 2), Str(c, 3), c[4]);
        return Variant();
    });
    AddMember<QzSession::ChangePassword>(
        [this](TDispCall& c) { return Variant(ChangePassword(Str(c, 0), Str(c, 1))); });
    AddMember<QzSession::GetSubjects>([this](TDispCall& c) {
        GetSubjects(c[0]);
        return Variant();
    });
    AddMember<QzSession::GetUsers>([this](TDispCall& c) {
        GetUsers(c[0]);
        return Variant();
    });
    AddMember<QzSession::CreateSubject>([this](TDispCall& c) { return Variant(CreateSubject(Str(c, 0))); });
    AddMember<QzSession::DeleteSubject>([this](TDispCall& c) { return Variant(DeleteSubject(Str(c, 0))); });
    AddMember<QzSession::RegisterTextDataModule>(
        [this](TDispCall& c) { return Variant(RegisterTextDataModule(Str(c, 0), Str(c, 1), c[2], c[3])); });
    AddMember<QzSession::RegisterDataModule>(
        [this](TDispCall& c) { return Variant(RegisterDataModule(Str(c, 0), Str(c, 1), c[2], c[3])); });
    AddMember<QzSession::RegisterDLLModule>(
        [this](TDispCall& c) { return Variant(RegisterDLLModule(Str(c, 0), Str(c, 1), c[2])); });
    AddMember<QzSession::IsUnitRunning>([this](TDispCall& c) { return Variant(IsUnitRunning(Str(c, 0))); });
    AddMember<QzSession::GetProfiles>([this](TDispCall& c) {
        GetProfiles(c[0]);
        return Variant();
    });
    AddMember<QzSession::GetProviderHints>([this](TDispCall& c) {
        GetProviderHints(c[0], c[1]);
        return Variant();
    });
    AddMember<QzSession::SavePublicFile>(
        [this](TDispCall& c) { return Variant(SavePublicFile(Str(c, 0), c[1])); });
    AddMember<QzSession::LoadPublicFile>(
        [this](TDispCall& c) { return Variant(LoadPublicFile(Str(c, 0), c[1])); });
    // Argument 3 carries the object's parameters in and, after a successful edit, the repacked set
    // out, including a "Warning" for a user saved without a password.
    AddMember<QzSession::EditSecurityObject>(
        [this](TDispCall& c) { return Variant(EditSecurityObject(Int(c, 0), Str(c, 1), Str(c, 2), c[3])); });
    // Nothing is caught here, so a refusal raised by the method, such as for a malformed ID,
    // leaves through the handler and is not turned into false.
    AddMember<QzSession::DeleteSecurityObject>(
        [this](TDispCall& c) { return Variant(DeleteSecurityObject(Int(c, 0), Str(c, 1))); });
    AddMember<QzSession::ExecProc>([this](TDispCall& c) { return Variant(ExecProc(Str(c, 0), c[1], c[2])); });
    AddMember<QzSession::ConfirmAction>([this](TDispCall&) { return Variant(ConfirmAction()); });
    // Only argument 2 is written: it receives the profiles of the user named in the call, not
    // those of the session's own user.
    AddMember<QzSession::CheckUserProfiles>(
        [this](TDispCall& c) { return Variant(CheckUserProfiles(Str(c, 0), Str(c, 1), c[2])); });
    AddMember<QzSession::GetURLStream>(
        [this](TDispCall& c) { return Variant(GetURLStream(Str(c, 0), c[1])); });
    AddMember<QzSession::GetProcHints>([this](TDispCall& c) {
        GetProcHints(c[0], c[1]);
        return Variant();
    });
    AddMember<QzSession::GetUpdateFileName>(
        [this](TDispCall& c) { return Variant(GetUpdateFileName(Str(c, 0))); });
    // The result is a number, not a flag: -1 means the session was refused before the object was
    // looked at.
    AddMember<QzSession::CheckSecurityObject>(
        [this](TDispCall& c) { return Variant(CheckSecurityObject(Int(c, 0), Str(c, 1))); });
    AddMember<QzSession::IsSVRAvailable>(
        [this](TDispCall& c) { return Variant(IsSVRAvailable(Str(c, 0), Int(c, 1))); });
    AddMember<QzSession::LockObject>([this](TDispCall& c) {
        // The message is both input and output, so it needs a local that is stored back after the
        // call, whichever way the lock attempt ends.
        QString message = Str(c, 2);
        const bool free = LockObject(Str(c, 0), Int(c, 1), message);
        c[2] = Variant(message);
        return Variant(free);
    });
    AddMember<QzSession::GetLockedList>([this](TDispCall& c) {
        GetLockedList(c[0], Bool(c, 1));
        return Variant();
    });
    AddMember<QzSession::NextNumerator>([this](TDispCall& c) { return Variant(NextNumerator(Str(c, 0))); });
    AddMember<QzSession::GetNumeratorList>([this](TDispCall& c) {
        GetNumeratorList(c[0]);
        return Variant();
    });
    // The method already returns a Variant, so it is passed on without wrapping.
    AddMember<QzSession::GetBusinessTree>([this](TDispCall&) { return GetBusinessTree(); });
    AddMember<QzSession::PutFile>(
        [this](TDispCall& c) { return Variant(PutFile(Int(c, 0), Str(c, 1), c[2])); });
    AddMember<QzSession::GetBusinessObjectParams>(
        [this](TDispCall& c) { return GetBusinessObjectParams(Int(c, 0), Str(c, 1)); });
    // An omitted subtype becomes 0, which is the one subtype open to users other than the
    // administrator.
    AddMember<QzSession::GetSecurityData>(
        [this](TDispCall& c) { return GetSecurityData(Int(c, 0), Int(c, 1)); });
    AddMember<QzSession::SetSecurityData>(
        [this](TDispCall& c) { return Variant(SetSecurityData(Int(c, 0), Int(c, 1), c[2])); });
    AddMember<QzSession::DelFile>([this](TDispCall& c) { return Variant(DelFile(Int(c, 0), Str(c, 1))); });
    AddMember<QzSession::GetUsersEx>([this](TDispCall& c) {
        GetUsersEx(c[0]);
        return Variant();
    });
    AddMember<QzSession::GetLockData>([this](TDispCall&) { return GetLockData(); });
    AddMember<QzSession::GetSQLDialect>([this](TDispCall& c) { return Variant(GetSQLDialect(Str(c, 0))); });
    // Calling this member has an effect beyond its answer: for a logged-in session it also marks
    // the session as used, so a client can call it just to stay active.
    AddMember<QzSession::LoggedCheck>([this](TDispCall&) { return Variant(LoggedCheck()); });
    // Beyond the fixed contract: asked for by name by the console's database pickers.
    AddMember<QzSession::GetDBConnectionNames>([this](TDispCall&) { return GetDBConnectionNames(); });
    // Asked for by name by the mail senders of the client.
    AddMember<QzSession::GetSMTPSettings>([this](TDispCall&) { return GetSMTPSettings(); });
    // The counters of the numerator module, stepped on the server for the script functions and
    // the counters editor of the console.
    AddMember<QzSession::NextCounter>([this](TDispCall& c) { return Variant(NextCounter(Str(c, 0))); });
    AddMember<QzSession::GetCounter>([this](TDispCall& c) { return Variant(GetCounter(Str(c, 0))); });
    // Asked for by name by the forms editor, whose generated statements follow the engine.
    AddMember<QzSession::GetSQLEngine>([this](TDispCall& c) { return Variant(GetSQLEngine(Str(c, 0))); });
    // Asked for by name by the lock list of the administration page.
    AddMember<QzSession::ReleaseLock>(
        [this](TDispCall& c) { return Variant(ReleaseLock(Str(c, 0), Str(c, 1))); });
}

// The two branches mirror each other: registering adds the class and then opens the socket
// transport for it, while removal closes the transport first, so the class is not dropped while
// still offered over sockets.
void UpdateServerRegistry(TRpcClassRegistry& registry, bool registering) {
    try {
        if (registering) {
            TRpcClassInfo info;
            info.progId = QzQuarvoServer2ProgID;
            info.classId = CLASS_QzQuarvoServer2;
            // Each call makes a separate session object. It has to be owned by a shared_ptr,
            // because Login passes shared_from_this() to the shared object.
            info.factory = [] { return std::make_shared<TQzQuarvoServer2>(); };
            registry.Register(std::move(info));
            // Refers to the class by its ProgID, so it follows Register; if Register throws, the
            // transport is not enabled.
            registry.EnableSocketTransport(QzQuarvoServer2ProgID, true);
        } else {
            registry.EnableSocketTransport(QzQuarvoServer2ProgID, false);
            registry.Unregister(QzQuarvoServer2ProgID);
        }
    } catch (const std::exception& e) {
        // The failure ends here as a log line, and since the function returns nothing, the caller
        // is not told that a step was skipped.
        WriteServerLog(QStringLiteral("BaseServer Update_Registry: ") +
                       ExcepInfoFromException(e).description);
    }
}
