/*
 * Decides what running a document node does and carries it out: a browser or view form opens, a
 * stored command runs on the application server, or the user is told why nothing happens.
 * PlanMDModuleForm picks the outcome, MakeMDNodeFormSetup turns node options and run parameters
 * into form settings, and CreateModuleForm drives both in that order. Service parameters are taken
 * out of the run list as they are read, so the form receives what is left. The table of form
 * classes and the registered runner are shared through function-local statics.
 */
#include "formrun/MDNodeRunner.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "formrun/MDScriptHandler.h"
#include "formrun/MDSettings.h"

#include <catalog/MDRunRights.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/StringLists.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <dataclient/QzDBClient.h>
#include <variant/ExceptionText.h>

#include <QMap>
#include <memory>

namespace {

const QString ForceFormClassParam = QStringLiteral("_ForceFormClass_");
// Its presence alone switches the form to query mode; the value is not read here. It stays in the
// run parameters, and poHidden on it suppresses the query dialog.
const QString ForceQueryParam = QStringLiteral("_ForceQuery_");
const QString ForceCaptionParam = QStringLiteral("_ForceModuleCaption_");
const QString ReportCaptionParam = QStringLiteral("DD_RepCaption");
const QString EditOwnersParam = QStringLiteral("_EditOwners_");
const QString ReadOnlyParam = QStringLiteral("_MDBrowserReadOnly_");
const QString ViewStyleParam = QStringLiteral("_MDBrowserViewStyle_");
const QString DisableGridEditParam = QStringLiteral("_MDBrowserDisableGridEdit_");
const QString SkipParamsDialogParam = QStringLiteral("SkipParamsDialog");
const QString ExecSQLParam = QStringLiteral("_ExecSQL_");
const QString DbConnectionParam = QStringLiteral("_DBConnection_");
const QString ProcParamsSection = QStringLiteral("ProcNode_Params");

// Form class name (upper case) -> the class it descends from.
QMap<QString, QString>& FormClassBases() {
    // Built on first use, so a registration made during static initialisation elsewhere finds the
    // table ready.
    static QMap<QString, QString> bases;
    return bases;
}

TMDBrowserModuleRunner*& Runner() {
    // Callers get a reference to the pointer itself and assign through it; null means no runner is
    // registered.
    static TMDBrowserModuleRunner* runner = nullptr;
    return runner;
}

// The parameter taken out of the list; nullptr when it is not there.
std::unique_ptr<TParam> TakeParam(TQzParams& params, const QString& name) {
    // Ownership passes to the caller. A call that ignores the result destroys the parameter at
    // once, which is how unwanted ones are dropped.
    TQzParam* param = params.FindParam(name);
    return param ? params.RemoveParam(param) : nullptr;
}

// A value that refers to an object of this process (an object or an interface).
bool IsReference(const Variant& value) {
    return value.IsObject() || value.VarType() == varDispatch || value.VarType() == varUnknown;
}

} // namespace

// Views and external views share one picture; a type outside these cases yields an empty name.
QString MDDocTypeImageName(int docType) {
    switch (docType) {
    case mdtTable:
        return QStringLiteral("Qz_FORM");
    case mdtView:
    case mdtExternalView:
        return QStringLiteral("Qz_SQLVIEW");
    case mdtInsert:
        return QStringLiteral("Qz_SQLPROCEDURE");
    default:
        return QString();
    }
}

// The key is stored in upper case, which makes lookups ignore case; the base is kept as given and
// upper-cased during the walk. Registering a name again replaces its base.
void RegisterMDFormClass(const TFormClass& formClass, const QString& baseName) {
    RegisterFormClass(formClass);
    FormClassBases().insert(formClass.name.toUpper(), baseName);
}

// Classes based on the removed one keep their entries, but their chain now stops at the removed
// name, so they no longer count as descendants of anything above it.
void UnRegisterMDFormClass(const QString& name) {
    FormClassBases().remove(name.toUpper());
    UnRegisterFormClass(name);
}

// Climbs from the class to its base until the wanted name turns up or no base is recorded. The
// comparison comes before the step, so a class descends from itself; an empty name descends from
// nothing.
bool MDFormClassDescendsFrom(const QString& name, const QString& baseName) {
    QString current = name.toUpper();
    const QString base = baseName.toUpper();
    // A chain longer than the table is a loop of registrations: no descent.
    for (qsizetype steps = 0; !current.isEmpty() && steps <= FormClassBases().size(); ++steps) {
        if (current == base) return true;
        current = FormClassBases().value(current).toUpper();
    }
    return false;
}

// Rights are checked before anything else, so a refused user neither opens a form nor runs a
// command. The run parameters are asked first and the node's own second; the first refusal found
// is the one shown.
TMDModuleFormPlan PlanMDModuleForm(TCustomMDDocumentNode& node, TQzParams& runParams, const TMDRunUser& user) {
    TMDModuleFormPlan plan;
    QString refusal = MDRunRefusal(runParams, user.Name, user.IsAdmin);
    if (refusal.isEmpty()) refusal = MDRunRefusal(*node.Params(), user.Name, user.IsAdmin);
    if (!refusal.isEmpty()) {
        plan.Kind = TMDModuleFormPlan::mfpRefused;
        plan.Refusal = refusal;
        return plan;
    }
    switch (node.GetMDDocType()) {
    case mdtTable:
        plan.FormClass = MDBrowserFormClassName;
        break;
    case mdtView:
        plan.FormClass = MDViewFormClassName;
        break;
    // Leaves before the forced class is looked at: a command has no form, and that parameter stays
    // in the list.
    case mdtInsert:
        plan.Kind = TMDModuleFormPlan::mfpExecSQL;
        return plan;
    default:
        return plan;
    }
    if (const TQzParam* force = runParams.FindParam(ForceFormClassParam); force && force->Value().IsString()) {
        // The name is copied first because taking the parameter destroys the object that force
        // points to.
        const QString name = force->Value().ToString();
        TakeParam(runParams, ForceFormClassParam);
        const TFormClass forced = FindFormClass(name);
        // plan.FormClass still holds the class chosen by document type, so a caller can only swap
        // in that class or a descendant. Another name is ignored and the usual form opens.
        if (MDFormClassDescendsFrom(forced.name, plan.FormClass)) plan.FormClass = forced.name;
    }
    // The cast gives null for nodes of other kinds, which skips the check. A name of blanks counts
    // as missing.
    if (auto* provider = dynamic_cast<TMDProviderNode*>(&node);
        provider && provider->ProviderName().trimmed().isEmpty()) {
        plan.Kind = TMDModuleFormPlan::mfpRefused;
        plan.Refusal = RSMDNoProviderName;
        return plan;
    }
    // A class that is not registered ends as mfpNothing, so the caller logs it instead of trying
    // to create a form without a class.
    plan.Kind = GetFormClass(plan.FormClass) ? TMDModuleFormPlan::mfpForm : TMDModuleFormPlan::mfpNothing;
    return plan;
}

// Starts from the node's options and lets run parameters adjust them. The caption goes in as the
// module's own and comes out possibly replaced. Must run after PlanMDModuleForm, which reads and
// removes the forced form class.
TMDNodeFormSetup MakeMDNodeFormSetup(TCustomMDDocumentNode& node, TQzParams& runParams,
                                     const TMDRunUser& user, QString& caption) {
    TMDNodeFormSetup setup;
    auto* table = dynamic_cast<TMDTableNode*>(&node);
    if (table) {
        setup.DisableGridEdit = (table->TableOptions() & tnoDisableGridEdit) != 0;
        setup.ReadOnly = (table->TableOptions() & tnoReadOnly) != 0;
        setup.ViewStyle = table->ViewStyle();
    }
    if (const TQzParam* query = runParams.FindParam(ForceQueryParam)) {
        setup.QueryMode = true;
        // Only a table node can show the query dialog; for other nodes query mode is set without
        // it.
        setup.ShowQueryDialog = table && !(query->Options() & poHidden);
    }
    // The forced caption wins over the report caption, and the latter is taken out only when the
    // former is absent. A caption parameter that is present replaces the caption even with an
    // empty text.
    std::unique_ptr<TParam> forced = TakeParam(runParams, ForceCaptionParam);
    if (!forced) forced = TakeParam(runParams, ReportCaptionParam);
    if (forced) caption = forced->AsString();
    setup.Caption = caption;
    // These are taken out before the return for nodes that are not tables, so the form does not
    // get them as ordinary parameters whatever the node is. The local pointers keep the values
    // readable below.
    const std::unique_ptr<TParam> editOwners = TakeParam(runParams, EditOwnersParam);
    const std::unique_ptr<TParam> readOnly = TakeParam(runParams, ReadOnlyParam);
    const std::unique_ptr<TParam> viewStyle = TakeParam(runParams, ViewStyleParam);
    const std::unique_ptr<TParam> disableGridEdit = TakeParam(runParams, DisableGridEditParam);
    TakeParam(runParams, SkipParamsDialogParam);
    if (!table) return setup;
    // Without the parameter there is no restriction by owner; administrators pass without being
    // listed.
    if (editOwners && !user.IsAdmin && !MDUserInList(editOwners->AsString(), user.Name)) setup.ReadOnly = true;
    // A caller may make the form stricter than the node, never freer than its edit owners.
    if (readOnly) setup.ReadOnly = setup.ReadOnly || readOnly->Value().ToBool();
    // Unlike ReadOnly, view style and grid editing are replaced outright by the caller's value.
    if (viewStyle) setup.ViewStyle = viewStyle->Value().ToInt();
    if (disableGridEdit) setup.DisableGridEdit = disableGridEdit->Value().ToBool();
    return setup;
}

// ---- the runner --------------------------------------------------------------------------------

bool TMDBrowserModuleRunner::IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams*) {
    // The caller's options are reset first, so nothing left in them survives. A null node is
    // simply not supported, since the cast of null gives null.
    options = {};
    return dynamic_cast<TCustomMDDocumentNode*>(node) != nullptr;
}

TModuleClass TMDBrowserModuleRunner::GetModuleClass() {
    return ModuleClassOf<TMDBrowserModule>(QStringLiteral("TMDBrowserModule"));
}

void RegisterMDNodeRunner() {
    // A second call does nothing, so the registry never gets two runners from here.
    if (Runner()) return;
    Runner() = new TMDBrowserModuleRunner;
    RegisterModuleRunner(Runner(), QString());
}

void UnRegisterMDNodeRunner() {
    // The shared pointer is cleared before the search, so a later registration creates a new
    // runner even if this one was already freed.
    TMDBrowserModuleRunner* runner = std::exchange(Runner(), nullptr);
    // Unless the console freed it already with its runners; it leaves the registry as it goes.
    for (const TRunnerEntry& entry : RunnersList())
        if (entry.runner == runner) {
            // Deleting the runner changes the list being walked, so the loop must end right here.
            delete runner;
            return;
        }
}

// ---- the module --------------------------------------------------------------------------------

void TMDBrowserModule::CreateForNode(TCustomQzDocumentNode* node, const QString& path, TDocumentRunMode mode,
                                     const TQzParams* params, TQzRunParamsMode paramsMode) {
    // The base class gets its copy first. The pointer kept afterwards is not owned: the caller's
    // list has to live as long as this module may run a command. It may be null, and later uses
    // test for that.
    TQzHandlerModule::CreateForNode(node, path, mode, params, paramsMode);
    // The runner hands over the caller's own list; the module copied it, and writes back into
    // the original only the procedure's error.
    m_callerParams = const_cast<TQzParams*>(params);
}

QString TMDBrowserModule::GetModuleName() {
    // The ID is cached once a node is found, so the name stays stable even if the node is gone
    // later. Without a node nothing is cached and the inherited name is used.
    if (m_moduleID == GUID_NULL)
        if (TCustomQzDocumentNode* node = Get_RunNode()) m_moduleID = node->ID();
    return m_moduleID == GUID_NULL ? TQzHandlerModule::GetModuleName() : GUIDToString(m_moduleID);
}

std::shared_ptr<IFormEventHandlerLink> TMDBrowserModule::GetHandler() {
    // The form's own handler takes precedence. The inherited one serves when there is no form yet,
    // when the form is not an IMDNodeForm, or when it offers no handler.
    if (auto* nodeForm = dynamic_cast<IMDNodeForm*>(GetForm()))
        if (std::shared_ptr<IFormEventHandlerLink> own = nodeForm->NodeFormHandler()) return own;
    return TQzHandlerModule::GetHandler();
}

TMDRunUser SessionRunUser() {
    TMDRunUser user;
    // Without a connection broker the user keeps the initial values of TMDRunUser.
    if (TIntrConnectionBroker* broker = GetBrokerEntry()) {
        user.Name = broker->GetNames(0);
        user.IsAdmin = broker->GetIsAdmin();
    }
    return user;
}

TMDRunUser TMDBrowserModule::CurrentUser() const {
    return SessionRunUser();
}

// Null does not by itself mean failure: it is returned for a refusal, after a command was run,
// when no form class fits and when the view was not opened.
QWidget* TMDBrowserModule::CreateModuleForm() {
    auto* node = dynamic_cast<TCustomMDDocumentNode*>(Get_RunNode());
    if (!node) return nullptr;
    // A reference on purpose: planning and setup strip service parameters from the module's own
    // list, and the same list then goes to the form.
    TQzParams& params = *GetRunParams();
    const TMDRunUser user = CurrentUser();
    const TMDModuleFormPlan plan = PlanMDModuleForm(*node, params, user);
    switch (plan.Kind) {
    case TMDModuleFormPlan::mfpRefused:
        ErrorMsg(plan.Refusal);
        return nullptr;
    case TMDModuleFormPlan::mfpExecSQL:
        if (auto* insert = dynamic_cast<TMDInsertNode*>(node)) DoAppServerExecSQL(*insert);
        return nullptr;
    case TMDModuleFormPlan::mfpNothing:
        qCInfo(lcFormRun) << "no form opens node" << node->GetText() << "of class" << plan.FormClass;
        return nullptr;
    case TMDModuleFormPlan::mfpForm:
        break;
    }
    // The inherited creation relies on the class set here, so this has to come first.
    SetFormClass(GetFormClass(plan.FormClass));
    QWidget* form = TQzHandlerModule::CreateModuleForm();
    if (!form) return nullptr;
    // Until it is returned the form belongs to this method, so every way out of the block other
    // than success deletes it.
    try {
        QString caption = GetModuleCaption();
        const TMDNodeFormSetup setup = MakeMDNodeFormSetup(*node, params, user, caption);
        // The caption is written back so that the module and the window title agree after a forced
        // caption.
        SetModuleCaption(caption);
        form->setWindowTitle(caption);
        // Only a node with a negative image index gets the picture of its type; if none is found,
        // the window icon is left alone.
        if (node->GetImageIndex() < 0) {
            QIcon icon;
            GetQzImagesIcon(MDDocTypeImageName(node->GetMDDocType()), icon);
            if (!icon.isNull()) form->setWindowIcon(icon);
        }
        auto* nodeForm = dynamic_cast<IMDNodeForm*>(form);
        // A registered class need not implement IMDNodeForm. The throw lands in the handler below,
        // which deletes the form before passing the error on.
        if (!nodeForm) throw EQzModuleError(QStringLiteral("Форма %1 не показывает документы").arg(plan.FormClass));
        nodeForm->SetupNodeForm(*node, params, setup);
        // A false result is not treated as an error here: the form is discarded without a message.
        // Setup must come before opening, as it supplies the node, the parameters and the options.
        if (!nodeForm->OpenView()) {
            delete form;
            return nullptr;
        }
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// Values reach params only after OK; any other result returns false and the command is not sent.
bool TMDBrowserModule::AskProcParams(TMDInsertNode& node, TQzParams& params) {
    TDCEnterParamsDlg dialog;
    dialog.SetCaption(RSMDEnterParams);
    dialog.SetIniFileName(GetMDBrowserFileName(node.ID()));
    dialog.SetSectionName(ProcParamsSection);
    // Capturing this is sound because the dialog is a local that runs and dies inside this call.
    dialog.OnInitialized = [this](TQzEnterParamsDlg& sender, TQzParams& values, QStringList& displayValues) {
        DoParamsInitialized(sender, values, displayValues);
    };
    dialog.SetParams(params);
    if (dialog.Execute(nullptr) != mrOk) return false;
    params.AssignValues(dialog.Params());
    return true;
}

void TMDBrowserModule::DoParamsInitialized(TQzEnterParamsDlg&, TQzParams& params, QStringList& displayValues) {
    auto* node = dynamic_cast<TCustomMDDocumentNode*>(Get_RunNode());
    if (!node || node->ScriptFile().isEmpty()) return;
    // A fresh handler is used for each dialog. Its script must be run before the event is raised,
    // because an inactive handler ignores events.
    TMDScriptHandler script;
    script.SetNodeScript(*node);
    script.Run();
    TStringList lines;
    // The script works on a TStrings object, so the display values are copied into one and copied
    // back afterwards.
    lines.SetStrings(displayValues);
    script.DoParamsInitialized(&params, &lines);
    displayValues = lines.ToStringList();
}

bool TMDBrowserModule::ExecOnServer(TQzParams& params, Variant& result) {
    // The guard lives until the call returns, so the cursor is restored on an exception too.
    const TBusyCursor cursor(Qt::BusyCursor);
    return ExecAppServerProc(QStringLiteral("MD_SYSTEM"), QStringLiteral("MD_ExecSQL"), &params, result);
}

// Builds a separate parameter list, gets the user's consent or input, sends the command and
// reports the outcome. Errors end here as a message and as a value in the caller's list, not as an
// exception.
void TMDBrowserModule::DoAppServerExecSQL(TMDInsertNode& node) {
    if (m_callerParams)
        if (TQzParam* error = m_callerParams->FindParam(MDModuleErrorParam)) error->SetValue(Variant::Null());

    // Objects of the caller (a form's items, a field) stay on this side.
    TQzParams params;
    const bool silent = (node.InsertOptions() & inoSilentMode) != 0;
    // Stays true only when the node is not silent and no copied parameter is visible. With two
    // hidden parameters a yes/no question is enough; one visible parameter among them brings up
    // the input dialog instead.
    bool askOnly = !silent;
    const TQzParams& runParams = *GetRunParams();
    for (int i = 0; i < runParams.Count(); ++i) {
        const TQzParam* source = runParams.Items(i);
        // Skipped before the visibility test below, so a visible reference does not bring up the
        // dialog.
        if (IsReference(source->Value())) continue;
        auto* copy = static_cast<TQzParam*>(params.Add());
        copy->Assign(*source);
        copy->SetValue(source->Value());
        if (!(source->Options() & poHidden)) askOnly = false;
    }
    // Added after the loop and hidden, so the command text neither affects askOnly nor counts as a
    // visible parameter.
    params.CreateParamEx(TFieldType::ftString, ExecSQLParam, QString(), QString(), poHidden, TParamType::ptInput)
        ->SetAsString(node.CommandText());

    QString title = node.GetText();
    if (const TQzParam* caption = params.FindParam(ForceCaptionParam); caption && !caption->AsString().isEmpty())
        title = caption->AsString();

    if (askOnly) {
        if (!YesNoMsg(RSMDExecProcQuestion.arg(title), btNo)) return;
    } else if (!AskProcParams(node, params)) {
        return;
    }
    // Set after the dialog. The node's connection overwrites one passed by the caller; if the node
    // names none, the caller's stays.
    if (const QString connection = node.GetDbConnection(); !connection.isEmpty()) {
        TQzParam* section = params.FindParam(DbConnectionParam);
        if (!section)
            section = params.CreateParamEx(TFieldType::ftString, DbConnectionParam, QString(), QString(), poHidden,
                                           TParamType::ptInput);
        section->SetAsString(connection);
    }

    Variant result;
    bool done = false;
    try {
        done = ExecOnServer(params, result);
    } catch (const std::exception& e) {
        // done is still false here, so an exception joins the same path as a failure the server
        // reported.
        result = Variant(ExceptionText(e));
    }
    if (!done) {
        QString error = result.IsEmptyOrNull() ? QString() : result.ToString();
        // A failure without a text, whether the result is null or an empty string, is shown as a
        // missing server.
        if (error.isEmpty()) error = RSMDNoServer;
        if (m_callerParams) {
            TQzParam* target = m_callerParams->FindParam(MDModuleErrorParam);
            if (!target)
                target = static_cast<TQzParam*>(
                    m_callerParams->CreateParam(TFieldType::ftString, MDModuleErrorParam, TParamType::ptInput));
            target->SetAsString(error);
        }
        qCWarning(lcFormRun) << "procedure" << title << "failed:" << error;
        ErrorMsg(RSMDExecProcError.arg(title, error));
        return;
    }
    if (!silent) InfoMsg(RSMDExecProcDone.arg(title));
}
