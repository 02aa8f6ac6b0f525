#pragma once
// Unit QzAppServerSecurity: the security store of the application server. Enterprises, roles,
// users and the links of users to roles live in client datasets, by default the store files of
// SecurityDefs.h; TQzAppServerSecurity checks logins (password, weekday, daily time window,
// validity period), changes passwords, edits and deletes records, builds the profile tree that
// clients receive and hands whole tables to the administration programs.
//
// Passwords are kept as hashes (PasswordHash.h) and never leave the store: the users table is
// handed out with its Password column empty, and a table sent back keeps the hash of every user
// whose password it leaves empty. An old reversible value (the scrambled form of older stores)
// is accepted at the next login and replaced by a hash.
//
// Login and password-change failures come back as error texts; editing failures as exceptions.
// The component takes no locks: the server serialises the calls of its sessions.

#include "srvcore/DataLinkPersistent.h"
#include "srvcore/SecurityDefs.h"
#include "srvcore/ServerIntf.h"

#include <corelib/Components.h>
#include <corelib/QzTreeProfiles.h>
#include <corelib/StringLists.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TParams;

// Login texts, exactly as users see them. A wrong name and a wrong password get the same one
// (_SLoginPass), so that the answer does not tell which names exist; _SLoginUser stays for the
// handlers of external stores.
inline const QString _SLoginPass =
    QStringLiteral("Доступ к серверу приложений запрещен.\r\nПроверьте правильность пароля");
inline const QString _SLoginUser =
    QStringLiteral("Доступ к серверу приложений запрещен.\r\nПроверьте правильность имени пользователя");
inline const QString _SLoginUserID =
    QStringLiteral("Пароль не изменен.\r\nНеправильный идентификатор пользователя");
inline const QString _SChangePass = QStringLiteral("Пароль не изменен.\r\nНеправильно введен старый пароль");
inline const QString _SEmptyPassword = QStringLiteral("Пароль не изменен.\r\nПустой пароль не допускается");
inline const QString _SInternalError = QStringLiteral("Ошибка инициализации системы управления доступом");
inline const QString _SLoginDay = QStringLiteral("Доступ запрещен в этот день недели");
inline const QString _SLoginTime =
    QStringLiteral("Доступ запрещен в это время.\r\nТекущее время на сервере: %s");
inline const QString _SLoginDate = QStringLiteral("Доступ запрещен в текущем периоде");

// The starting key of the scrambler older stores used for passwords; only read now.
inline constexpr quint32 DefaultPasswordScrambleKey = 0x5A3C96E1u;

// A link with a standard store file: `Internal` links fill their empty roles with the default
// field names and make sure the file is there (CheckInternal); StdOpen loads it.
class TTwoFieldMapDataLink : public TDataLinkPersistent {
    VORNA_PERSISTENT(TTwoFieldMapDataLink)

    TTwoFieldMapDataLink(const QStringList& defaultNames);

    bool Internal() const noexcept { return m_internal; }
    // Setting it true runs CheckInternal.
    void SetInternal(bool value);

    // The system-data folder and the standard file; empty for a link without one.
    virtual QString GetStdFileName() const;
    // Fills the empty roles and checks (creating when missing) the standard file; raises
    // ESecurityStoreError for a file that is there but corrupt.
    virtual bool CheckInternal();
    // For a client dataset: closes it, loads the standard file and stops change logging.
    virtual void StdOpen();
    // A client dataset with a file and no provider is written through SaveStoreFile.
    void ApplyUpdates() override;

    QString DefaultName(int index) const { return m_defaults.value(index); }

protected:
    virtual QString StdFileName() const { return {}; }
    virtual bool CheckStdFile() { return true; }

private:
    QStringList m_defaults;
    bool m_internal = false;
};

// The field roles of the links (TDataLinkPersistent::GetFields), group by group: the fields every
// enterprise, role and user link has, then the fields each of them adds, and those of user links.
enum TERUField : int { erID = 0, erName = 1, erHint = 2, erFlags = 3, erOwnFields = 4 };
enum TEnterpriseField : int { efType = erOwnFields };
enum TRoleField : int { rfEnterprise = erOwnFields };
enum TUserField : int {
    ufPassword = erOwnFields,
    ufWeight,
    ufBeginTime,
    ufEndTime,
    ufBeginDate,
    ufEndDate,
    ufDayFlags
};
enum TUserLinkField : int { ulUser = 0, ulRole = 1 };

// Enterprises, roles and users: the TERUField group.
class TERUDataLink : public TTwoFieldMapDataLink {
    VORNA_PERSISTENT(TERUDataLink)

    TERUDataLink();
    QString GetName() const;
    QString GetHint() const;
    qint32 GetFlags() const;

protected:
    explicit TERUDataLink(const QStringList& more);
};

class TEnterprisesDataLink : public TERUDataLink {
    VORNA_PERSISTENT(TEnterprisesDataLink)
    TEnterprisesDataLink(); // adds the TEnterpriseField group

protected:
    QString StdFileName() const override { return EnterprisesFileName; }
    bool CheckStdFile() override { return CheckInternalEnterprisesCDSFile(true); }
};

class TRolesDataLink : public TERUDataLink {
    VORNA_PERSISTENT(TRolesDataLink)
    TRolesDataLink(); // adds the TRoleField group

protected:
    QString StdFileName() const override { return RolesFileName; }
    bool CheckStdFile() override { return CheckInternalRolesCDSFile(true); }
};

// Adds the TUserField group. The password is never read back: only its hash is kept.
class TUsersDataLink : public TERUDataLink {
    VORNA_PERSISTENT(TUsersDataLink)
    TUsersDataLink();
    qint32 GetWeight() const;
    double GetBeginTime() const;
    double GetEndTime() const;
    double GetBeginDate() const;
    double GetEndDate() const;
    quint8 GetDayFlags() const;

protected:
    QString StdFileName() const override { return UsersFileName; }
    bool CheckStdFile() override { return CheckInternalUsersCDSFile(true); }
};

// The TUserLinkField group.
class TUserLinksDataLink : public TTwoFieldMapDataLink {
    VORNA_PERSISTENT(TUserLinksDataLink)
    TUserLinksDataLink();

protected:
    QString StdFileName() const override { return UserLinksFileName; }
    bool CheckStdFile() override { return CheckInternalUserLinksCDSFile(true); }
};

// One login or password change checked in three steps, so that a server can run the slow hash
// without holding the lock that serialises its calls of the store:
//   1. BeginLogin / BeginPasswordChange, under that lock: what the check needs of the record;
//   2. Verify (and PrepareNewPassword), without it: the password against the stored hash. An
//      unknown name, a user without a password and an old stored value cost one hash all the
//      same (a decoy, or the new hash of an old value), so that the time taken does not tell
//      which names exist;
//   3. FinishLogin / FinishPasswordChange, under the lock again: the rest of the checks, on the
//      record as it is then (one changed meanwhile is refused).
// CheckUser and ChangePassword run the three at once.
class TPasswordCheck {
public:
    // An empty password that the store refuses is not hashed: it is refused for every name alike.
    void Verify(const QString& password);
    // The hash that a password change will store (made under the lock when not prepared).
    void PrepareNewPassword(const QString& password);
    // After the finish: refused for an unknown name or a wrong password (not for the day, time or
    // period of a known user, nor for an error of the store).
    bool CredentialsRefused() const noexcept { return m_credentialsRefused; }

private:
    friend class TQzAppServerSecurity;

    bool m_internal = false; // the users link is internal: the store's own check runs
    bool m_refuseEmpty = false; // an empty password is refused whatever the record holds
    QString m_error;         // a refusal known at the start (store not ready, name unknown)
    TGUID m_userID;
    QString m_stored;       // the record's stored password value
    QString m_decoy;        // a hash checked only for its cost
    bool m_matches = false; // the password matched the stored hash
    QString m_hashOfGiven;  // the given password hashed, to replace an old value
    QString m_newHash;      // the new password of a change, hashed
    bool m_credentialsRefused = false;
};

class TQzAppServerSecurity : public TComponent, public virtual ISecurity {
    VORNA_PERSISTENT(TQzAppServerSecurity)

    using TNotifyEvent = std::function<void(TObject* sender)>;
    using TCheckUserEvent = std::function<void(const QString& user, const QString& password, TGUID& userID,
                                               int& weight, Variant& profile, QString& error, QString& hint)>;
    using TCheckRoleEvent =
        std::function<void(const TGUID& roleID, const TGUID& enterpriseID, QString& error)>;
    using TChangePasswordEvent =
        std::function<void(const TGUID& userID, const QString& oldPassword, const QString& newPassword,
                           QString& error, bool& result)>;
    using TEncryptStringEvent = std::function<void(qint32 randomKey, const QString& source, QString& result)>;
    using TGetIsAdminEvent = std::function<void(const TGUID& userID, bool& isAdmin)>;
    using TGetCDSFileNameEvent = std::function<void(QString& fileName)>;
    using TGetUserIDsEvent = std::function<void(const QString& name, TStrings* list)>;
    using TGetSecurityDataEvent = std::function<void(TSecurityType type, int subType, Variant& data)>;
    using TSetSecurityDataEvent = std::function<void(TSecurityType type, int subType, const Variant& data)>;

    // Makes the links; each checks (and when missing creates) its store file.
    explicit TQzAppServerSecurity(TComponent* owner = nullptr);
    ~TQzAppServerSecurity() override;

    TUsersDataLink& Users() noexcept { return m_users; }
    TRolesDataLink& Roles() noexcept { return m_roles; }
    TEnterprisesDataLink& Enterprises() noexcept { return m_enterprises; }
    TUserLinksDataLink& UserLinks() noexcept { return m_userLinks; }
    // Copy the dataset and the field map of `link`.
    void SetUsers(const TDataLinkPersistent& link) { m_users.Assign(link); }
    void SetRoles(const TDataLinkPersistent& link) { m_roles.Assign(link); }
    void SetEnterprises(const TDataLinkPersistent& link) { m_enterprises.Assign(link); }
    void SetUserLinks(const TDataLinkPersistent& link) { m_userLinks.Assign(link); }

    TNotifyEvent OnInitialize;
    TCheckUserEvent OnCheckUser;
    TCheckRoleEvent OnCheckRole;
    TChangePasswordEvent OnChangePassword;
    TEncryptStringEvent OnEncryptPassword;
    TGetIsAdminEvent OnGetIsAdmin;
    TGetCDSFileNameEvent OnGetCDSUsersFile; // published for handlers; never fired
    TGetUserIDsEvent OnGetUserIDs;          // published for handlers; never fired
    TGetSecurityDataEvent OnGetSecurityData;
    TSetSecurityDataEvent OnSetSecurityData;

    // The server's local date and time; the system clock unless set.
    std::function<QDateTime()> Clock;
    // The scrambler key under which older stores kept passwords.
    quint32 ScrambleKey = DefaultPasswordScrambleKey;
    // Whether a login with an empty password may succeed (a user saved without one, or whose
    // password was changed to an empty one); refused unless set.
    bool AllowEmptyPasswords = false;

    // Closes the links' datasets, reopens the internal ones from their files, fires
    // OnInitialize, rebuilds the profile tree.
    void Initialize();
    const TQzProfilesTree& Profiles() const noexcept { return m_profiles; }

    // ISecurity
    bool CheckUser(const QString& userName, const QString& password, TGUID& userID, int& weight,
                   Variant& profile, QString& errorText, QString& hint) override;
    bool ChangePassword(const TGUID& userID, const QString& oldPassword, const QString& newPassword,
                        QString& errorText) override;
    bool IsAdmin(const TGUID& userID) override;
    void GetUserList(TStrings* list) override;
    Variant GetProfile(const TGUID& userID) override;
    bool EditSecurityObject(TSecurityType type, const TGUID& id, const QString& name, Variant& data) override;
    bool DeleteSecurityObject(TSecurityType type, const TGUID& id) override;
    int CheckSecurityObject(TSecurityType type, const QString& name, Variant& data) override;
    Variant GetSecurityData(TSecurityType type, int subtype) override;
    bool SetSecurityData(TSecurityType type, int subtype, const Variant& data) override;

    // The three steps of CheckUser and ChangePassword (TPasswordCheck).
    TPasswordCheck BeginLogin(const QString& userName);
    bool FinishLogin(TPasswordCheck& check, const QString& userName, const QString& password, TGUID& userID,
                     int& weight, Variant& profile, QString& errorText, QString& hint);
    TPasswordCheck BeginPasswordChange(const TGUID& userID);
    bool FinishPasswordChange(TPasswordCheck& check, const TGUID& userID, const QString& oldPassword,
                              const QString& newPassword, QString& errorText);

    // What a user who is not the administrator may see of enterprises, roles or users: their
    // IDs, names and hints, as a data packet; empty for other types.
    Variant GetNamesAndHints(TSecurityType type);

    // The store's own role check (false), then OnCheckRole: true when it left no error text.
    bool CheckRole(const TGUID& roleID, const TGUID& enterpriseID, QString& errorText);
    // By the GUID text of 22, 24, 26, 32 or 38 characters; false for any other length.
    bool IsAdmin(const QString& userIDText);
    // "<ID>=<Name>" lines.
    void GetUserListEx(TStrings* list);
    // Whether the user of that name has a password stored (false for an unknown name).
    bool UserHasPassword(const QString& userName);
    bool GetUserIDs(const QString& name, TStrings* list);
    // Whether the user stands under that role, and the role under that enterprise.
    bool IsRoleMember(const TGUID& userID, const TGUID& roleID, const TGUID& enterpriseID);

    // Editing: a null ID gets a new GUID. Each raises with the store's texts on failure.
    bool EditEnterprise(const QString& name, const QString& hint, int type, TGUID& id);
    bool EditRole(const QString& name, const QString& hint, const TGUID& enterpriseID, TGUID& id);
    // An empty password leaves an existing user's password as it is (dialogs never show it) and
    // gives a new user none. Times and dates of 0 are no bound; day flags with bit 7 set: every day.
    bool EditUser(const QString& name, const QString& password, const QString& hint, int weight,
                  double beginTime, double endTime, double beginDate, double endDate, quint8 dayFlags,
                  TGUID& id);
    bool AddUserToRole(const TGUID& userID, const TGUID& roleID, bool raiseOnDuplicate);
    bool RemoveUserFromRole(const TGUID& userID, const TGUID& roleID, bool raiseWhenMissing);
    bool DeleteEnterprise(const TGUID& id);
    bool DeleteRole(const TGUID& id);
    bool DeleteUser(const TGUID& id);
    bool EditSecurityObject(TSecurityType type, const TGUID& id, const QString& name, TParams& params);

    // The scrambled form of `text` (the old stores' form), which OnEncryptPassword may replace.
    QString DoEncryptString(quint32 key, const QString& text);

    // The checks of the store's own files, without the events: the login (password, weekday, time
    // window, period), the password change and the role check (the files hold nothing that could
    // allow a role: false, the error text left as it is).
    bool InternalCheckUser(const QString& userName, const QString& password, TGUID& userID, int& weight,
                           Variant& profile, QString& errorText, QString& hint);
    bool InternalChangePassword(const TGUID& userID, const QString& oldPassword, const QString& newPassword,
                                QString& errorText);
    bool InternalCheckRole(const TGUID& roleID, const TGUID& enterpriseID, QString& errorText);
    // Rebuilds the profile tree from the four tables (only when all four links have datasets).
    void BuildProfiles();

private:
    // The first step of a check: what it needs of the user's record (a refusal known at once,
    // the stored value, the decoy to check in its place).
    void ReadLoginRecord(TPasswordCheck& check, const QString& userName);
    void ReadPasswordRecord(TPasswordCheck& check, const TGUID& userID);
    bool FinishInternalLogin(TPasswordCheck& check, const QString& password, TGUID& userID, int& weight,
                             Variant& profile, QString& errorText, QString& hint);
    bool FinishInternalChange(TPasswordCheck& check, const QString& oldPassword, const QString& newPassword,
                              QString& errorText);
    // Whether the checked password matches the current user record, which must still hold the
    // value the check began with; an old value that matches is replaced by a hash at once.
    bool CheckedPasswordMatches(const TPasswordCheck& check, const QString& password);
    // A hash that costs what a real one of this store costs: the administrator's.
    QString DecoyHash();
    TERUDataLink* LinkOf(TSecurityType type);
    TTwoFieldMapDataLink* TableOf(TSecurityType type, int subtype);
    Variant PacketWithoutPasswords(const Variant& packet);
    Variant PacketKeepingPasswords(const Variant& packet);
    void MarkChanged(TERUDataLink& link, const TGUID& id);
    QDateTime Now() const { return Clock ? Clock() : QDateTime::currentDateTime(); }

    TUsersDataLink m_users;
    TRolesDataLink m_roles;
    TEnterprisesDataLink m_enterprises;
    TUserLinksDataLink m_userLinks;
    TQzProfilesTree m_profiles;
};
