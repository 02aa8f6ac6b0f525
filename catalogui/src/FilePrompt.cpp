/*
 * Asks for files to open through a replaceable function kept in a process-wide static, or through
 * Qt's file dialog when none is set.
 */
#include "catalogui/FilePrompt.h"

#include <QFileDialog>

namespace {

QStringList FileDialog(QWidget* parent, const TOpenFileRequest& request) {
    if (request.Multiple)
        return QFileDialog::getOpenFileNames(parent, request.Caption, request.Directory, request.Filter);
    const QString file =
        QFileDialog::getOpenFileName(parent, request.Caption, request.Directory, request.Filter);
    // A cancelled dialog returns an empty name, which becomes an empty list, just as in the
    // multiple case.
    return file.isEmpty() ? QStringList() : QStringList{file};
}

TOpenFilePrompt& CurrentPrompt() {
    static TOpenFilePrompt prompt;
    return prompt;
}

} // namespace

QStringList PromptOpenFiles(QWidget* parent, const TOpenFileRequest& request) {
    const TOpenFilePrompt& prompt = CurrentPrompt();
    return prompt ? prompt(parent, request) : FileDialog(parent, request);
}

TOpenFilePrompt SetOpenFilePrompt(TOpenFilePrompt prompt) {
    // The previous prompt is returned so that the caller can put it back; setting an empty one
    // restores the Qt dialog.
    return std::exchange(CurrentPrompt(), std::move(prompt));
}
