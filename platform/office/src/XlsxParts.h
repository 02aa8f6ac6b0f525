#pragma once
// Pieces of the workbook format shared by the reader and the patcher.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

class TXlsxBook;
struct TXlsxSheetData;
class TZipPackage;

// For each cell format of the styles part: whether its number format shows a date or a time.
std::vector<bool> ReadDateStyles(const QByteArray& xml, const QString& part);
// Whether a number format code shows a date or a time ("dd.mm.yyyy", "[h]:mm"; not "0.00").
bool IsDateFormatCode(QStringView code);
// The day number of an ISO date-time of a "d" cell; NaN when it is none.
double IsoDateToSerial(const QString& text);
// A sheet name as a formula writes it, quotes removed: "'Лист 1'" -> "Лист 1".
QString UnquoteSheetName(QStringView text);

// A workbook read from its package; `displayName` names it in errors (EXlsxError).
TXlsxBook ReadXlsxBook(const TZipPackage& package, const QString& displayName);

// Workbooks of the older binary format (".xls"): whether a file's first bytes are of one, and
// its sheets and cells through libfreexl (it holds no defined names for this reader).
bool IsXlsFile(const QByteArray& head);
TXlsxBook ReadXlsBook(const QString& fileName);
TXlsxBook EmptyXlsxBook(const QString& displayName);
void AddXlsxSheet(TXlsxBook& book, TXlsxSheetData sheet);
