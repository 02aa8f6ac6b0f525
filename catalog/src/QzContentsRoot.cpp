/*
 * Implements the root nodes of a contents tree: the general root, a root that stands for a
 * contents file with its path and alias, and an editor root. A root keeps the data that belongs to
 * the contents as a whole and is where folders, documents and modules are added. The add methods
 * pick a node class, have it checked, let AddNode hang the node into the tree and then fill it.
 * The search by id covers the subtree under the root.
 */
#include "catalog/QzContentsRoot.h"

#include "catalog/QzContents.h"

#include <QFileInfo>

// ---------------------------------------------------------------- root

const TClassInfo& TQzContentsRootNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzContentsRootNode>(QStringLiteral("TQzContentsRootNode"),
                                                                      &TCustomQzContentNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

TQzContentsRootNode::TQzContentsRootNode()
    : m_images(new TContentsImageList()), m_fileList(std::make_unique<TQzFileList>()),
      m_params(std::make_unique<TQzParams>(this)), m_userParams(std::make_unique<TQzParams>(this)) {}

TQzContentsRootNode::~TQzContentsRootNode() = default;

const QByteArray& TQzContentsRootNode::GetIcon(int index) const {
    // Static, so that the returned reference stays valid for an index other than 0 and 1 as well.
    static const QByteArray none;
    return index == 0 || index == 1 ? m_icons[index] : none;
}

void TQzContentsRootNode::SetIcon(int index, const QByteArray& icon) {
    if (index == 0 || index == 1) m_icons[index] = icon;
}

TCustomQzContentNode* TQzContentsRootNode::AddNode(TCustomQzContentNode* parent,
                                                   const TClassInfo& nodeClass) {
    TCustomQzTree* tree = GetParentTree();
    if (!tree) throw EQzTreeError(QStringLiteral("Корневой узел содержания не принадлежит дереву"));
    // A root that is the tree's own root stands for the top level; a file root hung into another
    // tree takes the new nodes itself.
    TCustomQzNode* at = parent ? static_cast<TCustomQzNode*>(parent) : (IsRoot() ? nullptr : this);
    // The cast is unchecked, so callers must have made sure that nodeClass derives from
    // TCustomQzContentNode.
    return static_cast<TCustomQzContentNode*>(tree->AddChild(at, &nodeClass));
}

TCustomQzContentNode* TQzContentsRootNode::AddFolder(TCustomQzContentNode* parent, const QString& caption,
                                                     const QString& hint) {
    // The class is chosen in three steps: this root's own setting, then the default of the
    // contents tree, then TQzFolderNode when the tree is of another kind.
    const TClassInfo* nodeClass = m_folderClass;
    if (!nodeClass) {
        auto* contents = GetContents();
        nodeClass = contents ? &contents->GetDefaultFolderClass() : &TQzFolderNode::StaticClass();
    }
    if (!nodeClass->InheritsFrom(TCustomQzContentNode::StaticClass()))
        throw EQzTreeError(
            QStringLiteral("Класс %1 не является классом узла содержания").arg(nodeClass->Name()));
    TCustomQzContentNode* node = AddNode(parent, *nodeClass);
    node->SetText(caption);
    node->SetHint(hint);
    return node;
}

TCustomQzDocumentNode* TQzContentsRootNode::AddDocumentNode(TCustomQzContentNode* parent,
                                                            const TClassInfo* nodeClass,
                                                            const QString& caption, const QString& hint,
                                                            const TParams* params) {
    // Documents are leaves. A null parent passes this test, because casting null gives null, and
    // leaves the choice of the level to AddNode.
    if (dynamic_cast<TCustomQzDocumentNode*>(parent))
        throw EQzTreeError(QStringLiteral("Class %1 can't contain children!").arg(parent->ClassName()));
    if (!nodeClass) nodeClass = m_documentClass;
    if (!nodeClass) {
        auto* contents = GetContents();
        nodeClass = contents ? &contents->GetDefaultDocumentClass() : &TCustomQzDocumentNode::StaticClass();
    }
    // Checked before AddNode, so a wrong class leaves no node behind in the tree.
    if (!nodeClass->InheritsFrom(TCustomQzDocumentNode::StaticClass()))
        throw EQzTreeError(QStringLiteral("Класс %1 не является классом документа").arg(nodeClass->Name()));
    auto* node = static_cast<TCustomQzDocumentNode*>(AddNode(parent, *nodeClass));
    node->SetText(caption);
    node->SetHint(hint);
    if (params) node->SetParams(*params);
    return node;
}

TCustomQzDocumentNode* TQzContentsRootNode::AddModule(TCustomQzContentNode* parent, const QString& caption,
                                                      const QString& hint, TDocumentRunMode runMode,
                                                      const TParams* params) {
    const TClassInfo* nodeClass = m_moduleClass;
    if (!nodeClass) {
        auto* contents = GetContents();
        nodeClass = contents ? &contents->GetDefaultModuleClass() : &TQzModuleNode::StaticClass();
    }
    // The class is passed explicitly, so m_documentClass plays no part here. It has to be a
    // document class: SetDefaultModuleClass accepts other content classes too, but AddDocumentNode
    // throws for them.
    TCustomQzDocumentNode* node = AddDocumentNode(parent, nodeClass, caption, hint, params);
    node->SetRunMode(runMode);
    return node;
}

TCustomQzContentNode* TQzContentsRootNode::GetNodeByID(const TGUID& id) const {
    TCustomQzTree* tree = GetParentTree();
    if (!tree) return nullptr;
    TCustomQzContentNode* found = nullptr;
    tree->IterateSubtree(
        const_cast<TQzContentsRootNode*>(this),
        [&](TCustomQzTree&, TCustomQzNode& node, bool& abort) {
            auto* content = dynamic_cast<TCustomQzContentNode*>(&node);
            if (content && content->ID() == id) {
                found = content;
                // Ends the walk at the first match; if an id occurs twice, the node visited first
                // wins.
                abort = true;
            }
        },
        false);
    return found;
}

// Joins the captions from this root down to the node with hyphens: root "Main", folder "Sales" and
// node "June" give "Main-Sales-June". With all set, the climb goes on past this root to the tree's
// own root, which makes a difference for a file root hung into another tree.
QString TQzContentsRootNode::GetFullNodeText(const TCustomQzContentNode* node, bool all) const {
    if (!node) return {};
    QString text = node->GetText();
    const TCustomQzNode* at = node;
    while (at != this || all) {
        if (at->IsRoot()) break;
        const TCustomQzNode* parent = at->GetParent();
        // Top-level nodes report no parent, so the tree's root is taken instead to get its caption
        // in as well.
        if (!parent) parent = at->GetParentTree() ? at->GetParentTree()->GetRootNode() : nullptr;
        if (!parent) break;
        if (auto* textNode = dynamic_cast<const TQzTextNode*>(parent))
            text = textNode->GetText() + u'-' + text;
        at = parent;
    }
    return text;
}

void TQzContentsRootNode::Assign(const TPersistent& source) {
    TCustomQzContentNode::Assign(source);
    if (auto* other = dynamic_cast<const TQzContentsRootNode*>(&source)) {
        if (other == this) return;
        // The content is copied into the existing list and parameter objects, so pointers to them
        // stay valid and the two roots do not share them.
        m_fileList->Assign(*other->m_fileList);
        m_helpFile = other->m_helpFile;
        m_icons[0] = other->m_icons[0];
        m_icons[1] = other->m_icons[1];
        m_paramStrings = other->m_paramStrings;
        m_params->Assign(*other->m_params);
        m_images->Assign(*other->m_images);
        m_userParams->Assign(*other->m_userParams);
    }
}

// ---------------------------------------------------------------- file root

const TClassInfo& TQzContentsFileNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzContentsFileNode>(QStringLiteral("TQzContentsFileNode"),
                                                                      &TQzContentsRootNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

bool TQzContentsFileNode::IsProtected() const {
    // A file root counts as protected only when there is no file at its path and it has no crypt
    // GUID; an empty path counts as no file. Backslashes are turned round, on a copy, because
    // outside Windows Qt takes them as part of a name.
    return !QFileInfo(QString(m_path).replace(u'\\', u'/')).isFile() && m_cryptGUID == GUID_NULL;
}

void TQzContentsFileNode::Assign(const TPersistent& source) {
    TQzContentsRootNode::Assign(source);
    if (auto* other = dynamic_cast<const TQzContentsFileNode*>(&source)) {
        m_alias = other->m_alias;
        m_path = other->m_path;
        m_cryptGUID = other->m_cryptGUID;
    }
}

// ---------------------------------------------------------------- editor root

const TClassInfo& TCatalogEditRootNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TCatalogEditRootNode>(QStringLiteral("TCatalogEditRootNode"),
                                                                       &TQzContentsRootNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}
