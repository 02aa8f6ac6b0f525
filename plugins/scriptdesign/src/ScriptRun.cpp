/*
 * Runs script units of the units folder as modules of the console. The runner accepts a module
 * name only when it resolves to an existing unit there; the module then has the base class create
 * its form and loads the unit into it; the form hosts the script form's root widget and asks it
 * before closing. The runner and the module both resolve names through ResolveUnitFile, with the
 * folder read from the client settings at each use. RegisterScriptRun puts the controls, the
 * message boxes, the RunFromNode package and the runner in place, and UnregisterScriptRun takes
 * them out in reverse order.
 */
#include "scriptdesign/ScriptRun.h"

#include "ScriptDesignLog.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/FileNames.h>
#include <corelib/QzParams.h>
#include <coreui/QzDialogs.h>
#include <designer/ScriptForm.h>
#include <modkit/FormClasses.h>
#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>
#include <stdctrls/StdControls.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

QString UnitsFolder() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir));
}

TGUID GuidArg(const Variant& value, const char* what) {
    TGUID guid;
    if (!TryStringToGUID(value.ToString(), guid))
        throw EConvertError(QStringLiteral("RunFromNode: %1 не является GUID: %2").arg(QLatin1String(what), value.ToString()));
    return guid;
}

void RegisterRunFromNode(TScriptPackage& p) {
    p.RegisterProc(
        QStringLiteral("RunFromNode"),
        [](TScriptArgs& a) {
            const TGUID document = GuidArg(a[0], "документ");
            const TGUID contents = GuidArg(a[1], "каталог");
            // Stays null when the third argument is left out, null or empty. The count is tested
            // first, because two arguments are enough for a call.
            TQzParams* params = nullptr;
            if (a.Count() > 2 && !a[2].IsNull() && !a[2].IsEmpty()) {
                params = a[2].ToObjectAs<TQzParams>();
                if (!params) throw EConvertError(QStringLiteral("RunFromNode: параметры должны быть TQzParams или nil"));
            }
            // The local copy keeps the catalog alive while the node runs. Without a catalog the
            // script gets an empty Variant, not an error.
            const std::shared_ptr<ContentsIntf::IContents> catalog = ContentsInterface;
            if (!catalog) return Variant();
            const std::shared_ptr<IConsoleModule> module =
                catalog->RunNodeByID(document, contents, params, mfsDefault, rpmDefault);
            return module ? ScriptObject(module->GetObjectInstance()) : Variant();
        },
        2, 3);
}

// Returned by reference so that registering and unregistering can replace the pointer itself; null
// means no runner is registered.
TQzScripterRunner*& Runner() {
    static TQzScripterRunner* runner = nullptr;
    return runner;
}

} // namespace

QString ResolveUnitFile(const QString& unitsFolder, const QString& moduleName) {
    // A refused path, a missing file and a directory of that name all end as an empty string, so
    // callers test only for emptiness.
    const QString path = ConfinedFilePath(unitsFolder, moduleName.trimmed());
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// --- TQzScripterRunner ---

bool TQzScripterRunner::IsSupports(const QString& moduleName, TDocumentRunMode mode, TQzParams* params,
                                   TQzRunnerSupportOptions& options) {
    if (!TCustomQzRunner::IsSupports(moduleName, mode, params, options)) return false;
    const QString name = moduleName.trimmed();
    // Canonical paths resolve links and "..", so another spelling of the units folder still
    // matches. If neither folder exists, both are empty and compare equal, but the file check
    // below then fails.
    const QFileInfo info(name);
    // A plain name, or a path whose folder is the units folder itself.
    const bool inUnitsFolder =
        IsPlainFileName(name) || info.dir().canonicalPath() == QFileInfo(GetDefaultPath()).canonicalFilePath();
    if (inUnitsFolder && !ResolveUnitFile(GetDefaultPath(), info.fileName()).isEmpty()) return true;
    qCInfo(lcScriptDesign, "Not a unit of the units folder: %s", qUtf8Printable(moduleName));
    return false;
}

QString TQzScripterRunner::GetDefaultPath() {
    return UnitsFolder();
}

TModuleClass TQzScripterRunner::GetModuleClass() {
    return ModuleClassOf<TQzScripterModule>(QStringLiteral("TQzScripterModule"));
}

TQzRunnerSupportOptions TQzScripterRunner::GetSupportOptions() {
    TQzRunnerSupportOptions options;
    options.set(soFileMustExists);
    return options;
}

// --- TQzScripterModule ---

QString TQzScripterModule::ScriptFile() {
    // Only the last part of the module name counts: a full path ending in Hello.pas is looked up
    // as Hello.pas in the units folder.
    return ResolveUnitFile(UnitsFolder(), QFileInfo(GetModuleName()).fileName());
}

void TQzScripterModule::ActionExecute(TConsoleAction, Variant&, bool&) {}

void TQzScripterModule::Initialize() {
    TCustomQzModule::Initialize();
    SetFormStorageActive(true);
    SetFormClass(FormClassOf<TQzScripterForm>(QStringLiteral("TQzScripterForm")));
}

QWidget* TQzScripterModule::CreateModuleForm() {
    // Resolved before any form is created, so the throw below has nothing to clean up.
    const QString unit = ScriptFile();
    if (unit.isEmpty()) {
        qCWarning(lcScriptDesign, "Модуль %s не найден в папке модулей %s", qUtf8Printable(GetModuleName()),
                  qUtf8Printable(UnitsFolder()));
        throw EQzModuleError(QStringLiteral("Модуль «%1» не найден в папке модулей.")
                                 .arg(QFileInfo(GetModuleName()).fileName()));
    }
    QWidget* form = TCustomQzModule::CreateModuleForm();
    auto* scripter = qobject_cast<TQzScripterForm*>(form);
    if (!scripter) return form;
    try {
        scripter->Load(unit);
    } catch (const Exception& e) {
        // The form has not been handed to the caller yet, so it is deleted here before the error
        // goes on.
        delete form;
        throw EQzModuleError(QStringLiteral("Форма модуля \"%1\" не загружена: %2").arg(GetModuleName(), e.Message()));
    }
    // Load has already copied the script form's title; the module's caption only fills in for an
    // empty one.
    if (form->windowTitle().isEmpty()) form->setWindowTitle(GetModuleCaption());
    return form;
}

// --- TQzScripterForm ---

TQzScripterForm::TQzScripterForm(const std::shared_ptr<IConsoleModule>& module) : TfmConsoleFormBase(module) {
    setObjectName(QStringLiteral("QzScripterForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TQzScripterForm::~TQzScripterForm() = default;

void TQzScripterForm::Load(const QString& unitFile) {
    ScriptRegistry().RunInstantRegistrations();
    m_form = LoadScriptForm(unitFile, ScriptFormHost());
    if (QWidget* root = m_form->Widget()) {
        root->setParent(this);
        layout()->addWidget(root);
        // The layout has no margins, so a root 360 wide gives a window 360 wide.
        resize(root->size());
        setWindowTitle(root->windowTitle());
        // setParent hides a widget, so the root must be shown again; it appears once this window
        // does.
        root->show();
    }
}

bool TQzScripterForm::DoCloseQuery() {
    if (!TfmConsoleFormBase::DoCloseQuery()) return false;
    QWidget* root = m_form ? m_form->Widget() : nullptr;
    if (!root) return true;
    // The script form decides too (its OnCloseQuery and OnClose).
    QCloseEvent close;
    // The event starts out accepted and is only sent, so the root is asked without being closed. A
    // handler that sets CanClose to False leaves it ignored.
    QCoreApplication::sendEvent(root, &close);
    return close.isAccepted();
}

// --- the package ---

void RegisterScriptRun() {
    RegisterStdControls();
    // Script forms speak to their user through the console's message boxes.
    SetScriptFormMessenger({[](const QString& text) { InfoMsg(text); }, [](const QString& text) { ErrorMsg(text); }});
    ScriptRegistry().RegisterPackage(ScriptRunPackage, [](TScriptPackage& p) { RegisterRunFromNode(p); });
    // A repeated call keeps the existing runner, so the list does not get a second one.
    if (Runner()) return;
    Runner() = new TQzScripterRunner;
    RegisterModuleRunner(Runner(), Runner()->Extensions());
}

void UnregisterScriptRun() {
    // The slot is emptied first, so a later RegisterScriptRun creates a new runner. The old one is
    // deleted only if the list still holds it.
    TQzScripterRunner* runner = std::exchange(Runner(), nullptr);
    const std::vector<TRunnerEntry>& runners = RunnersList();
    if (std::any_of(runners.begin(), runners.end(), [runner](const TRunnerEntry& e) { return e.runner == runner; }))
        delete runner;
    ScriptRegistry().UnregisterPackage(ScriptRunPackage);
    SetScriptFormMessenger({});
    UnregisterStdControls();
}
