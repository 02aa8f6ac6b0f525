#pragma once
// The prompts for a file name the user picks (save and open) and handing a finished document to
// the desktop's program for it. One replaceable service serves them all, so that tests answer
// the prompts and keep documents from being opened.

#include <QString>
#include <memory>

class QWidget;

struct TQzFilePrompt {
    QString Title;
    // "Caption (*.ext)|*.ext[|...]" pairs, as stored with the forms.
    QString Filter;
    // Put on a chosen name without a suffix.
    QString DefaultExt;
    // In: the name proposed (with its folder, or in the current one); out: the name chosen.
    QString FileName;
    // In: the filter shown first; out: the filter the user chose (1-based, as the pairs stand).
    int FilterIndex = 1;
};

class TQzFileDialogService {
public:
    virtual ~TQzFileDialogService() = default;
    // True with prompt.FileName set when the user chose a file; an existing file is confirmed
    // by the save prompt itself.
    virtual bool PromptSave(TQzFilePrompt& prompt, QWidget* parent);
    virtual bool PromptOpen(TQzFilePrompt& prompt, QWidget* parent);
    // Opens the file in the program the desktop has for it.
    virtual void OpenDocument(const QString& fileName);
};

// The service in use, and putting another in place (nullptr: the standard one).
TQzFileDialogService& QzFileDialogs();
void SetQzFileDialogs(std::shared_ptr<TQzFileDialogService> service);

// "Caption (*.a)|*.a|Other (*.b)|*.b" as a prompt filter: "Caption (*.a);;Other (*.b)".
QString QzPromptFilter(const QString& filter);
// The name with ".ext" added when it has no suffix.
QString QzWithDefaultExt(const QString& fileName, const QString& defaultExt);
