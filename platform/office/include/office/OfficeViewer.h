#pragma once
// Showing a saved workbook or document to the user: the desktop's program for the file opens it,
// as the spreadsheet program or word processor once showed what automation had filled.

#include <QString>
#include <functional>

// Answers whether the file was handed to a program.
bool ShowOfficeFile(const QString& fileName);

// What shows the files; null restores the desktop's program (QDesktopServices). Tests put their own.
using TOfficeFileViewer = std::function<bool(const QString& fileName)>;
void SetOfficeFileViewer(TOfficeFileViewer viewer);
