/*
 * Opens report nodes of the catalog as view windows. One runner is created and registered by
 * InitializeViewRun; it accepts report nodes and names the module class that handles them. The
 * module builds its window from the class set with SetViewWindowClass, has it open the view and
 * hands it over, unless the output needs no window. The window class has to be set before a module
 * is initialised, since Initialize picks it up there.
 */
#include "viewrun/RepNodeModuleRunner.h"

#include "ViewRunLog.h"

#include <catalog/QzReportTree.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>

#include <QIcon>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// A local static is built on first use, so the class can be set from other static initialisers
// whatever their order.
TFormClass& WindowClass() {
    static TFormClass formClass;
    return formClass;
}

TQzRepNodeModuleRunner*& Runner() {
    static TQzRepNodeModuleRunner* runner = nullptr;
    return runner;
}

// Compares addresses without touching the runner, so it may be asked about one that has been freed
// already.
bool IsRegistered(const TObject* runner) {
    const std::vector<TRunnerEntry>& runners = RunnersList();
    return std::any_of(runners.begin(), runners.end(), [runner](const TRunnerEntry& e) { return e.runner == runner; });
}

// The icon of a view window by kind; the spreadsheet report has none.
QString KindIconName(int kind) {
    switch (kind) {
    case rkDCube:
        return QStringLiteral("Qz_DCUBE");
    case rkTeeChart:
        return QStringLiteral("Qz_PIECHART");
    case rkFastReport:
        return QStringLiteral("Qz_REPORT");
    case rkOrgChart:
        return QStringLiteral("Qz_ORGCHART");
    default:
        return QString();
    }
}

struct WindowDeleter {
    void operator()(QWidget* window) const { delete window; }
};

} // namespace

void SetViewWindowClass(const TFormClass& formClass) {
    WindowClass() = formClass;
}

const TFormClass& ViewWindowClass() {
    return WindowClass();
}

// ---------------------------------------------------------------- runner

bool TQzRepNodeModuleRunner::IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams*) {
    options = {};
    return dynamic_cast<TQzReportNode*>(node) != nullptr;
}

TModuleClass TQzRepNodeModuleRunner::GetModuleClass() {
    return ModuleClassOf<TQzRepNodeModule>(QStringLiteral("TQzRepNodeModule"));
}

// ---------------------------------------------------------------- module

QString TQzRepNodeModule::GetModuleName() {
    // The ID is taken once, from the first call that finds a run node, and then kept, so the
    // module's name stays the same if the node later changes or goes away.
    if (!m_nodeIDTaken) {
        if (TCustomQzDocumentNode* node = Get_RunNode()) {
            m_nodeID = node->ID();
            m_nodeIDTaken = true;
        }
    }
    return GUIDToString(m_nodeID);
}

void TQzRepNodeModule::Initialize() {
    TQzHandlerModule::Initialize();
    SetFormClass(ViewWindowClass());
}

QWidget* TQzRepNodeModule::CreateModuleForm() {
    auto* node = dynamic_cast<TQzReportNode*>(Get_RunNode());
    const int kind = node ? node->GetReportKind() : rkUnknown;
    // A node that is not a report counts as rkUnknown and is refused here too. A new kind placed
    // after rkOrgChart needs this upper bound moved.
    if (kind <= rkUnknown || kind > rkOrgChart) {
        ErrorMsg(QStringLiteral("Неизвестный тип представления!"));
        return nullptr;
    }
    if (!FormClass()) {
        ErrorMsg(QStringLiteral("Окно представлений не загружено: представление \"%1\" открыть нельзя")
                     .arg(GetModuleCaption()));
        return nullptr;
    }
    // The window is ours until it is handed back; whatever goes wrong frees it.
    std::unique_ptr<QWidget, WindowDeleter> window(TQzHandlerModule::CreateModuleForm());
    auto* view = dynamic_cast<IViewWindow*>(window.get());
    const bool opened = view && view->OpenView();
    if (!opened) {
        if (window && !view) qCWarning(lcViewRun) << "the view window class does not open views:" << FormClass().name;
        return nullptr;
    }
    window->setWindowTitle(GetModuleCaption());
    if (const QString icon = KindIconName(kind); !icon.isEmpty()) {
        QIcon image;
        GetQzImagesIcon(icon, image);
        window->setWindowIcon(image);
    }
    // Null here is no failure: the view has been printed or is a spreadsheet report, and the
    // window is freed on return because it was not released.
    if (view->ForcePrinted() || kind == rkXLReport) return nullptr;
    return window.release();
}

// ---------------------------------------------------------------- package

void InitializeViewRun() {
    if (Runner()) return;
    Runner() = new TQzRepNodeModuleRunner;
    RegisterModuleRunner(Runner(), QString());
}

void FinalizeViewRun() {
    // The slot is emptied before the delete, so ViewRunner no longer answers this runner and
    // InitializeViewRun can create a new one.
    TQzRepNodeModuleRunner* runner = std::exchange(Runner(), nullptr);
    // Freed here unless the console's FreeModuleRunners freed it already (it is no longer
    // listed then).
    if (runner && IsRegistered(runner)) delete runner;
}

TQzRepNodeModuleRunner* ViewRunner() {
    return Runner() && IsRegistered(Runner()) ? Runner() : nullptr;
}
