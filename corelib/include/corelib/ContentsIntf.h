#pragma once
// Unit ContentsIntf: how packages talk to the catalog pane of the console. The console fills
// ContentsInterface with its catalog services when it creates the pane; groups and pages of the
// pane, the producers that build them, the add-document menu items of editor packages, iterators
// over groups and pages, and two routines that run a catalog document or a console module.
//
// The server library has an unrelated catalog store interface of the same name: this one is
// ContentsIntf::IContents.

#include "corelib/ConsoleIntf.h"

#include <QImage>
#include <QString>
#include <memory>

class TCustomQzContents;

enum TNotifyContentsServiceKind {
    nfGroupAdded,
    nfGroupRemoving,
    nfInitGroups,
    nfInitPages,
    nfPageActivated,
    nfPageAdded,
    nfPageRemoving,
    nfHiddenPageAdded
};

class IContentsGroup;
class IContentsPage;

namespace ContentsIntf {

// The catalog services of the console. Codes of the catalog pane's own actions go through the
// inherited ExecuteAction.
class IContents : public virtual IActionsIntf {
public:
    static constexpr TGUID IID = TGUID::Parse("{7622C165-3E3B-4E6E-8F06-2CD1394F3601}");

    virtual void RebuildGroups() = 0;
    virtual void Clear() = 0;
    virtual void AddGroup(const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual void InsertGroup(int index, const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual void RemoveGroup(const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual int IndexOfGroup(const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual int GroupCount() = 0;
    virtual std::shared_ptr<IContentsGroup> GetGroup(int index) = 0;
    // The group whose GetID equals `id` exactly; nullptr when none.
    virtual std::shared_ptr<IContentsGroup> GroupByID(const QString& id) = 0;
    virtual std::shared_ptr<IContentsPage> GetActivePage() = 0;
    virtual void SetActivePage(const std::shared_ptr<IContentsPage>& page) = 0;
    // One catalog with the trees of all pages, a branch per group; a new catalog, owned by the
    // caller, when `catalog` is null.
    virtual void BuildContents(TCustomQzContents*& catalog) = 0;
    virtual QWidget* GetContentsForm() = 0;
    virtual void NotifyHookers(const IInterfacePtr& subject, TNotifyContentsServiceKind kind) = 0;
    // The node `nodeID` of catalog `contentsID` (GUID_NULL: the active page first, then every
    // page); nullptr when no page holds it.
    virtual TCustomQzNode* FindNode(const TGUID& nodeID, const TGUID& contentsID) = 0;
    virtual std::shared_ptr<IConsoleModule> RunNode(TCustomQzNode* node, TQzParams* params,
                                                    TQzRunModuleFormStyle formStyle,
                                                    TQzRunParamsMode paramsMode) = 0;
    virtual std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                        TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                        TQzRunParamsMode paramsMode) = 0;
    // Raises "Ошибка запуска "%s"! Не зарегистрирован модуль запуска для данного модуля!" when
    // no registered runner supports the module.
    virtual std::shared_ptr<IConsoleModule> RunModule(const QString& moduleName, const QString& caption,
                                                      TDocumentRunMode mode, TQzParams* params) = 0;
    virtual bool FindDocument(const QString& nodeID, const QString& contentsID,
                              std::shared_ptr<IContentsDocument>& document) = 0;
    virtual std::shared_ptr<IConsoleModule> RunDocumentByIDs(const QString& nodeID,
                                                             const QString& contentsID) = 0;
    virtual void RestoreLastState() = 0;
    virtual void SaveLastState() = 0;
};

} // namespace ContentsIntf

// A navigation group of the catalog pane.
class IContentsGroup : public virtual ICommonDocument {
public:
    static constexpr TGUID IID = TGUID::Parse("{7622C165-3E3B-4E6E-8F06-2CD1394F3600}");

    // Lists the page; `visible` false adds it as a hidden page (the producers hear
    // nfHiddenPageAdded instead of nfPageAdded).
    virtual void AddPage(const std::shared_ptr<IContentsPage>& page, bool visible) = 0;
    // Adds the group's node under `parent` and answers it in `groupNode`.
    virtual void GetGroupNode(TCustomQzNode* parent, TCustomQzNode*& groupNode) = 0;
    virtual int GetPageCount() = 0;
    virtual std::shared_ptr<IContentsPage> GetPages(int index) = 0;
    virtual int IndexOfPage(const std::shared_ptr<IContentsPage>& page) = 0;
    virtual void RemovePage(const std::shared_ptr<IContentsPage>& page) = 0;
};

// A page of a group. A page keeps its parent group as a weak reference: the group holds its pages.
class IContentsPage : public virtual ICommonDocument {
public:
    static constexpr TGUID IID = TGUID::Parse("{73B67DF3-1780-4234-AAF0-54F24C74166A}");

    virtual std::shared_ptr<IContentsDocument> GetActiveDocument() = 0;
    virtual QWidget* GetDisplayControl() = 0;
    virtual std::shared_ptr<IContentsDocument> GetDocumentByID(const QString& id) = 0;
    // Adds the page's tree under `parent`.
    virtual void GetPageTree(TCustomQzNode* parent) = 0;
    virtual std::shared_ptr<IContentsGroup> GetParentGroup() = 0;
    virtual void OnPageActivate() = 0;
    virtual void OnPageDeactivate() = 0;
    virtual void SetActiveDocument(const std::shared_ptr<IContentsDocument>& document) = 0;
    virtual void SetParentGroup(const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual void SaveChanges() = 0;
};

// Producers of groups and pages; the console calls them from NotifyHookers. The slot order puts
// HiddenPageAdded before PageRemoving, unlike TNotifyContentsServiceKind.
class IContentsNotifier : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{FD9B4575-0765-480F-A0C5-65993FE4D8B0}");

    virtual void GroupAdded(const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual void GroupRemoving(const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual void InitGroups() = 0;
    virtual void InitPages(const std::shared_ptr<IContentsGroup>& group) = 0;
    virtual void PageActivated(const std::shared_ptr<IContentsPage>& page) = 0;
    virtual void PageAdded(const std::shared_ptr<IContentsPage>& page) = 0;
    virtual void HiddenPageAdded(const std::shared_ptr<IContentsPage>& page) = 0;
    virtual void PageRemoving(const std::shared_ptr<IContentsPage>& page) = 0;
};

class IContentsEvents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{1CCDEE58-3524-43B9-B3B6-43CDA204EB62}");

    virtual void AutoRunContents(TObject* sender, bool& handled) = 0;
    virtual void RunFromNode(TCustomQzNode* node, bool& handled) = 0;
    virtual void ContentsInitialized() = 0;
};

// An item of the add-document menu: the editor of one kind of catalog document.
class IAddDocMenuItem : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{12F9371D-7706-4BCC-A435-F1D81E5FAD24}");

    virtual QString GetCaption() = 0;
    virtual QString GetHint() = 0;
    virtual QImage GetGlyph() = 0;
    // Creates a new node of the item's kind under `parent` (usually through a wizard).
    virtual bool AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) = 0;
    virtual bool EditNode(TCustomQzNode* node) = 0;
    // Whether this item is the editor of `node`.
    virtual bool CanEditNode(TCustomQzNode* node) = 0;
};

class IAddDocMenuItems : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{C6D38F1B-2BAE-43C7-BC6A-C1E06AC12FBC}");

    virtual int GetCount() = 0;
    virtual std::shared_ptr<IAddDocMenuItem> GetItem(int index) = 0;
    // The index the item has when listed already, else appends it.
    virtual int Add(const std::shared_ptr<IAddDocMenuItem>& item) = 0;
    virtual int Remove(const std::shared_ptr<IAddDocMenuItem>& item) = 0;
};

// Base of the add-document menu items of editor packages.
class TCustomAddDocMenuItem : public TObject, public virtual IAddDocMenuItem {
public:
    TCustomAddDocMenuItem(const QString& caption, const QString& hint, const QImage& glyph = QImage());
    // The glyph is the picture `resName` of module `instance` (none when `resName` is empty); a
    // missing picture raises EResNotFound.
    TCustomAddDocMenuItem(const QString& caption, void* instance, const QString& resName,
                          const QString& hint);

    QString GetCaption() override { return m_caption; }
    QString GetHint() override { return m_hint; }
    QImage GetGlyph() override { return m_glyph; }

protected:
    QString m_caption;
    QString m_hint;
    QImage m_glyph;
};

class TAddDocMenuItems : public TInterfaceList, public virtual IAddDocMenuItems {
public:
    int GetCount() override { return TInterfaceList::GetCount(); }
    std::shared_ptr<IAddDocMenuItem> GetItem(int index) override;
    int Add(const std::shared_ptr<IAddDocMenuItem>& item) override;
    int Remove(const std::shared_ptr<IAddDocMenuItem>& item) override { return TInterfaceList::Remove(item); }
    using TInterfaceList::Add;
    using TInterfaceList::GetCount;
    using TInterfaceList::Remove;
};

// The groups of ContentsInterface in display order; none without a console.
class TContentsGroupIterator : public TAbstractSimpleDocumentIterator {
public:
    bool HasNextItem() override;
    std::shared_ptr<ISimpleDocument> Item() override;
};

// Every page of every group of ContentsInterface, group by group, collected when made (and on
// Initialize); none without a console.
class TContentsPageIterator : public TAbstractSimpleDocumentIterator {
public:
    TContentsPageIterator();

    void Initialize() override;
    bool HasNextItem() override;
    std::shared_ptr<ISimpleDocument> Item() override;

private:
    TInterfaceList m_pages;
};

// Filled by the console; empty in every other host.
extern std::shared_ptr<ContentsIntf::IContents> ContentsInterface;
// The add-document menu items of all editor packages.
const std::shared_ptr<IAddDocMenuItems>& AddDocMenuItems();

// Runs the catalog document whose node GUID is `documentID` (the braced form) and answers the
// running module's object; nullptr for a text that is no GUID, without a console, or when
// nothing was started. Errors of the console while running reach the caller.
TObject* RunDocument(const QString& documentID, TQzParams* params);
// Runs a console module (a document file or a runner's name) in a new window of `mode`; nothing
// happens without a console. Errors of the console reach the caller.
void RunConsoleModule(const QString& moduleName, const QString& caption, TDocumentRunMode mode,
                      TQzParams* params);
