#include "support/OfficeFixtures.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <QFile>
#include <stdexcept>

void WriteZip(const QString& fileName, const std::vector<std::pair<QString, QByteArray>>& parts) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) throw std::runtime_error("cannot create zip");
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_discard(zip);
            throw std::runtime_error("cannot add a part");
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write zip");
    }
}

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
    worksheet_write_formula_num(sheet, 3, 2, "=SUM(C2:C3)", bold, 420.5);
    lxw_datetime day = {2026, 12, 15, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 3, &day, date);
    worksheet_merge_range(sheet, 5, 4, 5, 5, "Итого", bold);
    workbook_define_name(book, "Товары", "='Прайс'!$A$1:$C$3");
    workbook_define_name(book, "'Прайс'!Цена", "='Прайс'!$C$2");
    worksheet_write_string(workbook_add_worksheet(book, "Второй"), 0, 0, "не трогать", nullptr);
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
}
