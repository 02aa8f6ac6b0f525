// The workbook reader on arbitrary bytes: it either refuses them with EXlsxError or reads a
// workbook whose names, areas and tables can all be asked for.

#include "PackageOfParts.h"

#include "office/XlsxBook.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Input that is no zip becomes the sheet of a one-sheet book, its first line the shared strings.
QByteArray BookAround(const QByteArray& input) {
    const auto newline = input.indexOf('\n');
    return PackageOfParts({
        {QStringLiteral("xl/workbook.xml"),
         "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"Л\" r:id=\"rId1\"/></sheets><definedNames>"
         "<definedName name=\"Имя\">Л!$A$1:$C$3</definedName></definedNames></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), newline < 0 ? input : input.mid(newline + 1)},
        {QStringLiteral("xl/sharedStrings.xml"), newline < 0 ? QByteArray("<sst/>") : input.left(newline)}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("PK")) bytes = BookAround(bytes);
    try {
        const TXlsxBook book = TXlsxBook::FromBytes(bytes, QStringLiteral("fuzz.xlsx"));
        for (const TXlsxDefinedName& name : book.DefinedNames()) {
            TXlsxArea area;
            if (book.Resolve(name.name, 0, area) &&
                (area.sheet < 0 || area.sheet >= int(book.Sheets().size()) || area.last.Row < area.first.Row))
                std::abort(); // a resolved area outside the book
            try {
                book.ReadTable(name.name);
            } catch (const EXlsxError&) {
            }
        }
        for (const TXlsxSheetData& sheet : book.Sheets()) {
            if (sheet.cells.size() > 100000) continue; // a table of a huge sheet proves nothing more
            try {
                book.ReadTable(sheet.name);
            } catch (const EXlsxError&) {
            }
        }
    } catch (const EXlsxError&) {
    }
    return 0;
}
