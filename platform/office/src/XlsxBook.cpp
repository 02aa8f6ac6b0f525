/*
 * Reads a workbook package into memory and looks things up in it by cell, address, name or table.
 * Open passes older-format files to ReadXlsBook and other bytes to FromBytes, which opens the
 * package and has ReadXlsxBook run TXlsxBookLoader over it. The loader fills sheets, cells and
 * defined names; a cell keeps a TXlsxValue and a date mark, and ToVariant combines the two.
 * Resolve turns an address or a defined name into a sheet and an area, and ReadTable uses it to
 * give headings and rows. Package errors are rethrown as EXlsxError with the file's name in the
 * message.
 */
#include "office/XlsxBook.h"

#include "OfficeLog.h"
#include "office/XlsxWorkbook.h"

#include "OpcParts.h"
#include "XlsxParts.h"
#include "XmlTree.h"
#include "ZipPackage.h"

#include <variant/SysUtils.h>

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Reads the text of the element the reader stands on, with the depth kept.
QString ElementText(QXmlStreamReader& r, int& depth, const QString& part) {
    // The depth is shared with the caller by reference, so the caller's own level checks still
    // hold after the text is consumed here.
    QString text;
    const int level = depth;
    while (ReadNextChecked(r, depth, part) && depth >= level) {
        // The reader may report one text in several pieces, for instance around a CDATA section,
        // so the pieces are appended.
        if (r.isCharacters()) text += r.text();
        if (depth == level && r.isEndElement()) break;
    }
    return text;
}

// The texts of the shared string table: the runs of each item joined, phonetic runs left out.
std::vector<QString> ReadSharedStrings(const QByteArray& xml, const QString& part) {
    std::vector<QString> strings;
    QXmlStreamReader r(xml);
    int depth = 0;
    int phonetic = 0; // depth of an open rPh, 0 outside
    while (ReadNextChecked(r, depth, part)) {
        if (r.isStartElement()) {
            // Each item gets an entry even when it has no text, because cells refer to items by
            // position: were an empty second item skipped, index 2 would give the fourth item
            // instead of the third.
            if (r.name() == u"si")
                strings.emplace_back();
            else if (r.name() == u"rPh")
                phonetic = depth;
            else if (r.name() == u"t" && !phonetic && !strings.empty())
                strings.back() += ElementText(r, depth, part);
        } else if (r.isEndElement() && phonetic && depth < phonetic) {
            // The phonetic run is over once the depth falls below the level at which it was
            // opened; texts after it count again.
            phonetic = 0;
        }
    }
    return strings;
}

} // namespace

// Fills a book from its package; one per Open.
class TXlsxBookLoader {
public:
    // Both references are kept, so the book and the package must outlive the loader.
    TXlsxBookLoader(TXlsxBook& book, const TZipPackage& package) : m_book(book), m_package(package) {}

    // The order matters: SetValue looks texts up in m_strings and ReadSheet looks styles up in
    // m_dateStyles, so both are read before the cells, and ReadWorkbook must have listed the
    // sheets and their parts before the loop over them.
    void Load() {
        const QString workbookPart = MainPart(m_package, QStringLiteral("xl/workbook.xml"));
        const auto relations = ReadRelations(m_package, workbookPart);
        const QString stringsPart = RelatedPart(relations, QStringLiteral("sharedStrings"), QString());
        // A workbook may lack this part. The list then stays empty, and a cell that refers to a
        // shared string makes the reading fail in SetValue.
        if (!stringsPart.isEmpty() && m_package.Has(stringsPart))
            m_strings = ReadSharedStrings(m_package.Read(stringsPart), stringsPart);
        const QString stylesPart = RelatedPart(relations, QStringLiteral("styles"), QString());
        // Without a styles part no cell is marked as a date through its style.
        if (!stylesPart.isEmpty() && m_package.Has(stylesPart))
            m_dateStyles = ReadDateStyles(m_package.Read(stylesPart), stylesPart);
        ReadWorkbook(workbookPart, relations);
        for (TXlsxSheetData& sheet : m_book.m_sheets)
            ReadSheet(sheet);
    }

private:
    // Sheets are stored in document order, and their position is the index used by localSheet,
    // Resolve and the patcher.
    void ReadWorkbook(const QString& part, const std::vector<TOpcRelation>& relations) {
        QXmlStreamReader r(m_package.Read(part));
        int depth = 0;
        while (ReadNextChecked(r, depth, part)) {
            if (!r.isStartElement()) continue;
            const auto a = r.attributes();
            if (r.name() == u"sheet") {
                // Checked before the sheet is added, so the book holds at most MaxSheets sheets.
                if (int(m_book.m_sheets.size()) >= TXlsxBook::MaxSheets)
                    throw EOfficeError(QStringLiteral("слишком много листов"));
                TXlsxSheetData sheet;
                sheet.name = a.value(QLatin1String("name")).toString();
                QString id;
                // The relationship id is found by its local name, whatever prefix the file gives
                // it. The sheetId attribute has another local name and is not mistaken for it.
                for (const auto& attribute : a)
                    if (attribute.name() == u"id") id = attribute.value().toString();
                // External targets are skipped, since a sheet has to be a part of this package.
                for (const TOpcRelation& rel : relations)
                    if (rel.id == id && !rel.external) sheet.part = rel.target;
                if (sheet.part.isEmpty())
                    throw EOfficeError(QStringLiteral("у листа %1 нет части").arg(sheet.name));
                m_book.m_sheets.push_back(std::move(sheet));
            } else if (r.name() == u"definedName") {
                TXlsxDefinedName name;
                name.name = a.value(QLatin1String("name")).toString();
                // -1 marks a name that holds for the whole book; otherwise the number is the
                // zero-based index of the sheet the name belongs to.
                name.localSheet = a.hasAttribute(QLatin1String("localSheetId"))
                                      ? a.value(QLatin1String("localSheetId")).toInt()
                                      : -1;
                name.hidden =
                    a.value(QLatin1String("hidden")) == u"1" || a.value(QLatin1String("hidden")) == u"true";
                name.formula = ElementText(r, depth, part);
                m_book.m_names.push_back(std::move(name));
            }
        }
    }

    // Goes through the sheet once. The current row, column, cell and type carry over from one
    // element to the next, so a value, formula or inline text is put into the cell opened last.
    void ReadSheet(TXlsxSheetData& sheet) {
        QXmlStreamReader r(m_package.Read(sheet.part));
        int depth = 0;
        int row = -1, col = -1;
        TXlsxCell* cell = nullptr;
        QString type;
        // Builds the error without throwing it; the callers write the throw themselves, which
        // keeps the end of the path visible.
        const auto fail = [&](const QString& why) {
            return EOfficeError(QStringLiteral("лист %1, %2").arg(sheet.name, why));
        };
        while (ReadNextChecked(r, depth, sheet.part)) {
            if (r.isEndElement() && r.name() == u"c") {
                // With no open cell, a value or formula element found elsewhere in the sheet is
                // ignored.
                cell = nullptr;
                continue;
            }
            if (!r.isStartElement()) continue;
            const auto name = r.name();
            const auto a = r.attributes();
            if (name == u"row") {
                // Numbers in the file start at 1. A row without one follows the row before it:
                // after r="5" (index 4) it gets index 5. Text that is no number converts to 0,
                // gives -1 and is refused below.
                row = a.hasAttribute(QLatin1String("r")) ? a.value(QLatin1String("r")).toInt() - 1 : row + 1;
                // Starting from -1 puts a first cell without an address in column 0.
                col = -1;
                if (row < 0 || row >= TXlsxWorksheet::MaxRows) throw fail(QStringLiteral("строка вне листа"));
            } else if (name == u"c") {
                // An address sets both row and column and so takes precedence over the row
                // element; cells without one continue from the last column.
                if (a.hasAttribute(QLatin1String("r"))) {
                    const auto pos = ParseCellRef(a.value(QLatin1String("r")));
                    if (!pos) throw fail(QStringLiteral("неверный адрес ячейки"));
                    row = pos->Row;
                    col = pos->Col;
                } else {
                    ++col;
                }
                // ParseCellRef has checked its own result against the limits; this catches counted
                // columns that run past the sheet and cells that come before any row.
                if (row < 0 || col < 0 || col >= TXlsxWorksheet::MaxCols)
                    throw fail(QStringLiteral("ячейка вне листа"));
                // A repeated address reuses the entry and clears it, so the last cell with that
                // address wins and nothing of the earlier one remains.
                cell = &sheet.cells[{row, col}];
                *cell = TXlsxCell();
                type = a.value(QLatin1String("t")).toString();
                // A missing style attribute converts to 0, so such a cell takes the first cell
                // format.
                cell->style = a.value(QLatin1String("s")).toInt();
                // A style index outside the table is accepted and simply means that the cell is no
                // date.
                cell->isDate = cell->style >= 0 && std::size_t(cell->style) < m_dateStyles.size() &&
                               m_dateStyles[std::size_t(cell->style)];
            } else if (name == u"v" && cell) {
                SetValue(*cell, type, ElementText(r, depth, sheet.part), fail);
            } else if (name == u"f" && cell) {
                // The formula is kept beside the value stored with it; neither replaces the other,
                // in whichever order they come.
                cell->formula = ElementText(r, depth, sheet.part);
            } else if (name == u"is" && cell) {
                cell->value = TXlsxValue::OfText(InlineText(r, depth, sheet.part));
            }
        }
    }

    // Interprets the text of a value element by the cell's type. Numbers are the fallback for a
    // missing or unlisted type, so unreadable text there fails the sheet instead of turning into a
    // string.
    template <class Fail>
    void SetValue(TXlsxCell& cell, const QString& type, const QString& v, const Fail& fail) {
        if (type == u"s") {
            bool ok = false;
            const qlonglong index = v.trimmed().toLongLong(&ok);
            // With four shared strings the valid indexes are 0 to 3; "4", "-1" and "x" all stop
            // the reading.
            if (!ok || index < 0 || std::size_t(index) >= m_strings.size())
                throw fail(QStringLiteral("нет строки %1 в таблице строк").arg(v));
            cell.value = TXlsxValue::OfText(m_strings[std::size_t(index)]);
        } else if (type == u"str" || type == u"inlineStr") {
            cell.value = TXlsxValue::OfText(v);
        } else if (type == u"b") {
            cell.value = TXlsxValue::OfBoolean(v.trimmed() == u"1" || v.trimmed() == u"true");
        } else if (type == u"e") {
            // The error's text is kept with a kind of its own, so it stays distinguishable from
            // ordinary text.
            cell.value = {TXlsxValue::Error, 0.0, v};
        } else if (type == u"d") {
            const double date = IsoDateToSerial(v);
            if (std::isnan(date)) throw fail(QStringLiteral("неверная дата %1").arg(v));
            cell.value = TXlsxValue::OfNumber(date);
            // The type itself says that this is a date, so the mark is set even when the cell's
            // style shows none.
            cell.isDate = true;
        } else {
            bool ok = false;
            const double number = v.trimmed().toDouble(&ok);
            // Empty text fails the conversion too, so it is refused rather than read as 0.
            if (!ok || !std::isfinite(number)) throw fail(QStringLiteral("неверное число %1").arg(v));
            cell.value = TXlsxValue::OfNumber(number);
        }
    }

    // Follows the same rules as the shared strings: the runs are joined and phonetic runs are left
    // out.
    static QString InlineText(QXmlStreamReader& r, int& depth, const QString& part) {
        QString text;
        const int level = depth;
        int phonetic = 0;
        while (ReadNextChecked(r, depth, part)) {
            // The end of the inline text is recognised by the depth falling below the level it
            // started on; ends of nested elements stay at or above that level.
            if (r.isEndElement() && depth < level) break;
            if (r.isStartElement() && r.name() == u"rPh")
                phonetic = depth;
            else if (r.isEndElement() && phonetic && depth < phonetic)
                phonetic = 0;
            else if (r.isStartElement() && r.name() == u"t" && !phonetic)
                text += ElementText(r, depth, part);
        }
        return text;
    }

    TXlsxBook& m_book;
    const TZipPackage& m_package;
    // By position in the shared string table.
    std::vector<QString> m_strings;
    // By cell style index: whether the style shows a date or a time.
    std::vector<bool> m_dateStyles;
};

// Null and unassigned variants both become an empty value. Dates are stored as their day numbers,
// without a mark that they were dates, and types not listed go through their text form.
TXlsxValue TXlsxValue::FromVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return {};
    switch (v.VarType()) {
    case varBoolean:
        return OfBoolean(v.ToBool());
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return OfNumber(v.ToDouble());
    default:
        return OfText(v.ToString());
    }
}

// Turns typed text into a value: the date forms are tried first, then a number, and anything else
// stays text exactly as given. Thus "01.01.1900" gives 2, "1,5" gives 1.5, and "1 000" remains
// text because of the space inside.
TXlsxValue TXlsxValue::FromEntry(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][-+]?\\d+)?\\s*$"));
    static const QRegularExpression dayMonthYear(
        QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    static const QRegularExpression isoDate(QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})\\s*$"));
    if (text.isEmpty()) return {};
    // The numbers are the capture groups of day, month and year in each pattern, which lets one
    // loop handle both orders.
    for (const auto& [pattern, day, month, year] :
         {std::tuple(&dayMonthYear, 1, 2, 3), std::tuple(&isoDate, 3, 2, 1)}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (!match.hasMatch()) continue;
        const QDate date(match.captured(year).toInt(), match.captured(month).toInt(),
                         match.captured(day).toInt());
        // Day numbers count from 1899-12-30, as the platform's dates do.
        if (date.isValid() && date.year() >= 1900) return OfNumber(double(QDate(1899, 12, 30).daysTo(date)));
        // Text shaped like a date but naming no usable day, such as "31.02.2024" or "1899-12-31",
        // stays text and is not tried as a number.
        return OfText(text);
    }
    if (!number.match(text).hasMatch()) return OfText(text);
    bool ok = false;
    // The pattern admits a single comma or point, so the replacement cannot confuse a thousands
    // separator with a decimal one.
    const double value = QString(text.trimmed()).replace(u',', u'.').toDouble(&ok);
    // A number too large for a double, such as "1e999", matches the pattern but is kept as text.
    return ok && std::isfinite(value) ? OfNumber(value) : OfText(text);
}

Variant TXlsxCell::ToVariant() const {
    switch (value.kind) {
    case TXlsxValue::Empty:
        return {};
    case TXlsxValue::Number:
        // The date mark counts for numbers only; a text or boolean cell with a date style keeps
        // its own type.
        return isDate ? Variant::FromDate(value.number) : Variant(value.number);
    case TXlsxValue::Boolean:
        return Variant(value.number != 0.0);
    case TXlsxValue::Text:
    case TXlsxValue::Error:
        return Variant(value.text);
    }
    return {};
}

const TXlsxCell* TXlsxSheetData::Cell(int row, int col) const {
    const auto it = cells.find({row, col});
    return it == cells.end() ? nullptr : &it->second;
}

int TXlsxSheetData::LastRow() const {
    // Cells are ordered by row first, so the last entry has the greatest row. An empty sheet gives
    // -1.
    return cells.empty() ? -1 : cells.rbegin()->first.first;
}

int TXlsxSheetData::LastCol() const {
    // The order of the cells says nothing about the greatest column, so this visits every cell;
    // keep it out of inner loops.
    int last = -1;
    for (const auto& [place, cell] : cells)
        last = std::max(last, place.second);
    return last;
}

TXlsxBook TXlsxBook::Open(const QString& fileName) {
    const auto fail = [&](const EOfficeError& e) {
        return EXlsxError(
            QStringLiteral("Не удалось прочитать книгу Excel %1: %2").arg(fileName, e.Message()));
    };
    try {
        const QByteArray bytes = ReadPackageFile(fileName);
        // The first bytes decide the format, not the file's extension. The older format is read
        // again from the file by its name, not from these bytes.
        if (IsXlsFile(bytes)) return ReadXlsBook(fileName);
        return FromBytes(bytes, fileName);
    } catch (const EXlsxError&) {
        // Already carries the file's name and the introductory words, which the handler below
        // would add a second time.
        throw;
    } catch (const EOfficeError& e) {
        throw fail(e);
    }
}

TXlsxBook ReadXlsxBook(const TZipPackage& package, const QString& displayName) {
    TXlsxBook book;
    book.m_file = displayName;
    try {
        TXlsxBookLoader(book, package).Load();
    } catch (const EOfficeError& e) {
        throw EXlsxError(
            QStringLiteral("Не удалось прочитать книгу Excel %1: %2").arg(displayName, e.Message()));
    }
    return book;
}

TXlsxBook EmptyXlsxBook(const QString& displayName) {
    TXlsxBook book;
    book.m_file = displayName;
    return book;
}

void AddXlsxSheet(TXlsxBook& book, TXlsxSheetData sheet) {
    book.m_sheets.push_back(std::move(sheet));
}

TXlsxBook TXlsxBook::FromBytes(const QByteArray& bytes, const QString& displayName) {
    try {
        // The package is a temporary that lives until the call returns, long enough for the
        // loader's reference to it. Errors in the contents are already worded by ReadXlsxBook, so
        // the last handler serves failures to open the package.
        return ReadXlsxBook(TZipPackage::OpenBytes(bytes), displayName);
    } catch (const EXlsxError&) {
        throw;
    } catch (const EOfficeError& e) {
        throw EXlsxError(
            QStringLiteral("Не удалось прочитать книгу Excel %1: %2").arg(displayName, e.Message()));
    }
}

// Ignores case and gives the first match, or -1 when no sheet has the name.
int TXlsxBook::SheetIndex(const QString& name) const {
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Tries the address as a cell or range first, then as a defined name, so text that reads as a cell
// address is never looked up among the names. The area is written only on success.
bool TXlsxBook::Resolve(const QString& address, int defaultSheet, TXlsxArea& area) const {
    const auto fromRef = [&](const TXlsxAreaRef& ref, int sheetIfNone) {
        const int sheet = ref.Sheet.isEmpty() ? sheetIfNone : SheetIndex(ref.Sheet);
        if (sheet < 0 || sheet >= int(m_sheets.size())) return false;
        area = {sheet, ref.First, ref.Last};
        return true;
    };
    if (const auto ref = ParseAreaRef(address)) return fromRef(*ref, defaultSheet);
    QString bare = address.trimmed();
    int scope = -1;
    // The part before the last exclamation mark limits the search to names local to that sheet; an
    // unknown sheet ends the search.
    if (const auto bang = bare.lastIndexOf(u'!'); bang > 0) {
        scope = SheetIndex(UnquoteSheetName(QStringView(bare).left(bang)));
        if (scope < 0) return false;
        bare = bare.mid(bang + 1);
    }
    const TXlsxDefinedName* found = nullptr;
    for (const TXlsxDefinedName& n : m_names) {
        if (n.name.compare(bare, Qt::CaseInsensitive) != 0) continue;
        // A name local to the sheet wins at once. A book-wide one is only remembered, because a
        // local one may still follow; it is not considered when the address named a sheet.
        if (scope >= 0 ? n.localSheet == scope : n.localSheet == defaultSheet) {
            found = &n;
            break;
        }
        if (scope < 0 && n.localSheet < 0 && !found) found = &n;
    }
    if (!found) return false;
    const auto ref = ParseAreaRef(found->formula);
    // An area without a sheet in the name's formula refers to the name's own sheet, or to the
    // default one for a book-wide name. Formulas that are not a single area do not resolve.
    return ref && fromRef(*ref, found->localSheet >= 0 ? found->localSheet : defaultSheet);
}

// Takes a sheet name, with or without a trailing "$", before trying an address or defined name.
// The first row of the area gives the column names, the rest the rows.
TXlsxTable TXlsxBook::ReadTable(const QString& areaOrSheet) const {
    TXlsxArea area;
    QString sheetName = areaOrSheet.trimmed();
    if (sheetName.endsWith(u'$')) sheetName.chop(1);
    const int sheetIndex = SheetIndex(sheetName);
    if (sheetIndex >= 0) {
        const TXlsxSheetData& sheet = m_sheets[std::size_t(sheetIndex)];
        // An empty sheet is taken as the single cell A1. Its last row is -1, so the table gets one
        // column, "F1", and no rows.
        area = {sheetIndex, {0, 0}, {std::max(sheet.LastRow(), 0), std::max(sheet.LastCol(), 0)}};
        // A sheet's table starts at its first cell, as a range over the used cells does.
        if (!sheet.cells.empty()) {
            area.first.Row = sheet.cells.begin()->first.first;
            // The first column has to be searched for: with cells in C2 and B5 the table starts at
            // B2.
            int firstCol = sheet.LastCol();
            for (const auto& [place, cell] : sheet.cells)
                firstCol = std::min(firstCol, place.second);
            area.first.Col = firstCol;
        }
    } else if (!Resolve(areaOrSheet, 0, area)) {
        throw EXlsxError(QStringLiteral("Область %1 не найдена в книге %2")
                             .arg(areaOrSheet, ErrorFileName(m_file, QStringLiteral("area not found in"))));
    }
    const TXlsxSheetData& sheet = m_sheets[std::size_t(area.sheet)];
    TXlsxTable table;
    // The table ends where the sheet's cells end; two far cells still make a table too large
    // to hold, which is refused rather than allocated.
    const int lastRow = std::min(area.last.Row, sheet.LastRow());
    // At least one column remains even when the area lies to the right of all cells.
    const int lastCol = std::min(area.last.Col, std::max(sheet.LastCol(), area.first.Col));
    // Multiplied in 64 bits, since a full Excel sheet of 1,048,576 rows by 16,384 columns has
    // about 17 billion cells, more than an int holds.
    if (qint64(lastRow - area.first.Row + 1) * (lastCol - area.first.Col + 1) > MaxTableCells)
        throw EXlsxError(QStringLiteral("Область %1 книги %2 слишком велика")
                             .arg(areaOrSheet, ErrorFileName(m_file, QStringLiteral("area too large in"))));
    for (int c = area.first.Col; c <= lastCol; ++c) {
        const TXlsxCell* heading = sheet.Cell(area.first.Row, c);
        QString name = heading ? heading->ToVariant().ToString().trimmed() : QString();
        // Unnamed columns are numbered by their place in the area, not in the sheet: with an area
        // starting in column C, an empty heading in D becomes "F2".
        if (name.isEmpty()) name = QStringLiteral("F%1").arg(c - area.first.Col + 1);
        table.columns << name;
    }
    for (int r = area.first.Row + 1; r <= lastRow; ++r) {
        std::vector<Variant> values;
        values.reserve(std::size_t(table.columns.size()));
        for (int c = area.first.Col; c <= lastCol; ++c) {
            const TXlsxCell* cell = sheet.Cell(r, c);
            // Cells that do not exist become Null, so every row has as many values as there are
            // columns, and blank rows inside the area are kept.
            values.push_back(cell ? cell->ToVariant() : Variant::Null());
        }
        table.rows.push_back(std::move(values));
    }
    return table;
}
