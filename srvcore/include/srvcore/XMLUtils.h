#pragma once
// Import of XML interchange documents (nested segment elements, the control record "EDI_DC40",
// field elements holding text) into database rows: as a script of INSERT statements
// or as records appended to open datasets.
//
// Mapping is a comma-separated list of element=table (or element=dataset name) pairs; element
// names are looked up ignoring case. Documents are read without DTD entities: a document that
// declares entities, or is not well-formed, raises EXMLImportError naming the file, line and
// column. Whitespace between elements is not text.

#include <variant/Exceptions.h>

#include <QString>
#include <vector>

class TDataSet;

VORNA_EXCEPTION(EXMLImportError, Exception)

// The INSERT script of the mapped segments of a file, read as ISO-8859-5 (Cyrillic) whatever it
// declares. Each row gets a new braced GUID in the key column, the file name without folder in
// IDOCFILE, the document GUID (new with each "EDI_DC40" segment) in EDIDOC, and, inside a mapped
// segment, the key of the enclosing segment's row in the parent column. Values are quoted
// literals or NULL; names are written through SqlQuotedName.
QString XMLToInsertSQL(const QString& fileName, const QString& mapping,
                       const QString& keyColumn = QStringLiteral("Id"),
                       const QString& parentColumn = QStringLiteral("ParentId"));

// Appends the records of a file (in its declared encoding) to the datasets whose names the
// elements map to (or bear themselves). Elements whose target names none of the datasets may
// only wrap other records; a field that would go to such a target raises EXMLImportError. The
// last record of each dataset is left being inserted for the caller to post. Answers "".
QString XMLToDataSets(const QString& fileName, const std::vector<TDataSet*>& dataSets,
                      const QString& mapping);
