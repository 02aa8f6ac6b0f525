#pragma once
// Unit Systems: GUIDs as text in five forms told apart by their length, the form chosen by the
// width of the place a text goes to, the order of GUIDs and fresh GUIDs. Stateless; any thread.
//
//   38  braced   {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case
//   32  hex      the braced form without braces and dashes
//   22  six      22 letters of 6 bits, lowest bits first, alphabet 0-9 A-Z А-Щ Ю Я
//   24  sex      "00" followed by the six string
//   26  base-32  26 letters of 5 bits, highest bit of byte 0 first, alphabet 0-5 A-Z

#include <variant/Guid.h>

#include <QString>

inline constexpr TGUID NULL_GUID{};

// A new random GUID; a failing generator gives what it gave (never raises).
TGUID CreateGUID();
QString CreateGUIDStr();
// Prefix followed by the 32 upper-case hexadecimal digits of a new GUID.
QString CreateNameByGUID(const QString& prefix);
bool IsNullGUID(const TGUID& guid);
// -1, 0 or 1: Data1, then Data2, Data3, then the bytes of Data4, all unsigned.
int CompareGUID(const TGUID& a, const TGUID& b);

QString GUIDToSixString(const TGUID& guid);
QString GUIDToSexString(const TGUID& guid);
QString GUIDToStr26(const TGUID& guid);
// The readers give NULL_GUID for a text of the wrong length or with a letter outside the form's
// alphabet (lower case included). Str26ToGUID reads a text starting with "{" as the braced form
// and lets its error through.
TGUID SixStringToGUID(const QString& text);
TGUID SexStringToGUID(const QString& text);
TGUID Str26ToGUID(const QString& text);

// The braced form, hexadecimal digits in either case; raises ESystemError
// "Convertation '<text>' into GUID not possible" otherwise.
TGUID BracedStringToGUID(const QString& text);

// The text for a place of `length` characters (a database field's size counts its terminating
// zero, so 23 and 25 also choose the six and sex strings): 22/23 six, 24/25 sex, 26 base-32,
// 32 hex, anything else braced.
QString GUIDToStringEx(const TGUID& guid, int length);
// Any of the five forms by the number of characters; NULL_GUID for any other length and for
// every malformed text. Never raises.
TGUID StringToGUIDEx(const QString& text);
