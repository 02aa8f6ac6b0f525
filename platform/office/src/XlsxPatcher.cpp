/*
 * Edits a workbook in place of rebuilding it, so that untouched parts are taken over from the
 * template's package. Sheets are parsed on first use into TPatchedSheet, whose rows live in a map
 * by number, and State caches the parsed workbook, relationship and content type trees that the
 * edits share. Each editing method changes only these structures; SaveAs writes them out and
 * passes the replaced, dropped and added parts to the package. Sheet indexes run over the
 * template's sheets first and then the added ones, and sheetNames, the sheets map and the
 * workbook's list must keep to that numbering.
 */
#include "office/XlsxPatcher.h"

#include "OfficeLog.h"

#include "office/XlsxWorkbook.h"

#include "OpcParts.h"
#include "XlsxParts.h"
#include "XlsxSheetRows.h"
#include "XmlTree.h"
#include "ZipPackage.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>

namespace {

// An area moved by rows inserted before `before`: below it moves, across it grows.
TXlsxAreaRef ShiftArea(TXlsxAreaRef area, int before, int count) {
    // With an area over rows 3 to 5, inserting 2 rows before row 4 gives 3 to 7, before row 3
    // gives 5 to 7, and before row 6 changes nothing.
    if (area.First.Row >= before) area.First.Row += count;
    if (area.Last.Row >= before) area.Last.Row += count;
    return area;
}

QString PlainAreaText(const TXlsxAreaRef& area) {
    QString text = CellRefText(area.First.Row, area.First.Col);
    if (!(area.First == area.Last)) text += u':' + CellRefText(area.Last.Row, area.Last.Col);
    return text;
}

// A space-separated list of areas ("A1:B2 D4") moved as ShiftArea does.
QString ShiftAreaList(const QString& list, int before, int count) {
    QStringList out;
    for (const QString& item : list.split(u' ', Qt::SkipEmptyParts)) {
        const auto area = ParseAreaRef(item);
        // Items that are no plain range, such as whole columns, are passed on unchanged.
        out << (area && area->Sheet.isEmpty() ? PlainAreaText(ShiftArea(*area, before, count)) : item);
    }
    return out.join(u' ');
}

} // namespace

// A sheet being patched: its tree, with the rows taken out of sheetData into a map by number
// while edits go on (so that rows move by renumbering alone) and written after sheetData's other
// content when saved.
struct TPatchedSheet {
    QString part;
    TXmlTree tree;
    // Points into the tree and is not owned; a new tree needs it looked up again, as Clone does.
    TXmlNode* sheetData = nullptr;
    QString prefix; // of the sheet's elements ("" or "x:")
    // Keys are zero-based. They are the authority on a row's number, which is handed to the row
    // only when it is written.
    std::map<int, TSheetRow> rows;
    // The merged areas by their first rows, read when rows are first copied; moved rows drop it.
    std::optional<std::multimap<int, TXlsxAreaRef>> merges;
    std::size_t mergeCount = 0; // of mergeCell elements, while `merges` holds

    // Gives the row for editing and creates an empty one with the sheet's prefix when there is
    // none yet.
    TSheetRow& Row(int row) {
        auto it = rows.find(row);
        if (it == rows.end()) it = rows.emplace(row, TSheetRow(TXmlNode::NewElement(prefix + QStringLiteral("row")))).first;
        return it->second;
    }

    // Gives every row its number and every cell its address, which a writer may leave out.
    void TakeRows(const QString& part) {
        int rowNumber = -1;
        std::vector<std::unique_ptr<TXmlNode>> kept;
        for (auto& child : sheetData->children) {
            if (!child->Is(u"row")) {
                kept.push_back(std::move(child));
                continue;
            }
            const QString r = child->Attribute(u"r");
            // A row without a number follows the one before it, as it does when the book is read.
            rowNumber = r.isEmpty() ? rowNumber + 1 : r.toInt() - 1;
            // A second row with the same number is refused, since the map could keep only one of
            // them.
            if (rowNumber < 0 || rowNumber >= TXlsxWorksheet::MaxRows || rows.count(rowNumber))
                throw EOfficeError(QStringLiteral("часть %1: неверный номер строки").arg(part));
            int col = -1;
            for (auto& cell : child->children) {
                if (!cell->Is(u"c")) continue;
                const auto pos = ParseCellRef(cell->Attribute(u"r"));
                // The column comes from the cell's address or follows the previous cell; the row
                // in the rewritten address is that of the row element.
                col = pos ? pos->Col : col + 1;
                cell->SetAttribute(QStringLiteral("r"), CellRefText(rowNumber, col));
            }
            // The element leaves the tree, so it must not keep pointing at its former parent.
            child->parent = nullptr;
            rows.emplace(rowNumber, TSheetRow(std::move(child)));
        }
        // From here on the tree alone is incomplete: the rows exist only in the map until
        // Serialize merges them back.
        sheetData->children = std::move(kept);
    }

    // Computes the used range anew and writes it into the dimension element, if the sheet has one,
    // before the tree is written. Rows without cells do not widen the range, and a sheet without
    // any gets "A1".
    QByteArray Serialize() {
        int firstRow = -1, lastRow = -1, firstCol = -1, lastCol = -1;
        for (const auto& [number, row] : rows) {
            int first = 0, last = 0;
            if (!row.ColumnSpan(first, last)) continue;
            // The map goes in ascending order, so the first row with cells is the top one and the
            // latest seen is the bottom one.
            if (firstRow < 0) firstRow = number;
            lastRow = number;
            firstCol = firstCol < 0 ? first : std::min(firstCol, first);
            lastCol = std::max(lastCol, last);
        }
        if (TXmlNode* dimension = tree.Root().children.empty() ? nullptr : FindWorksheet()->Child(u"dimension"))
            dimension->SetAttribute(QStringLiteral("ref"), firstRow < 0 ? QStringLiteral("A1")
                                                                        : PlainAreaText({{}, {firstRow, firstCol}, {lastRow, lastCol}}));
        // The callback supplies the rows taken out by TakeRows, in ascending order and with their
        // current numbers.
        return tree.Serialize(sheetData, [&](QString& out) {
            for (const auto& [number, row] : rows) row.WriteTo(out, number, prefix);
        });
    }

    TXmlNode* FindWorksheet() const { return tree.DocumentElement(); }

    // The copy includes the edits made so far. The cache of merged areas is not copied; CopyRows
    // reads it again from the cloned tree when needed.
    std::unique_ptr<TPatchedSheet> Clone(const QString& newPart) const {
        auto copy = std::make_unique<TPatchedSheet>();
        copy->part = newPart;
        copy->tree = tree.Clone();
        copy->sheetData = copy->FindWorksheet()->Child(u"sheetData");
        copy->prefix = prefix;
        copy->rows = rows; // the rows' elements are shared, never changed in place
        return copy;
    }
};

struct TXlsxPatcher::State {
    QString templateFile;
    std::optional<TZipPackage> package;
    // The template as it was read; edits are not reflected in it.
    TXlsxBook book;
    QString workbookPart;
    // Sheets touched so far, by sheet index. Those not in here are written back as they are in the
    // template.
    std::map<int, std::unique_ptr<TPatchedSheet>> sheets;
    std::optional<TXmlTree> workbook;     // parsed once it changes
    std::optional<TXmlTree> workbookRels; // parsed once sheets are added
    std::optional<TXmlTree> contentTypes; // likewise
    std::vector<QString> sheetNames;      // the template's, then the added ones
    // Parts besides the sheets themselves that belong to added sheets: their relationships.
    std::map<QString, QByteArray> addedParts;

    QString SheetName(int index) const { return sheetNames[std::size_t(index)]; }

    // Parses the part once and returns the same tree afterwards, so changes made by one method are
    // seen by the next and by SaveAs. Parsing again would lose them.
    TXmlNode& Parsed(std::optional<TXmlTree>& tree, const QString& part) {
        if (!tree) tree = TXmlTree::Parse(package->Read(part), part);
        TXmlNode* root = tree->DocumentElement();
        if (!root) throw EOfficeError(QStringLiteral("часть %1 пуста").arg(part));
        return *root;
    }

    // Gives the sheet ready for editing and parses it on first use. Asking for it is enough to
    // have SaveAs write it anew.
    TPatchedSheet& Sheet(int index) {
        if (index < 0 || index >= int(sheetNames.size()))
            throw EXlsxError(QStringLiteral("Лист %1 не найден").arg(index + 1));
        auto& sheet = sheets[index];
        if (sheet) return *sheet;
        const QString part = book.Sheets()[std::size_t(index)].part; // added sheets are made whole
        try {
            auto patched = std::make_unique<TPatchedSheet>();
            patched->tree = TXmlTree::Parse(package->Read(part), part);
            patched->part = part;
            TXmlNode* worksheet = patched->FindWorksheet();
            patched->sheetData = worksheet ? worksheet->Child(u"sheetData") : nullptr;
            // The rows have to be written back at this element, so a sheet without it cannot be
            // patched.
            if (!patched->sheetData) throw EOfficeError(QStringLiteral("часть %1: нет данных листа").arg(part));
            patched->prefix = patched->sheetData->Prefix();
            patched->TakeRows(part);
            sheet = std::move(patched);
        } catch (const EOfficeError& e) {
            throw EXlsxError(
                QStringLiteral("Не удалось прочитать книгу Excel %1: %2")
                    .arg(ErrorFileName(templateFile, QStringLiteral("workbook not read:")), e.Message()));
        }
        return *sheet;
    }

    TXmlNode& Workbook() { return Parsed(workbook, workbookPart); }
};

namespace {

EXlsxError ReadError(const QString& file, const EOfficeError& e) {
    return EXlsxError(QStringLiteral("Не удалось прочитать книгу Excel %1: %2")
                          .arg(ErrorFileName(file, QStringLiteral("workbook not read:")), e.Message()));
}

} // namespace

TXlsxPatcher::TXlsxPatcher(const QString& templateFile) : d(std::make_unique<State>()) {
    d->templateFile = templateFile;
    try {
        // The package stays open for the life of the patcher: sheets are parsed from it on demand,
        // and SaveAs takes the unchanged parts from it.
        d->package.emplace(TZipPackage::OpenBytes(ReadPackageFile(templateFile)));
        d->workbookPart = MainPart(*d->package, QStringLiteral("xl/workbook.xml"));
        // Reads the whole workbook at once, so errors in the template appear here and not at the
        // first edit; the book also serves to resolve addresses.
        d->book = ReadXlsxBook(*d->package, templateFile);
        for (const TXlsxSheetData& sheet : d->book.Sheets()) d->sheetNames.push_back(sheet.name);
    } catch (const EXlsxError&) {
        throw;
    } catch (const EOfficeError& e) {
        throw ReadError(templateFile, e);
    }
}

// Defined here because State is complete only in this file, and the unique_ptr needs the complete
// type to destroy it.
TXlsxPatcher::~TXlsxPatcher() = default;

const TXlsxBook& TXlsxPatcher::Template() const noexcept { return d->book; }

int TXlsxPatcher::SheetCount() const { return int(d->sheetNames.size()); }

// The limits are checked before Row is called, as Row would create a row under any number. Writing
// to a row the template lacks adds it.
void TXlsxPatcher::SetValue(int sheet, int row, int col, const TXlsxValue& value) {
    if (row < 0 || row >= TXlsxWorksheet::MaxRows || col < 0 || col >= TXlsxWorksheet::MaxCols)
        throw EXlsxError(QStringLiteral("Ячейка (%1, %2) вне листа Excel").arg(row + 1).arg(col + 1));
    d->Sheet(sheet).Row(row).SetValue(col, value);
}

void TXlsxPatcher::SetFormula(int sheet, int row, int col, const QString& formula) {
    // Goes through the value first, which brings the check of row and column along.
    SetValue(sheet, row, col, {});
    TPatchedSheet& s = d->Sheet(sheet);
    // The file stores formulas without the leading equals sign: "=SUM(A1:A3)" is written as
    // "SUM(A1:A3)". No result is stored here; SaveAs asks for a recalculation on opening.
    const QString text = formula.startsWith(u'=') ? formula.mid(1) : formula;
    s.Row(row).Edit(row, s.prefix, [&](TXmlNode& r) {
        CellOf(r, s.prefix, row, col).Append(TXmlNode::NewElement(s.prefix + QStringLiteral("f")))->Append(TXmlNode::NewText(CellText(text)));
    });
}

// Puts the same value into every cell of the area. The address is resolved against the template as
// it was read, so rows inserted and sheets added since then are not taken into account.
void TXlsxPatcher::SetValue(const QString& address, int defaultSheet, const TXlsxValue& value) {
    TXlsxArea area;
    if (!d->book.Resolve(address, defaultSheet, area))
        throw EXlsxError(
            QStringLiteral("Ячейка %1 не найдена в книге %2")
                .arg(address, ErrorFileName(d->templateFile, QStringLiteral("cell not found in"))));
    // An address comes from data: a whole-sheet area would fill billions of cells.
    if (qint64(area.last.Row - area.first.Row + 1) * (area.last.Col - area.first.Col + 1) > TXlsxBook::MaxTableCells)
        throw EXlsxError(
            QStringLiteral("Область %1 книги %2 слишком велика")
                .arg(address, ErrorFileName(d->templateFile, QStringLiteral("area too large in"))));
    for (int r = area.first.Row; r <= area.last.Row; ++r)
        for (int c = area.first.Col; c <= area.last.Col; ++c) SetValue(area.sheet, r, c, value);
}

// Moves the rows from beforeRow on down by count and adjusts merged areas, hyperlinks, conditional
// formats, validations and defined names to match. The new rows are not created; they stay absent
// until something is written to them.
void TXlsxPatcher::InsertRows(int sheet, int beforeRow, int count) {
    TPatchedSheet& s = d->Sheet(sheet);
    // Tested after the sheet was looked up, so a wrong sheet index is reported even when there is
    // nothing to insert.
    if (count <= 0) return;
    const int last = s.rows.empty() ? -1 : s.rows.rbegin()->first;
    // The last row must still fit after the move, so the check is made before anything is changed.
    if (beforeRow < 0 || beforeRow >= TXlsxWorksheet::MaxRows || last + count >= TXlsxWorksheet::MaxRows)
        throw EXlsxError(QStringLiteral("Строки не помещаются на лист Excel"));
    // The rows are first taken out and then put back under new keys. Inserting them during the
    // walk could collide with rows still waiting: with count 1, row 4 would land on row 5.
    std::vector<std::pair<int, TSheetRow>> moved;
    for (auto it = s.rows.lower_bound(beforeRow); it != s.rows.end();) {
        moved.emplace_back(it->first + count, std::move(it->second));
        it = s.rows.erase(it);
    }
    for (auto& [number, row] : moved) s.rows.emplace(number, std::move(row));
    // The cached areas have the old row numbers; CopyRows rebuilds them from the attributes
    // adjusted below.
    s.merges.reset();
    if (TXmlNode* worksheet = s.FindWorksheet()) {
        std::vector<TXmlNode*> areas;
        worksheet->Collect(u"mergeCell", areas);
        worksheet->Collect(u"hyperlink", areas);
        for (TXmlNode* n : areas) n->SetAttribute(QStringLiteral("ref"), ShiftAreaList(n->Attribute(u"ref"), beforeRow, count));
        std::vector<TXmlNode*> lists;
        // These elements list their areas in sqref, while merged cells and hyperlinks use ref.
        worksheet->Collect(u"conditionalFormatting", lists);
        worksheet->Collect(u"dataValidation", lists);
        for (TXmlNode* n : lists)
            if (n->HasAttribute(u"sqref"))
                n->SetAttribute(QStringLiteral("sqref"), ShiftAreaList(n->Attribute(u"sqref"), beforeRow, count));
    }
    // Defined names over this sheet move with its rows.
    const QString sheetName = d->SheetName(sheet);
    std::vector<TXmlNode*> names;
    d->Workbook().Collect(u"definedName", names);
    for (TXmlNode* n : names) {
        const auto area = ParseAreaRef(n->InnerText());
        // Names that stand for anything but a single area, such as a constant or a function call,
        // are left alone.
        if (!area) continue;
        const bool local = n->HasAttribute(u"localSheetId") && n->Attribute(u"localSheetId").toInt() == sheet;
        // An area without a sheet belongs here only if the name is local to this sheet; one with a
        // sheet is compared by name, ignoring case as Resolve does.
        if (area->Sheet.isEmpty() ? !local : area->Sheet.compare(sheetName, Qt::CaseInsensitive) != 0) continue;
        n->children.clear();
        n->Append(TXmlNode::NewText(AreaRefText(ShiftArea(*area, beforeRow, count))));
    }
}

// Replaces the target rows with copies of the source rows, along with their merged areas. Rows
// absent in the source leave the matching target rows absent too, and the target may lie above the
// source or overlap it.
void TXlsxPatcher::CopyRows(int sheet, int firstRow, int lastRow, int toRow) {
    TPatchedSheet& s = d->Sheet(sheet);
    const int n = lastRow - firstRow + 1;
    if (firstRow < 0 || n <= 0 || toRow < 0 || toRow + n > TXlsxWorksheet::MaxRows)
        throw EXlsxError(QStringLiteral("Строки не помещаются на лист Excel"));
    const int offset = toRow - firstRow;
    // The copies are made before the target is cleared. When rows 2 to 4 go to row 3, the source
    // rows 3 and 4 are erased as part of the target, but their copies already exist.
    std::vector<std::pair<int, TSheetRow>> copies;
    for (auto it = s.rows.lower_bound(firstRow); it != s.rows.end() && it->first <= lastRow; ++it)
        copies.emplace_back(it->first + offset, it->second.CopiedElsewhere());
    s.rows.erase(s.rows.lower_bound(toRow), s.rows.lower_bound(toRow + n));
    for (auto& [number, row] : copies) s.rows.insert_or_assign(number, std::move(row));
    TXmlNode* worksheet = s.FindWorksheet();
    TXmlNode* merges = worksheet ? worksheet->Child(u"mergeCells") : nullptr;
    if (!merges) return;
    // Read once and then kept up to date below, so filling a report by copying the same rows many
    // times does not go through all the merged areas each time.
    if (!s.merges) {
        s.merges.emplace();
        const auto cells = merges->Children(u"mergeCell");
        // Counts the elements and not the parsed areas, because the count attribute has to include
        // those whose address could not be read.
        s.mergeCount = cells.size();
        for (const TXmlNode* m : cells)
            if (const auto area = ParseAreaRef(m->Attribute(u"ref"))) s.merges->emplace(area->First.Row, *area);
    }
    // Collected first, as an area added to the map during the walk could fall into the copied
    // range and be met again.
    std::vector<TXlsxAreaRef> added;
    // Only areas lying wholly within the copied rows are repeated; one that continues below the
    // last row is left out. Shifting from row 0 moves both ends: rows 2 to 3 with offset 10 become
    // 12 to 13.
    for (auto it = s.merges->lower_bound(firstRow); it != s.merges->end() && it->first <= lastRow; ++it)
        if (it->second.Last.Row <= lastRow) added.push_back(ShiftArea(it->second, 0, offset));
    if (added.empty()) return;
    for (const TXlsxAreaRef& area : added) {
        auto m = TXmlNode::NewElement(merges->Prefix() + QStringLiteral("mergeCell"));
        m->SetAttribute(QStringLiteral("ref"), PlainAreaText(area));
        merges->Append(std::move(m));
        s.merges->emplace(area.First.Row, area);
        ++s.mergeCount;
    }
    merges->SetAttribute(QStringLiteral("count"), QString::number(s.mergeCount));
}

// Writes the template's package with the changed parts to a new file. The method is const, yet it
// may parse and change the trees in State, which the pointer allows; the edits stay in place, so
// more of them can follow.
void TXlsxPatcher::SaveAs(const QString& fileName) const {
    try {
        // The package is given three sets: parts with new content, parts to leave out, and parts
        // the template does not have.
        std::map<QString, QByteArray> replaced;
        std::set<QString> dropped;
        std::map<QString, QByteArray> added = d->addedParts;
        for (const auto& [index, sheet] : d->sheets) {
            // Indexes past the template's sheets belong to copies, which have no part in the
            // package to replace.
            if (index < int(d->book.Sheets().size())) replaced[d->book.Sheets()[std::size_t(index)].part] = sheet->Serialize();
            else added[sheet->part] = sheet->Serialize();
        }
        // With no edits at all nothing is replaced, and the formulas are not marked for
        // recalculation.
        if (!d->sheets.empty() || d->workbook) {
            // The values changed under the formulas: the spreadsheet program recalculates them
            // on opening, and the stored order of calculation goes (it is rebuilt then).
            TXmlNode& workbook = d->Workbook();
            TXmlNode* calc = workbook.Child(u"calcPr");
            if (!calc) {
                // The workbook's children have a fixed order, so the new element goes before the
                // first of those that must follow it: with sheets, definedNames and extLst it is
                // put at position 2. Without any of them it goes last.
                std::size_t at = workbook.children.size();
                for (const char* before : {"oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr",
                                           "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects",
                                           "extLst"})
                    if (TXmlNode* n = workbook.Child(QString::fromLatin1(before))) at = std::min(at, workbook.IndexOf(n));
                calc = workbook.InsertAt(at, TXmlNode::NewElement(workbook.Prefix() + QStringLiteral("calcPr")));
            }
            calc->SetAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
            replaced[d->workbookPart] = d->workbook->Serialize();
            const QString relsPart = RelationsPartOf(d->workbookPart);
            const QString typesPart = QStringLiteral("[Content_Types].xml");
            const QString calcChain =
                RelatedPart(ReadRelations(*d->package, d->workbookPart), QStringLiteral("calcChain"), QString());
            // The part, its relationship and its content type entry go together; leaving one of
            // the latter would make the package refer to a part that is gone.
            if (!calcChain.isEmpty() && d->package->Has(calcChain)) {
                dropped.insert(calcChain);
                std::erase_if(d->Parsed(d->workbookRels, relsPart).children, [](const auto& n) {
                    return n->Is(u"Relationship") && n->Attribute(u"Type").endsWith(u"/calcChain");
                });
                if (d->package->Has(typesPart))
                    std::erase_if(d->Parsed(d->contentTypes, typesPart).children, [&](const auto& n) {
                        // Content types name parts by absolute path, hence the leading slash.
                        return n->Is(u"Override") && n->Attribute(u"PartName") == u'/' + calcChain;
                    });
            }
            // These trees may also have been changed by AddSheetCopy, so they are written whether
            // or not there was a calculation chain.
            if (d->workbookRels) replaced[relsPart] = d->workbookRels->Serialize();
            if (d->contentTypes) replaced[typesPart] = d->contentTypes->Serialize();
        }
        d->package->WriteTo(fileName, replaced, dropped, added);
    } catch (const EOfficeError& e) {
        throw EXlsxError(
            QStringLiteral("Не удалось записать книгу Excel %1: %2")
                .arg(ErrorFileName(fileName, QStringLiteral("workbook not written:")), e.Message()));
    }
}

namespace {

// Serves both as the namespace of relationship ids and as the beginning of relationship types.
const QString RelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Follows Excel's rules for sheet names: not blank, at most 31 characters, no apostrophe at either
// end, and none of the forbidden or control characters.
bool IsSheetNameValid(const QString& name) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    return !name.trimmed().isEmpty() && name.size() <= 31 && !name.startsWith(u'\'') && !name.endsWith(u'\'') &&
           std::none_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c) || c.unicode() < 0x20; });
}

// The prefix the element's document uses for relationship ids ("r:"), declared on the root
// when it has none.
QString RelationshipPrefix(TXmlNode& root) {
    // Files may bind the namespace to any prefix, so the search goes by its value; "xmlns:r"
    // without its first six characters gives "r:".
    for (const auto& [name, value] : root.attributes)
        if (name.startsWith(u"xmlns:") && value == RelationshipsNs) return name.mid(6) + u':';
    root.SetAttribute(QStringLiteral("xmlns:vornar"), RelationshipsNs);
    return QStringLiteral("vornar:");
}

} // namespace

// Adds a copy of the sheet, with its edits so far, after the last one and returns its index. A
// sheet needs four entries besides its own part: its relationships, a relationship of the
// workbook, an item in the workbook's sheet list and a content type.
int TXlsxPatcher::AddSheetCopy(int sheet, const QString& name) {
    const TPatchedSheet& source = d->Sheet(sheet);
    // Names must differ by more than case, since SheetIndex and the defined names compare them
    // without it.
    const bool used = std::any_of(d->sheetNames.begin(), d->sheetNames.end(),
                                  [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    if (!IsSheetNameValid(name) || used) throw EXlsxError(QStringLiteral("Неверное имя листа %1").arg(name));
    if (SheetCount() >= TXlsxBook::MaxSheets) throw EXlsxError(QStringLiteral("Слишком много листов в книге"));
    try {
        QString part;
        // Takes the first free number. Earlier copies are not in the package, so the sheets held
        // by the patcher are checked as well.
        for (int k = 1;; ++k) {
            part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(k);
            bool taken = d->package->Has(part);
            for (const auto& [index, s] : d->sheets) taken = taken || s->part == part;
            if (!taken) break;
        }
        auto copy = source.Clone(part);
        // Pictures, comments and other parts of the source stay with it; a copy keeps only
        // links to outside addresses, and is not selected along with the source.
        TXmlNode& worksheet = *copy->FindWorksheet();
        std::erase_if(worksheet.children, [](const auto& n) {
            for (const char16_t* owned : {u"drawing", u"legacyDrawing", u"legacyDrawingHF", u"picture", u"oleObjects",
                                          u"controls", u"tableParts"})
                if (n->Is(owned)) return true;
            return false;
        });
        std::vector<TXmlNode*> views, hyperlinks, pageSetups;
        worksheet.Collect(u"sheetView", views);
        for (TXmlNode* v : views) v->RemoveAttribute(u"tabSelected");
        worksheet.Collect(u"pageSetup", pageSetups);
        // The id points to a relationship of the source, such as its printer settings, which the
        // copy does not get.
        for (TXmlNode* p : pageSetups)
            std::erase_if(p->attributes, [](const auto& a) { return LocalName(a.first) == u"id"; });
        const auto sourceRelations = ReadRelations(*d->package, source.part);
        worksheet.Collect(u"hyperlink", hyperlinks);
        QString sheetRels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
        // The ids are kept, so the hyperlinks cloned with the sheet still find their targets.
        // Replacing all three markers in one call keeps a percent sign in an address from being
        // taken for a marker, and the escaping keeps the attributes well formed.
        for (const TOpcRelation& rel : sourceRelations)
            if (rel.external)
                sheetRels += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\" TargetMode=\"External\"/>")
                                 .arg(rel.id.toHtmlEscaped(), rel.type.toHtmlEscaped(), rel.target.toHtmlEscaped());
        sheetRels += QStringLiteral("</Relationships>");
        d->addedParts[RelationsPartOf(part)] = sheetRels.toUtf8();

        // Taken before the name is added, so it is the position the new sheet will have in the
        // workbook's list.
        const int index = SheetCount();
        TXmlNode& workbook = d->Workbook();
        TXmlNode* sheets = workbook.Child(u"sheets");
        if (!sheets) throw EOfficeError(QStringLiteral("в книге нет списка листов"));
        int sheetId = 0;
        // Sheet ids must be unique but need not follow the order of the sheets, so the new one is
        // the highest plus 1.
        for (const TXmlNode* s : sheets->Children(u"sheet")) sheetId = std::max(sheetId, s->Attribute(u"sheetId").toInt());
        const QString relsPart = RelationsPartOf(d->workbookPart);
        TXmlNode& rels = d->Parsed(d->workbookRels, relsPart);
        QString relId;
        // Tries numbered ids until one is free, so several copies in one workbook get different
        // ones.
        for (int k = 1; relId.isEmpty(); ++k) {
            const QString candidate = QStringLiteral("rIdVorna%1").arg(k);
            const auto relations = rels.Children(u"Relationship");
            if (std::none_of(relations.begin(), relations.end(), [&](const TXmlNode* r) { return r->Attribute(u"Id") == candidate; }))
                relId = candidate;
        }
        auto relation = TXmlNode::NewElement(rels.Prefix() + QStringLiteral("Relationship"));
        relation->SetAttribute(QStringLiteral("Id"), relId);
        relation->SetAttribute(QStringLiteral("Type"), RelationshipsNs + QStringLiteral("/worksheet"));
        // The leading slash makes the target absolute within the package, independent of the
        // folder the workbook part is in.
        relation->SetAttribute(QStringLiteral("Target"), u'/' + part);
        rels.Append(std::move(relation));
        auto entry = TXmlNode::NewElement(sheets->Prefix() + QStringLiteral("sheet"));
        entry->SetAttribute(QStringLiteral("name"), name);
        entry->SetAttribute(QStringLiteral("sheetId"), QString::number(sheetId + 1));
        entry->SetAttribute(RelationshipPrefix(workbook) + QStringLiteral("id"), relId);
        // Appended last to agree with the index; localSheetId and activeTab count positions in
        // this list.
        sheets->Append(std::move(entry));
        // The source's own names, over the copy.
        if (TXmlNode* names = workbook.Child(u"definedNames")) {
            std::vector<std::unique_ptr<TXmlNode>> copies;
            for (const TXmlNode* n : names->Children(u"definedName")) {
                // Book-wide names are not duplicated, as they go on referring to the source.
                if (!n->HasAttribute(u"localSheetId") || n->Attribute(u"localSheetId").toInt() != sheet) continue;
                auto named = n->Clone();
                named->SetAttribute(QStringLiteral("localSheetId"), QString::number(index));
                const auto area = ParseAreaRef(n->InnerText());
                // Only an area on the source sheet is redirected: 'Лист 1'!$A$1:$D$20 becomes
                // Копия!$A$1:$D$20 for a copy named "Копия". Other formulas are copied as they
                // stand.
                if (area && area->Sheet.compare(d->SheetName(sheet), Qt::CaseInsensitive) == 0) {
                    TXlsxAreaRef moved = *area;
                    moved.Sheet = name;
                    named->children.clear();
                    named->Append(TXmlNode::NewText(AreaRefText(moved)));
                }
                copies.push_back(std::move(named));
            }
            for (auto& c : copies) names->Append(std::move(c));
        }
        const QString typesPart = QStringLiteral("[Content_Types].xml");
        if (d->package->Has(typesPart)) {
            TXmlNode& types = d->Parsed(d->contentTypes, typesPart);
            auto override = TXmlNode::NewElement(types.Prefix() + QStringLiteral("Override"));
            override->SetAttribute(QStringLiteral("PartName"), u'/' + part);
            override->SetAttribute(QStringLiteral("ContentType"),
                                   QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
            types.Append(std::move(override));
        }
        // The sheet is registered at the end, after the steps that can throw, so SheetCount does
        // not include a copy that failed halfway. The name and the map entry must agree on the
        // index.
        d->sheetNames.push_back(name);
        d->sheets[index] = std::move(copy);
        return index;
    } catch (const EXlsxError&) {
        throw;
    } catch (const EOfficeError& e) {
        throw ReadError(d->templateFile, e);
    }
}

void TXlsxPatcher::SetActiveSheet(int sheet) {
    // Checks the index, and throws for a wrong one, before any view is changed.
    d->Sheet(sheet);
    try {
        // Every sheet is visited, because any of them may be marked as selected, and Excel treats
        // several selected sheets as a group in which an edit goes to all. As a result all sheets
        // are parsed and written anew by SaveAs.
        for (int i = 0; i < SheetCount(); ++i) {
            std::vector<TXmlNode*> views;
            d->Sheet(i).FindWorksheet()->Collect(u"sheetView", views);
            for (TXmlNode* v : views) {
                if (i == sheet) v->SetAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
                else v->RemoveAttribute(u"tabSelected");
            }
        }
        TXmlNode& workbook = d->Workbook();
        TXmlNode* views = workbook.Child(u"bookViews");
        // A workbook without a view gets none; only the marks on the sheets change then.
        if (TXmlNode* view = views ? views->Child(u"workbookView") : nullptr) {
            view->SetAttribute(QStringLiteral("activeTab"), QString::number(sheet));
            // The first visible tab must not lie to the right of the active one: with firstSheet 4
            // and sheet 1 the attribute is removed, and the tabs show from the beginning.
            if (view->Attribute(u"firstSheet").toInt() > sheet) view->RemoveAttribute(u"firstSheet");
        }
    } catch (const EXlsxError&) {
        throw;
    } catch (const EOfficeError& e) {
        throw ReadError(d->templateFile, e);
    }
}
