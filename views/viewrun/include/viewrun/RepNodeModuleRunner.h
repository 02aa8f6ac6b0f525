#pragma once
// The runner of view nodes: registered without file extensions, so the console finds it by node
// class only, never by file name; for a view node (TQzReportNode) it gives the module that
// opens the view window (TfrmEndUserRepBase, the window class the view window's unit sets).
//
// One runner per process: InitializeViewRun makes and registers it once (this package and the
// views editor both call it at start-up), FinalizeViewRun frees it. The runner registry frees
// the runners it still lists when the console shuts down: a runner is freed by whichever comes
// first, exactly once (freeing one unregisters it; FinalizeViewRun frees only a runner still
// registered).

#include <modkit/QzHandlerModules.h>
#include <modkit/QzRunner.h>

#include <variant/Guid.h>

class TQzRepNodeModuleRunner : public TCustomQzRunner {
public:
    TQzRepNodeModuleRunner() : TCustomQzRunner(QString()) {}

    // True exactly for a TQzReportNode; `options` becomes empty.
    bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) override;
    using TCustomQzRunner::IsSupports;
    TModuleClass GetModuleClass() override;
};

// What the view window does for the module that creates it.
class IViewWindow {
public:
    virtual ~IViewWindow() = default;
    // Builds the view of the module's node and fills it; false when that failed (the window
    // has told the user why).
    virtual bool OpenView() = 0;
    // The view went straight to the printer ("_ForcePrint_").
    virtual bool ForcePrinted() const = 0;
};

// The form class of view windows; set by the view window's unit while the package is loaded
// (an empty class: no view window is available).
void SetViewWindowClass(const TFormClass& formClass);
const TFormClass& ViewWindowClass();

class TQzRepNodeModule : public TQzHandlerModule {
public:
    // The braced GUID of the run node, taken on the first call and kept.
    QString GetModuleName() override;

protected:
    // The base, then the form class: the view window.
    void Initialize() override;
    // The view window of the node, or nullptr: an unknown view kind ("Неизвестный тип
    // представления!"), a failed opening, a force-printed view and every spreadsheet report
    // (its result is the spreadsheet program's) leave no window.
    QWidget* CreateModuleForm() override;

private:
    TGUID m_nodeID{};
    bool m_nodeIDTaken = false;
};

// The one runner, made and registered on the first call.
void InitializeViewRun();
// Frees the runner when it still exists.
void FinalizeViewRun();
// The runner made by InitializeViewRun; nullptr before it or after it was freed.
TQzRepNodeModuleRunner* ViewRunner();
