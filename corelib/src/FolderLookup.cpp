/*
 * Finds a file by name in a folder, trying the exact spelling first so that the folder is listed
 * only when that fails.
 */
#include "FolderLookup.h"

#include <QDir>
#include <QFileInfo>

QString FindFileIgnoringCase(const QString& folder, const QString& name) {
    const QString exact = folder + name;
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + entry;
    return {};
}
