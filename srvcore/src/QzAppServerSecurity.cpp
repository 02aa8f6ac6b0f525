/*
 * Keeps the users, roles, enterprises and user-role links of an application server in four linked
 * tables and answers logins, password changes, role questions and edits from them. A login or
 * password change runs in three steps around a TPasswordCheck: Begin copies the stored value,
 * Verify does the slow hashing on that copy, and Finish compares the copy with the store again
 * before deciding. The link classes map numbered field roles to field names, and BuildProfiles
 * turns the four tables into the tree that login profiles and role questions read. Event handlers
 * can add to or overrule many of the built-in answers.
 */
#include "srvcore/QzAppServerSecurity.h"

#include "srvcore/PasswordHash.h"

#include <corelib/GuidForms.h>
#include <corelib/SimpleCrypt.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Params.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <cmath>
#include <vector>

namespace {

const QString SAdminDelete = QStringLiteral("Удалить учетную запись Администратора невозможно");
const QString SNotFound = QStringLiteral("Запись не найдена");
const QString SExists = QStringLiteral("Запись %1 уже существует");
const QString SDuplicate = QStringLiteral("Дублирование записи");
const QString SNoName = QStringLiteral("Не введено имя");
const QString SBadID = QStringLiteral("Неправильный идентификатор");

const QString SBadTable = QStringLiteral("Данные не соответствуют структуре таблицы");

// The top bit of the 32-bit flags. MarkChanged sets it in unsigned arithmetic, so flags of 1
// become 0x80000001, which the integer field holds as a negative number.
constexpr quint32 ChangedFlag = 0x80000000u;
constexpr qint64 MSecsPerDay = 86400000;

QString S(const char* text) {
    return QString::fromLatin1(text);
}

// The records of a dataset in its order, each read by `read`; the cursor is put back.
template <class Read> void ForEachRecord(TDataLinkPersistent& link, Read read) {
    TDataSet* dataSet = link.DataSet();
    if (!dataSet || !dataSet->Active()) return;
    const TBookmark mark = dataSet->Bookmark();
    // Controls are switched off for the walk, and the catch block switches them on again before
    // passing the error up, so the two calls stay paired. After an exception the cursor stays
    // where the walk stopped.
    link.DisableControls();
    try {
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            read();
    } catch (...) {
        link.EnableControls();
        throw;
    }
    if (dataSet->BookmarkValid(mark)) dataSet->GotoBookmark(mark);
    link.EnableControls();
}

QString Text(const TDataLinkPersistent& link, int role) {
    const TField* field = link.GetFields(role);
    return field ? field->AsString() : QString();
}

TGUID Guid(const TDataLinkPersistent& link, int role) {
    return FieldValueToGUID(link.GetFields(role));
}

// Used where a field is about to be written: a role without a field raises an error here, whereas
// Text answers the same case with an empty string.
TField* Require(const TDataLinkPersistent& link, int role) {
    TField* field = link.GetFields(role);
    if (!field) throw ESecurityStoreError(_SInternalError);
    return field;
}

void SetText(const TDataLinkPersistent& link, int role, const QString& text) {
    TField* field = Require(link, role);
    // Empty text is stored as null, so a cleared name or hint leaves no empty string behind.
    if (text.isEmpty())
        field->Clear();
    else
        field->SetAsString(text);
}

// The time of day of a time value, in milliseconds.
qint64 TimeOfDay(double value) {
    // The whole days are cut off and the sign is dropped: 45000.75 and -1.75 both leave 0.75,
    // which is 64800000 ms or 18:00. The remainder turns a fraction that rounds up to a full day
    // into 0.
    const double fraction = std::fabs(value - std::trunc(value));
    return std::llround(fraction * MSecsPerDay) % MSecsPerDay;
}

// Strictly between the bounds; a window whose begin lies after its end runs over midnight.
bool InTimeWindow(qint64 time, const TField* beginField, const TField* endField) {
    const bool hasBegin = beginField && !beginField->IsNull();
    const bool hasEnd = endField && !endField->IsNull();
    const qint64 begin = hasBegin ? TimeOfDay(beginField->AsDateTime()) : 0;
    const qint64 end = hasEnd ? TimeOfDay(endField->AsDateTime()) : 0;
    // For a window from 22:00 to 06:00, 23:00 passes the first comparison and 05:00 the second,
    // while 12:00 fails both. Equal bounds take the other path below and let no time through. A
    // missing or null bound leaves its side open.
    if (hasBegin && hasEnd && begin > end) return time > begin || time < end;
    return (!hasBegin || time > begin) && (!hasEnd || time < end);
}

qint64 DayNumber(double value) {
    return qint64(std::floor(value));
}

// Counts from 30 December 1899, the zero day of the date values held in the fields, so the result
// can be compared with the overload above: 1 January 1900 gives 2.
qint64 DayNumber(const QDate& date) {
    return QDate(1899, 12, 30).daysTo(date);
}

bool Active(const TDataLinkPersistent& link) {
    const TDataSet* dataSet = link.DataSet();
    return dataSet && dataSet->Active();
}

TCustomClientDataSet* ClientOf(const TDataLinkPersistent& link) {
    return dynamic_cast<TCustomClientDataSet*>(link.DataSet());
}

// Whether the packet's fields have the names, types and sizes of the dataset's, in order.
bool SameFields(const TDataSet& dataSet, const Variant& packet) {
    // The packet is loaded into a scratch dataset, so one that does not load raises its error here
    // and not in the real table. Fields are compared by position, which makes the same fields in
    // another order count as different.
    TClientDataSet other;
    other.SetData(packet);
    const TFieldDefs& a = dataSet.FieldDefs();
    const TFieldDefs& b = other.FieldDefs();
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i].Name != b[i].Name || a[i].DataType != b[i].DataType || a[i].Size != b[i].Size) return false;
    return true;
}

} // namespace

// ---- links ---------------------------------------------------------------------------------

const TClassInfo& TTwoFieldMapDataLink::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TTwoFieldMapDataLink>(S("TTwoFieldMapDataLink"), &TDataLinkPersistent::StaticClass())
            .Build();
    return info;
}

// The position of a name in the list is its role number, and the length of the list fixes how many
// roles the link has.
TTwoFieldMapDataLink::TTwoFieldMapDataLink(const QStringList& defaultNames)
    : TDataLinkPersistent(int(defaultNames.size())), m_defaults(defaultNames) {}

void TTwoFieldMapDataLink::SetInternal(bool value) {
    m_internal = value;
    if (value) CheckInternal();
}

QString TTwoFieldMapDataLink::GetStdFileName() const {
    const QString name = StdFileName();
    return name.isEmpty() ? name : SecurityFilePath(name);
}

// Fills in a default name where none is set, so field names assigned earlier are kept.
bool TTwoFieldMapDataLink::CheckInternal() {
    for (int i = 0; i < GetCount(); ++i)
        if (GetFieldNames(i).isEmpty()) SetFieldNames(i, m_defaults.value(i));
    return CheckStdFile();
}

void TTwoFieldMapDataLink::StdOpen() {
    auto* client = ClientOf(*this);
    if (!client) return;
    client->SetFileName(QString()); // closing must not write the old records over the file
    client->Close();
    // The file name has to be back in place before the load, which reads from it. Logging is
    // switched off afterwards, so that edits go straight into the records and do not pile up as
    // pending changes.
    client->SetFileName(GetStdFileName());
    client->LoadFromFile();
    client->SetLogChanges(false);
}

// A client dataset with a file and no application server is its own store. Its pending changes are
// merged before saving, so that the file holds plain records without a change log. Other datasets
// take the inherited way.
void TTwoFieldMapDataLink::ApplyUpdates() {
    auto* client = ClientOf(*this);
    if (client && !client->HasAppServer() && !client->FileName().isEmpty()) {
        client->MergeChangeLog();
        SaveStoreFile(*client, client->FileName());
        return;
    }
    TDataLinkPersistent::ApplyUpdates();
}

const TClassInfo& TERUDataLink::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TERUDataLink>(S("TERUDataLink"), &TTwoFieldMapDataLink::StaticClass()).Build();
    return info;
}

// Derived links append their names to these four, so ID, Name, Hint and Flags stay at roles 0 to 3
// there too, and the first added name gets role 4. Reordering the list would shift the role
// numbers used throughout.
TERUDataLink::TERUDataLink(const QStringList& more)
    : TTwoFieldMapDataLink(QStringList{S("ID"), S("Name"), S("Hint"), S("Flags")} + more) {}

TERUDataLink::TERUDataLink() : TERUDataLink(QStringList()) {
    SetInternal(true);
}

QString TERUDataLink::GetName() const {
    return Text(*this, erName);
}

QString TERUDataLink::GetHint() const {
    return Text(*this, erHint);
}

qint32 TERUDataLink::GetFlags() const {
    const TField* field = GetFields(erFlags);
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

const TClassInfo& TEnterprisesDataLink::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TEnterprisesDataLink>(S("TEnterprisesDataLink"), &TERUDataLink::StaticClass()).Build();
    return info;
}

TEnterprisesDataLink::TEnterprisesDataLink() : TERUDataLink(QStringList{S("Type")}) {
    SetInternal(true);
}

const TClassInfo& TRolesDataLink::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TRolesDataLink>(S("TRolesDataLink"), &TERUDataLink::StaticClass()).Build();
    return info;
}

TRolesDataLink::TRolesDataLink() : TERUDataLink(QStringList{S("REnterprise")}) {
    SetInternal(true);
}

const TClassInfo& TUsersDataLink::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TUsersDataLink>(S("TUsersDataLink"), &TERUDataLink::StaticClass()).Build();
    return info;
}

// Continuing from the shared four, Password has role 4, Weight 5, the time and date bounds 6 to 9
// and DayFlags 10. EditSecurityObject uses these numbers directly, and EditUser relies on the four
// bounds being neighbours.
TUsersDataLink::TUsersDataLink()
    : TERUDataLink(QStringList{S("Password"), S("Weight"), S("BeginTime"), S("EndTime"), S("BeginDate"),
                               S("EndDate"), S("DayFlags")}) {
    SetInternal(true);
}

namespace {
// Null and a missing field both read as 0.0, the same value that EditUser takes as "no bound". The
// login check looks at the fields themselves, so it can tell an unset bound from midnight.
double FloatOf(const TDataLinkPersistent& link, int role) {
    const TField* field = link.GetFields(role);
    return field && !field->IsNull() ? field->AsDateTime() : 0.0;
}
} // namespace

qint32 TUsersDataLink::GetWeight() const {
    const TField* field = GetFields(ufWeight);
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

double TUsersDataLink::GetBeginTime() const {
    return FloatOf(*this, ufBeginTime);
}

double TUsersDataLink::GetEndTime() const {
    return FloatOf(*this, ufEndTime);
}

double TUsersDataLink::GetBeginDate() const {
    return FloatOf(*this, ufBeginDate);
}

double TUsersDataLink::GetEndDate() const {
    return FloatOf(*this, ufEndDate);
}

// Null reads as 0 here, though the two differ in meaning: a null field sets no limit on days,
// while a stored 0 allows no day. FinishInternalLogin therefore tests the field for null before it
// uses this value.
quint8 TUsersDataLink::GetDayFlags() const {
    const TField* field = GetFields(ufDayFlags);
    return field && !field->IsNull() ? quint8(field->AsInteger() & 0xFF) : 0;
}

const TClassInfo& TUserLinksDataLink::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TUserLinksDataLink>(S("TUserLinksDataLink"), &TTwoFieldMapDataLink::StaticClass())
            .Build();
    return info;
}

TUserLinksDataLink::TUserLinksDataLink() : TTwoFieldMapDataLink(QStringList{S("RUser"), S("RRole")}) {
    SetInternal(true);
}

// ---- the store -----------------------------------------------------------------------------

const TClassInfo& TQzAppServerSecurity::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzAppServerSecurity>(S("TQzAppServerSecurity"), &TComponent::StaticClass()).Build();
    return info;
}

TQzAppServerSecurity::TQzAppServerSecurity(TComponent* owner) : TComponent(owner) {
    // The catalog store's file is made with the others, so that a new site has all five.
    CheckInternalContentsCDSFile(true);
}

TQzAppServerSecurity::~TQzAppServerSecurity() = default;

void TQzAppServerSecurity::Initialize() {
    TTwoFieldMapDataLink* links[] = {&m_users, &m_roles, &m_enterprises, &m_userLinks};
    for (TTwoFieldMapDataLink* link : links)
        if (TDataSet* dataSet = link->DataSet()) {
            if (auto* client = ClientOf(*link); client && link->Internal()) client->SetFileName(QString());
            dataSet->Close();
        }
    // The files are opened in a second pass, after the datasets of the four links have been
    // closed. Links that are not internal are closed above but not reopened here.
    for (TTwoFieldMapDataLink* link : links)
        if (link->Internal()) link->StdOpen();
    // The handler runs between opening the tables and building the tree, so tables it opens for
    // links that are not internal are still taken into the profiles.
    if (OnInitialize) OnInitialize(this);
    BuildProfiles();
}

QString TQzAppServerSecurity::DoEncryptString(quint32 key, const QString& text) {
    QString result = EncryptString(key, text);
    // The handler is given the built-in result and may put its own scrambling in its place.
    // CheckedPasswordMatches compares old stored values with whatever comes out of this method.
    if (OnEncryptPassword) OnEncryptPassword(qint32(key), text, result);
    return result;
}

// ---- logins and password changes ------------------------------------------------------------

void TPasswordCheck::Verify(const QString& password) {
    // Works on the copy in the check alone and touches no dataset, so the hashing can run while
    // the store is free for others. A refused empty password ends here without any hashing, and
    // FinishInternalLogin turns it down again by its own test.
    if (m_refuseEmpty && password.isEmpty()) return;
    if (IsPasswordHash(m_stored)) {
        m_matches = VerifyPassword(password, m_stored);
    } else if (!m_stored.isEmpty()) {
        // An old value is compared under the lock; the hash that replaces it is made here.
        m_hashOfGiven = HashPassword(password);
    } else if (!m_decoy.isEmpty()) {
        // The outcome is thrown away. An unknown user, or one without a password, thereby costs a
        // verification just as a user with a stored hash does.
        VerifyPassword(password, m_decoy);
    }
}

// Hashes ahead of FinishInternalChange, which makes the hash itself when this step was left out.
void TPasswordCheck::PrepareNewPassword(const QString& password) {
    m_newHash = HashPassword(password);
}

// Takes the administrator's hash when there is one, so the decoy is a value of the kind really
// stored, and falls back to a general one otherwise. Locate moves the users cursor, so callers
// must have read what they need from the current record first.
QString TQzAppServerSecurity::DecoyHash() {
    if (m_users.Locate(ADMIN_GUID)) {
        const QString admin = Text(m_users, ufPassword);
        if (IsPasswordHash(admin)) return admin;
    }
    return DecoyPasswordHash();
}

// The users cursor must already stand on the record being checked, since the stored value is read
// again from there. It may also rewrite that record, when an old scrambled value is found to
// match.
bool TQzAppServerSecurity::CheckedPasswordMatches(const TPasswordCheck& check, const QString& password) {
    TField* field = Require(m_users, ufPassword);
    const QString stored = field->IsNull() ? QString() : field->AsString();
    if (stored != check.m_stored) return false; // changed since the check began
    // The stored text is the one Verify worked on, so its verdict still holds and the slow check
    // need not be repeated.
    if (IsPasswordHash(stored)) return check.m_matches;
    // With nothing stored, an empty password matches. FinishInternalLogin has already turned that
    // case down when empty passwords are refused.
    if (stored.isEmpty()) return password.isEmpty();
    // An old value is not a hash: the given password is scrambled in the same way and the two
    // texts are compared.
    if (!SameSecret(DoEncryptString(ScrambleKey, password), stored)) return false;
    // An old value: accepted this once, and the hash takes its place. Should the save fail, the
    // old value stays and is replaced at a later login.
    try {
        m_users.Edit();
        field->SetAsString(check.m_hashOfGiven.isEmpty() ? HashPassword(password) : check.m_hashOfGiven);
        m_users.Post(true);
    } catch (const std::exception&) {
        // A failed save can leave the dataset in edit state. Cancelling returns it to browsing, so
        // the next Locate or Edit does not meet a half-made change, and the login itself still
        // counts as accepted.
        if (TDataSet* dataSet = m_users.DataSet(); dataSet && dataSet->State() != TDataSetState::dsBrowse)
            dataSet->Cancel();
    }
    return true;
}

// Copies what the later steps need. When the users are not kept internally the check stays without
// a record, and FinishLogin leaves the decision to OnCheckUser.
TPasswordCheck TQzAppServerSecurity::BeginLogin(const QString& userName) {
    TPasswordCheck check;
    check.m_internal = m_users.Internal();
    check.m_refuseEmpty = !AllowEmptyPasswords;
    if (check.m_internal) ReadLoginRecord(check, userName);
    return check;
}

void TQzAppServerSecurity::ReadLoginRecord(TPasswordCheck& check, const QString& userName) {
    if (!Active(m_users) || !m_users.GetFields(erName) || !m_users.GetFields(ufPassword)) {
        // A closed table or missing field is reported as an internal error and does not set
        // m_credentialsRefused, which is kept for a wrong name or password.
        check.m_error = _SInternalError;
        return;
    }
    if (!m_users.Locate(m_users.GetFieldNames(erName), Variant(userName))) {
        // An unknown name gets the same message as a wrong password, together with a decoy that
        // gives Verify something to work on.
        check.m_error = _SLoginPass;
        check.m_credentialsRefused = true;
        check.m_decoy = DecoyHash();
        return;
    }
    // ID and password are read before DecoyHash is called, because that may move the cursor to the
    // administrator's record.
    check.m_userID = Guid(m_users, erID);
    check.m_stored = Text(m_users, ufPassword);
    if (check.m_stored.isEmpty()) check.m_decoy = DecoyHash();
}

// Runs the three steps in one go against the built-in tables. Unlike CheckUser it does not ask
// OnCheckUser, nor does it look at whether the link is internal.
bool TQzAppServerSecurity::InternalCheckUser(const QString& userName, const QString& password, TGUID& userID,
                                             int& weight, Variant& profile, QString& errorText,
                                             QString& hint) {
    TPasswordCheck check;
    check.m_refuseEmpty = !AllowEmptyPasswords;
    ReadLoginRecord(check, userName);
    check.Verify(password);
    return FinishInternalLogin(check, password, userID, weight, profile, errorText, hint);
}

bool TQzAppServerSecurity::FinishInternalLogin(TPasswordCheck& check, const QString& password, TGUID& userID,
                                               int& weight, Variant& profile, QString& errorText,
                                               QString& hint) {
    if (!check.m_error.isEmpty()) {
        errorText = check.m_error;
        return false;
    }
    // The user is located again by ID, since the record may have changed or gone since the check
    // began, and the cursor must stand on it for CheckedPasswordMatches and for the field reads
    // further down. Each of these failures gives the same message, so the caller is not told which
    // one it was.
    if ((check.m_refuseEmpty && password.isEmpty()) || !Active(m_users) || !m_users.Locate(check.m_userID) ||
        !CheckedPasswordMatches(check, password)) {
        errorText = _SLoginPass;
        check.m_credentialsRefused = true;
        return false;
    }
    userID = check.m_userID;
    // An administrator passes over the day, time and date limits and receives the whole profile
    // tree, where other users get the part GetProfile picks for them.
    if (IsAdmin(userID)) {
        profile = m_profiles.GetData();
    } else {
        const QDateTime now = Now();
        const TField* dayFlags = m_users.GetFields(ufDayFlags);
        const int weekday = now.date().dayOfWeek() - 1; // 0 Monday … 6 Sunday
        // On a Wednesday weekday is 2 and the mask is 1 << 2 = 4. Flags of 0x1F, Monday to Friday,
        // contain that bit and pass, while 0x60, Saturday and Sunday, do not.
        if (dayFlags && !dayFlags->IsNull() && (m_users.GetDayFlags() & (1 << weekday)) == 0) {
            errorText = _SLoginDay;
            return false;
        }
        const qint64 time = now.time().msecsSinceStartOfDay();
        const TField* begin = m_users.GetFields(ufBeginTime);
        const TField* end = m_users.GetFields(ufEndTime);
        if (!InTimeWindow(time, begin, end)) {
            // QString::replace changes the string it is called on, so the message is copied first
            // and the shared text keeps its placeholder.
            QString text = _SLoginTime;
            errorText = text.replace(S("%s"), TimeToStr(QDateTimeToDateTime(now)));
            return false;
        }
        const qint64 today = DayNumber(now.date());
        const TField* from = m_users.GetFields(ufBeginDate);
        const TField* to = m_users.GetFields(ufEndDate);
        // Both dates are exclusive and compared as whole days: with bounds of 45000 and 45003 the
        // user may log in on days 45001 and 45002. A null bound leaves its side open.
        if ((from && !from->IsNull() && today <= DayNumber(from->AsDateTime())) ||
            (to && !to->IsNull() && today >= DayNumber(to->AsDateTime()))) {
            errorText = _SLoginDate;
            return false;
        }
        profile = m_profiles.GetProfile(userID);
    }
    weight = m_users.GetWeight();
    hint = m_users.GetHint();
    return true;
}

bool TQzAppServerSecurity::FinishLogin(TPasswordCheck& check, const QString& userName,
                                       const QString& password, TGUID& userID, int& weight, Variant& profile,
                                       QString& errorText, QString& hint) {
    bool result =
        check.m_internal && FinishInternalLogin(check, password, userID, weight, profile, errorText, hint);
    // A handler has the last word, and its verdict is read from errorText: clearing the text turns
    // a refusal into a login, and setting it refuses a user the tables accepted. The text should
    // come in empty, because a successful internal login does not clear it.
    if (OnCheckUser) {
        OnCheckUser(userName, password, userID, weight, profile, errorText, hint);
        result = errorText.isEmpty();
    }
    // Dropped when the handler has accepted a login that the internal check refused, so the caller
    // does not count it as a failed attempt.
    if (result) check.m_credentialsRefused = false;
    return result;
}

bool TQzAppServerSecurity::CheckUser(const QString& userName, const QString& password, TGUID& userID,
                                     int& weight, Variant& profile, QString& errorText, QString& hint) {
    TPasswordCheck check = BeginLogin(userName);
    check.Verify(password);
    return FinishLogin(check, userName, password, userID, weight, profile, errorText, hint);
}

bool TQzAppServerSecurity::InternalCheckRole(const TGUID&, const TGUID&, QString&) {
    return false;
}

bool TQzAppServerSecurity::CheckRole(const TGUID& roleID, const TGUID& enterpriseID, QString& errorText) {
    bool result = InternalCheckRole(roleID, enterpriseID, errorText);
    // Once a handler is set, the result of InternalCheckRole no longer counts: an empty errorText
    // after the call means the role is accepted.
    if (OnCheckRole) {
        OnCheckRole(roleID, enterpriseID, errorText);
        result = errorText.isEmpty();
    }
    return result;
}

TPasswordCheck TQzAppServerSecurity::BeginPasswordChange(const TGUID& userID) {
    TPasswordCheck check;
    check.m_internal = m_users.Internal();
    check.m_refuseEmpty = !AllowEmptyPasswords;
    if (check.m_internal) ReadPasswordRecord(check, userID);
    return check;
}

// The counterpart of ReadLoginRecord for a user known by ID. Here too the stored value is copied
// before DecoyHash can move the cursor.
void TQzAppServerSecurity::ReadPasswordRecord(TPasswordCheck& check, const TGUID& userID) {
    if (!Active(m_users) || !m_users.GetFields(ufPassword)) {
        check.m_error = _SInternalError;
        return;
    }
    if (!m_users.Locate(userID)) {
        check.m_error = _SLoginUserID;
        return;
    }
    check.m_userID = userID;
    check.m_stored = Text(m_users, ufPassword);
    if (check.m_stored.isEmpty()) check.m_decoy = DecoyHash();
}

bool TQzAppServerSecurity::InternalChangePassword(const TGUID& userID, const QString& oldPassword,
                                                  const QString& newPassword, QString& errorText) {
    TPasswordCheck check;
    check.m_refuseEmpty = !AllowEmptyPasswords;
    ReadPasswordRecord(check, userID);
    check.Verify(oldPassword);
    check.PrepareNewPassword(newPassword);
    return FinishInternalChange(check, oldPassword, newPassword, errorText);
}

// The order of the tests matters. A forbidden empty new password is turned down before the old one
// is compared, so that case neither counts as refused credentials nor sets off the rewriting of an
// old stored value.
bool TQzAppServerSecurity::FinishInternalChange(TPasswordCheck& check, const QString& oldPassword,
                                                const QString& newPassword, QString& errorText) {
    if (!check.m_error.isEmpty()) {
        errorText = check.m_error;
        return false;
    }
    if (!Active(m_users) || !m_users.Locate(check.m_userID)) {
        errorText = _SLoginUserID;
        return false;
    }
    // A password nobody could log in with again.
    if (check.m_refuseEmpty && newPassword.isEmpty()) {
        errorText = _SEmptyPassword;
        return false;
    }
    if (!CheckedPasswordMatches(check, oldPassword)) {
        errorText = _SChangePass;
        check.m_credentialsRefused = true;
        return false;
    }
    try {
        m_users.Edit();
        Require(m_users, ufPassword)
            ->SetAsString(check.m_newHash.isEmpty() ? HashPassword(newPassword) : check.m_newHash);
        m_users.Post(true);
    } catch (const std::exception&) {
        if (TDataSet* dataSet = m_users.DataSet(); dataSet->State() != TDataSetState::dsBrowse)
            dataSet->Cancel();
        errorText = _SInternalError;
        return false;
    }
    return true;
}

bool TQzAppServerSecurity::FinishPasswordChange(TPasswordCheck& check, const TGUID& userID,
                                                const QString& oldPassword, const QString& newPassword,
                                                QString& errorText) {
    bool result = check.m_internal && FinishInternalChange(check, oldPassword, newPassword, errorText);
    // Unlike FinishLogin, which reads the handler's verdict from errorText, this passes the result
    // to the handler directly. The handler runs after the internal change has been saved, so a
    // refusal from it does not bring the old password back.
    if (OnChangePassword) OnChangePassword(userID, oldPassword, newPassword, errorText, result);
    if (result) check.m_credentialsRefused = false;
    return result;
}

bool TQzAppServerSecurity::ChangePassword(const TGUID& userID, const QString& oldPassword,
                                          const QString& newPassword, QString& errorText) {
    TPasswordCheck check = BeginPasswordChange(userID);
    check.Verify(oldPassword);
    check.PrepareNewPassword(newPassword);
    return FinishPasswordChange(check, userID, oldPassword, newPassword, errorText);
}

// The fixed administrator ID is the first answer, and a handler may alter it. EditUser and
// DeleteUser compare with ADMIN_GUID themselves, so their special treatment of that account does
// not depend on the handler.
bool TQzAppServerSecurity::IsAdmin(const TGUID& userID) {
    bool result = userID == ADMIN_GUID;
    if (OnGetIsAdmin) OnGetIsAdmin(userID, result);
    return result;
}

// Text of a length outside this list is answered with false and is not passed to StringToGUIDEx at
// all.
bool TQzAppServerSecurity::IsAdmin(const QString& userIDText) {
    switch (userIDText.size()) {
    case 22:
    case 24:
    case 26:
    case 32:
    case 38:
        return IsAdmin(StringToGUIDEx(userIDText));
    default:
        return false;
    }
}

bool TQzAppServerSecurity::UserHasPassword(const QString& userName) {
    if (!Active(m_users) || !m_users.GetFields(erName) || !m_users.GetFields(ufPassword)) return false;
    return m_users.Locate(m_users.GetFieldNames(erName), Variant(userName)) &&
           !Text(m_users, ufPassword).isEmpty();
}

void TQzAppServerSecurity::GetUserList(TStrings* list) {
    if (!list || !Active(m_users) || !m_users.GetFields(erName)) return;
    // Cleared after the checks above, so a closed table leaves the caller's list as it was.
    list->Clear();
    ForEachRecord(m_users, [&] { list->Add(m_users.GetName()); });
}

void TQzAppServerSecurity::GetUserListEx(TStrings* list) {
    if (!list || !Active(m_users) || !m_users.GetFields(erName)) return;
    list->Clear();
    // The form is GUID=Name, which lets the list be searched with the GUID as the key.
    ForEachRecord(m_users, [&] { list->Add(GUIDToString(Guid(m_users, erID)) + u'=' + m_users.GetName()); });
}

bool TQzAppServerSecurity::GetUserIDs(const QString&, TStrings*) {
    return false;
}

Variant TQzAppServerSecurity::GetProfile(const TGUID& userID) {
    return IsAdmin(userID) ? m_profiles.GetData() : m_profiles.GetProfile(userID);
}

bool TQzAppServerSecurity::IsRoleMember(const TGUID& userID, const TGUID& roleID, const TGUID& enterpriseID) {
    // The tree has enterprises at the top, roles below them and users at the bottom. The answer
    // reflects the last BuildProfiles and not later changes to the tables.
    for (TQzProfileNode* e = m_profiles.GetRootNode()->GetFirstChild(); e; e = e->GetNextSibling()) {
        if (e->GUID() != enterpriseID) continue;
        for (TQzProfileNode* r = e->GetFirstChild(); r; r = r->GetNextSibling()) {
            if (r->GUID() != roleID) continue;
            for (TQzProfileNode* u = r->GetFirstChild(); u; u = u->GetNextSibling())
                if (u->GUID() == userID) return true;
        }
    }
    return false;
}

void TQzAppServerSecurity::BuildProfiles() {
    // The tree is cleared before the tables are tested, so with one of the four closed it is left
    // empty and not out of date.
    m_profiles.Clear();
    if (!Active(m_enterprises) || !Active(m_roles) || !Active(m_users) || !Active(m_userLinks)) return;
    struct Record {
        TGUID id, ref;
        QString name, hint;
        qint32 flags = 0;
    };
    // Copies a table into memory, so the nested loops below can compare records without moving
    // cursors. A refRole of -1 marks a table without a reference, whose ref stays a default GUID.
    auto read = [](TERUDataLink& link, int refRole) {
        std::vector<Record> records;
        ForEachRecord(link, [&] {
            records.push_back({Guid(link, erID), refRole < 0 ? TGUID() : Guid(link, refRole), link.GetName(),
                               link.GetHint(), link.GetFlags()});
        });
        return records;
    };
    const std::vector<Record> enterprises = read(m_enterprises, -1);
    const std::vector<Record> roles = read(m_roles, rfEnterprise);
    const std::vector<Record> users = read(m_users, -1);
    std::vector<std::pair<TGUID, TGUID>> links; // user, role
    ForEachRecord(m_userLinks,
                  [&] { links.emplace_back(Guid(m_userLinks, ulUser), Guid(m_userLinks, ulRole)); });

    for (const Record& e : enterprises) {
        TQzProfileNode* enterprise = m_profiles.AddChild(nullptr, e.id, e.name, e.hint, e.flags);
        for (const Record& r : roles) {
            if (r.ref != e.id) continue;
            TQzProfileNode* role = m_profiles.AddChild(enterprise, r.id, r.name, r.hint, r.flags);
            // A user linked to two roles gets a node under each of them. A link whose user is not
            // in the users table adds no node.
            for (const auto& [userID, roleID] : links) {
                if (roleID != r.id) continue;
                for (const Record& u : users)
                    if (u.id == userID) {
                        m_profiles.AddChild(role, u.id, u.name, u.hint, u.flags);
                        break;
                    }
            }
        }
    }
}

// ---- editing -------------------------------------------------------------------------------

namespace {

// Whether another record than `id` has `name` (and, with a reference role, that reference too).
bool NameTaken(TERUDataLink& link, const QString& name, const TGUID& id, int refRole = -1,
               const TGUID& ref = TGUID()) {
    // The record with the given id is passed over, so saving a record under its present name is
    // allowed. With a reference role the name has to be free only under that reference: two
    // enterprises may each have a role of the same name.
    bool taken = false;
    ForEachRecord(link, [&] {
        if (!taken && link.GetName() == name && Guid(link, erID) != id &&
            (refRole < 0 || Guid(link, refRole) == ref))
            taken = true;
    });
    return taken;
}

// Leaves the link in edit or insert state for the caller to fill and post. A null id is replaced
// by a new one and handed back through the reference, while an id that is not found creates a
// record under that very id. The tests come before Edit and Append, so a refused name leaves no
// open record behind.
void StartEdit(TERUDataLink& link, TGUID& id, const QString& name, int refRole = -1,
               const TGUID& ref = TGUID()) {
    if (name.isEmpty()) throw ESecurityStoreError(SNoName);
    if (!Active(link)) throw ESecurityStoreError(_SInternalError);
    if (IsNullGUID(id)) id = CreateGUID();
    if (NameTaken(link, name, id, refRole, ref)) throw ESecurityStoreError(SExists.arg(name));
    if (link.Locate(id)) {
        link.Edit();
    } else {
        link.Append();
        GUIDToFieldValue(id, Require(link, erID));
    }
}

} // namespace

bool TQzAppServerSecurity::EditEnterprise(const QString& name, const QString& hint, int type, TGUID& id) {
    StartEdit(m_enterprises, id, name);
    SetText(m_enterprises, erName, name);
    SetText(m_enterprises, erHint, hint);
    Require(m_enterprises, efType)->SetAsInteger(type);
    m_enterprises.Post(true);
    BuildProfiles();
    return true;
}

bool TQzAppServerSecurity::EditRole(const QString& name, const QString& hint, const TGUID& enterpriseID,
                                    TGUID& id) {
    if (name.isEmpty()) throw ESecurityStoreError(SNoName);
    if (!m_enterprises.Locate(enterpriseID)) throw ESecurityStoreError(SNotFound);
    // Role 4 is REnterprise, so the name is tested only against the other roles of this
    // enterprise. The enterprise itself was looked up just before, which keeps a role from being
    // saved under an unknown one.
    StartEdit(m_roles, id, name, 4, enterpriseID);
    SetText(m_roles, erName, name);
    GUIDToFieldValue(enterpriseID, Require(m_roles, rfEnterprise));
    SetText(m_roles, erHint, hint);
    m_roles.Post(true);
    BuildProfiles();
    return true;
}

bool TQzAppServerSecurity::EditUser(const QString& name, const QString& password, const QString& hint,
                                    int weight, double beginTime, double endTime, double beginDate,
                                    double endDate, quint8 dayFlags, TGUID& id) {
    StartEdit(m_users, id, name);
    const bool admin = id == ADMIN_GUID;
    SetText(m_users, erName, name);
    // An empty password means "leave it alone": an existing user keeps the stored one, and a new
    // user starts without any.
    if (!password.isEmpty()) Require(m_users, ufPassword)->SetAsString(HashPassword(password));
    SetText(m_users, erHint, hint);
    Require(m_users, ufWeight)->SetAsInteger(weight);
    const double bounds[] = {beginTime, endTime, beginDate, endDate};
    for (int i = 0; i < 4; ++i) {
        TField* field = Require(m_users, ufBeginTime + i);
        // Zero stands for "no bound". The administrator's bounds are cleared whatever was passed
        // in, and the day flags below likewise. The array follows the order of the roles from
        // ufBeginTime on, since i is added to that role.
        if (bounds[i] == 0 || admin)
            field->Clear();
        else
            field->SetAsDateTime(bounds[i]);
    }
    TField* flags = Require(m_users, ufDayFlags);
    // Bit 7 means "no limit on days" and clears the field: 0x9F is stored as null, 0x1F as Monday
    // to Friday. A plain 0 is stored as it is and allows no day.
    if ((dayFlags & 0x80) != 0 || admin)
        flags->Clear();
    else
        flags->SetAsInteger(dayFlags);
    m_users.Post(true);
    return true;
}

namespace {

bool LocateLink(TUserLinksDataLink& links, const TGUID& userID, const TGUID& roleID) {
    bool found = false;
    // ForEachRecord puts the cursor back when it is done, so the match is remembered by a bookmark
    // and visited afterwards. On success the cursor rests on the link found, which is the record
    // RemoveUserFromRole then deletes.
    TBookmark mark;
    ForEachRecord(links, [&] {
        if (!found && Guid(links, ulUser) == userID && Guid(links, ulRole) == roleID) {
            found = true;
            mark = links.DataSet()->Bookmark();
        }
    });
    if (found) links.DataSet()->GotoBookmark(mark);
    return found;
}

// Deletes every record whose `role` field holds `id`, saving after each.
void DeleteWhere(TDataLinkPersistent& link, int role, const TGUID& id) {
    TDataSet* dataSet = link.DataSet();
    if (!dataSet || !dataSet->Active()) return;
    dataSet->First();
    while (!dataSet->Eof()) {
        // A deletion brings the following record under the cursor, so Next is called just when
        // nothing was deleted. Calling it after a deletion as well would skip a record.
        if (Guid(link, role) == id)
            link.Delete(true);
        else
            dataSet->Next();
    }
}

} // namespace

bool TQzAppServerSecurity::AddUserToRole(const TGUID& userID, const TGUID& roleID, bool raiseOnDuplicate) {
    if (!Active(m_userLinks)) throw ESecurityStoreError(_SInternalError);
    if (LocateLink(m_userLinks, userID, roleID)) {
        if (raiseOnDuplicate) throw ESecurityStoreError(SDuplicate);
        return false;
    }
    m_userLinks.Append();
    GUIDToFieldValue(userID, Require(m_userLinks, ulUser));
    GUIDToFieldValue(roleID, Require(m_userLinks, ulRole));
    m_userLinks.Post(true);
    BuildProfiles();
    return true;
}

bool TQzAppServerSecurity::RemoveUserFromRole(const TGUID& userID, const TGUID& roleID,
                                              bool raiseWhenMissing) {
    if (!Active(m_userLinks) || !LocateLink(m_userLinks, userID, roleID)) {
        if (raiseWhenMissing) throw ESecurityStoreError(SNotFound);
        return false;
    }
    m_userLinks.Delete(true);
    BuildProfiles();
    return true;
}

bool TQzAppServerSecurity::DeleteEnterprise(const TGUID& id) {
    if (!m_enterprises.Locate(id)) throw ESecurityStoreError(SNotFound);
    // The IDs of the roles are gathered first, because deleting during ForEachRecord would disturb
    // the walk and the bookmark it returns to.
    std::vector<TGUID> roles;
    ForEachRecord(m_roles, [&] {
        if (Guid(m_roles, rfEnterprise) == id) roles.push_back(Guid(m_roles, erID));
    });
    for (const TGUID& role : roles) {
        try {
            if (m_roles.Locate(role)) m_roles.Delete(true);
        } catch (const std::exception&) {
            // the enterprise goes all the same
        }
    }
    if (!m_enterprises.Locate(id)) throw ESecurityStoreError(SNotFound);
    m_enterprises.Delete(true);
    BuildProfiles();
    return true;
}

bool TQzAppServerSecurity::DeleteRole(const TGUID& id) {
    if (!m_roles.Locate(id)) throw ESecurityStoreError(SNotFound);
    // The links go before the role, so if one of them cannot be deleted the role is still there
    // and the call can be repeated. Field role 1 is RRole; DeleteUser does the same with 0, which
    // is RUser.
    DeleteWhere(m_userLinks, 1, id);
    if (!m_roles.Locate(id)) throw ESecurityStoreError(SNotFound);
    m_roles.Delete(true);
    BuildProfiles();
    return true;
}

bool TQzAppServerSecurity::DeleteUser(const TGUID& id) {
    // Tested before anything is looked up, so the administrator's links to roles are left
    // untouched too.
    if (id == ADMIN_GUID) throw ESecurityStoreError(SAdminDelete);
    if (!m_users.Locate(id)) throw ESecurityStoreError(SNotFound);
    DeleteWhere(m_userLinks, 0, id);
    if (!m_users.Locate(id)) throw ESecurityStoreError(SNotFound);
    m_users.Delete(true);
    BuildProfiles();
    return true;
}

bool TQzAppServerSecurity::DeleteSecurityObject(TSecurityType type, const TGUID& id) {
    switch (type) {
    case TSecurityType::stEnterprise:
        return DeleteEnterprise(id);
    case TSecurityType::stRole:
        return DeleteRole(id);
    case TSecurityType::stUser:
        return DeleteUser(id);
    default:
        return false;
    }
}

int TQzAppServerSecurity::CheckSecurityObject(TSecurityType, const QString&, Variant&) {
    return 0;
}

namespace {

QString ParamText(const TParams& params, const QString& name) {
    const TParam* p = params.FindParam(name);
    return p && !p->IsNull() ? p->AsString() : QString();
}

int ParamInt(const TParams& params, const QString& name) {
    const TParam* p = params.FindParam(name);
    return p && !p->IsNull() ? p->AsInteger() : 0;
}

double ParamDate(const TParams& params, const QString& name) {
    const TParam* p = params.FindParam(name);
    return p && !p->IsNull() ? p->AsDateTime() : 0.0;
}

// A missing parameter gives a null GUID, but one that is present and does not read as a GUID
// raises an error, so a mistyped ID is not taken for an absent one.
TGUID ParamGuid(const TParams& params, const QString& name) {
    const TParam* p = params.FindParam(name);
    if (!p) return TGUID();
    TGUID guid;
    if (!TryStringToGUID(p->AsString(), guid)) throw ESecurityStoreError(SBadID);
    return guid;
}

} // namespace

// Runs after the edit proper has been saved, so a failure here is swallowed and its open edit
// cancelled: the caller's change stands, just without the mark.
void TQzAppServerSecurity::MarkChanged(TERUDataLink& link, const TGUID& id) {
    try {
        if (!link.Locate(id)) return;
        link.Edit();
        Require(link, erFlags)->SetAsInteger(qint32(quint32(link.GetFlags()) | ChangedFlag));
        link.Post(true);
    } catch (const std::exception&) {
        if (TDataSet* dataSet = link.DataSet(); dataSet && dataSet->State() != TDataSetState::dsBrowse)
            dataSet->Cancel();
    }
}

bool TQzAppServerSecurity::EditSecurityObject(TSecurityType type, const TGUID& id, const QString& name,
                                              TParams& params) {
    // The Edit methods write the ID of a newly made record into this copy, which AddUserToRole and
    // MarkChanged then use to reach it. The caller's id is const and does not change.
    TGUID target = id;
    bool result = false;
    TERUDataLink* link = nullptr;
    switch (type) {
    case TSecurityType::stEnterprise:
        result = EditEnterprise(name, ParamText(params, m_enterprises.GetFieldNames(2)),
                                ParamInt(params, S("Type")), target);
        link = &m_enterprises;
        break;
    case TSecurityType::stRole:
        result = EditRole(name, ParamText(params, m_roles.GetFieldNames(2)),
                          ParamGuid(params, S("EnterpriseID")), target);
        link = &m_roles;
        break;
    case TSecurityType::stUser:
        // Parameters are looked up under the link's field names, so a field with another name
        // changes the parameter expected. Missing ones read as empty or 0: that keeps the password
        // and clears the bounds, but a day mask of 0 is stored as such.
        result =
            EditUser(name, ParamText(params, m_users.GetFieldNames(4)),
                     ParamText(params, m_users.GetFieldNames(2)), ParamInt(params, m_users.GetFieldNames(5)),
                     ParamDate(params, m_users.GetFieldNames(6)), ParamDate(params, m_users.GetFieldNames(7)),
                     ParamDate(params, m_users.GetFieldNames(8)), ParamDate(params, m_users.GetFieldNames(9)),
                     quint8(ParamInt(params, m_users.GetFieldNames(10))), target);
        link = &m_users;
        // The password is used here and goes no further, not even back to its sender.
        if (TParam* password = params.FindParam(m_users.GetFieldNames(ufPassword))) password->Clear();
        if (result && params.FindParam(S("RoleID")))
            result = AddUserToRole(target, ParamGuid(params, S("RoleID")), false);
        break;
    default:
        // Returns at once because link is still null for other types, and MarkChanged below needs
        // a real one.
        return false;
    }
    MarkChanged(*link, target);
    return result;
}

bool TQzAppServerSecurity::EditSecurityObject(TSecurityType type, const TGUID& id, const QString& name,
                                              Variant& data) {
    TParams params;
    if (!data.IsEmptyOrNull()) UnpackCallParams(data, params);
    const bool result = EditSecurityObject(type, id, name, params);
    // The parameters are packed again after the edit, so the caller gets them back as the edit
    // left them, with the password of a user already cleared.
    data = PackCallParams(params);
    return result;
}

// ---- whole tables --------------------------------------------------------------------------

TERUDataLink* TQzAppServerSecurity::LinkOf(TSecurityType type) {
    switch (type) {
    case TSecurityType::stEnterprise:
        return &m_enterprises;
    case TSecurityType::stRole:
        return &m_roles;
    case TSecurityType::stUser:
        return &m_users;
    default:
        return nullptr;
    }
}

// The subtype matters for users alone, where 0 is the users table and 1 the user-role links.
// Enterprises and roles ignore it.
TTwoFieldMapDataLink* TQzAppServerSecurity::TableOf(TSecurityType type, int subtype) {
    switch (type) {
    case TSecurityType::stEnterprise:
        return &m_enterprises;
    case TSecurityType::stRole:
        return &m_roles;
    case TSecurityType::stUser:
        if (subtype == 0) return &m_users;
        if (subtype == 1) return &m_userLinks;
        return nullptr;
    default:
        return nullptr;
    }
}

Variant TQzAppServerSecurity::PacketWithoutPasswords(const Variant& packet) {
    TClientDataSet copy;
    copy.SetData(packet);
    // With logging off, clearing a password leaves no change log in the packet that would still
    // carry the old value.
    copy.SetLogChanges(false);
    if (TField* field = copy.FindField(m_users.GetFieldNames(ufPassword)))
        for (copy.First(); !copy.Eof(); copy.Next()) {
            if (field->IsNull()) continue;
            copy.Edit();
            field->Clear();
            copy.Post();
        }
    return copy.Data();
}

// The way back for tables sent out by PacketWithoutPasswords: they return with empty passwords,
// which are filled in here from the store. It must therefore run while m_users still holds the old
// records, before SetSecurityData replaces them.
Variant TQzAppServerSecurity::PacketKeepingPasswords(const Variant& packet) {
    TClientDataSet table;
    table.SetData(packet);
    table.SetLogChanges(false);
    TField* password = table.FindField(m_users.GetFieldNames(4));
    TField* id = table.FindField(m_users.GetFieldNames(0));
    if (!password || !id) return table.Data();
    for (table.First(); !table.Eof(); table.Next()) {
        const QString given = password->IsNull() ? QString() : password->AsString();
        QString kept;
        if (given.isEmpty()) {
            // The password nobody was shown: the one the store holds for that user.
            if (m_users.Locate(FieldValueToGUID(id))) kept = Text(m_users, ufPassword);
        } else if (IsPasswordHash(given)) {
            continue;
        } else {
            // An old scrambled value from an older administration program: hashed at once
            // when the scrambler is ours, else kept until the user's next login.
            kept = OnEncryptPassword ? given : HashPassword(DecryptString(ScrambleKey, given));
        }
        // Nothing is written when the value stays the same, as for a new user who has no password
        // in the packet or in the store.
        if (kept == given) continue;
        table.Edit();
        if (kept.isEmpty())
            password->Clear();
        else
            password->SetAsString(kept);
        table.Post();
    }
    return table.Data();
}

Variant TQzAppServerSecurity::GetSecurityData(TSecurityType type, int subtype) {
    const bool users = type == TSecurityType::stUser && subtype == 0;
    if (OnGetSecurityData) {
        // A store of a security module is stripped of passwords all the same.
        Variant data;
        OnGetSecurityData(type, subtype, data);
        return users && !data.IsEmptyOrNull() ? PacketWithoutPasswords(data) : data;
    }
    TTwoFieldMapDataLink* link = TableOf(type, subtype);
    // An unknown subtype, a dataset of another kind or a closed table gives an empty Variant,
    // which GetNamesAndHints passes on as it is.
    if (!link || !ClientOf(*link) || !Active(*link)) return Variant();
    const Variant data = link->GetData();
    return users ? PacketWithoutPasswords(data) : data;
}

Variant TQzAppServerSecurity::GetNamesAndHints(TSecurityType type) {
    TERUDataLink* link = LinkOf(type);
    if (!link) return Variant();
    // Going through GetSecurityData means that a handler's data is used here as well, and that
    // passwords are gone before the copy begins.
    const Variant whole = GetSecurityData(type, 0);
    if (whole.IsEmptyOrNull()) return whole;
    TClientDataSet source;
    source.SetData(whole);
    TClientDataSet names;
    std::vector<std::pair<TField*, QString>> copied;
    for (int role : {erID, erName, erHint}) {
        const int at = source.FieldDefs().IndexOf(link->GetFieldNames(role));
        if (at < 0) continue;
        const TFieldDef& def = source.FieldDefs()[at];
        names.FieldDefs().Add(def.Name, def.DataType, def.Size);
        // The source field is kept as a pointer but the target by name, since the target's fields
        // do not exist until CreateDataSet has run. Fields the source lacks were skipped above, so
        // the result may have fewer than three columns.
        copied.emplace_back(source.FieldByName(def.Name), def.Name);
    }
    names.CreateDataSet();
    names.SetLogChanges(false);
    for (source.First(); !source.Eof(); source.Next()) {
        names.Append();
        for (const auto& [from, name] : copied)
            names.FieldByName(name)->SetValue(from->Value());
        names.Post();
    }
    return names.Data();
}

bool TQzAppServerSecurity::SetSecurityData(TSecurityType type, int subtype, const Variant& data) {
    bool result = false;
    // With a handler set the built-in tables are not written. An error from the handler becomes a
    // false result, while errors of the built-in branch go on to the caller.
    if (OnSetSecurityData) {
        try {
            OnSetSecurityData(type, subtype, data);
            result = true;
        } catch (const std::exception&) {
            result = false;
        }
    } else if (TTwoFieldMapDataLink* link = TableOf(type, subtype)) {
        if (auto* client = ClientOf(*link)) {
            // Read first: a packet that does not load, or holds other fields, leaves the table and
            // its file as they were.
            const Variant table = link == &m_users ? PacketKeepingPasswords(data) : data;
            // A closed table has no layout in use to compare with, so the test is made for an open
            // one only.
            if (client->Active() && !SameFields(*client, table)) throw ESecurityStoreError(SBadTable);
            const QString fileName = client->FileName();
            // The name is taken away for the Close, as in StdOpen, and given back before
            // ApplyUpdates, which saves to the file only when the dataset has a name.
            client->SetFileName(QString());
            client->Close();
            client->SetData(table);
            client->SetFileName(fileName);
            client->SetLogChanges(false);
            link->ApplyUpdates();
            result = true;
        }
    }
    // Rebuilt when a handler has failed or no table fitted as well, so the profiles match whatever
    // the tables now hold.
    BuildProfiles();
    return result;
}
