#pragma once
// The sizes, types and dates in Qt's own file dialogs as a Russian user reads them. Qt's file
// model writes sizes and dates in the locale of the desktop session (English month names on an
// English or a bare "C" session), sizes in units that Qt's Russian data leaves English ("KiB"),
// and a folder's type in a word its Russian catalog lacks; the dialogs the program shows read them
// through a model that writes them in Russian.

#include <QString>

// Watches the application: every file dialog of Qt's own (not a desktop's native one) gets the
// Russian sizes, types and dates as it shows. Once per application; later calls change nothing.
void WatchFileDialogTexts();

// A file's size as the file dialogs show it: "512 байт", "4,9 КБ", "1,2 МБ".
QString FileSizeText(qint64 bytes);
