// Rows added to tables, sizes of columns and rows, cell borders and merged cells.

#include "office/DocxDocument.h"

#include "DocxState.h"

#include <QtMath>

#include <array>
#include <cmath>

namespace {

// Gives twentieths of a point, rounded to the nearest: 72.5 becomes 1450 and 0.02 becomes 0. NaN,
// infinite, negative and too large sizes throw, so no such number reaches an attribute.
int Twips(double points) {
    if (!std::isfinite(points) || points < 0 || points > TDocxDocument::MaxSizePoints)
        throw EDocxError(QStringLiteral("Неверный размер: %1").arg(points));
    return qRound(points * 20);
}

// The way back from Twips: "1450" gives 72.5. Text that is not a whole number, empty text
// included, reads as 0.
double Points(const QString& twips) {
    return twips.toInt() / 20.0;
}

// The children of a cell's properties come in this order.
constexpr std::array<const char16_t*, 13> CellPropertyOrder = {
    u"cnfStyle", u"tcW",   u"gridSpan",      u"hMerge",    u"vMerge", u"tcBorders", u"shd",
    u"noWrap",   u"tcMar", u"textDirection", u"tcFitText", u"vAlign", u"hideMark"};
// And those of its borders in this.
constexpr std::array<const char16_t*, 10> BorderOrder = {
    u"top", u"start", u"left", u"bottom", u"end", u"right", u"insideH", u"insideV", u"tl2br", u"tr2bl"};

// A name missing from `order` ranks N, after all the listed ones, so OrderedChild does not count
// it as something the new child must follow.
template <std::size_t N> std::size_t Rank(const std::array<const char16_t*, N>& order, QStringView local) {
    for (std::size_t i = 0; i < N; ++i)
        if (local == QStringView(order[i])) return i;
    return N;
}

// The child `local` of `parent`, made in its place of `order` when missing.
template <std::size_t N>
TXmlNode& OrderedChild(TXmlNode& parent, const QString& local, const std::array<const char16_t*, N>& order) {
    if (TXmlNode* existing = parent.Child(local)) return *existing;
    const std::size_t rank = Rank(order, local);
    std::size_t at = 0;
    // The scan runs to the end and keeps the place after the last child that ranks lower. With tcW
    // (1) and shd (6) present, a new vMerge (4) gets index 1, between them; with no lower child it
    // goes first.
    for (std::size_t i = 0; i < parent.children.size(); ++i)
        if (parent.children[i]->kind == TXmlNode::Element && Rank(order, parent.children[i]->Local()) < rank)
            at = i + 1;
    return *parent.InsertAt(at, TXmlNode::NewElement(parent.Prefix() + local));
}

// Codes -1 to -8 name a side or a diagonal; any other, 0 included, throws.
QString BorderSide(int border) {
    switch (border) {
    case -1:
        return QStringLiteral("top");
    case -2:
        return QStringLiteral("left");
    case -3:
        return QStringLiteral("bottom");
    case -4:
        return QStringLiteral("right");
    case -5:
        return QStringLiteral("insideH");
    case -6:
        return QStringLiteral("insideV");
    case -7:
        return QStringLiteral("tl2br");
    case -8:
        return QStringLiteral("tr2bl");
    default:
        throw EDocxError(QStringLiteral("Неизвестная граница ячейки: %1").arg(border));
    }
}

// The code is the position in the list: 0 gives "nil", 1 "single", 7 "double".
QString LineValue(int lineStyle) {
    static const char* const values[] = {"nil",     "single",     "dotted", "dashSmallGap", "dashed",
                                         "dotDash", "dotDotDash", "double", "triple"};
    if (lineStyle < 0 || lineStyle >= int(std::size(values)))
        throw EDocxError(QStringLiteral("Неизвестный вид линии: %1").arg(lineStyle));
    return QLatin1String(values[lineStyle]);
}

// The number of grid columns a cell covers. No gridSpan means 1; an unreadable value or 0 is
// raised to 1, so a walk along a row always advances, and 100 is cut to 64.
int SpanOf(const TXmlNode& cell) {
    const TXmlNode* props = cell.Child(u"tcPr");
    const TXmlNode* span = props ? props->Child(u"gridSpan") : nullptr;
    const int value = span ? span->Attribute(QString(cell.Prefix() + u"val")).toInt() : 1;
    return std::clamp(value, 1, 64);
}

bool IsEmptyParagraph(const TXmlNode& p) {
    QString joined;
    TextPieces(p, joined);
    return p.Is(u"p") && joined.isEmpty();
}

// The paragraphs of `from` that hold text go to the end of `to`, whose empty paragraphs give way;
// `from` keeps one empty paragraph when it stays, and `to` always ends with one.
void MoveText(TXmlNode& from, TXmlNode& to) {
    // The paragraphs with text are taken out first, since what happens to `to` depends on whether
    // there are any. Detach hands over ownership, so the vector keeps them alive between the two
    // cells.
    std::vector<std::unique_ptr<TXmlNode>> moved;
    for (TXmlNode* p : from.Children(u"p"))
        if (!IsEmptyParagraph(*p)) moved.push_back(from.Detach(p));
    // With no text to move, both cells stay as they are, and `to` keeps its own empty paragraph.
    if (moved.empty()) return;
    for (TXmlNode* p : to.Children(u"p"))
        if (IsEmptyParagraph(*p)) to.Detach(p);
    for (auto& p : moved)
        to.Append(std::move(p));
    // A table cell must hold at least one paragraph to be valid in the format.
    if (from.Children(u"p").empty()) from.Append(TXmlNode::NewElement(from.Prefix() + QStringLiteral("p")));
}

} // namespace

// The new row is a clone of the last one, so it starts with that row's properties and its cells'
// properties; only the cells' content is replaced with empty text.
void TDocxDocument::AppendRow(int table) {
    TXmlNode& tbl = d->Table(table);
    d->CheckRoomForRow(table);
    const auto rows = tbl.Children(u"tr");
    if (rows.empty())
        throw EDocxError(QStringLiteral("Строка 1 таблицы %1 не найдена в документе").arg(table));
    auto copy = rows.back()->Clone();
    for (TXmlNode* cell : copy->Children(u"tc"))
        ReplaceCellContent(*cell, QString());
    // Placed right behind the last row and not at the end of the table, so whatever follows the
    // rows there still follows them.
    tbl.InsertAt(tbl.IndexOf(rows.back()) + 1, std::move(copy));
}

// Counts the columns the table's grid declares, which may differ from the number of cells in a row
// with merged cells. A table without a grid has 0.
int TDocxDocument::GridColumnCount(int table) const {
    const TXmlNode* grid = d->Table(table).Child(u"tblGrid");
    return grid ? int(grid->Children(u"gridCol").size()) : 0;
}

// Columns count from 1 and are those of the grid; without a grid any number throws.
double TDocxDocument::ColumnWidth(int table, int column) const {
    const TXmlNode* grid = d->Table(table).Child(u"tblGrid");
    const auto columns = grid ? grid->Children(u"gridCol") : std::vector<TXmlNode*>{};
    if (column < 1 || column > int(columns.size()))
        throw EDocxError(
            QStringLiteral("Столбец %1 таблицы %2 не найден в документе").arg(column).arg(table));
    return Points(columns[std::size_t(column - 1)]->Attribute(QString(d->W() + u"w")));
}

// The size is converted and the column checked before the first write, so a wrong argument leaves
// the table unchanged. `column` is a grid column, not the position of a cell in its row.
void TDocxDocument::SetColumnWidth(int table, int column, double points) {
    const QString w = d->W();
    const QString twips = QString::number(Twips(points));
    TXmlNode& tbl = d->Table(table);
    TXmlNode* grid = tbl.Child(u"tblGrid");
    const auto columns = grid ? grid->Children(u"gridCol") : std::vector<TXmlNode*>{};
    if (column < 1 || column > int(columns.size()))
        throw EDocxError(
            QStringLiteral("Столбец %1 таблицы %2 не найден в документе").arg(column).arg(table));
    columns[std::size_t(column - 1)]->SetAttribute(w + QStringLiteral("w"), twips);
    // The cell over that column says the same (the sum of its columns when it spans several), or
    // the word processor goes by the cell's width.
    for (TXmlNode* row : tbl.Children(u"tr")) {
        // `first` is the grid column where the current cell starts. With spans 1, 2, 1 and column
        // 3, the second cell covers columns 2 and 3 and is the one updated; a row that ends before
        // the column gets no change.
        int first = 1;
        for (TXmlNode* cell : row->Children(u"tc")) {
            const int span = SpanOf(*cell);
            if (column >= first && column < first + span) {
                int width = 0;
                // The grid already holds the new width here, so the sum includes it: columns of
                // 1000 and 1440 give 2440. The second bound stops a span that reaches past the
                // grid.
                for (int c = first; c < first + span && c <= int(columns.size()); ++c)
                    width += columns[std::size_t(c - 1)]->Attribute(QString(w + u"w")).toInt();
                TXmlNode& tcW = OrderedChild(PropertiesOf(*cell, QStringLiteral("tcPr")),
                                             QStringLiteral("tcW"), CellPropertyOrder);
                tcW.SetAttribute(w + QStringLiteral("w"), QString::number(width));
                // The type is set along with the number, because a cell measured before in percent
                // or "auto" would give it another meaning.
                tcW.SetAttribute(w + QStringLiteral("type"), QStringLiteral("dxa"));
                break;
            }
            first += span;
        }
    }
}

// 0 stands for a row without a height of its own, the state SetRowHeight leaves for 0.
double TDocxDocument::RowHeight(int table, int row) const {
    const TXmlNode* props = d->Row(table, row).Child(u"trPr");
    const TXmlNode* height = props ? props->Child(u"trHeight") : nullptr;
    return height ? Points(height->Attribute(QString(d->W() + u"val"))) : 0.0;
}

void TDocxDocument::SetRowHeight(int table, int row, double points) {
    const QString w = d->W();
    const int twips = Twips(points);
    TXmlNode& props = PropertiesOf(d->Row(table, row), QStringLiteral("trPr"));
    TXmlNode* height = props.Child(u"trHeight");
    // Compared after rounding, so 0.02 points also removes the height and lets the content decide
    // it.
    if (twips == 0) {
        if (height) props.Detach(height);
        return;
    }
    if (!height) height = props.Append(TXmlNode::NewElement(w + QStringLiteral("trHeight")));
    height->SetAttribute(w + QStringLiteral("val"), QString::number(twips));
    // The row may still grow with its text; an "exact" rule left from before would cut the text
    // off.
    height->SetAttribute(w + QStringLiteral("hRule"), QStringLiteral("atLeast"));
}

// Both codes are translated before the cell is touched, so an unknown one throws without leaving
// half a border behind.
void TDocxDocument::SetCellBorder(int table, int row, int column, int border, int lineStyle) {
    const QString w = d->W();
    const QString side = BorderSide(border);
    const QString value = LineValue(lineStyle);
    TXmlNode& props = PropertiesOf(d->Cell(table, row, column), QStringLiteral("tcPr"));
    TXmlNode& borders = OrderedChild(props, QStringLiteral("tcBorders"), CellPropertyOrder);
    TXmlNode& line = OrderedChild(borders, side, BorderOrder);
    // Size, colour and other attributes of the former line must not survive into the new one.
    line.attributes.clear();
    line.SetAttribute(w + QStringLiteral("val"), value);
    if (lineStyle == 0) return;
    // The size counts eighths of a point, so 4 is a line of half a point.
    line.SetAttribute(w + QStringLiteral("sz"), QStringLiteral("4"));
    line.SetAttribute(w + QStringLiteral("space"), QStringLiteral("0"));
    line.SetAttribute(w + QStringLiteral("color"), QStringLiteral("auto"));
}

// Works in two steps: in each row the cells are joined into the leftmost one, then those leftmost
// cells are joined downwards by vMerge. Columns here are positions of cells in their row, not grid
// columns.
void TDocxDocument::MergeCells(int table, int row1, int column1, int row2, int column2) {
    // The corners may come in any order: (3, 4) and (1, 2) mean rows 1 to 3, columns 2 to 4.
    if (row1 > row2) std::swap(row1, row2);
    if (column1 > column2) std::swap(column1, column2);
    const QString w = d->W();
    // Every cell is looked up before anything changes: a rectangle that leaves the table
    // changes nothing.
    for (int r = row1; r <= row2; ++r)
        d->Cell(table, r, column2);

    std::vector<TXmlNode*> merged;
    for (int r = row1; r <= row2; ++r) {
        TXmlNode& row = d->Row(table, r);
        // Taken once per row, so positions keep their meaning while cells are detached below.
        const auto cells = row.Children(u"tc");
        TXmlNode& first = *cells[std::size_t(column1 - 1)];
        // The spans add up, so the row covers as many grid columns as before: cells of 2, 1 and 1
        // become one of 4.
        int span = SpanOf(first);
        int width = 0;
        if (const TXmlNode* props = first.Child(u"tcPr"))
            if (const TXmlNode* tcW = props->Child(u"tcW")) width = tcW->Attribute(QString(w + u"w")).toInt();
        for (int c = column1 + 1; c <= column2; ++c) {
            TXmlNode& other = *cells[std::size_t(c - 1)];
            span += SpanOf(other);
            if (const TXmlNode* props = other.Child(u"tcPr"))
                if (const TXmlNode* tcW = props->Child(u"tcW"))
                    width += tcW->Attribute(QString(w + u"w")).toInt();
            // Both cells are unselected before their nodes go: MoveText drops empty paragraphs of
            // `first`, and Detach below drops `other` itself.
            d->Unselect(other);
            d->Unselect(first);
            MoveText(other, first);
            row.Detach(&other);
        }
        TXmlNode& props = PropertiesOf(first, QStringLiteral("tcPr"));
        if (span > 1)
            OrderedChild(props, QStringLiteral("gridSpan"), CellPropertyOrder)
                .SetAttribute(w + QStringLiteral("val"), QString::number(span));
        // A merge down a single column keeps the cell's width as it was, and cells that carry no
        // width get none.
        if (width > 0 && column2 > column1) {
            TXmlNode& tcW = OrderedChild(props, QStringLiteral("tcW"), CellPropertyOrder);
            tcW.SetAttribute(w + QStringLiteral("w"), QString::number(width));
            tcW.SetAttribute(w + QStringLiteral("type"), QStringLiteral("dxa"));
        }
        merged.push_back(&first);
    }
    // A merge within one row needs no vMerge.
    if (merged.size() < 2) return;
    OrderedChild(PropertiesOf(*merged.front(), QStringLiteral("tcPr")), QStringLiteral("vMerge"),
                 CellPropertyOrder)
        .SetAttribute(w + QStringLiteral("val"), QStringLiteral("restart"));
    // Going down row by row keeps the moved text in reading order. The lower cells stay in their
    // rows, since the format marks a vertical merge and does not remove cells.
    for (std::size_t i = 1; i < merged.size(); ++i) {
        d->Unselect(*merged[i]);
        d->Unselect(*merged.front());
        MoveText(*merged[i], *merged.front());
        TXmlNode& vMerge = OrderedChild(PropertiesOf(*merged[i], QStringLiteral("tcPr")),
                                        QStringLiteral("vMerge"), CellPropertyOrder);
        // A vMerge without a value continues the cell above; a "restart" left from an earlier
        // merge would begin a new one here.
        vMerge.attributes.clear();
    }
}
