#pragma once
// Where a spreadsheet report's workbook goes, and what the user is told of it. The workbook is
// the user's: it is written to her documents folder (the system's temporary folder where that
// cannot be written), named after the view ("Журнал заказов в Excel.xlsx", "… (2).xlsx" beside an
// earlier one, which the spreadsheet program may still hold open), and handed to the desktop's
// program for it; the user is told the file's name, with "Открыть папку" for its place, and that
// no program opened it where none did. The folder goes to the log only.

#include <QString>
#include <QStringList>

// The folder: the user's documents folder when it is there or can be made and can be written,
// else the system's temporary folder.
QString XLReportOutputFolder();
// A file name (without extension) made of a view's caption: characters a file name cannot hold
// become "_", an empty caption "Отчет".
QString ViewFileName(const QString& caption);
// A file of `folder` named after `caption` (ViewFileName) that does not exist yet.
QString XLReportOutputFile(const QString& folder, const QString& caption);
// Hands the workbook to the desktop's program (office/OfficeViewer.h) and tells the user its name
// in a box with "Открыть папку": an information when a program took it, a warning that there is
// none when not.
void ShowXLReportOutput(const QString& caption, const QString& file);
// `text` with each of `paths` (files or folders) cut to its last part: what a user may read of
// an error about them.
QString WithoutFolders(QString text, QStringList paths);

inline const QString RSXLReportOpened =
    QStringLiteral("Отчет «%1» записан в файл «%2» и открыт программой для таблиц.");
inline const QString RSXLReportNoProgram =
    QStringLiteral("Отчет «%1» записан в файл «%2».\nНа этом компьютере нет программы, которая открывает "
                   "таблицы Excel (.xlsx): "
                   "откройте файл там, где такая программа есть.");
inline const QString RSXLReportNotWritten = QStringLiteral("Отчет «%1» не записан: %2");
