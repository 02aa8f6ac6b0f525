/*
 * Packs an application's catalog and files into one package and unpacks such packages onto a site.
 * A package is a header, the length and bytes of the catalog, then a run of entries, each a small
 * header followed by packed data; BuildAppFile writes that order and Extract reads it back. The
 * package header has to be read first, because the format version it stores in the object decides
 * how long the entry headers are. Extract stages files through an Installation and commits them
 * after the last entry, while SQL scripts stay in memory. m_state ties the parts together: it
 * carries abort requests and selects the encryption GUID. The registry, backup and removal methods
 * work from the package name, install type and catalog ID that reading leaves behind.
 */
#include "catalog/QzAppContents.h"

#include "AppFileFormat.h"
#include "AppInstallation.h"
#include "catalog/CatalogEditMark.h"

#include <corelib/BlockCiphers.h>
#include <corelib/CodePages.h>
#include <corelib/ConsoleSettings.h>
#include <registry/TRegistry.h>
#include <variant/SysUtils.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryFile>
#include <variant/SaveFileCommit.h>

#include <cmath>

namespace {

const QByteArray CryptMark = QByteArrayLiteral("QCFS");
// Both sizes count from the signature: 13 signature bytes, 4 of version, 1 of type and 1 of
// options make 19. The old layout runs 5 bytes further, to 24.
constexpr int OldHeaderSize = 24;
constexpr int HeaderSize = 19;

[[noreturn]] void InvalidFormat() {
    throw EQzAppContentsError(QStringLiteral("Invalid File Format!"));
}

[[noreturn]] void InvalidHeader() {
    throw EQzAppContentsError(QStringLiteral("Invalid File Header!"));
}

// An empty total counts as finished, which also avoids dividing by zero. Otherwise the result is
// rounded: 1 of 3 gives 33, 2 of 3 gives 67.
int Percent(qint64 done, qint64 total) {
    return total <= 0 ? 100 : int(std::lround(double(done) / double(total) * 100));
}

// Lengths read from a package are compared with this before they are used to read or seek.
qint64 Left(const QIODevice& stream) {
    return stream.size() - stream.pos();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A dot counts only after the last separator, of either kind: "Main.pas" with ".dfm" becomes
// "Main.dfm", while "a.b/c" keeps its folder and becomes "a.b/c.dfm".
QString ChangeExt(const QString& name, const QString& ext) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype sep = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return (dot > sep ? name.left(dot) : name) + ext;
}

bool HasExt(const QString& name, const char16_t* ext) {
    return name.endsWith(QStringView(ext), Qt::CaseInsensitive);
}

// The files of `folder` named `name` in any case, sorted.
QStringList SpellingsIn(const QString& folder, const QString& name) {
    QStringList same;
    // entryList leaves hidden and system entries out unless asked, and a spelling missed here
    // would let a second file of the same name appear beside it.
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (SameName(entry, name)) same << entry;
    // Sorting makes the order in messages independent of the order in which the directory is
    // listed.
    same.sort();
    return same;
}

QString SeveralSpellings(const QString& folderWord, const QString& name, const QStringList& spellings) {
    return QStringLiteral("в %1 есть несколько файлов с именем %2, различающихся только регистром букв "
                          "(%3); оставьте один из них и повторите установку")
        .arg(folderWord, name, spellings.join(QStringLiteral(", ")));
}

// The name under which `folder` holds the file `name`: the site keeps one spelling of a file
// name, and its programs look names up ignoring case, so a file named in another case is the
// same file and is replaced, not doubled. The exact name wins; several other spellings are
// refused (which of them is meant cannot be told). Empty with `problem` set when refused.
QString FolderSpelling(const QString& folder, const QString& name, QString& problem) {
    const QStringList same = SpellingsIn(folder, name);
    if (same.contains(name)) return name;
    if (same.size() > 1) {
        problem = SeveralSpellings(QStringLiteral("папке"), name, same);
        return QString();
    }
    // With "Main.ini" on disk, a request for "MAIN.INI" returns "Main.ini"; with no such file the
    // requested spelling is used as it is.
    return same.isEmpty() ? name : same.first();
}

struct DialogHolder {
    QMutex lock;
    TAppFileDialog dialog;
};
// A function-local static is built on first use, so a dialog may be registered even while other
// static objects are still being constructed.
DialogHolder& Dialog() {
    static DialogHolder holder;
    return holder;
}

// The state of an operation, back to csReady however it ends.
class StateScope {
public:
    StateScope(TQzAppContentsState& state, TQzAppContentsState during) : m_state(state) { m_state = during; }
    // This runs during exceptions too, so a failed or aborted operation does not block the next
    // one. It sets csReady and not the earlier state, so scopes on one object must not be nested.
    ~StateScope() { m_state = csReady; }

private:
    TQzAppContentsState& m_state;
};

} // namespace

// ---------------------------------------------------------------- dialog

void SetAppFileDialog(const TAppFileDialog& dialog) {
    QMutexLocker guard(&Dialog().lock);
    Dialog().dialog = dialog;
}

// Returns false with nothing built when no dialog is set, the dialog is declined or the file name
// comes back empty. A build that fails leaves as an exception instead.
bool BuildAppFileDlg(const TCustomQzContents& catalog, const QString& name) {
    TAppFileDialog dialog;
    {
        QMutexLocker guard(&Dialog().lock);
        // The dialog is copied under the lock and called after it is released, so a dialog left
        // open does not block SetAppFileDialog.
        dialog = Dialog().dialog;
    }
    if (!dialog) return false;
    const TAppFileDialogRequest request{AppFileDialogTitle, AppFileFilter, QStringLiteral("app"),
                                        DeskClientSettings().GetBinPath(), name};
    QString fileName;
    if (!dialog(request, fileName) || fileName.isEmpty()) return false;
    // The build runs on a separate object, since BuildAppFile changes the state and install type
    // and the catalog passed in is const.
    TQzAppContents contents;
    contents.Assign(catalog);
    contents.BuildAppFile(fileName, itInstall);
    return true;
}

// ---------------------------------------------------------------- object

const TClassInfo& TQzAppContents::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzAppContents>(QStringLiteral("TQzAppContents"), &TCustomQzContents::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TQzAppContents::TQzAppContents() : m_tree(std::make_unique<TQzTextTree>()) {
    // Until SetInstallGUID is called, installed files are encrypted under the same GUID that the
    // base class supplies.
    m_installGUID = TCustomQzContents::DoGetCryptGUID();
    m_tree->SetTypedNodes(true);
}

TQzAppContents::~TQzAppContents() = default;

QString TQzAppContents::GetInstallGUID() const {
    return GUIDToString(m_installGUID);
}

void TQzAppContents::SetInstallGUID(const QString& text) {
    m_installGUID = StringToGUID(text);
}

// The answer depends on m_state: StageSvrFile switches to csWriteSvrFile around its SaveToStream
// to get the installation's own GUID. Building and reading packages run in other states and get
// the base class's GUID.
TGUID TQzAppContents::DoGetCryptGUID() {
    return m_state == csWriteSvrFile ? m_installGUID : TCustomQzContents::DoGetCryptGUID();
}

void TQzAppContents::DoProgress(int percent) {
    if (OnProgress) OnProgress(this, percent);
}

// This only leaves a request; the running loop throws at its next CheckAbort, before it starts
// another file. When nothing is running the call has no effect, so it cannot cancel a later
// operation.
void TQzAppContents::AbortCurrentOperation() {
    if (m_state != csReady) m_state = csAbortCurrentOperation;
}

// EAbort is kept apart from the package errors so that callers can tell a cancelled operation from
// a damaged package.
void TQzAppContents::CheckAbort() {
    if (m_state == csAbortCurrentOperation) throw EAbort(QStringLiteral("Operation aborted"));
}

// Scripts are kept under their full target path, but the search compares the bare file name and
// the first match wins. The pointer leads into m_sqlScripts, so it must not be held across another
// extraction, which may replace or move the bytes. Null means there is no such script.
const QByteArray* TQzAppContents::FindSQLStream(const QString& name) const {
    for (const auto& [fileName, bytes] : m_sqlScripts)
        if (SameName(QFileInfo(fileName).fileName(), name)) return &bytes;
    return nullptr;
}

// "demo.app" gives "demo.svr". The package name has to be set first, by LoadFromAppFile or
// Extract; an empty one would give just ".svr", which is why Remove tests for it.
QString TQzAppContents::SvrFileName() const {
    return ChangeExt(m_appFileName, QStringLiteral(".svr"));
}

// A listed file goes by its own flag. A form missing from the list follows its unit, because
// BuildAppFile adds forms that way: an unlisted "Main.dfm" is encrypted when "Main.pas" is. Other
// unlisted names count as plain.
bool TQzAppContents::IsCryptedEntry(const QString& name) const {
    const TQzFileList& files = GetFileList();
    for (int i = 0; i < files.Count(); ++i)
        if (SameName(files[i], name)) return (files.GetFileFlags(i) & cfCrypted) != 0;
    if (!HasExt(name, u".dfm")) return false;
    const QString unit = ChangeExt(name, QStringLiteral(".pas"));
    for (int i = 0; i < files.Count(); ++i)
        if (SameName(files[i], unit)) return (files.GetFileFlags(i) & cfCrypted) != 0;
    return false;
}

// ---------------------------------------------------------------- building

void TQzAppContents::WriteFileToStream(QIODevice& stream, const QString& name, TQzFileDir kind) {
    // The name must stay below the folder of its kind; an empty result here means that it does
    // not.
    const QString relative = ConfinedRelativePath(name);
    const QString folder = DeskClientSettings().GetPaths(kind);
    if (relative.isEmpty() || folder.isEmpty())
        throw EQzAppContentsError(
            QStringLiteral("Недопустимое имя файла \"%1\" в списке файлов содержания").arg(name));
    // The name is encoded and decoded again for comparison. A character that code page 1251 lacks
    // would otherwise be changed, and the file would be unpacked under a different name.
    const QByteArray encoded = StrToCp1251(name);
    if (Cp1251ToStr(encoded) != name)
        throw EQzAppContentsError(
            QStringLiteral("Имя файла \"%1\" не записывается в кодировке 1251").arg(name));
    QFile file(folder + relative);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл \"%1\"").arg(file.fileName()));
    const qint64 size = file.size();
    // The size field of an entry has 32 bits, so 4294967295 bytes is the largest size it can hold.
    if (size > qint64(0xFFFFFFFFu))
        throw EQzAppContentsError(QStringLiteral("Файл \"%1\" слишком велик для дистрибутива").arg(name));
    auto progress = [&](int percent) {
        if (OnProgressFile) OnProgressFile(this, name, percent);
    };
    progress(size == 0 ? 100 : 0);
    // The packed bytes are held in memory because their length has to be written ahead of them.
    const QByteArray packed = DeflateBest(file, size, progress);

    // Entry layout, in little-endian 32-bit words: the name length in bytes, the name itself, then
    // folder kind, size, packed size, DOS date and two zero words. The six words after the name
    // are the 24 bytes that GetExFileHeader reads, so both methods must change together.
    WriteLE32(stream, quint32(encoded.size()));
    if (stream.write(encoded) != encoded.size()) throw EWriteError(QStringLiteral("Ошибка записи потока"));
    WriteLE32(stream, quint32(kind));
    WriteLE32(stream, quint32(size));
    WriteLE32(stream, quint32(packed.size()));
    WriteLE32(stream, ToDosDateTime(QFileInfo(file).lastModified()));
    WriteLE32(stream, 0);
    WriteLE32(stream, 0);
    if (stream.write(packed) != packed.size()) throw EWriteError(QStringLiteral("Ошибка записи потока"));
}

void TQzAppContents::BuildAppFile(const QString& fileName, TQzInstallType installType) {
    // QSaveFile collects the output in a temporary file, so an abort or error before the commit
    // leaves an existing package of that name as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Не удалось создать файл \"%1\"").arg(fileName));
    StateScope state(m_state, csBuildAppFile);
    m_installType = installType;

    file.write(AppContentsSignature);
    WriteLE32(file, AppContentsVersion);
    // These two bytes complete the 19-byte header, after 13 of signature and 4 of version.
    const char typeAndOptions[2] = {char(m_installType), char(m_installOptions)};
    file.write(typeAndOptions, 2);
    // The catalog goes through a buffer because its length precedes it in the package.
    QBuffer catalog;
    catalog.open(QIODevice::WriteOnly);
    SaveToStream(catalog);
    WriteLE32(file, quint32(catalog.data().size()));
    file.write(catalog.data());

    const TQzFileList& files = GetFileList();
    // A bit mask with one bit per folder kind, tested below with 1u << kind.
    const TQzFileDirs known =
        FileDirSet({fdUnits, fdBin, fdAppData, fdSysData, fdHelp, fdDatabase, fdPublic, fdReports, fdSchemes,
                    fdTemp, fdRoot, fdUpdate, fdContents, fdForms});
    for (int i = 0; i < files.Count(); ++i) {
        CheckAbort();
        if (!(files.GetFileFlags(i) & cfExcludeFromInstall)) {
            const int kind = files.GetFileDir(i);
            // The range is tested before the shift, since shifting by a negative or too large
            // count is undefined.
            if (kind < 0 || kind > 15 || !(known & (1u << kind)))
                throw EQzAppContentsError(
                    QStringLiteral("Файл \"%1\" списка файлов содержания относится к неизвестной папке %2")
                        .arg(files[i])
                        .arg(kind));
            WriteFileToStream(file, files[i], TQzFileDir(kind));
            // A unit's form travels with it without being listed: "Main.pas" brings "Main.dfm" if
            // that file exists. The name comparison keeps a listed .dfm from being paired with
            // itself, and a unit without a form is simply written alone.
            if (kind == fdUnits) {
                const QString form = ChangeExt(files[i], QStringLiteral(".dfm"));
                const QString relative = ConfinedRelativePath(form);
                if (!SameName(form, files[i]) && !relative.isEmpty() &&
                    QFileInfo(DeskClientSettings().GetPaths(fdUnits) + relative).isFile())
                    WriteFileToStream(file, form, fdUnits);
            }
        }
        DoProgress(Percent(i, files.Count()));
    }
    if (!CommitSaveFile(file))
        throw EWriteError(QStringLiteral("Не удалось записать файл \"%1\"").arg(fileName));
}

// ---------------------------------------------------------------- reading

void TQzAppContents::GetAppFileHeader(QIODevice& stream) {
    char header[OldHeaderSize];
    // Only the 19 bytes common to both layouts are read at first. Reading 24 at once would swallow
    // the catalog length and the first catalog byte of a newer package.
    if (!ReadExact(stream, header, HeaderSize) || QByteArray(header, 13) != AppContentsSignature)
        InvalidFormat();
    const quint32 version = LE32(header + 13);
    quint8 type = quint8(header[17]);
    quint8 options = quint8(header[18]);
    // The third byte of the version tells the layouts apart: 0x00010002 has 1 there and is
    // complete at 19 bytes, while 0x00000102 has 0 and belongs to the old layout. That one keeps
    // its type at offset 20 and is given fixed options.
    if (((version >> 16) & 0xFF) == 0) {
        if (!ReadExact(stream, header + HeaderSize, OldHeaderSize - HeaderSize)) InvalidFormat();
        type = quint8(header[20]);
        options = 3;
    }
    // The type is checked before it is cast to the enum, because it later selects the registry key
    // and whether a catalog file is installed.
    if (type > itUpdate)
        throw EQzAppContentsError(
            QStringLiteral("Дистрибутив повреждён: неизвестный вид установки %1").arg(type));
    // The fields are assigned after the last check, so a refused header leaves the earlier values
    // in place.
    m_formatVersion = version;
    m_installType = TQzInstallType(type);
    m_installOptions = options;
}

void TQzAppContents::ReadAppFile(QIODevice& stream) {
    GetAppFileHeader(stream);
    char length[4];
    // The length is compared with what is left in the stream before it is used, so a damaged value
    // cannot ask for more bytes than the package holds. After the read the stream stands at the
    // first entry.
    if (!ReadExact(stream, length, 4) || LE32(length) > quint64(Left(stream)))
        throw EQzAppContentsError(QStringLiteral("Дистрибутив повреждён: содержание обрезано"));
    QByteArray catalog = stream.read(LE32(length));
    QBuffer buffer(&catalog);
    buffer.open(QIODevice::ReadOnly);
    // Errors from loading the catalog are reported as a damaged package. EAbort is caught first
    // and passed on, so that a cancellation is not reported as damage.
    try {
        LoadFromStream(buffer);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EQzAppContentsError(
            QStringLiteral("Дистрибутив повреждён: содержание не читается (%1)").arg(e.Message()));
    }
    if (m_installType == itUpdate) Clear();
}

void TQzAppContents::LoadFromAppFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл \"%1\"").arg(fileName));
    // This reads the header and catalog but no entries. The package name is stored only once that
    // has succeeded.
    ReadAppFile(file);
    m_appFileName = QFileInfo(fileName).fileName();
}

// With peek the stream returns to the start of the entry; without it the stream is left at the
// packed data. m_formatVersion must already come from this package, or the fields are read with
// the wrong length.
TQzAppContentsExFileHeader TQzAppContents::GetExFileHeader(QIODevice& stream, bool peek) {
    const qint64 start = stream.pos();
    TQzAppContentsExFileHeader header;
    char word[4];
    if (!ReadExact(stream, word, 4)) InvalidHeader();
    const quint32 nameLength = LE32(word);
    // A zero length is refused along with excessive ones, since an entry without a name has no
    // target.
    if (nameLength == 0 || nameLength > MaxAppEntryNameLength || nameLength > quint64(Left(stream)))
        InvalidHeader();
    header.FileName = Cp1251ToStr(stream.read(nameLength));
    // Older packages have 12 bytes here (folder, size, packed size). Later ones have 24, of which
    // the date is used and the last two words are read and dropped.
    const bool dated = m_formatVersion > AppContentsDatelessVersion;
    char fields[24];
    if (!ReadExact(stream, fields, dated ? 24 : 12)) InvalidHeader();
    header.FileDir = LE32(fields);
    header.Size = LE32(fields + 4);
    header.PackedSize = LE32(fields + 8);
    // An entry without a date is given the current time, so the installed file is dated at its
    // unpacking.
    header.FileDate = dated ? LE32(fields + 12) : ToDosDateTime(QDateTime::currentDateTime());
    // This check guarantees that the end of the entry lies inside the package, which the seeks in
    // SkipFile, Extract and NewerSiteFiles rely on.
    if (header.PackedSize > quint64(Left(stream)))
        throw EQzAppContentsError(
            QStringLiteral("Дистрибутив повреждён: данные файла \"%1\" обрезаны").arg(header.FileName));
    if (peek) stream.seek(start);
    return header;
}

bool TQzAppContents::SkipFile(QIODevice& stream) {
    if (stream.atEnd()) return false;
    const TQzAppContentsExFileHeader header = GetExFileHeader(stream, false);
    stream.seek(stream.pos() + header.PackedSize);
    return true;
}

// The search runs forward from the current position. It peeks at each header, so on a match the
// stream stands at the start of that entry and the caller can read the header again; on failure it
// stands at the end.
bool TQzAppContents::SeekToFile(QIODevice& stream, const QString& name) {
    while (!stream.atEnd()) {
        if (SameName(GetExFileHeader(stream, true).FileName, name)) return true;
        SkipFile(stream);
    }
    return false;
}

// ---------------------------------------------------------------- installing

void TQzAppContents::AddInstalledFile(const QString& fileName, TQzAppFolderType type) {
    // Scripts are kept in memory and not installed as files, so they get no node.
    if (HasExt(fileName, u".sql")) return;
    auto* top = dynamic_cast<TQzAppFolder*>(m_tree->GetFirstChild(nullptr));
    // The tree has three levels: one root for the application, below it one folder per folder
    // type, and below those the bare file names. The root and the folders are made when the first
    // file needs them.
    if (!top) {
        top = static_cast<TQzAppFolder*>(m_tree->AddChild(nullptr, &TQzAppFolder::StaticClass()));
        top->SetFolderType(aftRoot);
        top->SetCatalogID(GetID());
        top->SetText(GetCaption());
        top->SetHint(GetHint());
    }
    TQzAppFolder* folder = nullptr;
    for (TCustomQzNode* child = top->GetFirstChild(); child && !folder; child = child->GetNextSibling())
        if (auto* candidate = dynamic_cast<TQzAppFolder*>(child);
            candidate && candidate->GetFolderType() == type)
            folder = candidate;
    if (!folder) {
        folder = static_cast<TQzAppFolder*>(m_tree->AddChild(top, &TQzAppFolder::StaticClass()));
        folder->SetFolderType(type);
        folder->SetCatalogID(GetID());
        folder->SetText(AppFolderText(type));
    }
    m_tree->AddChild(folder, QFileInfo(fileName).fileName());
    // The registration list keeps the full name, as opposed to the tree, and holds it once even if
    // the file is added again.
    if (type == aftRegFiles && !m_regFiles.contains(fileName)) m_regFiles.append(fileName);
}

namespace {

// Which entries an extraction takes: the one asked for, those listed, or all.
class EntrySelection {
public:
    // The list is held by pointer and must outlive the selection. In single mode its first name is
    // the one asked for; a null list gives an empty name.
    EntrySelection(const QStringList* names, bool single)
        : m_names(names), m_single(single), m_requested(single && names ? names->value(0) : QString()) {}
    bool Single() const noexcept { return m_single; }
    const QString& Requested() const noexcept { return m_requested; }
    bool Takes(const QString& name) const {
        if (m_single) return SameName(name, m_requested);
        // Both a null list and an empty one mean every entry.
        if (!m_names || m_names->isEmpty()) return true;
        return std::any_of(m_names->begin(), m_names->end(),
                           [&](const QString& listed) { return SameName(listed, name); });
    }
    // How many entries the progress counts.
    int Total(int listed) const {
        return m_single ? 1 : (m_names && !m_names->isEmpty() ? int(m_names->size()) : listed);
    }

private:
    const QStringList* m_names;
    bool m_single;
    QString m_requested;
};

} // namespace

// Where an entry goes.
struct TQzAppContents::EntryTarget {
    QString base;     // the folder of its kind, or the folder asked for
    QString relative; // the checked name below it
    // The parts are joined without a separator, so the base has to end with a slash.
    QString path() const { return base + relative; }
};

// The catalog file and the entries are staged one after another and take effect together at
// Commit. Scripts are kept and registrations reported only after that, so an exception on the way
// changes neither m_sqlScripts nor the site's files.
void TQzAppContents::Extract(const QString& appFile, const QStringList* names, const QString& folder,
                             bool single) {
    const EntrySelection selection(names, single);
    QFile file(appFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл \"%1\"").arg(appFile));
    // A full extraction starts with an empty tree and registration list; extracting a single file
    // leaves both as they were.
    if (!single) {
        m_tree->Clear();
        m_regFiles.clear();
    }
    std::vector<std::pair<QString, QByteArray>> scripts;
    {
        // The block ends the state before the scripts are kept and registrations are reported, so
        // an abort requested during those steps has no effect.
        StateScope state(m_state, csExtractFromAppFile);
        // Each installation keeps what it replaces in a backup folder of its own.
        m_backupFolder.clear();
        ReadAppFile(file);
        // The name has to be set before SvrFileName is called below, which derives the catalog
        // file's name from it.
        m_appFileName = QFileInfo(appFile).fileName();
        Installation installation(*this);
        if (selection.Takes(SvrFileName()) && m_installType == itInstall)
            StageSvrFile(installation, folder, QFileInfo(appFile).lastModified());

        // The catalog file is written from the loaded catalog and is not searched for among the
        // entries, so a single request for it skips both the search and the loop.
        const bool seekOne = single && !SameName(selection.Requested(), SvrFileName());
        if (seekOne && !SeekToFile(file, selection.Requested()))
            throw EQzAppContentsError(QStringLiteral("File \"%1\" not Found!").arg(selection.Requested()));
        const int total = selection.Total(GetFileList().Count());
        int done = 0;
        while ((!single || seekOne) && !file.atEnd()) {
            CheckAbort();
            const TQzAppContentsExFileHeader header = GetExFileHeader(file, false);
            // The end of the entry is fixed before its data is touched, so the next header is
            // found whether the entry was unpacked, not selected or refused by the handler.
            const qint64 next = file.pos() + header.PackedSize;
            if (selection.Takes(header.FileName)) {
                const EntryTarget target = TargetOf(header, folder);
                bool allow = true;
                // The handler can refuse an entry through allow. A refused entry does not count as
                // done, so a single extraction goes on to look for another entry of that name.
                if (OnFileExtracting) OnFileExtracting(this, target.path(), header, allow);
                if (allow) {
                    if (HasExt(target.relative, u".sql"))
                        scripts.emplace_back(target.path(), ReadScript(file, header));
                    else
                        StageEntry(file, header, installation, target.path());
                    ++done;
                    if (!single) DoProgress(Percent(done, total));
                }
            }
            file.seek(next);
            if (single && done > 0) break;
        }
        installation.Commit();
    }
    KeepScripts(std::move(scripts));
    if (!single) DoRegFiles();
}

EQzAppContentsError TQzAppContents::Damaged(const QString& what) const {
    return EQzAppContentsError(QStringLiteral("Дистрибутив \"%1\" повреждён: %2").arg(m_appFileName, what));
}

// The catalog file, written from the catalog as read (installations only).
void TQzAppContents::StageSvrFile(Installation& installation, const QString& folder, const QDateTime& made) {
    const QString target =
        folder.isEmpty() ? SiteCatalogPath() : CatalogPathIn(QDir(folder).absolutePath() + u'/');
    if (const QString refusal = TargetRefusal(QFileInfo(target).absolutePath(), QFileInfo(target).fileName());
        !refusal.isEmpty())
        throw EQzAppContentsError(QStringLiteral("Файл содержания не установлен: %1").arg(refusal));
    const QString temp = installation.Stage(target, true);
    installation.HoldEditMark(target);
    // From here DoGetCryptGUID returns the installation's GUID for the SaveToStream below.
    m_state = csWriteSvrFile;
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Не удалось создать файл \"%1\"").arg(target));
    // The output is flushed before the date is set, as bytes written later would move the
    // modification time again.
    SaveToStream(out);
    // The catalog file is the package's copy: it bears the package's date, so that work done on
    // it afterwards is told apart as newer.
    if (made.isValid() && (!out.flush() || !out.setFileTime(made, QFileDevice::FileModificationTime)))
        throw EWriteError(QStringLiteral("Не удалось установить дату файла \"%1\"").arg(target));
    // The state goes back only if it is still the one set above. An abort requested meanwhile has
    // replaced it and must survive until Extract calls CheckAbort.
    if (m_state == csWriteSvrFile) m_state = csExtractFromAppFile;
}

// Where an entry goes: below the folder of its kind, or below the folder asked for; a name that
// would leave it, or a target that may not be written, is refused.
TQzAppContents::EntryTarget TQzAppContents::TargetOf(const TQzAppContentsExFileHeader& header,
                                                     const QString& folder) const {
    EntryTarget target;
    target.relative = ConfinedRelativePath(header.FileName);
    if (target.relative.isEmpty())
        throw Damaged(QStringLiteral("недопустимое имя файла \"%1\"").arg(header.FileName));
    if (folder.isEmpty()) {
        // The folder kind is the low byte of the field, so 0x0105 means kind 5. It is compared
        // with the last known kind before the cast to the enum.
        const quint32 kind = header.FileDir & 0xFF;
        target.base = kind <= fdForms ? DeskClientSettings().GetPaths(TQzFileDir(kind)) : QString();
        if (target.base.isEmpty())
            throw Damaged(
                QStringLiteral("неизвестная папка %1 у файла \"%2\"").arg(kind).arg(header.FileName));
    } else {
        // With a folder given, the entry's own kind is ignored and the relative name alone decides
        // the place.
        target.base = QDir(folder).absolutePath() + u'/';
    }
    // Scripts are kept in memory, never written.
    if (!HasExt(target.relative, u".sql")) {
        // "sub/Main.ini" splits into "sub/" and "Main.ini". Without a slash the index is -1, which
        // makes the folder part empty and the leaf the whole name.
        const qsizetype slash = target.relative.lastIndexOf(u'/');
        const QString dir = target.relative.left(slash + 1);
        QString problem;
        const QString leaf = FolderSpelling(target.base + dir, target.relative.mid(slash + 1), problem);
        QString refusal = problem;
        // The spelling found on disk is put into the target first, so that TargetRefusal judges
        // the name that will really be written.
        if (refusal.isEmpty()) {
            target.relative = dir + leaf;
            refusal = TargetRefusal(target.base, target.relative);
        }
        if (!refusal.isEmpty())
            throw EQzAppContentsError(
                QStringLiteral("Файл \"%1\" дистрибутива не установлен: %2").arg(header.FileName, refusal));
    }
    return target;
}

TPackProgress TQzAppContents::EntryProgress(const TQzAppContentsExFileHeader& header) {
    // The name is captured by value, so the callback does not depend on the header staying alive;
    // it does need this object.
    TPackProgress progress = [this, name = header.FileName](int percent) {
        if (OnProgressFile) OnProgressFile(this, name, percent);
    };
    progress(header.Size == 0 ? 100 : 0);
    return progress;
}

QString TQzAppContents::CorruptEntry(const TQzAppContentsExFileHeader& header) {
    return QStringLiteral("данные файла \"%1\" испорчены").arg(header.FileName);
}

// An SQL script entry, unpacked into memory.
QByteArray TQzAppContents::ReadScript(QIODevice& file, const TQzAppContentsExFileHeader& header) {
    const TPackProgress progress = EntryProgress(header);
    // The declared size is checked before unpacking, so an oversized script is refused before
    // memory is spent on it.
    if (header.Size > MaxAppScriptSize)
        throw Damaged(
            QStringLiteral("сценарий \"%1\" больше %2 байт").arg(header.FileName).arg(MaxAppScriptSize));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // An empty script has nothing to inflate and comes back as an empty array.
    if (header.Size > 0 && !InflateExact(file, header.PackedSize, header.Size, sink, progress))
        throw Damaged(CorruptEntry(header));
    return sink.data();
}

// A file entry, unpacked into a temporary file staged beside its target (encrypted where the catalog says
// so), with the entry's date.
void TQzAppContents::StageEntry(QIODevice& file, const TQzAppContentsExFileHeader& header,
                                Installation& installation, const QString& target) {
    const TPackProgress progress = EntryProgress(header);
    const QString temp = installation.Stage(target, false);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Не удалось создать файл \"%1\"").arg(target));
    // An empty entry stays an empty file, without mark or encryption, even if the catalog flags it
    // as encrypted.
    if (header.Size > 0 && IsCryptedEntry(header.FileName)) {
        // The plain bytes stay beside the target, as private as the target itself.
        QTemporaryFile plain(QFileInfo(temp).absolutePath() + QStringLiteral("/.plain-XXXXXX"));
        // Encryption reads from a stream, so the entry is inflated to this file first.
        // QTemporaryFile deletes it at the end of the block, also when an exception leaves it.
        if (!plain.open()) throw EFCreateError(QStringLiteral("Не удалось создать временный файл"));
        if (!InflateExact(file, header.PackedSize, header.Size, plain, progress))
            throw Damaged(CorruptEntry(header));
        // Inflating leaves the position at the end; encryption has to start from the first byte.
        plain.seek(0);
        // The mark goes in unencrypted, ahead of the encrypted bytes.
        out.write(CryptMark);
        TDESCipher(m_installGUID.ToBytes()).EncryptStream(plain, out);
    } else if (header.Size > 0 && !InflateExact(file, header.PackedSize, header.Size, out, progress)) {
        throw Damaged(CorruptEntry(header));
    }
    // Results of single writes are not tested above. Flushing and then asking for the error state
    // catches a failure such as a full disk before the installation is committed.
    if (!out.flush() || out.error() != QFileDevice::NoError)
        throw EWriteError(QStringLiteral("Не удалось записать файл \"%1\"").arg(target));
    // The date is set on the open file: nothing is written to it afterwards.
    if (header.FileDate > 0)
        if (const QDateTime date = FromDosDateTime(header.FileDate);
            date.isValid() && !out.setFileTime(date, QFileDevice::FileModificationTime))
            throw EWriteError(QStringLiteral("Не удалось установить дату файла \"%1\"").arg(target));
    out.close();
}

// The scripts read join those kept, one per name.
void TQzAppContents::KeepScripts(std::vector<std::pair<QString, QByteArray>> scripts) {
    // Scripts are matched by full target path, ignoring case. A newer one replaces the bytes but
    // keeps the old position, so the order remains that of first arrival.
    for (auto& script : scripts) {
        auto same = std::find_if(m_sqlScripts.begin(), m_sqlScripts.end(),
                                 [&](const auto& kept) { return SameName(kept.first, script.first); });
        if (same != m_sqlScripts.end())
            same->second = std::move(script.second);
        else
            m_sqlScripts.push_back(std::move(script));
    }
}

void TQzAppContents::ExtractFiles(const QString& appFile, const QStringList* names, const QString& folder) {
    Extract(appFile, names, folder, false);
}

void TQzAppContents::ExtractFile(const QString& appFile, const QString& name, const QString& folder) {
    // The list is a local variable because the selection inside Extract keeps a pointer to it
    // during the call.
    const QStringList names{name};
    Extract(appFile, &names, folder, true);
}

// ---------------------------------------------------------------- backups and registrations

bool TQzAppContents::CheckUpdatePath(QString& path) {
    // The folder is named after the catalog's ID, so the catalog has to be loaded before. The path
    // ends with a slash for callers to append to, and mkpath also succeeds if the folder already
    // exists.
    const QString base = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UpdateDir));
    if (base.isEmpty()) return false;
    path = base + GUIDToString(GetID()) + u'/';
    return QDir().mkpath(path);
}

void TQzAppContents::DoSaveOldFile(const QString& fileName) {
    if (!m_saveOldFiles || !QFileInfo(fileName).isFile()) return;
    // The folder is made when the first existing file has to be saved and then shared by the rest
    // of the installation. Extract clears the name at its start, so the next installation gets
    // another folder.
    if (m_backupFolder.isEmpty()) {
        QString folder;
        if (!CheckUpdatePath(folder)) return;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString candidate = folder + stamp;
        // A second installation within the same second gets the suffix "-2", a third "-3". The
        // link test is needed because exists() follows links and returns false for a dangling one.
        for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
            candidate = folder + stamp + u'-' + QString::number(n);
        if (!QDir().mkpath(candidate)) return;
        m_backupFolder = candidate + u'/';
    }
    const QString copy = m_backupFolder + QFileInfo(fileName).fileName();
    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink() || !QFileInfo(fileName).isFile()) return;
    // The copy is made read-only, whatever permissions the original had.
    if (QFile::copy(fileName, copy))
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void TQzAppContents::SaveInstalledTree() {
    QString folder;
    if (!CheckUpdatePath(folder))
        throw EFCreateError(
            QStringLiteral("Не удалось создать папку резервных копий приложения \"%1\"").arg(GetCaption()));
    // For "demo.app" the tree is stored as "demo.tree" in the application's update folder, beside
    // the dated backups.
    m_tree->SaveToFile(folder + ChangeExt(m_appFileName, QStringLiteral(".tree")));
}

// Nothing is registered here: for each listed file a message says that this kind of registration
// is not supported, and it goes to OnRegFileError or, without a handler, to the warning log.
void TQzAppContents::DoRegFiles() {
    const int count = int(m_regFiles.size());
    for (int i = 0; i < count; ++i) {
        const QString& fileName = m_regFiles[i];
        // The user reads the file's name; where it lies is the installation's business.
        const QString shownName = QFileInfo(fileName).fileName();
        if (OnProgressRegFile) OnProgressRegFile(this, shownName + QStringLiteral("..."), Percent(i, count));
        const QString upper = shownName.toUpper();
        const QString what = upper.endsWith(u".TLB") ? QStringLiteral("регистрация библиотек типов")
                             : upper == u"SERVERHOST.EXE"
                                 ? QStringLiteral("регистрация классов COM сервера приложений")
                                 : QStringLiteral("регистрация серверов COM");
        const QString message =
            QStringLiteral("Регистрация \"%1\" не выполнена: %2 в Linux не поддерживается")
                .arg(shownName, what);
        if (OnRegFileError)
            OnRegFileError(this, fileName, message);
        else
            qWarning("%s", qUtf8Printable(message));
    }
    // The loop counts files already passed, so four files report 0, 25, 50 and 75. This last call,
    // with an empty name, brings the figure to 100.
    if (OnProgressRegFile) OnProgressRegFile(this, QString(), 100);
}

namespace {

// Updates and installations have separate bases, so one ID can have a key under each. Writing,
// checking and removing all use this function and find the same key only with the same install
// type.
QString ApplicationKey(TQzInstallType type, const TGUID& id) {
    return TDeskClientSettings::GetRegistryBase(type == itUpdate ? 4 : 3) + u'\\' + GUIDToString(id);
}

} // namespace

void TQzAppContents::UpdateRegistry() {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    const QString key = ApplicationKey(m_installType, GetID());
    if (!registry.OpenKey(key, true))
        throw ERegistryException(QStringLiteral("Не удалось открыть раздел реестра %1").arg(key));
    registry.WriteString(QStringLiteral("FileName"), m_appFileName);
    registry.WriteString(QStringLiteral("Caption"), GetCaption());
    registry.WriteDateTime(QStringLiteral("Date"), Now());
    registry.WriteString(QStringLiteral("Hint"), GetHint());
    registry.WriteInteger(QStringLiteral("Version"), qint32(GetAppVersion()));
}

// True when the registered version is the same as the catalog's or newer: 5 registered satisfies 5
// but not 6. A missing key, a negative version or a registry error counts as not installed.
bool TQzAppContents::CheckRegistry() {
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(ApplicationKey(m_installType, GetID()))) return false;
        const int version = registry.ReadInteger(QStringLiteral("Version"));
        return version >= 0 && version >= qint32(GetAppVersion());
    } catch (const Exception&) {
        return false;
    }
}

QString CatalogBeingEditedText(const QString& fileName) {
    return QStringLiteral(
               "файл содержания %1 открыт для редактирования в редакторе содержания; закройте его там и "
               "повторите установку")
        .arg(fileName);
}

// The folder must end with a slash. An existing file keeps its spelling, and several spellings are
// refused because it cannot be told which one is the catalog.
QString TQzAppContents::CatalogPathIn(const QString& folder) const {
    const QString name = SvrFileName();
    const QStringList same = SpellingsIn(folder, name);
    if (same.size() > 1)
        throw EQzAppContentsError(SeveralSpellings(QStringLiteral("папке содержания"), name, same));
    return folder + (same.isEmpty() ? name : same.first());
}

QString TQzAppContents::SiteCatalogPath() const {
    return CatalogPathIn(DeskClientSettings().GetCommonFullPath(1));
}

// The catalog is stepped over and not loaded, but the header still replaces the object's format
// version, install type and options. The site catalog is looked up by the stored package name, so
// LoadFromAppFile should have run on the same package before.
QStringList TQzAppContents::NewerSiteFiles(const QString& appFile) {
    // A file date of the package counts to the two seconds its format keeps.
    constexpr qint64 DateSlackMs = 2000;
    QStringList newer;
    QFile file(appFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл \"%1\"").arg(appFile));
    GetAppFileHeader(file);
    char length[4];
    if (!ReadExact(file, length, 4) || LE32(length) > quint64(Left(file)))
        throw EQzAppContentsError(QStringLiteral("Дистрибутив повреждён: содержание обрезано"));
    file.seek(file.pos() + LE32(length));
    if (m_installType == itInstall) {
        // The package holds the catalog as it was when the package was made.
        const QFileInfo site(SiteCatalogPath());
        const QDateTime made = QFileInfo(appFile).lastModified();
        // StageSvrFile gives the installed catalog the package's date, so an untouched one
        // compares as equal. A catalog two seconds later than the package still passes; three
        // seconds later it is listed.
        if (site.isFile() && made.isValid() && site.lastModified() > made.addMSecs(DateSlackMs))
            newer << site.fileName();
    }
    while (!file.atEnd()) {
        const TQzAppContentsExFileHeader header = GetExFileHeader(file, false);
        const qint64 next = file.pos() + header.PackedSize;
        // Scripts have no file on the site to compare with. Entries from dateless packages carry
        // the current time, so their site files do not normally count as newer.
        if (!HasExt(header.FileName, u".sql") && header.FileDate > 0) {
            // TargetOf throws for an entry that could not be installed, so such a package is
            // already refused here, before anything is written.
            const QFileInfo site(TargetOf(header, QString()).path());
            const QDateTime packed = FromDosDateTime(header.FileDate);
            if (site.isFile() && packed.isValid() && site.lastModified() > packed.addMSecs(DateSlackMs))
                newer << site.fileName();
        }
        file.seek(next);
    }
    return newer;
}

// Only the registry key and the catalog file are removed; the application's installed files and
// backups stay.
void TQzAppContents::Remove(bool registry, bool catalogFile, bool) {
    // Which file is the catalog is settled before anything goes.
    const QString catalog = catalogFile && !m_appFileName.isEmpty() ? SiteCatalogPath() : QString();
    // A catalog held by an editor stops the removal while the registry key is still there, so a
    // refusal leaves everything as it was.
    if (!catalog.isEmpty() && TCatalogEditMark::HeldElsewhere(catalog))
        throw EQzAppContentsError(CatalogBeingEditedText(QFileInfo(catalog).fileName()));
    if (registry) {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        const QString key = ApplicationKey(m_installType, GetID());
        if (reg.KeyExists(key)) reg.DeleteKey(key);
    }
    DoProgress(50);
    if (!catalog.isEmpty()) QFile::remove(catalog);
    DoProgress(100);
}
