#pragma once
// Application distribution files (".app"): the catalog of an application followed by every file
// of its file list, each packed with zlib. TQzAppContents is a catalog that builds such a file
// and installs from one: it writes the catalog file, unpacks the files into the client's
// folders, keeps backups of the files it replaces, records what it installed in a tree, applies
// the catalog's ini script and records the application in the registry.
//
// File layout (integers little-endian):
//   magic            13 bytes "QzAppContents"
//   format version   4 bytes, 0x00020002
//   install type     1 byte (TQzInstallType)
//   install options  1 byte (TQzAppInstallOptions)
//   catalog length L 4 bytes, then L bytes of catalog stream (QzContents.h)
//   entries          to the end of the file:
//     name length n (4), name (n bytes, code page 1251, relative to its folder), folder kind (4:
//     TQzFileDir in the low byte), unpacked size (4), packed size P (4), file date (4: packed
//     DOS date-time, date in the high word), reserved (8, zero), P bytes of zlib stream.
// Older files: a format version whose third byte is zero has a 24-byte header (install type at
// offset 20, options 3); entries of versions 0x20001 and below end after the packed size, and
// their date counts as the moment of reading.
//
// Installing unpacks bytes from outside, so nothing in them is trusted:
//   - an entry's name is a plain name or a relative path below its folder: no "..", no "." or
//     empty parts, no absolute path or drive, no control characters; "\" counts as "/";
//   - no file is written through a symbolic link, and no folder on the way is one;
//   - every length and size is checked against the bytes left before anything is allocated, and
//     a zlib stream must unpack to exactly the size its entry announces;
//   - files are unpacked beside their targets under temporary names and put in place only when
//     every entry of the file has been read: a corrupt or refused file, an error or an abort
//     leaves the folders as they were (files already replaced are put back, folders made are
//     removed).
// Errors (EQzAppContentsError): the system's texts "Invalid File Format!" (not a distribution
// file), "Invalid File Header!" (an entry header cut short or with an impossible name length) and
// "File \"%s\" not Found!"; for any other damage a Russian text beginning "Дистрибутив ...
// повреждён: " that says what is wrong, and for a name or link that would leave its folder one
// that names the file. An abort is a silent EAbort.
//
// Registrations: the libraries, type libraries and the server program of a package are recorded
// under "Зарегистрированные объекты" as always, but COM registration does not exist on this
// system: DoRegFiles reports each of them through OnRegFileError as not done, and runs nothing
// from the package.

#include "catalog/QzAppFolder.h"
#include "catalog/QzContents.h"

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

VORNA_EXCEPTION(EQzAppContentsError, Exception)

enum TQzInstallType : std::uint8_t { itInstall, itUpdate };
enum TQzAppInstallOption : std::uint8_t { ioUpdateAppInfo = 0x01, ioShowAppInList = 0x02 };
using TQzAppInstallOptions = std::uint8_t;

enum TQzAppContentsState {
    csReady,
    csBuildAppFile,
    csWriteSvrFile,
    csExtractFromAppFile,
    csAbortCurrentOperation
};

inline const QByteArray AppContentsSignature = QByteArrayLiteral("QzAppContents");
inline constexpr quint32 AppContentsVersion = 0x00020002;
// Entries of this version and below carry no date.
inline constexpr quint32 AppContentsDatelessVersion = 0x00020001;
inline const QString AppFileFilter = QStringLiteral("Дистрибутивы приложений (*.app)|*.app");
inline const QString AppFileDialogTitle = QStringLiteral("Создание дистрибутива приложения");
// A name longer than this in an entry header is a damaged header.
inline constexpr quint32 MaxAppEntryNameLength = 4096;
// The largest file unpacked into memory (SQL scripts).
inline constexpr quint32 MaxAppScriptSize = 64 * 1024 * 1024;

struct TQzAppContentsExFileHeader {
    QString FileName;
    quint32 FileDir = 0; // TQzFileDir in the low byte
    quint32 Size = 0;
    quint32 PackedSize = 0;
    quint32 FileDate = 0; // packed DOS date-time; 0: none
};

// The save dialog of BuildAppFileDlg, answered by the user interface that owns dialogs: the
// title, the filter, the default extension, the starting folder and the proposed name in; the
// chosen file in `fileName`; false when cancelled.
struct TAppFileDialogRequest {
    QString Title;
    QString Filter;
    QString DefaultExt;
    QString InitialDir;
    QString FileName;
};
using TAppFileDialog = std::function<bool(const TAppFileDialogRequest& request, QString& fileName)>;
void SetAppFileDialog(const TAppFileDialog& dialog);

class TQzAppContents;
using TQzAppProgressEvent = std::function<void(TQzAppContents* sender, int percent)>;
using TQzAppFileProgressEvent =
    std::function<void(TQzAppContents* sender, const QString& fileName, int percent)>;
using TQzAppFileExtractingEvent = std::function<void(TQzAppContents* sender, const QString& fileName,
                                                     const TQzAppContentsExFileHeader& header, bool& allow)>;
using TQzAppFileExtractedEvent = std::function<void(TQzAppContents* sender, const QString& fileName)>;
using TQzAppRegFileErrorEvent =
    std::function<void(TQzAppContents* sender, const QString& fileName, const QString& message)>;

// Why an installation leaves the catalog file `fileName` alone: a console edits it now.
QString CatalogBeingEditedText(const QString& fileName);

// Asks for a file name through the dialog set by SetAppFileDialog (starting in the client Bin
// folder) and builds a distribution file of a copy of `catalog` with itInstall; false when
// cancelled or when no dialog is set.
bool BuildAppFileDlg(const TCustomQzContents& catalog, const QString& name);

class TQzAppContents : public TCustomQzContents {
    VORNA_PERSISTENT(TQzAppContents)

    // The install GUID starts as the catalog's stream key.
    TQzAppContents();
    ~TQzAppContents() override;

    TQzAppContentsState GetState() const noexcept { return m_state; }
    TQzInstallType GetInstallType() const noexcept { return m_installType; }
    void SetInstallType(TQzInstallType type) { m_installType = type; }
    TQzAppInstallOptions GetInstallOptions() const noexcept { return m_installOptions; }
    void SetInstallOptions(TQzAppInstallOptions options) { m_installOptions = options; }
    quint32 GetFormatVersion() const noexcept { return m_formatVersion; }
    // The distribution file last read, without its folder.
    const QString& GetAppFileName() const noexcept { return m_appFileName; }
    bool GetSaveOldFiles() const noexcept { return m_saveOldFiles; }
    void SetSaveOldFiles(bool save) { m_saveOldFiles = save; }
    // Braced text; setting parses one (EConvertError for a bad text).
    QString GetInstallGUID() const;
    void SetInstallGUID(const QString& text);

    // The SQL scripts unpacked into memory (target name and bytes), those the ini script queued
    // (section and bytes), the files to register and the installed-files tree.
    const std::vector<std::pair<QString, QByteArray>>& SQLScripts() const noexcept { return m_sqlScripts; }
    const std::vector<std::pair<QString, QByteArray>>& QueuedSQLScripts() const noexcept { return m_queued; }
    const QStringList& RegFiles() const noexcept { return m_regFiles; }
    TQzTextTree& InstalledTree() const noexcept { return *m_tree; }
    // The extracted script whose file name (without folder) is `name`, ignoring case; nullptr
    // when none.
    const QByteArray* FindSQLStream(const QString& name) const;

    // Writes the distribution file: the header, the catalog and every file of the file list not
    // excluded from installation (a unit of fdUnits followed by its ".dfm" when there is one).
    // The file appears whole or not at all. OnProgress after each file.
    void BuildAppFile(const QString& fileName, TQzInstallType installType);
    // One entry for the file `name` of the folder of `kind`, packed at zlib's best level.
    void WriteFileToStream(QIODevice& stream, const QString& name, TQzFileDir kind);

    // The header and the catalog; an update keeps the catalog's properties without its nodes.
    void LoadFromAppFile(const QString& fileName);
    void GetAppFileHeader(QIODevice& stream);
    // With `peek` the position is restored.
    TQzAppContentsExFileHeader GetExFileHeader(QIODevice& stream, bool peek);
    // Skips the next entry; false at the end of the file.
    bool SkipFile(QIODevice& stream);
    // From the current position, the entry named `name` (ignoring case), the position left at its
    // header; false at the end.
    bool SeekToFile(QIODevice& stream, const QString& name);

    // Installs from `appFile`: the catalog file (itInstall) and every entry, or, with a non-empty
    // list, the catalog file when the list holds its name and the entries the list names. With a
    // `folder` every file goes there, else into the folder of its kind. Then DoRegFiles.
    void ExtractFiles(const QString& appFile, const QStringList* names, const QString& folder);
    // One file (the catalog file by its name); no registration.
    void ExtractFile(const QString& appFile, const QString& name, const QString& folder);

    // The key of the catalog file written by an installation: the install GUID while it is being
    // written, else the catalog's rule.
    TGUID DoGetCryptGUID() override;
    // With SaveOldFiles on: a copy of `fileName` in this installation's backup folder (the
    // backup folder + the installation's date and time "yyyyMMdd-HHmmss" + "/"), the first one
    // only, so that what the installation replaced can be put back by hand.
    void DoSaveOldFile(const QString& fileName);
    // The folder that DoSaveOldFile of this installation fills; empty before its first copy.
    const QString& BackupFolder() const noexcept { return m_backupFolder; }
    // The backup folder: common folder 16 + braced catalog ID + "/", made when missing; false
    // when it cannot be made.
    bool CheckUpdatePath(QString& path);
    // The installed-files tree as backup folder + distribution file name with ".tree".
    void SaveInstalledTree();
    // Reports every file of the registration list (see the top of this file).
    void DoRegFiles();

    // The application's key under the machine hive: registry base 3 (itInstall) or 4
    // (itUpdate) + "\" + braced catalog ID, with FileName, Caption, Date, Hint and Version.
    void UpdateRegistry();
    // True when that key holds a Version not below 0 and not below the catalog's.
    bool CheckRegistry();
    // Deletes the key (`registry`) and the catalog file the installation wrote (`catalogFile`,
    // found whatever the case of its name), reporting 50 and 100 percent; `unused` has no effect.
    // Nothing is deleted when several files of the catalogs folder differ from it only in case.
    void Remove(bool registry, bool catalogFile, bool unused);
    // The catalog file of the site that an installation of this package writes: the catalogs
    // folder's own spelling of the package's catalog name (a catalog is one file whatever the
    // case). EQzAppContentsError naming them when several files differ from it only in case.
    QString SiteCatalogPath() const;
    // The files of the site that installing `appFile` would replace although they are newer than
    // the package's copies (the catalog file against the date of the package file itself), by
    // their names: a newer edit is replaced only when the user agrees.
    QStringList NewerSiteFiles(const QString& appFile);
    void AbortCurrentOperation();

    // Applies the catalog's ini script to ini files of the client Bin folder.
    void UpdateIniFiles();

    TQzAppProgressEvent OnProgress;
    TQzAppFileProgressEvent OnProgressFile;
    TQzAppFileProgressEvent OnProgressRegFile;
    TQzAppFileExtractingEvent OnFileExtracting;
    TQzAppFileExtractedEvent OnFileExtracted;
    // A registration that could not be done; without a handler it goes to the log.
    TQzAppRegFileErrorEvent OnRegFileError;

private:
    class Installation;
    friend class Installation;

    void DoProgress(int percent);
    void CheckAbort();
    // Header and catalog of an open distribution file.
    void ReadAppFile(QIODevice& stream);
    QString SvrFileName() const;
    // The catalog file in `folder` (ending with "/") as SiteCatalogPath finds it there.
    QString CatalogPathIn(const QString& folder) const;
    // Records a file under the folder of `type`.
    void AddInstalledFile(const QString& fileName, TQzAppFolderType type);
    void Extract(const QString& appFile, const QStringList* names, const QString& folder, bool single);
    // The steps of Extract.
    struct EntryTarget;
    // `made`: the package file's date, which the catalog file takes.
    void StageSvrFile(Installation& installation, const QString& folder, const QDateTime& made);
    EntryTarget TargetOf(const TQzAppContentsExFileHeader& header, const QString& folder) const;
    QByteArray ReadScript(QIODevice& file, const TQzAppContentsExFileHeader& header);
    void StageEntry(QIODevice& file, const TQzAppContentsExFileHeader& header, Installation& installation,
                    const QString& target);
    void KeepScripts(std::vector<std::pair<QString, QByteArray>> scripts);
    std::function<void(int percent)> EntryProgress(const TQzAppContentsExFileHeader& header);
    static QString CorruptEntry(const TQzAppContentsExFileHeader& header);
    EQzAppContentsError Damaged(const QString& what) const;
    bool IsCryptedEntry(const QString& name) const;

    TQzAppContentsState m_state = csReady;
    TGUID m_installGUID;
    TQzInstallType m_installType = itInstall;
    TQzAppInstallOptions m_installOptions = 3;
    quint32 m_formatVersion = 0;
    QString m_appFileName;
    bool m_saveOldFiles = true;
    QString m_backupFolder; // of the installation running, made by its first backup
    std::vector<std::pair<QString, QByteArray>> m_sqlScripts;
    std::vector<std::pair<QString, QByteArray>> m_queued;
    QStringList m_regFiles;
    std::unique_ptr<TQzTextTree> m_tree;
};
