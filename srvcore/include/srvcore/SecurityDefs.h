#pragma once
// Unit SecurityDefs: the files of the security store and the catalog store, kept in the system-data
// folder (common folder 7) in the packed client-dataset form:
//
//   "users.cds"        ID, Name, Password, Weight, BeginTime, EndTime, BeginDate, EndDate, DayFlags,
//                      Hint, Flags
//   "roles.cds"        ID, REnterprise, Name, Hint, Flags
//   "enterprises.cds"  ID, Name, Hint, Type, Flags
//   "userlinks.cds"    RUser, RRole
//   "contents.cds"     ID, RRole, BaseFileName, ContentData, Template
//
// `Password` holds a password hash (PasswordHash.h), 128 characters wide. Files of older stores,
// whose `Password` was 16 characters and held a scrambled password, are widened in place: every
// record is kept, and each old value is replaced by a hash at that user's next login.
//
// Files are written whole to a temporary file that then replaces the old one, so a crash leaves
// either the old or the new file; they are readable and writable by their owner only. A missing
// file is created. A file that exists but does not load, or whose fields differ from the layout,
// is refused with ESecurityStoreError and left untouched: replacing it would lose every record
// and bring back the administrator of a new site.
//
// The administrator of a new site: when "users.cds" is created, or holds no administrator record,
// or one without a password, the record gets the password set by SetInitialAdminPassword, or a
// generated one that TakeGeneratedAdminPassword hands out once, for the program to show.

#include <corelib/QzTreeProfiles.h>
#include <dataset/FieldTypes.h>
#include <variant/Exceptions.h>
#include <variant/Guid.h>

#include <QByteArray>
#include <QString>
#include <vector>

class TCustomClientDataSet;

VORNA_EXCEPTION(ESecurityStoreError, Exception)

struct TFieldDefRec {
    QString Name;
    TFieldType DataType;
    qint32 Size;
};

inline constexpr TGUID ADMIN_GUID = TGUID::Parse("{7C3E91D2-5B08-4F6A-9E24-C1D5A8B36F70}");
inline constexpr TGUID CONTROLLING_GUID = BuiltInEnterpriseGUID;

inline const QString UsersFileName = QStringLiteral("users.cds");
inline const QString RolesFileName = QStringLiteral("roles.cds");
inline const QString EnterprisesFileName = QStringLiteral("enterprises.cds");
inline const QString UserLinksFileName = QStringLiteral("userlinks.cds");
inline const QString ContentsFileName = QStringLiteral("contents.cds");

inline constexpr int PasswordFieldSize = 128;
inline constexpr int OldPasswordFieldSize = 16;

extern const std::vector<TFieldDefRec> UsersFieldDefs;
extern const std::vector<TFieldDefRec> RolesFieldDefs;
extern const std::vector<TFieldDefRec> EnterprisesFieldDefs;
extern const std::vector<TFieldDefRec> UserLinksFieldDefs;
extern const std::vector<TFieldDefRec> ContentsFieldDefs;

// The system-data folder followed by `fileName`.
QString SecurityFilePath(const QString& fileName);

// True when the file exists, loads, and has exactly lastIndex + 1 fields with the table's names
// (case-sensitive), types and sizes in order. Any error while loading gives false.
bool IsValidClientDataSetFileStructure(const QString& fileName, const std::vector<TFieldDefRec>& defs,
                                       int lastIndex);
// Writes an empty table of those fields (packed form) and checks the new file.
bool GenerateClientDataSetFile(const QString& fileName, const std::vector<TFieldDefRec>& defs, int lastIndex);

// Whether the file has the right layout; with `create` a missing file is made (and the fixed
// record added), and an invalid one raises ESecurityStoreError.
bool CheckInternalUsersCDSFile(bool create);
bool CheckInternalEnterprisesCDSFile(bool create);
bool CheckInternalRolesCDSFile(bool create);
bool CheckInternalUserLinksCDSFile(bool create);
bool CheckInternalContentsCDSFile(bool create);

// Writes the dataset's records (packed form) to `fileName` through a temporary file in the same
// folder, owner-only; the folder is created when missing. Raises ESecurityStoreError on failure.
void SaveStoreFile(TCustomClientDataSet& dataSet, const QString& fileName);

// The password the next administrator record gets; empty: a generated one.
void SetInitialAdminPassword(const QString& password);
// The password generated for a new administrator record, once; empty when none was generated
// since the last call.
QString TakeGeneratedAdminPassword();
