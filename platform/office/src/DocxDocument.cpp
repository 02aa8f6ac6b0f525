/*
 * Edits the WordprocessingML tree of a document in memory: FromBytes parses the package's main
 * part, the text and table routines change the nodes under the body, and SaveAs serializes the
 * tree back in place of that part. Text is handled a paragraph at a time: TextPieces joins the
 * text elements into one string with offsets, the search runs over that string, and
 * ApplyReplacements carries the hits back to the elements through SetPieceText. Tables, rows and
 * cells are looked up afresh from their numbers at each call. The state does keep pointers into
 * the tree for the body and the selected paragraph, so a node that may hold the selection goes
 * through Unselect before it is removed.
 */
#include "office/DocxDocument.h"

#include "DocxState.h"
#include "OpcParts.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <vector>

// Only text elements count, so tabs and breaks take no offset and the offsets differ from
// positions in Text() or CellText(). Runs holding "###Na" and "me&" give `joined` "###Name&" and
// pieces starting at 0 and 5. An empty element shares its start with the one after it.
std::vector<TTextPiece> TextPieces(const TXmlNode& paragraph, QString& joined) {
    std::vector<TXmlNode*> nodes;
    paragraph.Collect(u"t", nodes, u"txbxContent");
    std::vector<TTextPiece> pieces;
    joined.clear();
    for (TXmlNode* t : nodes) {
        pieces.push_back({t, joined.size()});
        joined += t->InnerText();
    }
    return pieces;
}

// The part before the first separator stays in `t`, so pointers to `t` held in a list of pieces
// remain good; "a\tb" becomes the text "a", a tab element and a new text element "b". Without a
// parent there is nowhere to put siblings, and the text goes in unsplit.
void SetPieceText(TXmlNode& t, const QString& text) {
    // Line breaks and tabs are elements of the run, not characters of its text: what follows
    // each goes into a text element of its own after this one.
    static const QRegularExpression separators(QStringLiteral("\r\n|[\r\n\t]"));
    const QString w = t.Prefix();
    TXmlNode* into = &t;
    // The index just after `t`; each insertion advances it, which keeps the new siblings in the
    // order of the text.
    std::size_t next = t.parent ? t.parent->IndexOf(&t) + 1 : 0;
    qsizetype from = 0;
    const auto put = [&](const QString& part) {
        if (!into) {
            into = t.parent->InsertAt(next++, TXmlNode::NewElement(w + QStringLiteral("t")));
        }
        // An empty part leaves the element in place without children, still usable as a piece.
        into->children.clear();
        if (!part.isEmpty()) into->Append(TXmlNode::NewText(part));
        // Without this attribute the word processor drops spaces at the ends of the text.
        into->SetAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    };
    for (auto it = separators.globalMatch(text); t.parent && it.hasNext();) {
        const auto match = it.next();
        put(text.mid(from, match.capturedStart() - from));
        const QString element = match.captured() == u"\t" ? QStringLiteral("tab") : QStringLiteral("br");
        t.parent->InsertAt(next++, TXmlNode::NewElement(w + element));
        // Makes the next part start a new element behind the separator just inserted.
        into = nullptr;
        from = match.capturedEnd();
    }
    // After a final break too: the point after it then lies in a text element of its own.
    put(text.mid(from));
}

// Applied from the last, so that the offsets of the earlier ones still hold.
void ApplyReplacements(const std::vector<TTextPiece>& pieces, const std::vector<TReplacement>& replacements) {
    // The last piece starting at or before the offset, so empty pieces that share a start with a
    // later one are passed over.
    const auto pieceAt = [&](qsizetype offset) {
        std::size_t i = 0;
        while (i + 1 < pieces.size() && pieces[i + 1].start <= offset)
            ++i;
        return i;
    };
    // The hits must be in ascending order and must not overlap. A value with breaks pushes the
    // text after it into new elements, but the text before the hit stays in the original element,
    // where the earlier hits still find it.
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        const std::size_t first = pieceAt(it->start);
        // `end` is exclusive: a hit ending exactly where a piece ends would otherwise reach into
        // the next piece. This needs a hit of at least one character.
        const std::size_t last = pieceAt(it->end - 1);
        const QString firstText = pieces[first].node->InnerText();
        const qsizetype from = it->start - pieces[first].start;
        if (first == last) {
            SetPieceText(*pieces[first].node,
                         firstText.left(from) + it->value + firstText.mid(it->end - pieces[first].start));
            continue;
        }
        // The whole value goes into the first piece and so takes that run's format. With pieces
        // "###Na" at 0 and "me&x" at 5, the hit 0 to 8 puts the value into the first and leaves
        // mid(8 - 5), "x", in the second.
        SetPieceText(*pieces[first].node, firstText.left(from) + it->value);
        // Pieces in between are emptied, not removed, since `pieces` still points to them for the
        // hits yet to be applied.
        for (std::size_t k = first + 1; k < last; ++k)
            SetPieceText(*pieces[k].node, QString());
        SetPieceText(*pieces[last].node, pieces[last].node->InnerText().mid(it->end - pieces[last].start));
    }
}

namespace {

// Visible text of a paragraph: its texts, tabs and line breaks.
void AppendParagraphText(const TXmlNode& node, QString& out) {
    for (const auto& c : node.children) {
        // Field codes and deleted text are in the tree but not in what the reader sees, and a text
        // box's content is not part of the line it is anchored in.
        if (c->kind != TXmlNode::Element || c->Is(u"txbxContent") || c->Is(u"instrText") || c->Is(u"delText"))
            continue;
        if (c->Is(u"t"))
            out += c->InnerText();
        else if (c->Is(u"tab"))
            out += u'\t';
        else if (c->Is(u"br") || c->Is(u"cr"))
            out += u'\n';
        else
            AppendParagraphText(*c, out);
    }
}

} // namespace

// The separator stands between paragraphs only, so a cell with one paragraph has no final "\n". A
// break inside a paragraph also reads as "\n", and the two cannot be told apart in the result.
QString CellTextOf(const TXmlNode& cell) {
    QStringList paragraphs;
    std::vector<TXmlNode*> ps;
    cell.Collect(u"p", ps, u"txbxContent");
    for (const TXmlNode* p : ps) {
        QString text;
        AppendParagraphText(*p, text);
        paragraphs << text;
    }
    return paragraphs.join(u'\n');
}

// The cell ends up with one paragraph of one run. Both are made even for an empty text: a cell
// must hold a paragraph, and the run keeps the format for a later SetCellText to find. The old
// paragraphs are destroyed, so a caller working on the live tree has to call Unselect first.
void ReplaceCellContent(TXmlNode& cell, const QString& text) {
    const QString w = cell.Prefix();
    std::vector<TXmlNode*> ps, runs;
    cell.Collect(u"p", ps);
    cell.Collect(u"r", runs);
    // Cloned before the content is erased, because the originals go with it.
    std::unique_ptr<TXmlNode> pPr, rPr;
    if (!ps.empty())
        if (const TXmlNode* n = ps.front()->Child(u"pPr")) pPr = n->Clone();
    if (!runs.empty())
        if (const TXmlNode* n = runs.front()->Child(u"rPr")) rPr = n->Clone();
    // The cell's own properties, such as its width, borders and spans, outlive the change of text.
    std::erase_if(cell.children, [](const auto& c) { return !c->Is(u"tcPr"); });
    TXmlNode* p = cell.Append(TXmlNode::NewElement(w + QStringLiteral("p")));
    if (pPr) p->Append(std::move(pPr));
    TXmlNode* r = p->Append(TXmlNode::NewElement(w + QStringLiteral("r")));
    if (rPr) r->Append(std::move(rPr));
    const QStringList lines = text.split(u'\n');
    // A break precedes each line but the first, and an empty line adds nothing else: "a\n\nb"
    // gives "a", two breaks, "b".
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) r->Append(TXmlNode::NewElement(w + QStringLiteral("br")));
        if (lines[i].isEmpty()) continue;
        TXmlNode* t = r->Append(TXmlNode::NewElement(w + QStringLiteral("t")));
        SetPieceText(*t, lines[i]);
    }
}

// Offsets are those of TextPieces. Equal ends make this an insertion at a point, which
// ApplyReplacements cannot do because it looks up the character before `end`.
void ReplaceInParagraph(TXmlNode& paragraph, qsizetype start, qsizetype end, const QString& value,
                        bool afterBreak) {
    QString joined;
    const auto pieces = TextPieces(paragraph, joined);
    // An offset past the text becomes its end, and an `end` before `start` becomes an insertion at
    // `start`.
    start = std::clamp<qsizetype>(start, 0, joined.size());
    end = std::clamp<qsizetype>(end, start, joined.size());
    if (start < end) {
        ApplyReplacements(pieces, {{start, end, value}});
        return;
    }
    if (value.isEmpty()) return;
    if (pieces.empty()) {
        // A run of its own, in the format the paragraph gives its mark.
        const QString w = paragraph.Prefix();
        auto run = TXmlNode::NewElement(w + QStringLiteral("r"));
        if (const TXmlNode* pPr = paragraph.Child(u"pPr"))
            if (const TXmlNode* rPr = pPr->Child(u"rPr")) run->Append(rPr->Clone());
        SetPieceText(*run->Append(TXmlNode::NewElement(w + QStringLiteral("t"))), value);
        paragraph.Append(std::move(run));
        return;
    }
    // Into the piece that holds the character before the point (the first piece at the start),
    // or, for a point after a break, the last piece that starts there (the one after the break).
    std::size_t i = 0;
    // Pieces "ab" at 0 and an empty one at 2 after a break: for point 2 the strict comparison
    // stays at "ab", before the break, while `afterBreak` moves on to the empty piece behind it.
    // The offset alone cannot tell these two places apart.
    while (i + 1 < pieces.size() && (afterBreak ? pieces[i + 1].start <= start : pieces[i + 1].start < start))
        ++i;
    const QString text = pieces[i].node->InnerText();
    const qsizetype at = start - pieces[i].start;
    SetPieceText(*pieces[i].node, text.left(at) + value + text.mid(at));
}

// Asking for properties may change the tree: a missing element is created, with the namespace
// prefix of its parent.
TXmlNode& PropertiesOf(TXmlNode& cellOrRow, const QString& localName) {
    if (TXmlNode* existing = cellOrRow.Child(localName)) return *existing;
    // The properties come first, after the row's exceptions to the table's properties.
    std::size_t at = 0;
    while (at < cellOrRow.children.size() &&
           (cellOrRow.children[at]->kind != TXmlNode::Element || cellOrRow.children[at]->Is(u"tblPrEx")))
        ++at;
    return *cellOrRow.InsertAt(at, TXmlNode::NewElement(cellOrRow.Prefix() + localName));
}

// Replacing text never removes a paragraph, so ReplaceAll and ReplaceMarks may edit the tree while
// they go through this list.
std::vector<TXmlNode*> TDocxDocument::State::Paragraphs() const {
    std::vector<TXmlNode*> ps;
    body->Collect(u"p", ps);
    return ps;
}

// The walk looks through content controls and custom XML wrappers but not into a table it has
// found, so nested tables get no number.
std::vector<TXmlNode*> TDocxDocument::State::Tables() const {
    std::vector<TXmlNode*> tables;
    std::function<void(const TXmlNode&)> walk = [&](const TXmlNode& n) {
        for (const auto& c : n.children) {
            if (c->Is(u"tbl"))
                tables.push_back(c.get());
            else if (c->Is(u"sdt") || c->Is(u"sdtContent") || c->Is(u"customXml"))
                walk(*c);
        }
    };
    walk(*body);
    return tables;
}

TXmlNode& TDocxDocument::State::Table(int table) const {
    const auto tables = Tables();
    if (table < 1 || table > int(tables.size()))
        throw EDocxError(QStringLiteral("Таблица %1 не найдена в документе").arg(table));
    return *tables[std::size_t(table - 1)];
}

TXmlNode& TDocxDocument::State::Row(int table, int row) const {
    const auto rows = Table(table).Children(u"tr");
    if (row < 1 || row > int(rows.size()))
        throw EDocxError(QStringLiteral("Строка %1 таблицы %2 не найдена в документе").arg(row).arg(table));
    return *rows[std::size_t(row - 1)];
}

// Row and Table check their numbers first, so the outermost wrong number is the one reported.
// `column` counts the cells of this row, not grid columns: a cell spanning two columns counts
// once.
TXmlNode& TDocxDocument::State::Cell(int table, int row, int column) const {
    const auto cells = Row(table, row).Children(u"tc");
    if (column < 1 || column > int(cells.size()))
        throw EDocxError(QStringLiteral("Ячейка (%1, %2) таблицы %3 не найдена в документе")
                             .arg(row)
                             .arg(column)
                             .arg(table));
    return *cells[std::size_t(column - 1)];
}

// Climbs from the node towards the body. `cell` and `row` are overwritten at each level, so for a
// node in a nested table they end up as the cell and row of the top-level table around it. A
// nested table is not in `tables`, and the climb goes on past it.
TDocxTextPlace TDocxDocument::State::PlaceOf(const TXmlNode* node) const {
    const auto tables = Tables();
    const TXmlNode* cell = nullptr;
    const TXmlNode* row = nullptr;
    for (const TXmlNode* n = node; n && n != body; n = n->parent) {
        if (n->Is(u"tc")) cell = n;
        if (n->Is(u"tr")) row = n;
        if (!n->Is(u"tbl")) continue;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (tables[i] != n || !row || !cell) continue;
            const auto rows = n->Children(u"tr");
            const auto cells = row->Children(u"tc");
            const auto rowAt = std::find(rows.begin(), rows.end(), row) - rows.begin();
            const auto cellAt = std::find(cells.begin(), cells.end(), cell) - cells.begin();
            return {int(i + 1), int(rowAt + 1), int(cellAt + 1)};
        }
    }
    return {};
}

// Refuses at the limit itself, as the caller is about to add one more row.
void TDocxDocument::State::CheckRoomForRow(int table) const {
    if (Table(table).Children(u"tr").size() >= std::size_t(MaxTableRows))
        throw EDocxError(
            QStringLiteral("В таблице %1 не может быть больше %2 строк").arg(table).arg(MaxTableRows));
}

// Has to run while the node is still in the tree: it climbs from the selected paragraph through
// the parents, and after the removal that pointer would dangle. A selection outside `removed` is
// left as it is.
void TDocxDocument::State::Unselect(const TXmlNode& removed) {
    for (const TXmlNode* n = selParagraph; n; n = n->parent)
        if (n == &removed) {
            selParagraph = nullptr;
            selStart = selEnd = 0;
            selAfterBreak = false;
            return;
        }
}

// These are defined here because unique_ptr needs the complete State to destroy it, and the header
// only declares it.
TDocxDocument::TDocxDocument() : d(std::make_unique<State>()) {}
TDocxDocument::TDocxDocument(TDocxDocument&&) noexcept = default;
TDocxDocument& TDocxDocument::operator=(TDocxDocument&&) noexcept = default;
TDocxDocument::~TDocxDocument() = default;

TDocxDocument TDocxDocument::Open(const QString& fileName) {
    QByteArray bytes;
    try {
        bytes = ReadPackageFile(fileName);
    } catch (const EOfficeError& e) {
        throw EDocxError(
            QStringLiteral("Не удалось открыть документ Word %1: %2").arg(fileName, e.Message()));
    }
    // Outside the try: FromBytes words its own EDocxError, which is also an EOfficeError and would
    // be wrapped a second time.
    return FromBytes(bytes, fileName);
}

TDocxDocument TDocxDocument::FromBytes(const QByteArray& bytes, const QString& displayName) {
    TDocxDocument doc;
    doc.d->file = displayName;
    try {
        doc.d->package.emplace(TZipPackage::OpenBytes(bytes));
        doc.d->documentPart = MainPart(*doc.d->package, QStringLiteral("word/document.xml"));
        doc.d->tree = TXmlTree::Parse(doc.d->package->Read(doc.d->documentPart), doc.d->documentPart);
        for (const auto& c : doc.d->tree.Root().children)
            if (c->Is(u"document")) doc.d->body = c->Child(u"body");
        // Thrown inside the try, so that the handler below adds the file's name.
        if (!doc.d->body)
            throw EOfficeError(QStringLiteral("в части %1 нет текста документа").arg(doc.d->documentPart));
    } catch (const EOfficeError& e) {
        throw EDocxError(
            QStringLiteral("Не удалось открыть документ Word %1: %2").arg(displayName, e.Message()));
    }
    // Moving the document moves only the pointer to State, so `body` keeps pointing into the same
    // tree.
    return doc;
}

QString TDocxDocument::Text() const {
    QString out;
    std::function<void(const TXmlNode&)> walk = [&](const TXmlNode& n) {
        for (const auto& c : n.children) {
            if (c->Is(u"p")) {
                AppendParagraphText(*c, out);
                out += u'\n';
            } else if (c->Is(u"tc")) {
                // The paragraphs inside add their own line ends first: a row with cells "a" and
                // "b" reads "a\n\tb\n\t".
                walk(*c);
                out += u'\t';
            } else if (c->kind == TXmlNode::Element) {
                walk(*c);
            }
        }
    };
    walk(*d->body);
    return out;
}

std::optional<TDocxTextPlace> TDocxDocument::Find(const QString& text) const {
    // An empty text would match at offset 0 of the first paragraph.
    if (text.isEmpty()) return std::nullopt;
    QString joined;
    for (TXmlNode* p : d->Paragraphs()) {
        const auto pieces = TextPieces(*p, joined);
        // Each paragraph is searched by itself, so a text reaching across two paragraphs is not
        // found.
        const qsizetype at = joined.indexOf(text, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        std::size_t i = 0;
        while (i + 1 < pieces.size() && pieces[i + 1].start <= at)
            ++i;
        return d->PlaceOf(pieces[i].node);
    }
    return std::nullopt;
}

int TDocxDocument::ReplaceAll(const QString& text, const QString& value) {
    // An empty text would match without moving `at` forward, and the loop below would not end.
    if (text.isEmpty()) return 0;
    int count = 0;
    QString joined;
    for (TXmlNode* p : d->Paragraphs()) {
        const auto pieces = TextPieces(*p, joined);
        std::vector<TReplacement> found;
        // All hits are gathered before anything is written, which keeps inserted values out of the
        // search. They do not overlap: "aa" in "aaaa" is found at 0 and 2.
        for (qsizetype at = joined.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
             at = joined.indexOf(text, at + text.size(), Qt::CaseInsensitive))
            found.push_back({at, at + text.size(), value});
        ApplyReplacements(pieces, found);
        count += int(found.size());
    }
    return count;
}

int TDocxDocument::ReplaceMarks(const std::function<std::optional<QString>(const QString& name)>& valueOf) {
    static const QString open = QStringLiteral("###");
    int count = 0;
    QString joined;
    for (TXmlNode* p : d->Paragraphs()) {
        const auto pieces = TextPieces(*p, joined);
        std::vector<TReplacement> found;
        for (qsizetype at = joined.indexOf(open); at >= 0;) {
            const qsizetype close = joined.indexOf(u'&', at + open.size());
            // With no "&" further on, no later mark of this paragraph can be closed either.
            if (close < 0) break;
            const std::optional<QString> value =
                valueOf(joined.mid(at + open.size(), close - at - open.size()));
            if (!value) {
                // Goes on one character further, not after the "&", because a known mark may begin
                // inside an unknown one: in "###a###b&" the name "a###b" is refused, then "b" is
                // tried from offset 4.
                at = joined.indexOf(open, at + 1);
                continue;
            }
            found.push_back({at, close + 1, *value});
            at = joined.indexOf(open, close + 1);
        }
        ApplyReplacements(pieces, found);
        count += int(found.size());
    }
    return count;
}

int TDocxDocument::TableCount() const {
    return int(d->Tables().size());
}

int TDocxDocument::RowCount(int table) const {
    return int(d->Table(table).Children(u"tr").size());
}

int TDocxDocument::ColumnCount(int table, int row) const {
    return int(d->Row(table, row).Children(u"tc").size());
}

QString TDocxDocument::CellText(int table, int row, int column) const {
    return CellTextOf(d->Cell(table, row, column));
}

void TDocxDocument::SetCellText(int table, int row, int column, const QString& text) {
    TXmlNode& cell = d->Cell(table, row, column);
    // Must come before the replacement, which destroys the paragraph the selection may point to.
    d->Unselect(cell);
    ReplaceCellContent(cell, text);
}

// Both checks throw before anything is changed. The old row moves down: after a call with row 2,
// the empty copy is row 2 and the former row 2 is row 3. No node is removed, so the selection
// stays valid.
void TDocxDocument::InsertRowBefore(int table, int row) {
    TXmlNode& before = d->Row(table, row);
    d->CheckRoomForRow(table);
    auto copy = before.Clone();
    for (TXmlNode* cell : copy->Children(u"tc"))
        ReplaceCellContent(*cell, QString());
    TXmlNode& parent = *before.parent;
    parent.InsertAt(parent.IndexOf(&before), std::move(copy));
}

void TDocxDocument::SaveAs(const QString& fileName) const {
    try {
        // Only the main part is passed as changed. The tree itself is not altered, so the document
        // can be edited further and saved again.
        d->package->WriteTo(fileName, {{d->documentPart, d->tree.Serialize()}});
    } catch (const EOfficeError& e) {
        throw EDocxError(
            QStringLiteral("Не удалось записать документ Word %1: %2").arg(fileName, e.Message()));
    }
}
