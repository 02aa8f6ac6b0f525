/*
 * Runs open and save prompts and remembers the last chosen folder for each kind of file. The
 * prompt's filter is converted to Qt's form, a start folder is looked up, the Qt dialog runs, and
 * the folder of the chosen file is noted in a session table and in the ini file named by
 * WindowSizeFile. The kind, derived from the default extension or the filter, is the key shared by
 * lookup and noting. Callers reach the prompts through QzFileDialogs(), whose service object can
 * be replaced.
 */
#include "coreui/QzFileDialogs.h"

#include "coreui/WindowPlacement.h"

#include <corelib/IniFiles.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace {

const QString FoldersSection = QStringLiteral("FileDialogFolders");

// The folders chosen in this session, by kind of file (the prompts run on the main thread).
QHash<QString, QString>& ChosenFolders() {
    static QHash<QString, QString> folders;
    return folders;
}

// The proposed name put in the start folder of its kind when it names no folder of its own.
QString StartName(const TQzFilePrompt& prompt) {
    // An absolute name already carries its folder and is used unchanged. A bare "report.txt" is
    // joined to the remembered folder, and an empty name gives the folder alone.
    if (!prompt.FileName.isEmpty() && QFileInfo(prompt.FileName).isAbsolute()) return prompt.FileName;
    const QString folder = QzFileStartFolder(QzFileKind(prompt.DefaultExt, prompt.Filter));
    return prompt.FileName.isEmpty() ? folder : QDir(folder).filePath(prompt.FileName);
}

std::shared_ptr<TQzFileDialogService>& Current() {
    static std::shared_ptr<TQzFileDialogService> service = std::make_shared<TQzFileDialogService>();
    return service;
}

// Runs a file dialog on the prompt: the chosen filter comes back by its position.
QString RunFileDialog(TQzFilePrompt& prompt, QWidget* parent, bool save) {
    const QStringList filters = QzPromptFilter(prompt.Filter).split(QStringLiteral(";;"));
    // FilterIndex counts from 1. An index outside the list gives an empty string here, which
    // leaves the initial choice to Qt.
    QString selected = filters.value(prompt.FilterIndex - 1);
    const QString filter = filters.join(QStringLiteral(";;"));
    const QString start = StartName(prompt);
    const QString name = save ? QFileDialog::getSaveFileName(parent, prompt.Title, start, filter, &selected)
                              : QFileDialog::getOpenFileName(parent, prompt.Title, start, filter, &selected);
    // A cancelled dialog returns an empty name and leaves both FilterIndex and the remembered
    // folder unchanged.
    if (name.isEmpty()) return name;
    // Qt reports the choice as text, so it is searched for in the list; of two identical entries
    // the first position is returned.
    if (filters.contains(selected)) prompt.FilterIndex = int(filters.indexOf(selected)) + 1;
    QzNoteFileFolder(QzFileKind(prompt.DefaultExt, prompt.Filter), name);
    return name;
}

} // namespace

// Turns caption and mask pairs into Qt's filter list: "Text|*.txt;*.log|All (*.*)|*.*" becomes
// "Text (*.txt *.log);;All (*.*)". A caption that already has a parenthesis is kept whole, so the
// masks written in it are the ones Qt applies. A last part without a partner is dropped.
QString QzPromptFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString caption = parts[i].trimmed();
        const QString masks = parts[i + 1].split(QLatin1Char(';')).join(QLatin1Char(' '));
        filters.append(caption.contains(QLatin1Char('(')) ? caption
                                                          : QStringLiteral("%1 (%2)").arg(caption, masks));
    }
    return filters.join(QStringLiteral(";;"));
}

// Expects the extension without a dot: "report" and "txt" give "report.txt", while "report.doc"
// stays as it is because it already has a suffix.
QString QzWithDefaultExt(const QString& fileName, const QString& defaultExt) {
    if (fileName.isEmpty() || defaultExt.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + defaultExt;
}

bool TQzFileDialogService::PromptSave(TQzFilePrompt& prompt, QWidget* parent) {
    const QString name = RunFileDialog(prompt, parent, true);
    if (name.isEmpty()) return false;
    prompt.FileName = QzWithDefaultExt(name, prompt.DefaultExt);
    return true;
}

bool TQzFileDialogService::PromptOpen(TQzFilePrompt& prompt, QWidget* parent) {
    const QString name = RunFileDialog(prompt, parent, false);
    if (name.isEmpty()) return false;
    prompt.FileName = name;
    return true;
}

void TQzFileDialogService::OpenDocument(const QString& fileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

void TQzFileDialogService::OpenFolder(const QString& folder) {
    // A failure is only logged; the caller gets no sign of it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qWarning("Папка %s не открылась в программе для папок", qUtf8Printable(folder));
}

QString QzDocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// The default extension wins over the filter. Otherwise the first concrete mask decides, so
// "Images|*.PNG;*.jpg" gives "png"; "*.*" does not match the pattern and falls through to "*".
// Lower case keeps one kind from getting two entries.
QString QzFileKind(const QString& defaultExt, const QString& filter) {
    static const QRegularExpression firstMask(QStringLiteral("\\*\\.([^\\s;|)*?]+)"));
    if (!defaultExt.isEmpty()) return defaultExt.toLower();
    const QRegularExpressionMatch mask = firstMask.match(filter);
    return mask.hasMatch() ? mask.captured(1).toLower() : QStringLiteral("*");
}

// Looks in the session table first, then in the ini file. A remembered folder that no longer
// exists is passed over in favour of the documents folder.
QString QzFileStartFolder(const QString& kind) {
    QString folder = ChosenFolders().value(kind);
    const QString file = WindowSizeFile();
    if (folder.isEmpty() && !file.isEmpty() && QFileInfo::exists(file))
        folder = TMemIniFile(file).ReadString(FoldersSection, kind, QString());
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QzDocumentsFolder();
}

void QzNoteFileFolder(const QString& kind, const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    // The same folder chosen again in a session needs no second write of the ini file.
    if (ChosenFolders().value(kind) == folder) return;
    // The session table is updated before the file, so the folder is remembered for this run even
    // when saving fails.
    ChosenFolders().insert(kind, folder);
    const QString file = WindowSizeFile();
    if (file.isEmpty()) return;
    try {
        TMemIniFile ini(file);
        ini.WriteString(FoldersSection, kind, folder);
        // The ini file's own folder may not exist yet and has to be there before UpdateFile
        // writes.
        QDir().mkpath(QFileInfo(file).absolutePath());
        ini.UpdateFile();
    } catch (const std::exception& e) {
        qWarning("Папка файлов «%s» не сохранена: %s", qUtf8Printable(kind), e.what());
    }
}

// The reference points into the object held by Current(), so do not keep it across a call to
// SetQzFileDialogs, which may destroy that object.
TQzFileDialogService& QzFileDialogs() {
    return *Current();
}

void SetQzFileDialogs(std::shared_ptr<TQzFileDialogService> service) {
    // Null brings back the standard service, so the pointer dereferenced by QzFileDialogs is never
    // null.
    Current() = service ? std::move(service) : std::make_shared<TQzFileDialogService>();
}
