#pragma once
// Unit Systems: the private kinds of variant value and the generic variant helpers.
//
// A tagged variant is a one-dimensional byte array (low bound 0) that begins with "VudT" and a
// 16-bit little-endian kind: kind 0x20 carries an extended float in 16 bytes, kind 0x21 a GUID
// in 22 bytes. An object variant (type code 0x23) carries a guarded object reference that is
// only meaningful inside one process. Stateless; any thread.

#include <variant/Guid.h>
#include <variant/VarRec.h>
#include <variant/Variant.h>

#include <QByteArray>
#include <QStringList>

// The kinds VarTypeEx answers for the private values (varObject 0x23 is the platform's).
inline constexpr TVarType varExtended = 0x0020;
inline constexpr TVarType varGUID = 0x0021;
inline constexpr TVarType varUser = 0x0022;

Variant VarFromGUID(const TGUID& guid);
// The payload of a tagged GUID; otherwise the variant's text read as the braced form
// (ESystemError for other text, the platform's conversion error for Null).
TGUID VarToGUID(const Variant& v);
bool VarIsGUID(const Variant& v);

Variant VarFromFloat(long double value);
// The payload of a tagged float; otherwise the variant converted to a double.
long double VarToFloat(const Variant& v);
bool VarIsFloat(const Variant& v);
// The 10 bytes of the 80-bit extended layout, built bit by bit so that every platform writes the
// same bytes: 64-bit mantissa with its explicit integer bit (little-endian), then 15-bit exponent
// with bias 16383 and the sign in the top bit.
QByteArray ExtendedToBytes(long double value);
long double ExtendedFromBytes(const char* bytes10);

Variant VarFromObject(TObject* object);
// The object of an object variant (nullptr once the object is gone); nullptr for every other
// variant: a number never becomes a reference.
TObject* VarToObject(const Variant& v);
bool VarIsObject(const Variant& v);

// The kind of a tagged variant, else the variant's own type code.
TVarType VarTypeEx(const Variant& v);
// An array that is not a tagged variant.
bool VarIsArrayEx(const Variant& v);
// Equality across kinds (tagged values, text, numbers, arrays); never raises.
bool VarIsEqual(const Variant& a, const Variant& b);
// The text of the value; empty for Null and when it has none.
QString SafeVarToStr(const Variant& v);
// An omitted optional argument: the error value 0x80020004.
bool VarIsEmptyParam(const Variant& v);

// A byte array of `length` bytes from the buffer; Null when length is 0 or less.
Variant VarFromBuffer(const void* buffer, int length);
// Copies up to `count` bytes of the array's data into the buffer, never more than the array
// holds; answers the number of bytes copied (0 for values that are not arrays of fixed-size
// elements).
int VarToBuffer(const Variant& v, void* buffer, int count);
// Clears `strings`, then adds the text of every element of a one-dimensional array.
void VarArrayToStrings(const Variant& v, QStringList& strings);

// One element of an open argument list read as text, integer or boolean; other kinds raise
// EVariantTypeCastError "Invalid variant type conversion".
QString VarRecString(const TVarRec& rec);
int VarRecInteger(const TVarRec& rec);
bool VarRecBoolean(const TVarRec& rec);
