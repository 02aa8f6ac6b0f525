#pragma once
// Unit ContentsClasses: the model of the console's catalog pane that packages extend. The pane
// shows groups (the bars of its navigation bar) and, in each group, pages (a catalog tree, the
// favourites, a list of programs). Producers made by the console and by plug-in packages listen
// to the contents service (ContentsInterface) and add their own groups and pages whenever it asks:
//
//   notice (TNotifyContentsServiceKind)   producer operation   object passed
//   nfGroupAdded                          GroupAdded           the group
//   nfGroupRemoving                       GroupRemoving        the group
//   nfInitGroups                          InitGroups           -
//   nfInitPages                           InitPages            the group
//   nfPageActivated                       PageActivated        the page
//   nfPageAdded                           PageAdded            the page
//   nfPageRemoving                        PageRemoving         the page
//   nfHiddenPageAdded                     HiddenPageAdded      the page
//
// Groups and pages are shared: the service holds its groups, a group its pages, and a page knows
// its group without holding it. Make groups with std::make_shared so that their pages can name
// them. A producer belongs to whoever made it: it listens from its construction (when the service
// is there then) until it is freed, and the service's reference never keeps it alive.
//
// Every notice and registration is skipped while ContentsInterface is empty. Main thread only.

#include <corelib/ConsoleIntf.h>
#include <corelib/ContentsIntf.h>
#include <corelib/InterfaceList.h>

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <memory>

class QIODevice;
class TCustomQzContents;
class TCustomQzNode;
class TQzContentsFileNode;
class TQzContentsRootNode;

// The module handle of this package: its pictures are found through it.
void* CatalogUiModule();

// Loads the picture `name` of `module` (this package when nullptr) into `bitmap`; a missing
// picture raises EResNotFound.
void CheckCreateFromResName(QImage& bitmap, void* module, const QString& name);

class TSimpleDocument : public TObject, public virtual ISimpleDocument {
public:
    TSimpleDocument() = default;
    TSimpleDocument(const QString& caption, const QString& id);

    TObject* GetObjectInstance() override { return this; }
    QString GetCaption() override { return m_caption; }
    QString GetHint() override { return m_hint; }
    QString GetID() override { return m_id; }
    bool GetReadOnly() override { return false; }

protected:
    QString m_caption;
    QString m_hint; // set by descendants
    QString m_id;
};

class TCommonDocument : public TSimpleDocument, public virtual ICommonDocument {
public:
    TCommonDocument() = default;
    // The pictures `largeImage` and `smallImage` of `module` (this package when nullptr); an
    // empty name gives no picture, a missing picture raises EResNotFound.
    TCommonDocument(const QString& caption, const QString& id, const QString& largeImage,
                    const QString& smallImage, void* module = nullptr);

    QImage GetLargeImage() override { return m_largeImage; }
    QImage GetSmallImage() override { return m_smallImage; }

protected:
    QImage m_largeImage;
    QImage m_smallImage;
};

// A page of a group. The base does nothing with the console's actions, has no documents and adds
// a document node captioned like the page to the catalog the service builds.
class TCustomContentsPage : public TCommonDocument,
                            public virtual IActionsEvents,
                            public virtual IContentsPage {
public:
    using TCommonDocument::TCommonDocument;

    // IActionsEvents
    void UpdateActionsState(TConsoleActions&, TConsoleActions&) override {}
    void ActionExecute(TConsoleAction, Variant&, bool&) override {}
    void AfterActionExecute(TConsoleAction, const Variant&) override {}

    // IContentsPage
    std::shared_ptr<IContentsDocument> GetActiveDocument() override { return nullptr; }
    // Made by CheckCreateDisplayControl on first use; not owned by the page.
    QWidget* GetDisplayControl() override;
    std::shared_ptr<IContentsDocument> GetDocumentByID(const QString&) override { return nullptr; }
    void GetPageTree(TCustomQzNode* parent) override;
    std::shared_ptr<IContentsGroup> GetParentGroup() override { return m_parentGroup.lock(); }
    void OnPageActivate() override {}
    void OnPageDeactivate() override {}
    void SetActiveDocument(const std::shared_ptr<IContentsDocument>&) override {}
    void SetParentGroup(const std::shared_ptr<IContentsGroup>& group) override { m_parentGroup = group; }
    void SaveChanges() override {}

    // Whether the contents service shows this page now.
    bool GetIsActive();

protected:
    // The control that shows the page; none here.
    virtual QWidget* CheckCreateDisplayControl() { return nullptr; }

private:
    QPointer<QWidget> m_displayControl;
    std::weak_ptr<IContentsGroup> m_parentGroup;
};

class TCustomContentsGroup : public TCommonDocument,
                             public virtual IContentsGroup,
                             public std::enable_shared_from_this<TCustomContentsGroup> {
public:
    using TCommonDocument::TCommonDocument;

    // IContentsGroup
    void AddPage(const std::shared_ptr<IContentsPage>& page, bool visible) override { Add(page, visible); }
    // A folder node captioned and hinted like the group, the last child of `parent` (the top
    // level for a catalog's root).
    void GetGroupNode(TCustomQzNode* parent, TCustomQzNode*& groupNode) override;
    int GetPageCount() override { return m_pages.GetCount(); }
    std::shared_ptr<IContentsPage> GetPages(int index) override;
    int IndexOfPage(const std::shared_ptr<IContentsPage>& page) override { return m_pages.IndexOf(page); }
    // Tells the producers first (nfPageRemoving); the service's active page, when it is this one,
    // becomes none.
    void RemovePage(const std::shared_ptr<IContentsPage>& page) override;

    // Appends the page, makes this group its group and tells the producers (nfPageAdded, or
    // nfHiddenPageAdded for an invisible page); the page's index, -1 when it is listed already
    // (then nothing is told).
    int Add(const std::shared_ptr<IContentsPage>& page, bool visible);

private:
    TInterfaceList m_pages;
};

// The base of the producers: every notice does nothing.
class TCustomContentsProducer : public TNoRefCountInterfacedObject, public virtual IContentsNotifier {
public:
    TCustomContentsProducer();
    ~TCustomContentsProducer() override;
    TCustomContentsProducer(const TCustomContentsProducer&) = delete;
    TCustomContentsProducer& operator=(const TCustomContentsProducer&) = delete;

    void GroupAdded(const std::shared_ptr<IContentsGroup>&) override {}
    void GroupRemoving(const std::shared_ptr<IContentsGroup>&) override {}
    void InitGroups() override {}
    void InitPages(const std::shared_ptr<IContentsGroup>&) override {}
    void PageActivated(const std::shared_ptr<IContentsPage>&) override {}
    void PageAdded(const std::shared_ptr<IContentsPage>&) override {}
    void HiddenPageAdded(const std::shared_ptr<IContentsPage>&) override {}
    void PageRemoving(const std::shared_ptr<IContentsPage>&) override {}
    // A change of `node` is being saved; set `handled` to keep the others from saving it.
    virtual void SaveChanges(TCustomQzNode*, bool&) {}
};

// A producer of one group of its own, which it shares with any producer of the same group ID.
class TCustomSingleGroupProducer : public TCustomContentsProducer {
public:
    TCustomSingleGroupProducer(const QString& caption, const QString& groupID, const QString& largeImage,
                               const QString& smallImage, void* module = nullptr);

    // The service's group of the producer's ID; without one a new group is made and added.
    void InitGroups() override;
    // The producer forgets its group when that group goes.
    void GroupRemoving(const std::shared_ptr<IContentsGroup>& group) override;

    const std::shared_ptr<IContentsGroup>& Group() const noexcept { return m_group; }

protected:
    QString m_caption;
    QString m_groupID;
    void* m_module;
    QString m_largeImage;
    QString m_smallImage;
    std::shared_ptr<IContentsGroup> m_group;
};

// The catalog pane's own action codes (cInternalContentsActions of coreui/ContentsActions.h).
enum TInternalContentsActionCode : TConsoleAction {
    actRunModule = 0,
    actShowToolbar = 1,
    actShowAppHelp = 2,
    actOrganizeTree = 3,
    actFullExpand = 4,
    actFullCollapse = 5,
    actNodeExpand = 6,
    actNodeCollapse = 7,
    actNodeDelete = 8,
    actNodeRename = 9,
    actNodeProps = 10,
    actAddFolder = 11,
    actAddRootFolder = 12,
    actAddFile = 13,
    actSetStartPage = 14,
    actAddToFavFromContents = 15
};

class TfraTreeViewPage;

// A page that shows one catalog tree: its catalog and the root node it shows as its top (both
// the caller's; neither is owned). Every tree page shows itself in the one tree frame
// (fraTreeViewPageUnit.h): activating the page points the frame at its catalog and root and
// expands the nodes that were expanded when the page was last left.
//
// The pane's catalog actions reach the page only while it is the contents service's active page:
//   actRunModule        runs the active document when it can run
//   actShowAppHelp      params := the root's help file (when params is no text); not handled
//   actFullExpand, actFullCollapse, actNodeExpand, actNodeCollapse   DoExpandCollapse
//   actNodeDelete, actNodeRename, actAddFolder, actAddRootFolder     the frame's
//   actSetStartPage     the pane's StartPage := the active page's ID, StartItem := this page's
//                       active document's ID (empty without one)
//   actAddToFavFromContents  params := the focused catalog node as an object; not handled
class TCustomTreeContentsPage : public TCustomContentsPage {
public:
    TCustomTreeContentsPage(const QString& caption, const QString& id, TCustomQzContents* contents,
                            TQzContentsRootNode* rootNode, const QString& largeImage = QString(),
                            const QString& smallImage = QString(), void* module = nullptr);
    // The frame stops showing the page's catalog.
    ~TCustomTreeContentsPage() override;

    virtual TQzContentsRootNode* GetRootNode() { return m_rootNode; }
    virtual TCustomQzContents* GetContents() { return m_contents; }

    // Without a root the page is read-only, else as protected as its root.
    bool GetReadOnly() override;
    // The root's large (small) icon when it has one, else the page's own picture.
    QImage GetLargeImage() override;
    QImage GetSmallImage() override;

    // IActionsEvents
    void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) override;
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;

    // IContentsPage
    // The frame's focused document while the frame shows this page's root, else nullptr; its ID
    // (or nothing) is remembered as the last document.
    std::shared_ptr<IContentsDocument> GetActiveDocument() override;
    // The node of that GUID text below the root; nullptr without root, for a text that is no
    // GUID and when no node has it.
    std::shared_ptr<IContentsDocument> GetDocumentByID(const QString& id) override;
    // A catalog file node under `parent` holding a copy of the root and everything below it.
    void GetPageTree(TCustomQzNode* parent) override;
    void OnPageActivate() override;
    void OnPageDeactivate() override;
    void SetActiveDocument(const std::shared_ptr<IContentsDocument>& document) override;
    // When the root is a catalog file node that is not protected and names its file: the root
    // and everything below it written to that file as a catalog of its own.
    void SaveChanges() override;

    // The page's catalog takes a copy of `contents`.
    void SetContents(const TCustomQzContents& contents);
    // Runs, through the contents service, every document below the root marked to run on its
    // own (cdoAutoRun), in tree order; the first error ends the walk and is shown once.
    void CheckAutoRun();
    // Remembers the GUIDs of the expanded nodes (16 bytes each) and the active document.
    void SaveNodeState();
    // Expands the remembered nodes that still exist, then focuses the last document.
    void RestoreNodeState();
    // actFullExpand, actFullCollapse, actNodeExpand (the focused node's subtree), actNodeCollapse.
    void DoExpandCollapse(TConsoleAction action);
    TfraTreeViewPage* Get_DisplayControl();
    const QByteArray& NodeState() const noexcept { return m_nodeState; }
    const QString& LastDocumentID() const noexcept { return m_lastDocumentID; }

protected:
    // The one tree frame.
    QWidget* CheckCreateDisplayControl() override;
    // Whether the frame shows this page's catalog from its root now.
    bool FrameShowsPage();
    // Points the frame away from the page's catalog when it shows it (before the catalog goes);
    // compares pointers only.
    void ReleaseDisplayControl();

    QByteArray m_nodeState;
    QString m_lastDocumentID;
    TCustomQzContents* m_contents;
    TQzContentsRootNode* m_rootNode;
};

// A catalog kept in a local file; the page owns its catalog.
class TContentsFilePage : public TCustomTreeContentsPage {
public:
    TContentsFilePage(const QString& caption, const QString& id, const QString& largeImage = QString(),
                      const QString& smallImage = QString(), void* module = nullptr);
    ~TContentsFilePage() override;

    const QString& FileName() const noexcept { return m_fileName; }
    // A new name is checked at once (CheckFile).
    void SetFileName(const QString& fileName);
    // Loads the file; a missing file is created with an empty catalog. A file that cannot be
    // read shows "<caption>: Error reading configuration file!" and the error, and leaves the
    // page read-only: no save overwrites it until a file is read. Then the root takes the page's
    // ID (EConvertError when the ID is no GUID text) and caption.
    virtual void CheckFile();
    // Read-only also while the file could not be read.
    bool GetReadOnly() override;
    // The catalog's caption and hint := the page's; the catalog written to the file. Nothing
    // while the file could not be read.
    void SaveChanges() override;
    bool ReadFailed() const noexcept { return m_readFailed; }

private:
    QString m_fileName;
    std::unique_ptr<TCustomQzContents> m_ownContents;
    bool m_readFailed = false;
};

// A catalog read from a stream and hung under a new catalog file node at the top level of
// another catalog (`ownerContents`, the page's catalog). The page's caption and ID are the
// root's; the file node's key is `id` unless the node reports itself protected (then none).
class TContentsFileNodePage : public TCustomTreeContentsPage {
public:
    // `unused` is kept for the callers' sake; it changes nothing. Reading errors reach the caller.
    TContentsFileNodePage(TCustomQzContents* ownerContents, const TGUID& id, QIODevice& stream, bool unused,
                          TQzContentsType contentsType);

    TQzContentsFileNode* GetContentsFileNode();
};

// A new empty catalog keyed by `id` (the catalog's own key), or by the site key when `id` is null;
// the type is not used.
std::unique_ptr<TCustomQzContents> CreateContentsByType(TQzContentsType type, const TGUID& id);

// The picture of a catalog node in the tree frame's image list, which holds three folder pictures,
// then one per document type (ConsoleDocTypes), then the catalog's own pictures:
//   nullptr                                  -1
//   not a document                           the position of its class name among the types
//   a document with a negative image index,
//   or a favourite                           its document type
//   any other document                       the count of document types + its image index
// A result of 0 or more is moved past the folder pictures (+3); a negative one for a folder, a
// catalog root or a catalog file node becomes the open (1) or the closed folder (0).
int GetTreeContentsImageIndex(TCustomQzNode* node, bool opened);
