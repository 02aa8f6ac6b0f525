/*
 * Builds small office files on disk in three ways. Zip packages are put together by libzip from
 * parts held in memory, the price workbook is written through libxlsxwriter, and the old binary
 * workbook is laid out byte by byte: its records go into one stream, which is then wrapped in a
 * compound file. In that last path offsets and sector numbers follow from the order in which
 * pieces are appended, so moving one piece means renumbering others. A file that cannot be written
 * ends in std::runtime_error.
 */
#include "support/OfficeFixtures.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <QFile>
#include <cstdint>
#include <cstring>
#include <stdexcept>

void WriteZip(const QString& fileName, const std::vector<std::pair<QString, QByteArray>>& parts) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) throw std::runtime_error("cannot create zip");
    for (const auto& [name, bytes] : parts) {
        // The final 0 leaves the buffer with the caller: libzip does not free it and reads it only
        // in zip_close, so `parts` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // No overwrite flag is given, so a second part with the same name is refused and ends in
        // the exception.
        if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_discard(zip);
            throw std::runtime_error("cannot add a part");
        }
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write zip");
    }
}

// bodyXml goes in as raw markup, neither escaped nor checked: it must be well-formed and use the
// w: prefix declared on the root element. The section properties follow it because they have to be
// the last child of w:body.
std::vector<std::pair<QString, QByteArray>> DocxParts(const QString& bodyXml) {
    return {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/document.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
                        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>%1"
                        "<w:sectPr/></w:body></w:document>")
             .arg(bodyXml)
             .toUtf8()},
    };
}

void WriteDocx(const QString& fileName, const QString& bodyXml) { WriteZip(fileName, DocxParts(bodyXml)); }

void WritePriceTemplate(const QString& fileName) {
    lxw_workbook* book = workbook_new(QFile::encodeName(fileName).constData());
    if (!book) throw std::runtime_error("cannot create workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Прайс");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    worksheet_write_string(sheet, 0, 0, "Код", bold);
    worksheet_write_string(sheet, 0, 1, "Товар", bold);
    worksheet_write_string(sheet, 0, 2, "Цена", bold);
    worksheet_write_number(sheet, 1, 0, 1, nullptr);
    worksheet_write_string(sheet, 1, 1, "Чай", nullptr);
    worksheet_write_number(sheet, 1, 2, 120.5, nullptr);
    worksheet_write_number(sheet, 2, 0, 2, nullptr);
    worksheet_write_string(sheet, 2, 1, "Кофе", nullptr);
    worksheet_write_number(sheet, 2, 2, 300, nullptr);
    // libxlsxwriter does not calculate formulas, so the result is stored by hand: 120.5 + 300 =
    // 420.5. Change it together with the prices above.
    worksheet_write_formula_num(sheet, 3, 2, "=SUM(C2:C3)", bold, 420.5);
    lxw_datetime day = {2026, 12, 15, 0, 0, 0};
    // A date is stored as a plain number; only the cell format makes it show as a date.
    worksheet_write_datetime(sheet, 1, 3, &day, date);
    // Rows and columns count from 0 here, so row 5, columns 4 to 5 is E6:F6.
    worksheet_merge_range(sheet, 5, 4, 5, 5, "Итого", bold);
    workbook_define_name(book, "Товары", "='Прайс'!$A$1:$C$3");
    // The sheet prefix in the name makes it local to that sheet, while the name above belongs to
    // the whole workbook.
    workbook_define_name(book, "'Прайс'!Цена", "='Прайс'!$C$2");
    worksheet_write_string(workbook_add_worksheet(book, "Второй"), 0, 0, "не трогать", nullptr);
    // workbook_close is what writes the file, and it frees the workbook on failure too, so nothing
    // is left to release before the throw.
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, whatever the host's order: 0x0809 becomes 09 08.
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, std::uint16_t(v & 0xFFFF));
    Put16(b, std::uint16_t(v >> 16));
}
// Overwrites bytes that already exist and never grows the buffer, so at + 1 must lie inside it.
void Set16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v & 0xFF);
    b[at + 1] = std::uint8_t(v >> 8);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, std::uint16_t(v & 0xFFFF));
    Set16(b, at + 2, std::uint16_t(v >> 16));
}
// A record is its type, the length of its data and the data, so the data starts 4 bytes after the
// record does. The length has 16 bits and long data is not split, so `data` must fit in one
// record.
void Record(Bytes& b, std::uint16_t type, const Bytes& data) {
    Put16(b, type);
    Put16(b, std::uint16_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}
// A UTF-16 string with its length in one byte (sheet names) or two (strings of the table).
void PutString(Bytes& b, const QString& s, bool shortLength) {
    // The length counts UTF-16 units, not bytes: "Чай" with a two-byte length gives 03 00, the
    // flag 01 and six bytes of text. The one-byte form holds at most 255 units.
    if (shortLength) b.push_back(std::uint8_t(s.size()));
    else Put16(b, std::uint16_t(s.size()));
    b.push_back(1);
    for (const QChar c : s) Put16(b, c.unicode());
}

} // namespace

void WriteXls(const QString& fileName, const QString& sheetName, const std::vector<std::vector<TXlsFixtureCell>>& rows) {
    // The workbook stream: globals (BOF, code page, the sheet, the string table, EOF), then the sheet.
    const Bytes bof = {0x00, 0x06, 0x05, 0x00, 0xBB, 0x0D, 0xCC, 0x07, 0, 0, 0, 0, 6, 0, 0, 0};
    Bytes stream;
    Record(stream, 0x0809, bof);
    Record(stream, 0x0042, {0xB0, 0x04}); // UTF-16
    // Remembered because the sheet's offset, the first four bytes of this record's data, is known
    // only after the globals are complete.
    const std::size_t sheetEntry = stream.size();
    Bytes boundSheet = {0, 0, 0, 0, 0, 0};
    PutString(boundSheet, sheetName, true);
    Record(stream, 0x0085, boundSheet);
    std::vector<QString> strings;
    std::size_t cols = 0;
    for (const auto& row : rows) {
        // Rows may differ in length; the widest one sets the column count.
        cols = std::max(cols, row.size());
        for (const auto& cell : row)
            if (const QString* text = std::get_if<QString>(&cell)) strings.push_back(*text);
    }
    Bytes sst;
    // Repeated texts are kept as separate entries, so the total and the unique count are the same
    // number.
    Put32(sst, std::uint32_t(strings.size()));
    Put32(sst, std::uint32_t(strings.size()));
    for (const QString& s : strings) PutString(sst, s, false);
    Record(stream, 0x00FC, sst);
    Record(stream, 0x000A, {});
    // The stream now ends where the sheet's BOF will begin, so this must run after the globals'
    // EOF and before the next Record. The 4 skips the record header.
    Set32(stream, sheetEntry + 4, std::uint32_t(stream.size()));
    Bytes sheetBof = bof;
    sheetBof[2] = 0x10;
    Record(stream, 0x0809, sheetBof);
    Bytes dimensions;
    Put32(dimensions, 0);
    // The end of the range is exclusive: two rows give 0 and 2.
    Put32(dimensions, std::uint32_t(rows.size()));
    Put16(dimensions, 0);
    Put16(dimensions, std::uint16_t(cols));
    Put16(dimensions, 0);
    Record(stream, 0x0200, dimensions);
    std::uint32_t stringIndex = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            Bytes cell;
            Put16(cell, std::uint16_t(r));
            Put16(cell, std::uint16_t(c));
            Put16(cell, 0);
            if (const double* number = std::get_if<double>(&rows[r][c])) {
                std::uint8_t raw[8];
                // The double is copied in the host's byte order, which matches the file only on a
                // little-endian machine.
                std::memcpy(raw, number, 8);
                cell.insert(cell.end(), raw, raw + 8);
                Record(stream, 0x0203, cell);
            } else {
                // Cells are visited in the same order as when the strings were collected, so a
                // running counter finds each text. Both loops must keep that order.
                Put32(cell, stringIndex++);
                Record(stream, 0x00FD, cell);
            }
        }
    Record(stream, 0x000A, {});
    // Streams under 4096 bytes would live in the mini stream: this one is padded past it.
    stream.resize(std::max<std::size_t>(stream.size(), 4096), 0);
    // Rounds up to whole sectors: 4096 bytes give 8, 5000 give 10.
    const std::size_t sectors = (stream.size() + 511) / 512;
    stream.resize(sectors * 512, 0);

    // The compound file: header, one FAT sector, one directory sector, the stream's sectors.
    Bytes file(512, 0);
    const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), signature, 8);
    Set16(file, 24, 0x3E);
    Set16(file, 26, 3);
    Set16(file, 28, 0xFFFE);
    Set16(file, 30, 9);
    Set16(file, 32, 6);
    Set32(file, 44, 1);          // FAT sectors
    Set32(file, 48, 1);          // first directory sector
    Set32(file, 56, 4096);       // mini stream cutoff
    Set32(file, 60, 0xFFFFFFFE); // no mini FAT
    Set32(file, 68, 0xFFFFFFFE); // no DIFAT sectors
    Set32(file, 76, 0);          // the FAT is sector 0
    // The header has 109 slots for FAT sectors; the unused ones are marked free, filling it
    // exactly to byte 512.
    for (int i = 1; i < 109; ++i) Set32(file, 76 + 4 * std::size_t(i), 0xFFFFFFFF);
    Bytes fat(512, 0xFF);
    Set32(fat, 0, 0xFFFFFFFD);
    Set32(fat, 4, 0xFFFFFFFE);
    // Sector 0 is the FAT and sector 1 the directory, so the stream starts at 2. Each entry names
    // the next sector and the last one ends the chain: with 8 sectors, entry 2 holds 3 and entry 9
    // the end mark. One FAT sector has 128 entries, which limits the stream to 126 sectors, or
    // 64512 bytes.
    for (std::size_t i = 0; i < sectors; ++i)
        Set32(fat, 4 * (2 + i), i + 1 < sectors ? std::uint32_t(3 + i) : 0xFFFFFFFE);
    Bytes directory(512, 0);
    const auto entry = [&](std::size_t k, const QString& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t size) {
        const std::size_t at = k * 128;
        for (qsizetype i = 0; i < name.size(); ++i) Set16(directory, at + 2 * std::size_t(i), name[i].unicode());
        // The name's length is in bytes and includes the closing zero: "Workbook" gives (8 + 1) *
        // 2 = 18.
        Set16(directory, at + 64, std::uint16_t((name.size() + 1) * 2));
        directory[at + 66] = type;
        directory[at + 67] = 1;
        Set32(directory, at + 68, 0xFFFFFFFF);
        Set32(directory, at + 72, 0xFFFFFFFF);
        Set32(directory, at + 76, child);
        Set32(directory, at + 116, start);
        Set32(directory, at + 120, size);
    };
    entry(0, QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    // The size is that of the padded stream, so it reaches the 4096 cutoff and readers follow the
    // FAT chain from sector 2.
    entry(1, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, std::uint32_t(stream.size()));
    // The sector holds four entries of 128 bytes; in the two unused ones a link left at 0 would
    // point to the root entry.
    for (std::size_t k = 2; k < 4; ++k)
        for (std::size_t field : {68u, 72u, 76u}) Set32(directory, k * 128 + field, 0xFFFFFFFF);
    // This order gives the sectors the numbers used above: FAT 0, directory 1, stream from 2.
    file.insert(file.end(), fat.begin(), fat.end());
    file.insert(file.end(), directory.begin(), directory.end());
    file.insert(file.end(), stream.begin(), stream.end());
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size())) != qint64(file.size()))
        throw std::runtime_error("cannot write the xls file");
}
