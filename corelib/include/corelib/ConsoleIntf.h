#pragma once
// Unit ConsoleIntf: the contract between the console program and every package that plugs into
// it (document runners, editors, catalog pages, settings pages, dictionaries).
//
// The console fills ConsoleInterface after its main form is built and ConsoleModulesInterface for
// its window history, and clears both at shut-down. Every other host leaves them empty, and every
// routine below that forwards to the console then answers 0, false or nothing: a package behaves
// sensibly outside the console.
//
// Interfaces keep their methods in slot order; they are held by std::shared_ptr and every one
// derives virtually from IInterface, so one object may implement several. "Object" arguments are
// TObject*, forms and controls QWidget*, catalog nodes TCustomQzNode* (the tree base); none of
// them is owned by the callee. All of it runs on the host's main thread.

#include "corelib/ConsoleActions.h"
#include "corelib/InterfaceList.h"

#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QImage>
#include <QString>
#include <QStringList>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QObject;
class QWidget;
class TCustomQzNode;
class TDataSet;
class TDataSource;
class TQzParams;

enum TQzContentsType { ctDefault, ctReport, ctDBModel };
enum TQzReportKind { rkUnknown, rkDCube, rkTeeChart, rkFastReport, rkXLReport, rkOrgChart };
enum TDocumentRunMode { drmMDIChild, drmModal, drmStayOnTop, drmNormal };
enum TQzRunModuleFormStyle { mfsDefault, mfsMDIChild, mfsModal, mfsStayOnTop, mfsNormal };
enum TQzRunParamsMode { rpmDefault, rpmForce, rpmAssignValues, rpmConvertValues, rpmMergeConvert };
enum TQzDocImageType { dtDefault, dtFastReport, dtDCube, dtTeeChart, dtWebModule };
enum TQzRunnerSupportOption { soCheckAppList, soFileMustExists, soCheckUpdateFromServer };
using TQzRunnerSupportOptions = std::bitset<3>; // indexed by TQzRunnerSupportOption
enum TDictionaryType { dtDialog, dtDropDownList };
enum TQzModuleNotification { mnAdded, mnRemoving, mnActivating, mnChanged };
enum TQzBaseSetupItemState { qzInitialize, qzApply, qzFinalize };
using TQzBaseSetupItemStates = std::bitset<3>; // indexed by TQzBaseSetupItemState

using TQzUpdateActionsEvent =
    std::function<void(TObject* sender, TConsoleActions& enabledActions, TConsoleActions& visibleActions)>;
using TQzUserEventExecute =
    std::function<void(TObject* sender, quint32 event, Variant& params, bool& handled)>;

class IConsoleModule;
class IConsoleSetupItem;
class IDictionaryItem;
class IDictionaryList;

// --- Console services ---

class IActionsIntf : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{B63B6B59-8755-4B96-B0B5-42FD57FA4606}");

    // The code of an action registered under `name` (compared ignoring case), else registers a
    // new action and answers its code. `shortCut` is a key combination; a null bitmap: no picture.
    virtual int RegisterAction(const QString& name, const QString& caption, const QString& hint,
                               const QString& category, int shortCut, const QImage& bitmap,
                               const QString& menuName) = 0;
    virtual int IndexOfActionName(const QString& name) = 0;
    virtual QString GetActionName(TConsoleAction action) = 0;
    virtual QAction* GetAction(TConsoleAction action) = 0;
    virtual QAction* FindActionByName(const QString& name) = 0;
    // Before-hooks, the action, after-hooks; answers whether the action was handled. An
    // exception raised by the action reaches the caller.
    virtual bool ExecuteAction(TConsoleAction action, Variant& params) = 0;
    // Puts the button of a registered action on the bar `barName` (every bar when empty), into
    // its sub-menu `subItemName` when given; answers the link made, nullptr when none.
    virtual QObject* AddActionToBar(const QString& itemName, const QString& subItemName,
                                    const QString& barName, bool atFirst) = 0;
    virtual void AddHooker(const IInterfacePtr& listener) = 0;
    virtual void RemoveHooker(const IInterfacePtr& listener) = 0;
    virtual void UpdateActionsState(TObject* sender) = 0;
    virtual void NotifySettingsChanged(int kind, const Variant& value) = 0;
    virtual bool IsBusy() = 0;
    virtual void SetBusy(bool busy) = 0;
};

class IConsoleIntf : public virtual IActionsIntf {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B5714}");

    virtual void BeginProgress(int max, const QString& text) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void SetStatusText(const QString& text) = 0;
    virtual void EndProgress() = 0;
    virtual void ApplyBarStyle(QWidget* form) = 0;
    virtual void UpdateWindowCaption(QWidget* form) = 0;
    // One list of event names per console: the position of `name` (ignoring case) counted from
    // 1, a new name appended; 0 is never a registered code.
    virtual quint32 RegisterUserEvent(const QString& name) = 0;
    virtual bool SendUserEvent(TObject* sender, quint32 event, Variant& params) = 0;
    // The settings dialog at page `pageIndex` of `item` (nullptr: the first page); true when
    // closed with OK.
    virtual bool ShowSettings(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) = 0;
};

// Called for each open document in order until `stop` is set.
using TEnumModulesProc = std::function<void(const std::shared_ptr<IConsoleModule>& module, bool& stop)>;

class IConsoleModules : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B5713}");

    virtual int GetCount() = 0;
    virtual std::shared_ptr<IConsoleModule> GetModule(int index) = 0;
    virtual std::shared_ptr<IConsoleModule> GetActiveModule() = 0;
    virtual void EnumModules(const TEnumModulesProc& callback) = 0;
    // The index of the new entry, -1 when the window is an entry already.
    virtual int AddForm(QWidget* form) = 0;
    virtual void RemoveForm(QWidget* form) = 0;
    virtual void RemoveModule(const std::shared_ptr<IConsoleModule>& module) = 0;
};

class IConsoleModulesEvents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B571B}");

    virtual void ModuleNotification(const std::shared_ptr<IConsoleModule>& module,
                                    TQzModuleNotification notification) = 0;
};

// A running document.
class IConsoleModule : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B5716}");

    virtual TObject* GetObjectInstance() = 0;
    virtual QWidget* GetForm() = 0;
    virtual QString GetModuleName() = 0;
    virtual QString GetModuleCaption() = 0;
    virtual TQzParams* GetRunParams() = 0;
    virtual TCustomQzNode* GetRunNode() = 0;
    virtual TGUID GetNodeID() = 0;
    virtual TDocumentRunMode GetRunMode() = 0;
};

class IConsoleModuleState : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B5717}");

    virtual bool GetActive() = 0;
    virtual bool GetBof() = 0;
    virtual bool GetEof() = 0;
    virtual bool GetReadOnly() = 0;
    virtual bool GetAllowStayOnTop() = 0;
    virtual TConsoleActions GetNotHandledActions() = 0;
    virtual QString GetStatusText() = 0;
};

class IConsoleModuleDataset : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B5718}");

    virtual TDataSource* GetDataSource() = 0;
    virtual TDataSet* GetDataset() = 0;
};

class IConsoleModuleRunner : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B5719}");

    virtual bool IsSupports(const QString& moduleName, TDocumentRunMode mode, TQzParams* params,
                            TQzRunnerSupportOptions& options) = 0;
    virtual QString GetDefaultPath() = 0;
    virtual QString GetFullModuleName(const QString& moduleName) = 0;
    virtual std::shared_ptr<IConsoleModule> Run(const QString& moduleName, const QString& caption,
                                                TDocumentRunMode mode, TQzParams* params) = 0;
    virtual QString GetModuleDescription() = 0;
    virtual bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) = 0;
    virtual std::shared_ptr<IConsoleModule> Run(TCustomQzNode* node, TQzParams* params,
                                                TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) = 0;
};

// --- Listeners ---

class IConsoleEvents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B5715}");

    virtual void UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) = 0;
    virtual void NotifyCustomizingForm(TObject* sender, bool customizing) = 0;
};

class IActionsEvents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{C614FC10-7C6B-4A81-BB09-2F628AB5CE4F}");

    virtual void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) = 0;
    virtual void ActionExecute(TConsoleAction action, Variant& params, bool& handled) = 0;
    virtual void AfterActionExecute(TConsoleAction action, const Variant& params) = 0;
};

class ICommonEvents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{48760667-DEEF-4698-80B8-E327B361041B}");

    virtual void BeforeLoadSettings() = 0;
    virtual void AfterLoadSettings() = 0;
    virtual void BeforeSaveSettings() = 0;
    virtual void AfterSaveSettings() = 0;
    virtual void NotifySettingsChanged(int kind, const Variant& value) = 0;
};

// A provider of settings pages (coreui's TQzBaseSetupItem is the usual base).
class IConsoleSetupItem : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{168C5F34-DF45-48DF-A4A6-A1A3D33B571A}");

    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual void Apply() = 0;
    virtual void Changed() = 0;
    virtual int GetPageCount() = 0;
    virtual QWidget* GetPageWinControl(int index) = 0;
    virtual bool GetPageImage(int index, QImage& bitmap) = 0;
    virtual bool GetPageLargeImage(int index, QImage& bitmap) = 0;
    virtual QString GetPageCaption(int index) = 0;
    virtual QString GetPageTitle(int index) = 0;
    virtual QString GetPageSubTitle(int index) = 0;
};

class IGlobalEvents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{4AC1BDCF-C6CD-455F-B784-A460CF6881C6}");

    virtual void ConsoleInitialized() = 0;
};

class IGlobalEventsList : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{532A9099-C4A4-4AAA-8DA1-6243CF6F9ADE}");

    virtual void AddListener(const IInterfacePtr& listener) = 0;
    virtual void RemoveListener(const IInterfacePtr& listener) = 0;
    virtual void NotifyConsoleInitialized() = 0;
};

// --- Documents ---

class ISimpleDocument : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{95805E10-308E-4CFD-A5E9-896EF7A072A5}");

    virtual TObject* GetObjectInstance() = 0;
    virtual QString GetCaption() = 0;
    virtual QString GetHint() = 0;
    virtual QString GetID() = 0;
    virtual bool GetReadOnly() = 0;
};

class IContentsDocument : public virtual ISimpleDocument {
public:
    static constexpr TGUID IID = TGUID::Parse("{C681AC99-0D53-4C60-9422-8F8B531CD2A5}");

    virtual bool GetRunEnabled() = 0;
    virtual bool GetCanContainChild() = 0;
    virtual void Run() = 0;
};

class ICommonDocument : public virtual ISimpleDocument {
public:
    static constexpr TGUID IID = TGUID::Parse("{6D123312-E502-4DF1-9728-08E29C59D781}");

    virtual QImage GetLargeImage() = 0;
    virtual QImage GetSmallImage() = 0;
};

class ISimpleDocumentIterator : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{5A3A95AB-361B-4341-85F3-586DF47ADF71}");

    virtual bool HasNextItem() = 0;
    virtual std::shared_ptr<ISimpleDocument> Item() = 0;
};

class IDbSourceItem : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{D04451A4-3833-40C6-921E-C5CCD7B9F4AF}");

    virtual QString GetBusinessModule() = 0;
    virtual bool GetUseAsSource() = 0;
    virtual QString GetText() = 0;
    virtual TQzParams* GetDbSrcParams() = 0;
    virtual QString GetValidProviderName() = 0;
};

// --- Dictionaries ---

class IDictionaryItem : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{B098CEF4-6AEA-4576-AE0B-38470121957B}");

    virtual QString GetCaption() = 0;
    virtual QString GetDictID() = 0;
    // Lets the user pick: true when a value was picked (`text` shown, `value` the value).
    virtual bool Execute(QString& text, Variant& value) = 0;
    virtual TDictionaryType GetDictType() = 0;
    virtual void GetDisplayValues(QStringList& strings) = 0;
    virtual void GetKeyValues(QStringList& strings) = 0;
};

class IDictionaryEvents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{48536A99-C026-44D2-BB9B-7FF6B92234A2}");

    virtual void RegisterDictionaries(const std::shared_ptr<IDictionaryList>& list) = 0;
};

using TDictionaryItems = std::vector<std::shared_ptr<IDictionaryItem>>;

// The dictionary items of all packages live in the inherited list; listeners fill it whenever it
// is refreshed.
class IDictionaryList : public virtual IInterfaceList {
public:
    static constexpr TGUID IID = TGUID::Parse("{C7CC8EB2-B3A8-4CE7-83A3-7B566B6D224F}");

    virtual void AddDictionaryHooker(const IInterfacePtr& listener) = 0;
    virtual void RemoveDictionaryHooker(const IInterfacePtr& listener) = 0;
    virtual void RefreshDictionaries() = 0;
    // Clears both lists, then one line "DictID=Caption" per item in list order, with the item at
    // the same position of `items`.
    virtual void GetDictionaryNames(QStringList& strings, TDictionaryItems& items) = 0;
    // Raises "Словарь %s не найден" when no item has that identifier.
    virtual bool ExecuteDictionary(const QString& dictID, QString& text, Variant& value) = 0;
    // The first item whose identifier equals `dictID` ignoring case; nullptr when none.
    virtual std::shared_ptr<IDictionaryItem> FindDictionary(const QString& dictID) = 0;
    virtual void GetDictionaryDisplayValues(const QString& dictID, QStringList& strings) = 0;
    virtual void GetDictionaryKeyValues(const QString& dictID, QStringList& strings) = 0;
};

// --- Classes ---

// An object owned by whoever created it, not by the references to its interfaces: the
// references it hands out never free it.
class TNoRefCountInterfacedObject : public TObject, public virtual IInterface {
public:
    // A non-owning reference to interface I of this object; nullptr when it has no I.
    template <class I> std::shared_ptr<I> GetInterface() {
        I* intf = dynamic_cast<I*>(this);
        return intf ? std::shared_ptr<I>(std::shared_ptr<void>(), intf) : nullptr;
    }
};

// Base of the iterators over documents: a position that starts before the first item.
class TAbstractSimpleDocumentIterator : public TObject, public virtual ISimpleDocumentIterator {
public:
    // Back to the start (a descendant collects its items here and calls the base first).
    virtual void Initialize() { m_position = -1; }

protected:
    int m_position = -1;
};

class TDictionaryList : public TInterfaceList,
                        public virtual IDictionaryList,
                        public std::enable_shared_from_this<TDictionaryList> {
public:
    void AddDictionaryHooker(const IInterfacePtr& listener) override;
    void RemoveDictionaryHooker(const IInterfacePtr& listener) override;
    // Clears the items, then every listener that supports IDictionaryEvents, in list order,
    // registers its items; an error of a listener stops the walk and reaches the caller.
    void RefreshDictionaries() override;
    void GetDictionaryNames(QStringList& strings, TDictionaryItems& items) override;
    bool ExecuteDictionary(const QString& dictID, QString& text, Variant& value) override;
    std::shared_ptr<IDictionaryItem> FindDictionary(const QString& dictID) override;
    void GetDictionaryDisplayValues(const QString& dictID, QStringList& strings) override;
    void GetDictionaryKeyValues(const QString& dictID, QStringList& strings) override;

private:
    TInterfaceList m_hookers;
};

class TGlobalEventsList : public TInterfaceList, public virtual IGlobalEventsList {
public:
    void AddListener(const IInterfacePtr& listener) override;
    void RemoveListener(const IInterfacePtr& listener) override;
    // ConsoleInitialized of every listener that supports IGlobalEvents, in list order; an error
    // stops the walk and reaches the caller.
    void NotifyConsoleInitialized() override;
};

// The document types: a type name (a document class name, a report kind, a node kind) and its
// 16x16 picture, in registration order. Names are looked up ignoring case; a name may be listed
// twice. Used on the GUI thread.
class TConsoleDocTypes {
public:
    int Count() const { return static_cast<int>(m_entries.size()); }
    int IndexOf(const QString& name) const;
    QString Name(int index) const;
    QImage Bitmap(int index) const;
    int Add(const QString& name, const QImage& bitmap);
    // A type whose picture is the named picture (corelib/BitmapResources.h), read when it is first
    // asked for: types registered as a library loads cost the program's start nothing. A missing
    // picture raises EResNotFound to that first caller.
    int AddNamedPicture(const QString& name, const QString& pictureName);
    void Delete(int index);

private:
    struct Entry {
        QString name;
        mutable QImage bitmap;
        mutable QString unreadPicture;
    };
    std::vector<Entry> m_entries;
};

// --- Global variables ---

// Filled by the console; empty in every other host.
extern std::shared_ptr<IConsoleIntf> ConsoleInterface;
extern std::shared_ptr<IConsoleModules> ConsoleModulesInterface;

// Registries made on first use and kept for the life of the process.
TInterfaceList& ConsoleModulesHookers(); // IConsoleModulesEvents listeners
TInterfaceList& ConsoleSetupItems();     // IConsoleSetupItem providers of settings pages
TConsoleDocTypes& ConsoleDocTypes();
const std::shared_ptr<IDictionaryList>& DictionaryList();
const std::shared_ptr<IGlobalEventsList>& GlobalEvents();
// The process-wide parameter list of the user.
TQzParams& GlobalUserParams();

// --- Routines ---

// Each adds once; removing an absent entry does nothing.
void RegisterConsoleModulesEventsHooker(const std::shared_ptr<IConsoleModulesEvents>& listener);
void UnRegisterConsoleModulesEventsHooker(const std::shared_ptr<IConsoleModulesEvents>& listener);
void RegisterSetupItem(const std::shared_ptr<IConsoleSetupItem>& item);
void UnRegisterSetupItem(const std::shared_ptr<IConsoleSetupItem>& item);

// Forwarding to ConsoleInterface: 0 or false without a console.
quint32 RegisterUserEvent(const QString& name);
bool SendUserEvent(TObject* sender, quint32 event, Variant& params);
// Registers the name with the console first and sends the code it answers.
bool SendUserEventEx(TObject* sender, const QString& eventName, Variant& params);
// ExecuteAction with an unassigned variant as parameters.
bool SendConsoleAction(TConsoleAction action);
bool SendParamConsoleAction(TConsoleAction action, Variant& params);

// Adds `docClass` with the picture `resName` (the class name when empty) of module `instance`
// to ConsoleDocTypes and answers its index; -1 and nothing added when `instance` is null. A
// missing picture raises EResNotFound (BitmapResources.h).
int RegDocTypeByClassName(const QString& docClass, void* instance, const QString& resName = QString());

// "Menu_" and "Action_" followed by the action name without a leading "act" (exactly so
// written): GetActionObjectName("actOpen") is "Action_Open".
QString GetMenuItemName(const QString& actionName);
QString GetActionObjectName(const QString& actionName);
