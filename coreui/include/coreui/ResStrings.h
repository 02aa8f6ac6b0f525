#pragma once
// The program's string table: texts by number, added by the packages that own them.

#include <QString>

void AddResString(quint16 ident, const QString& text);
void RemoveResString(quint16 ident);
// The text of string `ident`; empty when there is none.
QString LoadStr(quint16 ident);
