#pragma once
// The import units of SrvBind, each named after the server library unit it exposes, registered
// in the package's order by impsvr_reg.cpp; and the conversions several of them share.

#include <bindings/GuidRecords.h>
#include <bindings/ScriptBinding.h>
#include <bindings/ScriptLines.h>
#include <bindings/SystemArgs.h>

#include <corelib/ConsoleIntf.h>
#include <srvcore/ServerIntf.h>

#include <QByteArray>
#include <QStringList>

void Register_QzProvider_imp(TBindingUnit& unit);
void Register_DataLinkPersistent_imp(TBindingUnit& unit);
void Register_QzAppServerContents_imp(TBindingUnit& unit);
void Register_QzAppServerSecurity_imp(TBindingUnit& unit);
void Register_QzAppServerProc_imp(TBindingUnit& unit);
void Register_QzDataModules_imp(TBindingUnit& unit);
void Register_ServerIntf_imp(TBindingUnit& unit);
void Register_MetaDataUtils_imp(TBindingUnit& unit);
void Register_XMLUtils_imp(TBindingUnit& unit);

// A text as the script's value that owns its characters (a script may keep it after the
// package is gone).
inline Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}

// The GUID of a TGUID argument; false when the argument holds no TGUID record (the routine is
// then not called). Records of any binding package are read.
bool GuidParam(const TScriptArgs& args, int index, TGUID& guid);
// Writes a GUID back into the script's TGUID argument.
void SetGuidParam(const TScriptArgs& args, int index, const TGUID& guid);

// A security type argument (stEnterprise … stContents); another number raises.
TSecurityType SecurityTypeArg(const TScriptArgs& args, int index);
