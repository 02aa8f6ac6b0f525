#pragma once
// The script engine of the forms: the platform's engine of the language "DelphiScript" with the
// operations form scripts rely on (IQzScripter, ScriptExIntf.h). Its units are looked for in the
// folder of the script and then in the Units folder (QzFileSystem.h). Errors are kept, not
// raised (LastError), except those of Evaluate.

#include "formrun/ScriptExIntf.h"

#include <script/DCScripter.h>

class TQzScripterEx : public TDCScripter, public IQzScripter {
public:
    TQzScripterEx();

    QString GetFileName() const override { return TDCScripter::GetFileName(); }
    void SetFileName(const QString& fileName) override { TDCScripter::SetFileName(fileName); }
    QString GetFileData() const override { return m_fileData; }
    void SetFileData(const QString& data) override { m_fileData = data; }
    bool FileCanBeExecuted(const QString& fileName) const override {
        return TDCScripter::FileCanBeExecuted(fileName);
    }
    bool Run() override { return TDCScripter::Run(); }
    const std::optional<EScriptError>& LastError() const override { return TDCScripter::LastError(); }
    bool MethodExists(const QString& name) override { return TDCScripter::MethodExists(name); }
    bool DispatchMethod(const QString& name, std::vector<Variant>& args, Variant& result) override {
        return TDCScripter::DispatchMethod(name, args, result);
    }
    bool CallNoParamsMethod(const QString& name) override { return TDCScripter::CallNoParamsMethod(name); }
    using TDCScripter::Evaluate;
    // The resolver answers the names nobody else knows, for this one evaluation.
    Variant Evaluate(const QString& expression, const TScriptNameResolver& resolver) override;
    void AddObjectToScript(const Variant& object, const QString& name, bool flag) override {
        TDCScripter::AddObjectToScript(object, name, flag);
    }
    void RemoveItem(const QString& name) override { TDCScripter::RemoveItem(name); }

private:
    QString m_fileData;
};
