// A new document, text put at its ends, and the selection: finding, pasting, moving between
// tables and putting a new table at it.

#include "office/DocxDocument.h"

#include "DocxState.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Builds a blank Word package from three fixed parts and edits a loaded document directly in its
// XML tree. The selection is a paragraph pointer with two character offsets into that paragraph's
// joined text, and a null paragraph stands for the start of the document. Searches and table moves
// set it; ReplaceSelection and InsertTable work at it and leave it in what they put in, so calls
// can follow one another. InsertText works on the ends of the body and leaves the selection fields
// alone. Lists of paragraphs and tables are gathered from the tree in each call that needs them,
// since edits change them.
const QByteArray BlankContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// The target must name the part that CreateBlank stores and that BlankContentTypes declares, so a
// change of that path has to be made in all three places.
const QByteArray BlankRelations =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// An A4 page with margins of 3 cm left, 1.5 cm right, 2 cm top and bottom.
const QByteArray BlankDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"708\" "
    "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";

// Twips (twentieths of a point) of the text between the margins of the body's page.
constexpr int DefaultTextWidth = 9355;

// Page width minus the left and right margins, taken from the section properties that are a direct
// child of the body. For the blank page this is 11906 - 1701 - 850 = 9355, the same as the
// default. A missing element, a value that is not a whole number or a result of zero or less gives
// the default instead.
int TextWidth(const TXmlNode& body) {
    const TXmlNode* section = body.Child(u"sectPr");
    const TXmlNode* size = section ? section->Child(u"pgSz") : nullptr;
    const TXmlNode* margins = section ? section->Child(u"pgMar") : nullptr;
    if (!size || !margins) return DefaultTextWidth;
    const QString w = body.Prefix();
    bool ok1 = false, ok2 = false, ok3 = false;
    const int width = size->Attribute(QString(w + u"w")).toInt(&ok1) -
                      margins->Attribute(QString(w + u"left")).toInt(&ok2) -
                      margins->Attribute(QString(w + u"right")).toInt(&ok3);
    return ok1 && ok2 && ok3 && width > 0 ? width : DefaultTextWidth;
}

// The node is detached and owned by the caller until it is appended; Append hands back a pointer
// to it, which is how InsertTable builds nested elements.
std::unique_ptr<TXmlNode> Element(const QString& name,
                                  std::initializer_list<std::pair<QString, QString>> attributes = {}) {
    auto node = TXmlNode::NewElement(name);
    for (const auto& [n, v] : attributes)
        node->SetAttribute(n, v);
    return node;
}

// Copies only the paragraph properties, not the runs, so the new paragraph has the style of the
// given one but no text. The properties are cloned because each node belongs to one parent.
std::unique_ptr<TXmlNode> NewParagraphLike(const TXmlNode& paragraph) {
    auto p = TXmlNode::NewElement(paragraph.name);
    if (const TXmlNode* pPr = paragraph.Child(u"pPr")) p->Append(pPr->Clone());
    return p;
}

// The first element child from `index` on (step +1), or the last before `index` (step -1).
TXmlNode* NextElement(const TXmlNode& parent, std::size_t index, int step) {
    if (step > 0) {
        for (std::size_t i = index; i < parent.children.size(); ++i)
            if (parent.children[i]->kind == TXmlNode::Element) return parent.children[i].get();
        return nullptr;
    }
    // The index is unsigned, so it is tested before it is decremented: the scan starts at index -
    // 1, and an index of 0 gives null without wrapping round.
    for (std::size_t i = index; i-- > 0;)
        if (parent.children[i]->kind == TXmlNode::Element) return parent.children[i].get();
    return nullptr;
}

// The paragraph of the body (or of a cell) that holds `node`: its ancestor whose parent is
// `container`.
TXmlNode* AncestorIn(TXmlNode* node, const TXmlNode* container) {
    // For a paragraph in a table cell and the body as container, the climb ends at the outermost
    // element around the table's content, not at a paragraph. The result is null when the node is
    // null or does not lie under the container.
    while (node && node->parent != container)
        node = node->parent;
    return node;
}

} // namespace

// The parts are zipped and then read back through FromBytes, so a new document gets its state in
// the same way as one loaded from bytes. Only a failure of the zipping is reworded here; errors of
// FromBytes pass through as they are.
TDocxDocument TDocxDocument::CreateBlank(const QString& displayName) {
    QByteArray bytes;
    try {
        bytes = ZipOfParts({{QStringLiteral("[Content_Types].xml"), BlankContentTypes},
                            {QStringLiteral("_rels/.rels"), BlankRelations},
                            {QStringLiteral("word/document.xml"), BlankDocument}});
    } catch (const EOfficeError& e) {
        throw EDocxError(
            QStringLiteral("Не удалось создать документ Word %1: %2").arg(displayName, e.Message()));
    }
    return FromBytes(bytes, displayName);
}

// Each line of the text becomes a paragraph of its own, except the one that joins the existing
// edge paragraph. With a paragraph "x" at the edge, "a\nb" gives "xa", "b" at the end and "a",
// "bx" at the start. An empty text still splits into one empty line, so the call makes an edge
// paragraph if there is none; ReplaceSelection relies on that.
void TDocxDocument::InsertText(const QString& text, bool atEnd) {
    // The pair \r\n comes first in the pattern, or it would count as two breaks and leave an empty
    // paragraph between lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    TXmlNode& body = *d->body;
    const QString w = d->W();
    // The body's last (first) paragraph, made when a table or nothing stands there.
    TXmlNode* edge = nullptr;
    if (atEnd) {
        std::size_t at = body.children.size();
        // The section properties must stay the last child of the body, so new content goes in
        // front of them.
        if (const TXmlNode* section = body.Child(u"sectPr")) at = body.IndexOf(section);
        TXmlNode* last = NextElement(body, at, -1);
        edge =
            last && last->Is(u"p") ? last : body.InsertAt(at, TXmlNode::NewElement(w + QStringLiteral("p")));
        TXmlNode* previous = edge;
        QString joined;
        TextPieces(*edge, joined);
        ReplaceInParagraph(*edge, joined.size(), joined.size(), lines.front());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Each new paragraph goes after the one added before it, which keeps the lines in
            // order, while the format is always taken from the edge paragraph.
            previous = body.InsertAt(body.IndexOf(previous) + 1, NewParagraphLike(*edge));
            ReplaceInParagraph(*previous, 0, 0, lines[i]);
        }
        return;
    }
    TXmlNode* first = NextElement(body, 0, +1);
    edge = first && first->Is(u"p") ? first : body.InsertAt(0, TXmlNode::NewElement(w + QStringLiteral("p")));
    ReplaceInParagraph(*edge, 0, 0, lines.back());
    // The position of the edge paragraph is looked up anew for each line: it moves down by one
    // with every insertion, so the lines end up above it in their own order.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ReplaceInParagraph(*body.InsertAt(body.IndexOf(edge), NewParagraphLike(*edge)), 0, 0, lines[i]);
}

void TDocxDocument::SelectStart() {
    d->selAfterBreak = false;
    d->selParagraph = nullptr;
    d->selStart = d->selEnd = 0;
}

// Finds the next match, ignoring case, from the end of the selection onwards, so repeated calls
// step through matches that do not overlap: "aa" in "aaaa" is found at 0..2, then at 2..4. A match
// lies within one paragraph, and there is no wrapping to the start. When nothing is found, the
// selected paragraph and offsets stay as they were.
bool TDocxDocument::SelectNext(const QString& text) {
    d->selAfterBreak = false;
    if (text.isEmpty()) return false;
    const auto paragraphs = d->Paragraphs();
    std::size_t first = 0;
    qsizetype from = 0;
    if (d->selParagraph) {
        first = std::size_t(std::find(paragraphs.begin(), paragraphs.end(), d->selParagraph) -
                            paragraphs.begin());
        from = d->selEnd;
    }
    QString joined;
    // Only the first paragraph is searched from the old selection end; the step of the loop resets
    // the offset to 0 for those that follow.
    for (std::size_t i = first; i < paragraphs.size(); ++i, from = 0) {
        TextPieces(*paragraphs[i], joined);
        // The stored offset may lie past the end if the paragraph has become shorter since; such a
        // paragraph counts as having no further match.
        const qsizetype at = from <= joined.size() ? joined.indexOf(text, from, Qt::CaseInsensitive) : -1;
        if (at < 0) continue;
        d->selParagraph = paragraphs[i];
        d->selStart = at;
        d->selEnd = at + text.size();
        return true;
    }
    return false;
}

// Replaces the selected characters, or inserts at the point when the stretch is empty. Unlike
// InsertText, it stays within one paragraph: line breaks in the text become break elements there.
// Afterwards the selection covers the inserted characters or is a point behind them, as
// selectInserted asks.
void TDocxDocument::ReplaceSelection(const QString& text, bool selectInserted) {
    if (!d->selParagraph) {
        const auto paragraphs = d->Paragraphs();
        if (paragraphs.empty()) {
            // InsertText makes the missing paragraph, so the repeated call finds one and goes no
            // deeper.
            InsertText(QString(), false);
            return ReplaceSelection(text, selectInserted);
        }
        d->selParagraph = paragraphs.front();
        d->selStart = d->selEnd = 0;
    }
    QString joined;
    TextPieces(*d->selParagraph, joined);
    // The offsets are limited to the present text, and the end is never before the start, because
    // the paragraph may have been edited since they were set.
    const qsizetype start = std::clamp<qsizetype>(d->selStart, 0, joined.size());
    const qsizetype end = std::clamp<qsizetype>(d->selEnd, start, joined.size());
    const qsizetype kept = joined.size() - (end - start);
    ReplaceInParagraph(*d->selParagraph, start, end, text, d->selAfterBreak && start == end);
    // The inserted characters as the paragraph's text holds them (breaks and tabs are not).
    TextPieces(*d->selParagraph, joined);
    // The length is measured, not taken from the text. Putting "a\tb" over characters 1..3 of
    // "Hello" keeps 3 characters and gives "Hablo" with 5, so 2 were inserted although the text
    // has 3, and the new stretch is 1..3.
    const qsizetype inserted = joined.size() - kept;
    d->selStart = selectInserted ? start : start + inserted;
    d->selEnd = start + inserted;
    // After "x\n" the offset stands right behind the x, both before and after the break. This flag
    // tells the two apart, so that text typed next goes on the new line.
    d->selAfterBreak = !selectInserted && !text.isEmpty() &&
                       (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'\t');
}

TDocxTextPlace TDocxDocument::SelectionPlace() const {
    if (d->selParagraph) return d->PlaceOf(d->selParagraph);
    const auto paragraphs = d->Paragraphs();
    return paragraphs.empty() ? TDocxTextPlace{} : d->PlaceOf(paragraphs.front());
}

// Moves to the start of the first paragraph of the nearest later table. Table numbers count from
// 1, so from inside table 2 both tables 1 and 2 are passed over. Without a later table it returns
// false and the paragraph and offsets stay.
bool TDocxDocument::SelectNextTable() {
    d->selAfterBreak = false;
    const auto tables = d->Tables();
    const TDocxTextPlace here = SelectionPlace();
    const auto paragraphs = d->Paragraphs();
    const TXmlNode* from =
        d->selParagraph ? d->selParagraph : (paragraphs.empty() ? nullptr : paragraphs.front());
    const auto position = std::find(paragraphs.begin(), paragraphs.end(), from) - paragraphs.begin();
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (int(t + 1) <= here.table) continue;
        std::vector<TXmlNode*> inTable;
        tables[t]->Collect(u"p", inTable);
        if (inTable.empty()) continue;
        // A table after the selection: its first paragraph comes later in the document.
        if (std::find(paragraphs.begin(), paragraphs.end(), inTable.front()) - paragraphs.begin() <= position)
            continue;
        d->selParagraph = inTable.front();
        d->selStart = d->selEnd = 0;
        return true;
    }
    return false;
}

// Walks the tables backwards, so the first that fits is the nearest earlier one. With first
// paragraphs at 2 and 9 and a selection outside tables at 5, the table at 9 is passed over and the
// one at 2 chosen.
bool TDocxDocument::SelectPreviousTable() {
    d->selAfterBreak = false;
    const auto tables = d->Tables();
    const TDocxTextPlace here = SelectionPlace();
    const auto paragraphs = d->Paragraphs();
    const TXmlNode* from =
        d->selParagraph ? d->selParagraph : (paragraphs.empty() ? nullptr : paragraphs.front());
    const auto position = std::find(paragraphs.begin(), paragraphs.end(), from) - paragraphs.begin();
    for (std::size_t t = tables.size(); t-- > 0;) {
        // From a later cell, the first paragraph of the current table also lies before the
        // selection, so the position test alone would find the same table again. Number 0 means
        // the selection is in no table, and then only positions decide.
        if (here.table != 0 && int(t + 1) >= here.table) continue;
        std::vector<TXmlNode*> inTable;
        tables[t]->Collect(u"p", inTable);
        if (inTable.empty()) continue;
        if (std::find(paragraphs.begin(), paragraphs.end(), inTable.front()) - paragraphs.begin() >= position)
            continue;
        d->selParagraph = inTable.front();
        d->selStart = d->selEnd = 0;
        return true;
    }
    return false;
}

// Puts an empty bordered table into the body, selects the start of its first cell and returns its
// number, counted from 1. The size is checked before the tree is touched, which also rules out a
// division by zero columns below.
int TDocxDocument::InsertTable(int rows, int columns) {
    d->selAfterBreak = false;
    if (rows < 1 || columns < 1 || rows > MaxTableRows || columns > MaxTableColumns)
        throw EDocxError(QStringLiteral("Неверный размер таблицы: %1 x %2").arg(rows).arg(columns));
    TXmlNode& body = *d->body;
    const QString w = d->W();
    // The table stands in the body, beside the paragraph (or the table) that holds the selection.
    const auto paragraphs = d->Paragraphs();
    TXmlNode* selected =
        d->selParagraph ? d->selParagraph : (paragraphs.empty() ? nullptr : paragraphs.front());
    TXmlNode* anchor = AncestorIn(selected, &body);
    // Before the paragraph when the selection is the point at its start, else after it: a table
    // never takes the place of selected text.
    const bool before = anchor && anchor->Is(u"p") && (!d->selParagraph || d->selEnd == 0);
    std::size_t at = body.children.size();
    if (const TXmlNode* section = body.Child(u"sectPr")) at = body.IndexOf(section);
    // Without an anchor, the table goes to the end of the body, ahead of the section properties.
    if (anchor) at = body.IndexOf(anchor) + (before ? 0 : 1);

    // Whole twips only: three columns of 9355 get 3118 each, and the one left over is dropped.
    const int width = TextWidth(body) / columns;
    auto table = Element(w + QStringLiteral("tbl"));
    TXmlNode* props = table->Append(Element(w + QStringLiteral("tblPr")));
    props->Append(
        Element(w + QStringLiteral("tblW"), {{w + QStringLiteral("w"), QStringLiteral("0")},
                                             {w + QStringLiteral("type"), QStringLiteral("auto")}}));
    TXmlNode* borders = props->Append(Element(w + QStringLiteral("tblBorders")));
    // The schema fixes the order of the border elements, as it does for the properties, grid and
    // rows of the table, so the sequence must be kept.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders->Append(
            Element(w + QLatin1String(side), {{w + QStringLiteral("val"), QStringLiteral("single")},
                                              {w + QStringLiteral("sz"), QStringLiteral("4")},
                                              {w + QStringLiteral("space"), QStringLiteral("0")},
                                              {w + QStringLiteral("color"), QStringLiteral("auto")}}));
    TXmlNode* grid = table->Append(Element(w + QStringLiteral("tblGrid")));
    for (int c = 0; c < columns; ++c)
        grid->Append(
            Element(w + QStringLiteral("gridCol"), {{w + QStringLiteral("w"), QString::number(width)}}));
    for (int r = 0; r < rows; ++r) {
        TXmlNode* row = table->Append(Element(w + QStringLiteral("tr")));
        for (int c = 0; c < columns; ++c) {
            TXmlNode* cell = row->Append(Element(w + QStringLiteral("tc")));
            cell->Append(Element(w + QStringLiteral("tcPr")))
                ->Append(Element(w + QStringLiteral("tcW"),
                                 {{w + QStringLiteral("w"), QString::number(width)},
                                  {w + QStringLiteral("type"), QStringLiteral("dxa")}}));
            // A cell must hold at least one paragraph to be valid, and the selection set below
            // needs one in the first cell.
            cell->Append(Element(w + QStringLiteral("p")));
        }
    }
    TXmlNode* inserted = body.InsertAt(at, std::move(table));
    // A table is followed by a paragraph, or the word processor joins it to the next table.
    const TXmlNode* next = NextElement(body, body.IndexOf(inserted) + 1, +1);
    // The next element may be another table or the section properties; in both cases the new
    // paragraph goes directly behind the table.
    if (!next || !next->Is(u"p")) body.InsertAt(body.IndexOf(inserted) + 1, Element(w + QStringLiteral("p")));

    std::vector<TXmlNode*> cells;
    inserted->Collect(u"p", cells);
    d->selParagraph = cells.front();
    d->selStart = d->selEnd = 0;
    // The tables are listed only after the insertion, because the new one shifts the numbers of
    // those behind it: placed ahead of table 2, it becomes 2 and the old one 3.
    const auto tables = d->Tables();
    return int(std::find(tables.begin(), tables.end(), inserted) - tables.begin()) + 1;
}
