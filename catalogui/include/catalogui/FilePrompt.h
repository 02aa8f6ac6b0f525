#pragma once
// The open-file question of the settings pages, replaceable like the message boxes: tests (and
// programs without a window system) put a prompt of their own in place with SetOpenFilePrompt.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct TOpenFileRequest {
    QString Caption;
    QString Filter;    // "Скрипты (*.pas);;Все файлы (*)"
    QString Directory; // where the dialog starts
    bool Multiple = false;
};

// The chosen files with their folders; empty when the user cancels.
using TOpenFilePrompt = std::function<QStringList(QWidget* parent, const TOpenFileRequest& request)>;

QStringList PromptOpenFiles(QWidget* parent, const TOpenFileRequest& request);
// Puts `prompt` in place (an empty one restores the file dialog); answers the one it replaced.
TOpenFilePrompt SetOpenFilePrompt(TOpenFilePrompt prompt);
