#pragma once
// Unit ConsoleModules: the running documents of the console. A module is created by a runner
// (QzRunner.h) for a catalog node or a module name; it keeps the document's identity, caption and
// run parameters, creates the document's form, shows it the way its run mode asks, and answers
// the console's questions about the document (state, dataset, actions it does not handle, status
// text). Every living module is in ConsoleModulesList.
//
// A module lives while references to its IConsoleModule exist: the runner's result, the
// console's window history and, for a document form (fmFormBase.h), the form itself, which drops
// its reference when it is destroyed. The form belongs to the desktop, never to the module.
//
// Run modes of the form (Execute), decided by PlanFormPlacement and carried out by the form host
// (FormHost.h):
//   femDefault      as the form is
//   femModal        modal; Execute returns once the form has closed
//   femMDI          MDI child of the console's main window
//   femStay         a window kept on top of the others
//   femStayConvert  an ordinary window becomes stay-on-top; other styles stay
//   femCombine      MDI child, or stay-on-top while the module's stay-on-top state is set; when
//                   the form allows it, its window menu gets the entry "Stay on Top" that
//                   switches between the two
// A run parameter "_ModuleFormParent_" holding a live widget embeds the form in that widget
// instead (femDefault then); any other value that is not Null or Empty is refused.

#include "modkit/FormClasses.h"
#include "modkit/FormHost.h"

#include <corelib/ConsoleIntf.h>
#include <corelib/ContentsIntf.h>
#include <corelib/QzParams.h>

#include <variant/Exceptions.h>
#include <variant/Guid.h>

#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class TCustomQzDocumentNode;
class TCustomQzModule;

// A module that cannot be made or run.
VORNA_EXCEPTION(EQzModuleError, Exception)

enum TFormExecuteMode { femDefault, femModal, femMDI, femStay, femStayConvert, femCombine };
enum TQzBooleanModuleState { bmsActive, bmsBof, bmsEof, bmsReadOnly, bmsAllowStayOnTop };

// Caption of the window-menu entry that switches a combined-mode form on top and back.
inline constexpr char16_t STAY_MENU_CAPTION[] = u"Stay on Top";
// Identifier of that entry (its QAction's data).
inline constexpr int StayMenuCommand = 100;
// The run parameter that names the widget a form is embedded in.
inline constexpr char16_t ModuleFormParentParam[] = u"_ModuleFormParent_";

// A module class: its name and how an object of it is made. The runner makes the object and runs
// one of the module constructors on it (TCustomQzModule::Create).
struct TModuleClass {
    QString name;
    std::function<std::shared_ptr<TCustomQzModule>()> make;
};

template <class T> TModuleClass ModuleClassOf(const QString& name) {
    return {name, [] { return std::shared_ptr<TCustomQzModule>(std::make_shared<T>()); }};
}

// What Execute does with its form, decided before any widget is touched.
struct TFormPlacement {
    bool embed = false;    // into the widget of "_ModuleFormParent_"
    bool setStyle = false; // give the form `style`
    TFormStyle style = fsNormal;
    bool addStayOnTopItem = false;
    bool modal = false; // show modally (only when the form is to be shown)
    bool show = false;  // show it (not modally)
};

// `embedded`: the run parameters name a parent widget; `current`: the form's style now.
TFormPlacement PlanFormPlacement(TFormExecuteMode mode, bool embedded, TFormStyle current,
                                 bool allowStayOnTop, bool stayOnTop, bool showForm);

// The given parameters; when none are given and `node` is a catalog document, its own list.
TQzParams* ExtractRunParams(TCustomQzNode* node, TQzParams* params);

class TCustomQzModule : public TObject,
                        public virtual IConsoleEvents,
                        public virtual IActionsEvents,
                        public virtual IConsoleModuleDataset,
                        public virtual IConsoleModuleState,
                        public virtual IConsoleModule,
                        public std::enable_shared_from_this<TCustomQzModule> {
public:
    // The base constructor: null IDs, no form class, run mode drmMDIChild, empty run parameters.
    // A module is made through Create, never used straight from here.
    TCustomQzModule();
    // Removes the module from ConsoleModulesList; the form (if any) only forgets the module.
    ~TCustomQzModule() override;
    TCustomQzModule(const TCustomQzModule&) = delete;
    TCustomQzModule& operator=(const TCustomQzModule&) = delete;

    // The constructor by name: module name, caption and run mode; the given parameters become
    // the run parameters. Global user parameters are not applied.
    static std::shared_ptr<TCustomQzModule> Create(const TModuleClass& moduleClass, const QString& moduleName,
                                                   const QString& caption, TDocumentRunMode mode,
                                                   const TQzParams* params);
    // The constructor for a catalog document node; raises EQzModuleError "Cant't create object
    // %s. Run node is nil." (with the class name) for a null node, before anything is made. The
    // module name gets `path` in front when it has no folder; the run parameters come from the
    // node's list and the given list by `paramsMode`, and then take the values of the global
    // user parameters they are bound to (marked poNotStored).
    static std::shared_ptr<TCustomQzModule> Create(const TModuleClass& moduleClass,
                                                   TCustomQzDocumentNode* node, const QString& path,
                                                   TDocumentRunMode mode, const TQzParams* params,
                                                   TQzRunParamsMode paramsMode);

    // Creates the form and shows it by `mode` (see the top of this file): false when there is no
    // form. Given parameters replace the run parameters first.
    virtual bool Execute(TFormExecuteMode mode, const TQzParams* params, bool showForm);

    // IActionsEvents: nothing here.
    void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) override;
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;
    void AfterActionExecute(TConsoleAction action, const Variant& params) override;
    // IConsoleEvents: nothing here.
    void UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) override;
    void NotifyCustomizingForm(TObject* sender, bool customizing) override;
    // IConsoleModuleState: the state interface of the form, or read-only, at the first and the
    // last record, inactive, not allowed on top without one.
    bool GetActive() final { return DoGetBooleanModuleState(bmsActive); }
    bool GetBof() final { return DoGetBooleanModuleState(bmsBof); }
    bool GetEof() final { return DoGetBooleanModuleState(bmsEof); }
    bool GetReadOnly() final { return DoGetBooleanModuleState(bmsReadOnly); }
    bool GetAllowStayOnTop() final { return DoGetAllowStayOnTop(); }
    TConsoleActions GetNotHandledActions() final { return DoGetNotHandledActions(); }
    QString GetStatusText() final { return DoGetStatusText(); }
    // IConsoleModuleDataset: the dataset interface of the form; nullptr without one.
    TDataSource* GetDataSource() final { return DoGetDataSource(); }
    TDataSet* GetDataset() final { return DoGetDataset(); }
    // IConsoleModule
    TObject* GetObjectInstance() final { return this; }
    QWidget* GetForm() final { return m_form; }
    QString GetModuleName() override { return m_moduleName; }
    QString GetModuleCaption() override { return m_caption; }
    TQzParams* GetRunParams() final { return m_runParams.get(); }
    // The cached node, else the console's node of the node and catalog IDs (cached then).
    TCustomQzNode* GetRunNode() final;
    TGUID GetNodeID() final { return m_nodeID; }
    TDocumentRunMode GetRunMode() final { return m_runMode; }

    TCustomQzDocumentNode* Get_RunNode();
    const TGUID& GetCatalogID() const noexcept { return m_catalogID; }
    // The node is looked up again by its IDs next time (the catalog was rebuilt).
    void ForgetRunNode() { m_runNode = nullptr; }
    // A full copy of `params`.
    void SetRunParams(const TQzParams* params);
    // Also the form's caption when it differs.
    void SetModuleCaption(const QString& caption);
    bool StayOnTop() const noexcept { return m_stayOnTop; }
    // Before Execute only stores the state; afterwards, on a form with the "Stay on Top" entry,
    // moves the form on top or back when the state differs.
    void SetStayOnTop(bool value);
    bool FormStorageActive() const noexcept { return m_formStorageActive; }
    // Switches the placement storage of a document form on or off.
    void SetFormStorageActive(bool value);
    // Called by the document form while it is being destroyed: the module forgets it.
    void FormBeforeDestruction();
    const TFormClass& FormClass() const noexcept { return m_formClass; }
    // The "Stay on Top" entry of the form's window menu; nullptr until Execute made it.
    QAction* StayOnTopItem() const { return m_stayOnTopItem; }

protected:
    // The constructors' own steps (run by Create before Initialize); a descendant may add to
    // them. The node constructor gets a node that is not null.
    virtual void CreateByName(const QString& moduleName, const QString& caption, TDocumentRunMode mode,
                              const TQzParams* params);
    virtual void CreateForNode(TCustomQzDocumentNode* node, const QString& path, TDocumentRunMode mode,
                               const TQzParams* params, TQzRunParamsMode paramsMode);
    // Form class := TfmConsoleFormBase.
    virtual void Initialize();

    // The form of the form class (for a module name "<class>.class" the form class registered
    // under that name; EClassNotFound when none is), with its icon and placement section.
    virtual QWidget* CreateModuleForm();
    // Switches the form between stay-on-top and MDI child.
    virtual void DoCaptionButtonClick();
    virtual bool DoGetAllowStayOnTop() { return DoGetBooleanModuleState(bmsAllowStayOnTop); }
    virtual bool DoGetBooleanModuleState(TQzBooleanModuleState state);
    virtual TDataSet* DoGetDataset();
    virtual TDataSource* DoGetDataSource();
    // {9, 17, 37, 38, 58, 59}, then as the state interface of the form says.
    virtual TConsoleActions DoGetNotHandledActions();
    virtual QString DoGetStatusText();
    // Takes the first children of the form that offer IConsoleModuleState and
    // IConsoleModuleDataset; EQzModuleError "Form is nil! Isn't posible to find interfaced
    // component on form!" without a form.
    virtual void DoPrepareIntfControl();

    void SetFormClass(const TFormClass& formClass) { m_formClass = formClass; }
    // For a module that stands for a window made elsewhere (it creates no form of its own).
    void SetForm(QWidget* form) { m_form = form; }
    void SetStateIntf(std::shared_ptr<IConsoleModuleState> intf) { m_stateIntf = std::move(intf); }
    void SetDatasetIntf(std::shared_ptr<IConsoleModuleDataset> intf) { m_datasetIntf = std::move(intf); }
    const std::shared_ptr<IConsoleModuleState>& StateIntf() const { return m_stateIntf; }

    // Adds the "Stay on Top" entry to the window menu of the form.
    void CreateSysMenu(QWidget* form);
    // Shows the stay-on-top state on the entry.
    void UpdateCaptionButton();
    // Tells every child of the form that listens to the server connection that it is open.
    void ProcessAppServerConnect();

private:
    std::shared_ptr<IConsoleModule> Self();

    QPointer<QAction> m_stayOnTopItem;
    TGUID m_catalogID;
    TFormClass m_formClass;
    bool m_formStorageActive = false;
    TDocumentRunMode m_runMode = drmMDIChild;
    TGUID m_nodeID;
    TCustomQzNode* m_runNode = nullptr;
    std::unique_ptr<TQzParams> m_runParams;
    bool m_stayOnTop = false;
    QPointer<QWidget> m_form;
    std::shared_ptr<IConsoleModuleDataset> m_datasetIntf;
    std::shared_ptr<IConsoleModuleState> m_stateIntf;
    QString m_caption;
    QString m_moduleName;
};

// The living modules, in the order they were made. Its lock guards the list; the notifications
// hold it while they call into the modules, so a module must not add or remove modules from
// inside them on another thread.
class TConsoleModulesList : public TNoRefCountInterfacedObject,
                            public virtual IContentsEvents,
                            public virtual IGlobalEvents {
public:
    // Listens to GlobalEvents for the console's start.
    TConsoleModulesList();
    ~TConsoleModulesList() override;
    TConsoleModulesList(const TConsoleModulesList&) = delete;
    TConsoleModulesList& operator=(const TConsoleModulesList&) = delete;

    // -1 for null; else the index the module has or gets.
    int Add(TCustomQzModule* module);
    void Remove(TCustomQzModule* module);
    int GetCount();
    TCustomQzModule* GetItems(int index);
    // The first module of that module name (compared exactly); nullptr when none.
    TCustomQzModule* GetModules(const QString& moduleName);
    void LockList() { m_lock.lock(); }
    void UnlockList() { m_lock.unlock(); }

    void NotifyCustomizingForm(TObject* sender, bool customizing);
    // Gives the event to the modules in order until one handles it; answers whether one did.
    bool NotifyUserEvent(TObject* sender, quint32 event, Variant& params);
    // Runs OnAfterCreateForm with every new module form.
    void DoOnAfterCreateForm(QWidget* form);
    std::function<void(QWidget* form)> OnAfterCreateForm;

    // IGlobalEvents: the console exists; the list listens to its catalog from now on.
    void ConsoleInitialized() override;
    // IContentsEvents: after the catalog was rebuilt every module finds its node again.
    void ContentsInitialized() override;
    void AutoRunContents(TObject*, bool&) override {}
    void RunFromNode(TCustomQzNode*, bool&) override {}

private:
    QRecursiveMutex m_lock;
    std::vector<TCustomQzModule*> m_modules;
};

// The process-wide list, made on first use.
TConsoleModulesList& ConsoleModulesList();
