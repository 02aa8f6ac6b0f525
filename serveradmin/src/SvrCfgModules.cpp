/*
 * Opens the configuration pages of the server administration tree: a runner accepts the tree's
 * configuration nodes, and the module it starts picks a form class from the node's type.
 * Registration puts one shared runner into the console's registry. Run then passes a node on to
 * the base runner, the module's Initialize chooses the form class, and CreateModuleForm builds the
 * form and adds caption and icon. A server node without a connection is the exception: Run starts
 * connecting and opens no module.
 */
#include "serveradmin/SvrCfgModules.h"

#include "serveradmin/ServerAdminTree.h"
#include "serveradmin/fmLockList.h"
#include "serveradmin/fmXMLTables.h"
#include "serveradmin/frmFramesUnit.h"
#include "serveradmin/frmNumeratorsUnit.h"
#include "serveradmin/frmProfilesUnit.h"
#include "serveradmin/frmUsersUnit.h"

#include <coreui/QzImageList.h>
#include <dataclient/QzDBClient.h>
#include <modkit/FormClasses.h>

#include <QIcon>
#include <QWidget>

namespace {

// Returns the slot itself by reference, so registering and unregistering read and replace the same
// pointer.
TQzCfgModuleRunner*& Runner() {
    static TQzCfgModuleRunner* runner = nullptr;
    return runner;
}

} // namespace

QString CfgModuleFormClassName(int type) {
    switch (type) {
    case cmtDB:
        return QStringLiteral("TfrmFrames");
    case cmtNumerators:
        return QStringLiteral("TfrmNumerators");
    case cmtUsers:
        return QStringLiteral("TfrmUsers");
    case cmtProfiles:
        return QStringLiteral("TfrmProfiles");
    case cmtDataDict:
        return QStringLiteral("TfrmXMLTables");
    case cmtLockList:
        return QStringLiteral("TfrmLockList");
    default:
        return QString();
    }
}

// TfrmFrames serves cmtDB and the types without a case of their own, such as cmtServerName. When
// the run node is of another class, no form class is set here.
void TQzCfgModule::Initialize() {
    TQzHandlerModule::Initialize();
    auto* node = dynamic_cast<TQzCfgModuleNode*>(Get_RunNode());
    if (!node) return;
    switch (node->GetNodeType()) {
    case cmtDataDict:
        SetFormClass(FormClassOf<TfrmXMLTables>(CfgModuleFormClassName(cmtDataDict)));
        return;
    case cmtLockList:
        SetFormClass(FormClassOf<TfrmLockList>(CfgModuleFormClassName(cmtLockList)));
        return;
    case cmtNumerators:
        SetFormClass(FormClassOf<TfrmNumerators>(CfgModuleFormClassName(cmtNumerators)));
        return;
    case cmtUsers:
        SetFormClass(FormClassOf<TfrmUsers>(CfgModuleFormClassName(cmtUsers)));
        return;
    case cmtProfiles:
        SetFormClass(FormClassOf<TfrmProfiles>(CfgModuleFormClassName(cmtProfiles)));
        return;
    default:
        break;
    }
    SetFormClass(FormClassOf<TfrmFrames>(CfgModuleFormClassName(cmtDB)));
}

QWidget* TQzCfgModule::CreateModuleForm() {
    QWidget* form = TQzHandlerModule::CreateModuleForm();
    if (!form) return form;
    // The window names the server it was opened for.
    SetModuleCaption(GetModuleCaption() + QStringLiteral(" (") + GetGlobalAppServerName() + u')');
    form->setWindowTitle(GetModuleCaption());
    auto* node = dynamic_cast<TQzCfgModuleNode*>(Get_RunNode());
    // Only TfrmFrames is handed the node, since that one form class stands for several node types
    // and has to learn which one it shows.
    if (auto* frames = dynamic_cast<TfrmFrames*>(form); frames && node) frames->Initialize(node);
    QIcon icon;
    GetQzImagesIcon(QStringLiteral("Qz_NORMALVIEW"), icon);
    form->setWindowIcon(icon);
    return form;
}

bool TQzCfgModuleRunner::IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams*) {
    options = {};
    return dynamic_cast<TQzCfgModuleNode*>(node) != nullptr;
}

std::shared_ptr<IConsoleModule> TQzCfgModuleRunner::Run(TCustomQzNode* node, TQzParams* params,
                                                        TQzRunModuleFormStyle formStyle,
                                                        TQzRunParamsMode paramsMode) {
    auto* cfgNode = dynamic_cast<TQzCfgModuleNode*>(node);
    if (cfgNode && cfgNode->GetNodeType() == cmtServerName && !IsAdminConnected()) {
        DoConnect(true, cfgNode->GetText(), QString());
        return nullptr;
    }
    return TCustomQzRunner::Run(node, params, formStyle, paramsMode);
}

TModuleClass TQzCfgModuleRunner::GetModuleClass() {
    return ModuleClassOf<TQzCfgModule>(QStringLiteral("TQzCfgModule"));
}

void RegisterCfgModuleRunner() {
    // A repeated registration does nothing, so the slot and the registry keep the same single
    // runner.
    if (Runner()) return;
    Runner() = new TQzCfgModuleRunner;
    RegisterModuleRunner(Runner(), QString());
}

// Empties the slot before searching the registry, so a later registration makes a new runner
// instead of finding a pointer to a deleted one.
void UnRegisterCfgModuleRunner() {
    TQzCfgModuleRunner* runner = std::exchange(Runner(), nullptr);
    // Unless the console freed it already with its runners; it leaves the registry as it goes.
    for (const TRunnerEntry& entry : RunnersList())
        if (entry.runner == runner) {
            // Deleting changes the list being walked, so the function has to return here without
            // another step of the loop.
            delete runner;
            return;
        }
}
