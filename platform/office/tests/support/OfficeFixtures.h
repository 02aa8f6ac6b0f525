#pragma once
// Small real files for the office tests: a zip of given parts, a docx of a given body, and a
// workbook template with formulas, a date, names and merged cells written by libxlsxwriter.

#include <QByteArray>
#include <QString>
#include <utility>
#include <variant>
#include <vector>

// Throws std::runtime_error when the file cannot be written.
void WriteZip(const QString& fileName, const std::vector<std::pair<QString, QByteArray>>& parts);

// The parts of a minimal .docx around `bodyXml` (the inside of w:body).
std::vector<std::pair<QString, QByteArray>> DocxParts(const QString& bodyXml);
void WriteDocx(const QString& fileName, const QString& bodyXml);

// Sheet "Прайс": A1:C1 headings "Код", "Товар", "Цена"; A2:C3 two rows (1, "Чай", 120.5), (2,
// "Кофе", 300); C4 the formula SUM(C2:C3) with its value 420.5; D2 the date 2026-12-15 shown as a
// date; E6:F6 merged with "Итого"; names "Товары" (A1:C3, the workbook's) and "Цена" (C2, of
// the sheet "Прайс"). Sheet "Второй": A1 "не трогать".
void WritePriceTemplate(const QString& fileName);

// A workbook of the older binary format with one sheet of numbers and texts (every cell a
// number or a text), in a compound file of one stream, as the spreadsheet program of old saved.
using TXlsFixtureCell = std::variant<double, QString>;
void WriteXls(const QString& fileName, const QString& sheetName, const std::vector<std::vector<TXlsFixtureCell>>& rows);
