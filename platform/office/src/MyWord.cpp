/*
 * Keeps one Word session with at most one active document for the whole process and offers its
 * operations as functions that return true or false. Nearly all of them go through Guarded, which
 * locks the session, checks its state, runs the operation on the document and turns an exception
 * into false with a message for WordLastError. CreateWord has to come first, then AddDoc or
 * OpenDoc before anything that works on a document. False with an empty message is an answer, such
 * as text not found, and not an error.
 */
#include "office/MyWord.h"

#include "office/DocxDocument.h"
#include "office/OfficeViewer.h"

#include "OfficeLog.h"

#include <variant/ExceptionText.h>

#include <QDir>
#include <QTemporaryFile>

#include <mutex>
#include <optional>

namespace MyWord {

namespace {

// The most rows one call inserts: the most a table of the word processor holds.
constexpr int MaxInsertedRows = TDocxDocument::MaxTableRows;

// The process's one session; `lock` guards all of it.
struct TWordSession {
    // Recursive because ShowDocument runs the viewer while the lock is held; a viewer that calls
    // back into these functions on the same thread would otherwise deadlock.
    std::recursive_mutex lock;
    bool created = false;
    // Outlives the document: CloseDoc leaves it set, CloseWord clears it.
    bool visible = false;
    // Empty when no document is active. AddDoc and OpenDoc replace the present one without saving
    // it.
    std::optional<TDocxDocument> document;
    QString savedFile; // where the active document was last saved; empty: not yet
    QString lastError;
};

// Made on the first call; the language guarantees that threads arriving together get the same one.
TWordSession& Session() {
    static TWordSession session;
    return session;
}

// Throws where ShowOfficeFile returns false, so the refusal reaches WordLastError through Guarded.
bool ShowDocument(const QString& file) {
    if (!ShowOfficeFile(file))
        throw EDocxError(QStringLiteral("Не удалось показать документ Word %1")
                             .arg(ErrorFileName(file, QStringLiteral("no program showed"))));
    return true;
}

// Runs `work` on the session: false with the message kept when it throws, or when the session
// (and, for `needsDocument`, an active document) is missing.
template <class F> bool Guarded(const char* routine, bool needsDocument, F work) {
    TWordSession& s = Session();
    std::lock_guard guard(s.lock);
    try {
        if (!s.created) throw EDocxError(QStringLiteral("Сеанс Word не начат"));
        if (needsDocument && !s.document) throw EDocxError(QStringLiteral("Нет открытого документа Word"));
        const bool done = work(s);
        // Cleared even when `work` returned false, which is how a caller tells "nothing found"
        // from a failure.
        s.lastError.clear();
        return done;
    } catch (const std::exception& e) {
        s.lastError = ExceptionText(e);
    }
    qCWarning(lcOffice, "%s: %s", routine, qUtf8Printable(s.lastError));
    return false;
}

} // namespace

// Does not use Guarded, which refuses a session not yet created. Called again, it keeps the open
// document and clears only the message.
bool CreateWord() {
    TWordSession& s = Session();
    std::lock_guard guard(s.lock);
    s.created = true;
    s.lastError.clear();
    return true;
}

bool VisibleWord(bool visible) {
    return Guarded("VisibleWord", false, [&](TWordSession& s) {
        // Set before anything is shown, so it holds even if showing fails or there is no document
        // yet; a later SaveDocAs then shows the file.
        s.visible = visible;
        if (!visible || !s.document) return true;
        // This shows the file as it is on disk; changes made since the last save are not in it.
        if (!s.savedFile.isEmpty()) return ShowDocument(s.savedFile);
        // A document not saved yet is shown from a file of its own in the temporary folder.
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("vorna-word-XXXXXX.docx")));
        if (!file.open()) throw EDocxError(file.errorString());
        // Otherwise the file would be deleted when this function returns, perhaps before the
        // program showing it has read it. `savedFile` stays empty, so the next call writes another
        // file.
        file.setAutoRemove(false);
        const QString name = file.fileName();
        // Only the unique name is needed; SaveAs writes the file by that name.
        file.close();
        s.document->SaveAs(name);
        return ShowDocument(name);
    });
}

bool AddDoc() {
    return Guarded("AddDoc", false, [](TWordSession& s) {
        s.document.emplace(TDocxDocument::CreateBlank(QStringLiteral("Документ")));
        // Without this VisibleWord would show the former document's file in place of the new one.
        s.savedFile.clear();
        return true;
    });
}

bool OpenDoc(const QString& fileName) {
    return Guarded("OpenDoc", false, [&](TWordSession& s) {
        // Open runs before the old document is replaced, so a file that cannot be opened leaves
        // the active document and its file name as they were.
        s.document.emplace(TDocxDocument::Open(fileName));
        s.savedFile = fileName;
        return true;
    });
}

bool SaveDocAs(const QString& fileName) {
    return Guarded("SaveDocAs", true, [&](TWordSession& s) {
        s.document->SaveAs(fileName);
        // Reached only after a successful save; a failed one keeps the former name.
        s.savedFile = fileName;
        // In a visible session the result also depends on showing: false may come back although
        // the file was written.
        return s.visible ? ShowDocument(fileName) : true;
    });
}

// Changes not saved are dropped. The session goes on, and AddDoc or OpenDoc may follow.
bool CloseDoc() {
    return Guarded("CloseDoc", true, [](TWordSession& s) {
        s.document.reset();
        s.savedFile.clear();
        return true;
    });
}

// Needs no active document, but a second call in a row fails, as the session is gone by then.
bool CloseWord() {
    return Guarded("CloseWord", false, [](TWordSession& s) {
        s.document.reset();
        s.savedFile.clear();
        s.visible = false;
        s.created = false;
        return true;
    });
}

bool SetTextToDoc(const QString& text, bool atEnd) {
    return Guarded("SetTextToDoc", true, [&](TWordSession& s) {
        s.document->InsertText(text, atEnd);
        return true;
    });
}

bool StartOfDoc() {
    return Guarded("StartOfDoc", true, [](TWordSession& s) {
        s.document->SelectStart();
        return true;
    });
}

bool FindTextDoc(const QString& text) {
    return Guarded("FindTextDoc", true, [&](TWordSession& s) { return s.document->SelectNext(text); });
}

bool PasteTextDoc(const QString& text) {
    return Guarded("PasteTextDoc", true, [&](TWordSession& s) {
        s.document->ReplaceSelection(text, true);
        return true;
    });
}

bool TypeTextDoc(const QString& text) {
    return Guarded("TypeTextDoc", true, [&](TWordSession& s) {
        s.document->ReplaceSelection(text, false);
        return true;
    });
}

bool FindAndPasteTextDoc(const QString& find, const QString& paste) {
    return Guarded("FindAndPasteTextDoc", true, [&](TWordSession& s) {
        // Returns false with no message when there is no match, and the replacement is not
        // attempted.
        if (!s.document->SelectNext(find)) return false;
        s.document->ReplaceSelection(paste, true);
        return true;
    });
}

bool PrintDialogWord() {
    // Never succeeds: once the session and document checks pass, the caller gets this explanation
    // through WordLastError. The return type is spelled out because the body has no return to
    // deduce it from.
    return Guarded("PrintDialogWord", true, [](TWordSession&) -> bool {
        throw EDocxError(QStringLiteral("Печать документа Word отсюда недоступна: сохраните документ и "
                                        "напечатайте его из программы, которая его показывает"));
    });
}

bool CreateTable(int rows, int columns, int& tableNo) {
    return Guarded("CreateTable", true, [&](TWordSession& s) {
        tableNo = s.document->InsertTable(rows, columns);
        return true;
    });
}

bool SetSizeTable(int tableNo, double height, double width) {
    return Guarded("SetSizeTable", true, [&](TWordSession& s) {
        // The size test below is written as a negation so that NaN, for which every comparison is
        // false, is refused too.
        TDocxDocument& doc = *s.document;
        // Both sizes are checked before either is set.
        for (double size : {height, width})
            if (!(size >= 0 && size <= TDocxDocument::MaxSizePoints))
                throw EDocxError(QStringLiteral("Неверный размер: %1").arg(size));
        const int rows = doc.RowCount(tableNo);
        const int columns = doc.GridColumnCount(tableNo);
        // SetColumnWidth also renews the cells over each column, so after the loop a cell spanning
        // three columns of 50 points holds 3000 twips.
        for (int c = 1; c <= columns; ++c)
            doc.SetColumnWidth(tableNo, c, width);
        for (int r = 1; r <= rows; ++r)
            doc.SetRowHeight(tableNo, r, height);
        return true;
    });
}

bool GetSizeTable(int tableNo, double& height, double& width) {
    return Guarded("GetSizeTable", true, [&](TWordSession& s) {
        const TDocxDocument& doc = *s.document;
        // One size for the whole table, or UndefinedSize when they differ: 20 and 20 give 20, 20
        // and 25 give UndefinedSize, no sizes give 0. Exact comparison works because equal twips
        // divide to equal doubles.
        const auto common = [](const std::vector<double>& sizes) {
            for (double v : sizes)
                if (v != sizes.front()) return UndefinedSize;
            return sizes.empty() ? 0.0 : sizes.front();
        };
        std::vector<double> heights, widths;
        const int rows = doc.RowCount(tableNo);
        for (int r = 1; r <= rows; ++r)
            heights.push_back(doc.RowHeight(tableNo, r));
        const int columns = doc.GridColumnCount(tableNo);
        for (int c = 1; c <= columns; ++c)
            widths.push_back(doc.ColumnWidth(tableNo, c));
        // Assigned after all the reading, so a failure leaves the caller's variables untouched.
        height = common(heights);
        width = common(widths);
        return true;
    });
}

bool SetHeightRowTable(int tableNo, int row, double height) {
    return Guarded("SetHeightRowTable", true, [&](TWordSession& s) {
        s.document->SetRowHeight(tableNo, row, height);
        return true;
    });
}

bool SetWidthColumnTable(int tableNo, int column, double width) {
    return Guarded("SetWidthColumnTable", true, [&](TWordSession& s) {
        s.document->SetColumnWidth(tableNo, column, width);
        return true;
    });
}

bool SetTextToTable(int tableNo, int row, int column, const QString& text) {
    return Guarded("SetTextToTable", true, [&](TWordSession& s) {
        s.document->SetCellText(tableNo, row, column, text);
        return true;
    });
}

bool SetLineStyleBorderTable(int tableNo, int row, int column, int lineStyle, int border) {
    return Guarded("SetLineStyleBorderTable", true, [&](TWordSession& s) {
        s.document->SetCellBorder(tableNo, row, column, border, lineStyle);
        return true;
    });
}

bool SetMergeCellsTable(int tableNo, int row1, int column1, int row2, int column2) {
    return Guarded("SetMergeCellsTable", true, [&](TWordSession& s) {
        s.document->MergeCells(tableNo, row1, column1, row2, column2);
        return true;
    });
}

bool GetSelectionTable() {
    return Guarded("GetSelectionTable", true,
                   [](TWordSession& s) { return s.document->SelectionPlace().table > 0; });
}

bool GoToNextTable() {
    return Guarded("GoToNextTable", true, [](TWordSession& s) { return s.document->SelectNextTable(); });
}

bool GoToPreviousTable() {
    return Guarded("GoToPreviousTable", true,
                   [](TWordSession& s) { return s.document->SelectPreviousTable(); });
}

// The table is the one holding the selection; the number passed is ignored. Outside a table both
// results are -1 and the call still returns true.
bool GetColumnsRowsTable(int /*tableNo*/, int& columns, int& rows) {
    return Guarded("GetColumnsRowsTable", true, [&](TWordSession& s) {
        const TDocxTextPlace place = s.document->SelectionPlace();
        columns = rows = -1;
        if (place.table == 0) return true;
        rows = s.document->RowCount(place.table);
        columns = 0;
        // Rows can differ in their number of cells after a merge, so the longest counts: 4, 2 and
        // 4 give 4.
        for (int r = 1; r <= rows; ++r)
            columns = std::max(columns, s.document->ColumnCount(place.table, r));
        return true;
    });
}

// Goes by the selection as GetColumnsRowsTable does, with -1 for both outside a table.
bool GetColumnRowTable(int /*tableNo*/, int& column, int& row) {
    return Guarded("GetColumnRowTable", true, [&](TWordSession& s) {
        const TDocxTextPlace place = s.document->SelectionPlace();
        column = place.table ? place.column : -1;
        row = place.table ? place.row : -1;
        return true;
    });
}

bool AddRowTableDoc(int tableNo) {
    return Guarded("AddRowTableDoc", true, [&](TWordSession& s) {
        s.document->AppendRow(tableNo);
        return true;
    });
}

bool InsertRowsTableDoc(int tableNo, int row, int count) {
    return Guarded("InsertRowsTableDoc", true, [&](TWordSession& s) {
        // Checking the count first also keeps the sum below from overflowing.
        if (count < 1 || count > MaxInsertedRows)
            throw EDocxError(QStringLiteral("Неверное число строк: %1").arg(count));
        // Refused before the first row goes in, not after the table has grown to its limit.
        if (s.document->RowCount(tableNo) + count > TDocxDocument::MaxTableRows)
            throw EDocxError(QStringLiteral("В таблице %1 не может быть больше %2 строк")
                                 .arg(tableNo)
                                 .arg(TDocxDocument::MaxTableRows));
        // Each new row goes before the same number, pushing the earlier ones down: with row 3 and
        // count 2 the old row 3 ends as row 5.
        for (int i = 0; i < count; ++i)
            s.document->InsertRowBefore(tableNo, row);
        return true;
    });
}

bool InsertRowTableDoc(int tableNo, int row) {
    return Guarded("InsertRowTableDoc", true, [&](TWordSession& s) {
        s.document->InsertRowBefore(tableNo, row);
        return true;
    });
}

// Does not use Guarded, which would clear the very message asked for.
QString WordLastError() {
    TWordSession& s = Session();
    std::lock_guard guard(s.lock);
    return s.lastError;
}

} // namespace MyWord
