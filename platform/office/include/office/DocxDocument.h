#pragma once
// A .docx document opened to be filled and saved as a new file: its text searched and replaced
// and its tables written, as a template filler needs them.
//
// Marks are found in the text of a paragraph as the reader sees it, even when the editor split
// them across runs of different formatting; a replacement takes the formatting of the run where
// the mark starts. Replacing is one pass from left to right: an inserted value is never searched
// again, so a value holding its own mark is inserted once.
//
// Tables are the top-level tables of the body in document order, rows and columns count from 1,
// as the word processor's automation counts them. Headers and footers are left as they are.

#include "office/OfficeErrors.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct TDocxTextPlace {
    int table = 0; // 0: outside any table
    int row = 0;
    int column = 0;
};

class TDocxDocument {
public:
    // EDocxError "Не удалось открыть документ Word %s: %s".
    static TDocxDocument Open(const QString& fileName);
    static TDocxDocument FromBytes(const QByteArray& bytes, const QString& displayName);
    TDocxDocument(TDocxDocument&&) noexcept;
    TDocxDocument& operator=(TDocxDocument&&) noexcept;
    ~TDocxDocument();

    // The body's text: paragraphs ended by "\n", table cells by "\t".
    QString Text() const;

    // Where `text` first occurs from the start of the body; nothing when it does not.
    std::optional<TDocxTextPlace> Find(const QString& text) const;
    // Replaces every occurrence of `text` (case ignored) by `value`; answers how many.
    int ReplaceAll(const QString& text, const QString& value);
    // Replaces every mark "###<name>&": `valueOf` gets the name as written and answers its value,
    // or nothing for a name it does not know (that mark stays). Answers how many were replaced.
    int ReplaceMarks(const std::function<std::optional<QString>(const QString& name)>& valueOf);

    int TableCount() const;
    int RowCount(int table) const;
    int ColumnCount(int table, int row) const;
    QString CellText(int table, int row, int column) const;
    // The cell's whole text becomes `text` (line breaks kept), in the format of its first run.
    void SetCellText(int table, int row, int column, const QString& text);
    // A new row before `row` with its format and cells, empty.
    void InsertRowBefore(int table, int row);

    // Writes the document (created or overwritten, the old file kept when writing fails);
    // EDocxError "Не удалось записать документ Word %s: %s".
    void SaveAs(const QString& fileName) const;

private:
    struct State;
    TDocxDocument();
    std::unique_ptr<State> d;
};
