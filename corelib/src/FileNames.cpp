/*
 * Checks that a name is a single path component, joins it to a folder only while the result stays
 * directly inside, and extracts the page from a help URL path. A refused path comes back as a null
 * string.
 */
#include "corelib/FileNames.h"

#include "corelib/Files.h"

#include <QFileInfo>
#include <algorithm>

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
           name != u"." && name != u"..";
}

bool IsPlainTypedFileName(const QString& name) {
    if (!IsPlainFileName(name) || name.trimmed().isEmpty()) return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString ConfinedFilePath(const QString& folder, const QString& name) {
    if (folder.isEmpty() || !IsPlainFileName(name)) return QString();
    const QString path = AddBackslash(folder) + name;
    const QFileInfo entry(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to send
    // that case to the checks below.
    if (!entry.exists() && !entry.isSymLink()) return path;
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realPath = entry.canonicalFilePath();
    // A dangling link has no real path: where it leads cannot be checked, so it is refused.
    if (realFolder.isEmpty() || realPath.isEmpty()) return QString();
    // An entry linking from the folder to a file elsewhere has another real parent and is refused.
    return QFileInfo(realPath).path() == realFolder ? path : QString();
}

QString SiteHelpUrlPage(const QString& serverPath) {
    const qsizetype slash = serverPath.indexOf(u'/');
    if (slash <= 0 || serverPath.left(slash).compare(SiteHelpUrlFolder, Qt::CaseInsensitive) != 0)
        return QString();
    return serverPath.mid(slash + 1);
}
