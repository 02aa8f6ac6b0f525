#pragma once
// The rows of a sheet being patched. A row is its element as read, never changed once made, with
// the values set over its cells kept beside it; rows copied from one another share the element.
// Each row is written out from its element when the sheet is saved, cells addressed from the
// row's number then, so that a template row repeated for thousands of records copies no tree.

#include "office/XlsxBook.h"

#include "XmlTree.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct TRowElement;

class TSheetRow {
public:
    // A row read from its part; its cells' columns are taken from their addresses.
    explicit TSheetRow(std::unique_ptr<TXmlNode> element);

    // The same row placed elsewhere: a cell of a shared formula stands outside the formula's area
    // there, so the formula's first cell keeps its text as a formula of its own and the others
    // their last values.
    TSheetRow CopiedElsewhere() const;

    // The cell takes the value as it is: a text stays a text even when it starts with "=";
    // an empty value leaves a formatted cell empty and removes an unformatted one.
    void SetValue(int col, const TXlsxValue& value);

    // Changes the element as a tree (the values set so far applied to it first).
    void Edit(int rowNumber, const QString& prefix, const std::function<void(TXmlNode& row)>& change);

    // The first and last column of the cells written; false for a row without cells.
    bool ColumnSpan(int& first, int& last) const;

    // Appends the row as numbered `rowNumber` (from 0); `prefix` names the elements of values.
    void WriteTo(QString& out, int rowNumber, const QString& prefix) const;

private:
    std::shared_ptr<const TRowElement> m_element;
    std::vector<std::pair<int, TXlsxValue>> m_values; // by column
    bool m_edited = false;                            // its span hint no longer holds
};

// The column of a cell element by its address; -1 when it has none.
int CellColumn(const TXmlNode& cell);
// The cell of a row element for `col`, made where the columns' order puts it when missing.
TXmlNode& CellOf(TXmlNode& row, const QString& prefix, int rowNumber, int col);
// Characters XML 1.0 cannot hold go into a cell as the format's escapes ("_x0001_").
QString CellText(const QString& text);
