#pragma once
// Unit MDNodeRunner: the runner of the forms-and-queries nodes. The package registers one
// TMDBrowserModuleRunner when it is loaded; it claims every forms-and-queries node, and its module
// decides by the node's document type what opens:
//   table node        the browser form ("TfrmMDBrowser")
//   view node         the view form ("TfrmMDViewPreview")
//   insert/procedure  no window: its SQL runs on the server ("MD_SYSTEM"/"MD_ExecSQL")
//   any other         no window
// The form classes are registered by the packages that bring them (RegisterMDFormClass), each
// with the class it descends from, so that "_ForceFormClass_" can take only a descendant. Until a
// form class is registered its nodes open nothing.
//
// Service parameters the module reads from its run parameters (names ignoring case):
//   _AdminOnly_, _RunOwners_         who may run the node (catalog/MDRunRights.h)
//   _ForceFormClass_                 a descendant of the default form class (removed)
//   _ForceQuery_                     the form starts in query mode (kept: the form reads it)
//   _ForceModuleCaption_, DD_RepCaption   the caption (removed)
//   _EditOwners_                     users who may edit, besides the administrator (removed)
//   _MDBrowserReadOnly_, _MDBrowserViewStyle_, _MDBrowserDisableGridEdit_   (removed)
//   SkipParamsDialog                 (removed)
// A procedure node writes its failure into "_ModuleError_" of the caller's parameters (and
// clears it before it runs), so that a scenario step that ran it sees the error.

#include <modkit/QzHandlerModules.h>

#include <QString>
#include <QStringList>

class TCustomMDDocumentNode;
class TMDInsertNode;
class TQzEnterParamsDlg;
class TQzParams;

inline const QString MDBrowserFormClassName = QStringLiteral("TfrmMDBrowser");
inline const QString MDViewFormClassName = QStringLiteral("TfrmMDViewPreview");
inline const QString MDModuleErrorParam = QStringLiteral("_ModuleError_");

inline const QString RSMDNoProviderName =
    QStringLiteral("Не указано имя провайдера. Проверьте правильность настроек модуля");
inline const QString RSMDExecProcQuestion = QStringLiteral("Выполнить процедуру '%1'?");
inline const QString RSMDEnterParams = QStringLiteral("Введите параметры");
inline const QString RSMDExecProcError = QStringLiteral("Ошибка выполнения процедуры '%1'.\n\n%2");
inline const QString RSMDNoServer = QStringLiteral("Нет связи с сервером приложений");
inline const QString RSMDExecProcDone = QStringLiteral("Процедура '%1' выполнена.");

// The image names of the document types, by TMDDocType (empty for types without one).
QString MDDocTypeImageName(int docType);

// Form classes of forms-and-queries nodes and the class each descends from (empty: a root).
void RegisterMDFormClass(const TFormClass& formClass, const QString& baseName);
void UnRegisterMDFormClass(const QString& name);
// Whether the class `name` is `baseName` or descends from it (names ignoring case).
bool MDFormClassDescendsFrom(const QString& name, const QString& baseName);

// What the module's form is told of its node and of the service parameters (steps after the
// form is made).
struct TMDNodeFormSetup {
    QString Caption;
    bool ReadOnly = false;
    bool DisableGridEdit = false;
    int ViewStyle = 0; // TMDTableNodeViewStyle
    bool QueryMode = false;
    bool ShowQueryDialog = false; // at the first open
};

// What a form of a forms-and-queries node offers its module.
class IMDNodeForm {
public:
    virtual ~IMDNodeForm() = default;
    // Takes the node, the run parameters (its provider's parameters) and the setup; prepares.
    virtual void SetupNodeForm(TCustomMDDocumentNode& node, const TQzParams& runParams,
                               const TMDNodeFormSetup& setup) = 0;
    // Opens the data: false when the user cancelled or opening failed (the form is then freed).
    virtual bool OpenView() = 0;
    // The form's own event handler, which answers for it to the console (the browser's);
    // nullptr: the handler found on the form.
    virtual std::shared_ptr<IFormEventHandlerLink> NodeFormHandler() { return nullptr; }
};

// Who runs the module.
struct TMDRunUser {
    QString Name;
    bool IsAdmin = false;
};
// The user the session's broker logged in (nobody, no administrator, without a session).
TMDRunUser SessionRunUser();

// The module's decision before any form is made (steps of CreateModuleForm up to the form).
struct TMDModuleFormPlan {
    enum TKind { mfpRefused, mfpForm, mfpExecSQL, mfpNothing };
    TKind Kind = mfpNothing;
    QString Refusal;   // the message shown, for mfpRefused
    QString FormClass; // the form class's name, for mfpForm
};

// Decides what the node opens for the user (the parameters are the module's run parameters; the
// node's own are checked as well, so that a caller can narrow the rights, never widen them).
// "_ForceFormClass_" is removed when it is a string; a name the class registry does not know
// raises EClassNotFound.
TMDModuleFormPlan PlanMDModuleForm(TCustomMDDocumentNode& node, TQzParams& runParams, const TMDRunUser& user);
// Steps 7 to 14 of the module: the setup of a browser or view form from the node's options and
// the service parameters, which are removed from the list.
TMDNodeFormSetup MakeMDNodeFormSetup(TCustomMDDocumentNode& node, TQzParams& runParams,
                                     const TMDRunUser& user, QString& caption);

class TMDBrowserModuleRunner : public TCustomQzRunner {
public:
    // True for every forms-and-queries node; options always empty.
    bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) override;
    using TCustomQzRunner::IsSupports;
    TModuleClass GetModuleClass() override;
};

class TMDBrowserModule : public TQzHandlerModule {
public:
    // The node's GUID in braced text, taken from the node the first time.
    QString GetModuleName() override;

    // Runs an insert or procedure node on the server.
    void DoAppServerExecSQL(TMDInsertNode& node);
    // The form's own handler when it has one (IMDNodeForm), else the one found on the form.
    std::shared_ptr<IFormEventHandlerLink> GetHandler() override;

protected:
    void CreateForNode(TCustomQzDocumentNode* node, const QString& path, TDocumentRunMode mode,
                       const TQzParams* params, TQzRunParamsMode paramsMode) override;
    QWidget* CreateModuleForm() override;
    // The logged-in user (the session's broker).
    virtual TMDRunUser CurrentUser() const;
    // The parameter dialog of a procedure node: true on OK (the values are then in `params`).
    virtual bool AskProcParams(TMDInsertNode& node, TQzParams& params);
    // The parameter dialog's initialisation: the node's script fills or changes the values.
    void DoParamsInitialized(TQzEnterParamsDlg& dialog, TQzParams& params, QStringList& displayValues);
    // The server's call (ExecAppServerProc); false with the error text in `result`.
    virtual bool ExecOnServer(TQzParams& params, Variant& result);

    TQzParams* CallerParams() const noexcept { return m_callerParams; }

private:
    TGUID m_moduleID;
    TQzParams* m_callerParams = nullptr; // the caller's list, not owned
};

// The package's runner: made and registered once, freed on unregistration.
void RegisterMDNodeRunner();
void UnRegisterMDNodeRunner();
