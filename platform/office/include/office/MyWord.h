#pragma once
// The small procedural wrapper through which forms and scripts write Word documents: one session
// per process, one active document in it, and routines that answer whether they succeeded (an
// error is never thrown out of them; WordLastError tells what went wrong).
//
// No word processor is driven here. The active document is a .docx held in memory
// (TDocxDocument); "showing Word" opens the saved document with the desktop's program for it
// (ShowOfficeFile).
// The selection is the document's own: FindTextDoc selects the next occurrence after it, the
// paste routines replace it, and the search goes on after what they inserted, so a loop of
// FindAndPasteTextDoc over a mark ends even when the value holds that mark.
//
// Tables, rows and columns count from 1; sizes are in points; border and line-style numbers are
// those of the word processor's automation (TDocxDocument::SetCellBorder).

#include <QString>

namespace MyWord {

bool CreateWord();
// True: the saved document is shown (now, or when it is saved); false: nothing more is shown.
bool VisibleWord(bool visible);
// A new, empty document becomes the active one.
bool AddDoc();
// EDocxError's message in WordLastError when the file cannot be opened or is no document.
bool OpenDoc(const QString& fileName);
bool SaveDocAs(const QString& fileName);
bool CloseDoc();
// Ends the session: the active document is dropped unsaved.
bool CloseWord();
bool SetTextToDoc(const QString& text, bool atEnd);
bool StartOfDoc();
bool FindTextDoc(const QString& text);
// The selection is replaced by `text`, which stays selected.
bool PasteTextDoc(const QString& text);
// The selection is replaced by `text`; the selection is then the point after it.
bool TypeTextDoc(const QString& text);
// Answers whether `find` was found (and replaced by `paste`).
bool FindAndPasteTextDoc(const QString& find, const QString& paste);
// There is no print dialog for a document held in memory: answers false with the reason.
bool PrintDialogWord();
bool CreateTable(int rows, int columns, int& tableNo);
// Every row gets the height, every column the width.
bool SetSizeTable(int tableNo, double height, double width);
// The rows' height and the columns' width; UndefinedSize when they differ.
constexpr double UndefinedSize = 9999999;
bool GetSizeTable(int tableNo, double& height, double& width);
bool SetHeightRowTable(int tableNo, int row, double height);
bool SetWidthColumnTable(int tableNo, int column, double width);
// The cell's whole text, its mark included, becomes `text`.
bool SetTextToTable(int tableNo, int row, int column, const QString& text);
bool SetLineStyleBorderTable(int tableNo, int row, int column, int lineStyle, int border);
bool SetMergeCellsTable(int tableNo, int row1, int column1, int row2, int column2);
// Whether the selection lies in a table.
bool GetSelectionTable();
bool GoToNextTable();
bool GoToPreviousTable();
// The number of columns (the most of any row) and rows of the table holding the selection; -1
// for both outside any table. `tableNo` is not used.
bool GetColumnsRowsTable(int tableNo, int& columns, int& rows);
// The column and row where the selection starts; -1 for both outside any table. `tableNo` is
// not used.
bool GetColumnRowTable(int tableNo, int& column, int& row);
bool AddRowTableDoc(int tableNo);
// `count` new rows before `row`.
bool InsertRowsTableDoc(int tableNo, int row, int count);
// A new row before `row`.
bool InsertRowTableDoc(int tableNo, int row);

// The message of the last routine that failed; empty when the last one succeeded.
QString WordLastError();

} // namespace MyWord
