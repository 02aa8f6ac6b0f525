/*
 * Runs a scenario's actions and reports the outcome to whoever started it. The runner puts the
 * caller's parameters on a stack and hands over to the base class; the module's CreateModuleForm
 * then does the whole run and returns no form. It works on a copy of the scenario node: parameters
 * are merged in first, then the user may choose actions, then the actions execute in tree order. A
 * failed run writes its text into the parameters on top of the stack, so the runner must push them
 * before the module starts.
 */
#include "scenariorun/ExecActionsModule.h"

#include "scenariorun/ExecScriptClasses.h"
#include "scenariorun/MacroItemsChk.h"

#include <catalog/ActionNodeContext.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/Files.h>
#include <coreui/ModalResults.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <dataclient/QzDBClient.h>
#include <script/ScriptValues.h>

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace {

// The object a run parameter carries: an object value, or an interface implemented by one.
TObject* ObjectOf(const Variant& value) {
    // The result is a bare pointer without ownership. An interface whose implementer is no TObject
    // gives null, and DoEnterParams passes over such a parameter.
    if (TObject* object = value.ToObject()) return object;
    if (value.BaseType() == varUnknown || value.BaseType() == varDispatch)
        return dynamic_cast<TObject*>(value.ToInterface().get());
    return nullptr;
}

// The next action after `action` and everything below it, in tree order.
TCustomQzActionNode* NextOutsideSubtree(const TQzActionTree& tree, const TCustomQzActionNode* action) {
    // Climbs until some ancestor has a next sibling. With A holding A1 and A2, and B after A: from
    // A1 the answer is A2; from A2, which has no sibling, the climb reaches A and gives B.
    for (const TCustomQzNode* node = action; node; node = node->GetParent()) {
        if (TCustomQzActionNode* sibling = tree.GetNextSibling(node)) return sibling;
        // A parent that is no action means the top level is used up, so the walk ends here.
        if (!dynamic_cast<const TCustomQzActionNode*>(node->GetParent())) return nullptr;
    }
    return nullptr;
}

// The caller's parameters of the scenario runs in progress, innermost last: a run that fails
// reports it there.
std::vector<TQzParams*>& CallerParams() {
    // An entry is null when a run was started without parameters, so back() needs a test before
    // use.
    static std::vector<TQzParams*> stack;
    return stack;
}

// Also tells whether the runner is registered. The console may free the runner first, so this
// pointer alone is no proof that the object still exists.
TQzExecActionsModuleRunner* RegisteredRunner = nullptr;

} // namespace

// ---------------------------------------------------------------- TQzAExecActionsModule

QWidget* TQzAExecActionsModule::CreateModuleForm() {
    auto* runNode = dynamic_cast<TQzExecActionsNode*>(Get_RunNode());
    if (!runNode) return nullptr;
    m_succeeded = false;
    m_node = std::make_unique<TQzExecActionsNode>();
    // Drops the copy on every way out, exceptions included, so m_node is set only while a run is
    // in progress.
    struct TFreeCopy {
        std::unique_ptr<TQzExecActionsNode>& node;
        ~TFreeCopy() { node.reset(); }
    } freeCopy{m_node};
    m_node->Assign(*runNode);
    // A refusal in the parameters dialog leaves m_succeeded false and writes no error text.
    if (DoEnterParams()) {
        m_succeeded = DoExecute(*m_node);
        if (!m_succeeded && !CallerParams().empty())
            if (TQzParams* caller = CallerParams().back()) {
                // Run clears an old error parameter but does not remove it, so it is looked up
                // before a new one is created.
                TQzParam* error = caller->FindParam(ModuleErrorParam);
                if (!error)
                    error = caller->CreateParamEx(TFieldType::ftString, ModuleErrorParam, QString(), QString(), poHidden,
                                                  TParamType::ptInput);
                error->SetValue(Variant(ScenarioFailedText.arg(runNode->GetText())));
            }
    }
    return nullptr;
}

bool TQzAExecActionsModule::IsServerConnected() {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    return broker && broker->GetConnected();
}

QString TQzAExecActionsModule::GetIniFileName() {
    const QString folder =
        AddBackslash(DeskClientSettings().GetUserAppDataPath()) + QStringLiteral("Profile/ExecActions/");
    if (!DirExists(folder)) CreateDirs(folder);
    TCustomQzDocumentNode* runNode = Get_RunNode();
    // The file is named after the scenario's ID, which keeps the settings of different scenarios
    // apart.
    const TGUID id = runNode ? runNode->ID() : (m_node ? m_node->ID() : GUID_NULL);
    return folder + GUIDToString(id) + QStringLiteral(".ini");
}

bool TQzAExecActionsModule::DoEnterParams() {
    TQzParams* runParams = GetRunParams();
    // Without run parameters or a connection there is no dialog, and the run goes on with the
    // copy's own values.
    if (!m_node || !runParams || runParams->Count() == 0 || !IsServerConnected()) return true;

    TDCEnterParamsDlg dialog;
    dialog.SetIniFileName(GetIniFileName());
    dialog.SetSectionName(EnterParamsSection);
    dialog.SetCaption(EnterParamsCaption);

    TQzParams& params = *m_node->Params();
    for (int i = 0; i < params.Count(); ++i) {
        TQzParam* param = params.Items(i);
        // The caller's options replace the scenario's too. A parameter given with poHidden takes
        // its value here and is then left out of the dialog by the test below.
        if (const TQzParam* given = runParams->FindParam(param->Name())) {
            param->SetValue(given->Value());
            param->SetDisplayValue(given->DisplayValue());
            param->SetOptions(given->Options());
        }
        if (param->Options() & poHidden) continue;
        auto* shown = static_cast<TQzParam*>(dialog.Params().Add());
        shown->Assign(*param);
        shown->SetValue(param->Value());
        shown->SetDisplayValue(param->DisplayValue());
    }

    if (dialog.Params().Count() != 0 && dialog.Execute(nullptr) != mrOk) return false;

    params.AssignValues(dialog.Params());
    QString displayTexts;
    // Collects one line per shown parameter that has a display text: name Period with text May
    // adds "Period=May" and a line break.
    for (int i = 0; i < dialog.Params().Count(); ++i) {
        const QString name = dialog.Params().Items(i)->Name();
        if (params.FindParam(name) && dialog.IsDisplayValueExists(name))
            displayTexts += name + u'=' + dialog.GetDisplayValue(name) + u'\n';
    }
    TQzParam* skip = params.FindParam(SkipParamsDialogParam);
    if (!skip)
        skip = static_cast<TQzParam*>(params.CreateParam(TFieldType::ftString, SkipParamsDialogParam, TParamType::ptInput));
    skip->SetValue(Variant(displayTexts));

    // Objects go in after the dialog, as script objects. One the scenario does not declare gets a
    // new parameter, while an undeclared plain value is dropped, since the loop above visits
    // declared parameters only.
    for (int i = 0; i < runParams->Count(); ++i) {
        const TQzParam* given = runParams->Items(i);
        TObject* object = ObjectOf(given->Value());
        if (!object) continue;
        TQzParam* param = params.FindParam(given->Name());
        if (!param) param = static_cast<TQzParam*>(params.CreateParam(TFieldType::ftUnknown, given->Name(), TParamType::ptInput));
        param->SetValue(ScriptObject(object));
    }
    return true;
}

bool TQzAExecActionsModule::DoExecute(TQzExecActionsNode& node) {
    if (node.ChooseActions()) {
        TfrmMacroItemsChk choice(node);
        if (choice.ShowModal() != mrOk) return false;
    }
    // Starts as true, so a scenario with no enabled action counts as done.
    bool result = true;
    // One executor serves the whole run; each action gets a fresh context around it.
    const auto executor = std::make_shared<TScriptExecutor>();
    const TQzActionTree& tree = *node.Actions();
    TCustomQzActionNode* action = tree.GetFirst();
    while (action) {
        auto* executable = dynamic_cast<TQzActionNode*>(action);
        // A disabled action takes everything below it out of the run, whatever the flags there
        // say.
        if (executable && !executable->Enabled()) {
            action = NextOutsideSubtree(tree, action);
            continue;
        }
        result = action->Execute(std::make_shared<TActionNodeContext>(executor));
        if (!result && !(executable && executable->IgnoreFailure())) break;
        action = tree.GetNext(action);
    }
    return result;
}

// ---------------------------------------------------------------- TQzExecActionsModuleRunner

bool TQzExecActionsModuleRunner::IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams*) {
    options = {};
    return dynamic_cast<TQzExecActionsNode*>(node) != nullptr;
}

TModuleClass TQzExecActionsModuleRunner::GetModuleClass() {
    return ModuleClassOf<TQzAExecActionsModule>(QStringLiteral("TQzAExecActionsModule"));
}

std::shared_ptr<IConsoleModule> TQzExecActionsModuleRunner::Run(TCustomQzNode* node, TQzParams* params,
                                                                TQzRunModuleFormStyle formStyle,
                                                                TQzRunParamsMode paramsMode) {
    if (params)
        if (TQzParam* error = params->FindParam(ModuleErrorParam)) error->Clear();
    // A null is pushed as well: otherwise a nested run without parameters would report its failure
    // to the outer run's caller.
    CallerParams().push_back(params);
    struct TPop {
        ~TPop() { CallerParams().pop_back(); }
    } pop;
    return TCustomQzRunner::Run(node, params, formStyle, paramsMode);
}

void RegisterExecActionsModuleRunner() {
    if (RegisteredRunner) return;
    RegisteredRunner = new TQzExecActionsModuleRunner();
    RegisterModuleRunner(RegisteredRunner, QString());
}

void UnregisterExecActionsModuleRunner() {
    // Until it is found in the console's list the pointer is only compared, not followed, because
    // the object may already be gone.
    TQzExecActionsModuleRunner* runner = RegisteredRunner;
    RegisteredRunner = nullptr;
    if (!runner) return;
    // Still listed: the console has not freed its runners yet, and the code of this one goes
    // away with the package.
    for (const TRunnerEntry& entry : RunnersList())
        if (entry.runner == runner && dynamic_cast<TQzExecActionsModuleRunner*>(entry.runner)) {
            delete runner;
            return;
        }
}
