/*
 * Helpers for paths, files, folders and system names, built on Qt and a few POSIX calls. Failures
 * come back as values: text queries give an empty string, sizes and ages give -1, actions give
 * false. The two functions that add or take off a trailing separator also serve the folder and
 * temporary-name functions. Text is written as UTF-8 and read back as UTF-8 or, when it does not
 * decode, as code page 1251.
 */
#include "corelib/Files.h"

#include "corelib/CodePages.h"

#include <registry/Registry.h>
#include <variant/SaveFileCommit.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

bool IsForbidden(QChar c) {
    return c.unicode() < 32 || c == u'*' || c == u'/' || c == u':' || c == u'<' || c == u'>' || c == u'?' ||
           c == u'\\';
}

// A dangling link, a socket or a device is neither directory nor file and so counts as faSysFile.
// Read-only means that this process may not write to the entry.
int AttributesOf(const QFileInfo& info) {
    int attributes = 0;
    if (info.isDir())
        attributes |= faDirectory;
    else if (info.isFile())
        attributes |= faArchive;
    else
        attributes |= faSysFile;
    if (info.fileName().startsWith(u'.')) attributes |= faHidden;
    if (!info.isWritable()) attributes |= faReadOnly;
    return attributes;
}

// The length check counts encoded bytes, not characters, and the flush brings out a write error
// that buffering would otherwise hide.
bool AppendText(const QString& name, const QString& text) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray bytes = text.toUtf8();
    return f.write(bytes) == bytes.size() && f.flush();
}

// The whole file anew, through a temporary file that replaces it: an error or a crash on the way
// leaves the old text.
bool ReplaceText(const QString& name, const QString& text) {
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    return f.write(bytes) == bytes.size() && CommitSaveFile(f);
}

// Yields -1 for an empty path or a failed call. The free figure uses f_bavail, the blocks open to
// unprivileged users, so it can be below the total of unused blocks.
qint64 VolumeFigure(const QString& path, bool free) {
    struct statvfs st {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return qint64((free ? st.f_bavail : st.f_blocks) * st.f_frsize);
}

} // namespace

// Appends "/", but leaves an empty path, or one that ends in either separator, as it is.
QString AddBackslash(const QString& s) {
    if (s.isEmpty() || IsSeparator(s.back())) return s;
    return s + u'/';
}

// Takes off one separator at most, and keeps a path of one character, so the root "/" survives.
QString DeleteBackslash(const QString& s) {
    if (s.size() > 1 && IsSeparator(s.back())) return s.chopped(1);
    return s;
}

void GetFileNames(QStringList& strings, const QString& mask, int attributes) {
    strings.clear();
    const QFileInfo maskInfo(mask);
    QString pattern = maskInfo.fileName();
    // As a wildcard "*.*" would demand a dot, while here it has to match names without one too.
    if (pattern == u"*.*") pattern = QStringLiteral("*");
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    const QDir dir(maskInfo.path());
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Only these four kinds can shut an entry out. With attributes 0 plain visible files remain;
    // faDirectory adds directories to them rather than selecting directories alone.
    const int excluding = (faHidden | faSysFile | faVolumeID | faDirectory) & ~attributes;
    for (const QFileInfo& entry : entries) {
        if ((AttributesOf(entry) & excluding) != 0) continue;
        if (match.match(entry.fileName()).hasMatch()) strings << entry.fileName();
    }
}

bool DirExists(const QString& name) {
    return !name.isEmpty() && QFileInfo(name).isDir();
}

bool CreateDirs(const QString& dir) {
    const QString path = DeleteBackslash(dir);
    if (path.isEmpty()) return false;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

// A name with a slash is tried as that path, without a search. Otherwise each candidate is sought
// beside the program and then in PATH before the next one: "tool" in both places, then "tool.exe",
// while "tool.sh" gets no second form.
QString SearchExecutePath(const QString& name) {
    if (name.isEmpty()) return {};
    QStringList candidates{name};
    if (QFileInfo(name).suffix().isEmpty()) candidates << name + u".exe";
    if (name.contains(u'/')) {
        for (const QString& candidate : candidates) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
        }
        return {};
    }
    const QStringList programFolder{QFileInfo(GetModuleFileName()).absolutePath()};
    for (const QString& candidate : candidates) {
        QString found = QStandardPaths::findExecutable(candidate, programFolder);
        if (found.isEmpty()) found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty()) return found;
    }
    return {};
}

QString GetComputerName() {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return QString::fromLocal8Bit(host).left(15);
}

QString GetUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A zero result with found still null means that the user has no entry, and then the USER
    // variable decides. pw_name points into buffer, so it is copied out while that lives.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name).left(1023);
    return qEnvironmentVariable("USER").left(1023);
}

QString GetModuleFileName(void* module) {
    // Without a module the link leads to the running program; otherwise the loader's link map
    // names the library behind the dlopen handle.
    if (!module) return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    return QFile::decodeName(map->l_name);
}

QString GetWindowsDir() {
    return {};
}

QString GetSystemDir() {
    return {};
}

QString GetProgramFilesDir() {
    try {
        const RegKey key = RegKey(HKEY_LOCAL_MACHINE)
                               .Open(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"), true);
        if (key.IsOpen()) {
            const auto value = key.Value(QStringLiteral("ProgramFilesDir"));
            if (value && (value->Type == rdString || value->Type == rdExpandString) && !value->Text.isEmpty())
                return DeleteBackslash(value->Text);
        }
    } catch (const ERegistryException&) {
        // An unreadable machine hive leaves the usual folder.
    }
    return QStringLiteral("/opt");
}

// An id without a case gives an empty string. The folders are named here, not created.
QString GetSpecialFolderPath(int folderId) {
    auto location = [](QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); };
    switch (folderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return location(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return location(QStandardPaths::DocumentsLocation);
    case CSIDL_APPDATA:
        return location(QStandardPaths::GenericConfigLocation);
    case CSIDL_LOCAL_APPDATA:
        return location(QStandardPaths::GenericDataLocation);
    case CSIDL_FONTS:
        return location(QStandardPaths::FontsLocation);
    case CSIDL_MYPICTURES:
        return location(QStandardPaths::PicturesLocation);
    case CSIDL_PROFILE:
        return location(QStandardPaths::HomeLocation);
    case CSIDL_PROGRAMS:
        return location(QStandardPaths::ApplicationsLocation);
    case CSIDL_PROGRAM_FILES:
        return GetProgramFilesDir();
    default:
        return {};
    }
}

QString GetTempDir() {
    return DeleteBackslash(QDir::tempPath());
}

QString GetTempFileName(const QString& dir, const QString& prefix) {
    // A slash in the prefix would lead into another folder: "a/b" becomes "a_b".
    QString safePrefix = prefix;
    safePrefix.replace(u'/', u'_');
    const QString folder = dir.isEmpty() ? GetTempDir() : DeleteBackslash(dir);
    QByteArray pattern = QFile::encodeName(AddBackslash(folder) + safePrefix) + "XXXXXX.tmp";
    // mkstemps replaces the six X in place and creates the file; 4 is the length of ".tmp". The
    // empty file stays on disk to hold the name, so removing it is up to the caller.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return {};
    ::close(fd);
    return QFile::decodeName(pattern);
}

qint64 FileGetSize(const QString& name) {
    const QFileInfo info(name);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

// The date fills the high 16 bits and the time, in steps of two seconds, the low 16: 2024-03-15
// 10:30:45 gives 22639 and 21462. The year has seven bits, hence 1980 to 2107; other dates give 0.
quint32 DateTimeToFileDate(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    if (!time.isValid() || d.year() < 1980 || d.year() > 2107) return 0;
    const quint32 date = quint32(d.year() - 1980) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    const quint32 clock = quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
    return date << 16 | clock;
}

qint64 FileAge(const QString& name) {
    const QFileInfo info(name);
    return info.exists() && !info.isDir() ? qint64(DateTimeToFileDate(info.lastModified())) : -1;
}

bool AppendTextFile(const QString& name, const QString& text) {
    return AppendText(name, text);
}

bool SaveTextToFile(const QString& name, const QString& text) {
    return ReplaceText(name, text);
}

QString LoadTextFromFile(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return {};
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs on assignment to the QString, so hasError() has to be asked after this
    // line. One bad sequence sends the whole text through code page 1251.
    const QString text = utf8(bytes);
    return utf8.hasError() ? Cp1251ToStr(bytes) : text;
}

bool IsValidFileName(const QString& name) {
    return std::none_of(name.begin(), name.end(), IsForbidden);
}

QString MakeValidFileName(const QString& name) {
    QString result = name;
    for (QChar& c : result)
        if (IsForbidden(c)) c = u' ';
    return result;
}

qint64 DriveFree(const QString& path) {
    return VolumeFigure(path, true);
}

qint64 DriveSize(const QString& path) {
    return VolumeFigure(path, false);
}
