/*
 * Creates console modules, builds their forms and tracks the living modules. A module comes from a
 * name or from a document node, which also brings its ids, caption and parameters; both ways end
 * with Initialize and entry in the shared list. Execute then makes the form, looks on it for the
 * components that answer state and dataset questions, sends the creation and connection notices
 * and lets the form host embed or show it as PlanFormPlacement decided. The module refers to the
 * form's parts without owning them, so FormBeforeDestruction must clear them as the form goes. The
 * list holds plain pointers under a lock, and a module takes itself out in its destructor.
 */
#include "modkit/ConsoleModules.h"

#include "ModuleNames.h"
#include "modkit/fmFormBase.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/BitmapResources.h>
#include <corelib/DBClientIntf.h>
#include <dataclient/QzDBClient.h>

#include <QAction>
#include <QIcon>
#include <QMutexLocker>
#include <QPixmap>
#include <QtDebug>

// The pictures are this library's own resources, made known before their first use.
static void InitModKitBitmaps() {
    // The macro has to be used outside any namespace, so this helper is a static function placed
    // before the unnamed namespace.
    Q_INIT_RESOURCE(ModKitBitmaps);
}

namespace {

// Wraps a component in a shared_ptr with no owner behind it: the pointer tests as set, but letting
// it go deletes nothing, because the form owns its children. Nor does it keep the component alive,
// so the holder must drop it before the form's children are destroyed.
template <class I> std::shared_ptr<I> Unowned(I* intf) {
    return intf ? std::shared_ptr<I>(std::shared_ptr<void>(), intf) : nullptr;
}

QString ParentParamName() {
    return QString::fromUtf16(ModuleFormParentParam);
}

bool IsDateType(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftDateTime;
}

bool IsTimeType(TFieldType type) {
    return type == TFieldType::ftTime || type == TFieldType::ftTimeStamp;
}

// Converts the given parameter's value into `found`, by the type `found` has. A blank value
// stays blank: a date or time left empty in a dialog is no error.
void ConvertValue(TQzParam& found, const TQzParam& given) {
    if (given.Value().IsEmptyOrNull()) {
        found.SetValue(Variant::Null());
    } else if (IsDateType(found.DataType())) {
        found.SetAsDateTime(given.AsDateTime());
    } else if (IsTimeType(found.DataType())) {
        found.SetAsTime(given.AsDateTime());
    } else {
        found.SetValue(given.Value());
    }
    // Hiding is only ever added: a parameter hidden in the node's list stays hidden when the given
    // one is visible.
    if (given.Options() & poHidden) found.SetOptions(found.Options() | poHidden);
}

// The run parameters of a node module, from the node's list and the given one.
void FillRunParams(TQzParams& run, const TQzParams* nodeParams, const TQzParams* given,
                   TQzRunParamsMode mode) {
    // Example with node parameters A=1, B=2 and given B=5, C=7. rpmDefault and rpmForce take the
    // given list, B=5 and C=7; rpmAssignValues and rpmConvertValues give A=1, B=5 and drop C;
    // rpmMergeConvert gives A=1, B=5, C=7. With nothing given, rpmForce leaves `run` as it was,
    // while the others fall back on the node's list.
    switch (mode) {
    case rpmDefault:
        if (given)
            run.Assign(*given);
        else if (nodeParams)
            run.Assign(*nodeParams);
        return;
    case rpmForce:
        if (given) run.Assign(*given);
        return;
    case rpmAssignValues:
        if (nodeParams) run.Assign(*nodeParams);
        // The given parameter is assigned as a whole here, without the conversion to the type in
        // the node's list that the next modes make.
        if (given)
            for (int i = 0; i < given->Count(); ++i)
                if (TQzParam* found = run.FindParam(given->Items(i)->Name())) found->Assign(*given->Items(i));
        return;
    case rpmConvertValues:
    case rpmMergeConvert:
        if (nodeParams) run.Assign(*nodeParams);
        if (!given) return;
        for (int i = 0; i < given->Count(); ++i) {
            const TQzParam& param = *given->Items(i);
            // The search is in `run`, which grows in merge mode: if a name unknown to the node is
            // given twice, the first is added and the second is converted into it.
            if (TQzParam* found = run.FindParam(param.Name()))
                ConvertValue(*found, param);
            else if (mode == rpmMergeConvert)
                run.Add()->Assign(param);
        }
        return;
    }
}

// Run parameters bound to a global user parameter take its value and are not stored.
void ApplyGlobalUserParams(TQzParams& run) {
    const TQzParams& globals = GlobalUserParams();
    if (globals.Count() == 0) return;
    for (int i = 0; i < run.Count(); ++i) {
        TQzParam& param = *run.Items(i);
        // A parameter with a blank binding, or one bound to a name that is not among the globals,
        // keeps its value and options.
        const QString bindName = param.BindParamName().trimmed();
        if (bindName.isEmpty()) continue;
        if (const TQzParam* global = globals.FindParam(bindName)) {
            param.SetValue(global->Value());
            param.SetOptions(param.Options() | poNotStored);
        }
    }
}

QIcon StayOnTopIcon() {
    InitModKitBitmaps();
    QIcon icon;
    // The Off picture serves the unchecked menu item and the On picture the checked one, so the
    // checkable action changes its picture with its mark.
    icon.addPixmap(QPixmap::fromImage(FindBitmapResource(QStringLiteral("CAPTIONBTN"))), QIcon::Normal,
                   QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(FindBitmapResource(QStringLiteral("CAPTIONBTNDOWN"))), QIcon::Normal,
                   QIcon::On);
    return icon;
}

} // namespace

// Only decides and touches no form; Execute carries the plan out. Keeping the choice apart from
// the form host lets it depend on the arguments alone.
TFormPlacement PlanFormPlacement(TFormExecuteMode mode, bool embedded, TFormStyle current,
                                 bool allowStayOnTop, bool stayOnTop, bool showForm) {
    TFormPlacement placement;
    // A parent outranks the mode asked for. For example, femModal with a parent and showForm set
    // gives embed and show, with no modal run and no style change.
    if (embedded) {
        placement.embed = true;
        mode = femDefault;
    }
    const auto style = [&placement](TFormStyle value) {
        placement.setStyle = true;
        placement.style = value;
    };
    switch (mode) {
    case femDefault:
        break;
    case femModal:
        placement.modal = showForm;
        break;
    case femMDI:
        style(fsMDIChild);
        break;
    case femStay:
        style(fsStayOnTop);
        break;
    case femStayConvert:
        // Only a normal form is turned into one that stays on top; a form with another style keeps
        // it.
        if (current == fsNormal) style(fsStayOnTop);
        break;
    case femCombine:
        // The menu item depends on the module's permission, but the starting style on stayOnTop
        // alone: with false the form starts as an MDI child.
        placement.addStayOnTopItem = allowStayOnTop;
        style(stayOnTop ? fsStayOnTop : fsMDIChild);
        break;
    }
    // Modal and show are never both set, and with showForm false neither is, so the form is made
    // and placed but not displayed.
    placement.show = showForm && mode != femModal;
    return placement;
}

// Given parameters win over those of the node. Without them the result is the document node's own
// list, not a copy; a null node or one of another kind gives nullptr.
TQzParams* ExtractRunParams(TCustomQzNode* node, TQzParams* params) {
    if (params) return params;
    auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    return document ? document->Params() : nullptr;
}

// --- TCustomQzModule ---

TCustomQzModule::TCustomQzModule() : m_runParams(std::make_unique<TQzParams>()) {}

TCustomQzModule::~TCustomQzModule() {
    // These point at components of the form without owning them, so dropping them frees nothing.
    m_stateIntf.reset();
    m_datasetIntf.reset();
    if (auto* form = qobject_cast<TfmConsoleFormBase*>(m_form.data())) form->ReleaseModule();
    // The list keeps a plain pointer, which must be gone before the module's memory is.
    ConsoleModulesList().Remove(this);
}

std::shared_ptr<TCustomQzModule> TCustomQzModule::Create(const TModuleClass& moduleClass,
                                                         const QString& moduleName, const QString& caption,
                                                         TDocumentRunMode mode, const TQzParams* params) {
    // The module is under a shared_ptr before anything else runs on it, as Self and CreateSysMenu
    // need one to exist. The list does not keep the module alive: the caller has to hold the
    // result, at least until a document form takes its own reference. If a step throws, the module
    // has not entered the list yet.
    const std::shared_ptr<TCustomQzModule> module = moduleClass.make();
    module->CreateByName(moduleName, caption, mode, params);
    module->Initialize();
    ConsoleModulesList().Add(module.get());
    return module;
}

std::shared_ptr<TCustomQzModule> TCustomQzModule::Create(const TModuleClass& moduleClass,
                                                         TCustomQzDocumentNode* node, const QString& path,
                                                         TDocumentRunMode mode, const TQzParams* params,
                                                         TQzRunParamsMode paramsMode) {
    // Checked before the module is made, since CreateForNode reads the node without testing it.
    if (!node)
        throw EQzModuleError(
            QStringLiteral("Cant't create object %1. Run node is nil.").arg(moduleClass.name));
    const std::shared_ptr<TCustomQzModule> module = moduleClass.make();
    module->CreateForNode(node, path, mode, params, paramsMode);
    module->Initialize();
    ConsoleModulesList().Add(module.get());
    return module;
}

void TCustomQzModule::CreateByName(const QString& moduleName, const QString& caption, TDocumentRunMode mode,
                                   const TQzParams* params) {
    m_moduleName = moduleName;
    m_caption = caption;
    m_runMode = mode;
    if (params) SetRunParams(params);
}

void TCustomQzModule::CreateForNode(TCustomQzDocumentNode* node, const QString& path, TDocumentRunMode mode,
                                    const TQzParams* params, TQzRunParamsMode paramsMode) {
    m_runNode = node;
    // The catalog and node ids are kept beside the pointer so that GetRunNode can find the node
    // again once the pointer is empty.
    if (const TQzContentsRootNode* root = node->GetContentsRootNode()) m_catalogID = root->ID();
    m_nodeID = node->ID();
    m_moduleName = node->GetModuleName();
    // The path is put in front as it is, with no separator added, so it must end with one: "Docs/"
    // and "Orders.class" give "Docs/Orders.class".
    if (!HasFolderPart(m_moduleName)) m_moduleName = path + m_moduleName;
    m_caption = node->GetText();
    m_runMode = mode;
    FillRunParams(*m_runParams, node->Params(), params, paramsMode);
    // Comes after the merge, so the value of a bound global parameter also replaces one given by
    // the caller.
    ApplyGlobalUserParams(*m_runParams);
}

void TCustomQzModule::Initialize() {
    // The class used unless the module name ends in ".class", in which case CreateModuleForm puts
    // the named form class in its place.
    m_formClass = FormClassOf<TfmConsoleFormBase>(QStringLiteral("TfmConsoleFormBase"));
}

std::shared_ptr<IConsoleModule> TCustomQzModule::Self() {
    return shared_from_this();
}

bool TCustomQzModule::Execute(TFormExecuteMode mode, const TQzParams* params, bool showForm) {
    // Null keeps the parameters set at creation, whereas SetRunParams called with null would empty
    // them.
    if (params) SetRunParams(params);
    // The parent of an embedded form is a live widget, never a number taken for a window.
    QWidget* parent = nullptr;
    // A missing or blank parameter means the form is not embedded. One that yields no widget ends
    // the run here, before a form exists that would have to be cleaned up.
    if (const TQzParam* param = m_runParams->FindParam(ParentParamName());
        param && !param->Value().IsEmptyOrNull()) {
        parent = param->Value().ToObjectAs<QWidget>();
        if (!parent)
            throw EQzModuleError(
                QStringLiteral(
                    "Ошибка запуска \"%1\"! Окно, в которое встраивается форма модуля, недоступно.")
                    .arg(m_moduleName));
    }
    QWidget* form = CreateModuleForm();
    if (!form) return false;
    // Must be set before DoPrepareIntfControl, which searches this form and raises when there is
    // none.
    m_form = form;
    DoPrepareIntfControl();
    ConsoleModulesList().DoOnAfterCreateForm(form);
    // Components learn of a live server connection before the form is placed or shown, and before
    // a modal run holds up the rest of this method.
    ProcessAppServerConnect();

    IFormHost& host = FormHost();
    const TFormPlacement placement = PlanFormPlacement(mode, parent != nullptr, host.GetFormStyle(form),
                                                       GetAllowStayOnTop(), m_stayOnTop, showForm);
    if (placement.embed) host.EmbedForm(form, parent);
    if (placement.addStayOnTopItem) CreateSysMenu(form);
    if (placement.setStyle) host.SetFormStyle(form, placement.style);
    if (placement.modal)
        host.ShowModal(form);
    else if (placement.show)
        host.ShowForm(form);

    UpdateCaptionButton();
    // The local shared_ptr keeps the console interface alive for the length of the call.
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateActionsState(this);
    return true;
}

QWidget* TCustomQzModule::CreateModuleForm() {
    // The extension is compared ignoring case and cut off to get the class name: "Orders.CLASS"
    // looks up "Orders".
    const QString extension = ExtractFileExt(m_moduleName);
    if (extension.compare(u".class", Qt::CaseInsensitive) == 0)
        m_formClass = FindFormClass(m_moduleName.chopped(extension.size()));
    // A ".class" name with no form class behind it ends here; Execute then returns false without
    // raising.
    if (!m_formClass) return nullptr;
    // Only a document form receives the module and so keeps it alive while open. Another kind of
    // form gets an empty pointer, and the module then lives only as long as someone else holds it.
    QWidget* form = m_formClass.create(m_formClass.isDocumentForm ? Self() : nullptr);

    TCustomQzDocumentNode* node = Get_RunNode();
    QImage icon;
    if (node && node->GetImageIndex() >= 0)
        if (const TQzContentsRootNode* root = node->GetContentsRootNode(); root && root->GetImages())
            icon = root->GetImages()->Image(node->GetImageIndex());
    // Covers each way to be left without a picture: no document node, a negative image index, no
    // root or image list, or an empty image in that list.
    if (icon.isNull()) icon = FindBitmapResource(QStringLiteral("Qz_NORMALVIEW"));
    form->setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    // Each document node keeps its own placement section.
    if (auto* documentForm = qobject_cast<TfmConsoleFormBase*>(form))
        documentForm->PropsStorage().SetSection(node && node->ID() != GUID_NULL ? GUIDToString(node->ID())
                                                                                : m_moduleName);
    return form;
}

TCustomQzNode* TCustomQzModule::GetRunNode() {
    // The lookup runs only while no node is held, and a failed one is tried again at the next
    // call. A module made by name has no node id and so gets nullptr.
    if (!m_runNode && m_nodeID != GUID_NULL)
        if (const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface)
            m_runNode = contents->FindNode(m_nodeID, m_catalogID);
    return m_runNode;
}

TCustomQzDocumentNode* TCustomQzModule::Get_RunNode() {
    // A run node that is not a document node counts as none here.
    return dynamic_cast<TCustomQzDocumentNode*>(GetRunNode());
}

void TCustomQzModule::DoPrepareIntfControl() {
    m_stateIntf.reset();
    m_datasetIntf.reset();
    if (!m_form)
        throw EQzModuleError(
            QStringLiteral("Form is nil! Isn't posible to find interfaced component on form!"));
    // The search goes through nested children but not the form itself. The first match for each
    // interface wins, and one component may supply both.
    for (QObject* child : m_form->findChildren<QObject*>()) {
        if (!m_stateIntf) m_stateIntf = Unowned(dynamic_cast<IConsoleModuleState*>(child));
        if (!m_datasetIntf) m_datasetIntf = Unowned(dynamic_cast<IConsoleModuleDataset*>(child));
        if (m_stateIntf && m_datasetIntf) break;
    }
}

bool TCustomQzModule::DoGetBooleanModuleState(TQzBooleanModuleState state) {
    // A form without a state component answers as an inactive, read-only one standing at both the
    // first and the last record, and it does not allow staying on top.
    if (!m_stateIntf) return state == bmsBof || state == bmsEof || state == bmsReadOnly;
    switch (state) {
    case bmsActive:
        return m_stateIntf->GetActive();
    case bmsBof:
        return m_stateIntf->GetBof();
    case bmsEof:
        return m_stateIntf->GetEof();
    case bmsReadOnly:
        return m_stateIntf->GetReadOnly();
    case bmsAllowStayOnTop:
        return m_stateIntf->GetAllowStayOnTop();
    }
    return false;
}

TDataSet* TCustomQzModule::DoGetDataset() {
    return m_datasetIntf ? m_datasetIntf->GetDataset() : nullptr;
}

TDataSource* TCustomQzModule::DoGetDataSource() {
    return m_datasetIntf ? m_datasetIntf->GetDataSource() : nullptr;
}

TConsoleActions TCustomQzModule::DoGetNotHandledActions() {
    // The component's own answer replaces the fixed set below; the two are not combined.
    if (m_stateIntf) return m_stateIntf->GetNotHandledActions();
    TConsoleActions actions;
    for (const int action : {9, 17, 37, 38, 58, 59})
        actions.set(size_t(action));
    return actions;
}

QString TCustomQzModule::DoGetStatusText() {
    return m_stateIntf ? m_stateIntf->GetStatusText() : QString();
}

void TCustomQzModule::UpdateActionsState(TConsoleActions&, TConsoleActions&) {}
void TCustomQzModule::ActionExecute(TConsoleAction, Variant&, bool&) {}
void TCustomQzModule::AfterActionExecute(TConsoleAction, const Variant&) {}
// The flag is left as it came, so by default NotifyUserEvent goes on to the next module.
void TCustomQzModule::UserEventExecute(TObject*, quint32, Variant&, bool&) {}
void TCustomQzModule::NotifyCustomizingForm(TObject*, bool) {}

void TCustomQzModule::ProcessAppServerConnect() {
    // Nothing is sent while the server is not connected, so a component cannot count on this
    // notice at form start.
    if (!m_form || !GetBrokerEntry()->GetConnected()) return;
    for (QObject* child : m_form->findChildren<QObject*>()) {
        auto* hooker = dynamic_cast<IConnectionHooker*>(child);
        if (!hooker) continue;
        // One listener that fails does not keep the others, nor the form, from starting.
        try {
            hooker->AppServerConnectEvent();
        } catch (const std::exception& e) {
            qWarning("%s: connect notice to %s failed: %s", qUtf8Printable(m_moduleName),
                     qUtf8Printable(child->objectName()), e.what());
        }
    }
}

void TCustomQzModule::DoCaptionButtonClick() {
    QWidget* form = m_form;
    if (!form) return;
    // The form only changes its window: it keeps its place and size.
    TfrmIniForm::KeepPlacement keep(form);
    IFormHost& host = FormHost();
    // Changed first, because both the branch below and the menu mark follow the new state.
    m_stayOnTop = !m_stayOnTop;
    if (m_stayOnTop) {
        // The style change moves the form into another window, so its size is taken before and put
        // back after.
        const QSize size = form->size();
        host.SetFormStyle(form, fsStayOnTop);
        form->resize(size);
    } else {
        // On the way back to an MDI child the form is hidden, restyled and shown again, in that
        // order, so the change of window happens while it is out of sight.
        host.HideForm(form);
        host.SetFormStyle(form, fsMDIChild);
        host.ShowForm(form);
    }
    // A click has already switched the mark of the checkable item, but a call through SetStayOnTop
    // has not; this brings both to the same state.
    UpdateCaptionButton();
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->ApplyBarStyle(form);
}

void TCustomQzModule::SetStayOnTop(bool value) {
    // Without the menu item the value is only remembered. Set to true before Execute in femCombine
    // mode, it makes the form start on top instead of as an MDI child.
    if (!m_stayOnTopItem) {
        m_stayOnTop = value;
        return;
    }
    // The click handler flips the state, so it may run only when the wanted value differs.
    if (value != m_stayOnTop) DoCaptionButtonClick();
}

void TCustomQzModule::CreateSysMenu(QWidget* form) {
    // The form is the action's parent, so the item is freed with the form.
    auto* item = new QAction(QString::fromUtf16(STAY_MENU_CAPTION), form);
    item->setCheckable(true);
    item->setData(StayMenuCommand);
    item->setIcon(StayOnTopIcon());
    // The action holds the module weakly, so a menu item does not keep it alive; the lock holds it
    // for the length of the click and does nothing if the module is gone.
    QObject::connect(item, &QAction::triggered, item, [module = weak_from_this()] {
        if (const std::shared_ptr<TCustomQzModule> self = module.lock()) self->DoCaptionButtonClick();
    });
    m_stayOnTopItem = item;
    FormHost().AddWindowMenuItem(form, item);
}

void TCustomQzModule::UpdateCaptionButton() {
    // setChecked does not emit triggered, so updating the mark does not run DoCaptionButtonClick
    // again.
    if (m_stayOnTopItem) m_stayOnTopItem->setChecked(m_stayOnTop);
}

void TCustomQzModule::SetRunParams(const TQzParams* params) {
    if (params)
        m_runParams->Assign(*params);
    else
        m_runParams->Clear();
}

void TCustomQzModule::SetModuleCaption(const QString& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    // Before the form exists only the stored caption changes.
    if (m_form) m_form->setWindowTitle(caption);
}

void TCustomQzModule::SetFormStorageActive(bool value) {
    if (value == m_formStorageActive) return;
    m_formStorageActive = value;
    if (auto* form = qobject_cast<TfmConsoleFormBase*>(m_form.data())) form->PropsStorage().SetActive(value);
}

void TCustomQzModule::FormBeforeDestruction() {
    // The form's children are about to go, and these pointers would not notice. Once cleared,
    // dataset questions answer nullptr and state questions get the defaults for a form without a
    // state component.
    m_stateIntf.reset();
    m_datasetIntf.reset();
    m_form = nullptr;
}

// --- TConsoleModulesList ---

TConsoleModulesList::TConsoleModulesList() {
    GlobalEvents()->AddListener(GetInterface<IGlobalEvents>());
}

TConsoleModulesList::~TConsoleModulesList() {
    // The contents may already be gone at this point; then there is nothing to leave.
    if (const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface)
        contents->RemoveHooker(GetInterface<IContentsEvents>());
    GlobalEvents()->RemoveListener(GetInterface<IGlobalEvents>());
}

int TConsoleModulesList::Add(TCustomQzModule* module) {
    if (!module) return -1;
    QMutexLocker locker(&m_lock);
    const auto found = std::find(m_modules.begin(), m_modules.end(), module);
    // Adding a module twice keeps one entry and returns its present index.
    if (found != m_modules.end()) return int(found - m_modules.begin());
    m_modules.push_back(module);
    return int(m_modules.size()) - 1;
}

void TConsoleModulesList::Remove(TCustomQzModule* module) {
    QMutexLocker locker(&m_lock);
    const auto found = std::find(m_modules.begin(), m_modules.end(), module);
    // Later modules move down by one, so an index from Add or GetItems holds only until the next
    // removal. A module that never entered the list is passed over.
    if (found != m_modules.end()) m_modules.erase(found);
}

int TConsoleModulesList::GetCount() {
    QMutexLocker locker(&m_lock);
    return int(m_modules.size());
}

TCustomQzModule* TConsoleModulesList::GetItems(int index) {
    QMutexLocker locker(&m_lock);
    // An index out of range gives nullptr, which a caller looping by index must expect if the list
    // shrinks meanwhile.
    return index >= 0 && index < int(m_modules.size()) ? m_modules[size_t(index)] : nullptr;
}

TCustomQzModule* TConsoleModulesList::GetModules(const QString& moduleName) {
    // The lock is taken anew by each GetCount and GetItems call, not held over the loop, hence the
    // null test. Names are compared with their letter case, and the earliest added match wins.
    for (int i = 0; i < GetCount(); ++i)
        if (TCustomQzModule* module = GetItems(i); module && module->GetModuleName() == moduleName)
            return module;
    return nullptr;
}

void TConsoleModulesList::NotifyCustomizingForm(TObject* sender, bool customizing) {
    QMutexLocker locker(&m_lock);
    for (TCustomQzModule* module : m_modules)
        module->NotifyCustomizingForm(sender, customizing);
}

bool TConsoleModulesList::NotifyUserEvent(TObject* sender, quint32 event, Variant& params) {
    QMutexLocker locker(&m_lock);
    bool handled = false;
    for (TCustomQzModule* module : m_modules) {
        module->UserEventExecute(sender, event, params, handled);
        // Modules are asked in the order they joined, and the first that handles the event ends
        // the round. They share `params`, so a later module sees what an earlier one changed in
        // it.
        if (handled) break;
    }
    return handled;
}

void TConsoleModulesList::DoOnAfterCreateForm(QWidget* form) {
    if (OnAfterCreateForm && form) OnAfterCreateForm(form);
}

void TConsoleModulesList::ConsoleInitialized() {
    // The contents are joined here rather than in the constructor, which only listens for global
    // events.
    if (const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface)
        contents->AddHooker(GetInterface<IContentsEvents>());
}

void TConsoleModulesList::ContentsInitialized() {
    QMutexLocker locker(&m_lock);
    // Each module drops the node it holds, and GetRunNode finds it again by its ids when next
    // asked, instead of using a pointer from before the contents were initialized.
    for (TCustomQzModule* module : m_modules)
        module->ForgetRunNode();
}

// The list is made at the first call, and the language lets only one thread make it.
TConsoleModulesList& ConsoleModulesList() {
    // Never freed: modules of packages may still leave it while the process ends.
    static auto* list = new TConsoleModulesList;
    return *list;
}
