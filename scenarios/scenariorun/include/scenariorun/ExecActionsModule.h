#pragma once
// The scenario runner: the console's runner for scenario nodes (TQzExecActionsNode) and the
// module that runs one scenario. Running opens no window. The module works on a copy of the
// node, so nothing a run enters or unticks reaches the catalog:
//   1. the parameters: with run parameters and a server connection, the visible ones are asked
//      in the dialog "Введите параметры", which remembers the last input per user and scenario
//      in "<user data>/Profile/ExecActions/<scenario GUID>.ini", section "EnterParams";
//   2. the actions: when the scenario says so, the user ticks the actions to run
//      (TfrmMacroItemsChk);
//   3. the run: the enabled actions in tree order (an action, its children, its next sibling),
//      all sharing one script executor; a disabled action is skipped with everything below it;
//      a failed action ends the run unless it ignores failures. The run's result is that of the
//      last action executed (true when none ran).
// A scenario started by a run-module action of another scenario that fails reports that through
// "_ModuleError_" in the caller's parameters, so the caller's action fails too.
// Main thread only.

#include <modkit/ConsoleModules.h>
#include <modkit/QzRunner.h>

#include <catalog/QzActTree.h>

#include <QString>
#include <memory>

// The run parameter that carries the display texts of the entered parameters to the documents
// the scenario starts, and the one through which a started document reports its failure.
inline const QString SkipParamsDialogParam = QStringLiteral("SkipParamsDialog");
inline const QString ModuleErrorParam = QStringLiteral("_ModuleError_");
inline const QString ScenarioFailedText = QStringLiteral("Сценарий \"%1\" не выполнен");
inline const QString EnterParamsCaption = QStringLiteral("Введите параметры");
inline const QString EnterParamsSection = QStringLiteral("EnterParams");

class TQzAExecActionsModule : public TCustomQzModule {
public:
    TQzExecActionsNode* WorkingNode() const noexcept { return m_node.get(); }
    // Whether the last run executed its actions to a success (false also when it was cancelled).
    bool Succeeded() const noexcept { return m_succeeded; }

    // Parameter entry into the working copy; false when the user cancelled.
    bool DoEnterParams();
    // Executes the actions of `node` (see the top of this file).
    bool DoExecute(TQzExecActionsNode& node);
    // The per-scenario settings file; its folder is made when missing.
    QString GetIniFileName();

protected:
    // Runs the whole scenario and answers no form.
    QWidget* CreateModuleForm() override;
    // Whether the process-wide connection broker is connected.
    virtual bool IsServerConnected();

private:
    std::unique_ptr<TQzExecActionsNode> m_node;
    bool m_succeeded = false;
};

class TQzExecActionsModuleRunner : public TCustomQzRunner {
public:
    // True exactly for a scenario node; the options are always empty.
    bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) override;
    using TCustomQzRunner::IsSupports;
    TModuleClass GetModuleClass() override;
    // As the base; a failed run then writes "_ModuleError_" into `params` (cleared first).
    std::shared_ptr<IConsoleModule> Run(TCustomQzNode* node, TQzParams* params, TQzRunModuleFormStyle formStyle,
                                        TQzRunParamsMode paramsMode) override;
    using TCustomQzRunner::Run;
};

// Creates the runner and registers it (by node class, no file extensions) once; the console
// frees it with the other runners (FreeModuleRunners).
void RegisterExecActionsModuleRunner();
// The runner registered by RegisterExecActionsModuleRunner, freed and unlisted; nothing when
// there is none.
void UnregisterExecActionsModuleRunner();
