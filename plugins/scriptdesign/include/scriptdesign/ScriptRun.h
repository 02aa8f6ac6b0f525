#pragma once
// Script forms run as documents of the console: a catalog document (or a module name) that
// names a unit of the units folder ("Unit1.pas", its form "Unit1.dfm" beside it) opens as a
// TQzScripterModule, whose window shows the unit's form made live (ScriptForm.h) with its events
// bound to the unit's routines. A name that leads outside the units folder is refused.
//
// The package also gives the scripts of these forms (and every other script) what the designer
// relies on:
//   the standard controls       TForm, the form class designed units are made of, and the
//                               controls put on it (the package StdCtrls, stdctrls/StdControls.h),
//                               whose messages and errors show in the console's message boxes
//   RunFromNode(DocumentID, ContentsID, Params)
//                               runs the catalog document of that node GUID in that catalog
//                               (GUIDs in their braced form; Params a TQzParams or nil); the
//                               text a designed form gets when a document is dropped on it calls it.

#include <modkit/ConsoleModules.h>
#include <modkit/QzRunner.h>
#include <modkit/fmFormBase.h>

#include <memory>

class TScriptForm;

inline const QString ScriptRunPackage = QStringLiteral("ScriptRun");

// The unit `moduleName` stands for in `unitsFolder` (a plain name inside it); empty when the
// name leaves the folder or no such file exists.
QString ResolveUnitFile(const QString& unitsFolder, const QString& moduleName);

class TQzScripterRunner : public TCustomQzRunner {
public:
    TQzScripterRunner() : TCustomQzRunner(QStringLiteral(".pas")) {}
    bool IsSupports(const QString& moduleName, TDocumentRunMode mode, TQzParams* params,
                    TQzRunnerSupportOptions& options) override;
    using TCustomQzRunner::IsSupports;
    // The units folder (common path 0).
    QString GetDefaultPath() override;
    QString GetModuleDescription() override { return QStringLiteral("Формы сценариев"); }
    TModuleClass GetModuleClass() override;
    TQzRunnerSupportOptions GetSupportOptions() override;
};

class TQzScripterModule : public TCustomQzModule {
public:
    // The unit file the module runs.
    QString ScriptFile();
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;

protected:
    void Initialize() override;
    // The form with the unit's form made live inside; a unit that cannot be loaded raises
    // EQzModuleError and no form stays.
    QWidget* CreateModuleForm() override;
};

class TQzScripterForm : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TQzScripterForm(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TQzScripterForm() override;

    void Load(const QString& unitFile);
    TScriptForm* ScriptForm() const { return m_form.get(); }

protected:
    // The script form's OnCloseQuery and OnClose have their say too.
    bool DoCloseQuery() override;

private:
    std::unique_ptr<TScriptForm> m_form;
};

// The script packages "StdCtrls" (the standard controls) and "ScriptRun" (RunFromNode) and the
// runner; all go with UnregisterScriptRun.
void RegisterScriptRun();
void UnregisterScriptRun();
