#include "coreui/QzFileDialogs.h"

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

// Runs a file dialog on the prompt: the chosen filter comes back by its position.
QString RunFileDialog(TQzFilePrompt& prompt, QWidget* parent, bool save) {
    const QStringList filters = QzPromptFilter(prompt.Filter).split(QStringLiteral(";;"));
    QString selected = filters.value(prompt.FilterIndex - 1);
    const QString filter = filters.join(QStringLiteral(";;"));
    const QString name =
        save ? QFileDialog::getSaveFileName(parent, prompt.Title, prompt.FileName, filter, &selected)
             : QFileDialog::getOpenFileName(parent, prompt.Title, prompt.FileName, filter, &selected);
    if (!name.isEmpty() && filters.contains(selected))
        prompt.FilterIndex = int(filters.indexOf(selected)) + 1;
    return name;
}

} // namespace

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

TQzFileDialogService& QzFileDialogs() {
    return *Current();
}

void SetQzFileDialogs(std::shared_ptr<TQzFileDialogService> service) {
    Current() = service ? std::move(service) : std::make_shared<TQzFileDialogService>();
}
