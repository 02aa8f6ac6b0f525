/*
 * Turns a relative file name into a full path under the configured units folder.
 * ScriptFileFullPath answers with an empty string when the name points elsewhere.
 */
#include "formrun/QzFileSystem.h"

#include <corelib/ConsoleSettings.h>

#include <QDir>
#include <QFileInfo>

QString ScriptUnitsFolder() {
    QString folder = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir));
    folder.replace(u'\\', u'/');
    // The closing slash lets ScriptFileFullPath join folder and name by plain concatenation.
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString ScriptFileFullPath(const QString& fileName) {
    QString relative = fileName.trimmed();
    relative.replace(u'\\', u'/');
    if (relative.isEmpty() || relative.contains(QChar(0)) || QDir::isAbsolutePath(relative) ||
        relative.startsWith(u'~'))
        return {};
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts))
        if (part == QLatin1String("..")) return {};
    const QString folder = ScriptUnitsFolder();
    const QString path = QDir::cleanPath(folder + relative);
    // A link inside the folder may still lead out of it.
    const QFileInfo info(path);
    if (info.exists()) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        const QString realPath = info.canonicalFilePath();
        // The added slash keeps a sibling such as /units2 from matching /units.
        if (realFolder.isEmpty() || !realPath.startsWith(realFolder + u'/')) return {};
    }
    return path;
}
