/*
 * Implements the contents tree largely as a thin layer over its root node: caption, hint, help
 * file, id, file list, parameters and icons live in the root and are only forwarded here. The tree
 * itself holds the node classes that a root falls back on when it adds folders, modules or
 * documents, along with version and signature data. Navigation repeats the calls of the base tree
 * and narrows the result to content nodes.
 */
#include "catalog/QzContents.h"

namespace {

// Guards the three default class setters: an abstract class could not be created later, and the
// root casts new nodes to the content type without a check.
void CheckContentClass(const TClassInfo& nodeClass) {
    if (nodeClass.IsAbstract() || !nodeClass.InheritsFrom(TCustomQzContentNode::StaticClass()))
        throw EQzTreeError(
            QStringLiteral("Класс %1 не является классом узла содержания").arg(nodeClass.Name()));
}

TCustomQzContentNode* AsContent(TCustomQzNode* node) {
    return dynamic_cast<TCustomQzContentNode*>(node);
}

} // namespace

const TClassInfo& TCustomQzContents::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomQzContents>(QStringLiteral("TCustomQzContents"), &TQzTextTree::StaticClass())
            .Creatable()
            .Build();
    return info;
}

const TClassInfo& TQzContents::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzContents>(QStringLiteral("TQzContents"), &TCustomQzContents::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TCustomQzContents::TCustomQzContents()
    : m_moduleClass(&TQzModuleNode::StaticClass()), m_folderClass(&TQzFolderNode::StaticClass()),
      m_documentClass(&TCustomQzDocumentNode::StaticClass()) {
    SetDefaultNodeClass(&TQzModuleNode::StaticClass());
    SetTypedNodes(true);
    SetSignature(ContentsSignature);
    SetVersion(ContentsVersion::Current);
}

// Delegates first, so a tree with a crypt GUID gets the same node classes, signature and version
// as one without.
TCustomQzContents::TCustomQzContents(const TGUID& cryptGUID) : TCustomQzContents() {
    m_cryptGUID = cryptGUID;
}

TCustomQzContents::~TCustomQzContents() = default;

TQzContentsRootNode* TCustomQzContents::GetRootNode() const {
    // The unchecked cast relies on GetRootNodeClass: an override there must name a class derived
    // from TQzContentsRootNode.
    return static_cast<TQzContentsRootNode*>(TQzTextTree::GetRootNode());
}

const TClassInfo& TCustomQzContents::GetRootNodeClass() const {
    return TQzContentsRootNode::StaticClass();
}

QString TCustomQzContents::GetCaption() const {
    // The forwarding methods from here on take the root for granted and make no null check, so the
    // root must exist before one of them is called.
    return GetRootNode()->GetText();
}
void TCustomQzContents::SetCaption(const QString& caption) {
    GetRootNode()->SetText(caption);
}
QString TCustomQzContents::GetHint() const {
    return GetRootNode()->Hint();
}
void TCustomQzContents::SetHint(const QString& hint) {
    GetRootNode()->SetHint(hint);
}
QString TCustomQzContents::GetHelpFile() const {
    return GetRootNode()->GetHelpFile();
}
void TCustomQzContents::SetHelpFile(const QString& helpFile) {
    GetRootNode()->SetHelpFile(helpFile);
}
TGUID TCustomQzContents::GetID() const {
    return GetRootNode()->ID();
}
void TCustomQzContents::SetID(const TGUID& id) {
    GetRootNode()->SetID(id);
}
const TQzFileList& TCustomQzContents::GetFileList() const {
    // Refers to the root's own list, so the reference lasts no longer than that list; SetFileList
    // copies into it instead of replacing it.
    return *GetRootNode()->FileList();
}
void TCustomQzContents::SetFileList(const TQzFileList& list) {
    GetRootNode()->FileList()->Assign(list);
}
QStringList TCustomQzContents::GetParamStrings() const {
    return GetRootNode()->GetParamStrings();
}
void TCustomQzContents::SetParamStrings(const QStringList& lines) {
    GetRootNode()->SetParamStrings(lines);
}
QByteArray TCustomQzContents::GetIcon(int index) const {
    return GetRootNode()->GetIcon(index);
}
void TCustomQzContents::SetIcon(int index, const QByteArray& icon) {
    GetRootNode()->SetIcon(index, icon);
}

void TCustomQzContents::SetDefaultModuleClass(const TClassInfo& nodeClass) {
    CheckContentClass(nodeClass);
    m_moduleClass = &nodeClass;
}

void TCustomQzContents::SetDefaultFolderClass(const TClassInfo& nodeClass) {
    CheckContentClass(nodeClass);
    m_folderClass = &nodeClass;
}

void TCustomQzContents::SetDefaultDocumentClass(const TClassInfo& nodeClass) {
    CheckContentClass(nodeClass);
    m_documentClass = &nodeClass;
}

TCustomQzContentNode* TCustomQzContents::GetFirst() const {
    // AsContent turns a node of a foreign class into null, so a loop over these calls would stop
    // there as if the tree had ended.
    return AsContent(TCustomQzTree::GetFirst());
}
TCustomQzContentNode* TCustomQzContents::GetNext(const TCustomQzNode* node) const {
    return AsContent(TCustomQzTree::GetNext(node));
}
TCustomQzContentNode* TCustomQzContents::GetPrev(const TCustomQzNode* node) const {
    return AsContent(TCustomQzTree::GetPrev(node));
}
TCustomQzContentNode* TCustomQzContents::GetLast() const {
    return AsContent(TCustomQzTree::GetLast());
}
TCustomQzContentNode* TCustomQzContents::GetFirstChild(const TCustomQzNode* node) const {
    return AsContent(TCustomQzTree::GetFirstChild(node));
}
TCustomQzContentNode* TCustomQzContents::GetLastChild(const TCustomQzNode* node) const {
    return AsContent(TCustomQzTree::GetLastChild(node));
}
TCustomQzContentNode* TCustomQzContents::GetNextSibling(const TCustomQzNode* node) const {
    return AsContent(TCustomQzTree::GetNextSibling(node));
}
TCustomQzContentNode* TCustomQzContents::GetPrevSibling(const TCustomQzNode* node) const {
    return AsContent(TCustomQzTree::GetPrevSibling(node));
}

// Null is allowed and gives false; classes derived from TQzFolderNode count as folders too.
bool TCustomQzContents::IsFolderNode(const TCustomQzNode* node) {
    return dynamic_cast<const TQzFolderNode*>(node) != nullptr;
}

bool TCustomQzContents::IsModuleNode(const TCustomQzNode* node) {
    return dynamic_cast<const TQzModuleNode*>(node) != nullptr;
}

void TCustomQzContents::Assign(const TPersistent& source) {
    TQzTextTree::Assign(source);
    auto* other = dynamic_cast<const TCustomQzContents*>(&source);
    // A source that is not a contents tree gets only the base copy. For a contents tree the root's
    // data and the version fields follow, while this method leaves the crypt GUID and the default
    // node classes of the target alone.
    if (!other || other == this) return;
    GetRootNode()->Assign(*other->GetRootNode());
    m_iniFiles = other->m_iniFiles;
    m_reserved = other->m_reserved;
    m_appVersion = other->m_appVersion;
    m_internalVersion = other->m_internalVersion;
    m_internalSignature = other->m_internalSignature;
}

QString AppVersionToStr(quint32 version) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version >> 24)
        .arg((version >> 16) & 0xFF)
        .arg((version >> 8) & 0xFF)
        .arg(version & 0xFF);
}
