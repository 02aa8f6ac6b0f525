/*
 * Chooses where a finished spreadsheet report goes and tells the user about it. The caller takes a
 * folder, gets a free file name in it built from the view's caption, writes the workbook and then
 * has it opened. A separate helper strips folders from error texts before they are shown.
 */
#include "viewrun/XLReportOutput.h"

#include "ViewRunLog.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <office/OfficeViewer.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int MaxNameLength = 120;

// Creates the folder when it is missing, so a true result also means that it now exists.
bool Writable(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

QString ViewFileName(const QString& caption) {
    // These characters and control codes become underscores: "Stock 1/2: all?" gives "Stock 1_2_
    // all_".
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar c : caption.trimmed())
        name += forbidden.contains(c) || c.unicode() < 0x20 ? u'_' : c;
    // Trimmed again because the cut at 120 characters can leave a space at the end.
    name = name.left(MaxNameLength).trimmed();
    // A name of dots alone would be a folder's.
    if (name.isEmpty() || name.count(u'.') == name.size()) name = QStringLiteral("Отчет");
    return name;
}

QString XLReportOutputFolder() {
    const QString documents = QzDocumentsFolder();
    if (Writable(documents)) return documents;
    qCWarning(lcViewRun) << "the user's documents folder" << documents
                         << "cannot be written: the system's temporary folder is used";
    return QDir::tempPath();
}

// Existing files are kept: with "Stock.xlsx" present the result is "Stock (2).xlsx", then "Stock
// (3).xlsx".
QString XLReportOutputFile(const QString& folder, const QString& caption) {
    const QDir dir(folder);
    const QString name = ViewFileName(caption);
    QString file = dir.filePath(name + QStringLiteral(".xlsx"));
    for (int copy = 2; QFileInfo::exists(file); ++copy)
        file = dir.filePath(QStringLiteral("%1 (%2).xlsx").arg(name).arg(copy));
    return file;
}

void ShowXLReportOutput(const QString& caption, const QString& file) {
    const QFileInfo written(file);
    qCInfo(lcViewRun) << "spreadsheet report" << caption << "written to" << file;
    if (ShowOfficeFile(file)) {
        FileMsg(diInformation, RSXLReportOpened.arg(caption, written.fileName()), written.absolutePath());
        return;
    }
    qCWarning(lcViewRun) << "no program opened the spreadsheet report" << file;
    FileMsg(diExclamation, RSXLReportNoProgram.arg(caption, written.fileName()), written.absolutePath());
}

QString WithoutFolders(QString text, QStringList paths) {
    // The longest first: a file's path holds its folder's.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& path : paths) {
        QString plain = QString(path).replace(u'\\', u'/');
        while (plain.size() > 1 && plain.endsWith(u'/'))
            plain.chop(1);
        // Replacing an empty text would insert the name between all characters.
        if (plain.isEmpty()) continue;
        const QString name = QFileInfo(plain).fileName();
        // The same path may appear in a message with either kind of slash: "C:/Rep/a.xlsx" and its
        // backslash form both become "a.xlsx".
        for (const QString& spelling : {path, plain, QDir::toNativeSeparators(plain)})
            text.replace(spelling, name);
    }
    return text;
}
