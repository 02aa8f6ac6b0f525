#pragma once
// Errors of the spreadsheet and document layer. A file that cannot be opened, read or written,
// a damaged package or part, or a cell outside the sheet, is always one of these: never a crash,
// never silently an empty result.

#include <variant/Exceptions.h>

VORNA_EXCEPTION(EOfficeError, Exception)
// A workbook that cannot be read or written, or a cell outside the sheet.
VORNA_EXCEPTION(EXlsxError, EOfficeError)
// A document that cannot be read or written, or a table or cell it does not have.
VORNA_EXCEPTION(EDocxError, EOfficeError)
