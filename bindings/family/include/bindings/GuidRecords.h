#pragma once
// TGUID as scripts see it: a record whose fields D1, D2 and D3 read and write the GUID's first
// three parts; its eight last bytes travel with the record but are no fields. A record a routine
// hands a script is a copy: what the script changes in it stays there. Records made while the
// package serves a call are cut off from their storage when the package is withdrawn.

#include "bindings/ScriptBinding.h"

#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>

inline const QString kTGUID = QStringLiteral("TGUID");

// Registers the record type TGUID (no creator: GUID values come from the GUID routines).
inline void RegisterGuidRecord(TBindingUnit& unit) {
    unit.Record(kTGUID, {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")}, false);
}
// A new TGUID record holding its own copy (the record type must be registered).
Variant NewGuidRecord(const TGUID& guid);
// The GUID of a TGUID record, whichever binding package made it; false (and `guid` untouched)
// when the value holds none.
bool GuidOfRecord(const Variant& value, TGUID& guid);
// Writes the GUID into a TGUID record (a var GUID parameter); false when the value holds none.
bool SetGuidOfRecord(const Variant& value, const TGUID& guid);
// A GUID given as a TGUID record, else as a GUID variant or as text in one of its forms (the
// braced form raises for a malformed text; the other forms give the null GUID).
TGUID GuidArg(const Variant& value);

// Forgets the storage of the records handed out (at withdrawal of the package).
void ReleaseGuidRecords();
