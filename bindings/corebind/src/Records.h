#pragma once
// The record types CoreBind gives scripts: TGUID (fields D1, D2, D3; the eight last bytes travel
// with the record but are no fields), TVarRec, TActiveThreadRecord, TSex and TConvertParams.
//
// A record a routine returns is a copy: what a script changes in it stays there.

#include <bindings/ScriptBinding.h>

#include <variant/Guid.h>
#include <variant/VarRec.h>

struct TConvertParams;

// A new TGUID record holding its own copy.
Variant NewGuidRecord(const TGUID& guid);
// The GUID of a TGUID record; false (and `guid` untouched) when the value holds none.
bool GuidOfRecord(const Variant& value, TGUID& guid);
// A GUID given as a TGUID record, else as text in one of its forms or as a GUID variant.
TGUID GuidArg(const Variant& value);

// The element of an open argument list a TVarRec record describes; false when the value holds
// no such record.
bool VarRecOfRecord(const Variant& value, TVarRec& rec);

// Reads and writes the fields of a TConvertParams record.
bool ConvertParamsOfRecord(const Variant& value, TConvertParams& params);
void ConvertParamsToRecord(const TConvertParams& params, const Variant& value);

// Forgets the storage of the GUID records handed out (at withdrawal of the package).
void ReleaseRecords();

inline const QString kTGUID = QStringLiteral("TGUID");
inline const QString kTVarRec = QStringLiteral("TVarRec");
inline const QString kTConvertParams = QStringLiteral("TConvertParams");
