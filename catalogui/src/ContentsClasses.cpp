#include "catalogui/ContentsClasses.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/BitmapResources.h>
#include <coreui/QzDialogs.h>

namespace {

// The node's catalog: a new last child of `parent`, at the top level under the catalog's root.
TCustomQzNode* AddUnder(TCustomQzNode* parent, const TClassInfo& nodeClass) {
    TCustomQzTree* tree = parent ? parent->GetParentTree() : nullptr;
    if (!tree) return nullptr;
    return tree->AddChild(parent->IsRoot() ? nullptr : parent, &nodeClass);
}

// Copies of every node below `source` (same classes), under `target` of another tree.
void CopyChildren(const TCustomQzNode* source, TCustomQzNode* target) {
    TCustomQzTree* tree = target->GetParentTree();
    for (TCustomQzNode* child = source->GetFirstChild(); child; child = child->GetNextSibling()) {
        TCustomQzNode* copy = tree->AddChild(target, &child->ClassType());
        copy->Assign(*child);
        CopyChildren(child, copy);
    }
}

std::shared_ptr<ContentsIntf::IContents> Contents() {
    return ContentsInterface;
}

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
    const auto active = contents->GetActivePage();
    return active && active->GetObjectInstance() == this;
}

// --- Groups ---

int TCustomContentsGroup::Add(const std::shared_ptr<IContentsPage>& page, bool visible) {
    if (!page || m_pages.IndexOf(page) >= 0) return -1;
    const int index = m_pages.Add(page);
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
    if (contents) contents->NotifyHookers(page, nfPageRemoving);
    m_pages.Remove(page);
    if (contents) {
        const auto active = contents->GetActivePage();
        if (active && active->GetObjectInstance() == page->GetObjectInstance())
            contents->SetActivePage(nullptr);
    }
}

// --- Producers ---

TCustomContentsProducer::TCustomContentsProducer() {
    if (const auto contents = Contents()) contents->AddHooker(GetInterface<IContentsNotifier>());
}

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
    if (const auto existing = contents->GroupByID(m_groupID)) {
        if (!m_group) m_group = existing;
        return;
    }
    m_group =
        std::make_shared<TCustomContentsGroup>(m_caption, m_groupID, m_largeImage, m_smallImage, m_module);
    contents->AddGroup(m_group);
}

void TCustomSingleGroupProducer::GroupRemoving(const std::shared_ptr<IContentsGroup>& group) {
    if (m_group && group && group->GetObjectInstance() == m_group->GetObjectInstance()) m_group.reset();
}

// --- Tree pages ---

TCustomTreeContentsPage::TCustomTreeContentsPage(const QString& caption, const QString& id,
                                                 TCustomQzContents* contents, TQzContentsRootNode* rootNode)
    : TCustomContentsPage(caption, id, QString(), QString()), m_contents(contents), m_rootNode(rootNode) {}

bool TCustomTreeContentsPage::GetReadOnly() {
    TQzContentsRootNode* root = GetRootNode();
    return !root || root->IsProtected();
}

std::shared_ptr<IContentsDocument> TCustomTreeContentsPage::GetDocumentByID(const QString& id) {
    TQzContentsRootNode* root = GetRootNode();
    TGUID nodeID;
    if (!root || !TryStringToGUID(id, nodeID)) return nullptr;
    TCustomQzContentNode* node = root->GetNodeByID(nodeID);
    return node ? Supports<IContentsDocument>(node->QueryInterface(IContentsDocument::IID)) : nullptr;
}

void TCustomTreeContentsPage::GetPageTree(TCustomQzNode* parent) {
    auto* fileNode = dynamic_cast<TQzContentsFileNode*>(AddUnder(parent, TQzContentsFileNode::StaticClass()));
    TQzContentsRootNode* root = GetRootNode();
    if (!fileNode || !root) return;
    fileNode->Assign(*root);
    CopyChildren(root, fileNode);
}

void TCustomTreeContentsPage::CheckAutoRun() {
    TQzContentsRootNode* root = GetRootNode();
    const auto contents = Contents();
    if (!GetContents() || !root || !contents) return;
    std::vector<TCustomQzDocumentNode*> autoRun;
    root->GetParentTree()->IterateSubtree(
        root,
        [&autoRun](TCustomQzTree&, TCustomQzNode& node, bool&) {
            auto* document = dynamic_cast<TCustomQzDocumentNode*>(&node);
            if (document && (document->GetOptions() & cdoAutoRun)) autoRun.push_back(document);
        },
        false);
    try {
        for (TCustomQzDocumentNode* document : autoRun)
            contents->RunNode(document, nullptr, mfsDefault, rpmDefault);
    } catch (const std::exception& e) {
        ErrorMsg(GetCaption() + QStringLiteral("- Error: \n\n") + QString::fromUtf8(e.what()));
    }
}

// --- Functions ---

std::unique_ptr<TCustomQzContents> CreateContentsByType(TQzContentsType, const TGUID& id) {
    return id == GUID_NULL ? std::make_unique<TQzContents>() : std::make_unique<TQzContents>(id);
}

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
