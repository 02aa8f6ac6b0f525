// The services of the server as methods of the broker: each calls one member of the session
// object by name and converts between the client's values and those of the wire.

#include "dataclient/QzDBClient.h"

#include "ServerValues.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/LoginService.h"

#include <corelib/QzCiphers.h>
#include <corelib/QzParams.h>
#include <corelib/TaggedVariants.h>
#include <corelib/VarContents.h>
#include <rpc/Dispatch.h>
#include <srvcore/SessionContract.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// Without parameters the server still gets its argument, as Null, so the argument positions of the
// member stay the same.
Variant PackedOrNull(const TParams* params) {
    return params ? PackProviderParams(*params) : Variant::Null();
}

// The file date of the server: date (years since 1980, month, day) in the high 16 bits, time
// (hours, minutes, seconds / 2) in the low ones; invalid for a value that is no date.
QDateTime FromFileAge(quint32 age) {
    // For example 0x5A216000 has the date part 0x5A21, that is year 45 + 1980 = 2025, month 1, day
    // 1, and the time part 0x6000, that is 12:00:00. Seconds are kept in steps of two. The value 0
    // has month 0 and day 0 and so gives an invalid date.
    const quint32 date = age >> 16;
    const quint32 time = age & 0xFFFF;
    const QDate day(int(date >> 9) + 1980, int((date >> 5) & 0xF), int(date & 0x1F));
    const QTime clock(int(time >> 11), int((time >> 5) & 0x3F), int(time & 0x1F) * 2);
    return day.isValid() && clock.isValid() ? QDateTime(day, clock) : QDateTime();
}

// Writes the content at the stream's position; false when the stream takes less.
bool WriteContent(QIODevice& stream, const QByteArray& bytes) {
    // A failed write returns -1 and therefore also counts as false, even for empty content.
    return stream.write(bytes) == bytes.size();
}

// Folder and name are joined as they are, so the folder text must end with its own separator.
QString ClientPath(TQzFileDir fileDir, const QString& fileName) {
    return DeskClientSettings().GetPaths(fileDir) + fileName;
}

} // namespace

// Protection of file contents ----------------------------------------------------------------------

Variant TQzConnectionBroker::ProtectFile(const Variant& data) const {
    // With both settings 0 the value is passed on unchanged; if either is set, the data goes
    // through the cipher and compression step with the session key. UnprotectFile makes the same
    // test and must be changed together with this one, or one side of a transfer would be
    // processed and the other not.
    const int cipher = GetCipherFiles();
    const int compression = GetCompressionFiles();
    if (cipher == 0 && compression == 0) return data;
    return QzEncryptVarData(data, GetSessionKey(), std::uint8_t(cipher), std::uint8_t(compression));
}

// The reverse of ProtectFile, for content received from the server. Settings and session key are
// read at the time of the call, so they must still be those under which the server packed the
// reply.
Variant TQzConnectionBroker::UnprotectFile(const Variant& data) const {
    const int cipher = GetCipherFiles();
    const int compression = GetCompressionFiles();
    if (cipher == 0 && compression == 0) return data;
    return QzDecryptVarData(data, GetSessionKey(), std::uint8_t(cipher), std::uint8_t(compression));
}

// Serves members whose first argument is a list passed by reference: `start` is what the server
// receives there, and the reply is read from the same place. The call is made even when there is
// no list to fill, so callers that want to avoid it test for that themselves.
template <class Member> void TQzConnectionBroker::FillFromServer(QStringList* strings, const Variant& start) {
    auto args = MemberArgs<Member>(TDispArg::ByRef(start));
    CallServer<Member>(args);
    if (strings) VarArrayToStrings(args[0].value, *strings);
}

// Modules, users and hints ---------------------------------------------------------------------------

void TQzConnectionBroker::GetBusinessModuleList(QStringList* strings) {
    // Without a list or a server this returns quietly and the list keeps its content; the caller
    // cannot tell this from the result.
    if (!strings || !HasServer()) return;
    FillFromServer<QzSession::GetBusinessModuleList>(strings);
}

void TQzConnectionBroker::GetOnlineUsers(QStringList* strings) {
    if (!strings || !HasServer()) return;
    FillFromServer<QzSession::GetOnlineUsers>(strings);
}

void TQzConnectionBroker::GetUsers(QStringList* strings) {
    if (!strings || !HasServer()) return;
    // Done without FillFromServer because the reply may be empty or Null here, in which case the
    // list is left as it was instead of being converted.
    auto args = MemberArgs<QzSession::GetUsers>(TDispArg::ByRef(Variant::Null()));
    CallServer<QzSession::GetUsers>(args);
    if (!args[0].value.IsEmptyOrNull()) VarArrayToStrings(args[0].value, *strings);
}

void TQzConnectionBroker::GetUsersEx(QStringList* strings) {
    if (!strings || !HasServer()) return;
    auto args = MemberArgs<QzSession::GetUsersEx>(TDispArg::ByRef(Variant::Null()));
    CallServer<QzSession::GetUsersEx>(args);
    // As in GetUsers, an empty or Null reply leaves the caller's list untouched.
    if (!args[0].value.IsEmptyOrNull()) VarArrayToStrings(args[0].value, *strings);
}

void TQzConnectionBroker::GetProviderHints(QStringList* names, QStringList* hints) {
    if (!HasServer()) return;
    auto args =
        MemberArgs<QzSession::GetProviderHints>(TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant()));
    // Both lists come back from a single call, names in the first argument and hints in the
    // second. Either pointer may be null when the caller wants just the other list.
    CallServer<QzSession::GetProviderHints>(args);
    if (names) VarArrayToStrings(args[0].value, *names);
    if (hints) VarArrayToStrings(args[1].value, *hints);
}

void TQzConnectionBroker::GetProcHints(QStringList* names, QStringList* hints) {
    auto args = MemberArgs<QzSession::GetProcHints>(TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant()));
    CallServer<QzSession::GetProcHints>(args);
    if (names) VarArrayToStrings(args[0].value, *names);
    if (hints) VarArrayToStrings(args[1].value, *hints);
}

Variant TQzConnectionBroker::GetBusinessTree() {
    return CallMember<QzSession::GetBusinessTree>();
}

// With `clear` the parameters become exactly those of the reply, and an empty reply leaves none.
// Without it the received ones are joined to those already present. The server is asked even when
// `params` is null.
void TQzConnectionBroker::GetBusinessObjectParams(TBusinessObjectType objectType, const QString& objectName,
                                                  TQzParams* params, bool clear) {
    const Variant reply = CallMember<QzSession::GetBusinessObjectParams>(TDispArg(Variant(int(objectType))),
                                                                         TDispArg(Variant(objectName)));
    if (!params) return;
    if (clear) params->Clear();
    if (!reply.IsEmptyOrNull()) {
        // The reply is unpacked into a separate set first, so that it can either replace the
        // caller's parameters or be joined to them.
        TQzParams received;
        UnpackParams(reply, received);
        if (clear)
            params->Assign(received);
        else
            JoinParams(&received, params);
    }
    // The loop covers the parameters the caller already had as well as the received ones. One
    // without a display name of its own shows its name; a name set earlier is kept.
    for (int i = 0; i < params->Count(); ++i) {
        auto* param = dynamic_cast<TQzParam*>(params->Items(i));
        if (param && param->OwnDisplayName().isEmpty()) param->SetDisplayName(param->Name());
    }
}

// Procedures, units and server modules --------------------------------------------------------------

bool TQzConnectionBroker::ExecAppServerProc(const QString& procName, TParams* params, Variant& ownerData) {
    // Parameters and owner data travel both ways. The reply is read back by argument position, 1
    // for the parameters and 2 for the owner data, so the order here must follow the member's
    // signature.
    auto args = MemberArgs<QzSession::ExecProc>(
        TDispArg(Variant(procName)), TDispArg::ByRef(PackedOrNull(params)), TDispArg::ByRef(ownerData));
    const bool result = CallServer<QzSession::ExecProc>(args).ToBool();
    if (params && !args[1].value.IsEmpty()) UnpackProviderParams(args[1].value, *params);
    // The caller's owner data is replaced whatever the procedure's result, so false does not mean
    // that it is unchanged.
    ownerData = args[2].value;
    return result;
}

void TQzConnectionBroker::RunUnit(const QString& unitName, TParams* params, bool allowMultiInstance,
                                  int priority, int cycleSleep) {
    // Priority and sleep time are passed by reference as the member expects, but values the server
    // may put there are not handed back to the caller.
    CallMember<QzSession::RunUnit>(TDispArg(Variant(unitName)), TDispArg(PackedOrNull(params)),
                                   TDispArg(Variant(allowMultiInstance)), TDispArg::ByRef(Variant(priority)),
                                   TDispArg::ByRef(Variant(cycleSleep)));
}

bool TQzConnectionBroker::IsUnitRunning(const QString& unitName) {
    return CallMember<QzSession::IsUnitRunning>(TDispArg(Variant(unitName))).ToBool();
}

// The server files a unit under its own folder and extension: it is sent the unit's bare name.
bool TQzConnectionBroker::RegisterDataModule(const QString& registeredName, const QString& fileName) {
    // The form text is looked for beside the unit under the same base name: for "forms/Main.pas"
    // that is "forms/Main.dfm". A unit without one is registered with Null in its place. Only the
    // last extension is cut, so "a.b.pas" is sent as "a.b".
    const QFileInfo unit(fileName);
    const Variant pas = Variant::FromBytes(ReadLocalFile(fileName));
    const QString dfmName = unit.path() + u'/' + unit.completeBaseName() + QStringLiteral(".dfm");
    const Variant dfm =
        QFileInfo::exists(dfmName) ? Variant::FromBytes(ReadLocalFile(dfmName)) : Variant::Null();
    return CallMember<QzSession::RegisterDataModule>(TDispArg(Variant(registeredName)),
                                                     TDispArg(Variant(unit.completeBaseName())),
                                                     TDispArg(pas), TDispArg::ByRef(dfm))
        .ToBool();
}

bool TQzConnectionBroker::RegisterDataModule(const QString& registeredName, const QString& fileName,
                                             const QStringList& pas, const QStringList& dfm) {
    // This overload sends texts already in memory and reads no file. The file name goes to the
    // server as given, unlike the other overload, which cuts it to the base name.
    return CallMember<QzSession::RegisterTextDataModule>(
               TDispArg(Variant(registeredName)), TDispArg(Variant(fileName)),
               TDispArg::ByRef(StringsToVariant(pas)), TDispArg::ByRef(StringsToVariant(dfm)))
        .ToBool();
}

bool TQzConnectionBroker::RegisterDLLModule(const QString& registeredName, const QString& fileName) {
    // The whole library is read into memory and sent in one call, under its base name:
    // "lib/Calc.dll" goes as "Calc".
    const Variant file = Variant::FromBytes(ReadLocalFile(fileName));
    return CallMember<QzSession::RegisterDLLModule>(TDispArg(Variant(registeredName)),
                                                    TDispArg(Variant(QFileInfo(fileName).completeBaseName())),
                                                    TDispArg(file))
        .ToBool();
}

// Messages between users ---------------------------------------------------------------------------

void TQzConnectionBroker::GetSubjects(QStringList* strings) {
    if (!strings || !HasServer()) return;
    FillFromServer<QzSession::GetSubjects>(strings);
}

bool TQzConnectionBroker::CreateSubject(const QString& subjectName) {
    // Without a server the answer is false and no call is made, so false may mean either no server
    // or a refusal.
    if (!HasServer()) return false;
    return CallMember<QzSession::CreateSubject>(TDispArg(Variant(subjectName))).ToBool();
}

bool TQzConnectionBroker::DeleteSubject(const QString& subjectName) {
    if (!HasServer()) return false;
    return CallMember<QzSession::DeleteSubject>(TDispArg(Variant(subjectName))).ToBool();
}

void TQzConnectionBroker::SendData(const QString& subject, const QString& recipient, int flags,
                                   const Variant& data) {
    // Without a server the message is dropped without an error; a caller that must know has to
    // test the connection first.
    if (!HasServer()) return;
    CallMember<QzSession::SendData>(TDispArg(Variant(subject)), TDispArg(Variant(recipient)),
                                    TDispArg::ByRef(Variant(flags)), TDispArg::ByRef(data));
}

void TQzConnectionBroker::SendText(const QString& subject, const QString& recipient, int flags,
                                   const QStringList& lines) {
    // The lines travel as one value built by StringsToVariant, which ReceiveText turns back into a
    // list on the other side.
    SendData(subject, recipient, flags, StringsToVariant(lines));
}

int TQzConnectionBroker::ReceiveData(QString& subject, QString& sender, double& time, int& flags,
                                     Variant& data, bool canRemove) {
    // Without a server the result is 0 and all the caller's variables keep their values. After a
    // call they are all overwritten, also when the result is 0.
    if (!HasServer()) return 0;
    // The caller's current values are sent along as the starting values of the reference
    // arguments, so the variables must be set to something meaningful before the call, not merely
    // declared.
    auto args = MemberArgs<QzSession::ReceiveData>(
        TDispArg::ByRef(Variant(subject)), TDispArg::ByRef(Variant(sender)),
        TDispArg::ByRef(Variant::FromDate(time)), TDispArg::ByRef(Variant(flags)), TDispArg::ByRef(data),
        TDispArg(Variant(canRemove)));
    const int result = CallServer<QzSession::ReceiveData>(args).ToInt();
    // A field the server leaves empty or Null becomes an empty text or 0, so values from an
    // earlier message do not remain. The data itself is handed over unconverted, and the caller
    // must test it for Null.
    subject = args[0].value.IsEmptyOrNull() ? QString() : args[0].value.ToString();
    sender = args[1].value.IsEmptyOrNull() ? QString() : args[1].value.ToString();
    time = args[2].value.IsEmptyOrNull() ? 0.0 : args[2].value.ToDouble();
    flags = args[3].value.IsEmptyOrNull() ? 0 : args[3].value.ToInt();
    data = args[4].value;
    return result;
}

int TQzConnectionBroker::ReceiveText(QString& subject, QString& sender, double& time, int& flags,
                                     QStringList* strings, bool canRemove) {
    Variant data;
    const int result = ReceiveData(subject, sender, time, flags, data, canRemove);
    // A message without data leaves the list as it was; the result is still the server's, so the
    // caller should not take the list's content as proof of a new message.
    if (!data.IsEmptyOrNull() && strings) VarArrayToStrings(data, *strings);
    return result;
}

// Files and streams ---------------------------------------------------------------------------------

bool TQzConnectionBroker::LoadPublicFile(const QString& fileName, const QString& localFileName) {
    auto args =
        MemberArgs<QzSession::LoadPublicFile>(TDispArg(Variant(fileName)), TDispArg::ByRef(Variant()));
    // When the server refuses, the local file is not touched. The content is unprotected before
    // writing, so the file on disk holds the plain bytes.
    if (!CallServer<QzSession::LoadPublicFile>(args).ToBool()) return false;
    WriteLocalFile(localFileName, VariantToBytes(UnprotectFile(args[1].value)));
    return true;
}

bool TQzConnectionBroker::SavePublicFile(const QString& localFileName, const QString& fileName) {
    // The file is read and protected before the call; a file that is protected here is sent in
    // that form, and the name on the server need not match the local one.
    const Variant data = ProtectFile(Variant::FromBytes(ReadLocalFile(localFileName)));
    return CallMember<QzSession::SavePublicFile>(TDispArg(Variant(fileName)), TDispArg::ByRef(data)).ToBool();
}

bool TQzConnectionBroker::CheckFileInfo(TQzFileDir fileDir, const QString& fileName, int& version, int& age,
                                        int& checkSum, TQzFileInfoStates states) {
    auto args = MemberArgs<QzSession::CheckFileInfo>(
        TDispArg(Variant(int(fileDir))), TDispArg(Variant(fileName)), TDispArg::ByRef(Variant(version)),
        TDispArg::ByRef(Variant(age)), TDispArg::ByRef(Variant(checkSum)),
        TDispArg(Variant(int(states.toInt()))));
    const bool result = CallServer<QzSession::CheckFileInfo>(args).ToBool();
    // The three values are replaced by the server's whether the result is true or false; a caller
    // that needs its own values afterwards must keep a copy.
    version = args[2].value.ToInt();
    age = args[3].value.ToInt();
    checkSum = args[4].value.ToInt();
    return result;
}

bool TQzConnectionBroker::GetURLStream(const QString& url, QIODevice* stream) {
    auto args = MemberArgs<QzSession::GetURLStream>(TDispArg(Variant(url)), TDispArg::ByRef(Variant()));
    // False means that the server refused or that the stream took fewer bytes than it was given.
    // Empty content is a success that writes nothing, and a null stream asks only whether the
    // address can be fetched.
    if (!CallServer<QzSession::GetURLStream>(args).ToBool()) return false;
    const Variant content = UnprotectFile(args[1].value);
    if (content.IsEmptyOrNull() || !stream) return true;
    return WriteContent(*stream, VariantToBytes(content));
}

bool TQzConnectionBroker::PutStream(TQzFileDir fileDir, const QString& fileName, QIODevice* stream) {
    if (!stream) throw EDBClientError(QStringLiteral("Нет потока для передачи файла \"%1\"").arg(fileName));
    // The stream is sent from its beginning wherever the caller left it, and ends up at its end.
    // It must be open for reading and able to seek: a sequential device fails here with an error
    // instead of sending a partial file.
    if (!stream->seek(0))
        throw EDBClientError(QStringLiteral("Не удалось прочитать поток файла \"%1\"").arg(fileName));
    const Variant data = ProtectFile(Variant::FromBytes(stream->readAll()));
    return CallMember<QzSession::PutFile>(TDispArg(Variant(int(fileDir))), TDispArg(Variant(fileName)),
                                          TDispArg::ByRef(data))
        .ToBool();
}

bool TQzConnectionBroker::PutFile(TQzFileDir fileDir, const QString& fileName) {
    QBuffer content;
    // The bytes are set before the buffer is opened, because QBuffer does not accept setData while
    // it is open.
    content.setData(ReadLocalFile(ClientPath(fileDir, fileName)));
    content.open(QIODevice::ReadOnly);
    return PutStream(fileDir, fileName, &content);
}

bool TQzConnectionBroker::IsFileExists(TQzFileDir fileDir, const QString& fileName) {
    // Existence is asked through the same member that fetches files, with -1 as the age. Just the
    // Boolean result is used; whatever comes back in the reference arguments is ignored.
    return CallMember<QzSession::GetFile>(TDispArg(Variant(int(fileDir))), TDispArg(Variant(fileName)),
                                          TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant(-1)))
        .ToBool();
}

// Here `age` goes both ways: the caller's value is sent, and the server's answer replaces it, with
// 0 for an empty one. The content is written at the stream's current position.
bool TQzConnectionBroker::GetStream(TQzFileDir fileDir, const QString& fileName, QIODevice* stream,
                                    int& age) {
    auto args = MemberArgs<QzSession::GetFile>(TDispArg(Variant(int(fileDir))), TDispArg(Variant(fileName)),
                                               TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant(age)));
    const bool result = CallServer<QzSession::GetFile>(args).ToBool();
    age = args[3].value.IsEmptyOrNull() ? 0 : args[3].value.ToInt();
    // An age of -1 in the reply ends the work with the server's result and no content written, so
    // true alone does not prove that the stream received anything.
    if (!result || age == -1) return result;
    const Variant content = UnprotectFile(args[2].value);
    // An empty file or a null stream also gives the server's result, with nothing written.
    if (content.IsEmptyOrNull() || !stream) return result;
    return WriteContent(*stream, VariantToBytes(content));
}

bool TQzConnectionBroker::GetFile(TQzFileDir fileDir, const QString& fileName, bool setDate) {
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    int age = 0;
    // The content is collected in memory first, so a refused or incomplete transfer leaves an
    // existing local file as it was.
    if (!GetStream(fileDir, fileName, &content, age)) return false;
    const QString path = ClientPath(fileDir, fileName);
    WriteLocalFile(path, content.data());
    // The file takes the server's date only when asked and when a positive age came back;
    // otherwise it keeps the time of writing.
    if (setDate && age > 0) {
        const QDateTime stamp = FromFileAge(quint32(age));
        // Qt sets a file time only on an open file, and ReadWrite opens it without cutting the
        // content just written. A failure at this point raises an error although the new content
        // is already in place.
        QFile file(path);
        if (!stamp.isValid() || !file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(stamp, QFileDevice::FileModificationTime))
            throw EDBClientError(QStringLiteral("Не удалось установить дату файла \"%1\"").arg(path));
    }
    return true;
}

bool TQzConnectionBroker::GetFileList(TQzFileDir fileDir, const QString& fileMask, QStringList* strings) {
    // The file member also serves lists: it gets a mask in place of a name and 0 as the age, and
    // the reply's content argument then holds the names instead of bytes. They are not passed
    // through UnprotectFile.
    auto args = MemberArgs<QzSession::GetFile>(TDispArg(Variant(int(fileDir))), TDispArg(Variant(fileMask)),
                                               TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant(0)));
    const bool result = CallServer<QzSession::GetFile>(args).ToBool();
    // As in GetStream, an age of -1 marks a reply whose content is not read; the list then stays
    // as it was, even with a true result.
    if (!result || (!args[3].value.IsEmptyOrNull() && args[3].value.ToInt() == -1)) return result;
    if (!args[2].value.IsEmptyOrNull() && strings) VarArrayToStrings(args[2].value, *strings);
    return result;
}

// Security ------------------------------------------------------------------------------------------

bool TQzConnectionBroker::ChangePassword() {
    if (!HasServer()) return false;
    QString oldPassword, newPassword;
    // Cancelling the dialog ends here without a call. False thus covers a missing server, a
    // cancelled dialog and a refusal by the server alike.
    if (!ShowChangePasswordDialog(Owner(), oldPassword, newPassword)) return false;
    auto args = MemberArgs<QzSession::ChangePassword>(TDispArg::ByRef(Variant(oldPassword)),
                                                      TDispArg::ByRef(Variant(newPassword)));
    const bool changed = CallServer<QzSession::ChangePassword>(args).ToBool();
    // The texts leave memory with the call.
    oldPassword.fill(u'\0');
    newPassword.fill(u'\0');
    for (TDispArg& arg : args)
        arg.value = Variant();
    return changed;
}

bool TQzConnectionBroker::EditSecurityObject(TSecurityObjectType objectType, const QString& objectID,
                                             const QString& objectName, TParams* params) {
    auto args = MemberArgs<QzSession::EditSecurityObject>(
        TDispArg(Variant(int(objectType))), TDispArg(Variant(objectID)), TDispArg(Variant(objectName)),
        TDispArg::ByRef(PackedOrNull(params)));
    const bool result = CallServer<QzSession::EditSecurityObject>(args).ToBool();
    // The reply replaces the caller's parameters entirely, since they are cleared before
    // unpacking, and does so whatever the result. An empty reply leaves them as they were.
    if (params && !args[3].value.IsEmpty()) {
        params->Clear();
        UnpackProviderParams(args[3].value, *params);
    }
    return result;
}

bool TQzConnectionBroker::DeleteSecurityObject(TSecurityObjectType objectType, const QString& objectID) {
    return CallMember<QzSession::DeleteSecurityObject>(TDispArg(Variant(int(objectType))),
                                                       TDispArg(Variant(objectID)))
        .ToBool();
}

int TQzConnectionBroker::CheckSecurityObject(TSecurityObjectType objectType, const QString& objectID,
                                             TParams* params) {
    // The parameters go one way here: although they are passed by reference, changes made by the
    // server are not copied back. The number is handed on without interpretation.
    return CallMember<QzSession::CheckSecurityObject>(TDispArg(Variant(int(objectType))),
                                                      TDispArg(Variant(objectID)),
                                                      TDispArg::ByRef(PackedOrNull(params)))
        .ToInt();
}

bool TQzConnectionBroker::ConfirmAction(int actionType, const QString& actionCode) {
    // The dialog receives this broker and decides the outcome; any way of closing it other than
    // with mrOk counts as not confirmed.
    return ShowConfirmActionDialog(Owner(), *this, actionType, actionCode) == mrOk;
}

// Locks and numerators --------------------------------------------------------------------------------

Variant TQzConnectionBroker::GetLockData() {
    return CallMember<QzSession::GetLockData>();
}

void TQzConnectionBroker::GetLockedList(QStringList* strings, bool currentUser) {
    auto args =
        MemberArgs<QzSession::GetLockedList>(TDispArg::ByRef(Variant()), TDispArg(Variant(currentUser)));
    // The server is asked even when `strings` is null; the reply is then dropped.
    CallServer<QzSession::GetLockedList>(args);
    if (strings) VarArrayToStrings(args[0].value, *strings);
}

bool TQzConnectionBroker::LockObject(const QString& objectID, QzDBClient::TLockObjectState lockState,
                                     QString& lockMsg) {
    auto args = MemberArgs<QzSession::LockObject>(
        TDispArg(Variant(objectID)), TDispArg(Variant(int(lockState))), TDispArg::ByRef(Variant(lockMsg)));
    const bool result = CallServer<QzSession::LockObject>(args).ToBool();
    // The message is replaced on success as well as on refusal, and becomes empty when the server
    // sends none, so an old text cannot be taken for the reason of this answer.
    lockMsg = args[2].value.IsEmptyOrNull() ? QString() : args[2].value.ToString();
    return result;
}

bool TQzConnectionBroker::ReleaseLock(const QString& objectID, const QString& holderID) {
    return CallMember<QzSession::ReleaseLock>(TDispArg(Variant(objectID)), TDispArg(Variant(holderID)))
        .ToBool();
}

QString TQzConnectionBroker::NextNumerator(const QString& code) {
    const Variant reply = CallMember<QzSession::NextNumerator>(TDispArg(Variant(code)));
    // An empty text means that the server gave no number; the caller has to test for it before
    // using the result as a code.
    return reply.IsEmptyOrNull() ? QString() : reply.ToString();
}

void TQzConnectionBroker::GetNumeratorList(QStringList* strings) {
    FillFromServer<QzSession::GetNumeratorList>(strings);
}

// Catalog contents --------------------------------------------------------------------------------------

bool TQzConnectionBroker::IsSVRAvailable(const QString& svrName, TQzContentsType contentsType) {
    // Zero and negative replies both count as not available. IsSVRDesignAvailable reads the same
    // reply differently, so the two can disagree.
    return CallMember<QzSession::IsSVRAvailable>(TDispArg(Variant(svrName)),
                                                 TDispArg(Variant(int(contentsType))))
               .ToInt() > 0;
}

bool TQzConnectionBroker::IsSVRDesignAvailable(const QString& svrName, TQzContentsType contentsType) {
    const int reply = CallMember<QzSession::IsSVRAvailable>(TDispArg(Variant(svrName)),
                                                            TDispArg(Variant(int(contentsType))))
                          .ToInt();
    // A reply of 3 makes the item available both ways, 1 for use but not for design, and -2 for
    // design although IsSVRAvailable says no.
    return reply == 3 || reply == -2;
}

TGUID TQzConnectionBroker::_GetContents(const QString& fileName, QIODevice* stream,
                                        TQzContentsType contentsType, bool designMode, bool disableAllowed) {
    // Without a stream an all-zero GUID is returned and the server is not asked.
    if (!stream) return TGUID{};
    // Design mode implies that disabled contents are allowed: the last argument is true when
    // either flag is set, so design mode with `disableAllowed` false still sends true.
    auto args = MemberArgs<QzSession::GetContents>(
        TDispArg(Variant(fileName)), TDispArg::ByRef(Variant()), TDispArg(Variant(int(contentsType))),
        TDispArg(Variant(designMode)), TDispArg(Variant(designMode || disableAllowed)));
    CallServer<QzSession::GetContents>(args);
    return VarToContentsStream(args[1].value, stream);
}

TGUID TQzConnectionBroker::GetContents(const QString& fileName, QIODevice* stream,
                                       TQzContentsType contentsType, bool designMode) {
    // Passing false here narrows nothing in design mode, since _GetContents then sets the server's
    // flag by itself.
    return _GetContents(fileName, stream, contentsType, designMode, false);
}

void TQzConnectionBroker::_GetContentsList(QStringList* strings, TQzContentsType contentsType,
                                           bool disableAllowed) {
    // Unlike the lists filled through FillFromServer, a null list here saves the call altogether.
    if (!strings) return;
    auto args = MemberArgs<QzSession::GetContentsList>(
        TDispArg::ByRef(Variant()), TDispArg(Variant(int(contentsType))), TDispArg(Variant(disableAllowed)));
    CallServer<QzSession::GetContentsList>(args);
    VarArrayToStrings(args[0].value, *strings);
}

void TQzConnectionBroker::GetContentsList(QStringList* strings, TQzContentsType contentsType,
                                          bool designMode) {
    // Design mode is passed on as `disableAllowed`, so the first list may hold more than can be
    // designed; the loop below then removes the rest.
    _GetContentsList(strings, contentsType, designMode);
    if (!strings || !designMode) return;
    // Runs from the end so that a removal does not shift the entries still to be tested: of A, B,
    // C with B refused, C is tested first, then B is removed and A keeps index 0. Each entry costs
    // one more call to the server, so a list of 50 names takes 51 calls in all.
    for (int i = strings->size() - 1; i >= 0; --i)
        if (!IsSVRDesignAvailable(strings->at(i), contentsType)) strings->removeAt(i);
}
