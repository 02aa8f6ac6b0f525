#pragma once
// Where a spreadsheet report's workbook goes, and what the user is told of it. The workbook is
// written to the console's temporary folder (the system's where that cannot be written), named
// after the view ("Журнал заказов в Excel.xlsx", "… (2).xlsx" beside an earlier one, which the
// spreadsheet program may still hold open), and handed to the desktop's program for it; the user
// is told where the file is, and that no program opened it where none did.

#include <QString>
#include <QStringList>

// The folder: the console's temporary folder when it is there or can be made and can be written,
// else the system's.
QString XLReportOutputFolder();
// A file of `folder` named after `caption` that does not exist yet; characters a file name
// cannot hold become "_", an empty caption "Отчет".
QString XLReportOutputFile(const QString& folder, const QString& caption);
// Hands the workbook to the desktop's program (office/OfficeViewer.h) and tells the user where it
// was written: an information when a program took it, a warning that there is none when not.
void ShowXLReportOutput(const QString& caption, const QString& file);
// `text` with each of `paths` (files or folders) cut to its last part: what a user may read of
// an error about them.
QString WithoutFolders(QString text, QStringList paths);

inline const QString RSXLReportOpened = QStringLiteral("Отчет «%1» записан в файл\n%2\nи открыт программой для таблиц.");
inline const QString RSXLReportNoProgram = QStringLiteral(
    "Отчет «%1» записан в файл\n%2\nНа этом компьютере нет программы, которая открывает таблицы Excel (.xlsx): "
    "откройте файл там, где такая программа есть.");
inline const QString RSXLReportNotWritten = QStringLiteral("Отчет «%1» не записан: %2");
