#pragma once
// The import units of CoreBind, each named after the library unit it exposes, registered in the
// package's order by QzCommon_imp.cpp; and the conversions several of them share.

#include <bindings/ScriptBinding.h>
#include <bindings/ScriptLines.h>

#include <corelib/SysCharSet.h>

#include <QStringList>

void Register_systems_imp(TBindingUnit& unit);
void Register_QzBaseDialog_imp(TBindingUnit& unit);
void Register_QzDialog_imp(TBindingUnit& unit);
void Register_QzDialogs_imp(TBindingUnit& unit);
void Register_QzRecErrHandler_imp(TBindingUnit& unit);
void Register_ConsoleActions_imp(TBindingUnit& unit);
void Register_QzPanel_imp(TBindingUnit& unit);
void Register_QzParams_imp(TBindingUnit& unit);
void Register_QzBtnsPnl_imp(TBindingUnit& unit);
void Register_QzImageList_imp(TBindingUnit& unit);
void Register_ConsoleIntf_imp(TBindingUnit& unit);
void Register_QzProgressFrm_imp(TBindingUnit& unit);
void Register_QzBrowseFolder_imp(TBindingUnit& unit);
void Register_QzPvdCol_imp(TBindingUnit& unit);
void Register_QzClassesEx_imp(TBindingUnit& unit);
void Register_ContentsIntf_imp(TBindingUnit& unit);
void Register_Strings_imp(TBindingUnit& unit);
void Register_QzLinkLabel_imp(TBindingUnit& unit);

// The palette of the form designer (deferred until a designer asks).
void RegisterCoreBindDesign(TScriptPackage& package);

// A character set argument: a set of characters (an array of one-character texts or of
// character codes) or a text of the characters.
TSysCharSet CharSetArg(const TScriptArgs& args, int index, const TSysCharSet& def);
// A character argument: the first character of a text, or a character code.
QChar CharArg(const TScriptArgs& args, int index, QChar def = QChar());
// A text as the script's value (an OLE string) that owns its characters, since a script may keep
// it after the package is gone.
inline Variant Text(const QString& text) {
    return Variant(OwnedText(text));
}
