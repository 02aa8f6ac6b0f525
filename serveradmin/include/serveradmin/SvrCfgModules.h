#pragma once
// Unit SvrCfgModules: the runner of the administration tree's nodes and the module that opens
// the window of one node. Running a server description's node while not connected as an
// administrator connects to that server (no window); every other node opens its window, captioned
// "<node caption> (<connected server description>)".

#include <modkit/QzHandlerModules.h>
#include <modkit/QzRunner.h>

class TQzCfgModule : public TQzHandlerModule {
protected:
    // The form class by the node's type; the database frames window for any type without a
    // window of its own in this process.
    void Initialize() override;
    QWidget* CreateModuleForm() override;
};

class TQzCfgModuleRunner : public TCustomQzRunner {
public:
    TQzCfgModuleRunner() : TCustomQzRunner(QString()) {}

    using TCustomQzRunner::IsSupports;
    using TCustomQzRunner::Run;
    // Exactly the nodes of the administration tree.
    bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) override;
    std::shared_ptr<IConsoleModule> Run(TCustomQzNode* node, TQzParams* params, TQzRunModuleFormStyle formStyle,
                                        TQzRunParamsMode paramsMode) override;
    TModuleClass GetModuleClass() override;
};

// The window class names of the node types (empty for a server description).
QString CfgModuleFormClassName(int type);

void RegisterCfgModuleRunner();
void UnRegisterCfgModuleRunner();
