#pragma once
// Unit QzScripter: the server script engine object, "TQzScripter", offering IScripter. The
// script-engine package of the server (ServerScriptPackage of QzAppServerModuleObject.h) makes it
// known by calling RegisterServerScripting in its register entry and UnregisterServerScripting in
// its unregister entry.
//
// A script builds its business module while LoadScriptFile runs it, with the classes that
// RegisterServerScripting gives scripts (script package "SrvScript"):
//
//   procedure DoCalc(Sender, Params; var Result, OwnerData);
//   begin
//     Params.ParamByName('Sum').Value := Params.ParamByName('A').Value * 2;
//   end;
//   var M, P;
//   begin
//     M := TQzDataModule.Create(nil);   { the engine's module; the engine frees it }
//     M.Hint := 'Расчёты';
//     P := M.Procedures.Add;
//     P.ProcName := 'Calc';
//     P.OnExecute := 'DoCalc';
//   end.
//
//   TQzDataModule   Create(Owner), the published properties (Author, Copyright, Hint ...),
//                   Procedures, GetUserInfoStr(i), GetUserInfoInt(i), GetUserInfoID(i) (text)
//   TQzAppServerProcedures     Add, Count, Items[i] (default), ItemByProcName(name)
//   TQzAppServerProcedureItem  the published properties, OnExecute (Sender, Params, var Result,
//                              var OwnerData)
//   TParams         ParamByName(name), FindParam(name), Count, Items[i] (default)
//   TParam          Name, Value, DataType
//
// The first module the script creates is the engine's module; the engine owns every module its
// script created and frees them in Stop. A script's procedures run on the thread that loaded the
// script: the engine's event handlers belong to it.

#include "srvcore/ServerIntf.h"

#include <corelib/Components.h>

#include <QString>
#include <memory>
#include <vector>

class TDCScripter;
class TQzDataModule;

class TQzScripter : public TComponent, public virtual IScripter {
    VORNA_PERSISTENT(TQzScripter)

    explicit TQzScripter(TComponent* owner = nullptr);
    ~TQzScripter() override;

    QString GetLanguage() override;
    // "DelphiScript" (any letter case); another language raises EScriptError.
    void SetLanguage(const QString& language) override;
    // The class name of the module the script built; empty without one.
    QString GetModuleClassName() override;
    QString GetScriptFileName() override { return m_fileName; }
    TComponent* GetModule() override;
    // Runs the script file; its errors (EScriptError with unit, line and column) pass on.
    void LoadScriptFile(const QString& fileName) override;
    // Runs the script's finalization and frees the modules it built.
    void Stop() override;
    // Kept for enciphered script files; plain files are read as they are.
    void SetCryptFileSystem(const TGUID& key) override { m_cryptKey = key; }

    // Takes a module the running script created.
    void AdoptModule(TQzDataModule* module);

private:
    std::unique_ptr<TDCScripter> m_engine;
    QString m_fileName;
    TGUID m_cryptKey;
    std::vector<TComponentPtr<TQzDataModule>> m_modules;
};

// Registers the class TQzScripter for component streams and the script package "SrvScript";
// the unregister call removes both.
void RegisterServerScripting();
void UnregisterServerScripting();
