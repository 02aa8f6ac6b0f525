/*
 * Converts between the text of cell and area addresses and zero-based positions. The parsing
 * functions accept a whole address or nothing, and ParseAreaRef builds on ParseCellRef;
 * ColumnLetters is the shared base of the functions that write addresses.
 */
#include "office/XlsxCellRef.h"

#include "office/XlsxWorkbook.h"

#include <algorithm>

// Letters count in base 26 with A as 1: "AB12" gives 1 * 26 + 2 = 28 and row 12, so column 27 and
// row 11. Spaces are not skipped.
std::optional<TXlsxCellPos> ParseCellRef(QStringView text) {
    qsizetype i = 0;
    const auto letter = [&](qsizetype at) {
        return at < text.size() && ((text[at] >= u'A' && text[at] <= u'Z') || (text[at] >= u'a' && text[at] <= u'z'));
    };
    if (i < text.size() && text[i] == u'$') ++i;
    qint64 col = 0;
    const qsizetype colStart = i;
    while (letter(i) && i - colStart < 3) col = col * 26 + (text[i++].toUpper().unicode() - 'A' + 1);
    // A fourth letter is refused here instead of being taken for the row.
    if (i == colStart || letter(i)) return std::nullopt;
    if (i < text.size() && text[i] == u'$') ++i;
    const qsizetype rowStart = i;
    qint64 row = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - rowStart < 8)
        row = row * 10 + (text[i++].unicode() - '0');
    // Whatever is left unread makes the address invalid, including a ninth digit; "A0" fails on
    // the row.
    if (i == rowStart || i != text.size() || row < 1 || row > TXlsxWorksheet::MaxRows ||
        col > TXlsxWorksheet::MaxCols)
        return std::nullopt;
    return TXlsxCellPos{int(row - 1), int(col - 1)};
}

QString ColumnLetters(int col) {
    QString letters;
    // There is no zero digit, hence the c - 1: column 25 gives "Z", column 27 gives "B" and then
    // "A", so "AB".
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

QString CellRefText(int row, int col) { return ColumnLetters(col) + QString::number(row + 1); }

std::optional<TXlsxAreaRef> ParseAreaRef(QStringView text) {
    TXlsxAreaRef area;
    text = text.trimmed();
    // The last mark separates the sheet, because a quoted name may contain one itself.
    const qsizetype bang = text.lastIndexOf(u'!');
    if (bang >= 0) {
        QStringView sheet = text.left(bang);
        if (sheet.size() >= 2 && sheet.startsWith(u'\'') && sheet.endsWith(u'\''))
            area.Sheet = sheet.mid(1, sheet.size() - 2).toString().replace(QLatin1String("''"), QLatin1String("'"));
        else
            area.Sheet = sheet.toString();
        if (area.Sheet.isEmpty()) return std::nullopt;
        text = text.mid(bang + 1);
    }
    const qsizetype colon = text.indexOf(u':');
    const auto first = ParseCellRef(colon < 0 ? text : text.left(colon));
    const auto last = colon < 0 ? first : ParseCellRef(text.mid(colon + 1));
    if (!first || !last) return std::nullopt;
    // Corners may come in any order: "B5:A2" becomes A2 to B5.
    area.First = {std::min(first->Row, last->Row), std::min(first->Col, last->Col)};
    area.Last = {std::max(first->Row, last->Row), std::max(first->Col, last->Col)};
    return area;
}

QString AreaRefText(const TXlsxAreaRef& area) {
    const auto absolute = [](TXlsxCellPos p) {
        return QStringLiteral("$%1$%2").arg(ColumnLetters(p.Col)).arg(p.Row + 1);
    };
    QString text;
    if (!area.Sheet.isEmpty()) {
        const bool plain = std::all_of(area.Sheet.begin(), area.Sheet.end(),
                                       [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
        // ParseAreaRef undoes this quoting, so names with spaces or apostrophes survive the round
        // trip.
        text = plain ? area.Sheet : u'\'' + QString(area.Sheet).replace(u'\'', QLatin1String("''")) + u'\'';
        text += u'!';
    }
    text += absolute(area.First);
    if (!(area.First == area.Last)) text += u':' + absolute(area.Last);
    return text;
}
