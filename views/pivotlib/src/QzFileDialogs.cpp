/*
 * Puts the file dialogs and document opening behind a replaceable shared service, and adapts
 * filter strings written as caption and mask pairs to Qt's form. Callers reach the current service
 * through QzFileDialogs, and SetQzFileDialogs swaps it. A swap may destroy the previous service,
 * so a reference from QzFileDialogs should not be kept across one.
 */
#include "pivotlib/QzFileDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

std::shared_ptr<TQzFileDialogService>& Current() {
    static std::shared_ptr<TQzFileDialogService> service = std::make_shared<TQzFileDialogService>();
    return service;
}

} // namespace

QString QzPromptFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, so a last caption without masks is dropped. "Text|*.txt;*.csv"
    // becomes "Text (*.txt *.csv)"; a caption that already has a bracket is used unchanged.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString caption = parts[i].trimmed();
        const QString masks = parts[i + 1].split(QLatin1Char(';')).join(QLatin1Char(' '));
        filters.append(caption.contains(QLatin1Char('(')) ? caption
                                                          : QStringLiteral("%1 (%2)").arg(caption, masks));
    }
    return filters.join(QStringLiteral(";;"));
}

QString QzWithDefaultExt(const QString& fileName, const QString& defaultExt) {
    // "report" with "xls" gives "report.xls", while "report.txt" stays as typed.
    if (fileName.isEmpty() || defaultExt.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + defaultExt;
}

bool TQzFileDialogService::PromptSave(TQzFilePrompt& prompt, QWidget* parent) {
    const QString name =
        QFileDialog::getSaveFileName(parent, prompt.Title, prompt.FileName, QzPromptFilter(prompt.Filter));
    // An empty name means the user cancelled; prompt stays untouched.
    if (name.isEmpty()) return false;
    prompt.FileName = QzWithDefaultExt(name, prompt.DefaultExt);
    return true;
}

bool TQzFileDialogService::PromptOpen(TQzFilePrompt& prompt, QWidget* parent) {
    const QString name =
        QFileDialog::getOpenFileName(parent, prompt.Title, prompt.FileName, QzPromptFilter(prompt.Filter));
    if (name.isEmpty()) return false;
    prompt.FileName = name;
    return true;
}

void TQzFileDialogService::OpenDocument(const QString& fileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

TQzFileDialogService& QzFileDialogs() {
    return *Current();
}

void SetQzFileDialogs(std::shared_ptr<TQzFileDialogService> service) {
    // Null brings back the standard dialogs.
    Current() = service ? std::move(service) : std::make_shared<TQzFileDialogService>();
}
