#pragma once
// The record types of CoreBind's own units: TVarRec and TConvertParams (TGUID is the family's,
// GuidRecords.h).

#include <bindings/ScriptBinding.h>

#include <bindings/GuidRecords.h>
#include <variant/VarRec.h>

struct TConvertParams;

// The element of an open argument list a TVarRec record describes; false when the value holds
// no such record.
bool VarRecOfRecord(const Variant& value, TVarRec& rec);

// Reads and writes the fields of a TConvertParams record.
bool ConvertParamsOfRecord(const Variant& value, TConvertParams& params);
void ConvertParamsToRecord(const TConvertParams& params, const Variant& value);

inline const QString kTVarRec = QStringLiteral("TVarRec");
inline const QString kTConvertParams = QStringLiteral("TConvertParams");
