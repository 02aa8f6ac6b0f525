#pragma once
// The prompts for a file name the user picks (save and open) and handing a finished document to
// the desktop's program for it. One replaceable service serves them all, so that tests answer
// the prompts and keep documents from being opened.
//
// A prompt whose proposed name has no folder starts where the user last chose a file of the same
// kind, else in the user's documents folder (QzFileStartFolder); the folder of every chosen file
// is noted for its kind.

#include <QString>
#include <memory>

class QWidget;

struct TQzFilePrompt {
    QString Title;
    // "Caption (*.ext)|*.ext[|...]" pairs, as stored with the forms.
    QString Filter;
    // Put on a chosen name without a suffix.
    QString DefaultExt;
    // In: the name proposed, with its folder or without one (then in the start folder of its
    // kind); out: the name chosen.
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
    // Shows the folder in the desktop's file manager.
    virtual void OpenFolder(const QString& folder);
};

// The service in use, and putting another in place (nullptr: the standard one).
TQzFileDialogService& QzFileDialogs();
void SetQzFileDialogs(std::shared_ptr<TQzFileDialogService> service);

// "Caption (*.a)|*.a|Other (*.b)|*.b" as a prompt filter: "Caption (*.a);;Other (*.b)".
QString QzPromptFilter(const QString& filter);
// The name with ".ext" added when it has no suffix.
QString QzWithDefaultExt(const QString& fileName, const QString& defaultExt);

// The kind of file a prompt asks for: its default extension, else the first extension its filter
// names ("*" when it names none).
QString QzFileKind(const QString& defaultExt, const QString& filter);
// Where a prompt for a kind of file starts: the folder the user last chose such a file in (kept
// in the user's placement file, WindowSizeFile, when the program names one) while it exists, else
// the user's documents folder, else the home folder.
QString QzFileStartFolder(const QString& kind);
// Notes the folder of a chosen file as the last one of its kind.
void QzNoteFileFolder(const QString& kind, const QString& fileName);
// The user's documents folder (the home folder when the desktop names none that exists): where
// the files she keeps go unless she picks another place.
QString QzDocumentsFolder();
