#pragma once
// Where the parts of an Office package are: relationships of a part, their targets resolved to
// part names, the main part of the package.

#include <QString>
#include <vector>

class TZipPackage;

struct TOpcRelation {
    QString id;
    QString type;   // the relationship type URI
    QString target; // the part name it leads to ("xl/worksheets/sheet1.xml"); external targets as written
    bool external = false;
};

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString RelationsPartOf(const QString& part);
// The relationships of `part` (none when it has no relationships part).
std::vector<TOpcRelation> ReadRelations(const TZipPackage& package, const QString& part);
// The target of the first relationship whose type ends with `/typeSuffix`, or `fallback`.
QString RelatedPart(const std::vector<TOpcRelation>& relations, const QString& typeSuffix, const QString& fallback);
// The package's main part (the workbook, the document), or `fallback` when the package says none.
QString MainPart(const TZipPackage& package, const QString& fallback);
