/*
 * Looks after the files of the security store: users, roles, enterprises, user links and contents,
 * each a client data set with a layout fixed by a table. The check functions compare a file with
 * its table; with create they also generate a missing file, convert an older users file and make
 * sure the built-in admin and enterprise records exist. Everything written here goes through
 * SaveStoreFile, which takes a lock and replaces the file as a whole. SetInitialAdminPassword must
 * come before the check that creates the admin record; if none was set, a generated password can
 * be fetched afterwards with TakeGeneratedAdminPassword.
 */
#include "srvcore/SecurityDefs.h"

#include "srvcore/HeldLockFile.h"
#include "srvcore/PasswordHash.h"

#include <corelib/ConsoleSettings.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <variant/SaveFileCommit.h>

using enum TFieldType;

// SameLayout compares names, types and order with these entries, so a change here makes existing
// files invalid, and CheckFile then refuses them as corrupt unless they are converted first, as
// WidenUsersFile does.
const std::vector<TFieldDefRec> UsersFieldDefs = {
    {QStringLiteral("ID"), ftGuid, 38},
    {QStringLiteral("Name"), ftString, 16},
    {QStringLiteral("Password"), ftString, PasswordFieldSize},
    {QStringLiteral("Weight"), ftInteger, 0},
    {QStringLiteral("BeginTime"), ftTime, 0},
    {QStringLiteral("EndTime"), ftTime, 0},
    {QStringLiteral("BeginDate"), ftDate, 0},
    {QStringLiteral("EndDate"), ftDate, 0},
    {QStringLiteral("DayFlags"), ftSmallint, 0},
    {QStringLiteral("Hint"), ftString, 64},
    {QStringLiteral("Flags"), ftInteger, 0},
};
const std::vector<TFieldDefRec> RolesFieldDefs = {
    {QStringLiteral("ID"), ftGuid, 38},      {QStringLiteral("REnterprise"), ftGuid, 38},
    {QStringLiteral("Name"), ftString, 32},  {QStringLiteral("Hint"), ftString, 128},
    {QStringLiteral("Flags"), ftInteger, 0},
};
const std::vector<TFieldDefRec> EnterprisesFieldDefs = {
    {QStringLiteral("ID"), ftGuid, 38},      {QStringLiteral("Name"), ftString, 64},
    {QStringLiteral("Hint"), ftString, 128}, {QStringLiteral("Type"), ftInteger, 0},
    {QStringLiteral("Flags"), ftInteger, 0},
};
const std::vector<TFieldDefRec> UserLinksFieldDefs = {
    {QStringLiteral("RUser"), ftGuid, 38},
    {QStringLiteral("RRole"), ftGuid, 38},
};
const std::vector<TFieldDefRec> ContentsFieldDefs = {
    {QStringLiteral("ID"), ftGuid, 38},
    {QStringLiteral("RRole"), ftGuid, 38},
    {QStringLiteral("BaseFileName"), ftString, 32},
    {QStringLiteral("ContentData"), ftBlob, 0},
    {QStringLiteral("Template"), ftBlob, 0},
};

namespace {

QMutex adminPasswordLock; // guards the two texts below
QString initialAdminPassword;
QString generatedAdminPassword;

QString AdminPasswordHash() {
    QMutexLocker lock(&adminPasswordLock);
    QString password = initialAdminPassword;
    // An empty preset counts as none. The generated password is remembered in clear text for
    // TakeGeneratedAdminPassword, because the stored hash cannot be turned back into it.
    if (password.isEmpty()) {
        password = GeneratePassword();
        generatedAdminPassword = password;
    }
    return HashPassword(password);
}

[[noreturn]] void RaiseCorrupt(const QString& fileName) {
    throw ESecurityStoreError(
        QStringLiteral("Файл \"%1\" хранилища безопасности повреждён или имеет неверную структуру")
            .arg(fileName));
}

bool SameLayout(const TFieldDefs& defs, const std::vector<TFieldDefRec>& table, int lastIndex) {
    // lastIndex is the index of the last table entry to compare, and the file must have exactly
    // that many fields plus one: the users table has 11 entries, so lastIndex is 10.
    if (lastIndex < 0 || lastIndex >= int(table.size()) || defs.Count() != lastIndex + 1) return false;
    for (int i = 0; i <= lastIndex; ++i) {
        const TFieldDef& d = defs[i];
        const TFieldDefRec& t = table[size_t(i)];
        // Sizes are compared for string types alone; for other types both sides count as 0, so the
        // 38 or 0 in a table cannot cause a mismatch there.
        const int size = IsStringFieldType(t.DataType) ? t.Size : 0;
        const int actual = IsStringFieldType(d.DataType) ? d.Size : 0;
        if (d.Name != t.Name || d.DataType != t.DataType || actual != size) return false;
    }
    return true;
}

void MakeEmpty(TClientDataSet& dataSet, const std::vector<TFieldDefRec>& table, int lastIndex) {
    dataSet.FieldDefs().Clear();
    for (int i = 0; i <= lastIndex; ++i) {
        const TFieldDefRec& t = table[size_t(i)];
        dataSet.FieldDefs().Add(t.Name, t.DataType, IsStringFieldType(t.DataType) ? t.Size : 0);
    }
    dataSet.CreateDataSet();
    // Without a change log the saved packet holds plain records rather than a history of pending
    // inserts and edits.
    dataSet.SetLogChanges(false);
}

// The users table of an older store: `Password` 16 characters wide.
const std::vector<TFieldDefRec>& OldUsersFieldDefs() {
    static const std::vector<TFieldDefRec> table = [] {
        std::vector<TFieldDefRec> t = UsersFieldDefs;
        // Index 2 is the Password entry of UsersFieldDefs; it has to follow if that field is
        // moved.
        t[2].Size = OldPasswordFieldSize;
        return t;
    }();
    return table;
}

// Copies every record of an older users file into the current layout and replaces the file.
void WidenUsersFile(const QString& fileName) {
    TClientDataSet old;
    old.LoadFromFile(fileName);
    TClientDataSet wide;
    MakeEmpty(wide, UsersFieldDefs, int(UsersFieldDefs.size()) - 1);
    for (old.First(); !old.Eof(); old.Next()) {
        wide.Append();
        // Copying by position works because the two layouts differ just in the width of Password,
        // which the caller has checked before.
        for (int i = 0; i < old.FieldCount(); ++i)
            wide.Fields(i)->SetValue(old.Fields(i)->Value());
        wide.Post();
    }
    SaveStoreFile(wide, fileName);
}

// Makes sure the file holds the fixed record `id`; with `password` (users) that record also has a
// password. Adds or mends the record and saves.
void EnsureFixedRecord(const QString& fileName, const TGUID& id, const QString& name, bool password) {
    TClientDataSet data;
    data.LoadFromFile(fileName);
    data.SetLogChanges(false);
    const QString idText = GUIDToString(id);
    if (data.Locate(QStringLiteral("ID"), Variant(idText))) {
        // Nothing is written when the record is complete, so an existing password is left alone. A
        // record found without one falls through and is given the admin password.
        if (!password || !data.FieldByName(QStringLiteral("Password"))->IsNull()) return;
        data.Edit();
    } else {
        data.Append();
        data.FieldByName(QStringLiteral("ID"))->SetAsString(idText);
        data.FieldByName(QStringLiteral("Name"))->SetAsString(name);
    }
    // The hash is requested at this point and not earlier, so that a password is generated just
    // when it is really stored.
    if (password) data.FieldByName(QStringLiteral("Password"))->SetAsString(AdminPasswordHash());
    data.Post();
    SaveStoreFile(data, fileName);
}

// Layout check; with `create`, a missing file is generated and an invalid one refused.
bool CheckFile(const QString& name, const std::vector<TFieldDefRec>& table, bool create) {
    const QString fileName = SecurityFilePath(name);
    const int last = int(table.size()) - 1;
    if (IsValidClientDataSetFileStructure(fileName, table, last)) return true;
    if (!create) return false;
    // A file that exists but does not fit raises an error instead of being generated anew, which
    // would replace its records with an empty table.
    if (QFileInfo::exists(fileName)) RaiseCorrupt(fileName);
    return GenerateClientDataSetFile(fileName, table, last);
}

} // namespace

QString SecurityFilePath(const QString& fileName) {
    // The folder text must end with a separator, since the name is simply appended.
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::SystemDataDir)) + fileName;
}

bool IsValidClientDataSetFileStructure(const QString& fileName, const std::vector<TFieldDefRec>& defs,
                                       int lastIndex) {
    if (!QFileInfo::exists(fileName)) return false;
    try {
        TClientDataSet data;
        data.LoadFromFile(fileName);
        return SameLayout(data.FieldDefs(), defs, lastIndex);
    } catch (const std::exception&) {
        // A file that cannot be loaded counts as invalid, just like a missing one; a caller that
        // must tell them apart has to test for existence, as CheckFile does.
        return false;
    }
}

bool GenerateClientDataSetFile(const QString& fileName, const std::vector<TFieldDefRec>& defs,
                               int lastIndex) {
    if (lastIndex < 0 || lastIndex >= int(defs.size())) return false;
    TClientDataSet data;
    MakeEmpty(data, defs, lastIndex);
    SaveStoreFile(data, fileName);
    // Reads the file back from disk, so true means that it was written and has the expected
    // layout.
    return IsValidClientDataSetFileStructure(fileName, defs, lastIndex);
}

bool CheckInternalUsersCDSFile(bool create) {
    const QString fileName = SecurityFilePath(UsersFileName);
    const int last = int(UsersFieldDefs.size()) - 1;
    // Must come before CheckFile, which would find the narrow Password field and refuse the file
    // as corrupt. Without create the old file stays untouched and the result is false.
    if (create && IsValidClientDataSetFileStructure(fileName, OldUsersFieldDefs(), last))
        WidenUsersFile(fileName);
    if (!CheckFile(UsersFileName, UsersFieldDefs, create)) return false;
    // Repeated on each call with create, so a deleted admin record or a missing admin password is
    // restored.
    if (create) EnsureFixedRecord(fileName, ADMIN_GUID, QStringLiteral("admin"), true);
    return true;
}

bool CheckInternalEnterprisesCDSFile(bool create) {
    if (!CheckFile(EnterprisesFileName, EnterprisesFieldDefs, create)) return false;
    // The name is written just when the record is added; an enterprise that was renamed later
    // keeps its new name.
    if (create)
        EnsureFixedRecord(SecurityFilePath(EnterprisesFileName), CONTROLLING_GUID,
                          BuiltInEnterpriseStoredName, false);
    return true;
}

bool CheckInternalRolesCDSFile(bool create) {
    return CheckFile(RolesFileName, RolesFieldDefs, create);
}

bool CheckInternalUserLinksCDSFile(bool create) {
    return CheckFile(UserLinksFileName, UserLinksFieldDefs, create);
}

bool CheckInternalContentsCDSFile(bool create) {
    return CheckFile(ContentsFileName, ContentsFieldDefs, create);
}

// Writers of one store file, in any process (the server and the administration manager), take
// turns through the file's writer lock "<file>.lock", held as long as its holder lives.
const QString StoreWriterLockSuffix = QStringLiteral(".lock");
constexpr int StoreWriterLockTimeoutMs = 10000;

void SaveStoreFile(TCustomClientDataSet& dataSet, const QString& fileName) {
    // Packed before the lock is taken, so other writers wait for the writing alone.
    const QByteArray bytes = dataSet.DataPacket().ToBinary();
    // The folder has to exist before the lock is tried, because the lock file lies next to the
    // store file.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // The server and the administration manager may write one file at once: each writer waits
    // for the other's replacement to finish.
    THeldLockFile writerLock(fileName + StoreWriterLockSuffix);
    if (!writerLock.TryLock(StoreWriterLockTimeoutMs)) {
        // No access means the lock file itself could not be used, so trying again later would not
        // help; a timeout means another writer still holds it.
        if (writerLock.Error() == THeldLockFile::TError::NoAccess)
            throw ESecurityStoreError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                                          .arg(QFileInfo(fileName).fileName(), writerLock.ErrorText()));
        throw ESecurityStoreError(
            QStringLiteral("Файл \"%1\" записывает другая программа; повторите позднее").arg(fileName));
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed step
    // leaves the old file intact. The chain stops at the first failure, and the permissions are
    // narrowed before any content is written. The lock lives until the function returns and so
    // covers the commit.
    QSaveFile file(fileName);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    file.write(bytes) == bytes.size() && CommitSaveFile(file);
    if (!ok)
        throw ESecurityStoreError(
            QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, file.errorString()));
}

void SetInitialAdminPassword(const QString& password) {
    QMutexLocker lock(&adminPasswordLock);
    initialAdminPassword = password;
}

QString TakeGeneratedAdminPassword() {
    QMutexLocker lock(&adminPasswordLock);
    // Hands the password out once: a second call returns an empty string, and so does a call when
    // no password had to be generated.
    return std::exchange(generatedAdminPassword, QString());
}
