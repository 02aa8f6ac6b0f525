#pragma once
// The one converter between text and the 8-bit Cyrillic code pages: 1251 (what stored formats
// and byte-exact algorithms of the system keep) and 866 (the OEM code page of text consoles).
// Bytes 0-127 are ASCII in both. A character the code page lacks becomes "?"; every byte
// converts to a character (1251's unassigned 0x98 to U+0098), so bytes survive a round trip.

#include <QByteArray>
#include <QChar>
#include <QString>

QByteArray StrToCp1251(const QString& text);
QString Cp1251ToStr(const QByteArray& bytes);
QByteArray StrToCp866(const QString& text);
QString Cp866ToStr(const QByteArray& bytes);

char CharToCp1251(QChar c);
QChar Cp1251ToChar(unsigned char byte);
// The characters of `size` bytes of code page 1251 written to `out`, which has room for `size`
// characters: readers of stored texts decode straight into the string they return.
void Cp1251ToUtf16(const char* bytes, qsizetype size, char16_t* out);
char CharToCp866(QChar c);
QChar Cp866ToChar(unsigned char byte);
