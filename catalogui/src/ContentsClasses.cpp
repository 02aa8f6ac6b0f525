/*
 * Implements the console's documents, pages, groups and producers, and above all the pages that
 * show a catalog as a tree. Producers put groups into the console, groups hold pages and report
 * each addition and removal to the console's hookers. A tree page works through a display frame
 * that may be showing something else, so it checks what the frame shows before trusting its state.
 * On leaving, a page records its expanded nodes and active document; on activation it points the
 * frame at its own root and then restores them. File pages own their catalog, while file node
 * pages live as a branch of another one.
 */
#include "catalogui/ContentsClasses.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/BitmapResources.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzPgHolder.h>
#include <variant/ExceptionText.h>

#include "catalogui/ContentsFormSettings.h"
#include "catalogui/fraTreeViewPageUnit.h"

#include <QFileInfo>

namespace {

// The node's catalog: a new last child of `parent`, at the top level under the catalog's root.
TCustomQzNode* AddUnder(TCustomQzNode* parent, const TClassInfo& nodeClass) {
    // Null when the parent is null or stands in no tree; the callers' dynamic_cast then gives null
    // as well, and they leave the node unfilled.
    TCustomQzTree* tree = parent ? parent->GetParentTree() : nullptr;
    if (!tree) return nullptr;
    return tree->AddChild(parent->IsRoot() ? nullptr : parent, &nodeClass);
}

// Hands out a shared pointer, so the console stays alive while a caller uses it. It can be null,
// which is why callers test it first.
std::shared_ptr<ContentsIntf::IContents> Contents() {
    return ContentsInterface;
}

// The icon `index` of a catalog root (0 large, 1 small) as a picture; null without one.
QImage RootIcon(const TQzContentsRootNode* root, int index) {
    // Data that cannot be decoded also ends as a null image, so the pages fall back to their own
    // picture in that case too.
    if (!root || root->GetIcon(index).isEmpty()) return QImage();
    return QImage::fromData(root->GetIcon(index));
}

// The width of one record in m_nodeState, which is a plain run of node IDs without separators.
constexpr qsizetype GuidBytes = 16;

// Only the address matters: it is unique in the process and so identifies this module when
// pictures are looked up. The value is not used.
int CatalogUiModuleMarker;

} // namespace

void* CatalogUiModule() {
    return &CatalogUiModuleMarker;
}

void CheckCreateFromResName(QImage& bitmap, void* module, const QString& name) {
    bitmap = LoadBitmapResource(module ? module : CatalogUiModule(), name);
}

// --- Documents ---

TSimpleDocument::TSimpleDocument(const QString& caption, const QString& id) : m_caption(caption), m_id(id) {}

TCommonDocument::TCommonDocument(const QString& caption, const QString& id, const QString& largeImage,
                                 const QString& smallImage, void* module)
    : TSimpleDocument(caption, id) {
    if (!largeImage.isEmpty()) CheckCreateFromResName(m_largeImage, module, largeImage);
    if (!smallImage.isEmpty()) CheckCreateFromResName(m_smallImage, module, smallImage);
}

// --- Pages ---

QWidget* TCustomContentsPage::GetDisplayControl() {
    // The control is asked for on first use and then remembered; after a null answer the next call
    // tries again.
    if (!m_displayControl) m_displayControl = CheckCreateDisplayControl();
    return m_displayControl;
}

void TCustomContentsPage::GetPageTree(TCustomQzNode* parent) {
    if (auto* node = dynamic_cast<TQzTextNode*>(AddUnder(parent, TCustomQzDocumentNode::StaticClass())))
        node->SetText(GetCaption());
}

bool TCustomContentsPage::GetIsActive() {
    const auto contents = Contents();
    if (!contents) return false;
    // Compares the objects behind the interfaces, since two interface pointers to one object need
    // not be equal.
    const auto active = contents->GetActivePage();
    return active && active->GetObjectInstance() == this;
}

// --- Groups ---

int TCustomContentsGroup::Add(const std::shared_ptr<IContentsPage>& page, bool visible) {
    // A null page or one already in the group is refused with -1, and no hooker hears of it.
    if (!page || m_pages.IndexOf(page) >= 0) return -1;
    const int index = m_pages.Add(page);
    // The page is in the list and knows its group before the hookers are told, so they can
    // navigate from it. For a group not held by a shared_ptr, lock() gives null, where
    // shared_from_this() would throw.
    page->SetParentGroup(weak_from_this().lock());
    if (const auto contents = Contents())
        contents->NotifyHookers(page, visible ? nfPageAdded : nfHiddenPageAdded);
    return index;
}

void TCustomContentsGroup::GetGroupNode(TCustomQzNode* parent, TCustomQzNode*& groupNode) {
    groupNode = AddUnder(parent, TQzFolderNode::StaticClass());
    if (auto* folder = dynamic_cast<TQzFolderNode*>(groupNode)) {
        folder->SetText(GetCaption());
        folder->SetHint(GetHint());
    }
}

std::shared_ptr<IContentsPage> TCustomContentsGroup::GetPages(int index) {
    return Supports<IContentsPage>(m_pages.Get(index));
}

void TCustomContentsGroup::RemovePage(const std::shared_ptr<IContentsPage>& page) {
    if (!page || m_pages.IndexOf(page) < 0) return;
    const auto contents = Contents();
    // Sent before the removal, so hookers still find the page in its group.
    if (contents) contents->NotifyHookers(page, nfPageRemoving);
    m_pages.Remove(page);
    if (contents) {
        const auto active = contents->GetActivePage();
        // Once the page has left the group it may not stay the console's active page.
        if (active && active->GetObjectInstance() == page->GetObjectInstance())
            contents->SetActivePage(nullptr);
    }
}

// --- Producers ---

TCustomContentsProducer::TCustomContentsProducer() {
    if (const auto contents = Contents()) contents->AddHooker(GetInterface<IContentsNotifier>());
}

// The counterpart of the constructor's AddHooker; with the console already gone there is nothing
// to take back.
TCustomContentsProducer::~TCustomContentsProducer() {
    if (const auto contents = Contents()) contents->RemoveHooker(GetInterface<IContentsNotifier>());
}

TCustomSingleGroupProducer::TCustomSingleGroupProducer(const QString& caption, const QString& groupID,
                                                       const QString& largeImage, const QString& smallImage,
                                                       void* module)
    : m_caption(caption), m_groupID(groupID), m_module(module), m_largeImage(largeImage),
      m_smallImage(smallImage) {}

void TCustomSingleGroupProducer::InitGroups() {
    const auto contents = Contents();
    if (!contents) return;
    // A group with this ID may already be in the console, from an earlier call or from elsewhere.
    // It is adopted instead of adding a second one, so repeated calls do no harm.
    if (const auto existing = contents->GroupByID(m_groupID)) {
        if (!m_group) m_group = existing;
        return;
    }
    m_group =
        std::make_shared<TCustomContentsGroup>(m_caption, m_groupID, m_largeImage, m_smallImage, m_module);
    contents->AddGroup(m_group);
}

void TCustomSingleGroupProducer::GroupRemoving(const std::shared_ptr<IContentsGroup>& group) {
    // Drops the reference to the group being removed, so that a later InitGroups can adopt or
    // create one afresh.
    if (m_group && group && group->GetObjectInstance() == m_group->GetObjectInstance()) m_group.reset();
}

// --- Tree pages ---

TCustomTreeContentsPage::TCustomTreeContentsPage(const QString& caption, const QString& id,
                                                 TCustomQzContents* contents, TQzContentsRootNode* rootNode,
                                                 const QString& largeImage, const QString& smallImage,
                                                 void* module)
    : TCustomContentsPage(caption, id, largeImage, smallImage, module), m_contents(contents),
      m_rootNode(rootNode) {}

TCustomTreeContentsPage::~TCustomTreeContentsPage() {
    ReleaseDisplayControl();
}

void TCustomTreeContentsPage::ReleaseDisplayControl() {
    // Uses the Find function and not Get_DisplayControl, which would ask for a control if the page
    // had none yet. The frame is detached only while it shows this page's catalog; another page's
    // tree stays as it is.
    TfraTreeViewPage* frame = FindTreeContentsDisplayControl();
    if (frame && m_contents && frame->Tree()->GetSourceTree() == m_contents)
        frame->Tree()->SetSourceTree(nullptr);
}

bool TCustomTreeContentsPage::GetReadOnly() {
    TQzContentsRootNode* root = GetRootNode();
    // A page without a root counts as read-only.
    return !root || root->IsProtected();
}

QImage TCustomTreeContentsPage::GetLargeImage() {
    const QImage icon = RootIcon(GetRootNode(), 0);
    return icon.isNull() ? TCustomContentsPage::GetLargeImage() : icon;
}

QImage TCustomTreeContentsPage::GetSmallImage() {
    const QImage icon = RootIcon(GetRootNode(), 1);
    return icon.isNull() ? TCustomContentsPage::GetSmallImage() : icon;
}

QWidget* TCustomTreeContentsPage::CheckCreateDisplayControl() {
    return GetTreeContentsDisplayControl();
}

TfraTreeViewPage* TCustomTreeContentsPage::Get_DisplayControl() {
    return qobject_cast<TfraTreeViewPage*>(GetDisplayControl());
}

bool TCustomTreeContentsPage::FrameShowsPage() {
    TfraTreeViewPage* frame = Get_DisplayControl();
    TQzContentsRootNode* root = GetRootNode();
    if (!frame || !root) return false;
    TQzVirtualTree* tree = frame->Tree();
    // Comparing the tree alone is not enough: a file node page is a branch of its owner's catalog,
    // so pages can share one tree and differ only in the folder node shown.
    return tree->GetSourceTree() == root->GetParentTree() && tree->GetCurFolderNode() == root;
}

std::shared_ptr<IContentsDocument> TCustomTreeContentsPage::GetActiveDocument() {
    std::shared_ptr<IContentsDocument> document;
    if (FrameShowsPage()) document = Get_DisplayControl()->GetActiveDocument();
    // Besides answering, each call records the document for RestoreNodeState to focus later. If
    // the frame shows something else or no document is active, the remembered ID becomes empty.
    m_lastDocumentID = document ? document->GetID() : QString();
    return document;
}

std::shared_ptr<IContentsDocument> TCustomTreeContentsPage::GetDocumentByID(const QString& id) {
    TQzContentsRootNode* root = GetRootNode();
    TGUID nodeID;
    // An ID that is not GUID text cannot name a node, so the answer is null and not an exception.
    if (!root || !TryStringToGUID(id, nodeID)) return nullptr;
    TCustomQzContentNode* node = root->GetNodeByID(nodeID);
    return node ? Supports<IContentsDocument>(node->QueryInterface(IContentsDocument::IID)) : nullptr;
}

void TCustomTreeContentsPage::GetPageTree(TCustomQzNode* parent) {
    auto* fileNode = dynamic_cast<TQzContentsFileNode*>(AddUnder(parent, TQzContentsFileNode::StaticClass()));
    TQzContentsRootNode* root = GetRootNode();
    if (!fileNode || !root) return;
    // The file node first takes the root's own properties, then the nodes below the root are
    // copied under it. Without a root it stays in the tree as added.
    fileNode->Assign(*root);
    fileNode->GetParentTree()->CopyTo(root, fileNode, naAddChildren, true);
}

void TCustomTreeContentsPage::SetActiveDocument(const std::shared_ptr<IContentsDocument>& document) {
    if (TfraTreeViewPage* frame = Get_DisplayControl()) frame->SetActiveDocument(document);
}

void TCustomTreeContentsPage::SetContents(const TCustomQzContents& contents) {
    if (m_contents) m_contents->Assign(contents);
}

void TCustomTreeContentsPage::OnPageActivate() {
    TfraTreeViewPage* frame = Get_DisplayControl();
    if (!frame) return;
    frame->LargeImages().Clear();
    frame->LargeImages().Add(GetLargeImage());
    TQzHeadedPage* info = frame->ContentsInfo();
    TQzContentsRootNode* root = GetRootNode();
    std::vector<QImage> catalogImages;
    if (root) {
        info->Header().Title().SetText(root->GetText());
        info->Header().Subtitle().SetText(root->Hint());
        if (TContentsImageList* images = root->GetImages())
            for (int i = 0; i < images->Count(); ++i)
                catalogImages.push_back(images->Image(i));
        frame->ResetNodeImages(catalogImages);
    } else {
        info->Header().Title().SetText(QString());
        info->Header().Subtitle().SetText(QString());
    }
    TQzVirtualTree* tree = frame->Tree();
    tree->BeginUpdate();
    TCustomQzTree* catalog = root ? root->GetParentTree() : GetContents();
    // The source tree is set before the current folder, because the folder is a node of that tree.
    // A tree already in place is not set again.
    if (tree->GetSourceTree() != catalog) tree->SetSourceTree(catalog);
    tree->SetCurFolderNode(root);
    tree->EndUpdate();
    // Comes last: expanding and focusing need the frame to show this page's nodes already.
    RestoreNodeState();
}

void TCustomTreeContentsPage::OnPageDeactivate() {
    SaveNodeState();
}

void TCustomTreeContentsPage::SaveNodeState() {
    m_nodeState.clear();
    TfraTreeViewPage* frame = Get_DisplayControl();
    TCustomQzTree* catalog = frame ? frame->Tree()->GetSourceTree() : nullptr;
    // If the frame no longer shows this page, its expansion belongs to another one, and the state
    // stays empty. So this has to run before the next page takes over the frame.
    if (catalog && FrameShowsPage()) {
        TQzVirtualTree* tree = frame->Tree();
        catalog->IterateSubtree(
            GetRootNode(),
            [&](TCustomQzTree&, TCustomQzNode& node, bool&) {
                auto* content = dynamic_cast<TCustomQzContentNode*>(&node);
                // IDs are kept instead of pointers, so a node that has gone by the time of
                // restoring is merely not found.
                if (content && tree->IsExpandedNode(content)) m_nodeState.append(content->ID().ToBytes());
            },
            false);
    }
    // Called for its side effect: it records the active document's ID in m_lastDocumentID.
    GetActiveDocument();
}

void TCustomTreeContentsPage::RestoreNodeState() {
    TfraTreeViewPage* frame = Get_DisplayControl();
    if (!frame) return;
    TQzVirtualTree* tree = frame->Tree();
    TQzContentsRootNode* root = GetRootNode();
    tree->BeginUpdate();
    // Steps through the IDs 16 bytes at a time: three expanded nodes give 48 bytes, read at 0, 16
    // and 32. IDs no longer under the root are skipped. Nodes are only expanded here, none is
    // collapsed.
    for (qsizetype at = 0; root && at + GuidBytes <= m_nodeState.size(); at += GuidBytes)
        if (TCustomQzContentNode* node = root->GetNodeByID(TGUID::FromBytes(m_nodeState.mid(at, GuidBytes))))
            tree->SetExpandedNode(node, true);
    tree->EndUpdate();
    frame->FocusByDocumentID(m_lastDocumentID);
}

void TCustomTreeContentsPage::DoExpandCollapse(TConsoleAction action) {
    TfraTreeViewPage* frame = Get_DisplayControl();
    if (!frame) return;
    TQzVirtualTree* tree = frame->Tree();
    // The two node actions work on the focused node's branch and do nothing without one; the two
    // full actions take the whole tree.
    TCustomQzNode* focused = tree->GetFocusedQzNode();
    tree->BeginUpdate();
    switch (action) {
    case actFullExpand:
        tree->FullExpand();
        break;
    case actFullCollapse:
        tree->FullCollapse();
        break;
    case actNodeExpand:
        if (focused) tree->FullExpand(focused);
        break;
    case actNodeCollapse:
        if (focused) tree->FullCollapse(focused);
        break;
    default:
        break;
    }
    tree->EndUpdate();
}

void TCustomTreeContentsPage::ActionExecute(TConsoleAction action, Variant& params, bool& handled) {
    const auto contents = Contents();
    // Only the active page reacts. The test stands before Get_DisplayControl, so an inactive page
    // does not ask for a frame.
    if (!contents || !GetIsActive()) return;
    TfraTreeViewPage* frame = Get_DisplayControl();
    TQzContentsRootNode* root = GetRootNode();
    switch (action) {
    case actRunModule:
        if (const auto document = GetActiveDocument(); document && document->GetRunEnabled()) document->Run();
        break;
    case actShowAppHelp:
        // A string already in params is left alone. Otherwise the root's help file goes into
        // params and handled becomes false, which passes the action on with that file name.
        if (!params.IsString() && root) {
            params = Variant(root->GetHelpFile());
            handled = false;
        }
        break;
    case actFullExpand:
    case actFullCollapse:
    case actNodeExpand:
    case actNodeCollapse:
        DoExpandCollapse(action);
        break;
    case actNodeDelete:
        if (frame) frame->DoNodeDelete();
        break;
    case actNodeRename:
        if (frame) frame->DoNodeRename();
        break;
    case actAddFolder:
    case actAddRootFolder:
        if (frame) frame->DoAddFolder(action == actAddRootFolder);
        break;
    case actSetStartPage: {
        TContentsFormSettings& settings = ContentsFormSettings();
        const auto active = contents->GetActivePage();
        // Page and document are written together, with empty text where there is none, so an
        // earlier start item does not remain beside a new start page.
        settings.SetStringOption(csoStartPage, active ? active->GetID() : QString());
        const auto document = GetActiveDocument();
        settings.SetStringOption(csoStartItem, document ? document->GetID() : QString());
        break;
    }
    case actAddToFavFromContents:
        if (auto* node =
                frame ? dynamic_cast<TCustomQzContentNode*>(frame->Tree()->GetFocusedQzNode()) : nullptr) {
            // The focused node travels in params, with handled false to pass the action on.
            // Without a focused content node both stay as they came.
            params = Variant::FromObject(node);
            handled = false;
        }
        break;
    default:
        break;
    }
}

void TCustomTreeContentsPage::UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) {
    // A true condition both enables and shows the action. A false one only disables it and leaves
    // its visibility as the caller passed it.
    auto state = [&](TConsoleAction action, bool condition) {
        if (condition) {
            enabled.set(action);
            visible.set(action);
        } else {
            enabled.reset(action);
        }
    };
    TfraTreeViewPage* frame = Get_DisplayControl();
    TQzVirtualTree* tree = frame ? frame->Tree() : nullptr;
    TCustomQzNode* focused = tree ? tree->GetFocusedQzNode() : nullptr;
    // Counts the children the tree shows, so a folder holding hidden nodes alone offers nothing to
    // expand. A focused node implies a tree, which makes the dereference valid.
    const bool hasChildren = focused && !tree->Model().ShownChildren(focused).empty();
    const bool expanded = hasChildren && tree->IsExpandedNode(focused);
    // At most one of the pair is enabled: an expanded folder offers collapse, a collapsed one
    // expand, and a leaf neither.
    state(actNodeExpand, hasChildren && !expanded);
    state(actNodeCollapse, hasChildren && expanded);
    state(actFullExpand, tree && !tree->IsFullExpanded());
    state(actFullCollapse, tree && !tree->IsFullCollapsed());
    TQzContentsRootNode* root = GetRootNode();
    state(actShowAppHelp, root && !root->GetHelpFile().isEmpty());
}

void TCustomTreeContentsPage::SaveChanges() {
    auto* fileNode = dynamic_cast<TQzContentsFileNode*>(GetRootNode());
    // Only an unprotected file node with a path can be saved here; for other roots the call does
    // nothing.
    if (!fileNode || fileNode->IsProtected() || fileNode->GetPath().isEmpty()) return;
    // The file node is just a branch of a larger catalog, so a catalog of its own is built from
    // its properties and children, and that one is saved. The node's GUID chooses how it is
    // created.
    const std::unique_ptr<TCustomQzContents> catalog =
        CreateContentsByType(ctDefault, fileNode->GetCryptGUID());
    catalog->GetRootNode()->Assign(*fileNode);
    catalog->CopyTo(fileNode, catalog->GetRootNode(), naAddChildren, true);
    catalog->SaveToFile(fileNode->GetPath());
}

void TCustomTreeContentsPage::CheckAutoRun() {
    TQzContentsRootNode* root = GetRootNode();
    const auto contents = Contents();
    if (!GetContents() || !root || !contents) return;
    // The documents are gathered first and run after the walk, because running one could change
    // the tree being walked.
    std::vector<TCustomQzDocumentNode*> autoRun;
    root->GetParentTree()->IterateSubtree(
        root,
        [&autoRun](TCustomQzTree&, TCustomQzNode& node, bool&) {
            auto* document = dynamic_cast<TCustomQzDocumentNode*>(&node);
            if (document && (document->GetOptions() & cdoAutoRun)) autoRun.push_back(document);
        },
        false);
    // The try surrounds the whole loop: the first document that throws ends the run, and those
    // after it are not started.
    try {
        for (TCustomQzDocumentNode* document : autoRun)
            contents->RunNode(document, nullptr, mfsDefault, rpmDefault);
    } catch (const std::exception& e) {
        ErrorMsg(GetCaption() + QStringLiteral("- Error: \n\n") + ExceptionText(e));
    }
}

// --- File pages ---

TContentsFilePage::TContentsFilePage(const QString& caption, const QString& id, const QString& largeImage,
                                     const QString& smallImage, void* module)
    : TCustomTreeContentsPage(caption, id, nullptr, nullptr, largeImage, smallImage, module),
      m_ownContents(std::make_unique<TQzContents>()) {
    // The base is constructed before m_ownContents exists, so it gets null pointers and the real
    // ones are set here.
    m_contents = m_ownContents.get();
    m_rootNode = m_ownContents->GetRootNode();
}

// The owned catalog is destroyed before the base destructor runs. The release repeated there only
// compares pointers, and finds the frame detached already.
TContentsFilePage::~TContentsFilePage() {
    ReleaseDisplayControl(); // while the catalog is still there
}

void TContentsFilePage::SetFileName(const QString& fileName) {
    // Setting the same name again does not reread the file; CheckFile does that.
    if (fileName == m_fileName) return;
    m_fileName = fileName;
    CheckFile();
}

void TContentsFilePage::CheckFile() {
    if (m_fileName.isEmpty()) return;
    // The root takes the page's ID and caption however the file went.
    auto identify = [this] {
        if (TQzContentsRootNode* root = GetRootNode()) {
            root->SetID(StringToGUID(GetID()));
            root->SetText(GetCaption());
        }
    };
    // Reset on each attempt, so a page that failed once becomes writable again after a good read.
    m_readFailed = false;
    if (QFileInfo::exists(m_fileName)) {
        try {
            m_contents->LoadFromFile(m_fileName);
        } catch (const std::exception& e) {
            // The file stays as it is: the page shows what it could not read and saves nothing.
            m_readFailed = true;
            // Drops the nodes read before the failure, so that no half-loaded catalog is shown.
            m_contents->Clear();
            ErrorMsg(GetCaption() + QStringLiteral(": Error reading configuration file!\n\n") +
                     ExceptionText(e));
        }
    } else {
        // A missing file is no error: the page starts empty and the file is created at once. If
        // that fails, the root still gets its identity before the exception goes on.
        m_contents->Clear();
        try {
            SaveChanges();
        } catch (...) {
            identify();
            throw;
        }
    }
    identify();
}

bool TContentsFilePage::GetReadOnly() {
    return m_readFailed || TCustomTreeContentsPage::GetReadOnly();
}

void TContentsFilePage::SaveChanges() {
    // After a failed read the catalog in memory is empty, and saving it would overwrite the file
    // that could not be read.
    if (m_readFailed) return;
    m_contents->SetCaption(GetCaption());
    m_contents->SetHint(GetHint());
    // Without a file name the caption and hint are still set, but nothing is written.
    if (!m_fileName.isEmpty()) m_contents->SaveToFile(m_fileName);
}

TContentsFileNodePage::TContentsFileNodePage(TCustomQzContents* ownerContents, const TGUID& id,
                                             QIODevice& stream, bool, TQzContentsType contentsType)
    : TCustomTreeContentsPage(QString(), QString(), ownerContents, nullptr) {
    // The stream is read into a temporary catalog first. If reading throws, the owner's catalog
    // has not been touched, as the file node is added only afterwards.
    const std::unique_ptr<TCustomQzContents> read = CreateContentsByType(contentsType, id);
    read->LoadFromStream(stream);
    auto* fileNode = static_cast<TQzContentsFileNode*>(
        ownerContents->AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    m_rootNode = fileNode;
    fileNode->Assign(*read->GetRootNode());
    ownerContents->CopyTo(read->GetRootNode(), fileNode, naAddChildren, true);
    // Set after Assign, so the protection asked about is that of the filled node. A protected node
    // gets GUID_NULL in place of the ID used for reading.
    fileNode->SetCryptGUID(fileNode->IsProtected() ? GUID_NULL : id);
    // The base was constructed with empty texts, because the caption and ID are known only once
    // the stream has been read.
    m_caption = fileNode->GetText();
    m_id = fileNode->GetID();
}

TQzContentsFileNode* TContentsFileNodePage::GetContentsFileNode() {
    return dynamic_cast<TQzContentsFileNode*>(GetRootNode());
}

// --- Functions ---

std::unique_ptr<TCustomQzContents> CreateContentsByType(TQzContentsType, const TGUID& id) {
    // The GUID alone makes the choice: GUID_NULL gives a catalog constructed without one.
    return id == GUID_NULL ? std::make_unique<TQzContents>() : std::make_unique<TQzContents>(id);
}

// Finds a node's picture in the tree's image list. Indexes 0 and 1 are the closed and opened
// folder, document types start at 3, and the catalog's own pictures follow them. With 10 document
// types, catalog picture 2 becomes 10 + 2 + 3 = 15. Favourites use their document type's picture
// even when they carry an image index. A class found among the document types goes before the
// folder pictures, and a node matching nothing gets a negative index.
int GetTreeContentsImageIndex(TCustomQzNode* node, bool opened) {
    if (!node) return -1;
    int index;
    auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    if (!document)
        index = ConsoleDocTypes().IndexOf(node->ClassName());
    else if (document->GetImageIndex() < 0 || dynamic_cast<TQzFavNode*>(document))
        index = document->GetDocTypeIndex();
    else
        index = ConsoleDocTypes().Count() + document->GetImageIndex();
    if (index >= 0) return index + 3;
    if (dynamic_cast<TQzFolderNode*>(node) || dynamic_cast<TQzContentsRootNode*>(node)) return opened ? 1 : 0;
    return index;
}
